// BRAMVIK_HID_TRACE on a real run: the programmer plugged in while the
// program runs, one raw image programmed, the programmer unplugged. Every
// report the device got and every answer it sent shows in the trace in its
// order, as do udevd's add and remove of the node. The trace goes to the
// console for the record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "TestDevices.h"
#include "VmFixture.h"
#include "platform/hid/linux/HidTrace.h"

namespace {

using namespace vmdev;
using namespace vm;

class Trace : public VmTest {
protected:
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(FMutex);
        return FLines;
    }
    // The lines of one kind, without their time stamps.
    std::vector<std::string> Untimed(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const std::string& l : Lines()) {
            const std::size_t at = l.find(' ', l.find_first_not_of(' ', 4));
            if (at == std::string::npos) continue;
            std::string rest = l.substr(at + 1);
            if (!rest.empty() && rest.back() == '\n') rest.pop_back();
            if (rest.rfind(kind, 0) == 0) out.push_back(rest);
        }
        return out;
    }

    HidTrace trace{[this](const std::string& line) {
        std::lock_guard lock(FMutex);
        FLines.push_back(line);
    }};
    TempDir files{"bramvik-vm"};

private:
    std::mutex FMutex;
    std::vector<std::string> FLines;
};

TEST_F(Trace, OneProgrammingRunShowsEveryReportAndTheNodesUdevEvents)
{
    program = std::make_unique<ProgramHarness>(ProgramHarness::Program::Bramvik, &trace);
    ProgramHarness& p = *program;
    p.Start();
    auto& kvm = AddDevice(MakeProgrammerGadget("VM1509"));
    kvm.Plug();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    const auto node = kvm.WaitForNode(NodeTimeoutMs);
    ASSERT_TRUE(node) << Seen();

    // Three blocks: two full ones and one of 38 bytes.
    const std::string file = files.Write("host.bin", RandomImage(150, 41));
    TMainForm& f = p.Form();
    p.ChooseRows(file, "");
    const std::size_t mark = p.Log().size();
    p.Click(f.InProgButton);
    ASSERT_EQ(p.LogCount("Program OK", mark), 1u) << Seen();
    // An earlier test's device may have left a remove event of its own.
    const std::size_t removesBefore = Untimed("udev remove").size();
    kvm.Unplug();
    ASSERT_TRUE(PollUntil([&] { return Untimed("udev remove").size() > removesBefore; }, NodeTimeoutMs))
        << "no remove event traced";

    std::string all;
    for (const std::string& l : Lines()) all += l;
    std::printf("----- BRAMVIK_HID_TRACE -----\n%s----- end of trace -----\n", all.c_str());

    std::vector<std::string> out, in;
    for (const WireReport& r : kvm.Traffic())
        (r.ToDevice ? out : in)
            .push_back((r.ToDevice ? "out " : "in  ") + node->DevNode + " " +
                       HexBytes(r.Bytes, std::numeric_limits<std::size_t>::max()));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Untimed("out "), out);
    EXPECT_EQ(Untimed("in  "), in);
    // The last two events are this node's add and remove (an earlier test's
    // device may still be going when the program starts).
    const std::vector<std::string> events = Untimed("udev ");
    ASSERT_GE(events.size(), 2u) << all;
    const std::string add = events[events.size() - 2], remove = events.back();
    const std::string added = "udev add " + node->DevNode + " /sys/devices/";
    ASSERT_EQ(add.rfind(added, 0), 0u) << add;
    EXPECT_EQ(remove, "udev remove " + node->DevNode + " " + add.substr(added.size() - std::string("/sys/devices/").size()));
    EXPECT_NE(add.find("/hidraw/" + node->Name), std::string::npos) << add;
    EXPECT_TRUE(kvm.FramingViolations().empty()) << Seen();
}

}  // namespace
