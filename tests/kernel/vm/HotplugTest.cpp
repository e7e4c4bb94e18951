// Unplugging the programmer in the middle of a run, as the kernel and udevd
// report it: the gadget's UDC unbound while the programmer waits to answer a
// block, and bound again afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "TestDevices.h"
#include "VmFixture.h"
#include "platform/hid/linux/HidrawHandle.h"
#include "testing/SimKvmProgrammer.h"
#include "testing/SimMessageLoop.h"
#include "tests/hidlinux/CountedReads.h"

namespace {

using namespace vmdev;
using namespace vm;

class Hotplug : public VmTest {
protected:
    TempDir files{"bramvik-vm"};
};

TEST_F(Hotplug, UnbindingTheUdcDuringARunStopsItAndRebindingFindsTheProgrammerAgain)
{
    auto& kvm = AddDevice(MakeProgrammerGadget("VM2323"));
    // Block 5 of the image never gets its answer: the device leaves instead.
    kvm.WithModel<SimKvmProgrammer>([&kvm](SimKvmProgrammer& m) {
        m.OnBlock(5, KvmAnswer().Run([&kvm] { kvm.UnplugFromDevice(); }));
        return 0;
    });
    kvm.Plug();
    ProgramHarness& p = StartProgram();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    TMainForm& f = p.Form();

    const auto image = RandomImage(48 + 56 * 20, 21);
    const std::string file = files.Write("host.bin", image);
    p.ChooseRows(file, "");
    const std::size_t mark = p.Log().size();
    p.Click(f.InProgButton);

    ASSERT_TRUE(kvm.WaitUnpluggedByDevice(0)) << "the device never left:\n" << Seen();
    const auto log = p.Log();
    const auto changed = std::find(log.begin() + static_cast<std::ptrdiff_t>(mark), log.end(), "Connection is changed !");
    ASSERT_NE(changed, log.end()) << Seen();
    // The wait in progress ran to its end; the block's retries could not be written.
    EXPECT_NE(std::find(changed, log.end(), "Program Fail"), log.end()) << Seen();
    EXPECT_EQ(p.LogCount("Program OK", mark), 0u) << Seen();
    EXPECT_TRUE(f.Image1->Picture() == f.Red_Image->Picture()) << "USB Host lamp not red";
    EXPECT_FALSE(f.BreakButton->Visible());
    EXPECT_EQ(f.Device(), nullptr);
    const auto sent = kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.CommandTexts(); });
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "block 4 #5 len 56") << "the run went on after the device left";

    // The removal's countdown ends without the programmer.
    ASSERT_TRUE(p.WaitForLogLine("KVM Programmer is not found.", ConnectTimeoutMs, mark)) << Seen();
    EXPECT_FALSE(p.Connected());

    // Bound again: found again, three ticks after the arrival, and it works.
    kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) {
        m.ClearScript();
        return 0;
    });
    p.ResetTicks();
    kvm.Plug();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    EXPECT_EQ(p.CountdownTicks(), 3) << Seen();
    EXPECT_EQ(p.LogCount("QOV KVM Switch Programmer VM2323 is connected."), 2u) << Seen();

    const auto again = RandomImage(500, 22);
    p.Loop().DispatchInput([&] { f.ComboBox1->SetText(files.Write("again.bin", again)); });
    const std::size_t mark2 = p.Log().size();
    p.Click(f.InProgButton);
    EXPECT_EQ(p.LogCount("Program OK", mark2), 1u) << Seen();
    EXPECT_TRUE(SameImage(kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.Image(TargetUsbHost); }), again));
    EXPECT_TRUE(kvm.FramingViolations().empty()) << Seen();
}

// An open node whose device is unplugged hangs up and fails every read from
// then on: its reader makes one more read and ends, instead of trying every
// 100 ms until a scan releases the device (none runs here).
TEST_F(Hotplug, UnpluggingEndsTheReaderOfAnOpenNode)
{
    auto& kvm = AddDevice(MakeProgrammerGadget("VM2324"));
    kvm.Plug();
    auto node = kvm.WaitForNode(NodeTimeoutMs);
    ASSERT_TRUE(node) << Seen();
    const int fd = ::open(node->DevNode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << node->DevNode << ": " << std::strerror(errno);

    SimMessageLoop loop;  // nothing is delivered: the device speaks only when spoken to
    CountedReads reads;
    int lastError = 0;
    HidrawHandle handle(loop, fd, true, reads.Fn([&](int f, void* buf, std::size_t size) {
        const ssize_t n = ::read(f, buf, size);
        lastError = n < 0 ? errno : 0;
        return n;
    }));
    handle.StartReading([](const std::uint8_t*, std::size_t) {});
    EXPECT_FALSE(reads.WaitAbove(0, std::chrono::milliseconds(300))) << "a read while the device was idle";

    kvm.Unplug();
    ASSERT_TRUE(reads.WaitAbove(0, std::chrono::milliseconds(NodeTimeoutMs))) << "no read after the unplug";
    EXPECT_FALSE(reads.WaitAbove(1, std::chrono::milliseconds(500)))
        << reads.Count() << " reads after the unplug; the last failed with " << std::strerror(lastError);
    handle.StopReading();
}

}  // namespace
