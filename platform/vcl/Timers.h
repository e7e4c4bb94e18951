#pragma once
#include <cstdint>

#include "platform/vcl/Controls.h"

class MessageLoop;

// A timer scheduled by the message loop. Enabling an enabled timer changes
// nothing; enabling a disabled one starts a fresh interval. At most one tick is
// pending at a time; a tick is dispatched like any message, also while an
// earlier tick of the same timer still runs beneath a nested pass.
class TTimer : public TComponent {
public:
    TTimer(TComponent* owner, std::string name, MessageLoop& loop);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    std::uint32_t Interval() const { return FInterval; }
    void SetInterval(std::uint32_t ms);

    TNotifyEvent OnTimer;

    // The loop's bookkeeping: bumped whenever the schedule restarts, so that a
    // tick scheduled for an earlier schedule can tell it is stale.
    std::uint64_t Generation() const { return FGeneration; }

    void Tick();

private:
    MessageLoop& FLoop;
    bool FEnabled = true;
    std::uint32_t FInterval = 1000;
    std::uint64_t FGeneration = 0;
};
