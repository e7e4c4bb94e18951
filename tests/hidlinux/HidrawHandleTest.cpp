// One opening of a hidraw node, on a socket pair in place of the node: report
// ID framing in and out, write errors and their codes, and the reader thread,
// above all its stop while a report waits for the GUI thread.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/hid/linux/HidrawHandle.h"
#include "platform/os/Os.h"
#include "testing/SimMessageLoop.h"
#include "tests/hidlinux/CountedReads.h"
#include "tests/hidlinux/WatchedLoop.h"

#ifdef BRAMVIK_HAVE_QT
#include <QCoreApplication>

#include "platform/qt/QtMessageLoop.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

void SendFromDevice(const NodePair& pair, const Bytes& report)
{
    ASSERT_EQ(::send(pair.Device, report.data(), report.size(), MSG_NOSIGNAL), static_cast<ssize_t>(report.size()));
}

Bytes ReceiveOnDevice(const NodePair& pair)
{
    Bytes buf(256);
    const ssize_t n = ::recv(pair.Device, buf.data(), buf.size(), MSG_DONTWAIT);
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
}

// ---- Framing and writes ---------------------------------------------------

TEST(HidrawFraming, InputGetsAZeroIdOnlyWithoutReportIds)
{
    const Bytes numbered{4, 1, 2, 3};
    EXPECT_EQ(FrameInputReport(numbered.data(), numbered.size(), true), numbered);
    const Bytes bare{1, 2, 3};
    EXPECT_EQ(FrameInputReport(bare.data(), bare.size(), false), (Bytes{0, 1, 2, 3}));
}

// hidraw reads byte 0 as the report number on every write and leaves a 0 off
// the wire itself. The logic always puts its report ID there; a device
// without report IDs must get the 0 instead, or the ID reaches it as data.
// Either way the report goes out in one write of all its bytes.
TEST(HidrawFraming, OutputGoesOutInOneWriteWithTheZeroNumberWithoutReportIds)
{
    SimMessageLoop loop;
    for (bool usesReportIds : {true, false}) {
        SCOPED_TRACE(usesReportIds ? "report IDs" : "no report IDs");
        NodePair pair;
        HidrawHandle handle(loop, pair.Node, usesReportIds);
        Bytes report(64, 0);
        report[0] = 4;
        report[1] = 0;  // a 0 first data byte must survive either way
        report[2] = 6;
        report[63] = 0xEE;
        Bytes expected = report;
        if (!usesReportIds) expected[0] = 0;
        int err = -1;
        ASSERT_TRUE(handle.Write(report.data(), report.size(), err));
        EXPECT_EQ(ReceiveOnDevice(pair), expected);
        EXPECT_TRUE(ReceiveOnDevice(pair).empty()) << "more than one write";
    }
    const Bytes numbered{4, 0, 2};
    EXPECT_EQ(FrameOutputReport(numbered.data(), numbered.size(), true), numbered);
    EXPECT_EQ(FrameOutputReport(numbered.data(), numbered.size(), false), (Bytes{0, 0, 2}));
}

// The code and text that make up the write-error line, e.g.
// "WRITE ERROR: Permission denied (D)".
TEST(HidrawWrite, FailuresKeepTheSystemsCode)
{
    SimMessageLoop loop;
    Bytes report{4, 0, 2, 0, 0, 0, 0, 0};

    // Listed but not writable: what a user without the udev rule gets.
    HidrawHandle noAccess(loop, EACCES);
    EXPECT_FALSE(noAccess.HasReadWriteAccess());
    // An opening whose write the system refuses keeps that refusal's code.
    HidrawHandle refused(loop, ::open("/dev/null", O_RDONLY | O_CLOEXEC), true);

    const struct {
        const char* Name;
        HidrawHandle& Handle;
        int Code;
        const char* Message;
    } cases[] = {
        {"no read-write access", noAccess, EACCES, "Permission denied"},
        {"write refused", refused, EBADF, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int err = 0;
        EXPECT_FALSE(c.Handle.Write(report.data(), report.size(), err));
        EXPECT_EQ(err, c.Code);
        EXPECT_EQ(os::SysErrorMessage(err), c.Message);
    }
    static_assert(EACCES == 0xD, "the write-error line shows this code as D");
}

TEST(HidrawWrite, NoAccessHandleNeverReads)
{
    WatchedLoop<SimMessageLoop> loop;
    HidrawHandle handle(loop, EACCES);
    bool called = false;
    handle.StartReading([&](const std::uint8_t*, std::size_t) { called = true; });
    handle.StopReading();
    loop.ProcessMessages();
    EXPECT_FALSE(called);
    EXPECT_EQ(loop.Posts(), 0);
}

// ---- The claim of a command ----------------------------------------------

// Every program opens the node itself: two openings of one file stand for
// two programs. The claim is flock(2) on each opening's own descriptor.
TEST(HidrawClaim, OneOpeningAtATimeUntilItsReleaseOrClose)
{
    SimMessageLoop loop;
    char path[] = "/tmp/bramvik-claim-XXXXXX";
    const int made = ::mkstemp(path);
    ASSERT_GE(made, 0);
    ::close(made);
    auto first = std::make_unique<HidrawHandle>(loop, ::open(path, O_RDWR | O_CLOEXEC), true);
    HidrawHandle second(loop, ::open(path, O_RDWR | O_CLOEXEC), true);
    ::unlink(path);

    EXPECT_TRUE(first->TryLock());
    EXPECT_TRUE(first->TryLock()) << "a claim held is held again";
    EXPECT_FALSE(second.TryLock());
    first->Unlock();
    EXPECT_TRUE(second.TryLock());
    EXPECT_FALSE(first->TryLock());
    second.Unlock();
    EXPECT_TRUE(first->TryLock());
    first.reset();
    EXPECT_TRUE(second.TryLock()) << "the close of an opening ends its claim";

    // An opening without write access holds nothing and stops nothing: its
    // writes fail with their own error.
    HidrawHandle noAccess(loop, EACCES);
    EXPECT_TRUE(noAccess.TryLock());
    noAccess.Unlock();
}

// ---- The reader thread ----------------------------------------------------

#ifdef BRAMVIK_HAVE_QT
// The programs' own loop. It needs Qt's application object, one for the whole
// test program, made before the first loop.
struct QtApplicationFirst {
    QtApplicationFirst()
    {
        static int argc = 1;
        static char name[] = "bramvik_hidlinux_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
};
class WatchedQtLoop : private QtApplicationFirst, public WatchedLoop<QtMessageLoop> {};

using Loops = ::testing::Types<WatchedLoop<SimMessageLoop>, WatchedQtLoop>;
#else
using Loops = ::testing::Types<WatchedLoop<SimMessageLoop>>;
#endif

template <class Loop>
class HidrawReader : public ::testing::Test {
protected:
    std::unique_ptr<HidrawHandle> Open(bool usesReportIds, HidrawHandle::ReadFunction readFn = {})
    {
        auto h = std::make_unique<HidrawHandle>(loop, pair.Node, usesReportIds, std::move(readFn));
        pair.Node = -1;
        return h;
    }

    HidHandle::ReportHandler Record()
    {
        return [this](const std::uint8_t* data, std::size_t size) { got.emplace_back(data, data + size); };
    }

    Loop loop;
    NodePair pair;
    std::vector<Bytes> got;
};

struct LoopNames {
    template <class T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, WatchedLoop<SimMessageLoop>> ? "SimMessageLoop" : "QtMessageLoop";
    }
};

TYPED_TEST_SUITE(HidrawReader, Loops, LoopNames);

TYPED_TEST(HidrawReader, ReportsArriveInOrderWithTheIdInByteZero)
{
    auto handle = this->Open(true);
    handle->StartReading(this->Record());
    for (std::uint8_t i = 1; i <= 5; ++i) SendFromDevice(this->pair, {4, 1, i, 0, 0, 0, 0, 0});
    ASSERT_TRUE(this->loop.PumpUntil([&] { return this->got.size() >= 5; }));
    handle->StopReading();
    for (std::uint8_t i = 1; i <= 5; ++i) EXPECT_EQ(this->got[i - 1], (Bytes{4, 1, i, 0, 0, 0, 0, 0}));
}

TYPED_TEST(HidrawReader, DeviceWithoutReportIdsGetsAZeroInFront)
{
    auto handle = this->Open(false);
    handle->StartReading(this->Record());
    SendFromDevice(this->pair, {1, 2, 0, 0, 0, 0, 0});
    ASSERT_TRUE(this->loop.PumpUntil([&] { return !this->got.empty(); }));
    EXPECT_EQ(this->got[0], (Bytes{0, 1, 2, 0, 0, 0, 0, 0}));
}

// The release of a device happens on the GUI thread while its reader may be
// blocked handing a report over: stopping must cancel that hand-over instead
// of waiting for it, and the report must never be delivered afterwards. Both
// ways of ending are covered: StopReading and dropping the handle.
TYPED_TEST(HidrawReader, StopWhileADeliveryWaitsNeitherHangsNorDelivers)
{
    for (bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "handle destroyed" : "StopReading");
        NodePair pair;
        auto handle = std::make_unique<HidrawHandle>(this->loop, pair.Node, true);
        int delivered = 0;
        handle->StartReading([&](const std::uint8_t*, std::size_t) { ++delivered; });
        const int before = this->loop.Posts();
        SendFromDevice(pair, {4, 1, 2, 0, 0, 0, 0, 0});
        // The reader has read the report and waits for the GUI thread.
        ASSERT_TRUE(this->loop.WaitForPostsAbove(before));

        if (byDestruction)
            handle.reset();
        else
            handle->StopReading();

        this->loop.ProcessMessages();
        EXPECT_EQ(delivered, 0);
        if (!byDestruction) {
            // And nothing more is read once stopped.
            SendFromDevice(pair, {4, 1, 3, 0, 0, 0, 0, 0});
            EXPECT_FALSE(this->loop.WaitForPostsAbove(this->loop.Posts(), std::chrono::milliseconds(200)));
            this->loop.ProcessMessages();
            EXPECT_EQ(delivered, 0);
        }
    }
}

// A handler may release the device it is being called for; the stop must not
// wait for the very delivery it is inside of, and the report stays readable.
TYPED_TEST(HidrawReader, StopFromInsideTheHandler)
{
    auto handle = this->Open(true);
    Bytes seenAfterStop;
    handle->StartReading([&](const std::uint8_t* data, std::size_t size) {
        handle->StopReading();
        seenAfterStop.assign(data, data + size);
    });
    SendFromDevice(this->pair, {4, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(this->loop.PumpUntil([&] { return !seenAfterStop.empty(); }));
    EXPECT_EQ(seenAfterStop, (Bytes{4, 1, 2, 3, 4, 5, 6, 7}));
}

// A check-in gives the device a fresh object that starts the same opening's
// reader again; reports sent meanwhile are still there to read.
TYPED_TEST(HidrawReader, ReadsAgainAfterAStop)
{
    auto handle = this->Open(true);
    handle->StartReading(this->Record());
    handle->StopReading();
    SendFromDevice(this->pair, {4, 3, 2, 0, 0, 0, 0, 0});
    handle->StartReading(this->Record());
    ASSERT_TRUE(this->loop.PumpUntil([&] { return !this->got.empty(); }));
    EXPECT_EQ(this->got[0], (Bytes{4, 3, 2, 0, 0, 0, 0, 0}));
}

TYPED_TEST(HidrawReader, AFailedReadGoesOnWithTheNext)
{
    std::atomic<int> reads{0};
    auto handle = this->Open(true, [&](int fd, void* buf, std::size_t size) -> ssize_t {
        if (reads++ == 0) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buf, size);
    });
    handle->StartReading(this->Record());
    SendFromDevice(this->pair, {4, 1, 2, 0, 0, 0, 0, 0});
    ASSERT_TRUE(this->loop.PumpUntil([&] { return !this->got.empty(); }));
    EXPECT_GE(reads.load(), 2);
    EXPECT_EQ(this->got[0], (Bytes{4, 1, 2, 0, 0, 0, 0, 0}));
}


// A gone device never reads again, so its reader ends instead of trying every
// 100 ms until the scan releases it: after the hang-up (the other end closed,
// as hidraw does on unplug) or ENODEV there is one read and then none. A
// report that came before the hang-up is still delivered.
TYPED_TEST(HidrawReader, EndsOnAGoneDeviceAfterTheLastReport)
{
    for (bool byEnodev : {false, true}) {
        SCOPED_TRACE(byEnodev ? "read fails with ENODEV" : "other end closed");
        NodePair pair;
        CountedReads reads;
        std::atomic<bool> gone{false};
        auto handle = std::make_unique<HidrawHandle>(
            this->loop, pair.Node, true, reads.Fn([&](int fd, void* buf, std::size_t size) -> ssize_t {
                if (byEnodev && gone) {
                    errno = ENODEV;
                    return -1;
                }
                return ::read(fd, buf, size);
            }));
        std::vector<Bytes> got;
        handle->StartReading([&](const std::uint8_t* data, std::size_t size) { got.emplace_back(data, data + size); });

        SendFromDevice(pair, {4, 1, 2, 0, 0, 0, 0, 0});
        ASSERT_TRUE(this->loop.PumpUntil([&] { return got.size() == 1; }));
        const int before = reads.Count();
        if (byEnodev) {
            gone = true;
            // Something to read, so that the reader reads and gets ENODEV.
            SendFromDevice(pair, {4, 1, 3, 0, 0, 0, 0, 0});
        } else {
            // The last answer, then the unplug.
            SendFromDevice(pair, {4, 3, 0, 0x12, 0, 0, 0, 0});
            ::close(pair.Device);
            pair.Device = -1;
        }
        if (!byEnodev) {
            ASSERT_TRUE(this->loop.PumpUntil([&] { return got.size() == 2; }));
            EXPECT_EQ(got[1], (Bytes{4, 3, 0, 0x12, 0, 0, 0, 0}));
        }
        // The report's read (closed case) and the one that finds the device gone.
        const int last = before + (byEnodev ? 1 : 2);
        while (reads.Count() < last && reads.WaitAbove(reads.Count(), WatchedLoop<SimMessageLoop>::Patience)) {
        }
        ASSERT_EQ(reads.Count(), last);
        // The reader used to try again every 100 ms; five of those go by.
        EXPECT_FALSE(reads.WaitAbove(last, std::chrono::milliseconds(500))) << reads.Count() - last << " more reads";
        this->loop.ProcessMessages();
        EXPECT_EQ(got.size(), byEnodev ? 1u : 2u);
        // Stopping an ended reader, and dropping its handle, are fine.
        handle->StopReading();
        handle.reset();
    }
}

}  // namespace
