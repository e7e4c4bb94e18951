/*
 * Opens a hardware instruction counter for the calling thread and tries it on a short loop before
 * offering it. A failure in either step leaves FFd at -1 with the reason in FWhy, and Read then
 * returns 0.
 */
#include "bench/InstructionCounter.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

InstructionCounter::InstructionCounter()
{
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // Pid 0 and CPU -1 mean this thread on whichever processor it runs. It counts from here on,
    // since attr.disabled is 0.
    FFd = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (FFd < 0) {
        FWhy = std::string("perf_event_open: ") + std::strerror(errno);
        return;
    }
    // Some hypervisors hand out a counter that never counts.
    volatile unsigned sink = 0;
    const std::uint64_t before = Read();
    // The volatile sink keeps the compiler from removing this loop.
    for (unsigned i = 0; i < 100000; ++i) sink = sink + i;
    if (Read() == before) {
        ::close(FFd);
        FFd = -1;
        FWhy = "perf_event_open: the instruction counter does not count here";
    }
}

InstructionCounter::~InstructionCounter()
{
    if (FFd >= 0) ::close(FFd);
}

std::uint64_t InstructionCounter::Read() const
{
    if (FFd < 0) return 0;
    std::uint64_t value = 0;
    if (::read(FFd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return 0;
    return value;
}
