// The run of a row and the Program commands against the simulated programmer.

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include "platform/vcl/Exceptions.h"
#include "programmer/Lamps.h"
#include "testing/FileFaults.h"
#include "tests/unit/ContainerBuilder.h"
#include "tests/unit/PrivateTempDir.h"
#include "tests/unit/ProgrammerFixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Lines = std::vector<std::string>;

// The base class depends on the template parameter, so its members are not found by plain name
// here; the using declarations make form and kvm visible. Test classes derived from a concrete
// instance reach the other inherited members directly.
template <class Base = ::testing::Test>
class RunFixture : public ProgrammerFixture<Base> {
protected:
    using ProgrammerFixture<Base>::form;
    using ProgrammerFixture<Base>::kvm;

    // A row's file box holding the name as its selected entry, after others.
    static void Choose(TComboBox* box, const std::string& name)
    {
        // The name lands at index 1 only if the box was empty before. Standing second lets a test
        // see whether a row moved its file to the top.
        box->Add("/elsewhere/first");
        box->Add(name);
        box->SetItemIndex(1);
    }
    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) { return tmp.Write(name, bytes); }

    // Compares picture contents, not object identity, so a lamp that was assigned a copy of a ball
    // still matches.
    static bool Is(const TImage* lamp, const TBitmap& pic) { return lamp->Picture() == pic; }

    // The window after a command: not busy and no unpacked image left anywhere.
    void ExpectIdle()
    {
        EXPECT_FALSE(form->CommandInProgress());
        EXPECT_FALSE(form->BreakButton->Visible());
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_EQ(form->TempImageFile(), "");
        // Looks on the disk as well, since an empty remembered name alone would not show that the
        // file was deleted.
        EXPECT_THAT(tmp.Images(), IsEmpty());
    }

    // A and B differ in length and content, so an image sent to the wrong chip shows up. A fills
    // 18 blocks exactly (48 + 17 * 56 = 1000) and B takes 6 (48 + 4 * 56 + 29 = 301), so the block
    // numbers scripted below exist in the images they are meant for.
    std::vector<std::uint8_t> A = ProgrammerFixture<Base>::RandomBytes(1000, 11);
    std::vector<std::uint8_t> B = ProgrammerFixture<Base>::RandomBytes(301, 22);
    PrivateTempDir tmp;
};

using ProgramRunTest = RunFixture<>;

// What a successful row logs after its target and file lines.
const Lines ProcedureOk{"Programming...", "Program OK"};

// Joins the expected log pieces in order, so a test can put a row's own lines next to ProcedureOk.
Lines Concat(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(ProgramRunTest, BothRowsProgramTheirChipsInOrder)
{
    const std::string a = File("host.bin", A), b = File("osd.bin", B);
    Choose(form->ComboBox1, a);
    Choose(form->ComboBox5, b);
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    // Both Program buttons stay disabled for the whole command, also between
    // the rows and when a row box re-applies the rule during the run.
    std::vector<bool> enabledDuringRun;
    kvm->OnAnyBlock(KvmAnswer()
                        .Run([&] {
                            // Unticking and ticking again makes the box re-apply the button rule
                            // twice, and leaves the OSD row ticked for when its turn comes.
                            form->CheckBox4->SetChecked(false);
                            form->CheckBox4->SetChecked(true);
                            enabledDuringRun.push_back(form->InProgButton->Enabled() ||
                                                       form->ExtProgButton->Enabled());
                        })
                        .Normal());
    const auto mark = LogMark();
    form->InProgButton->Click();

    EXPECT_THAT(LogSince(mark), ElementsAreArray(Concat({{"", "Target : USB Host", "File : " + a}, ProcedureOk,
                                                         {"", "Target : OSD", "File : " + b}, ProcedureOk})));
    EXPECT_EQ(kvm->Image(TargetUsbHost), A);
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    EXPECT_TRUE(Is(form->Image1, GreenBall()));
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    EXPECT_TRUE(Is(form->Image4, GrayBall()));
    // A row that succeeds moves its file to the top of its box and keeps it selected, now at index
    // 0.
    EXPECT_THAT(form->ComboBox1->Items(), ElementsAre(a, "/elsewhere/first"));
    EXPECT_THAT(form->ComboBox5->Items(), ElementsAre(b, "/elsewhere/first"));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    // Without this check an empty list, from a callback that never ran, would satisfy the next
    // expectation.
    EXPECT_THAT(enabledDuringRun, Not(IsEmpty()));
    EXPECT_THAT(enabledDuringRun, Not(Contains(true)));
    EXPECT_TRUE(form->InProgButton->Enabled());
    EXPECT_TRUE(form->ExtProgButton->Enabled());
    ExpectIdle();
}

// The USB Host box holds a valid file here, so it is the missing tick, not a missing name, that
// keeps the row from running.
TEST_F(ProgramRunTest, OnlyOsdRow)
{
    const std::string b = File("osd.bin", B);
    Choose(form->ComboBox5, b);
    Choose(form->ComboBox1, File("host.bin", A));
    form->CheckBox4->SetChecked(true);
    const auto mark = LogMark();
    form->InProgButton->Click();
    EXPECT_THAT(LogSince(mark), ElementsAreArray(Concat({{"", "Target : OSD", "File : " + b}, ProcedureOk})));
    EXPECT_THAT(kvm->Image(TargetUsbHost), IsEmpty());
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    EXPECT_TRUE(Is(form->Image1, GrayBall()));
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    ExpectIdle();
}

TEST_F(ProgramRunTest, NoRowOnlyTurnsTheLampsGray)
{
    // Red beforehand, so the gray expected below has to come from the command.
    for (TImage* lamp : {form->Image1, form->Image4, form->Image5}) lamp->Assign(*form->Red_Image);
    const auto mark = LogMark();
    const auto sent = kvm->Commands().size();
    form->InProgButton->Click();
    EXPECT_THAT(LogSince(mark), IsEmpty());
    EXPECT_EQ(kvm->Commands().size(), sent);
    for (TImage* lamp : {form->Image1, form->Image4, form->Image5}) EXPECT_TRUE(Is(lamp, GrayBall()));
    // The command's closing EnableProgramButtons: no row ticked, so the rule
    // leaves the on-board button disabled.
    EXPECT_FALSE(form->InProgButton->Enabled());
    EXPECT_TRUE(form->ExtProgButton->Enabled());
    ExpectIdle();
}

// The count belongs to the last logged name and runs across rows and commands; a different name in
// between starts it over. The empty name already equals the initial value, hence " #2" right after
// "File : " and the two spaces in the expected line.
TEST_F(ProgramRunTest, RepeatedFileNamesAreCounted)
{
    // The last logged name starts empty, so an empty first name is a repeat.
    form->CheckBox1->SetChecked(true);
    auto mark = LogMark();
    form->InProgButton->Click();
    EXPECT_THAT(LogSince(mark), ElementsAre("", "Target : USB Host", "File :  #2"));
    EXPECT_TRUE(Is(form->Image1, GrayBall()));
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 0);

    // The same file on both rows of one command, then once more.
    const std::string a = File("same.bin", A);
    form->ComboBox1->SetText(a);
    form->ComboBox5->SetText(a);
    form->CheckBox4->SetChecked(true);
    mark = LogMark();
    form->InProgButton->Click();
    // With the OSD row unticked the second command logs the file once more, as the third time in
    // succession.
    form->CheckBox4->SetChecked(false);
    form->InProgButton->Click();
    EXPECT_THAT(LogSince(mark),
                ElementsAreArray(Concat({{"", "Target : USB Host", "File : " + a}, ProcedureOk,
                                         {"", "Target : OSD", "File : " + a + " #2"}, ProcedureOk,
                                         {"", "Target : USB Host", "File : " + a + " #3"}, ProcedureOk})));

    // Names A, B, A: no suffix; and missing files count like any other name.
    struct Case {
        std::vector<std::string> Names;
        Lines Expected;
    };
    // The window is the same for both lists, so the count carries over from one to the next. The
    // second list has to begin with a name other than the last of the first: /m/C after /m/A
    // starts without a suffix.
    const Case cases[] = {
        {{"/m/A", "/m/B", "/m/A"}, {"File : /m/A", "File : /m/B", "File : /m/A"}},
        {{"/m/C", "/m/C", "/m/C", "/m/D", "/m/D"},
         {"File : /m/C", "File : /m/C #2", "File : /m/C #3", "File : /m/D", "File : /m/D #2"}},
    };
    for (const Case& c : cases) {
        Lines got;
        for (const std::string& n : c.Names) {
            mark = LogMark();
            // LogFileName only logs the name it is given, so none of these paths has to exist.
            form->LogFileName(n);
            got.push_back(LogSince(mark).at(0));
        }
        EXPECT_EQ(got, c.Expected);
    }
}

TEST_F(ProgramRunTest, ContainerExtensionRule)
{
    struct Case {
        const char* Name;
        bool Container;
    };
    const Case cases[] = {
        {"fw.usb", true},        {"fw.28", true},          {"fw.osd", true},       {"fw.USB", true},
        {"FW.Osd", true},        {"x.28", true},           {"FW.uSb", true},       {"fw.OSD", true},
        {"fw.usb.bin", false},   {"FW.USB.BIN", false},    {"fw.bin.usb", true},   {"d.usb/image", false},
        {"D.USB/image", false},  {"fw", false},            {".usb", true},         {"fw.", false},
        {"fw.28 ", false},       {"fw.usbx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TMainForm::IsContainerFile(c.Name), c.Container);
        EXPECT_EQ(TMainForm::IsContainerFile(std::string("/x.y/") + c.Name), c.Container);
    }
}

TEST_F(ProgramRunTest, ContainersAreUnpackedAndOtherFilesSentAsTheyAre)
{
    // A container made for the USB Host chip, under several names.
    const auto container = MakeContainer(A);
    struct Case {
        const char* Name;
        bool Unpacked;
    };
    const Case cases[] = {
        {"fw.usb", true},      {"fw.28", true},          {"fw.USB", true},
        {"FW.Osd", true},      {"fw.usb.bin", false},    {"x/fw.usb/image", false},
    };
    form->CheckBox1->SetChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = File(c.Name, container);
        form->ComboBox1->SetText(path);
        // The unpacked image is private while it exists, and has no name.
        unsigned modeDuringRun = 0;
        std::size_t namesDuringRun = 99;
        kvm->OnBlock(1, KvmAnswer()
                            .Run([&] {
                                if (!form->TempImageFile().empty())
                                    modeDuringRun = PrivateTempDir::Mode(form->TempImageFile());
                                namesDuringRun = tmp.Images().size();
                            })
                            .Normal());
        const auto mark = LogMark();
        form->InProgButton->Click();
        EXPECT_THAT(LogSince(mark), ElementsAreArray(Concat({{"", "Target : USB Host", "File : " + path}, ProcedureOk})));
        EXPECT_EQ(kvm->Image(TargetUsbHost), c.Unpacked ? A : container);
        EXPECT_EQ(modeDuringRun, c.Unpacked ? 0600u : 0u);
        EXPECT_EQ(namesDuringRun, 0u);
        EXPECT_TRUE(Is(form->Image1, GreenBall()));
        ExpectIdle();
    }
}

// The spec changes two bytes from the defaults that the USB Host containers in these tests use.
// The chip has to end up with the unpacked B, not with the container.
TEST_F(ProgramRunTest, OsdContainerArrivesAsTheImage)
{
    ContainerSpec spec;
    spec.SelectorByte = 0x09;
    spec.LengthByte = 0x0B;
    const std::string path = File("panel.osd", MakeContainer(B, spec));
    form->ComboBox5->SetText(path);
    form->CheckBox4->SetChecked(true);
    form->InProgButton->Click();
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    EXPECT_TRUE(kvm->ImageComplete(TargetOsd));
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    ExpectIdle();
}

TEST_F(ProgramRunTest, RefusedContainerSendsNothing)
{
    ContainerSpec kind28;
    kind28.KindHigh = 0x00;
    kind28.KindLow = 0x1C;
    const std::string path = File("old.osd", MakeContainer(B, kind28));
    Choose(form->ComboBox5, path);
    form->CheckBox4->SetChecked(true);
    std::vector<TBitmap> shown;
    form->Image5->ViewHook = [&](TControl& c, TProp p) {
        if (p == TProp::Picture) shown.push_back(static_cast<TImage&>(c).Picture());
    };
    const auto sent = kvm->Commands().size();
    const std::string status = Status();
    const auto mark = LogMark();
    form->InProgButton->Click();
    // Gray at the command's start and the row's, yellow for the check, then red.
    EXPECT_EQ(shown, (std::vector<TBitmap>{GrayBall(), GrayBall(), YellowBall(), RedBall()}));
    EXPECT_THAT(LogSince(mark), ElementsAre("", "Target : OSD", "File : " + path));
    EXPECT_EQ(Status(), status);
    EXPECT_EQ(kvm->Commands().size(), sent);
    EXPECT_THAT(form->ComboBox5->Items(), ElementsAre("/elsewhere/first", path));
    ExpectIdle();
    form->Image5->ViewHook = {};

    EXPECT_EQ(form->ProgramFile(form->Image5, path, TargetOsd), -2);
    EXPECT_EQ(form->ProgramFile(form->Image5, File("junk.usb", std::vector<std::uint8_t>(40, 0x1C)), TargetOsd), -1);
    EXPECT_EQ(form->ProgramFile(form->Image5, "", TargetOsd), -1);
    EXPECT_EQ(form->ProgramFile(form->Image5, tmp.FileDir(), TargetOsd), -2);
    EXPECT_TRUE(Is(form->Image5, GrayBall()));
    EXPECT_EQ(kvm->Commands().size(), sent);
    ExpectIdle();

    // A raw image named like a container is taken for one, and its bytes
    // make no kind that the row takes.
    for (const char* name : {"RAW.USB", "raw.Osd", "raw.28"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(form->ProgramFile(form->Image5, File(name, B), TargetOsd), -1);
        EXPECT_TRUE(Is(form->Image5, RedBall()));
    }
    EXPECT_EQ(kvm->Commands().size(), sent);
    ExpectIdle();
}

// A break ends the whole command, not just the row: the remaining blocks, the disable command and
// the OSD row are left out. The interrupted row turns red, while the row that never started stays
// gray.
TEST_F(ProgramRunTest, BreakDuringUsbHostBlocksSkipsOsd)
{
    Choose(form->ComboBox1, File("host.bin", A));
    Choose(form->ComboBox5, File("osd.bin", B));
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    kvm->OnBlock(3, KvmAnswer().Run([&] { form->BreakButton->Click(); }).Normal());
    const auto mark = LogMark();
    form->InProgButton->Click();
    const Lines log = LogSince(mark);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "User break");
    EXPECT_THAT(log, Not(Contains("Target : OSD")));
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    EXPECT_TRUE(Is(form->Image5, GrayBall()));
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Disable), 0);
    EXPECT_THAT(kvm->Image(TargetOsd), IsEmpty());
    EXPECT_TRUE(form->InProgButton->Enabled());
    EXPECT_TRUE(form->ExtProgButton->Enabled());
    // The flag is still set after the command has returned; it is the start of the next command
    // that clears it.
    EXPECT_TRUE(form->BreakFlag);
    ExpectIdle();

    // The next command clears the request.
    kvm->ClearScript();
    form->CheckBox1->SetChecked(false);
    form->InProgButton->Click();
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    EXPECT_FALSE(form->BreakFlag);
}

// A missing file is reported in the log and leaves the row gray instead of red, since nothing was
// tried on the chip. It does not stop the rows after it.
TEST_F(ProgramRunTest, MissingUsbHostFileStillRunsOsd)
{
    const std::string missing = tmp.FileDir() + "/gone.usb";
    const std::string b = File("osd.bin", B);
    form->ComboBox1->SetText(missing);
    form->ComboBox5->SetText(b);
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    const auto mark = LogMark();
    form->InProgButton->Click();
    EXPECT_THAT(LogSince(mark), ElementsAreArray(Concat({{"", "Target : USB Host", "File : " + missing,
                                                          "File does not exist.", "", "Target : OSD", "File : " + b},
                                                         ProcedureOk})));
    EXPECT_TRUE(Is(form->Image1, GrayBall()));
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    EXPECT_EQ(kvm->Image(TargetOsd), B);
}

TEST_F(ProgramRunTest, FailedUsbHostRowStillRunsOsd)
{
    form->ComboBox1->SetText(File("host.usb", MakeContainer(A)));
    form->ComboBox5->SetText(File("osd.bin", B));
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    kvm->On(SimKvmProgrammer::GetCheckSum, 1, KvmAnswer().Status(KvmStatus::Ready).Value(0x1234));
    form->InProgButton->Click();
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    // The image of the failed row is gone as well.
    ExpectIdle();
}

// Exit pressed during a run works as a break first: the row fails with "User break" and the OSD
// row is skipped. The command still returns to its caller before the loop ends, so its cleanup is
// done when the window closes.
TEST_F(ProgramRunTest, ExitDuringARunEndsTheProgramAfterTheCommand)
{
    Choose(form->ComboBox1, File("host.bin", A));
    Choose(form->ComboBox5, File("osd.bin", B));
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    kvm->OnBlock(2, KvmAnswer().Run([&] { form->ExitButton->Click(); }).Normal());
    bool commandReturned = false;
    // The click is posted so that it happens inside loop.Run(), where closing the window can end
    // the loop.
    loop.Post([&] {
        form->InProgButton->Click();
        commandReturned = true;
    });
    loop.Run();
    EXPECT_TRUE(commandReturned);
    EXPECT_TRUE(form->Closed());
    const Lines log = Log();
    EXPECT_EQ(log.back(), "User break");
    EXPECT_THAT(log, Not(Contains("Target : OSD")));
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    ExpectIdle();
}

// Losing the programmer differs from a failed checksum: the command stops and the ticked OSD row
// is never started, so its lamp stays gray.
TEST_F(ProgramRunTest, UnpluggedDuringARunFailsTheRowAndSkipsOsd)
{
    AllowViolations = true;
    form->ComboBox1->SetText(File("host.usb", MakeContainer(A)));
    form->ComboBox5->SetText(File("osd.bin", B));
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    kvm->OnBlock(4, KvmAnswer().Unplug());
    const auto mark = LogMark();
    form->InProgButton->Click();
    const Lines log = LogSince(mark);
    EXPECT_THAT(log, Contains("Connection is changed !"));
    EXPECT_THAT(log, Not(Contains("Target : OSD")));
    EXPECT_THAT(log, Not(Contains("Program OK")));
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    EXPECT_TRUE(Is(form->Image5, GrayBall()));
    EXPECT_THAT(kvm->Image(TargetOsd), IsEmpty());
    ExpectIdle();
}

// SetUp replaces the inherited one without calling it, so a test can fill the boxes and tick the
// rows before the programmer appears. With InAutoCheckBox ticked, plugging it in is then enough to
// start a command.
class AutoStartTest : public ProgramRunTest {
protected:
    // The window starts without the programmer; tests plug it in.
    void SetUp() override { Start(false); }
};

TEST_F(AutoStartTest, BothRowsThreeTicksAfterPluggingIn)
{
    const std::string a = File("host.usb", MakeContainer(A)), b = File("osd.bin", B);
    Choose(form->ComboBox1, a);
    Choose(form->ComboBox5, b);
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    form->InAutoCheckBox->SetChecked(true);
    const auto mark = LogMark();
    const std::uint64_t plugged = loop.Now();
    bus.Plug(kvm);
    // The timer being enabled marks the start of the countdown, from which the 3000 ms below are
    // measured.
    ASSERT_TRUE(loop.RunUntil([&] { return form->CheckTargetTimer->Enabled(); }, 1000));
    const std::uint64_t armed = loop.Now();
    // The command runs inside the countdown's last tick: the enable goes out
    // in the same virtual moment as the search that found the programmer.
    std::uint64_t connectedAt = 0, enableAt = 0;
    // Status updates are the points where the test can note the virtual time from within the run.
    // Zero stands for not seen yet, so each variable keeps the first moment; the countdown alone
    // puts both well past zero.
    form->StatusLabel->ViewHook = [&](TControl&, TProp) {
        if (!connectedAt && form->Connected()) connectedAt = loop.Now();
        if (!enableAt && Status() == "Enable KVM Programmer...") enableAt = loop.Now();
    };
    // Both conditions are needed: no command is in progress before the run starts either, so the
    // first alone would end the wait at once.
    ASSERT_TRUE(loop.RunUntil([&] { return !form->CommandInProgress() && kvm->Count(SimKvmProgrammer::Enable) > 0; },
                              600000));
    form->StatusLabel->ViewHook = {};
    // Three ticks of 1000 ms lie between arming the timer and the search that connects.
    EXPECT_EQ(connectedAt - armed, 3000u);
    EXPECT_EQ(enableAt, connectedAt);
    EXPECT_LT(armed - plugged, 1000u);
    EXPECT_THAT(LogSince(mark),
                ElementsAreArray(Concat({{"", "Scanning...", "QOV KVM Switch Programmer " + kvm->Info.SerialNumber +
                                                                 " is connected."},
                                         {"", "Target : USB Host", "File : " + a}, ProcedureOk,
                                         {"", "Target : OSD", "File : " + b}, ProcedureOk})));
    EXPECT_EQ(kvm->Image(TargetUsbHost), A);
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    EXPECT_TRUE(Is(form->Image1, GreenBall()));
    EXPECT_TRUE(Is(form->Image5, GreenBall()));
    EXPECT_TRUE(form->InProgButton->Enabled());
    EXPECT_FALSE(form->CheckTargetTimer->Enabled());
    ExpectIdle();
}

// The automatic start does not look at the ticks: the command runs, turns the lamps gray and finds
// no row to program. It runs within the tick that connects, so the lamp can be checked as soon as
// the connection is seen.
TEST_F(AutoStartTest, NoRowTickedOnlyTurnsTheLampsGray)
{
    form->Image1->Assign(*form->Red_Image);
    form->InAutoCheckBox->SetChecked(true);
    bus.Plug(kvm);
    ASSERT_TRUE(loop.RunUntil([&] { return form->Connected(); }, 10000));
    EXPECT_TRUE(Is(form->Image1, GrayBall()));
    EXPECT_EQ(kvm->Commands().size(), 0u);
    EXPECT_FALSE(form->InProgButton->Enabled());
}

TEST_F(AutoStartTest, ReplugDuringARunStartsNoSecondRun)
{
    AllowViolations = true;
    Choose(form->ComboBox1, File("host.bin", A));
    Choose(form->ComboBox5, File("osd.bin", B));
    form->CheckBox1->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    form->InAutoCheckBox->SetChecked(true);
    bool replugged = false;
    // The programmer goes away while block 3 is being answered and returns 500 ms later in virtual
    // time. There is no Normal() here, since the unplugged device gives no answer to this block.
    kvm->OnBlock(3, KvmAnswer().Run([&] {
        bus.Unplug(*kvm);
        loop.PostAfter(500, [&] {
            bus.Plug(kvm);
            replugged = true;
        });
    }));
    // The search that finds it again inside the run shows it connected but
    // gives no button back and starts nothing.
    bool foundDuringRun = false, enabledDuringRun = false;
    form->StatusLabel->ViewHook = [&](TControl&, TProp) {
        // Only what is seen while the command is running counts; the buttons may be enabled before
        // and after it.
        if (!form->CommandInProgress()) return;
        // The replugged flag keeps the connection from before the unplugging from being taken for
        // the new one.
        if (replugged && form->Connected()) foundDuringRun = true;
        if (form->InProgButton->Enabled() || form->ExtProgButton->Enabled()) enabledDuringRun = true;
    };
    bus.Plug(kvm);
    ASSERT_TRUE(loop.RunUntil([&] { return kvm->Count(SimKvmProgrammer::Enable) > 0 && !form->CommandInProgress(); },
                              600000));
    form->StatusLabel->ViewHook = {};
    EXPECT_TRUE(foundDuringRun);
    EXPECT_FALSE(enabledDuringRun);
    // The automatic start takes 3 seconds after plugging in, so 30 seconds leave ample time for an
    // unwanted second run to show itself in the counts below.
    loop.RunFor(30000);
    const Lines log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Target : USB Host"), 1);
    EXPECT_THAT(log, Contains("Connection is changed !"));
    EXPECT_THAT(log, Not(Contains("Target : OSD")));
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 1);
    EXPECT_TRUE(form->Connected());
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    // The command's end applied the rule: connected and a row ticked.
    EXPECT_TRUE(form->InProgButton->Enabled());
    EXPECT_TRUE(form->ExtProgButton->Enabled());
    ExpectIdle();
}

// The external row has a usable file too, so a second command would have something to send if it
// were let in.
TEST_F(ProgramRunTest, NoCommandBeginsInsideAnother)
{
    Choose(form->ComboBox1, File("host.bin", A));
    form->CheckBox1->SetChecked(true);
    form->ComboBox4->SetText(File("ext.bin", B));
    kvm->OnBlock(2, KvmAnswer()
                        .Run([&] {
                            // The handlers are called directly, so it is the running command that
                            // must turn them away, not the disabled state of the buttons.
                            form->InProgButtonClick(nullptr);
                            form->ExtProgButtonClick(nullptr);
                        })
                        .Normal());
    const auto mark = LogMark();
    form->InProgButton->Click();
    EXPECT_THAT(LogSince(mark), ElementsAreArray(Concat({{"", "Target : USB Host", "File : " + form->ComboBox1->Text()},
                                                         ProcedureOk})));
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 1);
    EXPECT_TRUE(form->InProgButton->Enabled());
    ExpectIdle();
}

// The external row logs its target as "Host" but programs the same chip as the USB Host row,
// TargetUsbHost. It has its own box and lamp, and its command turns the lamps of the other two
// rows gray as well.
TEST_F(ProgramRunTest, ExternalRowProgramsTheHostRow)
{
    const std::string h = File("ext.usb", MakeContainer(A));
    Choose(form->ComboBox4, h);
    for (TImage* lamp : {form->Image1, form->Image5}) lamp->Assign(*form->Red_Image);
    const auto mark = LogMark();
    form->ExtProgButton->Click();
    EXPECT_THAT(LogSince(mark), ElementsAreArray(Concat({{"", "Target : Host", "File : " + h}, ProcedureOk})));
    EXPECT_EQ(kvm->Image(TargetUsbHost), A);
    EXPECT_TRUE(Is(form->Image4, GreenBall()));
    EXPECT_TRUE(Is(form->Image1, GrayBall()));
    EXPECT_TRUE(Is(form->Image5, GrayBall()));
    EXPECT_THAT(form->ComboBox4->Items(), ElementsAre(h, "/elsewhere/first"));
    ExpectIdle();
}

// --- Platform errors end the run without leaving the window busy.

class PlatformErrorTest : public ProgramRunTest {
protected:
    // The inherited SetUp comes first because it creates the window used here. The USB Host row
    // gets a container, so an unpacked image is involved when the error strikes, and the OSD row
    // is ticked so that skipping it means something.
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        Choose(form->ComboBox1, File("host.usb", MakeContainer(A)));
        Choose(form->ComboBox5, File("osd.bin", B));
        form->CheckBox1->SetChecked(true);
        form->CheckBox4->SetChecked(true);
        AllowViolations = true;
    }
    // The command as the loop dispatches a click: the error goes to the
    // default handler.
    void ClickProgram() { loop.Dispatch([&] { form->InProgButton->Click(); }); }
    // Checks the state shared by these failures: the error reaches the default handler exactly
    // once, the row it struck is red, the OSD row was not started, and the buttons work again. The
    // idle check also covers the unpacked image.
    void ExpectEndedByError(const std::string& message)
    {
        EXPECT_THAT(app.ExceptionMessages(), ElementsAre(message));
        EXPECT_TRUE(Is(form->Image1, RedBall()));
        EXPECT_TRUE(Is(form->Image5, GrayBall()));
        EXPECT_THAT(Log(), Not(Contains("Target : OSD")));
        EXPECT_THAT(kvm->Image(TargetOsd), IsEmpty());
        // No file moves to the top.
        EXPECT_EQ(form->ComboBox1->Item(0), "/elsewhere/first");
        EXPECT_TRUE(form->InProgButton->Enabled());
        EXPECT_TRUE(form->ExtProgButton->Enabled());
        ExpectIdle();
    }
};

// The same failure with a file sent as it is: the error names the user's own file, and there is no
// unpacked image to remove.
TEST_F(PlatformErrorTest, RawFileThatCannotBeOpened)
{
    const std::string raw = File("raw.bin", A);
    // SetUp has already filled this box. Without clearing it, index 1 would still be host.usb and
    // Choose would select that instead of the raw file.
    form->ComboBox1->ClearItems();
    Choose(form->ComboBox1, raw);
    kvm->On(SimKvmProgrammer::GetChipId, KvmAnswer()
                                              .Run([&] {
                                                  ::unlink(raw.c_str());
                                                  ASSERT_EQ(::symlink((tmp.FileDir() + "/nowhere").c_str(),
                                                                      raw.c_str()),
                                                            0);
                                              })
                                              .Normal());
    ClickProgram();
    ExpectEndedByError("Cannot open file " + raw);
}

TEST_F(PlatformErrorTest, ImageThatCannotBeCreated)
{
    // No memory files and no folder that takes an unnamed file.
    const std::string nowhere = tmp.FileDir() + "/no-such-folder";
    ::setenv("XDG_RUNTIME_DIR", nowhere.c_str(), 1);
    ::setenv("TMPDIR", nowhere.c_str(), 1);
    ScopedFileCalls calls(NoMemoryFiles());
    ClickProgram();
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 0);
    ExpectEndedByError("Cannot create file " + nowhere);
}

// --- Elapsed time

TEST(ElapsedTimeTest, Texts)
{
    // Milliseconds are cut off, not rounded: 65999 is still 1:05. Below a minute there are only
    // two-digit seconds; from then on the minutes have no leading zero and never turn into hours,
    // so 3605000 ms = 3605 s gives 60:05.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00"},          {999, "00"},        {5000, "05"},      {9999, "09"},       {10000, "10"},
        {59000, "59"},      {60000, "1:00"},    {65000, "1:05"},   {65999, "1:05"},    {600000, "10:00"},
        {3605000, "60:05"}, {7199000, "119:59"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(TMainForm::ElapsedText(ms), text) << ms;
}

TEST(ElapsedTimeTest, TickCountWrapsDuringARun)
{
    // The 32-bit tick count starts 2000 ms before it wraps to 0. After 65000 ms it reads 63000,
    // less than StartTick, and only an unsigned 32-bit subtraction gives the true 65000 ms, or
    // 1:05.
    SimMessageLoop loop(0xFFFFFFFFu - 1999u);
    SimHidBus bus(loop);
    TApplication app(loop);
    auto form = CreateBramvikMainForm(app, bus);
    form->StartTick = loop.TickCount();
    loop.RunFor(65000);
    // No command is running that would have the timer enabled, so its handler is called by hand.
    form->Timer1Timer(nullptr);
    EXPECT_EQ(form->ProgStatusBar->PanelText(0), "1:05");
}

TEST_F(ProgramRunTest, PanelZeroShowsTheRunsTime)
{
    // The run sends 23 commands: enable, init, chipid, 18 blocks, checksum and disable. The
    // latency stretches them past the 2000 ms that the checks below need to see two ticks.
    kvm->LatencyMs = 150;
    form->ComboBox1->SetText(File("host.bin", A));
    form->CheckBox1->SetChecked(true);
    std::vector<std::string> shown;
    form->ProgStatusBar->ViewHook = [&](TControl&, TProp p) {
        // The hook fires for changes to other panels too, so a value is stored only when panel 0
        // differs from the last one kept.
        if (p == TProp::Panels && (shown.empty() || shown.back() != Panel(0))) shown.push_back(Panel(0));
    };
    const std::uint64_t start = loop.Now();
    form->InProgButton->Click();
    const std::uint64_t took = loop.Now() - start;
    form->ProgStatusBar->ViewHook = {};
    ASSERT_GT(took, 2000u);
    // One value a second from the first tick, the last one up to a second short.
    EXPECT_EQ(Panel(0), TMainForm::ElapsedText(static_cast<std::uint32_t>(took / 1000 * 1000)));
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], "01");
    EXPECT_EQ(shown[2], "02");

    // A run that fails within its first second leaves the panel alone.
    kvm->On(SimKvmProgrammer::Enable, KvmAnswer::WriteFails(EIO));
    const std::uint64_t failedStart = loop.Now();
    form->InProgButton->Click();
    ASSERT_LT(loop.Now() - failedStart, 1000u);
    EXPECT_EQ(Panel(0), TMainForm::ElapsedText(static_cast<std::uint32_t>(took / 1000 * 1000)));
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    ExpectIdle();
}

}  // namespace
