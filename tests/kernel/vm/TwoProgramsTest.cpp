// Two programs on one programmer, each a process of its own with its own
// opening of the hidraw node: this one programs the "USB Host" chip, a child
// run of this program (as root, so that it may open the node too) is asked to
// program the "OSD" chip while that run is inside its blocks. The child must
// find the device held and send nothing; once the first run has ended it
// programs normally, without a replug.
//
// The two are kept in step through a socket pair, not by time: the device holds its
// answer to one block of the first run until the child says that its click
// has come back, so the click always falls inside the run.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "TestDevices.h"
#include "VmFixture.h"
#include "platform/hid/linux/HidTrace.h"
#include "platform/vcl/Colors.h"
#include "testing/SimKvmProgrammer.h"

namespace {

using namespace vmdev;
using namespace vm;

constexpr const char* Serial = "VM2020";
constexpr const char* FdVariable = "BRAMVIK_VM_PEER_FD";
constexpr const char* InUse = "KVM Programmer is in use by another program.";

// The images, made alike on both sides from their sizes and seeds. The first
// run's is long (150 blocks), so that it goes on well after the child's turn.
constexpr std::size_t HostSize = 56 * 150;
constexpr std::uint32_t HostSeed = 71;
constexpr std::size_t OsdSize = 56 * 30 + 20;
constexpr std::uint32_t OsdSeed = 72;
// The block of the first run whose answer waits for the child's refused click.
constexpr int HeldBlock = 5;

// The bytes the two processes send each other.
constexpr char Ready = 'R';  // child: connected, its row chosen
constexpr char Go = 'G';     // parent (device side): the first run is inside its blocks, click now
constexpr char Done = 'D';   // child: its click has come back
constexpr char Ended = 'E';  // parent: the first run has ended, click again

// The two ends of the processes' channel; a socket pair, so that a byte for a
// process that has ended is an error, not SIGPIPE.
struct Channel {
    int Ours = -1, Theirs = -1;
    Channel()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            Ours = fds[0];
            Theirs = fds[1];
        }
    }
    ~Channel()
    {
        Close(Ours);
        Close(Theirs);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    static void Close(int& fd)
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void SendByte(int fd, char c)
{
    while (::send(fd, &c, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// One byte from fd within timeoutMs; 0 when none came or the other side
// closed its end. With a program, its loop runs meanwhile, as its main loop
// would.
char ReceiveByte(int fd, int timeoutMs, ProgramHarness* program = nullptr)
{
    const bool ready = program ? program->RunUntil([fd] { return Readable(fd, 0); }, timeoutMs) : Readable(fd, timeoutMs);
    char c = 0;
    if (!ready || ::read(fd, &c, 1) != 1) return 0;
    return c;
}

std::string Shown(char c)
{
    return c ? std::string(1, c) : std::string("nothing");
}

// A run's commands as the device understood them, block lengths left out.
std::vector<std::string> Commands(const std::vector<SimKvmProgrammer::Received>& received, std::size_t from = 0)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < received.size(); ++i) {
        const std::string& t = received[i].Text;
        out.push_back(received[i].Cmd == SimKvmProgrammer::WriteBlock ? t.substr(0, t.find(" len ")) : t);
    }
    return out;
}

// What one whole run of an image of size bytes into target sends: block 0
// carries the image's size and its first 48 bytes, every further block 56.
std::vector<std::string> OneRun(std::uint8_t target, std::size_t size)
{
    const std::string t = std::to_string(target);
    std::vector<std::string> out{"enable", "init " + t, "chipid " + t};
    const std::size_t blocks = size <= 48 ? 1 : 1 + (size - 48 + 55) / 56;
    for (std::size_t b = 0; b < blocks; ++b) out.push_back("block " + t + " #" + std::to_string(b));
    out.push_back("checksum " + t);
    out.push_back("disable");
    return out;
}

class TwoPrograms : public VmTest {
protected:
    static std::vector<SimKvmProgrammer::Received> Received(KernelHidDevice& kvm)
    {
        return kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.Commands(); });
    }
    static std::vector<std::uint8_t> Chip(KernelHidDevice& kvm, std::uint8_t target)
    {
        return kvm.WithModel<SimKvmProgrammer>([target](SimKvmProgrammer& m) { return m.Image(target); });
    }

    // This side of the test, talking to the child through fd.
    void FirstProgram(KernelHidDevice& kvm, int fd);

    TempDir files{"bramvik-vm"};
    std::atomic<char> FHeldAnswer{0};
};

void TwoPrograms::FirstProgram(KernelHidDevice& kvm, int fd)
{
    ProgramHarness& p = *program;
    TMainForm& f = p.Form();
    const auto hostImage = RandomImage(HostSize, HostSeed);
    p.ChooseRows(files.Write("host.bin", hostImage), "");
    ASSERT_EQ(ReceiveByte(fd, 2 * ConnectTimeoutMs, &p), Ready) << "the child never got ready\n" << Seen();

    // On the device's thread, in the middle of the first run: the child's
    // turn comes now, and the run's answer waits for its end.
    kvm.WithModel<SimKvmProgrammer>([&](SimKvmProgrammer& m) {
        m.OnBlock(HeldBlock, 1, SimKvmProgrammer::Answer()
                                    .Run([this, fd] {
                                        SendByte(fd, Go);
                                        FHeldAnswer = ReceiveByte(fd, 20000);
                                    })
                                    .Normal());
        return 0;
    });

    const std::size_t mark = p.Log().size();
    p.Click(f.InProgButton);
    EXPECT_EQ(FHeldAnswer.load(), Done) << "the child's click did not come back inside the run: "
                                        << Shown(FHeldAnswer.load());

    // Nothing of the child's came between this run's enable and its disable,
    // nor after it.
    EXPECT_EQ(Commands(Received(kvm)), OneRun(TargetUsbHost, HostSize)) << Seen();
    EXPECT_EQ(p.LogCount("Program OK", mark), 1u) << Seen();
    EXPECT_EQ(p.Status(), "Program OK") << Seen();
    EXPECT_TRUE(f.Image1->Picture() == f.Green_Image->Picture()) << "USB Host lamp not green";
    EXPECT_TRUE(SameImage(Chip(kvm, TargetUsbHost), hostImage)) << Seen();
    EXPECT_TRUE(Chip(kvm, TargetOsd).empty()) << "the OSD chip got bytes during the first run";

    // The child's second click, with this program still holding its opening.
    const std::size_t firstRun = Received(kvm).size();
    SendByte(fd, Ended);
    // The child has nothing more to say; its end is the end of its run.
    EXPECT_EQ(ReceiveByte(fd, 30000, &p), 0);
    EXPECT_EQ(Commands(Received(kvm), firstRun), OneRun(TargetOsd, OsdSize)) << Seen();
    EXPECT_TRUE(SameImage(Chip(kvm, TargetOsd), RandomImage(OsdSize, OsdSeed))) << Seen();
    EXPECT_TRUE(SameImage(Chip(kvm, TargetUsbHost), hostImage)) << Seen();
}

TEST_F(TwoPrograms, ASecondProgramIsRefusedDuringARunAndProgramsAfterIt)
{
    auto& kvm = AddDevice(MakeProgrammerGadget(Serial));
    kvm.Plug();
    ProgramHarness& p = StartProgram();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();

    Channel channel;
    ASSERT_GE(channel.Ours, 0);
    ChildProcess child(ChildProcess::Role::Root, "SecondProcessTwoPrograms.*",
                       {std::string(FdVariable) + "=" + std::to_string(channel.Theirs)}, {channel.Theirs});
    ASSERT_EQ(child.StartError(), "");
    Channel::Close(channel.Theirs);

    FirstProgram(kvm, channel.Ours);
    // Whatever happened above, the child's waits end now.
    Channel::Close(channel.Ours);
    const ChildResult result = child.Wait(30000);
    std::printf("----- second program -----\n%s----- end of second program -----\n", result.Output.c_str());
    EXPECT_EQ(result.ExitCode, 0) << "the second program's test failed; its output is above";
    EXPECT_NE(result.Output.find("[  PASSED  ] 1 test."), std::string::npos) << "the second program ran no test";
}

// Runs only in the child: the second program.
TEST(SecondProcessTwoPrograms, FindsTheProgrammerHeldThenProgramsTheOsdChip)
{
    const char* fdText = std::getenv(FdVariable);
    ASSERT_NE(fdText, nullptr);
    const int fd = std::atoi(fdText);

    std::mutex mutex;
    std::vector<std::string> lines;
    HidTrace trace([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    auto sent = [&] {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const std::string& l : lines) n += l.find(" out /dev/") != std::string::npos;
        return n;
    };

    TempDir files{"bramvik-vm"};
    const auto osdImage = RandomImage(OsdSize, OsdSeed);
    ProgramHarness p(ProgramHarness::Program::Bramvik, &trace);
    p.Start();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << p.Describe() << DescribeHidrawNodes();
    TMainForm& f = p.Form();
    p.ChooseRows("", files.Write("osd.bin", osdImage));
    SendByte(fd, Ready);
    ASSERT_EQ(ReceiveByte(fd, 30000, &p), Go) << p.Describe();

    std::size_t mark = p.Log().size();
    p.Click(f.InProgButton);
    const std::size_t sentInside = sent();
    SendByte(fd, Done);
    EXPECT_EQ(sentInside, 0u) << "the second program wrote to the held programmer";
    EXPECT_EQ(p.LogCount(InUse, mark), 1u) << p.Describe();
    EXPECT_EQ(p.LogCount("Program OK", mark), 0u) << p.Describe();
    EXPECT_EQ(p.Status(), InUse) << p.Describe();
    EXPECT_EQ(p.Panel(1), InUse) << p.Describe();
    EXPECT_EQ(f.StatusLabel->FontColor(), clRed);
    EXPECT_TRUE(f.Image5->Picture() == f.Red_Image->Picture()) << "OSD lamp not red";
    EXPECT_TRUE(f.InProgButton->Enabled());

    ASSERT_EQ(ReceiveByte(fd, 30000, &p), Ended) << p.Describe();
    mark = p.Log().size();
    p.Click(f.InProgButton);
    EXPECT_EQ(p.LogCount("Program OK", mark), 1u) << p.Describe();
    EXPECT_EQ(p.LogCount(InUse, mark), 0u) << p.Describe();
    EXPECT_EQ(p.Status(), "Program OK") << p.Describe();
    EXPECT_TRUE(f.Image5->Picture() == f.Green_Image->Picture()) << "OSD lamp not green";
    EXPECT_GT(sent(), 0u);
}

}  // namespace
