#include "platform/qt/QtMessageLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "platform/os/Os.h"
#include "platform/vcl/SyncCall.h"
#include "platform/vcl/Timers.h"

namespace {

QEvent::Type WakeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Counts a running handler, also when a platform error without a handler
// leaves it.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : FDepth(depth) { ++FDepth; }
    ~DepthGuard() { --FDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& FDepth;
};

}  // namespace

// Qt's side of the loop: receives the wake-ups and is the context of the
// timers, so that nothing of ours fires once the loop is gone.
class QtMessageLoop::Receiver : public QObject {
public:
    explicit Receiver(QtMessageLoop& loop) : FLoop(loop) {}

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == WakeEventType()) FLoop.OnWake();
    }

private:
    QtMessageLoop& FLoop;
};

QtMessageLoop::QtMessageLoop() : FReceiver(std::make_unique<Receiver>(*this)) {}

QtMessageLoop::~QtMessageLoop()
{
    FTimers.clear();
    // Takes the pending wake-ups and single-shot timers with it.
    FReceiver.reset();
}

void QtMessageLoop::Post(Handler fn)
{
    {
        std::lock_guard lock(FQueueMutex);
        FQueue.push_back(std::move(fn));
    }
    // One wake-up per message: a wake-up that finds the queue already drained
    // does nothing, so every queued message always has one on its way.
    QCoreApplication::postEvent(FReceiver.get(), new QEvent(WakeEventType()));
}

void QtMessageLoop::PostAfter(std::uint32_t ms, Handler fn)
{
    if (ms == 0) {
        Post(std::move(fn));
        return;
    }
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, FReceiver.get(),
                       [this, fn = std::move(fn)]() mutable { Post(std::move(fn)); });
}

bool QtMessageLoop::Synchronize(Handler fn, std::stop_token stop)
{
    // On the GUI thread itself there is nobody to wait for.
    if (QThread::currentThread() == FReceiver->thread()) {
        if (stop.stop_requested()) return false;
        DispatchInput(fn);
        return true;
    }
    return SynchronizeThrough([this](Handler h) { Post(std::move(h)); }, std::move(fn), stop);
}

std::uint32_t QtMessageLoop::TickCount()
{
    return os::GetTickCount();
}

std::size_t QtMessageLoop::PendingCount() const
{
    std::lock_guard lock(FQueueMutex);
    return FQueue.size();
}

bool QtMessageLoop::DispatchOne()
{
    Handler fn;
    {
        std::lock_guard lock(FQueueMutex);
        if (FQueue.empty()) return false;
        fn = std::move(FQueue.front());
        FQueue.pop_front();
    }
    DepthGuard depth(FDepth);
    Dispatch(fn);
    return true;
}

void QtMessageLoop::DispatchInput(const Handler& fn)
{
    // Back in the main loop after Terminate: the program is ending.
    if (FTerminated && FDepth == 0) return;
    DepthGuard depth(FDepth);
    Dispatch(fn);
}

void QtMessageLoop::OnWake()
{
    // Terminate stops the main loop before its next message, but a pass
    // nested in a running handler goes on serving that handler.
    if (FTerminated && FDepth == 0) return;
    DispatchOne();
}

void QtMessageLoop::Drain()
{
    while (DispatchOne()) {
    }
}

void QtMessageLoop::ProcessMessages()
{
    // Qt's own events (input, painting, due timers, which queue their ticks),
    // then ours, also those queued meanwhile.
    QCoreApplication::processEvents();
    Drain();
}

void QtMessageLoop::WaitAndProcessMessages()
{
    // A queued message of ours always has its wake-up pending in Qt, so this
    // blocks only while nothing at all is pending.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Drain();
}

void QtMessageLoop::Run()
{
    // The wake-ups dispatch our messages one by one, so a Terminate takes
    // effect before the next one.
    while (!FTerminated) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtMessageLoop::Terminate()
{
    FTerminated = true;
    // A main loop blocked in its wait must see the flag.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(FReceiver->thread())) dispatcher->wakeUp();
}

void QtMessageLoop::TimerChanged(TTimer& timer)
{
    TimerSlot& slot = FTimers[&timer];
    if (!slot.Timer) {
        slot.Timer = std::make_unique<QTimer>();
        slot.Timer->setTimerType(Qt::PreciseTimer);
        slot.Serial = FNextSerial++;
        TTimer* t = &timer;
        const std::uint64_t serial = slot.Serial;
        QObject::connect(slot.Timer.get(), &QTimer::timeout, FReceiver.get(), [this, t, serial] { OnTimeout(t, serial); });
    }
    // A tick still queued from before belongs to the old schedule and is
    // dropped when it comes up; the new schedule may queue its own.
    slot.TickPending = false;
    if (timer.Enabled() && timer.Interval() > 0)
        slot.Timer->start(static_cast<int>(timer.Interval()));  // a fresh interval
    else
        slot.Timer->stop();
}

void QtMessageLoop::TimerDestroyed(TTimer& timer)
{
    FTimers.erase(&timer);
}

void QtMessageLoop::OnTimeout(TTimer* timer, std::uint64_t serial)
{
    auto it = FTimers.find(timer);
    if (it == FTimers.end() || it->second.Serial != serial) return;
    TimerSlot& slot = it->second;
    // Late ticks coalesce: one is waiting already.
    if (slot.TickPending) return;
    slot.TickPending = true;
    const std::uint64_t generation = timer->Generation();
    slot.PendingGeneration = generation;
    Post([this, timer, serial, generation] { RunTick(timer, serial, generation); });
}

void QtMessageLoop::RunTick(TTimer* timer, std::uint64_t serial, std::uint64_t generation)
{
    auto it = FTimers.find(timer);
    // The timer is gone (its address may even be in use by another one).
    if (it == FTimers.end() || it->second.Serial != serial) return;
    TimerSlot& slot = it->second;
    // Free the slot before the handler runs, so that a nested pass inside it
    // can take the next tick.
    if (slot.TickPending && slot.PendingGeneration == generation) slot.TickPending = false;
    if (timer->Generation() != generation || !timer->Enabled()) return;
    FireTimer(*timer);
}
