// packaging/70-bramvik.rules as udevd applies it (tests/kernel/run installs
// it in the VM): which hidraw nodes it tags `uaccess`, the tag that logind
// turns into the seat user's access. Under usbhid every interface of a USB
// device has the device's ids, so the rule grants every HID interface of a
// device with the programmer's or the CIM device's ids but its boot keyboards
// and mice: the two devices' own nodes are tagged, and so are a composite
// device's keyboard and mouse under the programmer's ids when they are not
// boot interfaces; its boot keyboard and mouse, and other vendors' devices,
// are not.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ReportDescriptors.h"
#include "TestDevices.h"
#include "VmFixture.h"

namespace {

using namespace vmdev;
using namespace vm;

constexpr const char* InstalledRule = "/etc/udev/rules.d/70-bramvik.rules";

// The node's tags from udevd's record of it; none until udevd has handled
// the node and written the record (empty when it has nothing to keep).
std::optional<std::vector<std::string>> UdevTags(const HidrawNode& node)
{
    const std::string dev = ReadTextFile("/sys/class/hidraw/" + node.Name + "/dev");
    if (dev.empty()) return std::nullopt;
    const std::string path = "/run/udev/data/c" + dev;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    const std::vector<std::uint8_t> record = ReadBinaryFile(path);
    std::vector<std::string> tags;
    std::istringstream in(std::string(record.begin(), record.end()));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("G:", 0) == 0) tags.push_back(line.substr(2));
    return tags;
}

// udevd's records of device nodes, for failure messages.
std::string Records()
{
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/run/udev/data", ec))
        if (const std::string name = e.path().filename().string(); name.rfind("c", 0) == 0) {
            // Appended: GCC 12 at -O3 sees a false overlap in "literal" + temporary.
            out += ' ';
            out += name;
        }
    return out;
}

struct NodeCase {
    const char* What;
    std::vector<std::uint8_t> Descriptor;  // tells the interfaces of one device apart
    bool Tagged;
};

class UdevRule : public VmTest {
protected:
    // Plugs the device, waits for one node per case and for udevd to have
    // handled each, checks its tag and removes the device again (the gadget
    // driver has only a few HID functions to give out).
    void Check(std::unique_ptr<KernelHidDevice> device, const std::vector<NodeCase>& cases)
    {
        KernelHidDevice& dev = *device;
        dev.Plug();
        const std::string& uniq = dev.Identity().Serial;
        auto ours = [&] {
            std::vector<HidrawNode> nodes;
            for (HidrawNode& n : ListHidrawNodes())
                if (n.HidUniq == uniq) nodes.push_back(std::move(n));
            return nodes;
        };
        ASSERT_TRUE(PollUntil([&] { return ours().size() == cases.size(); }, NodeTimeoutMs))
            << dev.Identity().Product << ": " << ours().size() << " nodes, not " << cases.size() << "\n"
            << DescribeHidrawNodes();
        const std::vector<HidrawNode> nodes = ours();
        for (const NodeCase& c : cases) {
            SCOPED_TRACE(c.What);
            auto node = std::find_if(nodes.begin(), nodes.end(), [&](const HidrawNode& n) { return n.ReportDescriptor == c.Descriptor; });
            ASSERT_NE(node, nodes.end()) << DescribeHidrawNodes();
            ASSERT_TRUE(PollUntil([&] { return UdevTags(*node).has_value(); }, NodeTimeoutMs))
                << node->DevNode << " (" << ReadTextFile("/sys/class/hidraw/" + node->Name + "/dev")
                << ") has no udev record; records:" << Records();
            const std::vector<std::string> tags = *UdevTags(*node);
            const bool tagged = std::find(tags.begin(), tags.end(), "uaccess") != tags.end();
            std::string all;
            for (const std::string& t : tags) all += " " + t;
            EXPECT_EQ(tagged, c.Tagged) << node->DevNode << " (" << node->HidId << ") tags:" << all;
        }
        device.reset();
        EXPECT_TRUE(PollUntil([&] { return ours().empty(); }, NodeTimeoutMs)) << DescribeHidrawNodes();
    }
};

TEST_F(UdevRule, TagsEveryInterfaceWithTheDevicesIdsButBootKeyboardsAndMiceAndNoOtherVendor)
{
    ASSERT_EQ(::access(InstalledRule, R_OK), 0) << InstalledRule << " is not installed in the VM";
    // One USB device at a time: the VM has one UDC.
    Check(MakeProgrammerGadget("UR0001"), {{"programmer", ProgrammerReportDescriptor(), true}});
    Check(MakeCimGadget("UR0002"), {{"CIM device", CimReportDescriptor(), true}});
    Check(MakeCompositeProgrammerGadget("UR0003"), {
        {"composite: boot keyboard", KeyboardReportDescriptor(), false},
        {"composite: boot mouse", MouseReportDescriptor(), false},
        {"composite: programmer", ProgrammerReportDescriptor(), true},
    });
    // What the ids alone cannot tell apart: a keyboard and a mouse without the
    // boot subclass are granted like the programmer's own interface.
    Check(MakeCompositeNonBootGadget("UR0006"), {
        {"composite: keyboard, subclass 0", KeyboardReportDescriptor(), true},
        {"composite: mouse, subclass 0 protocol 2", MouseReportDescriptor(), true},
        {"composite: programmer", ProgrammerReportDescriptor(), true},
    });
    Check(MakeOtherVendorGadget("UR0004"), {{"other vendor, programmer's shape", ProgrammerReportDescriptor(), false}});
    Check(MakeKeyboard("UR0005"), {{"other vendor's keyboard (uhid)", KeyboardReportDescriptor(), false}});
}

}  // namespace
