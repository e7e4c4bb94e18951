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

namespace {

// Holds one simulated programmer, plugged into a simulated bus, and one open handle through which
// reports pass in both directions. The loop is declared before the bus because the bus is
// constructed from it. Since members are destroyed in reverse order, the handle goes before the
// programmer, the bus and the loop.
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
        // The zero fill matters: the programmer records a violation for a nonzero byte after the
        // fields a command uses.
        Bytes r(64, 0);
        r[0] = 4;
        r[1] = target;
        r[2] = cmd;
        return r;
    }
    // The block number goes high byte first into bytes 3 and 4, the length into byte 5 and the
    // data from byte 8 on. That leaves room for at most 56 data bytes, and the copy does not check
    // this.
    static Bytes Block(std::uint8_t target, int no, const Bytes& data)
    {
        Bytes r = Command(target, 6);
        r[3] = static_cast<std::uint8_t>(no >> 8);
        r[4] = static_cast<std::uint8_t>(no);
        r[5] = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), r.begin() + 8);
        return r;
    }
    // Block 0 of an image: four size bytes and the first 48 image bytes.
    static Bytes FirstBlock(std::uint8_t target, const Bytes& image)
    {
        // The block is 52 bytes long even for a shorter or empty image, whose missing bytes stay
        // zero. The size is written high byte first: 130 becomes 0, 0, 0, 130.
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
        // Cleared first so that the result holds only what arrives within this call. The result of
        // Send is dropped, so a failed write shows here just as an empty list.
        replies.clear();
        times.clear();
        Send(r);
        loop.RunFor(ms);
        return replies;
    }
    static Bytes Status(std::uint8_t code) { return {4, 1, code, 0, 0, 0, 0, 0}; }
    // The value sits high byte first in bytes 3 and 4: 0x2052 gives 4, 3, 0, 0x20, 0x52, 0, 0, 0.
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
    // Because 7 is odd, these 130 bytes all differ, so a misplaced block shows in the image
    // comparison, which a plain sum would miss. The sum is at most 130 * 255 = 33150 and fits the
    // 16-bit value.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    unsigned sum = 0;
    for (auto b : image) sum += b;

    EXPECT_THAT(Ask(Command(0, 2)), ElementsAre(Status(2)));
    EXPECT_THAT(Ask(Command(4, 3)), ElementsAre(Status(2)));
    const std::uint64_t sent = loop.Now();
    EXPECT_THAT(Ask(Command(4, 4)), ElementsAre(Value(0x2052), Status(2)));
    // The value comes first, after the latency, and the status a pass later.
    EXPECT_THAT(times, ElementsAre(sent + 2, sent + 3));
    // The 130 bytes travel as 48 + 56 + 26, so the later blocks start at offsets 48 and 104. Block
    // 0 is logged with length 52 because of its four size bytes.
    EXPECT_THAT(Ask(FirstBlock(4, image)), ElementsAre(Status(2)));
    EXPECT_THAT(Ask(Block(4, 1, Bytes(image.begin() + 48, image.begin() + 104))), ElementsAre(Status(2)));
    EXPECT_THAT(Ask(Block(4, 2, Bytes(image.begin() + 104, image.end()))), ElementsAre(Status(2)));
    EXPECT_THAT(Ask(Command(4, 9)), ElementsAre(Value(static_cast<std::uint16_t>(sum)), Status(2)));
    EXPECT_THAT(Ask(Command(0, 1)), ElementsAre(Status(3)));

    EXPECT_EQ(kvm->Image(4), image);
    EXPECT_EQ(kvm->DeclaredSize(4), 130u);
    EXPECT_TRUE(kvm->ImageComplete(4));
    EXPECT_THAT(kvm->CommandTexts(), ElementsAre("enable", "init 4", "chipid 4", "block 4 #0 len 52", "block 4 #1 len 56",
                                                 "block 4 #2 len 26", "checksum 4", "disable"));
    EXPECT_THAT(kvm->Violations(), IsEmpty());
}

TEST_F(SimKvmTest, ARepeatedBlockReplacesItsBytes)
{
    // 60 bytes are 48 in block 0 and 12 in block 1. Sending block 1 again must overwrite offsets
    // 48 to 59; appending would give 72 bytes.
    Bytes image(60, 0x11);
    Ask(Command(0, 2));
    Ask(Command(2, 3));
    Ask(FirstBlock(2, image));
    Ask(Block(2, 1, Bytes(12, 0x22)));
    EXPECT_THAT(Ask(Block(2, 1, Bytes(12, 0x33))), ElementsAre(Status(2)));
    Bytes expected(48, 0x11);
    expected.insert(expected.end(), 12, 0x33);
    EXPECT_EQ(kvm->Image(2), expected);
    EXPECT_THAT(kvm->Violations(), IsEmpty());
}

TEST_F(SimKvmTest, RecordsWhatTheRealDeviceWouldNotAccept)
{
    // Each bad report adds one violation, in the order sent. No entry about a missing enable
    // follows, so an enable recorded as a violation can still take effect.
    Bytes shortReport = Command(0, 2);
    shortReport.resize(63);
    Ask(shortReport);
    Bytes dirty = Command(0, 2);
    dirty[40] = 0x5A;
    Ask(dirty);
    Bytes wrongId = Command(4, 3);
    wrongId[0] = 5;
    Ask(wrongId);
    // An image of 200 bytes leaves 152 after block 0, so block 1 has to carry the full 56. The
    // refused block 2 does not count as the last block, which is why block 1 is then judged by its
    // length alone.
    Ask(FirstBlock(4, Bytes(200, 1)));
    // Block 2 before block 1: refused with a failure.
    EXPECT_THAT(Ask(Block(4, 2, Bytes(56, 1))), ElementsAre(Status(4)));
    // Block 1 of the wrong length.
    EXPECT_THAT(Ask(Block(4, 1, Bytes(20, 1))), ElementsAre(Status(4)));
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
    // The first init comes before any enable. After the second one succeeds, target 4 is the
    // current target, and asking target 2 for its chip ID breaks that.
    Ask(Command(4, 3));
    Ask(Command(0, 2));
    Ask(Command(4, 3));
    Ask(Command(2, 4));
    EXPECT_THAT(kvm->Violations(), ElementsAre("init 4: the programmer is not enabled", "chipid 2: initialised for target 4"));
}

TEST_F(SimKvmTest, ScriptChoosesByCommandAndAttempt)
{
    using A = SimKvmProgrammer::Answer;
    // An answer set without an attempt number serves every attempt except those with their own
    // entry: enable gives 4, then 1 followed by the normal 2, then 4 again. Value() without an
    // argument sends the normal chip ID, and Raw sends its bytes unchanged.
    kvm->On(SimKvmProgrammer::Enable, A().Status(4));
    kvm->On(SimKvmProgrammer::Enable, 2, A().Status(1).Normal());
    kvm->On(SimKvmProgrammer::GetChipId, A().Status(2).Value().Value(0x1234).Raw({4, 2, 9}));
    kvm->OnBlock(0, 2, A::Silence());

    EXPECT_THAT(Ask(Command(0, 2)), ElementsAre(Status(4)));
    EXPECT_THAT(Ask(Command(0, 2)), ElementsAre(Status(1), Status(2)));
    EXPECT_THAT(Ask(Command(0, 2)), ElementsAre(Status(4)));
    Ask(Command(4, 3));
    EXPECT_THAT(Ask(Command(4, 4)), ElementsAre(Status(2), Value(0x2052), Value(0x1234), Bytes{4, 2, 9}));
    EXPECT_THAT(Ask(FirstBlock(4, {})), ElementsAre(Status(2)));
    EXPECT_THAT(Ask(FirstBlock(4, {})), IsEmpty());
    EXPECT_THAT(Ask(FirstBlock(4, {})), ElementsAre(Status(2)));
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 3);
}

TEST_F(SimKvmTest, TimingOfAnAnswer)
{
    using A = SimKvmProgrammer::Answer;
    kvm->LatencyMs = 5;
    // The first answer waits for the latency, and After sets the gap to the one before it: 5, 5 +
    // 0 and 5 + 100. Without After the gap is 1 ms. The wait of 200 ms is needed because 105 lies
    // beyond the default 50.
    kvm->On(SimKvmProgrammer::Enable, A().Status(1).After(0).Status(4).After(100).Status(2));
    const std::uint64_t sent = loop.Now();
    Ask(Command(0, 2), 200);
    EXPECT_THAT(times, ElementsAre(sent + 5, sent + 5, sent + 105));
}

TEST_F(SimKvmTest, AWriteThatFailsNeverReachesTheDevice)
{
    // Only attempt 1 fails. The failed write still uses up that attempt and is logged with a
    // suffix, so the second enable is answered normally, but the programmer's enabled state does
    // not change.
    kvm->On(SimKvmProgrammer::Enable, 1, SimKvmProgrammer::Answer::WriteFails(EPIPE));
    EXPECT_FALSE(Send(Command(0, 2)));
    EXPECT_EQ(lastErr, EPIPE);
    loop.RunFor(20);
    EXPECT_THAT(replies, IsEmpty());
    EXPECT_FALSE(kvm->Enabled());
    EXPECT_THAT(Ask(Command(0, 2)), ElementsAre(Status(2)));
    EXPECT_THAT(kvm->CommandTexts(), ElementsAre("enable (write failed)", "enable"));
}

TEST_F(SimKvmTest, UnplugsAtTheChosenBlock)
{
    // The handle object outlives the unplugging: writing through it is still allowed and reports
    // ENODEV, while the bus no longer lists the device.
    kvm->OnBlock(0, SimKvmProgrammer::Answer().Unplug());
    Ask(Command(0, 2));
    Ask(Command(4, 3));
    Ask(FirstBlock(4, Bytes(10, 1)));
    EXPECT_FALSE(kvm->Plugged());
    EXPECT_TRUE(bus.Enumerate().empty());
    int err = 0;
    Bytes r = Command(4, 9);
    EXPECT_FALSE(handle->Write(r.data(), r.size(), err));
    EXPECT_EQ(err, ENODEV);
}

}  // namespace
