#pragma once
// Nodes that have just arrived and may not be open to us yet: udev's rules
// grant the user access a moment after the kernel creates the node. A node
// settles once it allows reading and writing or its time is up; until then
// the backend leaves it unlisted instead of settling on read-only too early.
// Not thread-safe; the monitor guards it.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

class SettlingNodes {
public:
    using Clock = std::chrono::steady_clock;

    // About five looks over one second: enough for udev to apply its rules
    // while the system is busy, short enough that a node the user may not
    // open shows up soon as such.
    static constexpr std::chrono::milliseconds SettleTime{1000};
    static constexpr std::chrono::milliseconds CheckInterval{200};

    // Whether the user may read and write the node now.
    using AccessCheck = std::function<bool(const std::string& devNode)>;

    void Added(const std::string& devNode, Clock::time_point now);
    void Removed(const std::string& devNode);
    bool Contains(const std::string& devNode) const { return FNodes.count(devNode) != 0; }
    bool Empty() const { return FNodes.empty(); }

    // Looks at every node due for a look; true when any settled.
    bool Check(Clock::time_point now, const AccessCheck& mayAccess);
    // Time until the next look is due; none when nothing settles.
    std::optional<Clock::duration> NextCheckIn(Clock::time_point now) const;

private:
    struct Node {
        Clock::time_point Deadline;
        Clock::time_point NextCheck;
    };
    std::map<std::string, Node> FNodes;
};
