// The message loop on Qt's event loop: order, nesting, timers, Terminate and
// the hand-over from other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/QtMessageLoop.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Timers.h"
#include "QtTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Keeps the GUI thread busy without pumping, long enough for timers to fall due.
void BusyFor(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(QtMessageLoopTest, ProcessMessagesRunsEverythingPendingInOrderAlsoWhatArrivesMeanwhile)
{
    QtMessageLoop loop;
    Log log;
    loop.Post([&] {
        log.push_back("a");
        loop.Post([&] { log.push_back("c"); });
    });
    loop.Post([&] { log.push_back("b"); });
    loop.ProcessMessages();
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_EQ(loop.PendingCount(), 0u);
}

TEST(QtMessageLoopTest, WaitReturnsAtOnceWhenSomethingIsPendingAndOtherwiseWhenItArrives)
{
    QtMessageLoop loop;
    Log log;
    loop.Post([&] { log.push_back("posted"); });
    loop.WaitAndProcessMessages();
    EXPECT_EQ(log, (Log{"posted"}));

    // Nothing pending: the wait blocks until the delayed message is due.
    loop.PostAfter(30, [&] { log.push_back("later"); });
    ASSERT_TRUE(PumpUntil(loop, [&] { return log.size() == 2; }));
    EXPECT_EQ(log.back(), "later");
}

TEST(QtMessageLoopTest, DelayedMessagesComeInTheOrderOfTheirTimes)
{
    QtMessageLoop loop;
    Log log;
    loop.PostAfter(40, [&] { log.push_back("40"); });
    loop.PostAfter(5, [&] { log.push_back("5"); });
    loop.PostAfter(0, [&] { log.push_back("0"); });
    loop.Post([&] { log.push_back("post"); });
    ASSERT_TRUE(PumpUntil(loop, [&] { return log.size() == 4; }));
    EXPECT_EQ(log, (Log{"0", "post", "5", "40"}));
}

TEST(QtMessageLoopTest, PlatformErrorEndsOnlyItsHandlerAndTheLoopGoesOn)
{
    QtMessageLoop loop;
    std::vector<std::string> shown;
    loop.SetExceptionHandler([&](const std::exception& e) { shown.push_back(e.what()); });
    Log log;
    loop.Post([&] {
        log.push_back("before");
        throw EFOpenError("/no/such/file");
    });
    loop.Post([&] { log.push_back("next"); });
    loop.ProcessMessages();
    EXPECT_EQ(log, (Log{"before", "next"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Cannot open file /no/such/file"}));
}

TEST(QtMessageLoopTest, MessagesKeepFlowingWhereOnlyQtPumps)
{
    // A modal dialog or menu runs Qt's own loop; our messages must still run.
    QtMessageLoop loop;
    bool ran = false;
    loop.Post([&] { ran = true; });
    ASSERT_TRUE(QtUntil([&] { return ran; }));
}

TEST(QtMessageLoopTest, TerminateEndsTheOuterRunOnlyOnceTheRunningHandlerReturns)
{
    QtMessageLoop loop;
    Log log;
    loop.Post([&] {
        log.push_back("handler starts");
        loop.Terminate();
        // The nested pass goes on serving the handler after Terminate.
        loop.Post([&] { log.push_back("nested"); });
        loop.ProcessMessages();
        loop.Post([&] { log.push_back("after the handler"); });
        log.push_back("handler ends");
    });
    loop.Post([&] { log.push_back("queued before"); });
    loop.Run();
    EXPECT_EQ(log, (Log{"handler starts", "queued before", "nested", "handler ends"}));
    EXPECT_TRUE(loop.Terminated());
    // Back in Run, the program stops before its next message.
    EXPECT_EQ(loop.PendingCount(), 1u);
}

TEST(QtMessageLoopTest, TerminateWakesARunThatIsWaiting)
{
    QtMessageLoop loop;
    loop.PostAfter(20, [&] { loop.Terminate(); });
    loop.Run();
    EXPECT_TRUE(loop.Terminated());
}

class QtTimerTest : public ::testing::Test {
protected:
    QtMessageLoop loop;
    TTimer timer{nullptr, "Timer", loop};
    int ticks = 0;

    void SetUp() override
    {
        timer.SetEnabled(false);
        timer.OnTimer = TNotifyEvent::Of([this](TObject*) { ++ticks; });
    }

    // Lets Qt's timers fire while our queue is not served: a terminated loop
    // at the outer level dispatches nothing by its wake-ups.
    bool QueueTicksUntil(const std::function<bool()>& pred)
    {
        loop.Terminate();
        return QtUntil(pred);
    }
};

TEST_F(QtTimerTest, TicksWhileEnabled)
{
    timer.SetInterval(10);
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil(loop, [&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    const int seen = ticks;
    loop.ProcessMessages();
    EXPECT_EQ(ticks, seen);
}

TEST_F(QtTimerTest, LateTicksCoalesceIntoOnePending)
{
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(QueueTicksUntil([&] { return loop.PendingCount() > 0; }));
    // Many more intervals go by; still one tick waits.
    BusyFor(40);
    QCoreApplication::processEvents();
    BusyFor(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(loop.PendingCount(), 1u);
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 1);
}

TEST_F(QtTimerTest, BusyHandlerGetsOneTickAfterwardsNotOnePerInterval)
{
    timer.SetInterval(5);
    loop.Post([&] {
        timer.SetEnabled(true);
        BusyFor(60);
    });
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 0);
    // A dozen intervals went by beneath the handler.
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 1);
}

TEST_F(QtTimerTest, StaleTickAfterDisableAndEnableDoesNotFire)
{
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(QueueTicksUntil([&] { return loop.PendingCount() == 1; }));
    // The queued tick belongs to the old schedule; the new one starts a fresh,
    // long interval.
    timer.SetEnabled(false);
    timer.SetInterval(60000);
    timer.SetEnabled(true);
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(loop.PendingCount(), 0u);
}

struct RestartCase {
    const char* Name;
    std::uint32_t NewInterval;
};

[[maybe_unused]] void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QtTimerRestartTest : public QtTimerTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(QtTimerRestartTest, TickQueuedBeforeADisableAndEnableNeverFiresAndTheFreshIntervalIsWhole)
{
    // A reply wait or the countdown restarted while a tick of theirs waits in
    // the queue would otherwise count that tick against the new schedule.
    const std::uint32_t first = 200;
    timer.SetInterval(first);
    timer.SetEnabled(true);
    ASSERT_TRUE(QueueTicksUntil([&] { return loop.PendingCount() == 1; }));
    std::vector<std::chrono::milliseconds> firedAfter;
    std::chrono::steady_clock::time_point restarted;
    timer.OnTimer = TNotifyEvent::Of([&](TObject*) {
        ++ticks;
        firedAfter.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - restarted));
    });

    timer.SetEnabled(false);
    timer.SetInterval(GetParam().NewInterval);
    restarted = std::chrono::steady_clock::now();
    timer.SetEnabled(true);
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 0);

    // The new schedule ticks, a whole interval after the restart (a little
    // slack for the clocks' rounding), however late this thread gets there.
    ASSERT_TRUE(PumpUntil(loop, [&] { return ticks >= 1; }));
    timer.SetEnabled(false);
    ASSERT_FALSE(firedAfter.empty());
    EXPECT_GE(firedAfter.front().count(), static_cast<long>(GetParam().NewInterval) * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Intervals, QtTimerRestartTest,
                         ::testing::Values(RestartCase{"SameInterval", 200}, RestartCase{"NewInterval", 300}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.Name); });

TEST_F(QtTimerTest, DestroyedTimerTicksNoMore)
{
    auto* other = new TTimer(nullptr, "Other", loop);
    bool fired = false;
    other->OnTimer = TNotifyEvent::Of([&](TObject*) { fired = true; });
    other->SetInterval(5);
    ASSERT_TRUE(QueueTicksUntil([&] { return loop.PendingCount() == 1; }));
    delete other;
    loop.ProcessMessages();
    EXPECT_FALSE(fired);
}

TEST_F(QtTimerTest, NextTickRunsBeneathAStillRunningTick)
{
    // The countdown's search runs inside a tick and pumps; the next tick of the
    // same timer must come through there.
    Log log;
    int depth = 0;
    timer.OnTimer = TNotifyEvent::Of([&](TObject*) {
        ++ticks;
        const int n = ticks;
        log.push_back("tick " + std::to_string(n) + " starts at depth " + std::to_string(depth));
        ++depth;
        if (n == 1) {
            EXPECT_TRUE(PumpUntil(loop, [&] { return ticks >= 2; }));
        }
        --depth;
        log.push_back("tick " + std::to_string(n) + " ends");
        if (n == 2) timer.SetEnabled(false);
    });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil(loop, [&] { return log.size() == 4; }));
    EXPECT_EQ(log, (Log{"tick 1 starts at depth 0", "tick 2 starts at depth 1", "tick 2 ends", "tick 1 ends"}));
}

TEST(QtSynchronizeTest, CallsFromAnotherThreadRunInOrderOnTheGuiThread)
{
    QtMessageLoop loop;
    const auto gui = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> returnedTrue{0};
    bool offThread = false;
    std::jthread reader([&](std::stop_token stop) {
        for (int i = 0; i < 20; ++i) {
            if (loop.Synchronize(
                    [&, i] {
                        order.push_back(i);
                        if (std::this_thread::get_id() != gui) offThread = true;
                    },
                    stop))
                ++returnedTrue;
        }
    });
    ASSERT_TRUE(PumpUntil(loop, [&] { return returnedTrue == 20; }));
    reader.join();
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(offThread);
}

TEST(QtSynchronizeTest, StoppingTheCallerWithADeliveryPendingDoesNotDeadlockAndTheCallNeverRuns)
{
    QtMessageLoop loop;
    bool ran = false;
    std::atomic<int> result{-1};
    std::jthread reader([&](std::stop_token stop) { result = loop.Synchronize([&] { ran = true; }, stop) ? 1 : 0; });
    // The call is handed over and waits for the GUI thread, which does not
    // pump but releases the device: it stops the reader and joins it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
    while (loop.PendingCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(loop.PendingCount(), 1u);
    reader.request_stop();
    reader.join();
    EXPECT_EQ(result, 0);
    loop.ProcessMessages();
    EXPECT_FALSE(ran);
}

TEST(QtSynchronizeTest, OnTheGuiThreadItRunsAtOnce)
{
    QtMessageLoop loop;
    bool ran = false;
    std::stop_source source;
    EXPECT_TRUE(loop.Synchronize([&] { ran = true; }, source.get_token()));
    EXPECT_TRUE(ran);
}

}  // namespace
