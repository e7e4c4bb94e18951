// The virtual-time loop every logic test stands on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timers.h"
#include "testing/SimMessageLoop.h"

using ::testing::ElementsAre;

namespace {
// Notes each event with the virtual time at which it ran, as in "tick@100", so one list checks
// both order and timing. It refers to the loop and must not outlive it.
struct Recorder {
    explicit Recorder(SimMessageLoop& l) : loop(l) {}
    SimMessageLoop& loop;
    std::vector<std::string> seen;
    void Mark(const std::string& what) { seen.push_back(what + "@" + std::to_string(loop.Now())); }
};
}  // namespace

TEST(SimMessageLoop, SameMomentRunsPostsBeforeTicksInScheduleOrder)
{
    SimMessageLoop loop;
    Recorder r(loop);
    TTimer t(nullptr, "t", loop);
    t.SetEnabled(false);
    t.SetInterval(100);
    t.OnTimer = TNotifyEvent::Of([&](TObject*) { r.Mark("tick"); });
    // Enabled before the posts are made, yet its tick comes last at 100, so the kind of item
    // decides before the order of scheduling does.
    t.SetEnabled(true);
    loop.PostAfter(100, [&] { r.Mark("a"); });
    loop.PostAfter(100, [&] { r.Mark("b"); });
    loop.PostAfter(50, [&] { r.Mark("c"); });
    loop.RunFor(100);
    EXPECT_THAT(r.seen, ElementsAre("c@50", "a@100", "b@100", "tick@100"));
}

TEST(SimMessageLoop, TimeStandsStillWhileDispatchingAndWaitsJumpToTheNextItem)
{
    SimMessageLoop loop;
    Recorder r(loop);
    loop.PostAfter(6000, [&] { r.Mark("late"); });
    loop.Post([&] {
        r.Mark("first");
        loop.ProcessMessages();  // nothing due: returns without advancing time
        r.Mark("after-process");
        loop.WaitAndProcessMessages();  // jumps to 6000
        r.Mark("after-wait");
    });
    // Only "first" is due here; "late" runs nested inside it, when the wait moves time to 6000.
    // The tick count starts at 1000000 by default, hence the sum below.
    loop.ProcessMessages();
    EXPECT_THAT(r.seen, ElementsAre("first@0", "after-process@0", "late@6000", "after-wait@6000"));
    EXPECT_EQ(loop.TickCount(), 1000000u + 6000u);
}

TEST(SimMessageLoop, TickCountWrapsAt32Bits)
{
    SimMessageLoop loop(0xFFFFFF00u);
    // 0xFFFFFF00 + 0x200 is 0x100000100, of which the low 32 bits are 0x100.
    loop.RunFor(0x200);
    EXPECT_EQ(loop.TickCount(), 0x100u);
}

TEST(SimMessageLoop, TimerTickRunsNestedBeneathItsOwnEarlierTick)
{
    SimMessageLoop loop;
    Recorder r(loop);
    TTimer t(nullptr, "t", loop);
    t.SetEnabled(false);
    int depth = 0;
    t.OnTimer = TNotifyEvent::Of([&](TObject*) {
        r.Mark("tick" + std::to_string(depth));
        // Only the outermost tick pumps. Nested ticks see depth 1, raise it to 2 and put it back,
        // so all three are marked "tick1" and the nesting stays bounded.
        if (depth++ == 0) {
            // A long handler that pumps, like a programming run inside a countdown tick.
            for (int i = 0; i < 3; ++i) loop.WaitAndProcessMessages();
        }
        --depth;
    });
    t.SetEnabled(true);
    // Asks for 1000 ms, but the waits inside the handler carry time on to 4000 before it returns.
    loop.RunFor(1000);
    EXPECT_THAT(r.seen, ElementsAre("tick0@1000", "tick1@2000", "tick1@3000", "tick1@4000"));
}

TEST(SimMessageLoop, EnablingAnEnabledTimerKeepsItsRhythmAndRestartingStartsFresh)
{
    SimMessageLoop loop;
    Recorder r(loop);
    TTimer t(nullptr, "t", loop);
    t.SetEnabled(false);
    t.OnTimer = TNotifyEvent::Of([&](TObject*) { r.Mark("tick"); });
    t.SetEnabled(true);
    loop.RunFor(700);
    // Had this restarted the interval, the first tick would come at 1700 instead of 1000.
    t.SetEnabled(true);  // no change
    loop.RunFor(300);
    EXPECT_THAT(r.seen, ElementsAre("tick@1000"));
    loop.RunFor(500);
    t.SetEnabled(false);
    // The old rhythm would have ticked at 2000; the restart at 1500 moves that to 2500.
    t.SetEnabled(true);  // a fresh interval from 1500
    loop.RunFor(1000);
    EXPECT_THAT(r.seen, ElementsAre("tick@1000", "tick@2500"));
    t.SetEnabled(false);
    loop.RunFor(5000);
    EXPECT_EQ(r.seen.size(), 2u);
}

TEST(SimMessageLoop, PlatformErrorEndsOnlyItsHandlerAndReachesTheDefaultHandler)
{
    SimMessageLoop loop;
    // The application must exist before the loop runs, as it collects the message of an exception
    // that escapes a handler.
    TApplication app(loop);
    std::vector<std::string> seen;
    loop.Post([&] {
        seen.push_back("before");
        throw EFOpenError("/x/fw.bin");
    });
    loop.Post([&] { seen.push_back("next message"); });
    loop.ProcessMessages();
    EXPECT_THAT(seen, ElementsAre("before", "next message"));
    EXPECT_THAT(app.ExceptionMessages(), ElementsAre("Cannot open file /x/fw.bin"));
}

TEST(SimMessageLoopDeathTest, WaitWithNothingScheduledFailsLoudly)
{
    SimMessageLoop loop;
    // With an empty schedule there is no moment to jump to, so the wait could never end; the
    // process dies with a message instead of hanging.
    EXPECT_DEATH(loop.WaitAndProcessMessages(), "nothing scheduled");
}

TEST(SimMessageLoop, TerminateEndsOnlyTheOuterRun)
{
    SimMessageLoop loop;
    std::vector<std::string> seen;
    // Terminate does not cut the running handler short: its nested wait still jumps 10 ms and runs
    // the post, and Run returns only after the handler has finished.
    loop.Post([&] {
        loop.Terminate();
        loop.PostAfter(10, [&] { seen.push_back("nested pass still runs"); });
        loop.WaitAndProcessMessages();
        seen.push_back("handler returned");
    });
    loop.Run();
    EXPECT_THAT(seen, ElementsAre("nested pass still runs", "handler returned"));
}
