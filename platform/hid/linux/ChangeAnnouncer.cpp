#include "platform/hid/linux/ChangeAnnouncer.h"

#include "platform/vcl/MessageLoop.h"

ChangeAnnouncer::ChangeAnnouncer(MessageLoop& loop) : FLoop(loop), FState(std::make_shared<State>()) {}

ChangeAnnouncer::~ChangeAnnouncer() = default;

void ChangeAnnouncer::SetHandler(std::function<void()> onChange)
{
    FState->Handler = std::move(onChange);
}

void ChangeAnnouncer::Announce()
{
    // While a scan waits on the loop, it covers later announcements too. The
    // flag drops before the scan looks, so an announcement during the scan
    // still gets a scan of its own.
    if (FState->ScanQueued.exchange(true)) return;
    std::weak_ptr<State> weak = FState;
    FLoop.Post([weak] {
        std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        state->ScanQueued = false;
        // A copy: the handler may replace itself.
        if (std::function<void()> handler = state->Handler) handler();
    });
}
