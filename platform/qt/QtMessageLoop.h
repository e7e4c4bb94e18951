#pragma once
// The message loop on Qt's event loop. Our messages (posts, timer ticks,
// device reports handed over by Synchronize) wait in one queue of our own, in
// order; each also posts a wake-up event to Qt, so that they keep being
// dispatched where only Qt pumps (inside a modal dialog or menu) and so that a
// blocking wait returns as soon as one arrives. Our own passes drain the queue
// directly and do not depend on how Qt orders its posted events.
//
// QTimer never re-enters its own slot, while a tick must be dispatchable
// beneath a still-running tick of the same timer; so a timeout only posts
// the tick, at most one pending per timer, and the QTimer keeps the rhythm.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/vcl/MessageLoop.h"

class QObject;
class QTimer;

class QtMessageLoop : public MessageLoop {
public:
    // Needs the Qt application object; lives on the GUI thread.
    QtMessageLoop();
    ~QtMessageLoop() override;
    QtMessageLoop(const QtMessageLoop&) = delete;
    QtMessageLoop& operator=(const QtMessageLoop&) = delete;

    void ProcessMessages() override;
    void WaitAndProcessMessages() override;
    void Post(Handler fn) override;
    void PostAfter(std::uint32_t ms, Handler fn) override;
    bool Synchronize(Handler fn, std::stop_token stop) override;
    std::uint32_t TickCount() override;
    void Run() override;
    void Terminate() override;
    bool Terminated() const override { return FTerminated; }
    void TimerChanged(TTimer& timer) override;
    void TimerDestroyed(TTimer& timer) override;

    // Runs a handler that comes from outside the queue (the user's input, as
    // the view hands it over) the way a queued message runs.
    void DispatchInput(const Handler& fn);

    // Messages queued and not yet dispatched.
    std::size_t PendingCount() const;
    // Handlers running now, nested ones included.
    int Depth() const { return FDepth; }

private:
    class Receiver;
    struct TimerSlot {
        std::unique_ptr<QTimer> Timer;
        std::uint64_t Serial = 0;
        bool TickPending = false;
        std::uint64_t PendingGeneration = 0;
    };

    bool DispatchOne();
    void OnWake();
    void OnTimeout(TTimer* timer, std::uint64_t serial);
    void RunTick(TTimer* timer, std::uint64_t serial, std::uint64_t generation);
    void Drain();

    std::unique_ptr<Receiver> FReceiver;
    mutable std::mutex FQueueMutex;
    std::deque<Handler> FQueue;
    std::unordered_map<TTimer*, TimerSlot> FTimers;
    std::uint64_t FNextSerial = 1;
    bool FTerminated = false;
    int FDepth = 0;
};
