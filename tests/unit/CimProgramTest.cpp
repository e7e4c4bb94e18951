// "Program" in the CIM utility: one enable report per click, no wait, no answer.

#include <gmock/gmock.h>

#include <cerrno>
#include <functional>

#include "tests/unit/CimFixture.h"

using ::testing::ElementsAre;

namespace {

// The enable report as it must reach the device: ID 5, target 0, command 2,
// zeros up to the device's output report length.
std::vector<std::uint8_t> EnableReport(std::size_t length)
{
    // The vector starts as all zeros, so only the three leading bytes need setting. The length
    // must be at least 3, which is also the shortest output report that the tests use.
    std::vector<std::uint8_t> r(length, 0);
    r[0] = 5;
    r[1] = 0;
    r[2] = 2;
    return r;
}

}  // namespace

// The parameter is the device's output report length. The report must fill it exactly, whatever
// the length, with the same three bytes in front.
class CimClickTest : public CimTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(CimClickTest, EachClickWritesOneEnableReportAndWaitsForNothing)
{
    const std::uint16_t outputLen = GetParam();
    // The input length stays at 8, since the search accepts no other; only the output length
    // varies.
    auto dev = Cim("1234", 8, outputLen);
    TMainForm& f = StartConnected(dev);
    ASSERT_TRUE(f.Connected());
    // Kept to prove that clicking adds no line to the log.
    const auto log = Log();

    for (int click = 1; click <= 3; ++click) {
        // The loop's clock moves only when something runs it forward, so an equal time afterwards
        // means the click did not wait.
        const std::uint64_t before = loop.Now();
        f.InProgButton->Click();
        // Time stands still unless something waits.
        EXPECT_EQ(loop.Now(), before);
        EXPECT_FALSE(f.WaitTimer->Enabled());
        // Fatal on purpose: back() on an empty list would be undefined.
        ASSERT_EQ(dev->Reports().size(), static_cast<std::size_t>(click));
        EXPECT_EQ(dev->Reports().back(), EnableReport(outputLen));
        EXPECT_EQ(Status(), "Enable KVM Programmer...");
        EXPECT_EQ(StatusColor(), clGreen);
        EXPECT_TRUE(f.InProgButton->Enabled());
    }
    // The start text goes to the status line alone.
    EXPECT_EQ(Panel(1), "QOV CIM 1234 is connected.");
    EXPECT_EQ(Panel(2), "QOV CIM 1234");
    EXPECT_EQ(Log(), log);
    EXPECT_TRUE(LampIs(GreenBall()));

    // Nothing follows later either: no done text, no time-out.
    loop.RunFor(10000);
    EXPECT_EQ(Status(), "Enable KVM Programmer...");
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(dev->Reports().size(), 3u);
}

// 3 holds just ID, target and command; 65 and 128 show that the report is not cut at 64 bytes.
INSTANTIATE_TEST_SUITE_P(OutputLengths, CimClickTest, ::testing::Values(3, 8, 64, 65, 128));

TEST_F(CimTest, WhateverTheDeviceSendsBackChangesNothing)
{
    auto dev = Cim();
    // Ready, disabled, failure, acknowledgement, a value, and things of no kind.
    dev->AnswerEachWrite({{5, 1, 2, 0, 0, 0, 0, 0},
                          {5, 1, 3, 0, 0, 0, 0, 0},
                          {5, 1, 4, 0, 0, 0, 0, 0},
                          {5, 1, 1, 0, 0, 0, 0, 0},
                          {5, 3, 0, 0x12, 0x34, 0, 0, 0},
                          {5, 9, 9, 9, 9, 9, 9, 9},
                          {5}},
                         200);
    TMainForm& f = StartConnected(dev);
    ASSERT_TRUE(f.Connected());

    // Unasked reports while idle.
    dev->SendReport({5, 1, 2, 0, 0, 0, 0, 0});
    dev->SendReport({5, 1, 4, 0, 0, 0, 0, 0});
    // Taken before the loop runs, hence before these reports are delivered.
    Screen idle = Look();
    loop.RunFor(1000);
    EXPECT_EQ(Look(), idle);

    // Answers to each click, and reports pending while the click pumps messages.
    dev->SendReport({5, 1, 2, 0, 0, 0, 0, 0});
    f.InProgButton->Click();
    // The window right after the click is the yardstick for the rest of the test: neither the
    // answers nor a second click may alter it.
    Screen clicked = Look();
    EXPECT_EQ(Status(), "Enable KVM Programmer...");
    loop.RunFor(100);
    f.InProgButton->Click();
    EXPECT_EQ(Look(), clicked);
    loop.RunFor(10000);
    EXPECT_EQ(Look(), clicked);
    // One report for each of the two clicks, so no answer caused a further write.
    EXPECT_EQ(dev->Reports().size(), 2u);
}

struct CimPendingCase {
    const char* what;
    // Queued before the click, so that the click's message processing runs it.
    std::function<void(SimMessageLoop&, SimHidBus&, TMainForm&, SimCimDevice& other)> queue;
    // The number of reports the first device must have received once the outer click returns.
    std::size_t reports;
    // Also the value expected of BreakFlag, since of these cases only Exit sets it and ends the
    // loop.
    bool terminated;
};

void PrintTo(const CimPendingCase& c, std::ostream* os)
{
    *os << c.what;
}

class CimPendingTest : public CimTest, public ::testing::WithParamInterface<CimPendingCase> {};

TEST_P(CimPendingTest, WhatRunsBetweenStartTextAndWrite)
{
    const CimPendingCase c = GetParam();
    auto first = Cim("1111");
    auto other = Cim("2222");
    bus.Plug(first);
    bus.Plug(other);
    // With both devices listed the first is current, so the second can be unplugged without taking
    // away the device that the click is meant for.
    TMainForm& f = StartConnected(first);
    ASSERT_EQ(f.Device()->SerialNumber(), "1111");

    // Queued but not yet run. The click shows its start text, processes messages, and only then
    // writes, so this work lands between the two.
    c.queue(loop, bus, f, *other);
    f.InProgButton->Click();
    EXPECT_EQ(first->Reports().size(), c.reports);
    // 64 is the output length that Cim() gives by default.
    for (const auto& r : first->Reports()) EXPECT_EQ(r, EnableReport(64));
    EXPECT_TRUE(other->Reports().empty());
    EXPECT_EQ(loop.Terminated(), c.terminated);
    EXPECT_EQ(f.BreakFlag, c.terminated);
}

// The click has to look at the state again after processing messages. Exit sets BreakFlag and
// Rebuild clears the current device, so either leaves 0 reports; the undisturbed click writes 1,
// and a nested click brings the total to 2.
INSTANTIATE_TEST_SUITE_P(
    Pending, CimPendingTest,
    ::testing::Values(
        CimPendingCase{"Nothing", [](SimMessageLoop&, SimHidBus&, TMainForm&, SimCimDevice&) {}, 1, false},
        CimPendingCase{"Exit",
                    [](SimMessageLoop& loop, SimHidBus&, TMainForm& f, SimCimDevice&) {
                        loop.Post([&f] { f.ExitButton->Click(); });
                    },
                    0, true},
        // A rebuild forgets the current device until the next search.
        CimPendingCase{"Rebuild",
                    [](SimMessageLoop&, SimHidBus& bus, TMainForm&, SimCimDevice& other) { bus.Unplug(other); }, 0,
                    false},
        // The inner click writes first, then the outer one.
        CimPendingCase{"AnotherClick",
                    [](SimMessageLoop& loop, SimHidBus&, TMainForm& f, SimCimDevice&) {
                        // Posted once, so the inner click finds no further click in the queue and
                        // the nesting ends at two writes.
                        loop.Post([&f] { f.InProgButton->Click(); });
                    },
                    2, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CimTest, ExitInsideAClickEndsTheProgramWithoutWriting)
{
    auto dev = Cim();
    bus.Plug(dev);
    bool clicked = false;
    // CimProgramMain creates the form and runs the loop until the program ends, so the test can
    // act only from inside that loop. At 3500 ms the search has already found the device.
    loop.PostAfter(CountdownMs, [&] {
        ASSERT_NE(MainForm, nullptr);
        ASSERT_TRUE(MainForm->Connected());
        // Posted before the click below, whose message processing then runs Exit ahead of the
        // write.
        loop.Post([] { MainForm->ExitButton->Click(); });
        MainForm->InProgButton->Click();
        // The assertions above leave only this callback when they fail; the flag proves that the
        // click really took place.
        clicked = true;
    });
    EXPECT_EQ(CimProgramMain(app, bus), 0);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(loop.Terminated());
    EXPECT_TRUE(dev->Reports().empty());
    // The form is gone and the global pointer reset by the time the program's main function
    // returns.
    EXPECT_EQ(MainForm, nullptr);
}

TEST_F(CimTest, ClickWithoutADeviceWritesNothing)
{
    TMainForm& f = Start();
    // Shows that no countdown is running, so the button is enabled because nothing ever disabled
    // it.
    loop.RunFor(5000);
    ASSERT_TRUE(f.InProgButton->Enabled());
    // Present on the bus but never announced, so never listed.
    auto dev = Cim();
    bus.PlugQuietly(dev);
    // The start text appears before the device is looked at, so it is shown even though no write
    // follows.
    f.InProgButton->Click();
    EXPECT_EQ(Status(), "Enable KVM Programmer...");
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_TRUE(f.InProgButton->Enabled());
    EXPECT_TRUE(dev->Reports().empty());
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(f.HistoryListBox->Count(), 0);
    bus.UnplugQuietly(*dev);
}

TEST_F(CimTest, TwoCimDevicesOnlyTheFirstIsWrittenTo)
{
    auto first = Cim("1111");
    auto second = Cim("2222");
    bus.Plug(first);
    bus.Plug(second);
    TMainForm& f = StartConnected(first);
    for (int i = 0; i < 3; ++i) f.InProgButton->Click();
    EXPECT_EQ(first->Reports().size(), 3u);
    EXPECT_TRUE(second->Reports().empty());

    // Through a rebuild and a new search as well.
    auto wrongCim = Cim("3333", 64);
    bus.Plug(wrongCim);
    loop.RunFor(0);
    // Its removal is what starts the countdown again, because the IDs alone decide that.
    bus.Unplug(*wrongCim);
    loop.RunFor(0);
    ASSERT_EQ(Status(), "Scanning...");
    loop.RunFor(CountdownMs);
    ASSERT_EQ(Status(), "QOV CIM 1111 is connected.");
    f.InProgButton->Click();
    // Three writes from the loop and one after the new search.
    EXPECT_EQ(first->Reports().size(), 4u);
    EXPECT_TRUE(second->Reports().empty());
    EXPECT_TRUE(wrongCim->Reports().empty());
}

TEST_F(CimTest, FailedWriteIsOnlyLogged)
{
    auto dev = Cim();
    TMainForm& f = StartConnected(dev);
    // Set after connecting, so the failure strikes the write and nothing earlier.
    dev->FailWritesWith = EIO;
    const auto log = Log();
    f.InProgButton->Click();
    EXPECT_TRUE(dev->Reports().empty());
    EXPECT_EQ(Status(), "Enable KVM Programmer...");
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_EQ(Panel(1), "QOV CIM 1234 is connected.");
    EXPECT_EQ(Panel(2), "QOV CIM 1234");
    auto expected = log;
    // The system's own text for EIO is used, followed by its number, which is 5 on Linux.
    expected.push_back("WRITE ERROR: " + os::SysErrorMessage(EIO) + " (5)");
    EXPECT_EQ(Log(), expected);
    EXPECT_TRUE(f.InProgButton->Enabled());
}
