/*
 * Keeps two times per node, its next look and its deadline, and drops the node from the map once
 * access works or the deadline has come. The caller supplies the clock: it sleeps for NextCheckIn,
 * then calls Check.
 */
#include "platform/hid/linux/SettlingNodes.h"

#include <algorithm>

void SettlingNodes::Added(const std::string& devNode, Clock::time_point now)
{
    // The first look is at once: with the udev daemon's own events the rules
    // have usually been applied already.
    FNodes[devNode] = Node{now + SettleTime, now};
}

void SettlingNodes::Removed(const std::string& devNode)
{
    FNodes.erase(devNode);
}

bool SettlingNodes::Check(Clock::time_point now, const AccessCheck& mayAccess)
{
    bool settled = false;
    for (auto it = FNodes.begin(); it != FNodes.end();) {
        Node& n = it->second;
        if (n.NextCheck > now) {
            ++it;
            continue;
        }
        if (now >= n.Deadline || mayAccess(it->first)) {
            it = FNodes.erase(it);
            settled = true;
            continue;
        }
        // A node added at 0 ms is tried at 0, 200, 400, 600 and 800 and settles at 1000; a late
        // look at 850 is followed by one at 1000, not 1050.
        n.NextCheck = std::min(now + CheckInterval, n.Deadline);
        ++it;
    }
    return settled;
}

std::optional<SettlingNodes::Clock::duration> SettlingNodes::NextCheckIn(Clock::time_point now) const
{
    if (FNodes.empty()) return std::nullopt;
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [name, n] : FNodes) next = std::min(next, n.NextCheck);
    return next > now ? next - now : Clock::duration::zero();
}
