#pragma once
// Field diagnostics. With BRAMVIK_HID_TRACE=1 in the environment, every report
// written to a hidraw node or read from it, as the node takes or gives it, and
// every udev event about hidraw nodes go to standard error, one line each:
//
//   hid     3.012 out /dev/hidraw0 04 00 02 00 00 00 ...
//   hid     3.015 in  /dev/hidraw0 04 01 02 00 00 00 00 00
//   hid     4.200 out /dev/hidraw0 failed: Permission denied (D)
//   hid     9.480 udev remove /dev/hidraw0 /sys/devices/.../hidraw/hidraw0
//
// (seconds since the trace began). Without the variable there is no trace
// object at all: each place that could trace tests a null pointer and
// nothing else.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class HidTrace {
public:
    enum class Direction { In, Out };
    // One finished line, newline included.
    using Sink = std::function<void(const std::string& line)>;
    // Time since the trace began.
    using Elapsed = std::function<std::chrono::steady_clock::duration()>;

    // Standard error and the time from now on, unless given.
    explicit HidTrace(Sink sink = {}, Elapsed elapsed = {});

    // The process's trace when BRAMVIK_HID_TRACE is 1, else null; the
    // variable is read once.
    static const HidTrace* ForProcess();
    // Whether a value of the variable asks for the trace: only "1" does.
    static bool WantedBy(const char* value);

    // An output report is traced just before it is written, so that it
    // never shows after the answer that it brings.
    void Report(Direction direction, const std::string& node, const std::uint8_t* data, std::size_t size) const;
    // The write of the report traced last for the node failed with error.
    void WriteFailed(const std::string& node, int error) const;
    void UdevEvent(const char* action, const char* devNode, const char* sysPath) const;

private:
    std::string Stamp() const;

    Sink FSink;
    Elapsed FElapsed;
};

// Writes a line to standard error in one write, so that lines from the
// reader, monitor and GUI threads never run into each other.
void WriteStandardError(const std::string& line);
