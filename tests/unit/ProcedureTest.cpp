// The programming procedure when it succeeds: the block stream an image makes,
// the image sum and size bytes, the chip rule of each entry point, and the
// progress bar.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAreArray;
using A = SimKvmProgrammer::Answer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds the command texts of one successful run: three commands before the blocks, the blocks in
// order, then checksum and disable. Blocks with lengths 52 and 1 on target 4 give "block 4 #0 len
// 52" and "block 4 #1 len 1".
std::vector<std::string> Conversation(int target, const std::vector<std::pair<int, int>>& blocks)
{
    const std::string t = std::to_string(target);
    std::vector<std::string> c = {"enable", "init " + t, "chipid " + t};
    for (auto [no, len] : blocks) c.push_back("block " + t + " #" + std::to_string(no) + " len " + std::to_string(len));
    c.push_back("checksum " + t);
    c.push_back("disable");
    return c;
}

// --- The block stream of images of different sizes

struct StreamCase {
    std::size_t Size;
    std::vector<std::pair<int, int>> Blocks;  // number, data length
    // Expected Max and final Position of the progress bar, which equal the number of blocks: 49
    // bytes make two blocks, so 2.
    int Max;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case shows its size
// instead of a raw byte dump.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.Size << " bytes"; }

// Here full counts block 0 as well, so the loop adds full - 1 blocks of 56, and a rest of 0 adds
// no block. With (53, 40) the result is block 0, blocks 1 to 52 and a last block 53 of 40 bytes.
std::vector<std::pair<int, int>> FullBlocksAndRest(int full, int rest)
{
    std::vector<std::pair<int, int>> b = {{0, 52}};
    for (int i = 1; i < full; ++i) b.push_back({i, 56});
    if (rest > 0) b.push_back({full, rest});
    return b;
}

// The sizes sit on the edges of the split. Block 0 has length 52 because four size bytes precede
// its 48 image bytes; later blocks hold up to 56. So 48 bytes still fit in one block, 49 need a
// second, 104 = 48 + 56 fill two exactly and 105 start a third.
const StreamCase StreamCases[] = {
    {0, {{0, 52}}, 1},
    {10, {{0, 52}}, 1},
    {48, {{0, 52}}, 1},
    {49, {{0, 52}, {1, 1}}, 2},
    {104, {{0, 52}, {1, 56}}, 2},
    {105, {{0, 52}, {1, 56}, {2, 1}}, 3},
    // 1 + 2952 / 56 = 53 full blocks and 40 bytes left
    {3000, FullBlocksAndRest(53, 40), 54},
    {48 + 56 * 20, FullBlocksAndRest(21, 0), 21},
};

class BlockStream : public ProgrammerFixture<::testing::TestWithParam<StreamCase>> {};

TEST_P(BlockStream, EveryByteArrivesInNumberedBlocks)
{
    const StreamCase& c = GetParam();
    const Bytes image = RandomBytes(c.Size, static_cast<std::uint32_t>(c.Size) + 7);
    const std::string path = WriteFile("image.bin", image);
    const std::size_t mark = LogMark();

    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, path), 0);

    EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray(Conversation(4, c.Blocks)));
    EXPECT_EQ(kvm->Image(4), image);
    EXPECT_EQ(kvm->DeclaredSize(4), c.Size);

    // Block 0: the size bytes, up to 48 image bytes, zeros after a short image.
    const Bytes& first = kvm->Written[3];
    // The expected report is zeroed first, so bytes 60 to 63, and the unused image bytes of a
    // short file, are checked to be zero too.
    Bytes want(64, 0);
    want[0] = 4, want[1] = 4, want[2] = 6, want[5] = 52;
    want[8] = static_cast<std::uint8_t>(c.Size >> 24), want[9] = static_cast<std::uint8_t>(c.Size >> 16);
    want[10] = static_cast<std::uint8_t>(c.Size >> 8), want[11] = static_cast<std::uint8_t>(c.Size);
    std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(48, c.Size)), want.begin() + 12);
    EXPECT_EQ(first, want);

    EXPECT_EQ(form->ProgramProgressBar->Max(), c.Max);
    EXPECT_EQ(form->ProgramProgressBar->Position(), c.Max);
    const std::vector<std::string> log = LogSince(mark);
    EXPECT_THAT(log, ElementsAreArray({"Programming...", "Program OK"}));
    EXPECT_EQ(Status(), "Program OK");
    EXPECT_EQ(StatusColor(), clBlue);
    EXPECT_EQ(Panel(1), "Program OK");
}

// GoogleTest requires unique parameter names of letters, digits and underscores, so a size may
// appear just once in the table.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockStream, ::testing::ValuesIn(StreamCases),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.Size); });

// --- Image sum and size bytes

class ProcedureTest : public ProgrammerTest {};

TEST_F(ProcedureTest, TheImageSumWrapsAt16Bits)
{
    const std::string path = WriteFile("ff.bin", Bytes(300, 0xFF));
    EXPECT_EQ(form->FileChecksum(path), 0x2AD4);
    EXPECT_EQ(form->ProgramOsdChip(TargetOsd, path), 0);
    EXPECT_EQ(kvm->ImageSum(TargetOsd), 0x2AD4);

    kvm->On(SimKvmProgrammer::GetCheckSum, A().Value(0xFFFF).Status(KvmStatus::Ready));
    EXPECT_EQ(form->ProgramOsdChip(TargetOsd, path), ResultChecksumMismatch);
    EXPECT_THAT(Log(), ::testing::Contains("Checksum mismatch, File=2AD4, Chip=FFFF"));
}

TEST_F(ProcedureTest, SizeBytesAreTheLengthMostSignificantFirst)
{
    // Filled with 9 so that the zeros for an empty file must have been written by the call.
    std::uint8_t bytes[4] = {9, 9, 9, 9};
    form->FileSizeBytes(WriteFile("empty.bin", {}), bytes);
    EXPECT_THAT(bytes, ElementsAreArray({0, 0, 0, 0}));
    // A sparse file: the length without the disk space.
    const std::string big = WriteFile("big.bin", {});
    ASSERT_EQ(::truncate(big.c_str(), 0x01020304), 0);
    form->FileSizeBytes(big, bytes);
    EXPECT_THAT(bytes, ElementsAreArray({1, 2, 3, 4}));
    EXPECT_EQ(form->FileChecksum(big), 0);
}

// 500 bytes give 1 + 452 / 56 = 9 full blocks and 4 bytes left, so 10 steps; 60 bytes give 48 +
// 12, so 2 steps.
TEST_F(ProcedureTest, TheProgressBarStartsOverAtEachCallThatReachesTheBlocks)
{
    const std::string big = WriteFile("a.bin", RandomBytes(500, 1));
    const std::string small = WriteFile("b.bin", RandomBytes(60, 2));
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, big), 0);
    EXPECT_EQ(form->ProgramProgressBar->Max(), 10);
    EXPECT_EQ(form->ProgramProgressBar->Position(), 10);
    int positionAtBlock0 = -1, maxAtBlock0 = -1;
    // The 2 selects the second sending of block 0, which is the second call's. Reading the bar
    // there shows that it was reset before the first block went out; the -1 start values fail if
    // the callback never runs.
    kvm->OnBlock(0, 2, A().Run([&] {
        positionAtBlock0 = form->ProgramProgressBar->Position();
        maxAtBlock0 = form->ProgramProgressBar->Max();
    }).Normal());
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, small), 0);
    EXPECT_EQ(positionAtBlock0, 0);
    EXPECT_EQ(maxAtBlock0, 2);
    EXPECT_EQ(form->ProgramProgressBar->Position(), 2);
}

// --- The chip rule of each entry point

enum class Entry { UsbHost, Osd, Chip };

struct ChipCase {
    const char* Name;
    Entry Through;
    std::uint8_t Target;
    std::uint16_t ChipId;
    bool Accepted;
};
// Names the case in failure messages.
void PrintTo(const ChipCase& c, std::ostream* os) { *os << c.Name; }

// The expected id depends on entry point and target together: 0x2052 for UsbHost with 4, 0x0050
// for Osd with 2, and 0x2051 for Chip with 5 or 7. The other pairs listed take whatever id is
// read, so target 4 accepts 0x0000 through Chip but refuses 0x2051 through UsbHost.
const ChipCase ChipCases[] = {
    {"UsbHostTarget4Chip2052", Entry::UsbHost, 4, 0x2052, true},
    {"UsbHostTarget4Chip2051", Entry::UsbHost, 4, 0x2051, false},
    {"UsbHostTarget4Chip00AB", Entry::UsbHost, 4, 0x00AB, false},
    {"UsbHostTarget2AnyChip", Entry::UsbHost, 2, 0x9999, true},
    {"OsdTarget2Chip0050", Entry::Osd, 2, 0x0050, true},
    {"OsdTarget2Chip2052", Entry::Osd, 2, 0x2052, false},
    {"OsdTarget4AnyChip", Entry::Osd, 4, 0x0001, true},
    {"ChipTarget5Chip2051", Entry::Chip, 5, 0x2051, true},
    {"ChipTarget5Chip2052", Entry::Chip, 5, 0x2052, false},
    {"ChipTarget7Chip2051", Entry::Chip, 7, 0x2051, true},
    {"ChipTarget7Chip0050", Entry::Chip, 7, 0x0050, false},
    {"ChipTarget6AnyChip", Entry::Chip, 6, 0x1234, true},
    {"ChipTarget4AnyChip", Entry::Chip, 4, 0x0000, true},
    {"ChipTarget2AnyChip", Entry::Chip, 2, 0xFFFF, true},
};

class ChipRule : public ProgrammerFixture<::testing::TestWithParam<ChipCase>> {};

TEST_P(ChipRule, AcceptsOrRefusesTheChip)
{
    const ChipCase& c = GetParam();
    kvm->SetChipId(c.Target, c.ChipId);
    const std::string path = WriteFile("image.bin", RandomBytes(10, 5));
    // 99 is neither of the expected results, so a case that calls no entry point fails.
    int r = 99;
    switch (c.Through) {
    case Entry::UsbHost: r = form->ProgramUsbHostChip(c.Target, path); break;
    case Entry::Osd: r = form->ProgramOsdChip(c.Target, path); break;
    case Entry::Chip: r = form->ProgramChip(c.Target, path); break;
    }
    const std::string t = std::to_string(c.Target);
    if (c.Accepted) {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Log().back(), "Program OK");
        EXPECT_EQ(kvm->Image(c.Target).size(), 10u);
    } else {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", c.ChipId);
        EXPECT_EQ(r, -1);
        // The disable command goes first, so the refusal is the last text shown.
        EXPECT_THAT(kvm->CommandTexts(), ElementsAreArray(std::vector<std::string>{"enable", "init " + t, "chipid " + t, "disable"}));
        EXPECT_EQ(Log().back(), std::string("Incompatible Chip ID: ") + id);
        EXPECT_EQ(Status(), std::string("Incompatible Chip ID: ") + id);
        EXPECT_EQ(StatusColor(), clRed);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ChipRule, ::testing::ValuesIn(ChipCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
