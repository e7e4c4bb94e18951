// The block write: the bytes of the block report, the refusal of a block that
// cannot be sent as asked, and the four attempts with their retry texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using A = SimKvmProgrammer::Answer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Drives the form's ProgramBlock against the simulated programmer and compares what arrives there
// with what the window shows. The single tests start with the programmer enabled and initialized,
// so two reports are already in kvm->Written before the first block. The retry table pairs a
// script, which sets the simulator's answers or the break flag, with the result, log lines, report
// count and virtual time it must lead to; one parameterized test plays each row. That test sends
// block 0 before it installs the script, so the script bears on block 1 alone.
class BlockWriteTest : public ProgrammerTest {
protected:
    // The base SetUp goes first because form is used right after it. A failed ASSERT here makes
    // GoogleTest skip the test body, so no test runs on a programmer that was not initialized.
    void SetUp() override
    {
        ProgrammerTest::SetUp();
        ASSERT_EQ(form->EnableProgrammer(), 0);
        ASSERT_EQ(form->InitProgrammer(TargetUsbHost), 0);
    }

    // Block 0 announcing an image of size bytes, all zero.
    void SendFirstBlock(std::uint32_t size)
    {
        std::uint8_t block[64] = {};
        // High byte first, each shift cut to its low eight bits: 58 becomes 00 00 00 3A. These
        // four bytes count towards the 52, which leaves 48 for the image's data.
        block[0] = size >> 24, block[1] = size >> 16, block[2] = size >> 8, block[3] = size;
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(form->ProgramBlock(TargetUsbHost, 0, 52, block), 0);
    }
};

TEST_F(BlockWriteTest, BlockZeroOf52Bytes)
{
    std::uint8_t block[64];
    block[0] = 0, block[1] = 0, block[2] = 0x01, block[3] = 0x00;  // an image of 256 bytes
    for (int i = 4; i < 52; ++i) block[i] = static_cast<std::uint8_t>(i);
    // Filler past the given length, so that sending it would show: the data ends at report byte 8
    // + 52 = 60, and bytes 60 to 63 must stay zero.
    for (int i = 52; i < 64; ++i) block[i] = 0xEE;
    form->SetStatusLine("unchanged");
    const std::size_t mark = LogMark();

    EXPECT_EQ(form->ProgramBlock(TargetUsbHost, 0, 52, block), 0);

    Bytes want(64, 0);
    want[0] = 4, want[1] = TargetUsbHost, want[2] = CmdWriteBlock, want[5] = 52;
    std::copy(block, block + 52, want.begin() + 8);
    // Enable, init and this block.
    ASSERT_EQ(kvm->Written.size(), 3u);
    EXPECT_EQ(kvm->Written.back(), want);
    EXPECT_EQ(Panel(1), "Programming block [0] ...");
    EXPECT_EQ(Status(), "unchanged");
    EXPECT_EQ(StatusColor(), clBlue);
    EXPECT_THAT(LogSince(mark), IsEmpty());
}

TEST_F(BlockWriteTest, ARemainderOfTenOverADirtyBufferSendsZerosAfterIt)
{
    // Block 0 takes 48 of the 58 bytes, so block 1 is the last one, with 10.
    SendFirstBlock(48 + 10);
    std::uint8_t block[64];
    // The values run from A0 to DF, none of them zero, so a byte beyond the tenth that got into
    // the report would stand out among the 46 zeros expected there.
    for (int i = 0; i < 64; ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(form->ProgramBlock(TargetUsbHost, 1, 10, block), 0);

    const Bytes& r = kvm->Written.back();
    ASSERT_EQ(r.size(), 64u);
    EXPECT_THAT(Bytes(r.begin(), r.begin() + 8), ElementsAre(4, TargetUsbHost, CmdWriteBlock, 0, 1, 10, 0, 0));
    EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 18), Bytes(block, block + 10));
    EXPECT_EQ(Bytes(r.begin() + 18, r.end()), Bytes(46, 0));
    EXPECT_TRUE(kvm->ImageComplete(TargetUsbHost));
}

TEST_F(BlockWriteTest, BlockNumberGoesHighByteFirst)
{
    // Sent out of order on purpose: the programmer notes it, the script confirms it.
    AllowViolations = true;
    kvm->OnBlock(300, A().Status(KvmStatus::Ready));
    std::uint8_t block[64] = {};
    EXPECT_EQ(form->ProgramBlock(TargetUsbHost, 300, 56, block), 0);
    const Bytes& r = kvm->Written.back();
    EXPECT_EQ(r[3], 0x01);
    EXPECT_EQ(r[4], 0x2C);
    EXPECT_EQ(Panel(1), "Programming block [300] ...");
    EXPECT_THAT(kvm->Violations(), ElementsAre("block 4 #300 len 56: out of order, the last block was -1"));
}

TEST_F(BlockWriteTest, ABlockThatCannotBeSentAsAskedIsRefusedBeforeAnythingHappens)
{
    std::uint8_t block[64] = {};
    form->SetStatusPanel(1, "panel before");
    const std::size_t mark = LogMark();
    // Lengths 0 and 57 lie on either side of what a report can carry (8 + 56 = 64 bytes), and
    // 65536 is the first number that its two number bytes cannot hold.
    const struct {
        int No, Len;
    } refused[] = {{0, 0}, {0, 57}, {0, -1}, {0, 200}, {-1, 56}, {65536, 56}, {70000, 10}};
    for (const auto& c : refused) {
        EXPECT_EQ(form->ProgramBlock(TargetUsbHost, c.No, c.Len, block), -1) << c.No << " " << c.Len;
    }
    EXPECT_EQ(form->ProgramBlock(TargetUsbHost, 0, 52, nullptr), -1);
    EXPECT_EQ(kvm->Written.size(), 2u);
    EXPECT_EQ(Panel(1), "panel before");
    EXPECT_THAT(LogSince(mark), IsEmpty());
}

// --- Attempts and their texts

struct RetryCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* Name;
    std::function<void(SimKvmProgrammer&, TMainForm&)> Script;
    // 0 once an attempt is confirmed, otherwise the result of the fourth attempt: in
    // MixedKinds2231 the attempts end in -2, -2, -3 and -1, and -1 is returned.
    int Result;
    std::vector<std::string> LogLines;
    std::size_t Reports;  // that reached the programmer's write, failed ones included
    int TookMs;           // -1: a few ms at most
};
// GoogleTest finds this through the namespace of RetryCase, so the two must stay in the same one;
// failures then show the row's name.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.Name; }

// These strings must stay above RetryCases: dynamic initialization runs from top to bottom within
// a file, and the table copies them.
const std::string TO = "KVM Programmer is time out.";
const std::string P = "Programming...";
const std::string PF = "Program Fail";
const std::string WE = "WRITE ERROR: Input/output error (5)";
// kind is the result of the attempt that just failed, without its sign, and n is that attempt's
// number. Only the second and third failures get this line; the first gets none and the fourth
// gets PF.
std::string Retry(int kind, int n)
{
    return "Retry KVM Programmer (" + std::to_string(kind) + ") [1]: #" + std::to_string(n);
}
std::function<void(SimKvmProgrammer&, TMainForm&)> Every(A a)
{
    return [a](SimKvmProgrammer& k, TMainForm&) { k.OnBlock(1, a); };
}
void SetBreak(TMainForm& f)
{
    f.BreakFlag = true;
}

// P is expected only where an attempt starts with a red status line. A timeout or a retry text
// turns it red, so NeverAnswered has P before the second attempt and FailEveryTime does not. An
// attempt that waits in vain takes 6000 ms, hence 24000 for four; one stopped by the break flag
// takes no time and sends no report.
const RetryCase RetryCases[] = {
    {"ConfirmedAtOnce", [](SimKvmProgrammer&, TMainForm&) {}, 0, {}, 1, -1},
    {"NeverAnswered", Every(A::Silence()), -2, {TO, P, TO, Retry(2, 2), P, TO, Retry(2, 3), P, TO, PF}, 4, 24000},
    {"FailEveryTime", Every(A().Status(KvmStatus::Fail)), -2, {Retry(2, 2), P, Retry(2, 3), P, PF}, 4, 24000},
    {"DisabledOnly", Every(A().Status(KvmStatus::Disabled)), -3, {Retry(3, 2), P, Retry(3, 3), P, PF}, 4, 24000},
    {"AckThenReady", Every(A().Status(KvmStatus::Ack).Status(KvmStatus::Ready)), 0, {}, 1, -1},
    {"ReadyAndFailTogetherThenReady",
     [](SimKvmProgrammer& k, TMainForm&) { k.OnBlock(1, 1, A().Status(KvmStatus::Ready).After(0).Status(KvmStatus::Fail)); }, 0, {}, 2, -1},
    {"WritesFail", Every(A::WriteFails(EIO)), -1, {WE, WE, Retry(1, 2), P, WE, Retry(1, 3), P, WE, PF}, 4, 0},
    {"MixedKinds2231",
     [](SimKvmProgrammer& k, TMainForm&) {
         // Three waits of 6000 ms make the 18000; the failed write adds nothing.
         k.OnBlock(1, 1, A().Status(KvmStatus::Fail));
         k.OnBlock(1, 2, A().Status(KvmStatus::Fail));
         k.OnBlock(1, 3, A().Status(KvmStatus::Disabled));
         k.OnBlock(1, 4, A::WriteFails(EIO));
     },
     -1, {Retry(2, 2), P, Retry(3, 3), P, WE, PF}, 4, 18000},
    {"BreakAlreadySet", [](SimKvmProgrammer&, TMainForm& f) { SetBreak(f); }, -1,
     {Retry(1, 2), P, Retry(1, 3), P, PF}, 0, 0},
    {"BreakDuringAWaitThatRunsOut", [](SimKvmProgrammer& k, TMainForm& f) { k.OnBlock(1, A().Run([&f] { SetBreak(f); })); },
     -1, {TO, P, Retry(1, 2), P, Retry(1, 3), P, PF}, 1, 6000},
    {"BreakDuringAWaitThatGetsReady",
     [](SimKvmProgrammer& k, TMainForm& f) { k.OnBlock(1, A().Run([&f] { SetBreak(f); }).Status(KvmStatus::Ready)); }, 0, {}, 1, -1},
    // A handler that runs before the first attempt turned the status line red.
    {"RedStatusLineBeforeTheFirstAttempt",
     [](SimKvmProgrammer& k, TMainForm& f) { k.Loop()->Post([&f] { f.SetStatusColor(clRed); }); }, 0, {P}, 1, -1},
};

class BlockRetries : public ProgrammerFixture<::testing::TestWithParam<RetryCase>> {};

TEST_P(BlockRetries, LogAndResult)
{
    const RetryCase& c = GetParam();
    ASSERT_EQ(form->EnableProgrammer(), 0);
    ASSERT_EQ(form->InitProgrammer(TargetUsbHost), 0);
    std::uint8_t block[64] = {};
    // 104 fits in the lowest size byte, so the three above it stay zero.
    block[3] = 48 + 56;  // an image of one full block after block 0
    ASSERT_EQ(form->ProgramBlock(TargetUsbHost, 0, 52, block), 0);
    for (int i = 0; i < 56; ++i) block[i] = static_cast<std::uint8_t>(i + 1);

    // Not red, or the first attempt would log P; not blue either, so the blue expected on success
    // has to come from the call itself.
    form->SetStatusColor(clBlack);
    const std::size_t mark = LogMark();
    const std::size_t before = kvm->Commands().size();
    // Installed only now, since a break flag set earlier would already stop the steps above.
    c.Script(*kvm, *form);
    const std::uint64_t start = loop.Now();

    EXPECT_EQ(form->ProgramBlock(TargetUsbHost, 1, 56, block), c.Result);

    const std::uint64_t took = loop.Now() - start;
    EXPECT_THAT(LogSince(mark), ElementsAreArray(c.LogLines));
    EXPECT_EQ(kvm->Commands().size() - before, c.Reports);
    if (c.TookMs < 0) {
        EXPECT_LT(took, 100u);
    } else {
        // The clock is virtual, so the time can be compared exactly.
        EXPECT_EQ(took, static_cast<std::uint64_t>(c.TookMs));
    }
    if (c.Result == 0) {
        EXPECT_EQ(Panel(1), "Programming block [1] ...");
        EXPECT_EQ(StatusColor(), clBlue);
    } else {
        EXPECT_EQ(Status(), PF);
        EXPECT_EQ(Panel(1), PF);
        EXPECT_EQ(StatusColor(), clRed);
    }
    // Every attempt sends the same report.
    for (std::size_t i = before; i < kvm->Commands().size(); ++i) {
        EXPECT_EQ(kvm->Commands()[i].BlockNo, 1);
        EXPECT_EQ(kvm->Commands()[i].Len, 56);
    }
}

INSTANTIATE_TEST_SUITE_P(Attempts, BlockRetries, ::testing::ValuesIn(RetryCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
