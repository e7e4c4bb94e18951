#pragma once
// Instructions the calling thread runs in user space, from the processor's
// own counter through perf_event_open. Many machines do not let a process
// have it (no counter in a virtual machine, or perf_event_paranoid); then
// Available() is false and Why() says what the system answered.

#include <cstdint>
#include <string>

class InstructionCounter {
public:
    InstructionCounter();
    ~InstructionCounter();
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool Available() const { return FFd >= 0; }
    const std::string& Why() const { return FWhy; }
    // Instructions counted since the counter was opened; 0 when not available.
    std::uint64_t Read() const;

private:
    int FFd = -1;
    std::string FWhy;
};
