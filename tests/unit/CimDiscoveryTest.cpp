// How the CIM utility finds its device, shows the connection and notices the
// device going away.

#include <gmock/gmock.h>

#include "tests/unit/CimFixture.h"

using ::testing::ElementsAre;

// One serial number with the texts it must produce. The description is "QOV CIM " plus the serial,
// and the connected text adds " is connected.", so an empty serial leaves two blanks in a row.
struct CimConnectedCase {
    const char* serial;
    const char* panel2;
    const char* connected;
};

void PrintTo(const CimConnectedCase& c, std::ostream* os)
{
    *os << "serial \"" << c.serial << "\"";
}

// CimTest is already a GoogleTest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CimConnectedTest : public CimTest, public ::testing::WithParamInterface<CimConnectedCase> {};

TEST_P(CimConnectedTest, FoundDeviceIsShownConnected)
{
    const CimConnectedCase c = GetParam();
    auto dev = Cim(c.serial);
    // Plugged in before the window starts, so that the first activation has a device to scan.
    bus.Plug(dev);
    TMainForm& f = Start();
    // The first activation's scan arms the countdown and rebuilds the list.
    EXPECT_TRUE(f.CheckTargetTimer->Enabled());
    EXPECT_EQ(Status(), "Scanning...");
    EXPECT_FALSE(f.InProgButton->Enabled());

    // Three ticks of 1000 ms lead to the search at 3000 ms; CountdownMs leaves 500 ms beyond that.
    loop.RunFor(CountdownMs);
    EXPECT_EQ(Panel(2), c.panel2);
    EXPECT_EQ(Status(), c.connected);
    EXPECT_EQ(StatusColor(), clBlue);
    EXPECT_EQ(Panel(1), c.connected);
    // Panel 0 takes no part in discovery and stays empty.
    EXPECT_EQ(Panel(0), "");
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", c.connected));
    EXPECT_TRUE(LampIs(GreenBall()));
    EXPECT_TRUE(f.InProgButton->Enabled());
    EXPECT_TRUE(f.Connected());
    // Stops the test here if no device is current, since the next line dereferences the pointer.
    ASSERT_NE(f.Device(), nullptr);
    EXPECT_EQ(f.Device()->SerialNumber(), c.serial);
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    // Never a run's timers.
    EXPECT_FALSE(f.WaitTimer->Enabled());
    EXPECT_FALSE(f.Timer1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Serials, CimConnectedTest,
                         ::testing::Values(CimConnectedCase{"1234", "QOV CIM 1234", "QOV CIM 1234 is connected."},
                                           // no serial: the description keeps its trailing blank
                                           CimConnectedCase{"", "QOV CIM ", "QOV CIM  is connected."}));

class CimAccessTest : public CimTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CimAccessTest, FoundDeviceGetsTheReplyHandlerOnlyWithReadWriteAccess)
{
    const bool readWrite = GetParam();
    auto dev = Cim();
    // Has to be set before StartConnected plugs the device in and the window opens it.
    dev->ReadWrite = readWrite;
    TMainForm& f = StartConnected(dev);
    // Shown connected and current either way.
    EXPECT_TRUE(f.Connected());
    EXPECT_EQ(Status(), "QOV CIM 1234 is connected.");
    ASSERT_NE(f.Device(), nullptr);
    // OnData holds a callable, so the cast tells whether a handler was attached. Without read
    // access the device is still current, but nobody reads from it.
    EXPECT_EQ(static_cast<bool>(f.Device()->OnData()), readWrite);
    EXPECT_EQ(bus.ReadingHandles(), readWrite ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Access, CimAccessTest, ::testing::Bool());

struct CimNotFoundCase {
    const char* what;
    // A match needs vendor 0x0416, product 0x8249 and an input report of 8 bytes, all three
    // together.
    std::uint16_t vid, pid, inputLen;
    // Does its removal start the countdown?
    bool removalArms;
};

void PrintTo(const CimNotFoundCase& c, std::ostream* os)
{
    *os << c.what;
}

class CimNotFoundTest : public CimTest, public ::testing::WithParamInterface<CimNotFoundCase> {};

TEST_P(CimNotFoundTest, OtherDevicesAreNeverTheCimDevice)
{
    const CimNotFoundCase c = GetParam();
    // The serial "77" must not appear anywhere, since a device that is not accepted gets no
    // description in panel 2.
    auto dev = std::make_shared<SimHidDevice>(MakeHidInfo(c.vid, c.pid, "", "77", c.inputLen, 64));
    bus.Plug(dev);
    TMainForm& f = Start();
    loop.RunFor(CountdownMs);

    // Used right after the failed search and again after the removal, so both must leave the same
    // picture.
    auto expectNotFound = [&] {
        EXPECT_EQ(Status(), "Please connect CIM Device.");
        EXPECT_EQ(StatusColor(), clRed);
        EXPECT_EQ(Panel(1), "CIM Device is not found.");
        EXPECT_EQ(Log().back(), "CIM Device is not found.");
        EXPECT_TRUE(LampIs(GrayBall()));
        EXPECT_FALSE(f.InProgButton->Enabled());
        EXPECT_FALSE(f.Connected());
        EXPECT_EQ(f.Device(), nullptr);
    };
    expectNotFound();
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", "CIM Device is not found."));
    EXPECT_EQ(Panel(2), "");

    bus.Unplug(*dev);
    // Running for 0 ms delivers the queued removal without letting a countdown tick pass.
    loop.RunFor(0);
    // Removal is judged by vendor and product alone. A device with the CIM's IDs but the wrong
    // report length restarts the countdown, although the search never accepts it.
    EXPECT_EQ(f.CheckTargetTimer->Enabled(), c.removalArms);
    if (!c.removalArms) {
        // No countdown: the change is ignored and the window stays as it was.
        expectNotFound();
        return;
    }
    // Tag holds the ticks still to go, so a fresh countdown stands at 3.
    EXPECT_EQ(f.CheckTargetTimer->Tag(), 3);
    EXPECT_EQ(Status(), "Scanning...");
    EXPECT_EQ(StatusColor(), clGreen);
    loop.RunFor(CountdownMs);
    expectNotFound();
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", "CIM Device is not found.", "", "Scanning...",
                                   "CIM Device is not found."));
}

// The first two rows have the right IDs and a wrong input length; the last two have the right
// length and one wrong ID each. Only the first two arm the countdown when removed.
INSTANTIATE_TEST_SUITE_P(
    Devices, CimNotFoundTest,
    ::testing::Values(CimNotFoundCase{"CimWith64ByteInput", 0x0416, 0x8249, 64, true},
                      CimNotFoundCase{"CimWithoutInput", 0x0416, 0x8249, 0, true},
                      CimNotFoundCase{"KvmProgrammer", ProgrammerVendorId, ProgrammerProductId, 8, false},
                      CimNotFoundCase{"CimVendorOtherProduct", 0x0416, 0x5020, 8, false},
                      CimNotFoundCase{"CimProductOtherVendor", 0x0417, 0x8249, 8, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CimTest, TwoCimDevicesTheFirstListedIsCurrent)
{
    auto first = Cim("1111");
    auto second = Cim("2222");
    bus.Plug(first);
    bus.Plug(second);
    // The first device is on the bus already, so StartConnected does not plug it in again and the
    // order of plugging is kept.
    TMainForm& f = StartConnected(first);
    ASSERT_TRUE(f.Connected());
    EXPECT_EQ(Panel(2), "QOV CIM 1111");
    EXPECT_EQ(f.Device()->SerialNumber(), "1111");
    EXPECT_EQ(f.ProgrammerIndex, 0);
    EXPECT_EQ(f.DevListBox->ItemIndex(), 0);
    // The second device is listed too; being second is what keeps it from becoming current.
    EXPECT_EQ(f.DevListBox->Count(), 2);
    // Only the current device has a reader.
    EXPECT_EQ(bus.ReadingHandles(), 1);
}

TEST_F(CimTest, UnpluggingShowsScanningThenNotFound)
{
    auto dev = Cim();
    TMainForm& f = StartConnected(dev);
    ASSERT_TRUE(f.Connected());

    bus.Unplug(*dev);
    loop.RunFor(0);
    EXPECT_TRUE(LampIs(GrayBall()));
    EXPECT_EQ(Status(), "Scanning...");
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_EQ(Panel(1), "Scanning...");
    EXPECT_EQ(Panel(2), "");
    EXPECT_FALSE(f.InProgButton->Enabled());
    EXPECT_EQ(f.Device(), nullptr);
    // The list is rebuilt at once on removal, while Connected() keeps its value until the
    // countdown ends.
    EXPECT_EQ(f.DevListBox->Count(), 0);
    // Until the search, the last one's result stands.
    EXPECT_TRUE(f.Connected());

    // At 2500 ms two of the three ticks have passed. Another 1000 ms goes beyond the third, at
    // 3000 ms, where the search runs and fails.
    loop.RunFor(2500);
    EXPECT_EQ(Status(), "Scanning...");
    loop.RunFor(1000);
    EXPECT_EQ(Status(), "Please connect CIM Device.");
    EXPECT_EQ(StatusColor(), clRed);
    EXPECT_EQ(Panel(1), "CIM Device is not found.");
    // The description of the device that went stays away.
    EXPECT_EQ(Panel(2), "");
    EXPECT_FALSE(f.InProgButton->Enabled());
    EXPECT_FALSE(f.Connected());
    EXPECT_THAT(Log(), ElementsAre("", "Scanning...", "QOV CIM 1234 is connected.", "", "Scanning...",
                                   "CIM Device is not found."));
}

TEST_F(CimTest, ReplugWithinTheCountdownIsFoundAgain)
{
    auto dev = Cim();
    TMainForm& f = StartConnected(dev);
    bus.Unplug(*dev);
    // One tick into the countdown, so the device returns before the search has had a chance to
    // miss it.
    loop.RunFor(1000);
    bus.Plug(dev);
    // A whole countdown measured from the replug, long enough even if the arrival starts the count
    // anew.
    loop.RunFor(CountdownMs);
    EXPECT_TRUE(f.Connected());
    EXPECT_EQ(Status(), "QOV CIM 1234 is connected.");
    EXPECT_TRUE(f.InProgButton->Enabled());
    ASSERT_NE(f.Device(), nullptr);
    EXPECT_TRUE(f.Device()->IsPluggedIn());
    // Exactly one reader: the handle from before the unplugging must not go on reading beside the
    // new one.
    EXPECT_EQ(bus.ReadingHandles(), 1);
}

TEST_F(CimTest, NoDeviceAtStartUpStartsNoCountdown)
{
    TMainForm& f = Start();
    // Far longer than a countdown, to show that an empty bus arms none at start-up. "Program"
    // stays enabled because it is a scan that disables it.
    loop.RunFor(10000);
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Panel(1), "");
    EXPECT_TRUE(f.InProgButton->Enabled());
    EXPECT_EQ(f.HistoryListBox->Count(), 0);
}

TEST_F(CimTest, AnotherDeviceWhileConnectedChangesNothing)
{
    auto dev = Cim();
    TMainForm& f = StartConnected(dev);
    // Taken once the connection is shown, so any later difference comes from the keyboard.
    const Screen before = Look();
    bus.Plug(std::make_shared<SimHidDevice>(MakeHidInfo(0x046D, 0xC31C, "USB Keyboard", "", 9, 2)));
    loop.RunFor(CountdownMs);
    EXPECT_EQ(Look(), before);
    EXPECT_FALSE(f.CheckTargetTimer->Enabled());
    // The keyboard is not listed either. At start-up a foreign device does lead to a search, but
    // while a CIM device is connected its arrival is ignored.
    EXPECT_EQ(f.DevListBox->Count(), 1);
}
