/*
 * Runs handlers so that a std::exception goes to the installed handler, or on to the caller when
 * none is set.
 */
#include "platform/vcl/MessageLoop.h"

#include "platform/vcl/Timers.h"

void MessageLoop::Dispatch(const Handler& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        if (FExceptionHandler)
            FExceptionHandler(e);
        else
            throw;
    }
}

void MessageLoop::FireTimer(TTimer& timer)
{
    timer.Tick();
}
