// Firmware files that fight back: reads that fail or end early, files that are
// not regular files or are swapped for a named pipe as they are opened, files
// far too large. Each row ends before anything is sent, with a clear failure,
// and the window is not left busy; the largest image that is not too large
// goes out whole.

#include <gmock/gmock.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "programmer/Lamps.h"
#include "testing/FileFaults.h"
#include "testing/UnpackedImages.h"
#include "tests/unit/ContainerBuilder.h"
#include "tests/unit/PrivateTempDir.h"
#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

template <class Base = ::testing::Test>
class FileFaultFixture : public ProgrammerFixture<Base> {
protected:
    using ProgrammerFixture<Base>::form;
    using ProgrammerFixture<Base>::kvm;

    // The USB Host row's run of the file.
    int Run(const std::string& path) { return form->ProgramFile(form->Image1, path, TargetUsbHost); }

    void ExpectRed() const { EXPECT_TRUE(form->Image1->Picture() == RedBall()); }
    void ExpectNothingSent() const { EXPECT_THAT(kvm->Commands(), IsEmpty()); }
    // The busy state is over and no image is left, named or held.
    void ExpectIdle() const
    {
        EXPECT_FALSE(form->BreakButton->Visible());
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_TRUE(form->ExtProgButton->Enabled());
        EXPECT_EQ(form->TempImageFile(), "");
        EXPECT_THAT(tmp.Images(), IsEmpty());
        EXPECT_THAT(OpenImageDescriptors(), IsEmpty());
    }

    PrivateTempDir tmp;
};

// --- A read that fails, or a file that gives fewer bytes than its size

struct ReadCase {
    const char* Name;
    const char* File;
    std::size_t After;  // bytes delivered before the fault
    int Error;          // 0: the file ends there
    const char* Shown;  // the code as the log shows it
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

const ReadCase ReadCases[] = {
    {"ContainerFailsAtOnce", "fw.usb", 0, EIO, "5"},
    {"ContainerFailsPartWay", "fw.usb", 4080, EIO, "5"},
    {"ContainerEndsEarly", "fw.usb", 4080, 0, "3D"},
    {"RawImageFailsAtOnce", "fw.bin", 0, EIO, "5"},
    {"RawImageFailsPartWay", "fw.bin", 4080, EIO, "5"},
    {"RawImageEndsEarly", "fw.bin", 4080, 0, "3D"},
};

class ReadFault : public FileFaultFixture<::testing::TestWithParam<ReadCase>> {};

TEST_P(ReadFault, EndsTheRowBeforeAnythingIsSent)
{
    const ReadCase& c = GetParam();
    const auto image = RandomBytes(100000, 5);
    const bool container = TMainForm::IsContainerFile(c.File);
    const std::string path = tmp.Write(c.File, container ? MakeContainer(image) : image);
    const FailingReads reads(path, c.After, c.Error);
    ScopedFileCalls calls(reads.Calls());
    const std::size_t mark = LogMark();

    EXPECT_EQ(Run(path), -2);

    const std::string text = "READ ERROR: " + os::SysErrorMessage(c.Error != 0 ? c.Error : ENODATA) + " (" + c.Shown + ")";
    EXPECT_THAT(LogSince(mark), ElementsAre(text));
    EXPECT_EQ(Status(), text);
    EXPECT_EQ(StatusColor(), clRed);
    EXPECT_GT(reads.Reads(), 0);
    ExpectRed();
    ExpectNothingSent();
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFault, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Files that are not regular files

// Opens the write end of a named pipe if the program is still stuck opening
// its read end after a while, so that a program that blocks fails the test
// instead of hanging it.
class PipeUnblocker {
public:
    explicit PipeUnblocker(std::string fifo)
        : FThread([this, fifo = std::move(fifo)] {
              std::unique_lock lock(FMutex);
              if (FCond.wait_for(lock, std::chrono::seconds(2), [this] { return FDone; })) return;
              FFired = true;
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
          })
    {
    }
    // Whether the program was stuck.
    bool Stop()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FCond.notify_one();
        FThread.join();
        return FFired;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FDone = false;
    bool FFired = false;
    std::thread FThread;
};

using NotARegularFileTest = FileFaultFixture<>;

TEST_F(NotARegularFileTest, IsRefusedAtOnceWithCannotOpen)
{
    const std::string fifo = tmp.FileDir() + "/pipe.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoContainer = tmp.FileDir() + "/pipe.usb";
    ASSERT_EQ(::mkfifo(fifoContainer.c_str(), 0600), 0);
    const std::string linkToFifo = tmp.FileDir() + "/link.usb";
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string linkToDevice = tmp.FileDir() + "/zero.usb";
    ASSERT_EQ(::symlink("/dev/zero", linkToDevice.c_str()), 0);
    // Regular files when the program looks, a pipe when it opens them.
    const std::string swapped = tmp.Write("swapped.bin", std::vector<std::uint8_t>(100, 3));
    const std::string swappedContainer = tmp.Write("swapped.usb", MakeContainer(std::vector<std::uint8_t>(100, 3)));
    struct Case {
        std::string Path;
        std::string Fifo;  // the pipe behind it, if any
        bool PipeAtOpening = false;
    };
    const Case cases[] = {
        {fifo, fifo},
        {fifoContainer, fifoContainer},
        {linkToFifo, fifo},
        {"/dev/null", ""},
        {linkToDevice, ""},
        {swapped, swapped, true},
        {swappedContainer, swappedContainer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        form->ComboBox1->SetText(c.Path);
        form->CheckBox1->SetChecked(true);
        std::optional<ScopedFileCalls> calls;
        if (c.PipeAtOpening) calls.emplace(PipeAtOpening(c.Path));
        PipeUnblocker unblocker(c.Fifo.empty() ? tmp.FileDir() + "/none" : c.Fifo);
        const std::size_t errorsBefore = app.ExceptionMessages().size();
        // As the loop dispatches a click: the error goes to the default handler.
        loop.Dispatch([&] { form->InProgButton->Click(); });
        EXPECT_FALSE(unblocker.Stop()) << "the opening waited for a writer";
        ASSERT_EQ(app.ExceptionMessages().size(), errorsBefore + 1);
        EXPECT_EQ(app.ExceptionMessages().back(), "Cannot open file " + c.Path);
        EXPECT_TRUE(form->InProgButton->Enabled());
        ExpectRed();
        ExpectNothingSent();
        ExpectIdle();
    }
}

// --- A file-size limit below the unpacked image

// The limit's signal would end the program in the middle of the click; the
// write fails instead, and the row ends with the framework's text. Run in a
// child process, whose limit and whose possible death stay its own.
using FileSizeLimitTest = FileFaultFixture<>;

TEST_F(FileSizeLimitTest, AFailedImageWriteEndsTheRowNotTheProgram)
{
    const std::string path = tmp.Write("fw.usb", MakeContainer(RandomBytes(64 * 1024, 9)));
    form->ComboBox1->SetText(path);
    form->CheckBox1->SetChecked(true);
    auto child = [&] {
            const rlimit limit{16 * 1024, 16 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
            // As the loop dispatches a click: the error goes to the default handler.
            loop.Dispatch([&] { form->InProgButton->Click(); });
            const auto& shown = app.ExceptionMessages();
            const bool text = shown.size() == 1 && shown[0].rfind("Cannot create file ", 0) == 0;
            const bool red = form->Image1->Picture() == RedBall();
            const bool usable = form->InProgButton->Enabled() && !form->BreakButton->Visible() && !form->Timer1->Enabled();
            const bool released = form->TempImageFile().empty() && OpenImageDescriptors().empty() && tmp.Images().empty();
            std::fprintf(stderr, "text %d red %d sent %zu usable %d released %d\n", text, red, kvm->Commands().size(), usable,
                         released);
            std::_Exit(text && red && kvm->Commands().empty() && usable && released ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "text 1 red 1 sent 0 usable 1 released 1");
}

// --- Files over the size limit

// The heap in use now, and the most memory the process ever held.
std::int64_t HeapInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}
std::int64_t PeakResidentKiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A file's size against the limit, and for containers the kind rule before
// it: a container of a refused kind ends its row with no text at any size.
struct SizeCase {
    const char* Name;
    const char* File;
    std::int64_t Size;  // of the file
    std::uint8_t KindLow = 0x2C;  // the container's kind: 01 2C (300) or 00 38 (56)
    std::uint8_t KindHigh = 0x01;
    int Result = -1;
    const char* Text = "File is too large.";  // the one line shown, "" for none
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.Name; }

constexpr std::int64_t FourGiB = std::int64_t{4} << 30;
constexpr const char* Programmed = "Program OK";
const SizeCase SizeCases[] = {
    {"RawOneByteOver", "big.bin", MaxImageSize + 1},
    {"Raw4GiB", "huge.bin", FourGiB},
    // A container's image is its size less the 16-byte header.
    {"ContainerOneByteOver", "big.usb", MaxImageSize + 17},
    {"Container4GiB", "huge.usb", FourGiB},
    // The largest image passes the size rule and goes out whole.
    {"RawOfTheLargestImage", "largest.bin", MaxImageSize, 0x2C, 0x01, ResultOk, Programmed},
    {"ContainerOfTheLargestImage", "largest.usb", MaxImageSize + 16, 0x2C, 0x01, ResultOk, Programmed},
    {"RefusedKindSmall", "small.usb", 100, 0x38, 0x00, -2, ""},
    {"RefusedKindOneByteOver", "big.usb", MaxImageSize + 17, 0x38, 0x00, -2, ""},
    {"RefusedKind4GiB", "huge.usb", FourGiB, 0x38, 0x00, -2, ""},
    {"UnknownKind4GiB", "huge.usb", FourGiB, 0x00, 0x1C, -1, ""},
};

class FileSize : public FileFaultFixture<::testing::TestWithParam<SizeCase>> {};

TEST_P(FileSize, TheKindRuleThenTheLimitBeforeThePayloadIsRead)
{
    const SizeCase& c = GetParam();
    const bool container = TMainForm::IsContainerFile(c.File);
    ContainerSpec spec;
    spec.KindHigh = c.KindHigh;
    spec.KindLow = c.KindLow;
    // Sparse: the header where it is a container, zeros after it.
    const std::string path = tmp.Write(c.File, container ? MakeContainer({}, spec) : std::vector<std::uint8_t>{});
    ASSERT_EQ(::truncate(path.c_str(), c.Size), 0);
    if (c.Text == std::string(Programmed)) {
        // 65,536 blocks in virtual time, and the sum checked: a last byte
        // that is not zero must count in it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "\x5A", 1, c.Size - 1), 1);
        ::close(fd);
        std::vector<std::uint8_t> image = PrivateTempDir::Read(path);
        if (container) {
            // Scrambling again unscrambles: the builder's header goes with the file's.
            image = MakeContainer(std::vector<std::uint8_t>(image.begin() + ContainerHeader::Size, image.end()), spec);
            image.erase(image.begin(), image.begin() + ContainerHeader::Size);
        }
        ASSERT_EQ(static_cast<std::int64_t>(image.size()), MaxImageSize);
        const std::size_t mark = LogMark();

        EXPECT_EQ(Run(path), c.Result);

        EXPECT_EQ(LogSince(mark).back(), c.Text);
        EXPECT_EQ(form->ProgramProgressBar->Max(), 65536);
        EXPECT_EQ(kvm->Count(SimKvmProgrammer::WriteBlock), 65536);
        EXPECT_EQ(kvm->Count(SimKvmProgrammer::GetCheckSum), 1);
        EXPECT_TRUE(kvm->Image(TargetUsbHost) == image) << "the chip does not hold the image";
        EXPECT_TRUE(form->Image1->Picture() == GreenBall());
        ExpectIdle();
        return;
    }
    const FailingReads reads(path, std::numeric_limits<std::size_t>::max(), 0);
    ScopedFileCalls calls(reads.Calls());
    const std::size_t mark = LogMark();
    const std::string statusBefore = Status();
    const std::int64_t heapBefore = HeapInUse();
    const std::int64_t peakBefore = PeakResidentKiB();
    const auto t0 = std::chrono::steady_clock::now();

    const int result = Run(path);

    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(result, c.Result);
    // A raw image is not read at all; of a container, the header alone.
    EXPECT_LE(reads.Delivered(), container ? ContainerHeader::Size : 0u);
    if (!container) {
        EXPECT_EQ(reads.Reads(), 0);
    }
    // Generous bounds: reading the file takes seconds and its size in memory.
    EXPECT_LT(took, std::chrono::milliseconds(100));
    EXPECT_LT(HeapInUse() - heapBefore, 64 * 1024);
    EXPECT_LT(PeakResidentKiB() - peakBefore, 64 * 1024);
    if (*c.Text) {
        EXPECT_THAT(LogSince(mark), ElementsAre(c.Text));
        EXPECT_EQ(Status(), c.Text);
        EXPECT_EQ(StatusColor(), clRed);
    } else {
        EXPECT_THAT(LogSince(mark), IsEmpty());
        EXPECT_EQ(Status(), statusBefore);
    }
    ExpectRed();
    ExpectNothingSent();
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSize, ::testing::ValuesIn(SizeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
