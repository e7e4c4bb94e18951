// What the backend builds on, checked on the kernel directly: the devices the
// device side makes appear as hidraw nodes with the attributes of real
// hardware, udevd has processed them, and a report makes the round trip with
// the framing each kind of device has. When one of these fails, the fault is
// in the VM's set-up, not in the program.

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ReportDescriptors.h"
#include "TestDevices.h"
#include "testing/SimKvmProgrammer.h"

namespace {

using namespace vmdev;

constexpr int NodeTimeoutMs = 15000;

// One output report written to the node and the first input report read back.
std::vector<std::uint8_t> RoundTrip(const std::string& node, const std::vector<std::uint8_t>& out, std::string& error)
{
    int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "open " + node + ": " + std::strerror(errno);
        return {};
    }
    std::vector<std::uint8_t> in;
    if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
        error = std::string("write: ") + std::strerror(errno);
    } else {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            error = "no input report within 5 s";
        } else {
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) in.assign(buf, buf + n);
            else error = std::string("read: ") + std::strerror(errno);
        }
    }
    ::close(fd);
    return in;
}

std::vector<std::uint8_t> EnableReport(std::uint8_t firstByte, std::size_t size)
{
    std::vector<std::uint8_t> r(size, 0);
    r[0] = firstByte;
    r[1] = 0;  // target
    r[2] = 2;  // enable
    return r;
}

}  // namespace

TEST(KernelFacts, GadgetProgrammerIsAUsbHidrawDeviceLikeRealHardware)
{
    auto dev = MakeProgrammerGadget("KF0001");
    dev->Plug();
    auto node = dev->WaitForNode(NodeTimeoutMs);
    ASSERT_TRUE(node) << "no hidraw node within " << NodeTimeoutMs << " ms; nodes:\n" << DescribeHidrawNodes();

    EXPECT_EQ(node->HidId, "0003:00005E3A:0000FF03");
    // On USB the HID device's name is manufacturer and product joined.
    EXPECT_EQ(node->HidName, std::string(TestManufacturer) + " KVM Switch Programmer");
    EXPECT_EQ(node->HidUniq, "KF0001");
    EXPECT_EQ(node->ReportDescriptor, ProgrammerReportDescriptor());
    ASSERT_TRUE(node->Usb) << "no usb_device parent";
    EXPECT_EQ(node->Usb->IdVendor, "5e3a");
    EXPECT_EQ(node->Usb->IdProduct, "ff03");
    EXPECT_EQ(node->Usb->Manufacturer, TestManufacturer);
    EXPECT_EQ(node->Usb->Product, "KVM Switch Programmer");
    EXPECT_EQ(node->Usb->Serial, "KF0001");

    // With report ID 4 both directions carry the ID in byte 0.
    std::string error;
    auto in = RoundTrip(node->DevNode, EnableReport(4, 64), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(in, SimKvmProgrammer::StatusReport(KvmStatus::Ready));
    auto out = dev->OutputReports();
    ASSERT_EQ(out.size(), 1u) << dev->Describe();
    EXPECT_EQ(out[0], EnableReport(4, 64));
    EXPECT_TRUE(dev->FramingViolations().empty()) << dev->Describe();

    dev->Unplug();
    EXPECT_TRUE(dev->WaitNodeGone(NodeTimeoutMs)) << "the node stayed after the unbind:\n" << DescribeHidrawNodes();
}

TEST(KernelFacts, UhidProgrammerWithoutReportIdsHasNoUsbParentAndKeepsTheNumberByte)
{
    auto dev = MakeProgrammerWithoutIds("KF0002");
    dev->Plug();
    auto node = dev->WaitForNode(NodeTimeoutMs);
    ASSERT_TRUE(node) << "no hidraw node; nodes:\n" << DescribeHidrawNodes();
    EXPECT_EQ(node->HidId, "0006:00005E3A:0000FF03");
    EXPECT_EQ(node->HidName, "KVM Switch Programmer");
    EXPECT_EQ(node->HidUniq, "KF0002");
    EXPECT_FALSE(node->Usb);
    EXPECT_EQ(node->ReportDescriptor, ProgrammerReportDescriptorWithoutIds());

    // Without report IDs a hidraw write is the 0 byte and the report, and uhid
    // hands the device side all of it; the answer comes without an ID byte.
    std::string error;
    auto in = RoundTrip(node->DevNode, EnableReport(0, 64), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(in, (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0}));
    auto out = dev->OutputReports();
    ASSERT_EQ(out.size(), 1u) << dev->Describe();
    EXPECT_EQ(out[0], EnableReport(0, 64));
    EXPECT_TRUE(dev->FramingViolations().empty()) << dev->Describe();
    EXPECT_TRUE(dev->WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.Violations(); }).empty());

    dev->Unplug();
    EXPECT_TRUE(dev->WaitNodeGone(NodeTimeoutMs));
}

TEST(KernelFacts, UdevdHasInitialisedTheNodes)
{
    ASSERT_EQ(::access("/run/udev/control", F_OK), 0) << "udevd does not run";
    auto dev = MakeProgrammerGadget("KF0003");
    dev->Plug();
    auto node = dev->WaitForNode(NodeTimeoutMs);
    ASSERT_TRUE(node);

    // udevd finishes its work on the node a moment after the node appears.
    bool found = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!found && std::chrono::steady_clock::now() < end) {
        udev* u = udev_new();
        udev_enumerate* e = udev_enumerate_new(u);
        udev_enumerate_add_match_subsystem(e, "hidraw");
        udev_enumerate_add_match_is_initialized(e);
        udev_enumerate_scan_devices(e);
        for (udev_list_entry* l = udev_enumerate_get_list_entry(e); l; l = udev_list_entry_get_next(l)) {
            udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(l));
            const char* devnode = d ? udev_device_get_devnode(d) : nullptr;
            if (devnode && node->DevNode == devnode) found = true;
            if (d) udev_device_unref(d);
        }
        udev_enumerate_unref(e);
        udev_unref(u);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(found) << node->DevNode << " is not listed as initialised by libudev";
}
