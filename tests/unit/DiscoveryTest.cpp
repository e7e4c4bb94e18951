// Finding the programmer: the countdown, the rebuilds and the search, as the
// user sees them.

#include "tests/unit/WindowFixture.h"

using ::testing::ElementsAre;

namespace {
// Plugs simulated devices into a bus, starts the window and moves the loop's clock, then checks
// what the window shows. A scan that finds devices fills the list and arms a countdown of three
// ticks of 1000; at its end the list is searched for the programmer, which is either connected or
// reported missing. Removing the connected programmer starts the same round again. Devices present
// from the start are added with PlugQuietly before the window is made, later changes use Plug and
// Unplug.
const char* const Connected = "QOV KVM Switch Programmer A1B2C3 is connected.";
}

TEST_F(WindowTest, NoDeviceAtStartStartsNoCountdown)
{
    TMainForm& f = Start();
    // Well past the 3000 a countdown would take, so one started by mistake would have left its
    // texts by now.
    loop.RunFor(10000);
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Log().empty());
    // With an empty bus the buttons keep their enabled state; it is a search without success that
    // disables them.
    EXPECT_TRUE(f.InProgButton->Enabled());
    EXPECT_TRUE(f.ExtProgButton->Enabled());
    EXPECT_EQ(f.DevListBox->Count(), 0);
}

TEST_F(WindowTest, OtherDevicesOnlyEndInTheNotFoundTexts)
{
    // Any listed device is enough to arm the countdown, even one that cannot be the programmer.
    bus.PlugQuietly(MakeKeyboard());
    TMainForm& f = Start();
    EXPECT_EQ(Status(), "Scanning...");
    EXPECT_EQ(StatusColor(), clGreen);
    // Together with the single step below this fixes the search at exactly 3000, neither earlier
    // nor later.
    loop.RunFor(2999);
    EXPECT_EQ(Status(), "Scanning...");
    loop.RunFor(1);
    EXPECT_EQ(Status(), "Please connect KVM programmer.");
    EXPECT_EQ(StatusColor(), clRed);
    EXPECT_EQ(Panel(1), "KVM Programmer is not found.");
    // Each round of scanning begins with an empty log line. The log and panel 1 get the "not
    // found" text, while the status line asks the user to connect the programmer.
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", "KVM Programmer is not found."));
    EXPECT_FALSE(f.InProgButton->Enabled());
    EXPECT_FALSE(f.ExtProgButton->Enabled());
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GrayBall()));
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    EXPECT_EQ(f.Device(), nullptr);
    EXPECT_EQ(f.DevListBox->Count(), 1);
    EXPECT_EQ(f.DevListBox->Text(0), "USB Keyboard");
}

TEST_F(WindowTest, ProgrammerPresentAtStartIsConnectedThreeTicksLater)
{
    bus.PlugQuietly(MakeKeyboard());
    auto prog = MakeProgrammerDevice();
    bus.PlugQuietly(prog);
    TMainForm& f = Start();
    loop.RunFor(2999);
    EXPECT_FALSE(f.Connected());
    loop.RunFor(1);
    EXPECT_TRUE(f.Connected());
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", Connected));
    EXPECT_EQ(Status(), Connected);
    EXPECT_EQ(StatusColor(), clBlue);
    EXPECT_EQ(Panel(1), Connected);
    EXPECT_EQ(Panel(2), "QOV KVM Switch Programmer A1B2C3");
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GreenBall()));
    // The keyboard was plugged in first and holds entry 0.
    EXPECT_EQ(f.ProgrammerIndex, 1);
    EXPECT_EQ(f.DevListBox->ItemIndex(), 1);
    ASSERT_NE(f.Device(), nullptr);
    // The form uses the very object the list holds, not a second one for the same device.
    EXPECT_EQ(f.Device(), f.DevListBox->Object(1));
    EXPECT_TRUE(static_cast<bool>(f.Device()->OnData()));
    // The keyboard is listed too, but just the programmer is being read.
    EXPECT_EQ(bus.ReadingHandles(), 1);
    EXPECT_TRUE(f.ExtProgButton->Enabled());
    EXPECT_FALSE(f.InProgButton->Enabled());  // no row ticked
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    EXPECT_TRUE(f.InnerGroupBox->Visible());
    EXPECT_EQ(f.Height(), 395);
}

TEST_F(WindowTest, ProgrammerPluggedInLaterIsFound)
{
    TMainForm& f = Start();
    loop.RunFor(5000);
    bus.Plug(MakeProgrammerDevice());
    // The countdown is armed by the arrival at 5000, so the search comes at 8000. The idle time
    // before it does not count.
    loop.RunFor(3000);
    EXPECT_TRUE(f.Connected());
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", Connected));
}

TEST_F(WindowTest, UnpluggedWhileIdleScansAndThenReportsNotFound)
{
    auto prog = MakeProgrammerDevice();
    bus.PlugQuietly(prog);
    TMainForm& f = Start();
    loop.RunFor(3500);
    ASSERT_TRUE(f.Connected());
    bus.Unplug(*prog);
    // Delivers the removal without moving the clock, so the changes below come at once and not
    // with a tick.
    loop.ProcessMessages();
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GrayBall()));
    EXPECT_EQ(Status(), "Scanning...");
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_EQ(Panel(2), "");
    EXPECT_FALSE(f.InProgButton->Enabled());
    EXPECT_FALSE(f.ExtProgButton->Enabled());
    EXPECT_EQ(f.Device(), nullptr);
    EXPECT_TRUE(f.Connected());  // until the search clears it
    // Meanwhile a row box can enable Program again by the rule.
    f.CheckBox1->Click();
    EXPECT_TRUE(f.InProgButton->Enabled());
    // The search is due 3000 after the removal. It clears Connected and disables Program again,
    // although the row box is still ticked.
    loop.RunFor(3000);
    EXPECT_FALSE(f.Connected());
    EXPECT_EQ(Status(), "Please connect KVM programmer.");
    // Two full rounds: the one that connected and the one after the removal.
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", Connected, "", "Scanning...", "KVM Programmer is not found."));
    EXPECT_FALSE(f.InProgButton->Enabled());
}

TEST_F(WindowTest, ReplugWithinTheCountdownIsFoundAtItsEnd)
{
    auto prog = MakeProgrammerDevice();
    bus.PlugQuietly(prog);
    TMainForm& f = Start();
    loop.RunFor(3500);
    bus.Unplug(*prog);
    loop.RunFor(1500);
    bus.Plug(prog);  // the arrival does not re-arm: FConnected is still true
    // 1500 + 1499 is 2999 since the removal. Had the arrival restarted the count, the search would
    // come 3000 after it, at 4500.
    loop.RunFor(1499);
    EXPECT_EQ(Status(), "Scanning...");
    EXPECT_EQ(f.DevListBox->Count(), 1);  // but its scan rebuilt the list
    loop.RunFor(1);
    EXPECT_TRUE(f.Connected());
    EXPECT_EQ(Status(), Connected);
    // One handle and not two: the one opened before the removal no longer reads.
    EXPECT_EQ(bus.ReadingHandles(), 1);
}

// The ids and input length of a device that must not be taken for the programmer, which has vendor
// 0x5E3A, product 0xFF03 and an input length of 8. The first three rows each miss in one of these,
// so no single check can be dropped unnoticed.
struct NotFoundCase {
    const char* name;
    std::uint16_t vid, pid, inputLen;
};

// WindowTest is not parameterised itself; adding WithParamInterface lets TEST_P use the same
// fixture as the other tests.
class NotTheProgrammerTest : public WindowTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NotTheProgrammerTest, IdentityNeedsVendorInputLengthAndProduct)
{
    const NotFoundCase c = GetParam();
    bus.PlugQuietly(MakeSimDevice(c.vid, c.pid, "Look-alike", "1", c.inputLen, 64));
    TMainForm& f = Start();
    loop.RunFor(3000);
    EXPECT_FALSE(f.Connected()) << c.name;
    EXPECT_EQ(Status(), "Please connect KVM programmer.");
    EXPECT_TRUE(f.InnerGroupBox->Visible());
    // Holds for the row named "external product" as well: its product id does not bring up the
    // external group.
    EXPECT_FALSE(f.ExternalGroupBox->Visible());
    EXPECT_EQ(bus.ReadingHandles(), 0);
}

// The names contain blanks and hyphens, which GoogleTest does not accept in test names, so they
// serve in a failure message instead.
INSTANTIATE_TEST_SUITE_P(Devices, NotTheProgrammerTest,
                         ::testing::Values(NotFoundCase{"64-byte input", 0x5E3A, 0xFF03, 64},
                                           NotFoundCase{"external product", 0x5E3A, 0xFF02, 8},
                                           NotFoundCase{"other vendor", 0x5E3B, 0xFF03, 8},
                                           NotFoundCase{"CIM device", 0x0416, 0x8249, 8}));

TEST_F(WindowTest, FirstOfTwoProgrammersIsTakenAndOnlyItReads)
{
    bus.PlugQuietly(MakeProgrammerDevice("FIRST"));
    bus.PlugQuietly(MakeProgrammerDevice("SECOND"));
    TMainForm& f = Start();
    loop.RunFor(3000);
    EXPECT_EQ(Panel(2), "QOV KVM Switch Programmer FIRST");
    // Both devices match; the search takes the one that comes first in the list.
    EXPECT_EQ(f.ProgrammerIndex, 0);
    EXPECT_EQ(f.Device()->SerialNumber(), "FIRST");
    EXPECT_EQ(bus.ReadingHandles(), 1);
}

TEST_F(WindowTest, ProgrammerWithoutSerialKeepsTheTrailingBlank)
{
    bus.PlugQuietly(MakeProgrammerDevice(""));
    Start();
    loop.RunFor(3000);
    // The panel text is product, blank, serial. With an empty serial the blank stays, and the
    // status line then shows two blanks before "is connected."
    EXPECT_EQ(Panel(2), "QOV KVM Switch Programmer ");
    EXPECT_EQ(Status(), "QOV KVM Switch Programmer  is connected.");
}

TEST_F(WindowTest, ProgrammerWithoutReadWriteAccessIsConnectedWithoutReader)
{
    auto prog = MakeProgrammerDevice();
    prog->ReadWrite = false;
    bus.PlugQuietly(prog);
    TMainForm& f = Start();
    loop.RunFor(3000);
    // Missing read-write access does not stop the connection; it just leaves the device without a
    // data handler and a reading handle.
    EXPECT_TRUE(f.Connected());
    ASSERT_NE(f.Device(), nullptr);
    EXPECT_FALSE(f.Device()->HasReadWriteAccess());
    EXPECT_FALSE(static_cast<bool>(f.Device()->OnData()));
    EXPECT_EQ(bus.ReadingHandles(), 0);
}

TEST_F(WindowTest, UnopenableDeviceIsNeverListed)
{
    auto prog = MakeProgrammerDevice();
    prog->Openable = false;
    bus.PlugQuietly(MakeKeyboard());
    bus.PlugQuietly(prog);
    TMainForm& f = Start();
    loop.RunFor(3000);
    EXPECT_FALSE(f.Connected());
    // The one entry is the keyboard. It also makes sure that a countdown ran and a search took
    // place.
    EXPECT_EQ(f.DevListBox->Count(), 1);
}

TEST_F(WindowTest, SeveralScansInOneCountdownLogScanningOnce)
{
    TMainForm& f = Start();
    bus.Plug(MakeKeyboard());
    loop.RunFor(900);
    bus.Plug(MakeSimDevice(0x1234, 0x0001, "Mouse", ""));
    loop.RunFor(900);
    EXPECT_EQ(f.DevListBox->Count(), 2);  // each scan rebuilt the list
    bus.Plug(MakeProgrammerDevice());
    // Every arrival restarted the count, and the ticks keep their rhythm: the
    // search comes with the third tick after the last arming.
    loop.RunFor(2199);
    // The ticks fall at 1000, 2000, 3000 and 4000, counted from the first arrival. The programmer
    // arrives at 1800, so its third tick is the one at 4000; the clock is now at 3999. That is
    // 2200 after the arrival and not 3000, because arming again resets the count but not the
    // timer's phase.
    EXPECT_FALSE(f.Connected());
    loop.RunFor(1);
    EXPECT_TRUE(f.Connected());
    EXPECT_EQ(f.DevListBox->Count(), 3);
    // Three arrivals armed the countdown, but the log shows a single round.
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", Connected));
}

TEST_F(WindowTest, DevicesComingAndGoingWhileConnectedChangeNothing)
{
    auto keyboard = MakeKeyboard();
    bus.PlugQuietly(keyboard);
    bus.PlugQuietly(MakeProgrammerDevice());
    TMainForm& f = Start();
    loop.RunFor(3000);
    ASSERT_TRUE(f.Connected());
    // A copy of the log, compared after one arrival and one removal that do not concern the
    // programmer.
    auto before = Log();
    bus.Plug(MakeSimDevice(0x1234, 0x0001, "Mouse", ""));
    loop.RunFor(5000);
    bus.Unplug(*keyboard);
    loop.RunFor(5000);
    EXPECT_EQ(Log(), before);
    // No rebuild ran: the list is still the one of the last search.
    EXPECT_EQ(f.DevListBox->Count(), 2);
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    EXPECT_TRUE(f.Connected());
}

TEST_F(WindowTest, SecondActivationStartsNoScan)
{
    bus.PlugQuietly(MakeKeyboard());
    TMainForm& f = Start();
    loop.RunFor(3000);
    auto before = Log();
    // Start has already had its activation with a scan. These further ones must add no log line,
    // even with no programmer connected.
    f.Activate();
    f.Activate();
    loop.RunFor(5000);
    EXPECT_EQ(Log(), before);
}

TEST_F(WindowTest, ActivatedLateTheCountdownSearchesAnEmptyList)
{
    // A window that starts minimized: the controller's own first scan arms
    // the countdown while no device-change handler is assigned.
    bus.PlugQuietly(MakeProgrammerDevice());
    // Makes the window without showing it, unlike Start in the other tests.
    TMainForm& f = Create();
    loop.RunFor(3000);
    EXPECT_FALSE(f.Connected());
    EXPECT_EQ(Status(), "Please connect KVM programmer.");
    f.ShowForm();  // restored: its scan rebuilds nothing, the countdown is over
    // Longer than a countdown, so one armed by showing the window would have ended by now.
    loop.RunFor(5000);
    EXPECT_FALSE(f.Connected());
}

// The ids and strings of one device and the text that describes it, expected in the list and from
// DescribeDevice alike.
struct DescribeCase {
    std::uint16_t vid, pid;
    const char* product;
    const char* serial;
    const char* text;
};

class DescribeDeviceTest : public WindowTest, public ::testing::WithParamInterface<DescribeCase> {};

TEST_P(DescribeDeviceTest, ProductOrIdsThenSerial)
{
    const DescribeCase c = GetParam();
    bus.PlugQuietly(MakeSimDevice(c.vid, c.pid, c.product, c.serial));
    TMainForm& f = Start();
    // No time has to pass: the list is filled by the scan at the start, before the countdown ends.
    // The assertion also protects the access to entry 0 below.
    ASSERT_EQ(f.DevListBox->Count(), 1);
    EXPECT_EQ(f.DevListBox->Text(0), c.text);
    // The list hands its objects out under another type, so the cast relies on each entry holding
    // a TJvHidDevice.
    EXPECT_EQ(f.DescribeDevice(static_cast<TJvHidDevice*>(f.DevListBox->Object(0))), c.text);
}

// Without a product name the ids stand in, as four upper-case hex digits padded with zeros: 0x00bc
// becomes 00BC. The serial part is left out completely when the serial is empty. The last row
// checks that letters beyond ASCII come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, DescribeDeviceTest,
    ::testing::Values(DescribeCase{0x0416, 0x8249, "", "", "Device VID=0416 PID=8249"},
                      DescribeCase{0x0416, 0x8249, "", "77", "Device VID=0416 PID=8249 (Serial=77)"},
                      DescribeCase{0x5E3A, 0xFF03, "KVM Switch Programmer", "", "KVM Switch Programmer"},
                      DescribeCase{0x5E3A, 0xFF03, "KVM Switch Programmer", "A1", "KVM Switch Programmer (Serial=A1)"},
                      DescribeCase{0x000A, 0x00bc, "", "", "Device VID=000A PID=00BC"},
                      DescribeCase{0x1, 0x2, "Grüße", "ß1", "Grüße (Serial=ß1)"}));
