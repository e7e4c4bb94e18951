/*
 * Turns a seed into a complete soak run and describes that run. MakeScenario draws the two rows'
 * files first, then the programmer's traits, then faults and timed events. The order matters twice
 * over: block counts from the files limit which blocks faults may hit, and the estimated duration,
 * which grows with the faults, limits when events happen. The draws share one generator, so
 * adding, removing or moving one shifts those after it and gives a known seed a different run. The
 * finished Scenario then answers whether it should pass undisturbed, how long it may take and how
 * to print it.
 */
#include "Scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>

#include "testing/SimKvmProgrammer.h"

namespace {

using K = SimKvmProgrammer;

const char* CommandName(int cmd)
{
    switch (cmd) {
    case K::Disable: return "disable";
    case K::Enable: return "enable";
    case K::Init: return "init";
    case K::GetChipId: return "chipid";
    case K::GetCheckSum: return "checksum";
    // MakeFault marks a fault on a data block with command -1, which ends up here; Describe then
    // adds the block's number.
    default: return "block";
    }
}

const char* FaultName(Fault::What w)
{
    // Has no default label, so a compiler that checks enum switches can point out a new kind
    // without a name. The "?" is for a value outside the enum.
    switch (w) {
    case Fault::What::Lost: return "lost";
    case Fault::What::Failed: return "failed";
    case Fault::What::AckOnly: return "ack-only";
    case Fault::What::OtherSuccess: return "other-success";
    case Fault::What::Reordered: return "reordered";
    case Fault::What::Duplicated: return "duplicated";
    case Fault::What::Stray: return "stray";
    case Fault::What::Short: return "short";
    case Fault::What::WriteError: return "write-error";
    case Fault::What::Late: return "late";
    case Fault::What::Unplug: return "unplug";
    case Fault::What::Break: return "break";
    case Fault::What::Exit: return "exit";
    case Fault::What::StoredFlipped: return "stored-flipped";
    case Fault::What::Dropped: return "dropped";
    case Fault::What::StoredTwice: return "stored-twice";
    }
    return "?";
}

const char* EventName(Event::What w)
{
    switch (w) {
    case Event::What::Break: return "break";
    case Event::What::Exit: return "exit";
    case Event::What::Unplug: return "unplug";
    case Event::What::Replug: return "replug";
    case Event::What::Truncate: return "truncate";
    case Event::What::Delete: return "delete";
    case Event::What::ClickProgram: return "click-program";
    case Event::What::ToggleRow: return "toggle-row";
    case Event::What::ToggleAuto: return "toggle-auto";
    case Event::What::StrayReport: return "stray-report";
    }
    return "?";
}

// Writes two digits per byte, high half first, so the bytes 4 and 175 become "04 AF". Beyond max
// bytes the rest is replaced by " ...", which keeps a large file on one line.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t max = 20)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        if (i) s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    if (bytes.size() > max) s += " ...";
    return s;
}

// Whether the row's container would be unpacked for its target (kind 300 is
// the only kind both rows take).
bool Unpackable(const RowFile& f)
{
    const auto& b = f.Bytes;
    // MakeRow's header is 4 bytes followed by 12 key bytes, so nothing under 16 bytes has it
    // whole. The check also makes the indexing below valid.
    if (b.size() < 16) return false;
    // The kind is stored high byte first: 1 and 44 give 1 * 256 + 44 = 300.
    if (b[0] * 256 + b[1] != 300) return false;
    // The low four bits of byte 2 pick a byte counted from offset 4. Selector 11 gives offset 15,
    // the last key byte; 12 gives 16, which exists only if a payload follows.
    return 4u + (b[2] & 0x0Fu) < b.size();
}

std::size_t ImageSize(SoakRandom& r, std::size_t maxImage)
{
    // Sizes around the steps of BlockCount: 48, 104 and 160 fill 1, 2 and 3 blocks exactly, and
    // one byte more starts another block.
    static const std::size_t edges[] = {0, 1, 10, 47, 48, 49, 55, 103, 104, 105, 159, 160, 161};
    const unsigned pick = static_cast<unsigned>(r.Below(100));
    std::size_t n;
    if (pick < 20)
        n = r.Chance(50) ? edges[r.Below(std::size(edges))] : r.Between(0, 300);
    else if (pick < 85) {
        // Spread evenly over the orders of magnitude up to 64 KiB.
        const unsigned bits = static_cast<unsigned>(r.Between(1, 16));
        // One power of two is chosen first and a size within it second, for example 32768 to 65536
        // for 16 bits. An even draw over the whole range would hardly ever give a small file.
        n = r.Between(std::size_t{1} << (bits - 1), std::size_t{1} << bits);
    } else
        n = r.Between(65536, std::max<std::size_t>(maxImage, 65536));
    // The large branch draws at least 65536 even when maxImage is smaller, so that its range is
    // not reversed. This cut then brings the size back: with maxImage 1000 it becomes 1000.
    return std::min(n, maxImage);
}

// The zero tail starts at an index below n, so it covers at least one byte. An empty image skips
// that draw, as there is no index to choose.
std::vector<std::uint8_t> ImageBytes(SoakRandom& r, std::size_t n)
{
    std::vector<std::uint8_t> v = r.Bytes(n);
    // Now and then a tail of zeros, which adds nothing to the byte sum: an
    // image cut short there would still show the same sum.
    if (n > 0 && r.Chance(15)) std::fill(v.begin() + static_cast<std::ptrdiff_t>(r.Below(n)), v.end(), 0);
    return v;
}

RowFile MakeRow(SoakRandom& r, std::size_t maxImage, bool osd)
{
    RowFile f;
    f.Ticked = r.Chance(80);
    const unsigned naming = static_cast<unsigned>(r.Below(100));
    // Of 100 values, 0 to 3 name a file that does not exist, 4 to 6 leave the name empty and the
    // other 93 give a usable one.
    f.Naming = naming < 4 ? RowFile::Name::Missing : naming < 7 ? RowFile::Name::Empty : RowFile::Name::Present;
    const unsigned ext = static_cast<unsigned>(r.Below(100));
    // The upper-case ".USB" exercises the case folding of IsContainerName. It and ".28" can fall
    // to either row, whereas the lower-case names go with their own row.
    f.Extension = ext < 45 ? ".bin" : ext < 50 ? ".USB" : ext < 97 ? (osd ? ".osd" : ".usb") : ".28";
    const std::size_t size = ImageSize(r, maxImage);
    if (!IsContainerName(f.Extension)) {
        f.Bytes = ImageBytes(r, size);
        return f;
    }
    // A container: the header, then a payload of the image's size.
    const unsigned kind = static_cast<unsigned>(r.Below(100));
    std::uint16_t k = 300;
    // Kind 300 stays in 88 of 100 cases; 4 get 28, 3 get 56 and 5 a random number, which
    // Unpackable rejects unless it happens to be 300.
    if (kind >= 88) k = kind < 92 ? 28 : kind < 95 ? 56 : static_cast<std::uint16_t>(r.Next());
    // A braced list is evaluated from left to right, so the two random bytes are drawn in a fixed
    // order.
    f.Bytes = {static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k), r.Byte(), r.Byte()};
    // Mostly selectors that name a byte of the key area, now and then one past it.
    if (r.Chance(85)) f.Bytes[2] = static_cast<std::uint8_t>((f.Bytes[2] & 0xF0) | r.Below(12));
    // With the 4 bytes above, the 12 keys complete the 16-byte header that Unpackable expects.
    const std::vector<std::uint8_t> keys = r.Bytes(12);
    f.Bytes.insert(f.Bytes.end(), keys.begin(), keys.end());
    const std::vector<std::uint8_t> payload = ImageBytes(r, size);
    f.Bytes.insert(f.Bytes.end(), payload.begin(), payload.end());
    // Rarely a file too short for its header.
    if (r.Chance(2)) f.Bytes.resize(r.Below(16));
    return f;
}

std::vector<std::uint8_t> StrayReport(SoakRandom& r)
{
    // May be empty, so each byte set below is guarded by the length. The biased values make many
    // of these reports begin like those of ShortReport, so that they are not all plain noise.
    std::vector<std::uint8_t> rep = r.Bytes(r.Between(0, 9));
    if (rep.size() > 0 && r.Chance(80)) rep[0] = 4;
    if (rep.size() > 1 && r.Chance(70)) rep[1] = r.Chance(50) ? 1 : 3;
    if (rep.size() > 2 && rep[1] == 1 && r.Chance(60)) rep[2] = static_cast<std::uint8_t>(r.Between(0, 5));
    if (rep.size() > 2 && rep[1] == 3 && r.Chance(70)) rep[2] = 0;
    return rep;
}

std::vector<std::uint8_t> ShortReport(SoakRandom& r)
{
    switch (r.Below(6)) {
    case 0: return {};
    case 1: return {4};
    case 2: return {4, 1};
    case 3: return {4, 3};
    case 4: return {4, 3, 0};
    default: return {4, 3, 0, r.Byte()};
    }
}

Fault MakeFault(SoakRandom& r, std::size_t maxBlocks)
{
    Fault f;
    static const Fault::What kinds[] = {
        Fault::What::Lost,       Fault::What::Failed,  Fault::What::AckOnly, Fault::What::OtherSuccess,
        Fault::What::Reordered,  Fault::What::Duplicated, Fault::What::Stray, Fault::What::Short,
        Fault::What::WriteError, Fault::What::Late,    Fault::What::Unplug,  Fault::What::Break,
        Fault::What::Exit,       Fault::What::StoredFlipped, Fault::What::Dropped, Fault::What::StoredTwice,
    };
    // Entry i belongs to kinds[i], so the two tables must be changed together and keep the same
    // length.
    static const unsigned weights[] = {12, 10, 8, 7, 6, 10, 10, 8, 10, 8, 4, 5, 2, 5, 4, 4};
    unsigned total = 0;
    for (unsigned w : weights) total += w;
    unsigned pick = static_cast<unsigned>(r.Below(total));
    // Walks the weights until the draw falls inside one. A draw of 25 passes 12 (13 left) and 10
    // (3 left), then lies below 8 and selects AckOnly.
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        if (pick < weights[i]) {
            f.Kind = kinds[i];
            break;
        }
        pick -= weights[i];
    }

    static const int commands[] = {K::Enable, K::Init, K::GetChipId, K::GetCheckSum, K::Disable};
    // What a chip stores is a matter of blocks only.
    const bool storage = f.Kind == Fault::What::StoredFlipped || f.Kind == Fault::What::Dropped ||
                         f.Kind == Fault::What::StoredTwice;
    if (storage || r.Chance(50)) {
        f.Command = -1;
        const unsigned where = static_cast<unsigned>(r.Below(100));
        const std::size_t last = maxBlocks > 0 ? maxBlocks - 1 : 0;
        // Aims 40 of 100 at the first three blocks, 30 at the last and 30 anywhere. The limit to
        // last matters for short files: with a single block, each choice gives block 0.
        f.Block = static_cast<int>(where < 40 ? std::min<std::size_t>(r.Below(3), last) : where < 70 ? last : r.Below(maxBlocks));
        f.Attempt = r.Chance(65) ? 1 : static_cast<int>(r.Between(2, 4));
    } else {
        f.Command = commands[r.Below(std::size(commands))];
        f.Attempt = static_cast<int>(r.Between(1, 2));
    }
    // Attempt 0 stands for every attempt, as Describe prints it, so retrying does not get past
    // such a fault. It overrides the number drawn above.
    if (r.Chance(4)) f.Attempt = 0;

    switch (f.Kind) {
    case Fault::What::Reordered: f.Delay = static_cast<std::uint32_t>(r.Below(2)); break;
    case Fault::What::Duplicated: {
        static const std::uint32_t delays[] = {0, 1, 500, 3000, 7000};
        f.Delay = delays[r.Below(std::size(delays))];
        break;
    }
    // Starts at the six seconds that BoundMs allows for one wait, so the answer comes when that
    // wait is ending or over.
    case Fault::What::Late: f.Delay = static_cast<std::uint32_t>(r.Between(6000, 9000)); break;
    case Fault::What::Stray:
        f.Report = StrayReport(r);
        f.Delay = static_cast<std::uint32_t>(r.Chance(50) ? r.Below(3) : r.Between(100, 8000));
        break;
    case Fault::What::Short: f.Report = ShortReport(r); break;
    case Fault::What::WriteError: {
        static const int errors[] = {EIO, EPIPE, ETIMEDOUT, ENODEV, EPROTO, 31};
        f.Error = errors[r.Below(std::size(errors))];
        break;
    }
    case Fault::What::Unplug:
    case Fault::What::Break:
    // Half of these hit within 0 to 3 ms, close to the command itself, and the others at some
    // point up to 8 seconds later.
    case Fault::What::Exit: f.Delay = static_cast<std::uint32_t>(r.Chance(50) ? r.Below(4) : r.Between(4, 8000)); break;
    case Fault::What::StoredFlipped: f.Byte = static_cast<std::size_t>(r.Below(56)); break;
    default: break;
    }
    return f;
}

Event MakeEvent(SoakRandom& r, std::uint64_t horizon)
{
    Event e;
    // Replug is not in this table: MakeScenario adds it as the partner of an unplug, since it
    // would mean nothing alone.
    static const Event::What kinds[] = {
        Event::What::Break,        Event::What::Exit,      Event::What::Unplug,     Event::What::Truncate,
        Event::What::Delete,       Event::What::ClickProgram, Event::What::ToggleRow, Event::What::ToggleAuto,
        Event::What::StrayReport,
    };
    static const unsigned weights[] = {20, 6, 16, 12, 6, 10, 8, 5, 12};
    unsigned total = 0;
    for (unsigned w : weights) total += w;
    unsigned pick = static_cast<unsigned>(r.Below(total));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        if (pick < weights[i]) {
            e.Kind = kinds[i];
            break;
        }
        pick -= weights[i];
    }
    // The + 1 lets the horizon itself be drawn, as Below excludes its argument.
    e.AtMs = r.Below(horizon + 1);
    // A row toggle has two targets. For files there is a third, the unpacked image.
    e.Which = static_cast<int>(r.Below(e.Kind == Event::What::ToggleRow ? 2 : 3));
    e.Length = static_cast<std::size_t>(r.Next());
    if (e.Kind == Event::What::StrayReport) e.Report = StrayReport(r);
    return e;
}

}  // namespace

// Uses each draw for up to eight bytes, lowest byte first. Ten bytes take two draws, and the six
// unused bytes of the second are dropped; zero bytes take no draw.
std::vector<std::uint8_t> SoakRandom::Bytes(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    std::size_t i = 0;
    while (i < n) {
        std::uint64_t x = Next();
        for (int k = 0; k < 8 && i < n; ++k, x >>= 8) v[i++] = static_cast<std::uint8_t>(x);
    }
    return v;
}

// Takes the name by value because it is lowered in place. The length test must come before
// compare, where the subtraction would wrap for a name shorter than the ending.
bool IsContainerName(std::string name)
{
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string ext : {".usb", ".osd", ".28"})
        if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

std::size_t BlockCount(std::size_t size)
{
    // The first block takes 48 bytes and each later one up to 56, so 48 bytes need 1 block, 49
    // need 2, 104 need 2 and 105 need 3. An empty image still counts as one. The early return also
    // keeps size - 48 from wrapping.
    if (size < 48) return 1;
    return 1 + (size - 48) / 56 + ((size - 48) % 56 ? 1 : 0);
}

Scenario MakeScenario(std::uint64_t seed, std::size_t maxImage)
{
    SoakRandom r(seed);
    Scenario s;
    s.Seed = seed;
    s.Usb = MakeRow(r, maxImage, false);
    s.Osd = MakeRow(r, maxImage, true);
    if (r.Chance(10)) {
        // The OSD row takes over name and contents but keeps its own Ticked, so the shared file
        // may be used by one row, both or none.
        s.Osd.SameFileAsUsbRow = true;
        s.Osd.Naming = s.Usb.Naming;
        s.Osd.Extension = s.Usb.Extension;
        s.Osd.Bytes = s.Usb.Bytes;
    }
    s.Auto = r.Chance(20);
    const unsigned out = static_cast<unsigned>(r.Below(100));
    // 64 as the real programmer declares; longer ones up to the report buffer;
    // and lengths past it, which the program must refuse to write.
    s.OutputLength = out < 80 ? 64 : out < 87 ? 65 : out < 94 ? 128 : out < 97 ? 129 : 255;
    static const std::uint32_t latencies[] = {0, 1, 2, 2, 2, 5, 20, 300};
    s.LatencyMs = latencies[r.Below(std::size(latencies))];
    s.WrongUsbChip = r.Chance(3);
    s.WrongOsdChip = r.Chance(3);

    // Uses the larger of the two files, header included, so a block fault can name a block that
    // the smaller row does not reach.
    const std::size_t maxBlocks = std::max(BlockCount(s.Usb.Bytes.size()), BlockCount(s.Osd.Bytes.size()));
    // One run in eight is left alone entirely: it must succeed.
    if (r.Chance(12)) {
        s.OutputLength = 64;
        s.WrongUsbChip = s.WrongOsdChip = false;
        return s;
    }
    if (r.Chance(75)) {
        const std::size_t n = r.Between(1, 5);
        for (std::size_t i = 0; i < n; ++i) s.Faults.push_back(MakeFault(r, maxBlocks));
    }
    if (r.Chance(60)) {
        // Must follow the faults, because each of them adds 7 seconds to the estimate and events
        // should also fall into those waits.
        const std::uint64_t horizon = s.EstimatedMs();
        const std::size_t n = r.Between(1, 4);
        for (std::size_t i = 0; i < n; ++i) {
            Event e = MakeEvent(r, horizon);
            s.Events.push_back(e);
            // Most unplugged programmers come back, some within the countdown.
            if (e.Kind == Event::What::Unplug && r.Chance(70)) {
                Event back;
                back.Kind = Event::What::Replug;
                // Counted from the unplug, so the return comes after it. Events are appended as
                // drawn and are not sorted by time.
                back.AtMs = e.AtMs + (r.Chance(50) ? r.Between(1, 2500) : r.Between(2500, 12000));
                s.Events.push_back(back);
            }
        }
    }
    // An unplug in the fault script comes back now and then too.
    for (const Fault& f : s.Faults)
        if (f.Kind == Fault::What::Unplug && r.Chance(60)) {
            Event back;
            back.Kind = Event::What::Replug;
            // A fault's unplug depends on when its command runs, which is not known here, so the
            // return gets any time within the estimate.
            back.AtMs = r.Below(s.EstimatedMs() + 1);
            s.Events.push_back(back);
        }
    return s;
}

bool Scenario::Clean() const
{
    if (!Faults.empty() || !Events.empty()) return false;
    if (OutputLength < 64 || OutputLength > 128 || WrongUsbChip || WrongOsdChip) return false;
    for (const RowFile* f : {&Usb, &Osd}) {
        // An unticked row is not programmed, so its file cannot spoil the run.
        if (!f->Ticked) continue;
        if (f->Naming != RowFile::Name::Present) return false;
        if (IsContainerName(f->Extension) && !Unpackable(*f)) return false;
    }
    return true;
}

std::uint64_t Scenario::EstimatedMs() const
{
    // The latency and a little more per block and per command step, 7 s for
    // each fault that costs a wait.
    std::uint64_t ms = 0;
    for (const RowFile* f : {&Usb, &Osd})
        if (f->Ticked) ms += (LatencyMs + 1) * (BlockCount(f->Bytes.size()) + 8);
    // With latency 2 and one ticked row of 104 bytes this gives 3 * (2 + 8) + 500 = 530 ms; a
    // single fault raises it to 7530.
    return ms + 7000 * Faults.size() + 500;
}

std::uint64_t Scenario::BoundMs() const
{
    // Every command that can begin: the first, one for each click on Program,
    // and an Auto start after each time the programmer comes back.
    std::uint64_t commands = 1;
    std::uint64_t lastEvent = 0;
    for (const Event& e : Events) {
        if (e.Kind == Event::What::ClickProgram || e.Kind == Event::What::Replug) ++commands;
        lastEvent = std::max(lastEvent, e.AtMs);
    }
    // Each of them may run both rows (the boxes can be ticked meanwhile); each
    // row waits at most for seven command steps and four attempts per block,
    // six seconds each, plus the countdown that a change of devices starts.
    std::uint64_t perCommand = 0;
    // Two rows of one block each give 2 * (11 * 6100 + 5000) = 144200 ms per command, and without
    // events a bound of 174200. Ticked is ignored here on purpose of the rule above.
    for (const RowFile* f : {&Usb, &Osd}) perCommand += (7 + 4 * BlockCount(f->Bytes.size())) * 6100 + 5000;
    return commands * perCommand + lastEvent + 30000;
}

std::string Scenario::Describe() const
{
    std::ostringstream o;
    o << "seed " << Seed << ": output length " << OutputLength << ", latency " << LatencyMs << " ms"
      << (Auto ? ", Auto ticked" : "");
    if (WrongUsbChip) o << ", wrong USB Host chip";
    if (WrongOsdChip) o << ", wrong OSD chip";
    o << "\n";
    for (int row = 0; row < 2; ++row) {
        const RowFile& f = row == 0 ? Usb : Osd;
        o << "  " << (row == 0 ? "USB Host" : "OSD") << ": " << (f.Ticked ? "ticked" : "not ticked");
        if (f.SameFileAsUsbRow) o << ", the USB Host row's file";
        o << ", " << (f.Naming == RowFile::Name::Present ? "file" : f.Naming == RowFile::Name::Missing ? "missing file" : "no file name")
          << " *" << f.Extension << " of " << f.Bytes.size() << " bytes: " << Hex(f.Bytes, 16) << "\n";
    }
    for (const Fault& f : Faults) {
        o << "  fault " << FaultName(f.Kind) << " on " << CommandName(f.Command);
        // Only block faults have a block number worth printing; for a named command Block is left
        // as it was.
        if (f.Command < 0) o << " " << f.Block;
        o << ", attempt " << (f.Attempt ? std::to_string(f.Attempt) : std::string("every"));
        if (f.Delay) o << ", " << f.Delay << " ms";
        // Short and Stray may carry an empty report, which is printed as "[]" so that it can be
        // told from a fault without one.
        if (!f.Report.empty() || f.Kind == Fault::What::Short || f.Kind == Fault::What::Stray) o << ", report [" << Hex(f.Report) << "]";
        if (f.Error) o << ", error " << f.Error;
        if (f.Kind == Fault::What::StoredFlipped) o << ", byte " << f.Byte;
        o << "\n";
    }
    for (const Event& e : Events) {
        o << "  at " << e.AtMs << " ms: " << EventName(e.Kind);
        if (e.Kind == Event::What::Truncate || e.Kind == Event::What::Delete)
            o << " " << (e.Which == 0 ? "the USB Host file" : e.Which == 1 ? "the OSD file" : "the unpacked image");
        if (e.Kind == Event::What::ToggleRow) o << " " << (e.Which == 0 ? "USB Host" : "OSD");
        if (e.Kind == Event::What::StrayReport) o << " [" << Hex(e.Report) << "]";
        o << "\n";
    }
    return o.str();
}
