// Every way the programming procedure ends short of "Program OK": its text,
// colour and result, and whether the disable command goes before the text,
// after it or not at all; stops requested with Break; and image files that
// are missing, too large or shrink while they are sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <unistd.h>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using A = SimKvmProgrammer::Answer;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

namespace {

// Runs ProgramUsbHostChip against a simulated programmer that is told beforehand how to answer,
// and checks the result, log, status line and the commands that arrived. An undisturbed run sends
// enable, init, chipid, the blocks, checksum and disable, so the point where the command list ends
// shows how far a run got. One table covers exits caused by answers; two further fixtures set
// BreakFlag from inside an answer, or remove, cut or oversize the image file. Answers must be
// scripted before the procedure is called, and the log mark taken before it, since just the lines
// after the mark are compared.
const std::string TO = "KVM Programmer is time out.";
const std::string P = "Programming...";
const std::string PF = "Program Fail";
// Spelled exactly as CommandTexts returns them, so that a row of the table reads as the sequence
// sent.
const std::string EN = "enable", IN = "init 4", CI = "chipid 4", CS = "checksum 4", DI = "disable";
// Block 0 carries 48 image bytes although its length is 52; each later full block carries 56. The
// 100-byte image therefore leaves 100 - 48 = 52 bytes for B1, while F1 is a full block 1.
const std::string B0 = "block 4 #0 len 52", B1 = "block 4 #1 len 52", F1 = "block 4 #1 len 56";

// The image of these tests: 100 bytes of 3 (sum 012C) go out as block 0 and a
// remainder block 1 of 52 bytes.
const Bytes Image(100, 3);

using Script = std::function<void(SimKvmProgrammer&, TMainForm&)>;
Script On(SimKvmProgrammer::Command cmd, A a)
{
    return [cmd, a](SimKvmProgrammer& k, TMainForm&) { k.On(cmd, a); };
}
Script Both(Script x, Script y)
{
    return [x, y](SimKvmProgrammer& k, TMainForm& f) {
        x(k, f);
        y(k, f);
    };
}
Script OnBlock1(A a)
{
    return [a](SimKvmProgrammer& k, TMainForm&) { k.OnBlock(1, a); };
}
const Script DisableUnanswered = On(SimKvmProgrammer::Disable, A::Silence());

// LogLines holds what is logged after the mark, and Commands what reached the simulator, including
// the disable command where one is sent. FinalStatus can differ from the procedure's own text,
// because a disable sent later may write over it.
struct ExitCase {
    const char* Name;
    Script Setup;
    int Result;
    Texts LogLines;
    Texts Commands;
    std::string FinalStatus;
    TColor FinalColor;
    bool ReachesBlocks;  // the progress bar is set up again
};
// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.Name; }

const ExitCase ExitCases[] = {
    {"EnableFails", On(SimKvmProgrammer::Enable, A().Status(KvmStatus::Fail)), -2, {"Enable Programmer failed : -2"}, {EN},
     "Enable Programmer failed : -2", clRed, false},
    {"EnableUnanswered", On(SimKvmProgrammer::Enable, A::Silence()), -2, {TO, "Enable Programmer failed : -2"}, {EN},
     "Enable Programmer failed : -2", clRed, false},
    {"EnableNotWritten", On(SimKvmProgrammer::Enable, A::WriteFails(EIO)), -1,
     {"WRITE ERROR: Input/output error (5)", "Enable Programmer failed : -1"}, {"enable (write failed)"},
     "Enable Programmer failed : -1", clRed, false},
    // Text first: the confirmed disable that follows turns it blue.
    {"InitFails", On(SimKvmProgrammer::Init, A().Status(KvmStatus::Fail)), -2, {"Initial Programmer failed : -2"}, {EN, IN, DI},
     "Initial Programmer failed : -2", clBlue, false},
    {"InitFailsDisableUnanswered", Both(On(SimKvmProgrammer::Init, A().Status(KvmStatus::Fail)), DisableUnanswered), -2,
     {"Initial Programmer failed : -2", TO}, {EN, IN, DI}, TO, clRed, false},
    // Disable first: the procedure's text is the last one shown.
    {"ChipIdFails", On(SimKvmProgrammer::GetChipId, A().Status(KvmStatus::Fail)), -2, {"Get chip ID failed : -2"}, {EN, IN, CI, DI},
     "Get chip ID failed : -2", clRed, false},
    {"ChipIdFailsDisableUnanswered", Both(On(SimKvmProgrammer::GetChipId, A::Silence()), DisableUnanswered), -2,
     {TO, TO, "Get chip ID failed : -2"}, {EN, IN, CI, DI}, "Get chip ID failed : -2", clRed, false},
    {"IncompatibleChip", [](SimKvmProgrammer& k, TMainForm&) { k.SetChipId(4, 0x00AB); }, -1,
     {"Incompatible Chip ID: 00AB"}, {EN, IN, CI, DI}, "Incompatible Chip ID: 00AB", clRed, false},
    // No text of its own after "Program Fail", and no disable command.
    {"BlockFails", [](SimKvmProgrammer& k, TMainForm&) { k.OnBlock(1, A().Status(KvmStatus::Fail)); }, -2,
     {P, "Retry KVM Programmer (2) [1]: #2", P, "Retry KVM Programmer (2) [1]: #3", P, PF}, {EN, IN, CI, B0, B1, B1, B1, B1},
     PF, clRed, true},
    {"CheckSumFails", On(SimKvmProgrammer::GetCheckSum, A().Status(KvmStatus::Fail)), -2, {P, "Get check sum failed : -2"},
     {EN, IN, CI, B0, B1, CS, DI}, "Get check sum failed : -2", clBlue, true},
    {"CheckSumFailsDisableUnanswered", Both(On(SimKvmProgrammer::GetCheckSum, A().Status(KvmStatus::Fail)), DisableUnanswered), -2,
     {P, "Get check sum failed : -2", TO}, {EN, IN, CI, B0, B1, CS, DI}, TO, clRed, true},
    {"ChecksumMismatch", On(SimKvmProgrammer::GetCheckSum, A().Value(0x1234).Status(KvmStatus::Ready)), ResultChecksumMismatch,
     {P, "Checksum mismatch, File=012C, Chip=1234"}, {EN, IN, CI, B0, B1, CS, DI}, "Checksum mismatch, File=012C, Chip=1234",
     clBlue, true},
    {"ChecksumMismatchDisableUnanswered",
     Both(On(SimKvmProgrammer::GetCheckSum, A().Value(0x1234).Status(KvmStatus::Ready)), DisableUnanswered), ResultChecksumMismatch,
     {P, "Checksum mismatch, File=012C, Chip=1234", TO}, {EN, IN, CI, B0, B1, CS, DI}, TO, clRed, true},
    // The chip keeps something else than it was sent and answers READY all
    // the same: only its checksum tells (100 bytes of 3; block 1 brings 52).
    {"BlockStoredWithAFlippedByte", OnBlock1(KvmAnswer::Misstores(KvmStorage::FlippedByte)), ResultChecksumMismatch,
     {P, "Checksum mismatch, File=012C, Chip=0225"}, {EN, IN, CI, B0, B1, CS, DI}, "Checksum mismatch, File=012C, Chip=0225",
     clBlue, true},
    {"BlockDropped", OnBlock1(KvmAnswer::Misstores(KvmStorage::Dropped)), ResultChecksumMismatch,
     {P, "Checksum mismatch, File=012C, Chip=0090"}, {EN, IN, CI, B0, B1, CS, DI}, "Checksum mismatch, File=012C, Chip=0090",
     clBlue, true},
    {"BlockStoredTwice", OnBlock1(KvmAnswer::Misstores(KvmStorage::Twice)), ResultChecksumMismatch,
     {P, "Checksum mismatch, File=012C, Chip=01C8"}, {EN, IN, CI, B0, B1, CS, DI}, "Checksum mismatch, File=012C, Chip=01C8",
     clBlue, true},
    // Every block written and the sums equal, yet the run failed.
    {"DisableUnanswered", DisableUnanswered, -2, {P, TO, "Disable Programmer failed : -2"}, {EN, IN, CI, B0, B1, CS, DI},
     "Disable Programmer failed : -2", clRed, true},
    {"DisableFails", On(SimKvmProgrammer::Disable, A().Status(KvmStatus::Fail)), -2, {P, "Disable Programmer failed : -2"},
     {EN, IN, CI, B0, B1, CS, DI}, "Disable Programmer failed : -2", clRed, true},
};

class ProcedureExits : public ProgrammerFixture<::testing::TestWithParam<ExitCase>> {};

TEST_P(ProcedureExits, TextColourDisableOrderAndResult)
{
    const ExitCase& c = GetParam();
    const std::string path = WriteFile("image.bin", Image);
    // What an earlier run left on the progress bar.
    form->ProgramProgressBar->SetMax(7);
    // Neither 7 nor 3 is a value this image would give the bar, so a bar that was never set up
    // again can be told from one that was.
    form->ProgramProgressBar->SetPosition(3);
    c.Setup(*kvm, *form);
    const std::size_t mark = LogMark();

    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, path), c.Result);

    EXPECT_THAT(LogSince(mark), ElementsAreArray(c.LogLines));
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray(c.Commands));
    EXPECT_EQ(Status(), c.FinalStatus);
    EXPECT_EQ(StatusColor(), c.FinalColor);
    // The 100-byte image goes out as two blocks, hence a maximum of 2.
    EXPECT_EQ(form->ProgramProgressBar->Max(), c.ReachesBlocks ? 2 : 7);
    if (!c.ReachesBlocks) {
        EXPECT_EQ(form->ProgramProgressBar->Position(), 3);
    }
}

// The names become parts of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Exits, ProcedureExits, ::testing::ValuesIn(ExitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A row whose chip stored a block wrongly ends red with the checksum failure,
// never with "Program OK", whatever the chip answered to the blocks.
class MisstoredRow : public ProgrammerFixture<::testing::TestWithParam<KvmStorage>> {};

TEST_P(MisstoredRow, EndsRedWithTheChecksumFailure)
{
    kvm->OnBlock(1, A::Misstores(GetParam(), 7));
    std::vector<std::pair<std::string, TColor>> shown;
    form->StatusLabel->ViewHook = [&](TControl&, TProp p) {
        if (p == TProp::Caption) shown.emplace_back(form->StatusLabel->Caption(), form->StatusLabel->FontColor());
    };
    const std::size_t mark = LogMark();

    EXPECT_EQ(form->ProgramFile(form->Image1, WriteFile("image.bin", RandomBytes(300, 14)), TargetUsbHost),
              ResultChecksumMismatch);

    EXPECT_EQ(form->Image1->Picture(), form->Red_Image->Picture());
    const Texts log = LogSince(mark);
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("Program OK")));
    const auto mismatch = std::find_if(shown.begin(), shown.end(),
                                       [](const auto& s) { return s.first.rfind("Checksum mismatch, File=", 0) == 0; });
    ASSERT_NE(mismatch, shown.end()) << "no checksum failure shown";
    EXPECT_EQ(mismatch->second, clRed);
    EXPECT_THAT(log, ::testing::Contains(mismatch->first));
    EXPECT_EQ(kvm->StorageFaults().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, MisstoredRow,
                         ::testing::Values(KvmStorage::FlippedByte, KvmStorage::Dropped, KvmStorage::Twice),
                         [](const auto& info) {
                             switch (info.param) {
                             case KvmStorage::FlippedByte: return std::string("FlippedByte");
                             case KvmStorage::Dropped: return std::string("Dropped");
                             case KvmStorage::Twice: return std::string("StoredTwice");
                             case KvmStorage::AsSent: break;
                             }
                             return std::string("AsSent");
                         });

// The programmer answers the chip id twice; the second answer comes while
// block 0 waits and is taken for its READY, so every later answer is one
// command late. The chip stored block 0 with a byte inverted (it holds 00 FF),
// and the file is 00 00, sum 0000: a checksum read as the value that never
// came (0) would pass it.
TEST_F(ProgrammerTest, ALateSecondChipIdAnswerCannotPassAnAllZeroImage)
{
    kvm->LatencyMs = 20;
    kvm->On(SimKvmProgrammer::GetChipId, A().Normal().After(5).Normal());
    kvm->OnBlock(0, A::Misstores(KvmStorage::FlippedByte, 45));
    const std::size_t mark = LogMark();

    const int result = form->ProgramFile(form->Image5, WriteFile("zeros.bin", Bytes{0, 0}), TargetOsd);

    EXPECT_NE(result, 0);
    const Texts log = LogSince(mark);
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("Program OK")));
    EXPECT_EQ(form->Image5->Picture(), form->Red_Image->Picture());
    EXPECT_EQ(kvm->ImageSum(TargetOsd), 0x00FF);
    // The checksum's own answer, one command late, is the one that counts.
    EXPECT_EQ(result, ResultChecksumMismatch);
    EXPECT_THAT(log, ::testing::Contains("Checksum mismatch, File=0000, Chip=00FF"));
}

// --- Break

class ProcedureBreakTest : public ProgrammerTest {
protected:
    // Sets the flag while a command is being answered and then lets that command succeed, so what
    // is tested is the first step after it. The answer keeps a plain pointer to the form, which
    // must still exist when it runs.
    A WithBreak()
    {
        TMainForm* f = form.get();
        return A().Run([f] { f->BreakFlag = true; }).Normal();
    }
};

TEST_F(ProcedureBreakTest, WhileTheChipIdIsReadStopsBeforeTheFirstBlock)
{
    kvm->On(SimKvmProgrammer::GetChipId, WithBreak());
    const std::size_t mark = LogMark();
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, WriteFile("i.bin", Image)), ResultUserBreak);
    // "Programming..." is already logged when the break is noticed, although no block has been
    // sent.
    EXPECT_THAT(LogSince(mark), ElementsAreArray(Texts{P, "User break"}));
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_EQ(Panel(1), "User break");
    // A break ends the run without a disable command.
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({EN, IN, CI}));
}

TEST_F(ProcedureBreakTest, BeforeAFullBlockInTheMiddle)
{
    // 48 + 3 x 56 bytes: blocks 0 to 3, all full.
    kvm->OnBlock(1, WithBreak());
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, WriteFile("i.bin", RandomBytes(216, 9))), ResultUserBreak);
    // The flag is set during block 1, which still completes; block 2 is never sent.
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({EN, IN, CI, B0, F1}));
    EXPECT_EQ(Log().back(), "User break");
    // Blocks 0 and 1 are done.
    EXPECT_EQ(form->ProgramProgressBar->Position(), 2);
}

TEST_F(ProcedureBreakTest, DuringTheLastFullBlockTheRemainderCannotBeWritten)
{
    // 48 + 56 + 10 bytes: the remainder block 2 follows block 1 without a break test.
    kvm->OnBlock(1, WithBreak());
    const std::size_t mark = LogMark();
    // The flag stays set, so writing the remainder fails on all three attempts and the result is
    // -1, not ResultUserBreak.
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, WriteFile("i.bin", RandomBytes(114, 4))), -1);
    // The retry text gives the result without its sign and then the block: (1) [2] is -1 at block
    // 2, just as (2) [1] in the table is -2 at block 1.
    EXPECT_THAT(LogSince(mark),
                ElementsAreArray(Texts{P, "Retry KVM Programmer (1) [2]: #2", P, "Retry KVM Programmer (1) [2]: #3", P, PF}));
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({EN, IN, CI, B0, F1}));
}

TEST_F(ProcedureBreakTest, DuringTheLastBlockWithoutRemainderTheChecksumCannotBeAskedFor)
{
    kvm->OnBlock(1, WithBreak());
    const std::size_t mark = LogMark();
    // 104 bytes are 48 + 56, so no remainder follows, and the checksum request is the first write
    // to meet the flag.
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, WriteFile("i.bin", RandomBytes(104, 4))), -1);
    // The disable command after the text cannot be written either.
    EXPECT_THAT(LogSince(mark), ElementsAreArray(Texts{P, "Get check sum failed : -1"}));
    // A confirmed disable would have turned the text blue, as in the table's CheckSumFails.
    EXPECT_EQ(StatusColor(), clRed);
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({EN, IN, CI, B0, F1}));
}

TEST_F(ProcedureBreakTest, AlreadySetNothingIsWritten)
{
    form->BreakFlag = true;
    const std::size_t mark = LogMark();
    // The simulated clock must stand still: the failure is immediate, with no waiting for an
    // answer.
    const std::uint64_t start = loop.Now();
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, WriteFile("i.bin", Image)), -1);
    EXPECT_EQ(loop.Now(), start);
    // No "WRITE ERROR" line comes first, unlike in EnableNotWritten.
    EXPECT_THAT(LogSince(mark), ElementsAreArray({"Enable Programmer failed : -1"}));
    EXPECT_THAT(kvm->Commands(), IsEmpty());
}

// --- Image files

class ProcedureFileTest : public ProgrammerTest {
protected:
    // Runs the procedure as a dispatched message, the way a click runs it, so
    // that a platform error goes to the application's default handler.
    bool RunDispatched(const std::string& path, int& result)
    {
        // Stays false when an exception leaves the posted call, because the line that sets it is
        // then skipped. In that case result is not assigned either.
        bool returned = false;
        // Refers to locals of this function, so the message has to run within the RunFor below.
        loop.Post([&, path] {
            result = form->ProgramUsbHostChip(TargetUsbHost, path);
            returned = true;
        });
        loop.RunFor(100);
        return returned;
    }
};

TEST_F(ProcedureFileTest, AMissingFileRaisesCannotOpenAndNothingIsSent)
{
    const std::string path = MissingFile("nothing-here.bin");
    int result = 99;
    EXPECT_FALSE(RunDispatched(path, result));
    EXPECT_THAT(app.ExceptionMessages(), ElementsAreArray({"Cannot open file " + path}));
    EXPECT_THAT(kvm->Commands(), IsEmpty());
}

TEST_F(ProcedureFileTest, AFileGoneBeforeTheBlocksLeavesTheProgrammerEnabled)
{
    const std::string path = WriteFile("i.bin", Image);
    // By now the file has been measured, so the run is past enable. The blocks are read through a
    // new opening after the chip check, and that opening fails.
    kvm->On(SimKvmProgrammer::GetChipId, A().Run([path] { ::unlink(path.c_str()); }).Normal());
    int result = 99;
    EXPECT_FALSE(RunDispatched(path, result));
    EXPECT_THAT(app.ExceptionMessages(), ElementsAreArray({"Cannot open file " + path}));
    // The exception leaves the procedure before any disable command.
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({EN, IN, CI}));
    EXPECT_TRUE(kvm->Enabled());
}

TEST_F(ProcedureFileTest, AnImageTooLargeForTheBlockNumbersIsRefusedBeforeEnable)
{
    const std::string path = WriteFile("huge.bin", {});
    // Extends the empty file to one byte over the limit without writing the bytes out.
    ASSERT_EQ(::truncate(path.c_str(), MaxImageSize + 1), 0);
    const std::size_t mark = LogMark();
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, path), -1);
    EXPECT_THAT(LogSince(mark), ElementsAreArray({"File is too large."}));
    EXPECT_EQ(Status(), "File is too large.");
    EXPECT_EQ(Panel(1), "File is too large.");
    EXPECT_EQ(StatusColor(), clRed);
    // The size is tested before the first command, so the programmer needs no disable.
    EXPECT_THAT(kvm->Commands(), IsEmpty());
}

TEST_F(ProcedureFileTest, AnImageOfTheLargestSizeIsSent)
{
    const std::string path = WriteFile("largest.bin", {});
    // Exactly the limit, which is still accepted.
    ASSERT_EQ(::truncate(path.c_str(), MaxImageSize), 0);
    // Stopped at the chip check: it is the size test that matters here.
    kvm->SetChipId(4, 0x1111);
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, path), -1);
    // The refused size returns -1 as well, so this text is what proves that the size test was
    // passed.
    EXPECT_EQ(Log().back(), "Incompatible Chip ID: 1111");
}

TEST_F(ProcedureFileTest, AFileThatShrinksSendsNoBlockWithStaleBytes)
{
    // 200 bytes, cut to 60 while block 0 waits for its answer: block 1 would
    // get 12 of its 56 bytes.
    const std::string path = WriteFile("i.bin", RandomBytes(200, 8));
    // Cuts the file after block 0 has been sent, when its announced size can no longer be taken
    // back.
    kvm->OnBlock(0, A().Run([path] { ASSERT_EQ(::truncate(path.c_str(), 60), 0); }).Normal());
    const std::size_t mark = LogMark();
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, path), -2);
    // ENODATA is 61 on Linux, shown in hexadecimal as 3D.
    const std::string text = "READ ERROR: " + os::SysErrorMessage(ENODATA) + " (3D)";
    EXPECT_THAT(LogSince(mark), ElementsAreArray({P, text}));
    EXPECT_EQ(Status(), text);
    EXPECT_EQ(Panel(1), text);
    // The short read is noticed before block 1 goes out, and here the programmer is disabled,
    // unlike after a file that cannot be opened.
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({EN, IN, CI, B0, DI}));
}

}  // namespace
