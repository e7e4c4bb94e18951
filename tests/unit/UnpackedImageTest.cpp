// The unscrambled image of a container has no name in any folder: nobody can
// plant a link in its place, swap it between unpacking and the blocks, or find
// it left behind after the program was killed.

#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "programmer/Lamps.h"
#include "testing/FileFaults.h"
#include "testing/UnpackedImages.h"
#include "tests/unit/ContainerBuilder.h"
#include "tests/unit/PrivateTempDir.h"
#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The names in a folder that look like an unpacked image of any kind.
std::vector<std::string> ImageNamesIn(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("bramvik-image", 0) == 0) out.push_back(e.path().string());
    return out;
}

template <class Base = ::testing::Test>
class ImageFixture : public ProgrammerFixture<Base> {
protected:
    using ProgrammerFixture<Base>::form;
    using ProgrammerFixture<Base>::kvm;

    void SetUp() override
    {
        ProgrammerFixture<Base>::SetUp();
        // Two candidate folders, so that either one could be the one used.
        ::setenv("TMPDIR", tmp.FileDir().c_str(), 1);
        container = tmp.Write("host.usb", MakeContainer(image));
    }
    // The descriptors hold one image (the window's and the block stream's
    // opening of it), in memory or in the runtime folder without a name.
    void ExpectOneImageHeld(const std::vector<std::string>& held, bool memoryFile) const
    {
        ASSERT_THAT(held, Not(IsEmpty()));
        for (const std::string& h : held) {
            EXPECT_EQ(h, held[0]);
            EXPECT_EQ(h.rfind(memoryFile ? "/memfd:" : tmp.ImageDir() + "/#", 0), 0u) << h;
        }
    }
    // Neither folder holds anything of the image.
    void ExpectNoNames() const
    {
        EXPECT_THAT(tmp.Images(), IsEmpty());
        EXPECT_THAT(ImageNamesIn(tmp.FileDir()), IsEmpty());
    }

    PrivateTempDir tmp;
    std::vector<std::uint8_t> image = ProgrammerFixture<Base>::RandomBytes(5000, 41);
    std::string container;
};

using UnpackedImageTest = ImageFixture<>;

TEST_F(UnpackedImageTest, DuringARunItHasNoNameAndCannotBeChanged)
{
    for (bool memoryFiles : {true, false}) {
        SCOPED_TRACE(memoryFiles ? "memory file" : "O_TMPFILE");
        std::optional<ScopedFileCalls> calls;
        if (!memoryFiles) calls.emplace(NoMemoryFiles());
        std::vector<std::string> held;
        int truncated = -1, written = -1, unlinked = -1;
        kvm->OnBlock(1, KvmAnswer()
                            .Run([&] {
                                ExpectNoNames();
                                held = OpenImageDescriptors();
                                const std::string path = form->TempImageFile();
                                if (!memoryFiles) return;
                                // Sealed: not even this user's other programs
                                // can change it through its descriptor's name.
                                truncated = ::truncate(path.c_str(), 10);
                                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                                written = fd >= 0 ? static_cast<int>(::write(fd, "x", 1)) : -1;
                                if (fd >= 0) ::close(fd);
                                unlinked = ::unlink(path.c_str());
                            })
                            .Normal());
        EXPECT_EQ(form->ProgramFile(form->Image1, container, TargetUsbHost), 0);
        EXPECT_EQ(kvm->Image(TargetUsbHost), image);
        ExpectOneImageHeld(held, memoryFiles);
        if (memoryFiles) {
            EXPECT_EQ(truncated, -1);
            EXPECT_EQ(written, -1);
            EXPECT_EQ(unlinked, -1);
        }
        // The log names the user's file; nothing names the image afterwards.
        EXPECT_EQ(form->TempImageFile(), "");
        EXPECT_THAT(OpenImageDescriptors(), IsEmpty());
        ExpectNoNames();
    }
}

// Without memory files the image is a file made in a folder but never linked
// into it, and it stays so: not even this process can give it a name later.
TEST(UnnamedFallbackFile, CanNeverBeLinkedIntoAFolder)
{
    PrivateTempDir tmp;
    // Through the program's own descriptor, as anyone who reached it would.
    auto link = [&](int fd, const std::string& name) {
        errno = 0;
        const int r = ::linkat(AT_FDCWD, os::OwnDescriptorPath(fd).c_str(), AT_FDCWD, (tmp.FileDir() + "/" + name).c_str(),
                               AT_SYMLINK_FOLLOW);
        return r == 0 ? 0 : errno;
    };
    {
        // The folder's file system makes such files, and one made like it
        // but free to be named does take a name here.
        const os::FileHandle probe(::open(tmp.ImageDir().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!probe) GTEST_SKIP() << "no O_TMPFILE files in " << tmp.ImageDir() << ": " << std::strerror(errno);
        ASSERT_EQ(link(probe.Fd(), "probe"), 0) << "linkat itself does not work here";
    }

    ScopedFileCalls calls(NoMemoryFiles());
    const std::uint8_t bytes[] = {1, 2, 3};
    int error = 0;
    std::string place;
    const os::FileHandle file = os::CreateUnnamedFile(bytes, sizeof bytes, error, place);
    ASSERT_TRUE(file) << place << ": " << std::strerror(error);
    EXPECT_THAT(OpenImageDescriptors(), ElementsAre(StartsWith(tmp.ImageDir() + "/#")));

    EXPECT_EQ(link(file.Fd(), "named"), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(tmp.FileDir() + "/named"));
    EXPECT_THAT(tmp.Images(), IsEmpty());
}

// A process killed in the middle of a run: the image goes with it.
class KilledMidRun : public ImageFixture<::testing::TestWithParam<bool>> {
protected:
    void TearDown() override
    {
        if (FChild > 0) {
            ::kill(FChild, SIGKILL);
            ::waitpid(FChild, nullptr, 0);
        }
        ImageFixture::TearDown();
    }
    pid_t FChild = -1;
};

TEST_P(KilledMidRun, LeavesNoImageAnywhere)
{
    const bool memoryFiles = GetParam();
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    FChild = ::fork();
    ASSERT_GE(FChild, 0);
    if (FChild == 0) {
        // The child runs the row and stops inside its blocks until killed.
        ::close(ready[0]);
        std::optional<ScopedFileCalls> calls;
        if (!memoryFiles) calls.emplace(NoMemoryFiles());
        kvm->OnBlock(2, KvmAnswer().Run([&] {
            const char c = 'x';
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }));
        form->ProgramFile(form->Image1, container, TargetUsbHost);
        ::_exit(1);
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    // A bound for a broken child only; a sound one is there at once.
    const bool reached = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ASSERT_TRUE(reached) << "the child ended before its blocks";

    // Mid-run: the child holds the image, and no folder names it.
    ExpectOneImageHeld(OpenImageDescriptors(FChild), memoryFiles);
    ExpectNoNames();

    ASSERT_EQ(::kill(FChild, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(FChild, &status, 0), FChild);
    FChild = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ExpectNoNames();
}

INSTANTIATE_TEST_SUITE_P(Images, KilledMidRun, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "MemoryFile" : "UnlinkedTmpFile"); });

}  // namespace
