/*
 * Turns HID reports, failed writes and udev events into single text lines and hands each one whole
 * to a sink, by default standard error. Every line starts with a stamp taken from the elapsed-time
 * function. No lock is held, so calls from several threads can reach the sink at the same time.
 */
#include "platform/hid/linux/HidTrace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/Os.h"

void WriteStandardError(const std::string& line)
{
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        // May take only part of the line; the loop then goes on with the bytes left.
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Any other failure drops the rest of the line, and the caller is not told.
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

HidTrace::HidTrace(Sink sink, Elapsed elapsed) : FSink(std::move(sink)), FElapsed(std::move(elapsed))
{
    if (!FSink) FSink = WriteStandardError;
    // The start is captured here, so time counts from construction.
    if (!FElapsed) FElapsed = [start = std::chrono::steady_clock::now()] { return std::chrono::steady_clock::now() - start; };
}

bool HidTrace::WantedBy(const char* value)
{
    return value && std::strcmp(value, "1") == 0;
}

const HidTrace* HidTrace::ForProcess()
{
    // Never destroyed: a reader thread may still trace while the process ends.
    static const HidTrace* const trace = WantedBy(std::getenv("BRAMVIK_HID_TRACE")) ? new HidTrace() : nullptr;
    return trace;
}

std::string HidTrace::Stamp() const
{
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(FElapsed()).count();
    char buf[40];
    // 3012 ms splits into 3 and 12; the zero padding makes that 3.012, not 3.12.
    std::snprintf(buf, sizeof buf, "hid %5lld.%03lld ", ms / 1000, ms % 1000);
    return buf;
}

void HidTrace::Report(Direction direction, const std::string& node, const std::uint8_t* data, std::size_t size) const
{
    std::string line = Stamp();
    line += direction == Direction::In ? "in  " : "out ";
    line += node;
    static const char Hex[] = "0123456789ABCDEF";
    line.reserve(line.size() + size * 3 + 48);
    for (std::size_t i = 0; i < size; ++i) {
        line += ' ';
        // High digit first: 0x4A becomes 4A.
        line += Hex[data[i] >> 4];
        line += Hex[data[i] & 0xF];
    }
    line += '\n';
    FSink(line);
}

void HidTrace::WriteFailed(const std::string& node, int error) const
{
    // As the log shows a write error: the system's text and its code.
    FSink(Stamp() + "out " + node + " failed: " + os::SysErrorWithCode(error) + "\n");
}

void HidTrace::UdevEvent(const char* action, const char* devNode, const char* sysPath) const
{
    std::string line = Stamp();
    line += "udev ";
    // Appending a null pointer to a string is undefined, so a placeholder stands in and keeps the
    // fields in place.
    line += action ? action : "?";
    line += ' ';
    line += devNode ? devNode : "-";
    line += ' ';
    line += sysPath ? sysPath : "-";
    line += '\n';
    FSink(line);
}
