// The simulated programmer on its own, driven through a bus handle the way the
// HID controller drives it: what it answers, what it rebuilds and what it
// counts as a violation. The window's tests rely on all three.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"
#include "testing/SimMessageLoop.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;
using K = SimKvmProgrammer;

namespace {

class SimKvmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus.Plug(kvm);
        loop.RunFor(1);
        handle = bus.Open(bus.Enumerate().at(0));
        // Keeps replies and times in step: the report at index i arrived at times[i]. The callback
        // captures this, so the handle must not outlive the fixture.
        handle->StartReading([this](const std::uint8_t* d, std::size_t n) {
            replies.emplace_back(d, d + n);
            times.push_back(loop.Now());
        });
    }

    // A command report as the program builds it: 64 bytes, zero after the fields.
    static Bytes Command(std::uint8_t target, std::uint8_t cmd)
    {
        Bytes r(64, 0);
        r[0] = K::ReportId;
        r[1] = target;
        r[2] = cmd;
        return r;
    }
    static Bytes Block(std::uint8_t target, int no, const Bytes& data)
    {
        Bytes r = Command(target, K::WriteBlock);
        r[3] = static_cast<std::uint8_t>(no >> 8);
        r[4] = static_cast<std::uint8_t>(no);
        r[5] = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), r.begin() + 8);
        return r;
    }
    // Block 0 of an image: four size bytes and the first 48 image bytes.
    static Bytes FirstBlock(std::uint8_t target, const Bytes& image)
    {
        Bytes d(52, 0);
        const auto n = static_cast<std::uint32_t>(image.size());
        d[0] = n >> 24, d[1] = n >> 16, d[2] = n >> 8, d[3] = n;
        std::copy(image.begin(), image.begin() + std::min<std::size_t>(48, image.size()), d.begin() + 4);
        return Block(target, 0, d);
    }
    bool Send(const Bytes& r)
    {
        int err = 0;
        lastErr = 0;
        bool ok = handle->Write(r.data(), r.size(), err);
        lastErr = err;
        return ok;
    }
    // Sends and lets the answer arrive; returns the reports received.
    std::vector<Bytes> Ask(const Bytes& r, std::uint64_t ms = 50)
    {
        replies.clear();
        times.clear();
        Send(r);
        loop.RunFor(ms);
        return replies;
    }
    static Bytes Status(KvmStatus code) { return {4, 1, static_cast<std::uint8_t>(code), 0, 0, 0, 0, 0}; }
    static Bytes Value(std::uint16_t v) { return {4, 3, 0, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 0, 0, 0}; }

    SimMessageLoop loop;
    SimHidBus bus{loop};
    std::shared_ptr<SimKvmProgrammer> kvm = std::make_shared<SimKvmProgrammer>();
    std::unique_ptr<HidHandle> handle;
    std::vector<Bytes> replies;
    std::vector<std::uint64_t> times;
    int lastErr = 0;
};

TEST_F(SimKvmTest, AnswersAWholeRunAndRebuildsTheImage)
{
    Bytes image(130);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    unsigned sum = 0;
    for (auto b : image) sum += b;

    EXPECT_THAT(Ask(Command(0, K::Enable)), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(Command(4, K::Init)), ElementsAre(Status(KvmStatus::Ready)));
    const std::uint64_t sent = loop.Now();
    EXPECT_THAT(Ask(Command(4, K::GetChipId)), ElementsAre(Value(0x2052), Status(KvmStatus::Ready)));
    // The value comes first, after the latency, and the status a pass later.
    EXPECT_THAT(times, ElementsAre(sent + 2, sent + 3));
    EXPECT_THAT(Ask(FirstBlock(4, image)), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(Block(4, 1, Bytes(image.begin() + 48, image.begin() + 104))), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(Block(4, 2, Bytes(image.begin() + 104, image.end()))), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(Command(4, K::GetCheckSum)), ElementsAre(Value(static_cast<std::uint16_t>(sum)), Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(Command(0, K::Disable)), ElementsAre(Status(KvmStatus::Disabled)));

    EXPECT_EQ(kvm->Image(4), image);
    EXPECT_EQ(kvm->DeclaredSize(4), 130u);
    EXPECT_TRUE(kvm->ImageComplete(4));
    EXPECT_THAT(kvm->CommandTexts(), ElementsAre("enable", "init 4", "chipid 4", "block 4 #0 len 52", "block 4 #1 len 56",
                                                 "block 4 #2 len 26", "checksum 4", "disable"));
    EXPECT_THAT(kvm->Violations(), IsEmpty());
}

TEST_F(SimKvmTest, ARepeatedBlockReplacesItsBytes)
{
    Bytes image(60, 0x11);
    Ask(Command(0, K::Enable));
    Ask(Command(2, K::Init));
    Ask(FirstBlock(2, image));
    Ask(Block(2, 1, Bytes(12, 0x22)));
    EXPECT_THAT(Ask(Block(2, 1, Bytes(12, 0x33))), ElementsAre(Status(KvmStatus::Ready)));
    Bytes expected(48, 0x11);
    expected.insert(expected.end(), 12, 0x33);
    EXPECT_EQ(kvm->Image(2), expected);
    EXPECT_THAT(kvm->Violations(), IsEmpty());
}

// --- Storage faults: the chip keeps something else than the block brought,
// and nothing but the checksum it reports shows it.

// The image of these cases: 130 bytes, sent as block 0 (48 bytes), block 1
// (56) and block 2 (26).
Bytes StorageImage()
{
    Bytes image(130);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return image;
}
Bytes Part(const Bytes& b, std::size_t from, std::size_t to)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Flipped(Bytes b, std::size_t at)
{
    b[at] ^= 0xFF;
    return b;
}

struct StorageCase {
    const char* Name;
    int Block;
    KvmStorage How;
    std::size_t Byte;
    bool ResendBlock1;  // block 1 goes out a second time, as after a lost answer
    Bytes Chip;         // what the chip then holds
    std::vector<std::string> Faults;
};
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.Name; }

const Bytes I = StorageImage();
const StorageCase StorageCases[] = {
    {"FlippedByteInBlock1", 1, KvmStorage::FlippedByte, 5, false, Flipped(I, 48 + 5), {"block 4 #1 len 56 byte 5 flipped"}},
    // The byte is counted over block 0's image bytes, not its size bytes.
    {"FlippedByteInBlock0Wraps", 0, KvmStorage::FlippedByte, 50, false, Flipped(I, 2), {"block 4 #0 len 52 byte 2 flipped"}},
    {"FlippedByteInTheLastBlock", 2, KvmStorage::FlippedByte, 25, false, Flipped(I, 129), {"block 4 #2 len 26 byte 25 flipped"}},
    {"Block0Dropped", 0, KvmStorage::Dropped, 0, false, Part(I, 48, 130), {"block 4 #0 len 52 dropped"}},
    {"Block1Dropped", 1, KvmStorage::Dropped, 0, false, Join({Part(I, 0, 48), Part(I, 104, 130)}), {"block 4 #1 len 56 dropped"}},
    {"Block1StoredTwice", 1, KvmStorage::Twice, 0, false, Join({Part(I, 0, 104), Part(I, 48, 130)}), {"block 4 #1 len 56 stored twice"}},
    {"LastBlockStoredTwice", 2, KvmStorage::Twice, 0, false, Join({I, Part(I, 104, 130)}), {"block 4 #2 len 26 stored twice"}},
    // A block sent again replaces what the chip made of it the first time.
    {"DroppedBlockSentAgain", 1, KvmStorage::Dropped, 0, true, I, {"block 4 #1 len 56 dropped"}},
    {"TwiceStoredBlockSentAgain", 1, KvmStorage::Twice, 0, true, I, {"block 4 #1 len 56 stored twice"}},
};

class SimKvmStorage : public SimKvmTest, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(SimKvmStorage, AnswersReadyAndReportsTheSumOfWhatItStored)
{
    const StorageCase& c = GetParam();
    kvm->OnBlock(c.Block, 1, KvmAnswer::Misstores(c.How, c.Byte));
    const auto ready = ElementsAre(Status(KvmStatus::Ready));
    Ask(Command(0, K::Enable));
    Ask(Command(4, K::Init));
    EXPECT_THAT(Ask(FirstBlock(4, I)), ready);
    EXPECT_THAT(Ask(Block(4, 1, Part(I, 48, 104))), ready);
    if (c.ResendBlock1) {
        EXPECT_THAT(Ask(Block(4, 1, Part(I, 48, 104))), ready);
    }
    EXPECT_THAT(Ask(Block(4, 2, Part(I, 104, 130))), ready);

    unsigned sum = 0;
    for (std::uint8_t b : c.Chip) sum += b;
    EXPECT_THAT(Ask(Command(4, K::GetCheckSum)), ElementsAre(Value(static_cast<std::uint16_t>(sum)), Status(KvmStatus::Ready)));
    EXPECT_EQ(kvm->Image(4), c.Chip);
    EXPECT_EQ(kvm->ImageSum(4), static_cast<std::uint16_t>(sum));
    // The stream itself was whole and in order.
    EXPECT_TRUE(kvm->ImageComplete(4));
    EXPECT_EQ(kvm->DeclaredSize(4), 130u);
    EXPECT_THAT(kvm->Violations(), IsEmpty());
    EXPECT_EQ(kvm->StorageFaults(), c.Faults);
}

INSTANTIATE_TEST_SUITE_P(Faults, SimKvmStorage, ::testing::ValuesIn(StorageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SimKvmTest, AStorageFaultWithNothingToStoreChangesNothing)
{
    kvm->OnAnyBlock(KvmAnswer::Misstores(KvmStorage::FlippedByte));
    Ask(Command(0, K::Enable));
    Ask(Command(4, K::Init));
    EXPECT_THAT(Ask(FirstBlock(4, {})), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(kvm->Image(4), IsEmpty());
    EXPECT_TRUE(kvm->ImageComplete(4));
    EXPECT_THAT(kvm->StorageFaults(), IsEmpty());
}

// A storage fault goes with any answer the script gives.
TEST_F(SimKvmTest, AStorageFaultKeepsTheScriptedAnswer)
{
    kvm->OnBlock(0, KvmAnswer().Status(KvmStatus::Ack).Stores(KvmStorage::Dropped));
    Ask(Command(0, K::Enable));
    Ask(Command(4, K::Init));
    EXPECT_THAT(Ask(FirstBlock(4, Bytes(10, 9))), ElementsAre(Status(KvmStatus::Ack)));
    EXPECT_THAT(kvm->Image(4), IsEmpty());
    EXPECT_EQ(kvm->ImageSum(4), 0);
}

TEST_F(SimKvmTest, RecordsWhatTheRealDeviceWouldNotAccept)
{
    Bytes shortReport = Command(0, K::Enable);
    shortReport.resize(63);
    Ask(shortReport);
    Bytes dirty = Command(0, K::Enable);
    dirty[40] = 0x5A;
    Ask(dirty);
    Bytes wrongId = Command(4, K::Init);
    wrongId[0] = 5;
    Ask(wrongId);
    Ask(FirstBlock(4, Bytes(200, 1)));
    // Block 2 before block 1: refused with a failure.
    EXPECT_THAT(Ask(Block(4, 2, Bytes(56, 1))), ElementsAre(Status(KvmStatus::Fail)));
    // Block 1 of the wrong length.
    EXPECT_THAT(Ask(Block(4, 1, Bytes(20, 1))), ElementsAre(Status(KvmStatus::Fail)));
    Ask(Command(4, 7));

    const auto& v = kvm->Violations();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], "enable: report of 63 bytes, the output report length is 64");
    EXPECT_EQ(v[1], "enable: byte 40 after the used bytes is 0x5A");
    EXPECT_EQ(v[2], "init 4: report ID 5");
    EXPECT_EQ(v[3], "block 4 #2 len 56: out of order, the last block was 0");
    EXPECT_EQ(v[4], "block 4 #1 len 20: expected a data length of 56");
    EXPECT_EQ(v[5], "cmd 7 target 4: unknown command");
}

TEST_F(SimKvmTest, CommandsBeforeEnableAndForAnotherTargetAreViolations)
{
    Ask(Command(4, K::Init));
    Ask(Command(0, K::Enable));
    Ask(Command(4, K::Init));
    Ask(Command(2, K::GetChipId));
    EXPECT_THAT(kvm->Violations(), ElementsAre("init 4: the programmer is not enabled", "chipid 2: initialised for target 4"));
}

TEST_F(SimKvmTest, ScriptChoosesByCommandAndAttempt)
{
    using A = SimKvmProgrammer::Answer;
    kvm->On(SimKvmProgrammer::Enable, A().Status(KvmStatus::Fail));
    kvm->On(SimKvmProgrammer::Enable, 2, A().Status(KvmStatus::Ack).Normal());
    kvm->On(SimKvmProgrammer::GetChipId, A().Status(KvmStatus::Ready).Value().Value(0x1234).Raw({4, 2, 9}));
    kvm->OnBlock(0, 2, A::Silence());

    EXPECT_THAT(Ask(Command(0, K::Enable)), ElementsAre(Status(KvmStatus::Fail)));
    EXPECT_THAT(Ask(Command(0, K::Enable)), ElementsAre(Status(KvmStatus::Ack), Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(Command(0, K::Enable)), ElementsAre(Status(KvmStatus::Fail)));
    Ask(Command(4, K::Init));
    EXPECT_THAT(Ask(Command(4, K::GetChipId)), ElementsAre(Status(KvmStatus::Ready), Value(0x2052), Value(0x1234), Bytes{4, 2, 9}));
    EXPECT_THAT(Ask(FirstBlock(4, {})), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(Ask(FirstBlock(4, {})), IsEmpty());
    EXPECT_THAT(Ask(FirstBlock(4, {})), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 3);
}

TEST_F(SimKvmTest, TimingOfAnAnswer)
{
    using A = SimKvmProgrammer::Answer;
    kvm->LatencyMs = 5;
    kvm->On(SimKvmProgrammer::Enable, A().Status(KvmStatus::Ack).After(0).Status(KvmStatus::Fail).After(100).Status(KvmStatus::Ready));
    const std::uint64_t sent = loop.Now();
    Ask(Command(0, K::Enable), 200);
    EXPECT_THAT(times, ElementsAre(sent + 5, sent + 5, sent + 105));
}

TEST_F(SimKvmTest, AWriteThatFailsNeverReachesTheDevice)
{
    kvm->On(SimKvmProgrammer::Enable, 1, SimKvmProgrammer::Answer::WriteFails(EPIPE));
    EXPECT_FALSE(Send(Command(0, K::Enable)));
    EXPECT_EQ(lastErr, EPIPE);
    loop.RunFor(20);
    EXPECT_THAT(replies, IsEmpty());
    EXPECT_FALSE(kvm->Enabled());
    EXPECT_THAT(Ask(Command(0, K::Enable)), ElementsAre(Status(KvmStatus::Ready)));
    EXPECT_THAT(kvm->CommandTexts(), ElementsAre("enable (write failed)", "enable"));
}

TEST_F(SimKvmTest, UnplugsAtTheChosenBlock)
{
    kvm->OnBlock(0, SimKvmProgrammer::Answer().Unplug());
    Ask(Command(0, K::Enable));
    Ask(Command(4, K::Init));
    Ask(FirstBlock(4, Bytes(10, 1)));
    EXPECT_FALSE(kvm->Plugged());
    EXPECT_TRUE(bus.Enumerate().empty());
    int err = 0;
    Bytes r = Command(4, K::GetCheckSum);
    EXPECT_FALSE(handle->Write(r.data(), r.size(), err));
    EXPECT_EQ(err, ENODEV);
}

}  // namespace
