// The hidraw backend's parts that need no device: the sysfs values it reads,
// libudev enumeration and monitoring on this machine, and its handles under
// the HID controller.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/HidController.h"
#include "platform/hid/linux/HidrawHandle.h"
#include "platform/hid/linux/LinuxHidBackend.h"
#include "platform/hid/SystemHidBackend.h"
#include "platform/hid/linux/UdevDevices.h"
#include "platform/os/Os.h"
#include "testing/SimMessageLoop.h"
#include "testing/TempDir.h"
#include "tests/hidlinux/WatchedLoop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Values from sysfs ----------------------------------------------------

TEST(HidId, ParsesBusVendorProduct)
{
    // Each text is bus, vendor and product in hex, split by colons. Short fields are fine,
    // "0018:1:2" giving 1 and 2, and digits may be of either case. "00015E3A" is refused because
    // 0x15E3A needs 17 bits, and the twelve-digit field is refused although its value would fit.
    const struct {
        const char* Text;
        bool Ok;
        std::uint16_t Vendor, Product;
    } cases[] = {
        {"0003:00005E3A:0000FF03", true, 0x5E3A, 0xFF03},
        {"0003:00000416:00008249", true, 0x0416, 0x8249},
        {"0005:0000046d:0000b010", true, 0x046D, 0xB010},
        {"0018:1:2", true, 1, 2},
        {"0003:00015E3A:0000FF03", false, 0, 0},  // no 16-bit id
        {"0003:00005E3A", false, 0, 0},
        {"0003::0000FF03", false, 0, 0},
        {"0003:5E3G:FF03", false, 0, 0},
        {"0003:000000005E3A:FF03", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::uint16_t vendor = 0, product = 0;
        EXPECT_EQ(ParseHidId(c.Text, vendor, product), c.Ok);
        // The outputs are compared for accepted texts only, so nothing is promised here about what
        // a refused text leaves in them.
        if (c.Ok) {
            EXPECT_EQ(vendor, c.Vendor);
            EXPECT_EQ(product, c.Product);
        }
    }
}

TEST(DeviceStrings, InvalidUtf8BecomesReplacementCharacters)
{
    // One U+FFFD (EF BF BD) replaces each bad byte, not each bad sequence: the two overlong bytes
    // give two, the three surrogate bytes three. "A\xFF" and "B" are separate literals because B
    // is a hex digit and would otherwise be read as part of the escape.
    const struct {
        std::string In, Out;
    } cases[] = {
        {"KVM Programmer", "KVM Programmer"},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"A\xFF" "B", "A\xEF\xBF\xBD" "B"},
        {"\xC3", "\xEF\xBF\xBD"},                           // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.In), c.Out);
}

TEST(DeviceStrings, BcdDevice)
{
    // The digits are kept as hex, so "12ab" becomes 0x12AB. Text that is not hex or is too long
    // gives 0 and no separate error.
    EXPECT_EQ(ParseBcdDevice("0100"), 0x0100);
    EXPECT_EQ(ParseBcdDevice("12ab"), 0x12AB);
    EXPECT_EQ(ParseBcdDevice("zz"), 0);
    EXPECT_EQ(ParseBcdDevice("123456"), 0);
}

TEST(DescriptorFile, ReadsWholeFileAndRefusesOversized)
{
    const TempDir dir("bramvik-hid");
    // 6000 bytes are more than one 4096-byte page, so a reader that stops after a page-sized read
    // fails the comparison.
    Bytes data(6000);
    // The cast wraps at 256, as i = 37 gives 259 and is stored as 3. Neighbouring bytes always
    // differ, so a wrong order shows as well as a wrong length.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string small = dir.Write("small", data);
    const std::string big = dir.Write("big", Bytes(70000, 'x'));

    EXPECT_EQ(ReadDescriptorFile(small), data);
    // An oversized file is refused whole, not cut to a prefix. The result is the same empty vector
    // as for an absent file, so a caller cannot tell the two apart.
    EXPECT_TRUE(ReadDescriptorFile(big).empty());
    EXPECT_TRUE(ReadDescriptorFile(dir.In("absent")).empty());
}

// ---- libudev on this machine ----------------------------------------------

// Whatever hidraw nodes this machine has (often none): each listed one is
// complete, and the backend opens it or says why it cannot.
TEST(LinuxHidBackend, EnumerationSmoke)
{
    SimMessageLoop loop;
    auto backend = CreateSystemHidBackend(loop);
    const std::vector<HidDeviceInfo> devices = backend->Enumerate();
    for (const HidDeviceInfo& d : devices) {
        SCOPED_TRACE(d.Path);
        // rfind with position 0 can match at the start only, which makes this a prefix test. Path
        // is the sysfs path, not the /dev node.
        EXPECT_EQ(d.Path.rfind("/sys/", 0), 0u);
        EXPECT_EQ(ValidUtf8(d.ProductName), d.ProductName);
        auto h = backend->Open(d);
        // A null handle is accepted, since a listed node may be gone by now. The write is tried
        // only on handles without read-write access, so no report goes out to a usable device of
        // this machine.
        if (h && !h->HasReadWriteAccess()) {
            int err = 0;
            std::uint8_t report[2] = {0, 0};
            EXPECT_FALSE(h->Write(report, sizeof report, err));
            EXPECT_NE(err, 0);
        }
    }
    std::cout << "[          ] hidraw nodes here: " << devices.size() << "\n";

    HidDeviceInfo gone;
    gone.Path = "/sys/devices/virtual/hidraw/none/hidraw99";
    EXPECT_EQ(backend->Open(gone), nullptr);
    gone.Path = "/sys/class/mem/null";  // present, but not a hidraw node
    EXPECT_EQ(backend->Open(gone), nullptr);
}

TEST(LinuxHidBackend, MonitorSourceFollowsTheUdevDaemon)
{
    SimMessageLoop loop;
    LinuxHidBackend backend(loop);
    // The daemon's control socket stands for the daemon itself; without it the backend has to name
    // the kernel as its source. Whether the monitor runs is printed but not asserted.
    const bool daemon = ::access("/run/udev/control", F_OK) == 0;
    EXPECT_STREQ(backend.MonitorSource(), daemon ? "udev" : "kernel");
    std::cout << "[          ] monitor " << (backend.MonitorRunning() ? "running" : "not running") << ", source "
              << backend.MonitorSource() << "\n";
    // Going away with the monitor thread running and a handler set.
    backend.SetChangeHandler([] {});
}

// ---- The handles under the HID controller ---------------------------------

// Stands in for LinuxHidBackend's listing: one node opened read-write (a
// socket pair), one that the user may not open.
class TwoNodeBackend : public HidBackend {
public:
    explicit TwoNodeBackend(MessageLoop& loop) : FLoop(loop) {}

    std::vector<HidDeviceInfo> Enumerate() override
    {
        // The order matters: the test checks the devices out by index, 0 for the programmer and 1
        // for the locked one.
        HidDeviceInfo programmer = MakeInfo("/sys/test/hidraw0", 0x5E3A, 0xFF03);
        HidDeviceInfo locked = MakeInfo("/sys/test/hidraw1", 0x0416, 0x8249);
        return {programmer, locked};
    }

    std::unique_ptr<HidHandle> Open(const HidDeviceInfo& info) override
    {
        if (info.Path == "/sys/test/hidraw0") {
            auto h = std::make_unique<HidrawHandle>(FLoop, Pair.Node, true);
            // The handle now owns the descriptor and closes it, while NodePair closes only its
            // Device end. It can be handed over once: a second Open of this path would pass -1.
            Pair.Node = -1;
            return h;
        }
        // This handle is made from an errno value instead of a descriptor; its writes fail with
        // that value, which the test reads back as the last error.
        return std::make_unique<HidrawHandle>(FLoop, EACCES);
    }

    void SetChangeHandler(std::function<void()>) override {}

    NodePair Pair;

private:
    static HidDeviceInfo MakeInfo(const char* path, std::uint16_t vid, std::uint16_t pid)
    {
        HidDeviceInfo i;
        i.Path = path;
        i.VendorID = vid;
        i.ProductID = pid;
        // Both lengths count the report ID: 8 is the ID and 7 data bytes.
        i.InputReportByteLength = 8;
        i.OutputReportByteLength = 64;
        return i;
    }

    MessageLoop& FLoop;
};

TEST(HidrawUnderController, ReadWriteDeviceReadsAndLockedOneExplainsItsWrites)
{
    // Locals are destroyed in reverse order, so the controller goes first, while the backend and
    // the loop it refers to still exist.
    WatchedLoop<SimMessageLoop> loop;
    TwoNodeBackend backend(loop);
    TJvHidDeviceController ctl(nullptr, "HidCtl", loop, backend);
    loop.ProcessMessages();
    ASSERT_EQ(ctl.Count(), 2);

    TJvHidDevice* programmer = ctl.CheckOutByIndex(0);
    TJvHidDevice* locked = ctl.CheckOutByIndex(1);
    ASSERT_NE(programmer, nullptr);
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(programmer->HasReadWriteAccess());
    EXPECT_FALSE(locked->HasReadWriteAccess());

    std::vector<std::pair<int, Bytes>> got;
    auto onData = TJvHidDataEvent::Of([&](TJvHidDevice*, std::uint8_t id, const std::uint8_t* data, std::uint16_t size) {
        got.emplace_back(id, Bytes(data, data + size));
    });
    programmer->SetOnData(onData);
    locked->SetOnData(onData);

    // Byte 0 is the report ID. The handler gets it as a separate argument, so 8 bytes sent arrive
    // as ID 4 and 7 data bytes.
    const Bytes reply{4, 1, 2, 0, 0, 0, 0, 0};
    ASSERT_EQ(::send(backend.Pair.Device, reply.data(), reply.size(), MSG_NOSIGNAL), 8);
    ASSERT_TRUE(loop.PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].first, 4);
    EXPECT_EQ(got[0].second, (Bytes{1, 2, 0, 0, 0, 0, 0}));

    Bytes report(64, 0);
    report[0] = 4;
    EXPECT_TRUE(programmer->WriteFile(report.data(), report.size()));
    // Cleared first, so that the EACCES read below can only come from this write.
    os::SetLastError(0);
    EXPECT_FALSE(locked->WriteFile(report.data(), report.size()));
    EXPECT_EQ(os::GetLastError(), EACCES);
    EXPECT_EQ(os::SysErrorMessage(os::GetLastError()), "Permission denied");

    // Releasing the reading device ends its reader.
    ctl.CheckIn(programmer);
    ctl.CheckIn(locked);
    const Bytes late{4, 1, 3, 0, 0, 0, 0, 0};
    // The send still succeeds, so the node's end is open after the check-in: with that end closed
    // it would fail with EPIPE, and MSG_NOSIGNAL keeps that an error instead of a signal.
    ASSERT_EQ(::send(backend.Pair.Device, late.data(), late.size(), MSG_NOSIGNAL), 8);
    // A post made before Posts() is read would escape this wait; the dispatch and the count of got
    // below catch that case.
    EXPECT_FALSE(loop.WaitForPostsAbove(loop.Posts(), std::chrono::milliseconds(200)));
    loop.ProcessMessages();
    EXPECT_EQ(got.size(), 1u);
}

}  // namespace
