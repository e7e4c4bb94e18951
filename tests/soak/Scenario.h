#pragma once
// One randomized programming run, drawn from a seed: the two rows' files, the
// programmer's fault script and what happens around the run at chosen moments.
// The same seed gives the same scenario on every machine (the generator and the
// way numbers are drawn from it are fixed here, not left to the library).

#include <cstdint>
#include <string>
#include <vector>

class SoakRandom {
public:
    explicit SoakRandom(std::uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    // splitmix64
    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : Next() % n; }
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) { return lo + Below(hi - lo + 1); }
    // True with a probability of percent / 100.
    bool Chance(unsigned percent) { return Below(100) < percent; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
    std::vector<std::uint8_t> Bytes(std::size_t n);

private:
    std::uint64_t FState;
};

// A row's file as it is written before the run.
struct RowFile {
    bool Ticked = false;
    // How the box names it: a file that is there, one that is not, or nothing.
    enum class Name { Present, Missing, Empty } Naming = Name::Present;
    // ".bin", ".USB" (a container too), ".usb", ".osd" or ".28".
    std::string Extension = ".bin";
    bool SameFileAsUsbRow = false;  // OSD row only
    std::vector<std::uint8_t> Bytes;
};

// A scripted answer of the programmer to one command or block attempt.
struct Fault {
    enum class What {
        Lost,          // no answer
        Failed,        // StatusFail
        AckOnly,       // StatusAck alone
        OtherSuccess,  // the success code the command does not expect
        Reordered,     // value report after the status
        Duplicated,    // the normal answer twice, the second one late or not
        Stray,         // a report of any kind, length and content besides the answer
        Short,         // a report too short for its kind besides the answer
        WriteError,    // the write itself fails
        Late,          // the normal answer after the wait has run out
        Unplug,        // the programmer leaves the bus at this point
        Break,         // Break is clicked at this point
        Exit,          // Exit is clicked at this point
        // The chip stores the block otherwise, and the device answers as if
        // all were well: only the checksum it reports differs.
        StoredFlipped,  // a byte of the block inverted
        Dropped,        // the block not stored
        StoredTwice,    // the block stored twice over
    } Kind = What::Lost;
    // A command code of the programmer (SimKvmProgrammer::Command), or -1 for a block.
    int Command = -1;
    int Block = 0;
    // 1 and up: that attempt over the device's life; 0: every attempt.
    int Attempt = 1;
    // Ms between the answer's steps where the kind has one.
    std::uint32_t Delay = 0;
    std::vector<std::uint8_t> Report;  // Stray and Short
    int Error = 0;                     // WriteError
    std::size_t Byte = 0;              // StoredFlipped: which of the block's image bytes
};

// Something done to the window, the bus or the files at a virtual moment
// after the Program command was posted.
struct Event {
    enum class What {
        Break,        // a click on Break, if it is shown
        Exit,         // a click on Exit
        Unplug,       // the programmer pulled out
        Replug,       // and put back
        Truncate,     // a row's file or the unpacked image cut to Length bytes
        Delete,       // or deleted
        ClickProgram, // a click on Program, if it can be clicked
        ToggleRow,    // a click on a row's check box (Which 0 USB Host, 1 OSD)
        ToggleAuto,   // a click on the Auto box
        StrayReport,  // the programmer sends a report of its own
    } Kind = What::Break;
    std::uint64_t AtMs = 0;
    // Truncate, Delete: 0 the USB Host row's file, 1 the OSD row's, 2 the unpacked image.
    int Which = 0;
    std::size_t Length = 0;
    std::vector<std::uint8_t> Report;  // StrayReport
};

struct Scenario {
    std::uint64_t Seed = 0;
    RowFile Usb;
    RowFile Osd;
    bool Auto = false;
    // The programmer's output report length; 64 on the real one.
    std::uint16_t OutputLength = 64;
    // Virtual ms from a command to the first report of its answer.
    std::uint32_t LatencyMs = 2;
    // A chip that answers with an id its row does not accept.
    bool WrongUsbChip = false;
    bool WrongOsdChip = false;
    std::vector<Fault> Faults;
    std::vector<Event> Events;

    // Nothing in the way: no fault, no event, sound files and a sound device.
    bool Clean() const;
    // Virtual ms a run without faults would take, roughly, for placing events.
    std::uint64_t EstimatedMs() const;
    // The longest the whole run may take: every wait of every command that can
    // run, to its time-out, and the last event.
    std::uint64_t BoundMs() const;
    // For a failure report.
    std::string Describe() const;
};

// Draws scenario number seed. maxImage bounds the raw images (bytes).
Scenario MakeScenario(std::uint64_t seed, std::size_t maxImage);

// Blocks the procedure sends for an image of this size.
std::size_t BlockCount(std::size_t imageSize);

// A file name (or an extension alone) that the program takes for a container:
// ".usb", ".osd" or ".28" at its end, in any letter case.
bool IsContainerName(std::string name);
