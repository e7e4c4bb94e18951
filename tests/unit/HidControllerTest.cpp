// The HID controller on its own against the simulated bus: scans, events,
// enumeration, check-out and check-in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cerrno>

#include "platform/hid/HidController.h"
#include "platform/os/Os.h"
#include "testing/SimHidBus.h"
#include "testing/SimMessageLoop.h"

using ::testing::ElementsAre;

namespace {

// Checks which plug events the device controller raises, and in what order, when the simulated bus
// changes under it. Scans come from the first run of the message loop, from assigning a new change
// handler and from an announcement by the bus; a scan compares the bus with the controller's list.
// Queued scans and incoming reports are delivered when the loop runs, so a test calls
// ProcessMessages before it looks. The fixture writes arrivals, removals and changes into one list
// of strings, which makes their order testable. Every device made here has the same vendor and
// product numbers and differs in its product name.
std::shared_ptr<SimHidDevice> Dev(const char* product)
{
    return std::make_shared<SimHidDevice>(MakeHidInfo(0x1111, 0x2222, product, ""));
}

class ControllerTest : public ::testing::Test, public TObject {
public:
    ControllerTest()
    {
        // Arrival and removal handlers are set for every test, but the change handler is not,
        // because assigning it can itself start a scan.
        ctl.OnArrival = TJvHidPlugEvent::Of([this](TJvHidDevice* d) { events.push_back("+" + d->ProductName()); });
        ctl.OnRemoval = TJvHidPlugEvent::Of([this](TJvHidDevice* d) { events.push_back("-" + d->ProductName()); });
    }

    void Change(TObject*) { events.push_back("change"); }
    // A second handler, different from Change, since assigning the handler that is already set
    // does not scan.
    void OtherChange(TObject*) { events.push_back("other"); }
    void Assign() { ctl.SetOnDeviceChange(TNotifyEvent::Bind(this, &ControllerTest::Change)); }

protected:

    // Collects one enumeration as pairs of product name and list position. The position is the one
    // the controller passes, so a skipped device shows up as a gap in the numbers.
    std::vector<std::pair<std::string, int>> Enumerated()
    {
        std::vector<std::pair<std::string, int>> out;
        ctl.OnEnumerate = TJvHidEnumerateEvent::Of([&](TJvHidDevice* d, int idx) {
            out.emplace_back(d->ProductName(), idx);
            return true;
        });
        ctl.Enumerate();
        return out;
    }

    // The order of these members matters: the bus is built on the loop and the controller on both,
    // and destruction runs the other way round, the controller before what it uses.
    SimMessageLoop loop;
    SimHidBus bus{loop};
    TJvHidDeviceController ctl{nullptr, "HidCtl", loop, bus};
    std::vector<std::string> events;
};

}  // namespace

TEST_F(ControllerTest, OwnFirstScanRunsWhenTheLoopGetsToIt)
{
    // Plugged without an announcement, so the device stays unknown until something else causes a
    // scan.
    bus.PlugQuietly(Dev("A"));
    Assign();  // the assignment scans at once
    EXPECT_THAT(events, ElementsAre("+A", "change"));
    events.clear();
    loop.ProcessMessages();  // the requested first scan: nothing new, yet it reports a change
    EXPECT_THAT(events, ElementsAre("change"));
}

TEST_F(ControllerTest, EveryScanReportsAChangeUntilTheSystemAnnouncesOne)
{
    // Gets the controller's own first scan out of the way, so that what is recorded below comes
    // from the assignments.
    loop.ProcessMessages();
    Assign();
    EXPECT_THAT(events, ElementsAre("change"));
    events.clear();
    ctl.SetOnDeviceChange(TNotifyEvent::Bind(this, &ControllerTest::OtherChange));
    EXPECT_THAT(events, ElementsAre("other"));
    events.clear();
    bus.Announce();  // the system speaks: from now on only real changes count
    loop.ProcessMessages();
    // Change replaces OtherChange here, but the scan finds no difference and, after the
    // announcement, stays silent.
    Assign();
    EXPECT_TRUE(events.empty());
    // Unlike PlugQuietly, Plug also announces the device, so running the loop is enough to find
    // it.
    bus.Plug(Dev("B"));
    loop.ProcessMessages();
    EXPECT_THAT(events, ElementsAre("+B", "change"));
}

TEST_F(ControllerTest, SameHandlerAgainAndAssignmentWhileLoadingDoNotScan)
{
    loop.ProcessMessages();
    ctl.SetLoading(true);
    // While loading, the handler is stored without a scan. It is therefore already the current one
    // when Assign runs again below, and that call does not scan either.
    Assign();
    ctl.SetLoading(false);
    EXPECT_TRUE(events.empty());
    bus.PlugQuietly(Dev("A"));
    Assign();
    EXPECT_TRUE(events.empty());
    ctl.SetOnDeviceChange(TNotifyEvent::Bind(this, &ControllerTest::OtherChange));
    // The device had been waiting on the bus unseen. The scan started by the new handler finds it
    // and reports to that handler, not to the old one.
    EXPECT_THAT(events, ElementsAre("+A", "other"));
}

TEST_F(ControllerTest, RemovalsLastToFirstThenArrivalsInSystemOrderThenOneChange)
{
    auto a = Dev("A"), b = Dev("B"), c = Dev("C");
    bus.PlugQuietly(a);
    bus.PlugQuietly(b);
    bus.PlugQuietly(c);
    loop.ProcessMessages();
    Assign();
    // The arrivals come from the loop's scan, which ran before there was a change handler; the
    // "change" comes from the second scan, which the assignment started.
    EXPECT_THAT(events, ElementsAre("+A", "+B", "+C", "change"));
    events.clear();
    bus.UnplugQuietly(*a);
    bus.UnplugQuietly(*c);
    bus.PlugQuietly(Dev("D"));
    bus.PlugQuietly(Dev("E"));
    bus.Announce();
    loop.ProcessMessages();
    // A went before C, yet C is reported first, because removals are taken from the end of the
    // list. Four devices moved, but there is one change report.
    EXPECT_THAT(events, ElementsAre("-C", "-A", "+D", "+E", "change"));
    // Three devices less two, plus two.
    EXPECT_EQ(ctl.Count(), 3);
}

TEST_F(ControllerTest, CheckOutByIndexRefusesOutOfRangeAndTwice)
{
    bus.PlugQuietly(Dev("A"));
    loop.ProcessMessages();
    // With one device listed, 0 is the only valid index; -1 and 1 are its nearest neighbours.
    EXPECT_EQ(ctl.CheckOutByIndex(-1), nullptr);
    EXPECT_EQ(ctl.CheckOutByIndex(1), nullptr);
    TJvHidDevice* d = ctl.CheckOutByIndex(0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsCheckedOut());
    EXPECT_EQ(ctl.CheckOutByIndex(0), nullptr);
}

TEST_F(ControllerTest, CheckInOfPresentDeviceGivesAFreshObjectCarryingTheDataEvent)
{
    auto a = Dev("A");
    bus.PlugQuietly(a);
    loop.ProcessMessages();
    TJvHidDevice* d = ctl.CheckOutByIndex(0);
    std::vector<std::uint8_t> got;
    // The first byte of a report arrives as the id and the rest as data: {4, 1, 2} gives id 4 and
    // two data bytes.
    d->SetOnData(TJvHidDataEvent::Of([&](TJvHidDevice*, std::uint8_t id, const std::uint8_t* data, std::uint16_t size) {
        got.push_back(id);
        got.insert(got.end(), data, data + size);
    }));
    // Setting a data event on a checked-out device is what starts its reader.
    EXPECT_EQ(bus.ReadingHandles(), 1);
    a->SendReport({4, 1, 2});
    loop.ProcessMessages();
    EXPECT_THAT(got, ElementsAre(4, 1, 2));

    // Releases the old object, sets the caller's pointer to null and lists a new object for the
    // same device. Any other copy of the old pointer is useless from here on.
    ctl.CheckIn(d);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(bus.ReadingHandles(), 0);  // the reader ends with the released object
    ASSERT_EQ(ctl.Count(), 1);
    TJvHidDevice* fresh = ctl.Device(0);
    EXPECT_FALSE(fresh->IsCheckedOut());
    EXPECT_TRUE(static_cast<bool>(fresh->OnData()));
    // Checked out again, the carried-over event starts a reader.
    ASSERT_EQ(ctl.CheckOutByIndex(0), fresh);
    // The carried-over event had no reader while the device was checked in; checking out starts
    // one.
    EXPECT_EQ(bus.ReadingHandles(), 1);
    a->SendReport({4, 9});
    loop.ProcessMessages();
    EXPECT_THAT(got, ElementsAre(4, 1, 2, 4, 9));
}

TEST_F(ControllerTest, DeviceGoneWhileCheckedOutStaysListedAndIsReportedUntilReleased)
{
    auto a = Dev("A"), b = Dev("B");
    bus.PlugQuietly(a);
    bus.PlugQuietly(b);
    loop.ProcessMessages();
    Assign();
    TJvHidDevice* da = ctl.CheckOutByIndex(0);
    events.clear();

    bus.Unplug(*a);
    loop.ProcessMessages();
    EXPECT_THAT(events, ElementsAre("-A", "change"));
    // The entry stays because the test still holds the object through da.
    EXPECT_EQ(ctl.Count(), 2);
    EXPECT_FALSE(da->IsPluggedIn());
    EXPECT_EQ(da->VendorID(), 0x1111);  // still readable after the device is gone
    // Enumeration skips it without renumbering the others.
    EXPECT_THAT(Enumerated(), ElementsAre(std::pair<std::string, int>("B", 1)));
    EXPECT_FALSE(da->WriteFile(std::vector<std::uint8_t>(64).data(), 64));

    events.clear();
    bus.Announce();
    loop.ProcessMessages();
    // The gone device is still listed, so this scan finds it missing once more and reports it
    // again.
    EXPECT_THAT(events, ElementsAre("-A", "change"));

    // With the device absent no fresh object takes its place, so the count drops to 1 and later
    // scans have nothing to report.
    ctl.CheckIn(da);  // released: its position goes
    EXPECT_EQ(ctl.Count(), 1);
    events.clear();
    bus.Announce();
    loop.ProcessMessages();
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, ReadOnlyDeviceGetsNoReaderAndItsWritesFailWithPermissionDenied)
{
    auto a = Dev("A");
    a->ReadWrite = false;
    bus.PlugQuietly(a);
    loop.ProcessMessages();
    TJvHidDevice* d = ctl.CheckOutByIndex(0);
    // The handler does nothing; its mere presence would start a reader on a device that can be
    // read and written.
    d->SetOnData(TJvHidDataEvent::Of([](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {}));
    EXPECT_EQ(bus.ReadingHandles(), 0);
    std::vector<std::uint8_t> report(64);
    EXPECT_FALSE(d->WriteFile(report.data(), report.size()));
    // Read directly after the failed write, before another call can replace the error.
    EXPECT_EQ(os::GetLastError(), EACCES);
    EXPECT_TRUE(a->Written.empty());
}
