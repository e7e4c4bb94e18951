/*
 * Plays one drawn scenario against a simulated programmer, message loop and window in virtual
 * time, and records broken invariants as text instead of stopping at the first. RunScenario builds
 * a Run and calls Play, which writes the row files, waits for the window to connect, hooks the
 * log, the two lamps and the programmer's writes, and then posts the Program command, the events
 * and a watchdog. From there the loop has control: a "Target" log line opens a row record, and
 * later lamp changes, log lines and reports are judged against the records. Checks that need a
 * finished run come last; a run that outlasts its bound is unwound by an exception and skips them.
 */
#include "SoakRun.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/os/Os.h"
#include "programmer/BramvikForm.h"
#include "programmer/Container.h"
#include "programmer/DevReader.h"
#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"
#include "testing/SimMessageLoop.h"
#include "testing/UnpackedImages.h"

namespace {

// Unwinds a run that has gone on past every wait it could have.
struct SoakOvertime {};

// The programmer with a look at every report that reaches it, before it acts on it.
class ObservedProgrammer : public SimKvmProgrammer {
public:
    using SimKvmProgrammer::SimKvmProgrammer;
    // Empty while the window connects, so reports sent during that phase are neither counted nor
    // checked; Play sets it just before the command is posted.
    std::function<void(const std::uint8_t*, std::size_t)> OnWrite;

    // The hook goes first so that its checks see the window as it was when the report was written,
    // before the programmer's answer can change anything.
    bool Write(const std::uint8_t* data, std::size_t size, int& err) override
    {
        if (OnWrite) OnWrite(data, size);
        return SimKvmProgrammer::Write(data, size, err);
    }
};

// A file that cannot be opened gives an empty vector, the same as an empty file, so StartRow tests
// for a regular file beforehand.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image a container gives for a target, from the file format alone;
// nullopt when the row must refuse it.
std::optional<std::vector<std::uint8_t>> Unpacked(const std::vector<std::uint8_t>& file, int target)
{
    // The header takes 16 bytes. A file of exactly 16 can still pass and then gives an empty
    // image, which is not the same as nullopt.
    if (file.size() < 16) return std::nullopt;
    // The kind is stored high byte first: 0x01 0x2C is 1 * 256 + 44 = 300.
    const int kind = file[0] * 256 + file[1];
    // Both rows' chips take kind 300 alone.
    if (kind != 300 || (target != 4 && target != 2)) return std::nullopt;
    // The low four bits of byte 2 do two jobs: they choose where the key byte lies and they offset
    // the scrambler. With 3 the key is file[7], and the first image byte is file[16] ^ key ^ (3 +
    // ScramblerAddend), cut to 8 bits.
    const unsigned s = file[2] & 0x0F;
    // The key may lie past the header, at index 19 at most. A 16-byte file with s = 12 is refused
    // here, since 4 + 12 reaches its end, while s = 11 still finds its key in file[15].
    if (4 + s >= file.size()) return std::nullopt;
    const std::uint8_t key = file[4 + s];
    std::vector<std::uint8_t> out;
    out.reserve(file.size() - 16);
    for (std::size_t i = 16; i < file.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(file[i] ^ key ^ static_cast<std::uint8_t>(s + (i - 15) * ScramblerAddend)));
    return out;
}

// The byte sum modulo 65536: 300 bytes of 0xFF add up to 76500 and give 10964. Images of different
// content or length can share a sum, which CheckChip has to allow for.
std::uint16_t Sum(const std::vector<std::uint8_t>& v)
{
    unsigned s = 0;
    for (std::uint8_t b : v) s += b;
    return static_cast<std::uint16_t>(s);
}

// Holds the whole simulated world for one scenario, and is good for one Play. The loop is declared
// ahead of the bus and the application that refer to it, and the form after all of these, so the
// form is destroyed before the things it was created with. The posted lambdas and hooks capture
// this, so the object must stay in place while the loop runs.
class Run {
public:
    // Keeps references only: the scenario and both directories must outlive the Run.
    Run(const Scenario& s, const TempDir& files, const TempDir& images)
        : S(s), FFiles(files), FImages(images), FBound(s.BoundMs())
    {
    }

    SoakResult Play();

private:
    // One row's run as the log shows it.
    struct RowRun {
        int Row = 0;
        int Target = 0;
        // What the chip must hold after "Program OK"; nullopt when the row
        // must stop before anything is sent (no file, a refused container).
        std::optional<std::vector<std::uint8_t>> Expected;
        // NoFile and Refused both leave Expected empty but end differently: a row without a file
        // must keep its gray lamp, while a refused container may turn the lamp yellow and then
        // red.
        bool NoFile = false;
        bool Refused = false;
        // Stays set once the yellow lamp has been seen; Ended is what tells that the row is over.
        bool Busy = false;
        bool ProgramOk = false;
        // Set by a green or red lamp only, so it stays false for a row that had no file.
        bool Ended = false;
        bool Green = false;
        // The chip's storage faults before the row began.
        std::size_t StorageFaultsBefore = 0;
    };

    void Violation(const std::string& what);
    void Setup();
    void InstallFaults();
    void ScheduleEvents();
    void Watchdog();
    void Do(const Event& e);
    bool AtRest() const;
    void FinalChecks();

    void OnLog();
    void StartRow(int row);
    void OnLamp(int row);
    void OnWrite(const std::uint8_t* data, std::size_t size);
    void CheckChip(const RowRun& r, const char* when);
    void CheckNoRunClickable(const char* when);
    RowRun* LastRunOf(int row);

    const Scenario& S;
    const TempDir& FFiles;
    const TempDir& FImages;
    std::uint64_t FBound;
    SoakResult FResult;

    SimMessageLoop FLoop;
    SimHidBus FBus{FLoop};
    TApplication FApp{FLoop};
    std::shared_ptr<ObservedProgrammer> FKvm;
    std::unique_ptr<TMainForm> FForm;
    std::string FUsbPath;
    std::string FOsdPath;

    // Virtual time at which the command was posted. Violation times, VirtualMs and the bound count
    // from here; until Play sets it, it is 0.
    std::uint64_t FStart = 0;
    // Number of log lines already handled, so that OnLog reads a line once however often the list
    // reports a change.
    std::size_t FLogSeen = 0;
    std::vector<RowRun> FRows;
    // Index into FRows, not a row number; -1 until the first "Target" line.
    int FCurrentRow = -1;
    std::size_t FEventsDone = 0;
    bool FCommandDone = false;
    bool FExitClicked = false;
    // Set when an event cuts or deletes a row file; FinalChecks accepts file errors from the
    // framework only then.
    bool FFilesChanged = false;
};

void Run::Violation(const std::string& what)
{
    // One fault tends to break an invariant at every report that follows; the
    // first few say all there is.
    if (FResult.Violations.size() < 12)
        FResult.Violations.push_back("at " + std::to_string(FLoop.Now() - FStart) + " ms: " + what);
}

// A Missing file gets a path but is not written, and an Empty one differs only in the box text,
// which Play sets. When the rows share a file, the OSD path is the USB Host path and the file is
// written once, with the USB Host row's bytes. The wrong chip ids are set before the programmer is
// plugged in, so no query can meet the right ones first.
void Run::Setup()
{
    FUsbPath = FFiles.In("usb-host" + S.Usb.Extension);
    FOsdPath = S.Osd.SameFileAsUsbRow ? FUsbPath : FFiles.In("osd" + S.Osd.Extension);
    if (S.Usb.Naming == RowFile::Name::Present) FFiles.Write("usb-host" + S.Usb.Extension, S.Usb.Bytes);
    if (S.Osd.Naming == RowFile::Name::Present && !S.Osd.SameFileAsUsbRow) FFiles.Write("osd" + S.Osd.Extension, S.Osd.Bytes);

    FKvm = std::make_shared<ObservedProgrammer>("SOAK" + std::to_string(S.Seed), S.OutputLength);
    FKvm->LatencyMs = S.LatencyMs;
    if (S.WrongUsbChip) FKvm->SetChipId(4, 0x2051);
    if (S.WrongOsdChip) FKvm->SetChipId(2, 0x0051);
    FBus.Plug(FKvm);
    FForm = CreateBramvikMainForm(FApp, FBus);
    FForm->ShowForm();
}

// Turns each fault into a scripted answer and files it under its command, or under its block when
// Command is negative. An answer left empty is the lost one.
void Run::InstallFaults()
{
    using A = SimKvmProgrammer::Answer;
    for (const Fault& f : S.Faults) {
        // These two commands answer with a value report, so Reordered can put the value after the
        // status. For the others it swaps the two status reports, Ready before Ack.
        const bool value = f.Command == SimKvmProgrammer::GetChipId || f.Command == SimKvmProgrammer::GetCheckSum;
        A a;
        switch (f.Kind) {
        case Fault::What::Lost: break;
        case Fault::What::Failed: a.Status(KvmStatus::Fail); break;
        case Fault::What::AckOnly: a.Status(KvmStatus::Ack); break;
        // Disable expects Disabled and so gets Ready; any other command gets Disabled.
        case Fault::What::OtherSuccess: a.Status(f.Command == SimKvmProgrammer::Disable ? KvmStatus::Ready : KvmStatus::Disabled); break;
        case Fault::What::Reordered:
            if (value)
                a.Status(KvmStatus::Ready).After(f.Delay).Value();
            else
                a.Status(KvmStatus::Ready).After(f.Delay).Status(KvmStatus::Ack);
            break;
        case Fault::What::Duplicated: a.Normal().After(f.Delay).Normal(); break;
        case Fault::What::Stray:
            // Here the delay also picks the order: with 2 the stray report comes first and the
            // normal answer 2 ms later, with 3 the normal answer comes first and the stray one 3
            // ms later.
            if (f.Delay < 3)
                a.Raw(f.Report).After(f.Delay).Normal();
            else
                a.Normal().After(f.Delay).Raw(f.Report);
            break;
        case Fault::What::Short: a.Raw(f.Report).Normal(); break;
        case Fault::What::WriteError: a = A::WriteFails(f.Error); break;
        case Fault::What::Late: a.After(f.Delay).Normal(); break;
        case Fault::What::Unplug: a.Normal().After(f.Delay).Unplug(); break;
        case Fault::What::Break:
            a.Normal().After(f.Delay).Run([this] {
                // Click is called from code, so the test for visible and enabled keeps this to
                // what a user could do.
                if (FForm->BreakButton->Visible() && FForm->BreakButton->Enabled()) FForm->BreakButton->Click();
            });
            break;
        case Fault::What::Exit:
            a.Normal().After(f.Delay).Run([this] {
                // Set ahead of the click so that AtRest already knows of the exit if the loop asks
                // while the click is being handled.
                FExitClicked = true;
                FForm->ExitButton->Click();
            });
            break;
        case Fault::What::StoredFlipped: a = A::Misstores(KvmStorage::FlippedByte, f.Byte); break;
        case Fault::What::Dropped: a = A::Misstores(KvmStorage::Dropped); break;
        case Fault::What::StoredTwice: a = A::Misstores(KvmStorage::Twice); break;
        }
        if (f.Command < 0)
            FKvm->OnBlock(f.Block, f.Attempt, std::move(a));
        else
            FKvm->On(static_cast<SimKvmProgrammer::Command>(f.Command), f.Attempt, std::move(a));
    }
}

// Play calls this right after posting the command, with no virtual time in between, so AtMs counts
// from FStart. Each lambda takes its own copy of the event.
void Run::ScheduleEvents()
{
    for (const Event& e : S.Events)
        FLoop.PostAfter(static_cast<std::uint32_t>(e.AtMs), [this, e] {
            // A click on Program runs a whole command in here, which a file
            // error can end by an exception: the event has happened all the same.
            ++FEventsDone;
            Do(e);
        });
}

// Looks every 5000 virtual ms. With a bound of 12000 the looks at 5000 and 10000 pass and the one
// at 15000 reports.
void Run::Watchdog()
{
    // Waits end by their own time-outs, so a run that outlasts all of them hangs.
    if (FLoop.Now() - FStart > FBound) {
        Violation("still running after " + std::to_string(FBound) + " ms, the worst case of its waits");
        // Thrown through whatever waits are on the stack up to Play. The type does not derive from
        // std::exception, so a handler for that class does not swallow it.
        throw SoakOvertime{};
    }
    FLoop.PostAfter(5000, [this] { Watchdog(); });
}

// Carries out one event, doing nothing where it no longer applies, such as unplugging a programmer
// that is already out. Events are drawn independently of how the run goes, so this is normal.
void Run::Do(const Event& e)
{
    TMainForm& f = *FForm;
    switch (e.Kind) {
    case Event::What::Break:
        if (f.BreakButton->Visible() && f.BreakButton->Enabled()) f.BreakButton->Click();
        break;
    case Event::What::Exit:
        FExitClicked = true;
        f.ExitButton->Click();
        break;
    case Event::What::Unplug:
        if (FKvm->Plugged()) FBus.Unplug(*FKvm);
        break;
    case Event::What::Replug:
        if (!FKvm->Plugged()) FBus.Plug(FKvm);
        break;
    case Event::What::Truncate:
    case Event::What::Delete: {
        if (e.Which == 2) {
            // The unpacked image has no name and is sealed: nothing outside
            // the run can take it away or change its size.
            const std::string image = f.TempImageFile();
            std::error_code ec;
            const auto size = image.empty() ? 0 : std::filesystem::file_size(image, ec);
            // The attempt is expected to fail. One byte more than the current size makes it a real
            // change, so success proves that the image is not sealed.
            if (!image.empty() && !ec && ::truncate(image.c_str(), static_cast<off_t>(size + 1)) == 0)
                Violation("the unpacked image could be changed");
            break;
        }
        const std::string path = e.Which == 0 ? FUsbPath : FOsdPath;
        if (path.empty() || !std::filesystem::is_regular_file(path)) break;
        // Set before the file is touched, and also when the cut leaves an empty file as it was.
        FFilesChanged = true;
        if (e.Kind == Event::What::Delete) {
            ::unlink(path.c_str());
        } else {
            const auto size = std::filesystem::file_size(path);
            // The remainder always makes the file shorter: Length 2500 on a file of 1000 bytes
            // leaves 500. An empty file is kept apart because a remainder by 0 is undefined.
            std::filesystem::resize_file(path, size == 0 ? 0 : e.Length % size);
        }
        break;
    }
    case Event::What::ClickProgram:
        if (!f.InProgButton->Visible() || !f.InProgButton->Enabled()) break;
        // Reaching this with a command running means the button was visible and enabled, which is
        // the violation itself, so the click is not made.
        if (f.CommandInProgress())
            Violation("\"Program\" can be clicked while a command runs");
        else
            f.InProgButton->Click();
        break;
    case Event::What::ToggleRow: (e.Which == 0 ? f.CheckBox1 : f.CheckBox4)->Click(); break;
    case Event::What::ToggleAuto: f.InAutoCheckBox->Click(); break;
    case Event::What::StrayReport:
        if (FKvm->Plugged()) FKvm->SendReport(e.Report, 0);
        break;
    }
    CheckNoRunClickable("after an event");
}

// FCommandDone covers the first command, CommandInProgress those started later by a click or the
// Auto countdown. The countdown timer must be off as well, or another command could still start.
// After Exit the remaining events are not waited for.
bool Run::AtRest() const
{
    if (!FCommandDone) return false;
    // The program ends once Exit's command has returned to the loop.
    if (FExitClicked && !FForm->CommandInProgress()) return true;
    return FEventsDone == S.Events.size() && !FForm->CommandInProgress() && !FForm->CheckTargetTimer->Enabled();
}

void Run::CheckNoRunClickable(const char* when)
{
    if (FForm->CommandInProgress() && (FForm->InProgButton->Enabled() || FForm->ExtProgButton->Enabled()))
        Violation(std::string("a Program button is enabled while a command runs (") + when + ")");
}

// Searches from the newest record, since a row can run several times. The pointer holds only until
// StartRow adds the next record, which may move the vector.
Run::RowRun* Run::LastRunOf(int row)
{
    for (auto it = FRows.rbegin(); it != FRows.rend(); ++it)
        if (it->Row == row) return &*it;
    return nullptr;
}

void Run::OnLog()
{
    if (FForm->WaitsRunning() > 1) Violation("a reply wait started inside another");
    const auto& lines = FForm->HistoryListBox->Lines();
    // If the list has become shorter the mark moves back to its end, so an emptied log is read
    // from its first line again.
    if (lines.size() < FLogSeen) FLogSeen = lines.size();
    for (; FLogSeen < lines.size(); ++FLogSeen) {
        const std::string& text = lines[FLogSeen].Text;
        if (text == "Target : USB Host") {
            StartRow(0);
        } else if (text == "Target : OSD") {
            StartRow(1);
        } else if (text == "Target : Host") {
            Violation("the hidden external row ran");
        } else if (text == "Program OK") {
            if (FCurrentRow < 0) {
                Violation("\"Program OK\" outside a row");
                continue;
            }
            RowRun& r = FRows[static_cast<std::size_t>(FCurrentRow)];
            if (r.ProgramOk) Violation("\"Program OK\" twice in one row");
            r.ProgramOk = true;
            // Checked at the moment the line appears, before a later row or event can change what
            // the chip holds.
            CheckChip(r, "\"Program OK\"");
        }
    }
}

void Run::StartRow(int row)
{
    // The row reads its box and its file right after this line, without
    // letting any message through: what is on disk now is what it programs.
    RowRun r;
    r.Row = row;
    r.Target = row == 0 ? 4 : 2;
    // Taken from the box and the disk, not from the scenario, because events may have cut or
    // deleted the file since it was written.
    const std::string name = (row == 0 ? FForm->ComboBox1 : FForm->ComboBox5)->Text();
    if (name.empty() || !std::filesystem::is_regular_file(name)) {
        r.NoFile = true;
    } else {
        std::vector<std::uint8_t> bytes = ReadFile(name);
        if (IsContainerName(name)) {
            r.Expected = Unpacked(bytes, r.Target);
            r.Refused = !r.Expected;
        } else {
            // A raw file is expected byte for byte. An empty one gives an empty image, not
            // nullopt, so it does not count as a row with nothing to program.
            r.Expected = std::move(bytes);
        }
    }
    r.StorageFaultsBefore = FKvm->StorageFaults().size();
    // The size before the push is the index of the record about to be added.
    FCurrentRow = static_cast<int>(FRows.size());
    FRows.push_back(std::move(r));
    ++FResult.Rows;
}

// Recognizes the new lamp state by comparing pictures, then holds the row to its order: busy
// first, then green or red once, with green only after "Program OK".
void Run::OnLamp(int row)
{
    TMainForm& f = *FForm;
    if (f.WaitsRunning() > 1) Violation("a reply wait started inside another");
    const TBitmap& pic = (row == 0 ? f.Image1 : f.Image5)->Picture();
    RowRun* r = LastRunOf(row);
    const bool green = pic == f.Green_Image->Picture();
    const bool red = pic == f.Red_Image->Picture();
    // The busy lamp's picture is the one kept in Blue_Image.
    const bool yellow = pic == f.Blue_Image->Picture();
    const char* name = row == 0 ? "USB Host" : "OSD";
    // Any other picture, such as the gray lamp, says nothing about a run and is let through.
    if (!green && !red && !yellow) return;
    // An ended record takes no more changes; the row needs a new "Target" line before its lamp may
    // move again.
    if (!r || r->Ended) {
        Violation(std::string("the ") + name + " lamp changed outside a row's run");
        return;
    }
    if (yellow) {
        if (r->NoFile) Violation(std::string("the ") + name + " row turned busy without a file");
        r->Busy = true;
        return;
    }
    r->Ended = true;
    r->Green = green;
    if (green && !r->ProgramOk) Violation(std::string("the ") + name + " lamp turned green without \"Program OK\"");
    if (red && r->ProgramOk) Violation(std::string("the ") + name + " lamp turned red after \"Program OK\"");
    if (!r->Busy) Violation(std::string("the ") + name + " lamp turned green or red without the busy state");
    // Checked a second time because the chip could have changed between the log line and the lamp.
    if (green) CheckChip(*r, "the green lamp");
}

// The bytes and the announced size are judged apart. A storage fault during this row with an equal
// sum excuses wrong bytes, but the announced size must match the file in any case.
void Run::CheckChip(const RowRun& r, const char* when)
{
    if (!r.Expected) {
        Violation(std::string(when) + " in a row that had nothing to program");
        return;
    }
    const auto& chip = FKvm->Image(static_cast<std::uint8_t>(r.Target));
    const auto declared = FKvm->DeclaredSize(static_cast<std::uint8_t>(r.Target));
    // A chip that lost or doubled a block of zeros reports the file's sum: the
    // checksum is all the program has to go by, so it cannot tell.
    const bool undetectable = FKvm->StorageFaults().size() > r.StorageFaultsBefore && Sum(chip) == Sum(*r.Expected);
    if ((chip != *r.Expected && !undetectable) || !declared || *declared != r.Expected->size())
        Violation(std::string(when) + " after a wrong image on target " + std::to_string(r.Target) + ": the chip holds " +
                  std::to_string(chip.size()) + " bytes (sum " + std::to_string(Sum(chip)) + ", announced " +
                  (declared ? std::to_string(*declared) : std::string("none")) + "), the file " +
                  std::to_string(r.Expected->size()) + " bytes (sum " + std::to_string(Sum(*r.Expected)) + ")");
}

// Checks the state in which a report may go out: one command in progress, a current device, no
// wait running and no break pending.
void Run::OnWrite(const std::uint8_t*, std::size_t size)
{
    ++FResult.Writes;
    TMainForm& f = *FForm;
    if (size > 128) Violation("a report of " + std::to_string(size) + " bytes, longer than the report buffer");
    if (size != S.OutputLength)
        Violation("a report of " + std::to_string(size) + " bytes to a device with output reports of " +
                  std::to_string(S.OutputLength));
    if (f.BreakFlag) Violation("a report written while BreakFlag was set");
    if (!f.Device()) Violation("a report written while there was no current device");
    if (f.WaitsRunning() != 0) Violation("a report written while a reply wait runs: a command inside another");
    if (!f.CommandInProgress()) Violation("a report written outside a Program command");
    CheckNoRunClickable("at a write");
    if (FCurrentRow >= 0) {
        const RowRun& r = FRows[static_cast<std::size_t>(FCurrentRow)];
        // Once a refused row has ended, later reports are not held against it. A row without a
        // file does not end, so the test applies until the next row starts.
        if (!r.Ended && (r.NoFile || r.Refused)) Violation("a report written for a row that had nothing to program");
    }
    // Watchdog looks only every 5000 ms; a run that keeps sending is stopped here at its first
    // report past the bound.
    if (FLoop.Now() - FStart > FBound) {
        Violation("still writing after " + std::to_string(FBound) + " ms, the worst case of its waits");
        throw SoakOvertime{};
    }
}

// Runs after a normal end and also when the run did not come to rest, so the leftovers of a hung
// command are reported too.
void Run::FinalChecks()
{
    TMainForm& f = *FForm;
    FResult.VirtualMs = FLoop.Now() - FStart;
    if (!FCommandDone) Violation("the Program command did not end");
    if (f.CommandInProgress()) Violation("a command is still in progress");
    if (f.BreakButton->Visible()) Violation("Break is still shown");
    if (f.Timer1->Enabled()) Violation("Timer1 still runs");
    if (f.WaitTimer->Enabled()) Violation("WaitTimer still runs");
    if (f.WaitsRunning() != 0) Violation("a reply wait is still counted as running");
    // However the command ended, other programs may have the programmer now.
    if (f.HoldsClaim() || FKvm->Claimed()) Violation("the programmer is still claimed after the command");
    if (!f.TempImageFile().empty()) Violation("the window still names an unpacked image: " + f.TempImageFile());
    for (const auto& e : std::filesystem::directory_iterator(FImages.Path())) {
        Violation("an unpacked image was left behind: " + e.path().string());
        std::filesystem::remove(e.path());
    }
    for (const std::string& d : OpenImageDescriptors()) Violation("an unpacked image is still held open: " + d);
    for (const std::string& v : FKvm->Violations()) Violation("the programmer saw a protocol violation: " + v);
    FResult.Misstored = FKvm->StorageFaults().size();
    for (const std::string& m : FApp.ExceptionMessages()) {
        // Only a file pulled away during the run may end it with the
        // framework's file error.
        const bool fileError = m.rfind("Cannot open file ", 0) == 0 || m.rfind("Cannot create file ", 0) == 0;
        // The error must be one of the two file messages and an event must have touched a file;
        // either alone is still a violation.
        if (!fileError || !FFilesChanged) Violation("an error reached the default handler: " + m);
    }
    for (const RowRun& r : FRows) {
        const char* name = r.Row == 0 ? "USB Host" : "OSD";
        if (r.ProgramOk && !r.Green) Violation(std::string("the ") + name + " row showed \"Program OK\" but its lamp is not green");
        if (r.NoFile && (r.Busy || r.Ended)) Violation(std::string("the ") + name + " row without a file left the gray lamp");
        if (r.Busy && !r.Ended) Violation(std::string("the ") + name + " row's lamp is still yellow");
        if (r.ProgramOk) ++FResult.RowsOk;
    }
    // With nothing in the way the result is known exactly: one run for each ticked box, all of
    // them ending in "Program OK", and no rows when neither is ticked.
    if (S.Clean()) {
        const std::size_t ticked = (S.Usb.Ticked ? 1 : 0) + (S.Osd.Ticked ? 1 : 0);
        if (FRows.size() != ticked) Violation("a run without faults ran " + std::to_string(FRows.size()) + " rows, not " + std::to_string(ticked));
        for (const RowRun& r : FRows)
            if (!r.ProgramOk) Violation(std::string("a run without faults failed its ") + (r.Row == 0 ? "USB Host" : "OSD") + " row");
    }
}

// The order matters: connect first, fill in the boxes, then install hooks and faults, so that
// connecting meets no scripted fault and filling in the boxes triggers no check.
SoakResult Run::Play()
{
    Setup();
    if (!FLoop.RunUntil([this] { return FForm->Connected(); }, 10000)) {
        Violation("the programmer was not found");
        return FResult;
    }
    FLoop.RunFor(10);

    TMainForm& f = *FForm;
    auto name = [](const RowFile& r, const std::string& path) { return r.Naming == RowFile::Name::Empty ? std::string() : path; };
    f.ComboBox1->SetText(name(S.Usb, FUsbPath));
    f.ComboBox5->SetText(name(S.Osd, FOsdPath));
    f.CheckBox1->SetChecked(S.Usb.Ticked);
    f.CheckBox4->SetChecked(S.Osd.Ticked);
    f.InAutoCheckBox->SetChecked(S.Auto);
    f.HistoryListBox->ViewHook = [this](TControl&, TProp p) {
        if (p == TProp::Items) OnLog();
    };
    f.Image1->ViewHook = [this](TControl&, TProp p) {
        if (p == TProp::Picture) OnLamp(0);
    };
    f.Image5->ViewHook = [this](TControl&, TProp p) {
        if (p == TProp::Picture) OnLamp(1);
    };
    // Lines logged while connecting belong to no row and are skipped.
    FLogSeen = f.HistoryListBox->Lines().size();
    FKvm->OnWrite = [this](const std::uint8_t* d, std::size_t n) { OnWrite(d, n); };
    InstallFaults();

    FStart = FLoop.Now();
    // The command runs as the Auto start runs it, also when no row is ticked.
    FLoop.Post([this] {
        // The destructor sets the flag on a normal return and on an exception alike; otherwise a
        // command ended by a file error would look as if it never finished.
        struct Done {
            bool& Flag;
            ~Done() { Flag = true; }
        } done{FCommandDone};
        FForm->InProgButtonClick(nullptr);
    });
    ScheduleEvents();
    FLoop.PostAfter(5000, [this] { Watchdog(); });

    try {
        // One ms beyond the bound, since Watchdog and OnWrite allow a time equal to it.
        if (!FLoop.RunUntil([this] { return AtRest(); }, FBound + 1)) {
            const auto& log = FForm->HistoryListBox->Lines();
            std::string tail;
            // At most the last six lines: of 10 it starts at index 4. The test comes before the
            // subtraction because the size is unsigned and would wrap.
            for (std::size_t i = log.size() > 6 ? log.size() - 6 : 0; i < log.size(); ++i) tail += " | " + log[i].Text;
            Violation("the run did not come to rest within " + std::to_string(FBound) + " ms: command " +
                      (FCommandDone ? "done" : "running") + ", " + std::to_string(FEventsDone) + " of " +
                      std::to_string(S.Events.size()) + " events, countdown " +
                      (FForm->CheckTargetTimer->Enabled() ? "armed" : "off") + ", last log lines" + tail);
        }
    } catch (const SoakOvertime&) {
        // The violation is already recorded. The counts that FinalChecks fills in, RowsOk and
        // Misstored, keep their initial values.
        FResult.VirtualMs = FLoop.Now() - FStart;
        return FResult;
    }
    FinalChecks();
    return FResult;
}

}  // namespace

SoakResult RunScenario(const Scenario& scenario, const TempDir& files, const TempDir& images)
{
    // A fixed version keeps the window's size the same on every machine.
    os::SetVersionQuery([](os::OSVersionInfo& v) {
        v.dwMajorVersion = 6;
        return true;
    });
    SoakResult result;
    {
        // The inner block destroys the Run, and the window with it, before the version query is
        // withdrawn and the directories are cleared.
        Run run(scenario, files, images);
        result = run.Play();
    }
    os::SetVersionQuery({});
    files.Clear();
    images.Clear();
    return result;
}
