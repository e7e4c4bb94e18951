// A user whom the node's permissions shut out (the VM has the udev rule but
// no logind, so its uaccess tag grants nobody anything):
// the programmer is still listed from sysfs and shown as connected, without
// read-write access, and a command logs why it cannot be written. The check
// runs in a child process of this program that has become "nobody", with
// BRAMVIK_HID_TRACE=1: the report that could not be written and its failure
// show in the trace as the user would send it in.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TestDevices.h"
#include "VmFixture.h"

namespace {

using namespace vmdev;
using namespace vm;

constexpr const char* Serial = "VM0600";

class Permissions : public VmTest {};

// The BRAMVIK_HID_TRACE lines in a process's output, without their time
// stamps ("out /dev/hidraw0 04 00 02 ...").
std::vector<std::string> TraceLines(const std::string& output)
{
    std::vector<std::string> out;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("hid ", 0) != 0) continue;
        const std::size_t stamp = line.find_first_not_of(' ', 4);
        const std::size_t at = stamp == std::string::npos ? std::string::npos : line.find(' ', stamp);
        if (at != std::string::npos) out.push_back(line.substr(at + 1));
    }
    return out;
}

TEST_F(Permissions, AUserWhoMayNotOpenTheNodeSeesTheProgrammerAndItsWriteErrors)
{
    auto& kvm = AddDevice(MakeProgrammerGadget(Serial));
    kvm.Plug();
    auto node = kvm.WaitForNode(NodeTimeoutMs);
    ASSERT_TRUE(node) << Seen();
    // The premise: udevd left the node to root alone.
    struct stat st {};
    ASSERT_EQ(::stat(node->DevNode.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0007, 0u) << node->DevNode << " is open to everyone";

    const ChildResult child = RunUnprivilegedChild("UnprivilegedPermissions.*", 60000, {"BRAMVIK_HID_TRACE=1"});
    // The child's own GoogleTest output, in the record either way.
    std::printf("----- unprivileged child -----\n%s----- end of child -----\n", child.Output.c_str());
    EXPECT_EQ(child.ExitCode, 0) << "the unprivileged child failed; its output is above";
    EXPECT_NE(child.Output.find("[  PASSED  ] 1 test."), std::string::npos) << "the child ran no test";
    EXPECT_TRUE(kvm.OutputReports().empty()) << "a report reached the device:\n" << Seen();

    // The one command of the run, the enable, as it would have gone out
    // (report ID 4, command 2, zeros up to the 64 bytes), then why it did not.
    std::string enable = "04 00 02";
    for (int i = 3; i < 64; ++i) enable += " 00";
    const std::vector<std::string> expected{
        "out " + node->DevNode + " " + enable,
        "out " + node->DevNode + " failed: Permission denied (D)",
    };
    EXPECT_EQ(TraceLines(child.Output), expected);
}

// Runs only in the child, as nobody.
class UnprivilegedPermissions : public ::testing::Test {};

TEST_F(UnprivilegedPermissions, ListedWithoutReadWriteAccessAndWritesFail)
{
    ASSERT_EQ(::geteuid(), UnprivilegedId);
    auto node = FindHidrawNode(0x5E3A, 0xFF03, Serial);
    ASSERT_TRUE(node) << DescribeHidrawNodes();
    const int fd = ::open(node->DevNode.c_str(), O_RDONLY);
    ASSERT_LT(fd, 0) << "nobody may open " << node->DevNode;
    EXPECT_EQ(errno, EACCES);

    TempDir files{"bramvik-vm"};
    const std::string file = files.Write("host.bin", RandomImage(200, 31));
    auto p = std::make_unique<ProgramHarness>();
    p->Start();
    ASSERT_TRUE(p->WaitConnected(ConnectTimeoutMs)) << p->Describe() << DescribeHidrawNodes();
    TMainForm& f = p->Form();
    EXPECT_EQ(p->DeviceList(), std::vector<std::string>{std::string("KVM Switch Programmer (Serial=") + Serial + ")"});
    ASSERT_NE(f.Device(), nullptr);
    EXPECT_FALSE(f.Device()->HasReadWriteAccess());
    EXPECT_EQ(f.Device()->Caps().OutputReportByteLength, 64);

    p->ChooseRows(file, "");
    const std::size_t mark = p->Log().size();
    p->Click(f.InProgButton);
    EXPECT_EQ(p->LogCount("WRITE ERROR: Permission denied (D)", mark), 1u) << p->Describe();
    EXPECT_EQ(p->LogCount("Enable Programmer failed : -1", mark), 1u) << p->Describe();
    EXPECT_TRUE(f.Image1->Picture() == f.Red_Image->Picture()) << "USB Host lamp not red";
}

}  // namespace
