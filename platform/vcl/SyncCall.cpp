/*
 * Hands a function to another thread through the given post and blocks until it has run or stop is
 * requested. The caller, the posted handler and the stop callback share one state guarded by a
 * mutex, and only a call still Pending can be taken or cancelled.
 */
#include "platform/vcl/SyncCall.h"

namespace {
struct SyncCall {
    enum class State { Pending, Running, Done, Cancelled };
    std::mutex M;
    std::condition_variable Cv;
    State S = State::Pending;
    std::function<void()> Fn;
};
}  // namespace

bool SynchronizeThrough(const std::function<void(std::function<void()>)>& post, std::function<void()> fn,
                        std::stop_token stop)
{
    if (stop.stop_requested()) return false;
    // Shared ownership, because the posted handler may still be queued after the caller has
    // returned.
    auto call = std::make_shared<SyncCall>();
    call->Fn = std::move(fn);
    post([call] {
        {
            std::lock_guard lock(call->M);
            if (call->S != SyncCall::State::Pending) return;
            call->S = SyncCall::State::Running;
        }
        // Done is set in a destructor so that the waiting caller wakes even when Fn throws.
        struct Finish {
            SyncCall& C;
            ~Finish()
            {
                {
                    std::lock_guard lock(C.M);
                    C.S = SyncCall::State::Done;
                }
                C.Cv.notify_all();
            }
        } finish{*call};
        call->Fn();
    });
    // The stopper runs this on its own thread (the GUI thread releasing the
    // device); a call not yet taken is cancelled so it never runs.
    std::stop_callback onStop(stop, [call] {
        {
            std::lock_guard lock(call->M);
            if (call->S == SyncCall::State::Pending) call->S = SyncCall::State::Cancelled;
        }
        call->Cv.notify_all();
    });
    // Locked only after the callback is registered: if stop was already requested, the callback
    // runs at once on this thread and needs the same mutex.
    std::unique_lock lock(call->M);
    call->Cv.wait(lock, [&] {
        return call->S == SyncCall::State::Done || call->S == SyncCall::State::Cancelled || stop.stop_requested();
    });
    return call->S == SyncCall::State::Done;
}
