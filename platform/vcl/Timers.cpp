/*
 * Tells the message loop about each real change to a timer's schedule. The generation is raised
 * before the loop is told, so it reads the new value.
 */
#include "platform/vcl/Timers.h"

#include "platform/vcl/MessageLoop.h"

TTimer::TTimer(TComponent* owner, std::string name, MessageLoop& loop)
    : TComponent(owner, std::move(name)), FLoop(loop)
{
    // A new timer is enabled, as the framework's are, and starts counting.
    FLoop.TimerChanged(*this);
}

TTimer::~TTimer()
{
    FEnabled = false;
    ++FGeneration;
    FLoop.TimerDestroyed(*this);
}

void TTimer::SetEnabled(bool v)
{
    if (FEnabled == v) return;
    FEnabled = v;
    ++FGeneration;
    FLoop.TimerChanged(*this);
}

void TTimer::SetInterval(std::uint32_t ms)
{
    if (FInterval == ms) return;
    FInterval = ms;
    ++FGeneration;
    FLoop.TimerChanged(*this);
}

void TTimer::Tick()
{
    // Checked again here because a tick may arrive after the timer was disabled.
    if (FEnabled && OnTimer) OnTimer(this);
}
