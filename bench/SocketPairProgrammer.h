#pragma once
// A KVM programmer behind a socket pair in place of its hidraw node: the
// program's side of each opening is the real HidrawHandle with its reader
// thread and Synchronize, the other end is the device. The device either
// says nothing or answers every command report at once with READY, from a
// thread of its own, and notes the moment each answer became readable.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hid/HidBackend.h"

class MessageLoop;

class SocketPairProgrammer : public HidBackend {
public:
    explicit SocketPairProgrammer(MessageLoop& loop);
    ~SocketPairProgrammer() override;
    SocketPairProgrammer(const SocketPairProgrammer&) = delete;
    SocketPairProgrammer& operator=(const SocketPairProgrammer&) = delete;

    // One KVM programmer, always present.
    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidHandle> Open(const HidDeviceInfo& info) override;
    // Nothing is ever plugged or unplugged.
    void SetChangeHandler(std::function<void()>) override {}

    // The device side of the latest opening starts or stops answering.
    void StartAnswering();
    void StopAnswering();
    // Steady-clock nanoseconds just before the latest answer was written.
    std::int64_t LastAnswerWritten() const { return FLastAnswer.load(); }

private:
    void Answer(std::stop_token stop, int fd);
    // Reads away what the program wrote while nobody answered.
    static void Drain(int fd);

    MessageLoop& FLoop;
    std::mutex FMutex;
    // Device ends of every opening; the last one is the current device's.
    std::vector<int> FDeviceFds;
    std::jthread FDevice;
    std::atomic<std::int64_t> FLastAnswer{0};
};

std::int64_t SteadyNanos();
