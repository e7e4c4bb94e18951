#pragma once
// The KVM programmer in simulation: a device on SimHidBus that decodes every
// command report it is sent, answers with status and value reports the way the
// real programmer does, rebuilds the image that the block stream carries and
// keeps it per target chip, so that a test can compare the chip's bytes with
// the file.
//
// The device's wire format is written down here on its own, not taken from the
// program's headers: a mistake on one side then shows up as a disagreement.
//
// A fault script replaces the normal answer to chosen commands:
//
//     kvm->On(SimKvmProgrammer::Enable, Answer().Status(KvmStatus::Fail));             // every enable
//     kvm->On(SimKvmProgrammer::GetChipId, 2, Answer().Status(KvmStatus::Ready).Value()); // the 2nd one
//     kvm->OnBlock(3, 1, Answer::WriteFails(EIO));                                    // 1st write of block 3
//     kvm->OnBlock(7, Answer().Unplug());                                             // unplugged at block 7
//     kvm->OnBlock(2, Answer::Misstores(KvmStorage::Dropped));                        // block 2 lost in the chip
//
// Attempts count from 1 over the device's whole life: the nth report of that
// command that reached the device (a write that the script makes fail counts),
// or for blocks the nth report carrying that block number. Attempt 0 means
// every attempt; a rule for one attempt wins over an every-attempt rule.
//
// Whatever the script says, the device still does the command's work (a block
// is stored, enable and disable change its state); only a failed write keeps
// the report from it, and only a storage fault (Stores, Misstores; blocks
// only) makes the chip keep something else than a block brought: a byte
// flipped, the block dropped or stored twice. The device then follows the
// block stream as if all were well, and the checksum it reports is the sum of
// what the chip holds, so only the checksum comparison can tell.
//
// Status codes go by the device's own names (KvmStatus::Ready), never the
// program's; Status(KvmStatus{7}) sends a code it does not define.
//
// Everything runs on the loop of the bus it is plugged into, so it serves a
// virtual-time loop as well as a real one.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/SimHidBus.h"

class SimKvmProgrammer : public SimHidDevice {
public:
    // Command codes as the programmer understands them.
    enum Command : std::uint8_t {
        Disable = 1,
        Enable = 2,
        Init = 3,
        GetChipId = 4,
        WriteBlock = 6,
        GetCheckSum = 9,
    };
    // Status codes of its status reports (kind 1), named on the device's side.
    enum class StatusCode : std::uint8_t {
        Ack = 1,
        Ready = 2,
        Disabled = 3,
        Fail = 4,
    };
    // What the chip makes of a block that the device accepts.
    enum class Storage {
        AsSent,
        FlippedByte,  // one of the block's image bytes stored inverted
        Dropped,      // none of its bytes stored
        Twice,        // its bytes stored one after the other twice
    };
    static constexpr std::uint8_t ReportId = 4;
    static constexpr std::uint16_t VendorId = 0x5E3A;
    static constexpr std::uint16_t ProductId = 0xFF03;
    // Input reports as the programmer sends them: report ID, kind 1 and the
    // status code, or kind 3, a zero and the value big-endian; zeros up to the
    // length (at least 5).
    static std::vector<std::uint8_t> StatusReport(StatusCode code, std::size_t length = 8);
    static std::vector<std::uint8_t> ValueReport(std::uint16_t value, std::size_t length = 8);

    // What the programmer sends back for one command, in order. Reports of one
    // answer are Gap ms apart (1 ms unless After says otherwise); the first
    // comes after the device's latency.
    class Answer {
    public:
        enum class Kind { Status, Value, TrueValue, Raw, Unplug, Run, Normal };
        struct Step {
            Kind What = Kind::Status;
            std::uint8_t Code = 0;
            std::uint16_t Number = 0;
            std::vector<std::uint8_t> Bytes;
            std::function<void()> Fn;
            // Set by After: the distance to the step before (to the command for the first).
            std::optional<std::uint32_t> Delay;
        };
        static Step MakeStep(Kind k)
        {
            Step s;
            s.What = k;
            return s;
        }

        Answer() = default;

        // A status report (kind 1) with the code; StatusCode{n} for a code
        // the programmer does not define.
        Answer& Status(StatusCode code);
        // A value report (kind 3) with the value the command asked for (the
        // chip id or the checksum of the image received; 0 for other commands).
        Answer& Value();
        // A value report with a value of the test's choosing.
        Answer& Value(std::uint16_t v);
        // Any input report as it stands (report ID first): stray kinds, short
        // reports, a value report with a nonzero second byte.
        Answer& Raw(std::vector<std::uint8_t> report);
        // The answer the device would give without a script.
        Answer& Normal();
        // The device leaves the bus at this point.
        Answer& Unplug();
        // Runs fn on the loop at this point, as a message the window dispatches
        // (a click on Break during a wait, for instance).
        Answer& Run(std::function<void()> fn);
        // The next step comes ms after the one before (after the command, for
        // the first step; 0 puts two reports into the same pass).
        Answer& After(std::uint32_t ms);

        // The chip stores the block so (for FlippedByte: the image byte at
        // byte modulo the block's image bytes); the answer is not changed.
        Answer& Stores(Storage how, std::size_t byte = 0);
        // The chip stores the block so, and the device answers as if all were
        // well (its normal answer).
        static Answer Misstores(Storage how, std::size_t byte = 0) { return Answer().Normal().Stores(how, byte); }

        // The write itself fails with the system error code; the device never
        // sees the report.
        static Answer WriteFails(int err);
        // No answer at all (the same as Answer()).
        static Answer Silence() { return Answer(); }

        const std::vector<Step>& Steps() const { return FSteps; }
        int WriteError() const { return FWriteError; }
        Storage HowStored() const { return FStorage; }
        std::size_t StoredByte() const { return FStoredByte; }

    private:
        Answer& Add(Step s);
        std::vector<Step> FSteps;
        std::optional<std::uint32_t> FPendingDelay;
        int FWriteError = 0;
        Storage FStorage = Storage::AsSent;
        std::size_t FStoredByte = 0;
    };

    // One report as the device understood it.
    struct Received {
        std::uint8_t Target = 0;
        std::uint8_t Cmd = 0;
        int BlockNo = -1;  // block writes only
        int Len = 0;       // block writes only
        bool WriteFailed = false;
        // "enable", "init 4", "chipid 4", "block 4 #12 len 56", "checksum 4", "disable", "cmd 7 target 4".
        std::string Text;
    };

    explicit SimKvmProgrammer(std::string serial = "KVM0001", std::uint16_t outputLen = 64);

    // Virtual ms from a command to the first report of its answer.
    std::uint32_t LatencyMs = 2;

    // The chip id a target's chip reports (4: 0x2052, 2: 0x0050, others 0).
    void SetChipId(std::uint8_t target, std::uint16_t id) { FChipIds[target] = id; }
    std::uint16_t ChipId(std::uint8_t target) const;

    // Fault script; see the top of the file.
    void On(Command cmd, Answer answer) { On(cmd, 0, std::move(answer)); }
    void On(Command cmd, int attempt, Answer answer);
    void OnBlock(int blockNo, Answer answer) { OnBlock(blockNo, 0, std::move(answer)); }
    void OnBlock(int blockNo, int attempt, Answer answer);
    // Every block write, whatever its number, unless a rule for the block applies.
    void OnAnyBlock(Answer answer) { FAnyBlockRule = std::move(answer); }
    void ClearScript();

    // What the device was sent, in order, and the same as text.
    const std::vector<Received>& Commands() const { return FReceived; }
    std::vector<std::string> CommandTexts() const;
    // How many reports of a command reached it (failed writes included).
    int Count(Command cmd) const;

    // What a target's chip holds: the bytes of the blocks received so far, in
    // order, as the chip stored them.
    const std::vector<std::uint8_t>& Image(std::uint8_t target) const;
    // The size that block 0 announced; nullopt when no block 0 came for it.
    std::optional<std::uint32_t> DeclaredSize(std::uint8_t target) const;
    // All the bytes that block 0 announced have arrived (whatever was stored).
    bool ImageComplete(std::uint8_t target) const;
    // The 16-bit byte sum of what the chip holds: the checksum it reports.
    std::uint16_t ImageSum(std::uint8_t target) const;
    // The blocks that the chip stored otherwise than they came, in order:
    // "block 4 #3 len 56 dropped", "... stored twice", "... byte 7 flipped".
    const std::vector<std::string>& StorageFaults() const { return FStorageFaults; }

    bool Enabled() const { return FEnabled; }
    // The target of the last initialise, 0 when none since the last enable.
    std::uint8_t InitialisedTarget() const { return FTarget; }

    // Everything the host sent that the real device would not accept: wrong
    // report length or ID, bytes not zero where they must be, unknown
    // commands, blocks out of order or of a wrong length, commands in the
    // wrong state. Tests assert it is empty.
    const std::vector<std::string>& Violations() const { return FViolations; }

    bool Write(const std::uint8_t* data, std::size_t size, int& err) override;

private:
    struct ImageState {
        std::optional<std::uint32_t> Size;
        // What the chip stored.
        std::vector<std::uint8_t> Bytes;
        // Image bytes the block stream has delivered.
        std::size_t Arrived = 0;
        int LastBlock = -1;
        // Where the last block began in the stream and in the chip, so that a
        // repeated block replaces what it brought.
        std::size_t ArrivedBeforeLast = 0;
        std::size_t StoredBeforeLast = 0;
    };

    Received Decode(const std::vector<std::uint8_t>& r);
    const Answer* FindRule(const Received& rx, int attempt) const;
    void Check(const std::vector<std::uint8_t>& r, const Received& rx);
    // Does the command's work; returns the normal answer.
    Answer Execute(const std::vector<std::uint8_t>& r, const Received& rx, const Answer* rule, std::uint16_t& value);
    void Store(ImageState& img, const std::uint8_t* data, std::size_t n, const Received& rx, const Answer* rule);
    void Play(const Answer& answer, const Answer& normal, std::uint16_t value);
    void Violation(std::string text);

    std::map<std::uint8_t, std::uint16_t> FChipIds;
    std::map<std::pair<int, int>, Answer> FRules;       // (cmd, attempt)
    std::map<std::pair<int, int>, Answer> FBlockRules;  // (block, attempt)
    std::optional<Answer> FAnyBlockRule;
    std::map<int, int> FCmdCounts;
    std::map<int, int> FBlockCounts;
    std::vector<Received> FReceived;
    std::map<std::uint8_t, ImageState> FImages;
    std::vector<std::string> FViolations;
    std::vector<std::string> FStorageFaults;
    bool FEnabled = false;
    std::uint8_t FTarget = 0;
};

using KvmAnswer = SimKvmProgrammer::Answer;
using KvmStatus = SimKvmProgrammer::StatusCode;
using KvmStorage = SimKvmProgrammer::Storage;
