// What happens between the system's word of a change and the scan: bursts of
// announcements share a scan, and a node that has just arrived gets a moment
// for udev to grant access before it is taken for read-only.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/linux/ChangeAnnouncer.h"
#include "platform/hid/linux/SettlingNodes.h"
#include "testing/SimMessageLoop.h"

namespace {

using namespace std::chrono_literals;

TEST(ChangeAnnouncer, ABurstSharesOneScan)
{
    SimMessageLoop loop;
    ChangeAnnouncer changes(loop);
    int scans = 0;
    changes.SetHandler([&] { ++scans; });

    changes.Announce();
    changes.Announce();
    changes.Announce();
    loop.ProcessMessages();
    EXPECT_EQ(scans, 1);

    changes.Announce();
    loop.ProcessMessages();
    EXPECT_EQ(scans, 2);
}

TEST(ChangeAnnouncer, AnAnnouncementDuringTheScanGetsAScanOfItsOwn)
{
    SimMessageLoop loop;
    ChangeAnnouncer changes(loop);
    int scans = 0;
    changes.SetHandler([&] {
        // The system changes again while this scan looks.
        if (++scans == 1) changes.Announce();
    });
    changes.Announce();
    loop.ProcessMessages();
    EXPECT_EQ(scans, 2);
}

TEST(ChangeAnnouncer, FromOtherThreadsAndAfterTheBackendIsGone)
{
    SimMessageLoop loop;
    int scans = 0;
    {
        ChangeAnnouncer changes(loop);
        changes.SetHandler([&] { ++scans; });
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                for (int k = 0; k < 100; ++k) changes.Announce();
            });
        for (auto& t : threads) t.join();
        loop.ProcessMessages();
        EXPECT_EQ(scans, 1);

        changes.Announce();
    }
    // The scan queued last runs after its announcer is gone and does nothing.
    loop.ProcessMessages();
    EXPECT_EQ(scans, 1);
}

// Virtual time throughout: the clock is whatever the test says.
class Settling : public ::testing::Test {
protected:
    using Clock = SettlingNodes::Clock;

    bool Check(Clock::duration at)
    {
        return nodes.Check(t0 + at, [&](const std::string& n) {
            looked.push_back(n);
            return open.count(n) != 0;
        });
    }

    SettlingNodes nodes;
    Clock::time_point t0 = Clock::now();
    std::set<std::string> open;
    std::vector<std::string> looked;
};

TEST_F(Settling, AccessibleAtOnceSettlesAtTheFirstLook)
{
    open.insert("/dev/hidraw3");
    nodes.Added("/dev/hidraw3", t0);
    EXPECT_EQ(nodes.NextCheckIn(t0), Clock::duration::zero());
    EXPECT_TRUE(Check(0ms));
    EXPECT_FALSE(nodes.Contains("/dev/hidraw3"));
    EXPECT_EQ(nodes.NextCheckIn(t0), std::nullopt);
}

TEST_F(Settling, AccessGrantedLaterSettlesAtTheNextLook)
{
    nodes.Added("/dev/hidraw3", t0);
    EXPECT_FALSE(Check(0ms));
    EXPECT_TRUE(nodes.Contains("/dev/hidraw3"));
    EXPECT_EQ(nodes.NextCheckIn(t0), 200ms);
    EXPECT_FALSE(Check(100ms)) << "not due yet";
    EXPECT_EQ(looked.size(), 1u);

    open.insert("/dev/hidraw3");  // udev's rule has run
    EXPECT_TRUE(Check(200ms));
    EXPECT_FALSE(nodes.Contains("/dev/hidraw3"));
}

TEST_F(Settling, NeverAccessibleSettlesAfterOneSecondWithAFewLooks)
{
    nodes.Added("/dev/hidraw3", t0);
    int settledAt = -1;
    for (int ms = 0; ms <= 1500 && settledAt < 0; ms += 50)
        if (Check(std::chrono::milliseconds(ms))) settledAt = ms;
    EXPECT_EQ(settledAt, 1000);
    EXPECT_EQ(looked.size(), 5u) << "looks at 0, 200, 400, 600 and 800 ms";
}

TEST_F(Settling, RemovedNodeStopsSettling)
{
    nodes.Added("/dev/hidraw3", t0);
    nodes.Added("/dev/hidraw4", t0 + 100ms);
    nodes.Removed("/dev/hidraw3");
    EXPECT_FALSE(nodes.Contains("/dev/hidraw3"));
    EXPECT_TRUE(nodes.Contains("/dev/hidraw4"));
    EXPECT_EQ(nodes.NextCheckIn(t0), 100ms);
}

}  // namespace
