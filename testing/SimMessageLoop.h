#pragma once
// The message loop in virtual time. Time stands still while a message is
// dispatched; only WaitAndProcessMessages (when nothing is due) and the test's
// own RunFor advance it, straight to the next scheduled item. Items due at the
// same moment run in the order they were scheduled, posted messages and device
// reports before timer ticks. A wait with nothing scheduled at all is a test
// bug and aborts loudly instead of hanging.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "platform/vcl/MessageLoop.h"

class SimMessageLoop : public MessageLoop {
public:
    explicit SimMessageLoop(std::uint32_t startTick = 1000000);
    ~SimMessageLoop() override;

    void ProcessMessages() override;
    void WaitAndProcessMessages() override;
    void Post(Handler fn) override;
    void PostAfter(std::uint32_t ms, Handler fn) override;
    bool Synchronize(Handler fn, std::stop_token stop) override;
    std::uint32_t TickCount() override;
    void Run() override;
    void Terminate() override { FTerminated = true; }
    bool Terminated() const override { return FTerminated; }
    void TimerChanged(TTimer& timer) override;
    void TimerDestroyed(TTimer& timer) override;

    // Virtual milliseconds since the loop was made.
    std::uint64_t Now() const { return FNow; }
    // Dispatches everything due within the next ms, advancing time item by
    // item; time then stands at Now() + ms.
    void RunFor(std::uint64_t ms);
    // Runs until pred holds (checked after every item) or maxMs have passed;
    // returns whether pred held.
    bool RunUntil(const std::function<bool()>& pred, std::uint64_t maxMs);
    std::size_t PendingCount() const;

    // How many WaitAndProcessMessages calls are under way (nesting depth).
    int WaitDepth() const { return FWaitDepth; }
    // How many items have been dispatched.
    std::uint64_t Dispatched() const { return FDispatched; }

private:
    enum Class { PostedItem = 0, TimerItem = 1 };
    using Key = std::tuple<std::uint64_t, int, std::uint64_t>;
    struct Item {
        Handler Fn;
        TTimer* Timer = nullptr;
        std::uint64_t Generation = 0;
    };

    void TakeIncoming();
    bool DispatchOneDueBy(std::uint64_t limit);
    void Schedule(std::uint64_t at, Class cls, Item item);

    std::uint32_t FStartTick;
    std::uint64_t FNow = 0;
    std::uint64_t FSeq = 0;
    std::multimap<Key, Item> FQueue;
    std::set<TTimer*> FTimers;
    bool FTerminated = false;
    int FWaitDepth = 0;
    std::uint64_t FDispatched = 0;

    std::mutex FIncomingMutex;
    std::vector<Handler> FIncoming;
};
