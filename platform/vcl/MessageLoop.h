#pragma once
// The one message loop of the GUI thread. Everything the programs do runs as
// handlers dispatched here; the logic pumps messages in the middle of its work,
// so handlers nest.

#include <cstdint>
#include <exception>
#include <functional>
#include <stop_token>

class TTimer;

class MessageLoop {
public:
    using Handler = std::function<void()>;
    using ExceptionHandler = std::function<void(const std::exception&)>;

    virtual ~MessageLoop() = default;

    // Dispatch every pending message, also those that become pending meanwhile;
    // return as soon as none is pending. Never blocks.
    virtual void ProcessMessages() = 0;
    // Like ProcessMessages, but when nothing is pending first block until
    // something is (a posted message, a due timer tick, a device report).
    virtual void WaitAndProcessMessages() = 0;

    // Queue fn to run on the GUI thread. Post is thread-safe.
    virtual void Post(Handler fn) = 0;
    virtual void PostAfter(std::uint32_t ms, Handler fn) = 0;

    // From another thread: run fn on the GUI thread the next time it retrieves
    // messages, and block until it has run. Returns false, without fn having
    // run or ever running, when stop is requested before the GUI thread took it.
    virtual bool Synchronize(Handler fn, std::stop_token stop) = 0;

    // Milliseconds, wrapping at 2^32.
    virtual std::uint32_t TickCount() = 0;

    // The main loop; Terminate takes effect once control is back in Run.
    virtual void Run() = 0;
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;

    // Timers tell the loop when they start, stop or change interval.
    virtual void TimerChanged(TTimer& timer) = 0;
    virtual void TimerDestroyed(TTimer& timer) = 0;

    void SetExceptionHandler(ExceptionHandler h) { FExceptionHandler = std::move(h); }

    // Runs one handler as a dispatched message: a platform error ends that
    // handler only and goes to the default handler.
    void Dispatch(const Handler& fn);

protected:
    // A timer's tick as a dispatched message.
    static void FireTimer(TTimer& timer);

private:
    ExceptionHandler FExceptionHandler;
};
