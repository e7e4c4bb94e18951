// One programmer, one command: a window's run holds the device from its
// first report to the command's end, and a window that finds it held by
// another program (another opening of the same device) sends nothing.

#include <gmock/gmock.h>

#include <unistd.h>

#include <functional>
#include <memory>

#include "programmer/Lamps.h"
#include "tests/unit/CimFixture.h"
#include "tests/unit/ContainerBuilder.h"
#include "tests/unit/PrivateTempDir.h"
#include "tests/unit/ProgrammerFixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Lines = std::vector<std::string>;

const std::string InUse = "KVM Programmer is in use by another program.";

// Another program's opening of a simulated device: it claims the device as a
// run of its own would and writes and reads through its own handle.
class OtherProgram {
public:
    OtherProgram(SimHidBus& bus, const SimHidDevice& dev) : FHandle(bus.Open(dev.Info))
    {
        FHandle->StartReading([this](const std::uint8_t*, std::size_t) { ++Replies; });
    }
    ~OtherProgram() { FHandle->StopReading(); }
    bool Claim() { return FHandle->TryLock(); }
    void Release() { FHandle->Unlock(); }
    void Send(std::uint8_t target, std::uint8_t cmd)
    {
        std::vector<std::uint8_t> report(64, 0);
        report[0] = 4;
        report[1] = target;
        report[2] = cmd;
        int err = 0;
        FHandle->Write(report.data(), report.size(), err);
    }
    int Replies = 0;

private:
    std::unique_ptr<HidHandle> FHandle;
};

class DeviceClaimTest : public ProgrammerTest {
protected:
    static bool Is(const TImage* lamp, const TBitmap& pic) { return lamp->Picture() == pic; }
    void Choose(TComboBox* box, TCheckBox* tick, const std::vector<std::uint8_t>& bytes, const char* name)
    {
        box->SetText(tmp.Write(name, bytes));
        tick->SetChecked(true);
    }
    void ExpectIdle()
    {
        EXPECT_FALSE(form->CommandInProgress());
        EXPECT_FALSE(form->BreakButton->Visible());
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_TRUE(form->InProgButton->Enabled());
        EXPECT_FALSE(form->HoldsClaim());
        EXPECT_EQ(form->TempImageFile(), "");
    }

    std::vector<std::uint8_t> A = RandomBytes(1000, 31);
    std::vector<std::uint8_t> B = RandomBytes(301, 32);
    PrivateTempDir tmp;
};

// --- A device held by another program

struct HeldCase {
    const char* Name;
    bool UsbHost, Osd;
    bool Container;  // the USB Host file is a container
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.Name; }

const HeldCase HeldCases[] = {
    {"UsbHostRow", true, false, false},
    {"OsdRow", false, true, false},
    // Not a stop request: the OSD row runs after the refused USB Host row and is refused too.
    {"BothRows", true, true, false},
    {"ContainerRow", true, false, true},
};

class HeldByAnotherProgram : public DeviceClaimTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldByAnotherProgram, TheRowsSendNothingAndSaySoThenProgramOnceItIsFree)
{
    const HeldCase& c = GetParam();
    if (c.UsbHost) Choose(form->ComboBox1, form->CheckBox1, c.Container ? MakeContainer(A) : A, c.Container ? "a.usb" : "a.bin");
    if (c.Osd) Choose(form->ComboBox5, form->CheckBox4, B, "b.bin");
    OtherProgram other(bus, *kvm);
    ASSERT_TRUE(other.Claim());
    // The other program's run goes on while this window tries: its enable and
    // init are answered, and the idle window takes the answers in too.
    other.Send(0, SimKvmProgrammer::Enable);
    other.Send(TargetUsbHost, SimKvmProgrammer::Init);
    const std::size_t mark = LogMark();

    form->InProgButton->Click();

    EXPECT_THAT(kvm->CommandTexts(), ElementsAre("enable", "init 4")) << "only the other program's reports";
    const int rows = (c.UsbHost ? 1 : 0) + (c.Osd ? 1 : 0);
    const Lines log = LogSince(mark);
    EXPECT_EQ(std::count(log.begin(), log.end(), InUse), rows);
    EXPECT_THAT(log, Not(Contains("Program OK")));
    EXPECT_EQ(Status(), InUse);
    EXPECT_EQ(StatusColor(), clRed);
    EXPECT_EQ(Panel(1), InUse);
    EXPECT_TRUE(Is(form->Image1, c.UsbHost ? RedBall() : GrayBall()));
    EXPECT_TRUE(Is(form->Image5, c.Osd ? RedBall() : GrayBall()));
    ExpectIdle();
    EXPECT_THAT(tmp.Images(), IsEmpty());

    // The other program's answers come while this window has no command out;
    // its next command's waits start from an empty store.
    loop.RunFor(100);
    EXPECT_EQ(other.Replies, 2);
    other.Send(TargetUsbHost, SimKvmProgrammer::GetChipId);
    other.Send(0, SimKvmProgrammer::Disable);
    loop.RunFor(100);
    other.Release();

    form->InProgButton->Click();
    const Lines after = Log();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Program OK"), rows);
    if (c.UsbHost) {
        EXPECT_EQ(kvm->Image(TargetUsbHost), A);
        EXPECT_TRUE(Is(form->Image1, GreenBall()));
    }
    if (c.Osd) {
        EXPECT_EQ(kvm->Image(TargetOsd), B);
        EXPECT_TRUE(Is(form->Image5, GreenBall()));
    }
    ExpectIdle();
    EXPECT_FALSE(kvm->Claimed());
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldByAnotherProgram, ::testing::ValuesIn(HeldCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class HeldAtAutoStart : public DeviceClaimTest {
protected:
    void SetUp() override { Start(false); }
};

TEST_F(HeldAtAutoStart, TheAutoStartSendsNothingAndSaysSo)
{
    Choose(form->ComboBox1, form->CheckBox1, A, "a.bin");
    Choose(form->ComboBox5, form->CheckBox4, B, "b.bin");
    form->InAutoCheckBox->SetChecked(true);
    bus.Plug(kvm);
    // The other program opened the programmer as soon as it appeared.
    OtherProgram other(bus, *kvm);
    ASSERT_TRUE(other.Claim());

    ASSERT_TRUE(loop.RunUntil([&] { return form->Connected() && !form->CommandInProgress(); }, 10000));
    loop.RunFor(10);

    EXPECT_THAT(kvm->Commands(), IsEmpty());
    const Lines log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), InUse), 2);
    EXPECT_EQ(Status(), InUse);
    EXPECT_TRUE(Is(form->Image1, RedBall()));
    EXPECT_TRUE(Is(form->Image5, RedBall()));
    ExpectIdle();
    EXPECT_TRUE(kvm->Claimed()) << "the other program's claim is left alone";
}

// --- The claim while a command runs, and after it however it ended

enum class Ending { Ok, EnableFails, ChecksumMismatch, Break, Unplug, FileGone, Exit };

struct EndingCase {
    const char* Name;
    Ending How;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.Name; }

class ClaimEnding : public DeviceClaimTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ClaimEnding, HeldFromTheFirstReportToTheCommandsEndAndThenFree)
{
    const EndingCase& c = GetParam();
    AllowViolations = c.How == Ending::Unplug;
    Choose(form->ComboBox1, form->CheckBox1, A, "a.bin");
    Choose(form->ComboBox5, form->CheckBox4, B, "b.bin");
    const std::string path = form->ComboBox1->Text();
    OtherProgram other(bus, *kvm);
    // What the other program finds at the window's waits, one probe each.
    std::vector<bool> othersClaims;
    auto probe = [&] {
        othersClaims.push_back(other.Claim());
        if (othersClaims.back()) other.Release();
    };
    kvm->On(SimKvmProgrammer::Init, KvmAnswer().Run(probe).Normal());
    switch (c.How) {
    case Ending::Ok: kvm->On(SimKvmProgrammer::Disable, KvmAnswer().Run(probe).Normal()); break;
    case Ending::EnableFails: kvm->On(SimKvmProgrammer::Enable, KvmAnswer().Run(probe).Status(KvmStatus::Fail)); break;
    case Ending::ChecksumMismatch:
        kvm->On(SimKvmProgrammer::GetCheckSum, KvmAnswer().Run(probe).Value(0x1234).Status(KvmStatus::Ready));
        break;
    case Ending::Break: kvm->OnBlock(3, KvmAnswer().Run([&] { form->BreakButton->Click(); }).Normal()); break;
    case Ending::Unplug: kvm->OnBlock(3, KvmAnswer().Unplug()); break;
    case Ending::FileGone:
        kvm->On(SimKvmProgrammer::GetChipId, KvmAnswer().Run([&] { ::unlink(path.c_str()); }).Normal());
        break;
    case Ending::Exit: kvm->OnBlock(3, KvmAnswer().Run([&] { form->ExitButton->Click(); }).Normal()); break;
    }

    // As the loop dispatches a click: a platform error goes to the default handler.
    bool returned = false;
    loop.Post([&] {
        form->InProgButton->Click();
        returned = true;
    });
    if (c.How == Ending::Exit)
        loop.Run();
    else
        loop.RunFor(100000);

    if (c.How != Ending::FileGone) {
        EXPECT_TRUE(returned);
    } else {
        EXPECT_THAT(app.ExceptionMessages(), ElementsAre("Cannot open file " + path));
    }
    EXPECT_THAT(othersClaims, Not(Contains(true))) << "another program got the device inside the run";
    EXPECT_FALSE(othersClaims.empty());
    EXPECT_FALSE(form->HoldsClaim());
    EXPECT_FALSE(kvm->Claimed());
    if (kvm->Plugged()) {
        EXPECT_TRUE(other.Claim()) << "the device stayed held after the command";
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ClaimEnding,
                         ::testing::Values(EndingCase{"Ok", Ending::Ok}, EndingCase{"EnableFails", Ending::EnableFails},
                                           EndingCase{"ChecksumMismatch", Ending::ChecksumMismatch},
                                           EndingCase{"Break", Ending::Break}, EndingCase{"Unplug", Ending::Unplug},
                                           EndingCase{"FileGone", Ending::FileGone}, EndingCase{"Exit", Ending::Exit}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two rows, one claim: what the USB Host row took is still held when that
// row ends, and the OSD row goes on under it, so that no other program can
// slip in between the rows (another process needs no message of ours to try).
TEST_F(DeviceClaimTest, TheClaimSpansBothRows)
{
    Choose(form->ComboBox1, form->CheckBox1, A, "a.bin");
    Choose(form->ComboBox5, form->CheckBox4, B, "b.bin");
    std::vector<bool> heldAtRowEnd;
    form->Image1->ViewHook = [&](TControl&, TProp p) {
        if (p == TProp::Picture && Is(form->Image1, GreenBall())) heldAtRowEnd.push_back(kvm->Claimed());
    };
    OtherProgram other(bus, *kvm);
    bool othersClaimInOsdRow = true;
    kvm->On(SimKvmProgrammer::Enable, 2, KvmAnswer().Run([&] {
        othersClaimInOsdRow = other.Claim();
        if (othersClaimInOsdRow) other.Release();
    }).Normal());
    form->InProgButton->Click();
    form->Image1->ViewHook = {};
    EXPECT_THAT(heldAtRowEnd, ElementsAre(true));
    EXPECT_FALSE(othersClaimInOsdRow);
    EXPECT_EQ(kvm->Image(TargetUsbHost), A);
    EXPECT_EQ(kvm->Image(TargetOsd), B);
    ExpectIdle();
    EXPECT_FALSE(kvm->Claimed());
}

// --- The CIM utility's click

class CimClaimTest : public CimTest {};

TEST_F(CimClaimTest, AClickOnADeviceHeldElsewhereSendsNothingAndSaysSo)
{
    auto dev = Cim();
    TMainForm& f = StartConnected(dev);
    OtherProgram other(bus, *dev);
    ASSERT_TRUE(other.Claim());
    const std::size_t before = Log().size();

    f.InProgButton->Click();

    EXPECT_THAT(dev->Reports(), IsEmpty());
    EXPECT_EQ(Status(), "CIM Device is in use by another program.");
    EXPECT_EQ(StatusColor(), clRed);
    EXPECT_EQ(Log().size(), before + 1);
    EXPECT_EQ(Log().back(), "CIM Device is in use by another program.");
    EXPECT_TRUE(f.InProgButton->Enabled());

    other.Release();
    f.InProgButton->Click();
    EXPECT_EQ(dev->Reports().size(), 1u);
    EXPECT_FALSE(f.HoldsClaim());
    EXPECT_FALSE(dev->Claimed()) << "the click let the device go";
}

}  // namespace
