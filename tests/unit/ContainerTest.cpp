// Unpacking firmware containers into the temporary image that has no name.

#include <gmock/gmock.h>

#include "platform/vcl/Exceptions.h"
#include "programmer/Container.h"
#include "tests/unit/ContainerBuilder.h"
#include "tests/unit/PrivateTempDir.h"
#include "testing/FileFaults.h"
#include "testing/UnpackedImages.h"
#include "tests/unit/WindowFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Unpacks firmware containers through the form and compares the resulting temporary image with the
// payload that went in. A container is a 16-byte header (two kind bytes, a selector, a length byte
// and twelve key bytes) followed by the scrambled payload. The tests build one, write it to a
// file, unpack it for a target and read back the image the form names. They expect 0 for success,
// -1 for a file without a usable header, kind or key and -2 for a known kind the target does not
// take. One form serves a whole test, so an image from an earlier call is still there for the
// next.
class ContainerTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the window. The member tmp is already constructed by
        // then.
        WindowTest::SetUp();
        Create();
    }

    // Unpacks the bytes as a file for the target.
    int Unpack(int target, const std::vector<std::uint8_t>& file, const std::string& name = "fw.usb")
    {
        return form->UnpackContainer(target, tmp.Write(name, file));
    }
    // Reads the file the form names at this moment, so a result needed for a later comparison must
    // be fetched before the next unpacking.
    std::vector<std::uint8_t> Image() const { return PrivateTempDir::Read(form->TempImageFile()); }

    PrivateTempDir tmp;
};

TEST(ScramblerTest, AddendAdvancesTheCounterBeforeEveryByte)
{
    // A zero payload with key 0 and selector 0 shows the counter itself.
    std::vector<std::uint8_t> zero(5, 0), out(5);
    // The first argument is the key byte, the second the selector the counter starts from.
    UnscramblePayload(0, 0, zero.data(), zero.size(), out.data());
    // The counter grows by 0x47 before each byte and wraps at 8 bits: 0x47, 0x8E, 0xD5, then 0x11C
    // becomes 0x1C, then 0x63.
    EXPECT_THAT(out, ElementsAre(0x47, 0x8E, 0xD5, 0x1C, 0x63));
    // The counter starts at the selector and the key byte is xored into all.
    UnscramblePayload(0xF0, 2, zero.data(), zero.size(), out.data());
    // Starting from 2 the counter runs 0x49, 0x90, 0xD7, 0x1E, 0x65, and each value is xored with
    // 0xF0.
    EXPECT_THAT(out, ElementsAre(0xF0 ^ 0x49, 0xF0 ^ 0x90, 0xF0 ^ 0xD7, 0xF0 ^ 0x1E, 0xF0 ^ 0x65));
}

TEST_F(ContainerTest, KindRulePerTarget)
{
    struct Kind {
        std::uint8_t Hi, Lo;
    };
    const Kind k28{0x00, 0x1C}, k56{0x00, 0x38}, k300{0x01, 0x2C}, swapped{0x1C, 0x00};
    struct Case {
        Kind KindBytes;
        int Target;
        int Expected;
    };
    const Case cases[] = {
        {k28, 0, 0},      {k56, 0, -2},     {k300, 0, -2},    {swapped, 0, -1},
        {k28, 1, 0},      {k56, 1, 0},      {k300, 1, 0},     {swapped, 1, -1},
        {k28, 2, -2},     {k56, 2, -2},     {k300, 2, 0},     {swapped, 2, -1},
        {k28, 3, 0},      {k56, 3, 0},      {k300, 3, 0},     {swapped, 3, -1},
        {k28, 4, -2},     {k56, 4, -2},     {k300, 4, 0},     {swapped, 4, -1},
        {k28, 6, -2},     {k56, 6, -2},     {k300, 6, 0},     {swapped, 6, -1},
        {k28, 9, 0},      {k56, 9, 0},      {k300, 9, 0},     {swapped, 9, -1},
    };
    const auto image = PatternImage(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.KindBytes.Hi) << " " << int(c.KindBytes.Lo)
                                          << ", target " << c.Target);
        ContainerSpec spec;
        spec.KindHigh = c.KindBytes.Hi;
        spec.KindLow = c.KindBytes.Lo;
        const std::string before = form->TempImageFile();
        EXPECT_EQ(Unpack(c.Target, MakeContainer(image, spec)), c.Expected);
        if (c.Expected == 0) {
            EXPECT_EQ(Image(), image);
        } else {
            // A refusal writes nothing and leaves an earlier image alone.
            EXPECT_EQ(form->TempImageFile(), before);
        }
        EXPECT_THAT(tmp.Images(), IsEmpty());
        EXPECT_THAT(OpenImageDescriptors(), SizeIs(form->TempImageFile().empty() ? 0u : 1u));
    }
}

TEST_F(ContainerTest, HeaderOnlyGivesAnEmptyImageWithoutAName)
{
    EXPECT_EQ(Unpack(TargetUsbHost, MakeContainer({})), 0);
    ASSERT_FALSE(form->TempImageFile().empty());
    EXPECT_THAT(Image(), IsEmpty());
    // Reached through the window's own descriptor, from no folder.
    EXPECT_EQ(form->TempImageFile().rfind("/proc/self/fd/", 0), 0u);
    EXPECT_THAT(tmp.Images(), IsEmpty());
    EXPECT_THAT(OpenImageDescriptors(), SizeIs(1u));
    EXPECT_EQ(PrivateTempDir::Mode(form->TempImageFile()), 0600u);
}

TEST_F(ContainerTest, ShortFilesHaveNoHeaderAndWriteNothing)
{
    const auto full = MakeContainer({});
    // 15 is one byte short of the header, the largest size that must still be refused.
    for (std::size_t size : {0u, 1u, 2u, 15u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Unpack(TargetUsbHost, std::vector<std::uint8_t>(full.begin(), full.begin() + size)), -1);
        EXPECT_EQ(form->TempImageFile(), "");
        EXPECT_THAT(tmp.Images(), IsEmpty());
    }
}

TEST_F(ContainerTest, ImageDoesNotDependOnBlockLengthOrUnusedHeaderBits)
{
    // Lengths shorter than, equal to and longer than the payload's pieces;
    // 0 names no block size and is unpacked all the same.
    const auto image = PatternImage(37, 7);
    for (std::uint8_t lengthByte : {0x00, 0x01, 0x07, 0x0F, 0x35, 0xF0}) {
        // The low four bits are 3 in all of these; the high bits differ and must not change the
        // result.
        for (std::uint8_t selectorByte : {0x03, 0xF3, 0x13}) {
            SCOPED_TRACE(::testing::Message() << "length " << int(lengthByte) << ", selector " << int(selectorByte));
            ContainerSpec spec;
            spec.LengthByte = lengthByte;
            spec.SelectorByte = selectorByte;
            ASSERT_EQ(Unpack(TargetOsd, MakeContainer(image, spec)), 0);
            EXPECT_EQ(Image(), image);
        }
    }
    // A payload shorter than one block goes through the remainder alone.
    ContainerSpec spec;
    spec.LengthByte = 15;
    ASSERT_EQ(Unpack(TargetOsd, MakeContainer(PatternImage(4), spec)), 0);
    EXPECT_EQ(Image(), PatternImage(4));
}

TEST_F(ContainerTest, OnlyTheSelectedKeyByteMatters)
{
    const auto image = PatternImage(64, 3);
    // Selectors 0 to 11 are the ones that point into the twelve key bytes of the header.
    for (int s = 0; s < 12; ++s) {
        SCOPED_TRACE(s);
        ContainerSpec a;
        a.SelectorByte = static_cast<std::uint8_t>(s);
        // Starts as a copy and then has the other eleven key bytes inverted. An inverted byte
        // always differs from the original, so using a wrong one would change the image.
        ContainerSpec b = a;
        for (std::size_t i = 0; i < b.KeyArea.size(); ++i)
            if (static_cast<int>(i) != s) b.KeyArea[i] = static_cast<std::uint8_t>(~b.KeyArea[i]);
        auto fileA = MakeContainer(image, a);
        auto fileB = MakeContainer(image, b);
        // Same payload bytes; only the unused key-area bytes differ.
        ASSERT_TRUE(std::equal(fileA.begin() + 16, fileA.end(), fileB.begin() + 16));
        ASSERT_EQ(Unpack(TargetUsbHost, fileA), 0);
        const auto imageA = Image();
        ASSERT_EQ(Unpack(TargetUsbHost, fileB), 0);
        EXPECT_EQ(Image(), imageA);
        // Compared with the original as well, since two equally wrong images would pass the check
        // above.
        EXPECT_EQ(imageA, image);
    }
}

TEST_F(ContainerTest, SelectorPastTheKeyAreaTakesTheFirstPayloadBytes)
{
    // Selector 12 to 15 picks file byte 16 to 19; a file without it has no key.
    for (int s = 12; s < 16; ++s) {
        SCOPED_TRACE(s);
        // Built by hand, because MakeContainer looks the key up with at(), which throws for a
        // selector of 12 or more.
        std::vector<std::uint8_t> file{0x01, 0x2C, static_cast<std::uint8_t>(s), 0x07};
        file.resize(16, 0xEE);
        const std::string before = form->TempImageFile();
        // The key is file byte 4 + s, so the file needs at least 5 + s bytes. For s = 12 just size
        // 16 is too short; for s = 15 the sizes 16 to 19 are.
        for (std::size_t size = 16; size < static_cast<std::size_t>(4 + s + 1); ++size) {
            file.resize(size, 0x5C);
            EXPECT_EQ(Unpack(TargetUsbHost, file), -1) << "size " << size;
            EXPECT_EQ(form->TempImageFile(), before);
        }
        const auto payload = PatternImage(24, static_cast<std::uint32_t>(s));
        // Cuts the file back to the header, dropping the 0x5C filler from the loop above.
        file.resize(16);
        file.insert(file.end(), payload.begin(), payload.end());
        ASSERT_EQ(Unpack(TargetUsbHost, file), 0);
        // The key is taken from the payload as stored, before unscrambling. For s = 14 it is
        // payload byte 2, which is file byte 18.
        const std::uint8_t key = payload[static_cast<std::size_t>(s - 12)];
        std::vector<std::uint8_t> expected(payload.size());
        // The key byte is unscrambled like the rest. Xored with itself it leaves the bare counter:
        // for s = 12 the first image byte is 12 + 0x47 = 0x53.
        for (std::size_t i = 0; i < payload.size(); ++i)
            expected[i] = static_cast<std::uint8_t>(payload[i] ^ key ^ static_cast<std::uint8_t>(s + (i + 1) * 0x47));
        EXPECT_EQ(Image(), expected);
    }
}

TEST_F(ContainerTest, UnpackingTwiceWithTheSameHeaderGivesThePayloadBack)
{
    const auto file = MakeContainer(PatternImage(90, 11));
    ASSERT_EQ(Unpack(TargetUsbHost, file), 0);
    // Scrambling is a xor with a stream that depends on header and position alone, so applying it
    // again under the same header undoes it.
    std::vector<std::uint8_t> again(file.begin(), file.begin() + 16);
    const auto first = Image();
    again.insert(again.end(), first.begin(), first.end());
    ASSERT_EQ(Unpack(TargetUsbHost, again), 0);
    EXPECT_EQ(Image(), std::vector<std::uint8_t>(file.begin() + 16, file.end()));
}

TEST_F(ContainerTest, ExtensionPlaysNoPart)
{
    const auto file = MakeContainer(PatternImage(50, 5));
    ASSERT_EQ(Unpack(TargetOsd, file, "a.usb"), 0);
    const auto viaUsb = Image();
    ASSERT_EQ(Unpack(TargetOsd, file, "a.osd"), 0);
    EXPECT_EQ(Image(), viaUsb);
}

TEST_F(ContainerTest, SecondUnpackingReplacesALongerImage)
{
    ASSERT_EQ(Unpack(TargetUsbHost, MakeContainer(PatternImage(500, 1))), 0);
    const std::string first = form->TempImageFile();
    ASSERT_EQ(Unpack(TargetUsbHost, MakeContainer(PatternImage(20, 2))), 0);
    EXPECT_EQ(Image(), PatternImage(20, 2));
    // The longer image is gone: only the new one is held.
    EXPECT_NE(first, form->TempImageFile());
    EXPECT_THAT(OpenImageDescriptors(), SizeIs(1u));
    EXPECT_THAT(tmp.Images(), IsEmpty());
}

TEST_F(ContainerTest, PlatformErrorsNameThePath)
{
    const std::string missing = tmp.FileDir() + "/missing.usb";
    try {
        form->UnpackContainer(TargetUsbHost, missing);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    // A folder of the name cannot be opened as a container either.
    EXPECT_THROW(form->UnpackContainer(TargetUsbHost, tmp.FileDir()), EFOpenError);

    EXPECT_EQ(form->TempImageFile(), "");
}

TEST_F(ContainerTest, TheImageIsMadeWhereverTheSystemAllows)
{
    // The image needs no folder at all; without memory files, any of the
    // folders will do; only when none takes it the unpacking fails.
    const std::string file = tmp.Write("fw.usb", MakeContainer(PatternImage(10)));
    const std::string nowhere = tmp.FileDir() + "/no-such-folder";
    struct Case {
        const char* Name;
        bool MemoryFiles;
        bool RuntimeDirUsable;
        bool TmpDirUsable;
    };
    const Case cases[] = {
        {"memory file, unusable runtime folder", true, false, false},
        {"no memory files, unusable runtime folder", false, false, true},
        {"no memory files, unusable temporary folder", false, true, false},
        {"no memory files, no usable folder", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ::setenv("XDG_RUNTIME_DIR", c.RuntimeDirUsable ? tmp.ImageDir().c_str() : nowhere.c_str(), 1);
        ::setenv("TMPDIR", c.TmpDirUsable ? tmp.ImageDir().c_str() : nowhere.c_str(), 1);
        ScopedFileCalls calls(c.MemoryFiles ? os::FileCalls{} : NoMemoryFiles());
        if (c.MemoryFiles || c.RuntimeDirUsable || c.TmpDirUsable) {
            ASSERT_EQ(form->UnpackContainer(TargetUsbHost, file), 0);
            EXPECT_EQ(Image(), PatternImage(10));
            EXPECT_EQ(PrivateTempDir::Mode(form->TempImageFile()), 0600u);
            const auto held = OpenImageDescriptors();
            ASSERT_THAT(held, SizeIs(1u));
            EXPECT_EQ(held[0].rfind(c.MemoryFiles ? "/memfd:" : tmp.ImageDir() + "/#", 0), 0u) << held[0];
        } else {
            const std::string before = form->TempImageFile();
            try {
                form->UnpackContainer(TargetUsbHost, file);
                FAIL() << "no error";
            } catch (const EFCreateError& e) {
                // The last place tried.
                EXPECT_EQ(std::string(e.what()), "Cannot create file " + nowhere);
            }
            EXPECT_EQ(form->TempImageFile(), before);
        }
        EXPECT_THAT(tmp.Images(), IsEmpty());
    }
}

}  // namespace
