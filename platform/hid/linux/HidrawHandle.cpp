#include "platform/hid/linux/HidrawHandle.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <stop_token>

#include "platform/hid/linux/HidTrace.h"
#include "platform/vcl/MessageLoop.h"

std::vector<std::uint8_t> FrameInputReport(const std::uint8_t* data, std::size_t size, bool usesReportIds)
{
    std::vector<std::uint8_t> report;
    report.reserve(size + 1);
    if (!usesReportIds) report.push_back(0);
    report.insert(report.end(), data, data + size);
    return report;
}

std::vector<std::uint8_t> FrameOutputReport(const std::uint8_t* data, std::size_t size, bool usesReportIds)
{
    std::vector<std::uint8_t> report(data, data + size);
    if (!usesReportIds && !report.empty()) report[0] = 0;
    return report;
}

HidrawHandle::HidrawHandle(MessageLoop& loop, int fd, bool usesReportIds, ReadFunction readFn)
    : FLoop(loop), FFd(fd), FUsesReportIds(usesReportIds), FRead(std::move(readFn))
{
    if (!FRead) FRead = [](int f, void* buf, std::size_t size) { return ::read(f, buf, size); };
}

HidrawHandle::HidrawHandle(MessageLoop& loop, int openError) : FLoop(loop), FOpenError(openError ? openError : EACCES)
{
}

HidrawHandle::~HidrawHandle()
{
    StopReading();
    if (FFd >= 0) ::close(FFd);
}

void HidrawHandle::SetTrace(const HidTrace* trace, std::string node)
{
    FTrace = trace;
    FNode = std::move(node);
}

bool HidrawHandle::Write(const std::uint8_t* data, std::size_t size, int& err)
{
    if (FFd < 0) {
        err = FOpenError;
        // Never reaches the node; traced all the same, since this is what a
        // user without the udev rule sees fail.
        if (FTrace && data && size) {
            FTrace->Report(HidTrace::Direction::Out, FNode, data, size);
            FTrace->WriteFailed(FNode, err);
        }
        return false;
    }
    if (data == nullptr || size == 0) {
        err = EINVAL;
        return false;
    }
    // One write of the whole report.
    const std::vector<std::uint8_t> report = FrameOutputReport(data, size, FUsesReportIds);
    if (FTrace) FTrace->Report(HidTrace::Direction::Out, FNode, report.data(), report.size());
    ssize_t n;
    do {
        n = ::write(FFd, report.data(), report.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        err = errno;
        if (FTrace) FTrace->WriteFailed(FNode, err);
        return false;
    }
    if (static_cast<std::size_t>(n) != size) {
        // A report is all or nothing; a part of one is of no use to the device.
        err = EIO;
        if (FTrace) FTrace->WriteFailed(FNode, err);
        return false;
    }
    return true;
}

void HidrawHandle::StartReading(ReportHandler onReport)
{
    if (FFd < 0 || !onReport) return;
    StopReading();
    // The wake-up lets a stop end the reader's poll at once instead of at the
    // end of its time-out, so releasing a device does not hold the window up.
    // Without one the time-out alone notices the stop.
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto handler = std::make_shared<const ReportHandler>(std::move(onReport));
    FReader = std::jthread([this, wakeFd = FWakeFd, handler](std::stop_token stop) { ReadLoop(stop, wakeFd, handler); });
}

bool HidrawHandle::TryLock()
{
    if (FFd < 0) return true;
    int r;
    do {
        r = ::flock(FFd, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

void HidrawHandle::Unlock()
{
    if (FFd >= 0) ::flock(FFd, LOCK_UN);
}

void HidrawHandle::StopReading()
{
    if (FReader.joinable()) {
        // The stop also cancels a delivery that waits for the GUI thread, so the
        // join cannot wait on the caller itself.
        FReader.request_stop();
        FReader.join();
    }
    FReader = std::jthread();
    if (FWakeFd >= 0) {
        ::close(FWakeFd);
        FWakeFd = -1;
    }
}

void HidrawHandle::ReadLoop(std::stop_token stop, int wakeFd, std::shared_ptr<const ReportHandler> onReport)
{
    std::stop_callback wake(stop, [wakeFd] {
        if (wakeFd < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    });
    // Waits for the stop only: the pause after a failed read, so that a node
    // that keeps failing (a device being unplugged) does not keep a core busy.
    auto pause = [&] {
        pollfd p{wakeFd, POLLIN, 0};
        ::poll(&p, wakeFd >= 0 ? 1 : 0, PollTimeoutMs);
    };

    std::vector<std::uint8_t> buffer(ReadBufferSize);

    while (!stop.stop_requested()) {
        pollfd fds[2] = {{FFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, PollTimeoutMs);
        if (stop.stop_requested()) break;
        if (ready < 0) {
            if (errno != EINTR) pause();
            continue;
        }
        if (ready == 0 || fds[0].revents == 0) continue;

        // A hang-up still lets a report that came before it be read; the read
        // after it tells that nothing is left.
        const bool hungUp = (fds[0].revents & (POLLHUP | POLLNVAL)) != 0;
        const ssize_t n = FRead(FFd, buffer.data(), buffer.size());
        const int readError = n < 0 ? errno : 0;
        if (n < 0 && (readError == EINTR || (readError == EAGAIN && (fds[0].revents & POLLIN)))) continue;
        if (n <= 0) {
            // A node whose device is gone (hidraw hangs up, then fails every
            // read) never reads again: the reader ends here and the next scan
            // releases the device. Any other failed read is not passed on;
            // the next read may well succeed.
            if (hungUp || readError == ENODEV) break;
            pause();
            continue;
        }
        if (FTrace) FTrace->Report(HidTrace::Direction::In, FNode, buffer.data(), static_cast<std::size_t>(n));
        // The report travels in its own copy: a stop may let this thread go
        // while the GUI thread is still inside the handler with it.
        auto report = std::make_shared<const std::vector<std::uint8_t>>(
            FrameInputReport(buffer.data(), static_cast<std::size_t>(n), FUsesReportIds));
        const bool delivered = FLoop.Synchronize([onReport, report] { (*onReport)(report->data(), report->size()); }, stop);
        if (!delivered) break;
    }
}
