/*
 * Plays a programmer device on a simulated HID bus: it takes output reports from the host, works
 * out what each asks for, keeps the image bytes per target and schedules input reports in return.
 * Write is the way in and runs decoding, counting, rule lookup, checking, the command's work and
 * the answer in that order. The later steps rely on the earlier ones, as the rule lookup reads the
 * counters and the check reads the state before the command changes it. Answers are lists of steps
 * built by chained calls; playing them turns the steps into timed events on the bus's message
 * loop.
 */
#include "testing/SimKvmProgrammer.h"

#include <algorithm>
#include <memory>

#include "platform/vcl/MessageLoop.h"

namespace {

constexpr std::uint8_t KindStatus = 1;
constexpr std::uint8_t KindValue = 3;
// With the 8 header bytes this fills a 64 byte report, the default output length.
constexpr int MaxBlockData = 56;
// The first block spends 4 of its 52 bytes on the image size, which leaves 48 for the image
// itself.
constexpr int FirstBlockLen = 52;
constexpr int FirstBlockImageBytes = 48;
constexpr std::size_t BlockHeader = 8;

std::string Hex2(unsigned v)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x";
    s += digits[(v >> 4) & 0xF];
    s += digits[v & 0xF];
    return s;
}

}  // namespace

// --- Answer

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Add(Step s)
{
    // A delay set by After goes to the next step only; the reset keeps later steps on the default
    // spacing.
    s.Delay = FPendingDelay;
    FPendingDelay.reset();
    FSteps.push_back(std::move(s));
    return *this;
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Status(StatusCode code)
{
    Step s = MakeStep(Kind::Status);
    s.Code = static_cast<std::uint8_t>(code);
    return Add(std::move(s));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Value()
{
    // The number isn't known while the script is written, so the step is only a marker; Play puts
    // in the value that Execute worked out.
    return Add(MakeStep(Kind::TrueValue));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Value(std::uint16_t v)
{
    Step s = MakeStep(Kind::Value);
    s.Number = v;
    return Add(std::move(s));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Raw(std::vector<std::uint8_t> report)
{
    Step s = MakeStep(Kind::Raw);
    s.Bytes = std::move(report);
    return Add(std::move(s));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Normal()
{
    // Also a marker: Play replaces it with the steps of the answer Execute returned, so it can be
    // mixed with other steps.
    return Add(MakeStep(Kind::Normal));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Unplug()
{
    return Add(MakeStep(Kind::Unplug));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Run(std::function<void()> fn)
{
    Step s = MakeStep(Kind::Run);
    s.Fn = std::move(fn);
    return Add(std::move(s));
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::After(std::uint32_t ms)
{
    // Two calls in a row don't add up, the later one wins; without a step after it the delay has
    // no effect.
    FPendingDelay = ms;
    return *this;
}

SimKvmProgrammer::Answer& SimKvmProgrammer::Answer::Stores(Storage how, std::size_t byte)
{
    // Belongs to the answer as a whole, not to a step, so its place in the chain doesn't matter
    // and the last call wins.
    FStorage = how;
    FStoredByte = byte;
    return *this;
}

SimKvmProgrammer::Answer SimKvmProgrammer::Answer::WriteFails(int err)
{
    Answer a;
    // Write takes 0 to mean no failure, so err must be nonzero; with 0 this would be an answer
    // without steps, that is, silence.
    a.FWriteError = err;
    return a;
}

// --- Reports

namespace {

std::vector<std::uint8_t> InputReport(std::uint8_t kind, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                      std::size_t length)
{
    // At least 5 bytes, whatever length was asked for, because the lines below write indexes 0 to
    // 4.
    std::vector<std::uint8_t> r(std::max<std::size_t>(length, 5), 0);
    r[0] = SimKvmProgrammer::ReportId;
    r[1] = kind;
    r[2] = b2;
    r[3] = b3;
    r[4] = b4;
    return r;
}

}  // namespace

std::vector<std::uint8_t> SimKvmProgrammer::StatusReport(StatusCode code, std::size_t length)
{
    return InputReport(KindStatus, static_cast<std::uint8_t>(code), 0, 0, length);
}

std::vector<std::uint8_t> SimKvmProgrammer::ValueReport(std::uint16_t value, std::size_t length)
{
    // The value 0x2052 gives the bytes 4, 3, 0, 0x20, 0x52 and then zeros.
    return InputReport(KindValue, 0, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value), length);
}

// --- The device

SimKvmProgrammer::SimKvmProgrammer(std::string serial, std::uint16_t outputLen)
    : SimHidDevice(MakeHidInfo(VendorId, ProductId, "KVM Switch Programmer", std::move(serial), 8, outputLen))
{
}

std::uint16_t SimKvmProgrammer::ChipId(std::uint8_t target) const
{
    // An id that was set wins over the built-in ones, even when it was set to 0.
    auto it = FChipIds.find(target);
    if (it != FChipIds.end()) return it->second;
    if (target == 4) return 0x2052;
    if (target == 2) return 0x0050;
    return 0;
}

void SimKvmProgrammer::On(Command cmd, int attempt, Answer answer)
{
    FRules[{cmd, attempt}] = std::move(answer);
}

void SimKvmProgrammer::OnBlock(int blockNo, int attempt, Answer answer)
{
    FBlockRules[{blockNo, attempt}] = std::move(answer);
}

void SimKvmProgrammer::ClearScript()
{
    // The attempt counters stay as they are: after two enables and a clear, a rule for attempt 1
    // of enable can't match any more, the next one is attempt 3.
    FRules.clear();
    FBlockRules.clear();
    FAnyBlockRule.reset();
}

std::vector<std::string> SimKvmProgrammer::CommandTexts() const
{
    std::vector<std::string> out;
    for (const Received& r : FReceived) out.push_back(r.Text);
    return out;
}

int SimKvmProgrammer::Count(Command cmd) const
{
    auto it = FCmdCounts.find(cmd);
    return it == FCmdCounts.end() ? 0 : it->second;
}

const std::vector<std::uint8_t>& SimKvmProgrammer::Image(std::uint8_t target) const
{
    // Gives callers a lasting empty vector to refer to when the target has no image; a lookup here
    // must not create an entry.
    static const std::vector<std::uint8_t> none;
    auto it = FImages.find(target);
    return it == FImages.end() ? none : it->second.Bytes;
}

std::optional<std::uint32_t> SimKvmProgrammer::DeclaredSize(std::uint8_t target) const
{
    auto it = FImages.find(target);
    return it == FImages.end() ? std::nullopt : it->second.Size;
}

bool SimKvmProgrammer::ImageComplete(std::uint8_t target) const
{
    auto it = FImages.find(target);
    // Counts what arrived, not what was stored, so an image with a dropped block still completes.
    // A declared size of 0 is complete as soon as block 0 is in.
    return it != FImages.end() && it->second.Size && it->second.Arrived == *it->second.Size;
}

std::uint16_t SimKvmProgrammer::ImageSum(std::uint8_t target) const
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : Image(target)) sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void SimKvmProgrammer::Violation(std::string text)
{
    FViolations.push_back(std::move(text));
}

SimKvmProgrammer::Received SimKvmProgrammer::Decode(const std::vector<std::uint8_t>& r)
{
    Received rx;
    // Too short to hold a command: Cmd stays 0, which is no known command, so Execute gives no
    // answer.
    if (r.size() < 3) {
        rx.Text = "short report of " + std::to_string(r.size()) + " bytes";
        return rx;
    }
    rx.Target = r[1];
    rx.Cmd = r[2];
    const std::string t = std::to_string(rx.Target);
    switch (rx.Cmd) {
    case Enable: rx.Text = "enable"; break;
    case Disable: rx.Text = "disable"; break;
    case Init: rx.Text = "init " + t; break;
    case GetChipId: rx.Text = "chipid " + t; break;
    case GetCheckSum: rx.Text = "checksum " + t; break;
    case WriteBlock:
        // A block report without its number and length fields keeps BlockNo at -1 and Len at 0,
        // which Execute answers with Fail. The number is big-endian: bytes 1 and 2 give block 258.
        if (r.size() >= 6) {
            rx.BlockNo = r[3] * 256 + r[4];
            rx.Len = r[5];
        }
        rx.Text = "block " + t + " #" + std::to_string(rx.BlockNo) + " len " + std::to_string(rx.Len);
        break;
    default: rx.Text = "cmd " + std::to_string(rx.Cmd) + " target " + t; break;
    }
    return rx;
}

const SimKvmProgrammer::Answer* SimKvmProgrammer::FindRule(const Received& rx, int attempt) const
{
    // The most specific rule wins: this block at this attempt, this block at every attempt, any
    // block, and then the rules for the command as such, where the attempt counts block writes of
    // all numbers together.
    if (rx.Cmd == WriteBlock && rx.BlockNo >= 0) {
        // Write must have counted this block already; at() throws for a number that has no entry.
        const int blockAttempt = FBlockCounts.at(rx.BlockNo);
        if (auto it = FBlockRules.find({rx.BlockNo, blockAttempt}); it != FBlockRules.end()) return &it->second;
        if (auto it = FBlockRules.find({rx.BlockNo, 0}); it != FBlockRules.end()) return &it->second;
        if (FAnyBlockRule) return &*FAnyBlockRule;
    }
    if (auto it = FRules.find({rx.Cmd, attempt}); it != FRules.end()) return &it->second;
    if (auto it = FRules.find({rx.Cmd, 0}); it != FRules.end()) return &it->second;
    return nullptr;
}

// Only records what is wrong and stops nothing: Execute decides by itself what it refuses. Reports
// whose write the script makes fail are checked too.
void SimKvmProgrammer::Check(const std::vector<std::uint8_t>& r, const Received& rx)
{
    const std::string what = rx.Text;
    if (r.size() != Info.OutputReportByteLength)
        Violation(what + ": report of " + std::to_string(r.size()) + " bytes, the output report length is " +
                  std::to_string(Info.OutputReportByteLength));
    if (r.empty()) return;
    if (r[0] != ReportId) Violation(what + ": report ID " + std::to_string(r[0]));
    if (r.size() < 3) return;

    std::size_t used = 3;
    switch (rx.Cmd) {
    case Enable:
    case Disable:
        if (rx.Target != 0) Violation(what + ": target " + std::to_string(rx.Target) + " instead of 0");
        break;
    case Init:
    case GetChipId:
    case GetCheckSum: break;
    case WriteBlock:
        if (rx.Len < 1 || rx.Len > MaxBlockData) Violation(what + ": data length out of range");
        // Everything from here on must be zero. A block of 20 data bytes uses bytes 0 to 27; the
        // length is capped so that an absurd one can't reach past the report.
        used = std::min(r.size(), BlockHeader + static_cast<std::size_t>(std::min(rx.Len, MaxBlockData)));
        for (std::size_t i = 6; i < std::min<std::size_t>(8, r.size()); ++i)
            if (r[i] != 0) Violation(what + ": byte " + std::to_string(i) + " is " + Hex2(r[i]));
        break;
    default: Violation(what + ": unknown command"); break;
    }
    // Stops at the first stray byte, so one bad tail makes one entry instead of dozens.
    for (std::size_t i = used; i < r.size(); ++i) {
        if (r[i] == 0) continue;
        Violation(what + ": byte " + std::to_string(i) + " after the used bytes is " + Hex2(r[i]));
        break;
    }

    // Disabling a programmer that isn't enabled counts as a violation as well; only enable is
    // exempt.
    if (rx.Cmd != Enable && !FEnabled) Violation(what + ": the programmer is not enabled");
    // Asks for FEnabled so that a command sent while disabled is reported once, by the line above,
    // and not a second time for its target.
    if ((rx.Cmd == GetChipId || rx.Cmd == GetCheckSum || rx.Cmd == WriteBlock) && FEnabled && rx.Target != FTarget)
        Violation(what + ": initialised for target " + std::to_string(FTarget));
}

void SimKvmProgrammer::Store(ImageState& img, const std::uint8_t* data, std::size_t n, const Received& rx,
                             const Answer* rule)
{
    const Storage how = rule ? rule->HowStored() : Storage::AsSent;
    if (how != Storage::Dropped) img.Bytes.insert(img.Bytes.end(), data, data + n);
    // An empty piece comes from a block 0 that declares size 0; leaving here avoids a modulo by
    // zero below. Past this line rule can't be null, since without a rule the storage is AsSent.
    if (how == Storage::AsSent || n == 0) return;
    switch (how) {
    case Storage::FlippedByte: {
        // The block's bytes are the last n of the image, so the index counts from there: byte 60
        // of a 56 byte block flips its byte 4.
        const std::size_t at = rule->StoredByte() % n;
        img.Bytes[img.Bytes.size() - n + at] ^= 0xFF;
        FStorageFaults.push_back(rx.Text + " byte " + std::to_string(at) + " flipped");
        break;
    }
    case Storage::Dropped: FStorageFaults.push_back(rx.Text + " dropped"); break;
    case Storage::Twice:
        img.Bytes.insert(img.Bytes.end(), data, data + n);
        FStorageFaults.push_back(rx.Text + " stored twice");
        break;
    case Storage::AsSent: break;
    }
}

// The rule matters here only for how a block is stored. The answer returned is the unscripted one,
// and value carries the number for a value report, 0 for commands that have none.
SimKvmProgrammer::Answer SimKvmProgrammer::Execute(const std::vector<std::uint8_t>& r, const Received& rx,
                                                   const Answer* rule, std::uint16_t& value)
{
    auto ready = [] { return Answer().Status(StatusCode::Ready); };
    auto fail = [] { return Answer().Status(StatusCode::Fail); };
    value = 0;
    switch (rx.Cmd) {
    case Enable:
        FEnabled = true;
        // Enabling forgets the target, so an init has to follow before a chip can be addressed;
        // images already received are kept.
        FTarget = 0;
        return ready();
    case Disable:
        FEnabled = false;
        FTarget = 0;
        return Answer().Status(StatusCode::Disabled);
    case Init:
        FTarget = rx.Target;
        return ready();
    case GetChipId:
        value = ChipId(rx.Target);
        return Answer().Value().Status(StatusCode::Ready);
    case GetCheckSum:
        value = ImageSum(rx.Target);
        return Answer().Value().Status(StatusCode::Ready);
    case WriteBlock: break;
    default: return Answer();
    }

    // Must come before any use of data: the reads below rely on the report holding the header and
    // all Len bytes.
    if (rx.BlockNo < 0 || rx.Len < 1 || rx.Len > MaxBlockData || r.size() < BlockHeader + rx.Len) return fail();
    const std::uint8_t* data = r.data() + BlockHeader;
    // Creates the entry on first use, with LastBlock at -1, so a stream that doesn't start with
    // block 0 is refused further down.
    ImageState& img = FImages[rx.Target];

    if (rx.BlockNo == 0) {
        if (rx.Len != FirstBlockLen) {
            Violation(rx.Text + ": block 0 must carry 52 bytes");
            return fail();
        }
        const std::uint32_t size = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                   (std::uint32_t{data[2]} << 8) | data[3];
        // A small image still takes a full first block: with size 30, data bytes 4 to 33 are image
        // and 34 to 51 must be zero.
        const std::size_t here = std::min<std::uint32_t>(size, FirstBlockImageBytes);
        for (std::size_t i = 4 + here; i < FirstBlockLen; ++i)
            if (data[i] != 0) {
                Violation(rx.Text + ": block 0 carries bytes beyond the image");
                break;
            }
        img.Size = size;
        // Block 0 starts the image over, which also covers block 0 being sent twice.
        img.Bytes.clear();
        Store(img, data + 4, here, rx, rule);
        img.Arrived = here;
        img.LastBlock = 0;
        img.ArrivedBeforeLast = 0;
        img.StoredBeforeLast = 0;
        return ready();
    }

    if (img.LastBlock < 0 || (rx.BlockNo != img.LastBlock && rx.BlockNo != img.LastBlock + 1)) {
        Violation(rx.Text + ": out of order, the last block was " + std::to_string(img.LastBlock));
        return fail();
    }
    // A block sent again (its answer went astray) replaces what it brought before.
    const bool again = rx.BlockNo == img.LastBlock;
    // With size 200 the blocks bring 48, 56, 56 and 40 bytes. Block 2 starts at 104 and ends at
    // 160; sent again, it must start at 104 once more, or the length expected would be 40 instead
    // of 56.
    const std::size_t start = again ? img.ArrivedBeforeLast : img.Arrived;
    const std::size_t remaining = *img.Size > start ? *img.Size - start : 0;
    const std::size_t expected = std::min<std::size_t>(remaining, MaxBlockData);
    // Nothing is expected once the image is complete, so a further block is refused. A refused
    // block leaves the image state as it was, and the host can still send the right one.
    if (expected == 0 || static_cast<std::size_t>(rx.Len) != expected) {
        Violation(rx.Text + ": expected a data length of " + std::to_string(expected));
        return fail();
    }
    if (again)
        img.Bytes.resize(img.StoredBeforeLast);
    else
        img.StoredBeforeLast = img.Bytes.size();
    Store(img, data, static_cast<std::size_t>(rx.Len), rx, rule);
    img.ArrivedBeforeLast = start;
    img.Arrived = start + static_cast<std::size_t>(rx.Len);
    img.LastBlock = rx.BlockNo;
    return ready();
}

void SimKvmProgrammer::Play(const Answer& answer, const Answer& normal, std::uint16_t value)
{
    // Normal steps are expanded first, so that the timing below runs over one flat list.
    std::vector<Answer::Step> steps;
    for (const Answer::Step& s : answer.Steps()) {
        if (s.What != Answer::Kind::Normal) {
            steps.push_back(s);
            continue;
        }
        for (std::size_t i = 0; i < normal.Steps().size(); ++i) {
            steps.push_back(normal.Steps()[i]);
            // A delay set before Normal() moves its first step; the others follow at their own
            // spacing.
            if (i == 0 && s.Delay) steps.back().Delay = s.Delay;
        }
    }

    MessageLoop* loop = Loop();
    // Without a loop nothing can be scheduled and the answer is lost, though Write still reports
    // success.
    if (!loop) return;
    const std::size_t inLen = Info.InputReportByteLength;

    std::uint32_t at = 0;
    bool first = true;
    for (const Answer::Step& s : steps) {
        // Times add up from the command: with a latency of 2, a value and a status go out at 2 and
        // 3 ms; After(10) before the status makes that 12.
        at += s.Delay ? *s.Delay : (first ? LatencyMs : 1);
        first = false;
        switch (s.What) {
        case Answer::Kind::Status: SendReport(StatusReport(StatusCode{s.Code}, inLen), at); break;
        case Answer::Kind::Value:
        case Answer::Kind::TrueValue: {
            const std::uint16_t v = s.What == Answer::Kind::Value ? s.Number : value;
            SendReport(ValueReport(v, inLen), at);
            break;
        }
        case Answer::Kind::Raw: SendReport(s.Bytes, at); break;
        case Answer::Kind::Unplug: {
            // The queued task must not keep the device alive, and by the time it runs the device
            // may be gone or on another bus; the unplug is then skipped.
            std::weak_ptr<SimHidDevice> self = weak_from_this();
            SimHidBus* bus = Bus();
            loop->PostAfter(at, [self, bus] {
                auto dev = self.lock();
                if (dev && dev->Bus() == bus) bus->Unplug(*dev);
            });
            break;
        }
        case Answer::Kind::Run: loop->PostAfter(at, s.Fn); break;
        case Answer::Kind::Normal: break;
        }
    }
}

bool SimKvmProgrammer::Write(const std::uint8_t* data, std::size_t size, int& err)
{
    std::vector<std::uint8_t> r(data, data + size);
    Received rx = Decode(r);
    // Counted before the lookup, so the first report is attempt 1, and failed writes use up an
    // attempt too.
    const int attempt = ++FCmdCounts[rx.Cmd];
    if (rx.Cmd == WriteBlock && rx.BlockNo >= 0) ++FBlockCounts[rx.BlockNo];
    const Answer* rule = FindRule(rx, attempt);
    // Has to run before Execute: a disable, for one, would otherwise be judged with the programmer
    // already switched off.
    Check(r, rx);

    // Leaves before Execute, so no state changes and no answer is scheduled; the report is still
    // listed among the commands, marked as failed.
    if (rule && rule->WriteError() != 0) {
        rx.WriteFailed = true;
        rx.Text += " (write failed)";
        FReceived.push_back(rx);
        err = rule->WriteError();
        return false;
    }

    Written.push_back(r);
    FReceived.push_back(rx);
    std::uint16_t value = 0;
    // Runs even when a rule supplies the answer, since the state must follow the command and the
    // rule may use Normal() or Value().
    Answer normal = Execute(r, rx, rule, value);
    // Copy: a rule may be replaced by code the answer runs.
    Answer chosen = rule ? *rule : normal;
    Play(chosen, normal, value);
    return true;
}
