// An image file that changes between the openings that measure it (byte sum,
// size bytes) and the opening its blocks are read from: the run must not send
// blocks that disagree with the size block 0 announces, nor call the result a
// success. The soak found both (an image cut short while enable waited).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using A = SimKvmProgrammer::Answer;

namespace {

struct ShrinkCase {
    const char* Name;
    std::size_t Size;
    std::size_t ZeroTailFrom;  // image bytes from here on are 0
    std::size_t CutTo;
};
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.Name; }

const ShrinkCase ShrinkCases[] = {
    // 160 bytes whose last 56 are zeros, cut to 104: the cut bytes add
    // nothing to the sum, so the chip's checksum agrees with the file's.
    {"ToABlockEndWithTheSameSum", 160, 104, 104},
    // Cut inside a block: the last block would not be the length block 0 announced.
    {"InsideABlock", 300, 300, 130},
    {"ToNothing", 90, 90, 0},
};

class ImageChanged : public ProgrammerFixture<::testing::TestWithParam<ShrinkCase>> {};

TEST_P(ImageChanged, AnImageCutShortBeforeItsBlocksIsNotSent)
{
    const ShrinkCase& c = GetParam();
    std::vector<std::uint8_t> image = RandomBytes(c.Size, 77);
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(c.ZeroTailFrom), image.end(), 0);
    const std::string path = WriteFile("image.bin", image);
    kvm->On(SimKvmProgrammer::Enable, A().Run([&] { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.CutTo)), 0); }).Normal());
    const std::size_t mark = LogMark();

    const int result = form->ProgramUsbHostChip(TargetUsbHost, path);

    EXPECT_EQ(result, -2);
    const std::string text = "READ ERROR: " + os::SysErrorMessage(ENODATA) + " (3D)";
    EXPECT_THAT(LogSince(mark), ElementsAreArray({text}));
    EXPECT_EQ(Status(), text);
    // Nothing of the changed file went out, and the programmer is left disabled.
    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray({"enable", "init 4", "chipid 4", "disable"}));
    EXPECT_THAT(kvm->Image(4), IsEmpty());
    EXPECT_FALSE(kvm->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Shrinks, ImageChanged, ::testing::ValuesIn(ShrinkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
