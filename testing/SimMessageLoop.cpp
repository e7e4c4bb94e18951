#include "testing/SimMessageLoop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/vcl/SyncCall.h"
#include "platform/vcl/Timers.h"

SimMessageLoop::SimMessageLoop(std::uint32_t startTick) : FStartTick(startTick) {}

SimMessageLoop::~SimMessageLoop() = default;

std::uint32_t SimMessageLoop::TickCount()
{
    return static_cast<std::uint32_t>(FStartTick + FNow);
}

void SimMessageLoop::Schedule(std::uint64_t at, Class cls, Item item)
{
    FQueue.emplace(Key{at, cls, FSeq++}, std::move(item));
}

void SimMessageLoop::Post(Handler fn)
{
    std::lock_guard lock(FIncomingMutex);
    FIncoming.push_back(std::move(fn));
}

void SimMessageLoop::PostAfter(std::uint32_t ms, Handler fn)
{
    TakeIncoming();
    Schedule(FNow + ms, PostedItem, Item{std::move(fn)});
}

bool SimMessageLoop::Synchronize(Handler fn, std::stop_token stop)
{
    return SynchronizeThrough([this](Handler h) { Post(std::move(h)); }, std::move(fn), stop);
}

void SimMessageLoop::TakeIncoming()
{
    std::vector<Handler> in;
    {
        std::lock_guard lock(FIncomingMutex);
        in.swap(FIncoming);
    }
    for (auto& fn : in) Schedule(FNow, PostedItem, Item{std::move(fn)});
}

void SimMessageLoop::TimerChanged(TTimer& timer)
{
    FTimers.insert(&timer);
    // The earlier schedule is void; dropping its tick keeps the queue short
    // for loops that start and stop a timer once per command.
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        if (it->second.Timer == &timer)
            it = FQueue.erase(it);
        else
            ++it;
    }
    if (timer.Enabled() && timer.Interval() > 0)
        Schedule(FNow + timer.Interval(), TimerItem, Item{{}, &timer, timer.Generation()});
}

void SimMessageLoop::TimerDestroyed(TTimer& timer)
{
    FTimers.erase(&timer);
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        if (it->second.Timer == &timer)
            it = FQueue.erase(it);
        else
            ++it;
    }
}

bool SimMessageLoop::DispatchOneDueBy(std::uint64_t limit)
{
    TakeIncoming();
    while (!FQueue.empty()) {
        auto it = FQueue.begin();
        std::uint64_t at = std::get<0>(it->first);
        if (at > limit) return false;
        Item item = std::move(it->second);
        FQueue.erase(it);
        if (item.Timer) {
            TTimer* t = item.Timer;
            // A tick of an earlier schedule, or of a timer that is gone.
            if (!FTimers.count(t) || t->Generation() != item.Generation || !t->Enabled()) continue;
            if (at > FNow) FNow = at;
            // The next tick is due before this one runs, so that a nested pass
            // inside the handler can dispatch it; the rhythm is kept.
            Schedule(at + t->Interval(), TimerItem, Item{{}, t, t->Generation()});
            ++FDispatched;
            Dispatch([t] { FireTimer(*t); });
            return true;
        }
        if (at > FNow) FNow = at;
        ++FDispatched;
        Dispatch(item.Fn);
        return true;
    }
    return false;
}

void SimMessageLoop::ProcessMessages()
{
    while (DispatchOneDueBy(FNow)) {
    }
}

void SimMessageLoop::WaitAndProcessMessages()
{
    ++FWaitDepth;
    TakeIncoming();
    // Skip stale timer items so that they do not count as something to wait for.
    bool dueNow = false;
    bool any = false;
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        const Item& item = it->second;
        if (item.Timer && (!FTimers.count(item.Timer) || item.Timer->Generation() != item.Generation ||
                           !item.Timer->Enabled())) {
            it = FQueue.erase(it);
            continue;
        }
        any = true;
        dueNow = std::get<0>(it->first) <= FNow;
        break;
    }
    if (!any) {
        std::fprintf(stderr, "SimMessageLoop: a wait with nothing scheduled would hang forever\n");
        std::abort();
    }
    if (!dueNow) FNow = std::get<0>(FQueue.begin()->first);
    ProcessMessages();
    --FWaitDepth;
}

void SimMessageLoop::Run()
{
    while (!FTerminated) WaitAndProcessMessages();
}

void SimMessageLoop::RunFor(std::uint64_t ms)
{
    const std::uint64_t end = FNow + ms;
    while (DispatchOneDueBy(end)) {
    }
    // A nested wait inside a handler may have gone past the end already;
    // time never runs backwards.
    if (FNow < end) FNow = end;
}

bool SimMessageLoop::RunUntil(const std::function<bool()>& pred, std::uint64_t maxMs)
{
    const std::uint64_t end = FNow + maxMs;
    if (pred()) return true;
    while (DispatchOneDueBy(end)) {
        if (pred()) return true;
    }
    if (FNow < end) FNow = end;
    return pred();
}

std::size_t SimMessageLoop::PendingCount() const
{
    return FQueue.size();
}
