#pragma once
// One opening of a hidraw node, on its file descriptor alone: the report
// framing, the write and its error codes, and the reader thread. Nothing here
// needs libudev or a kernel device, so tests run it on a socket pair.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/HidBackend.h"

class HidTrace;
class MessageLoop;

// hidraw hands over reports of a device without report IDs as bare data; the
// logic always expects the ID in byte 0, so those reports get a 0 in front.
std::vector<std::uint8_t> FrameInputReport(const std::uint8_t* data, std::size_t size, bool usesReportIds);
// The other way round: the logic puts its report ID into byte 0 of every
// report, but hidraw reads byte 0 as the report number and a device without
// report IDs has none but 0. Its reports go out with a 0 there, which hidraw
// (usbhid) leaves off the wire, so the device gets its data bytes alone.
std::vector<std::uint8_t> FrameOutputReport(const std::uint8_t* data, std::size_t size, bool usesReportIds);

class HidrawHandle : public HidHandle {
public:
    using ReadFunction = std::function<ssize_t(int fd, void* buf, std::size_t size)>;

    // Takes ownership of fd, opened for reading and writing. readFn stands in
    // for read(2) in tests that need a read to fail.
    HidrawHandle(MessageLoop& loop, int fd, bool usesReportIds, ReadFunction readFn = {});
    // A node that could not be opened for writing: no reader, and every write
    // fails with openError (EACCES when permission was refused).
    HidrawHandle(MessageLoop& loop, int openError);
    ~HidrawHandle() override;

    HidrawHandle(const HidrawHandle&) = delete;
    HidrawHandle& operator=(const HidrawHandle&) = delete;

    // Traces every report under the node's name from now on; call before
    // the reader starts. No trace (null) costs a test of the pointer.
    void SetTrace(const HidTrace* trace, std::string node);

    bool HasReadWriteAccess() const override { return FFd >= 0; }
    bool Write(const std::uint8_t* data, std::size_t size, int& err) override;
    // The reader ends by itself once the device is gone (the node hangs up
    // or says ENODEV); a stop or the next scan's release then only joins it.
    void StartReading(ReportHandler onReport) override;
    void StopReading() override;
    // flock(2) on this opening's own descriptor: every program opens the node
    // itself, so another program's claim shows as EWOULDBLOCK.
    bool TryLock() override;
    void Unlock() override;

    // The reader's wait for the node, and its pause after a failed read.
    static constexpr int PollTimeoutMs = 100;
    // Room for the largest report hidraw passes on.
    static constexpr std::size_t ReadBufferSize = 16384;

private:
    void ReadLoop(std::stop_token stop, int wakeFd, std::shared_ptr<const ReportHandler> onReport);

    MessageLoop& FLoop;
    int FFd = -1;
    int FOpenError = 0;
    bool FUsesReportIds = false;
    ReadFunction FRead;
    const HidTrace* FTrace = nullptr;
    std::string FNode;
    std::jthread FReader;
    int FWakeFd = -1;
};
