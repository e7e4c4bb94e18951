// The report transport and the reply wait: what a write sends and when it is
// refused, what the reply store keeps of each input report, and how a wait
// ends and rates what arrived.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = SimKvmProgrammer::Answer;

namespace {

// What one call of SendAndWait saw. Elapsed is in virtual milliseconds of the loop, counted from
// after the write until the wait returned.
struct WaitOutcome {
    bool Ok;
    std::uint8_t Last;
    std::uint64_t Elapsed;
};

// Fixture for tests that need a known display before they write. The green colour and the "before"
// texts let a test tell "left alone" from "set again", because a wait that succeeds changes the
// colour and one that times out changes all of them.
class ReplyWaitTest : public ProgrammerTest {
protected:
    void SetUp() override
    {
        // Connecting comes first because it creates the form that the next lines use.
        ProgrammerTest::SetUp();
        // A status line the wait may or may not replace.
        form->SetStatusColor(clGreen);
        form->SetStatusLine("before");
        form->SetStatusPanel(1, "panel before");
        // Taken last, so the lines logged while connecting are not counted by LogSince(mark).
        mark = LogMark();
    }

    // Fills the whole buffer, so callers may pass an uninitialised array. Byte 0 is the report ID
    // and byte 2 the command.
    static void EnableReport(std::uint8_t* report)
    {
        TMainForm::ZeroBuffer(ReportBufferSize, report);
        report[0] = 4;
        report[2] = CmdEnable;
    }

    // Writes an enable report, which the programmer answers as scripted, and waits.
    WaitOutcome SendAndWait(std::uint8_t expected, A answer)
    {
        // The script has to be in place before the write, since the write is what sets it off.
        kvm->On(SimKvmProgrammer::Enable, std::move(answer));
        std::uint8_t report[ReportBufferSize];
        EnableReport(report);
        EXPECT_TRUE(form->SendReport(report));
        const std::uint64_t start = loop.Now();
        // 0xEE is a code no test here expects. A result of 0 therefore shows that the wait itself
        // reset the variable when nothing arrived.
        std::uint8_t last = 0xEE;
        bool ok = form->WaitForReply(expected, last);
        return {ok, last, loop.Now() - start};
    }

    std::size_t mark = 0;
};

// --- How a wait ends and what it shows

enum class Shown { Nothing, Blue, TimeOut, Ack };

// One scripted answer and its expected outcome. Answer is a function, so the script is built when
// the case runs and not while the static table is initialised.
struct WaitCase {
    const char* Name;
    std::uint8_t Expected;
    std::function<A()> Answer;
    bool Ok;
    std::uint8_t Last;
    Shown What;
    // Ends on the expected code soon after it arrived, else runs six ticks.
    bool Early;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.Name; }

A EightAcksThenReady()
{
    A a;
    for (int i = 0; i < 8; ++i) a.Status(KvmStatus::Ack);
    return a.Status(KvmStatus::Ready);
}

const WaitCase WaitCases[] = {
    {"AckThenReadyEndsOnReady", StatusReady,
     [] { return A().Status(KvmStatus::Ack).Status(KvmStatus::Ready); }, true, StatusReady, Shown::Blue, true},
    {"AckOnly", StatusReady, [] { return A().Status(KvmStatus::Ack); }, false, StatusAck, Shown::Ack, false},
    {"FailOnly", StatusReady, [] { return A().Status(KvmStatus::Fail); }, false, StatusFail, Shown::Nothing, false},
    {"FailBeforeReady", StatusReady,
     [] { return A().Status(KvmStatus::Fail).Status(KvmStatus::Ready); }, false, StatusReady, Shown::Nothing, true},
    {"ReadyAndFailInOnePass", StatusReady,
     [] { return A().Status(KvmStatus::Ready).After(0).Status(KvmStatus::Fail); }, false, StatusReady, Shown::Nothing, true},
    {"NoReply", StatusReady, [] { return A::Silence(); }, false, 0, Shown::TimeOut, false},
    {"ReadyWhenDisabledExpected", StatusDisabled,
     [] { return A().Status(KvmStatus::Ready); }, true, StatusReady, Shown::Blue, false},
    {"DisabledWhenReadyExpected", StatusReady,
     [] { return A().Status(KvmStatus::Disabled); }, true, StatusDisabled, Shown::Blue, false},
    {"DisabledEndsADisableWait", StatusDisabled,
     [] { return A().Status(KvmStatus::Disabled); }, true, StatusDisabled, Shown::Blue, true},
    {"UnratedCodeOnly", StatusReady, [] { return A().Status(KvmStatus{7}); }, false, 7, Shown::Nothing, false},
    {"NinthStatusIsDropped", StatusReady, EightAcksThenReady, false, StatusAck, Shown::Ack, false},
    // A reply in the pass of the sixth tick counts for the rating only when
    // an earlier code was seen by the final scan.
    {"ReadyInTheLastPassAfterAnAck", StatusReady,
     [] { return A().Status(KvmStatus::Ack).After(5998).Status(KvmStatus::Ready); }, true, StatusAck, Shown::Blue, false},
    {"ReadyOnlyInTheLastPass", StatusReady,
     [] { return A().After(6000).Status(KvmStatus::Ready); }, false, 0, Shown::TimeOut, false},
    {"ValuesAreNoStatus", StatusReady, [] { return A().Value(2).Value(0x0102); }, false, 0, Shown::TimeOut, false},
    {"StrayAndShortReportsAreIgnored", StatusReady,
     [] { return A().Raw({4, 2, 2, 0, 0, 0, 0, 0}).Raw({4, 1}).Raw({4}).Raw({4, 3, 1, 2, 2, 0, 0, 0}).Status(KvmStatus::Ready); },
     true, StatusReady, Shown::Blue, true},
};

class ReplyWaitCases : public ProgrammerFixture<::testing::TestWithParam<WaitCase>> {};

TEST_P(ReplyWaitCases, EndsAndRates)
{
    const WaitCase& c = GetParam();
    // This fixture does not derive from ReplyWaitTest, so the known display has to be set here.
    // The Nothing and Blue branches below compare against it.
    form->SetStatusColor(clGreen);
    form->SetStatusLine("before");
    form->SetStatusPanel(1, "panel before");
    const std::size_t mark = LogMark();

    kvm->On(SimKvmProgrammer::Enable, c.Answer());
    std::uint8_t report[ReportBufferSize] = {4, 0, CmdEnable};
    ASSERT_TRUE(form->SendReport(report));
    const std::uint64_t start = loop.Now();
    std::uint8_t last = 0xEE;
    const bool ok = form->WaitForReply(c.Expected, last);

    EXPECT_EQ(ok, c.Ok);
    EXPECT_EQ(last, c.Last);
    // A tick is 1000 ms, so an early end must come before the first one. Any other case has to
    // take exactly six ticks, even when its reply arrived at once.
    if (c.Early) {
        EXPECT_LT(loop.Now() - start, 1000u);
    } else {
        EXPECT_EQ(loop.Now() - start, 6000u);
    }
    EXPECT_FALSE(form->WaitTimer->Enabled());

    switch (c.What) {
    case Shown::Nothing:
        EXPECT_EQ(Status(), "before");
        EXPECT_EQ(StatusColor(), clGreen);
        EXPECT_EQ(Panel(1), "panel before");
        EXPECT_THAT(LogSince(mark), IsEmpty());
        break;
    // Success shows in the colour alone; the texts and the log stay as they were.
    case Shown::Blue:
        EXPECT_EQ(Status(), "before");
        EXPECT_EQ(StatusColor(), clBlue);
        EXPECT_EQ(Panel(1), "panel before");
        EXPECT_THAT(LogSince(mark), IsEmpty());
        break;
    case Shown::TimeOut:
    // Both failures are shown the same way: one text on the status line in red, in panel 1 and as
    // a single log line.
    case Shown::Ack: {
        const char* text = c.What == Shown::TimeOut ? "KVM Programmer is time out." : "KVM Programmer is ACK but not READY";
        EXPECT_EQ(Status(), text);
        EXPECT_EQ(StatusColor(), clRed);
        EXPECT_EQ(Panel(1), text);
        EXPECT_THAT(LogSince(mark), ElementsAre(text));
        break;
    }
    }
}

// The case names become test names, so they must be unique and hold only letters, digits or
// underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyWaitCases, ::testing::ValuesIn(WaitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReplyWaitTest, AReplyStoredBeforeTheWaitIsCleared)
{
    // A READY already in the store when the wait begins is cleared, not seen.
    form->ProgrammerData(nullptr, 4, std::array<std::uint8_t, 7>{1, 2}.data(), 7);
    WaitOutcome w = SendAndWait(StatusReady, A::Silence());
    EXPECT_FALSE(w.Ok);
    // 0 and not 2: the code stored beforehand did not reach this wait.
    EXPECT_EQ(w.Last, 0);
    EXPECT_EQ(Status(), "KVM Programmer is time out.");
}

TEST_F(ReplyWaitTest, ALateReplyIsDiscardedByTheNextWait)
{
    // The answer to the first report comes after its wait gave up.
    WaitOutcome first = SendAndWait(StatusReady, A().After(6500).Status(KvmStatus::Ready));
    EXPECT_FALSE(first.Ok);
    loop.RunFor(1000);
    EXPECT_EQ(form->ReplyCount, 1);
    WaitOutcome second = SendAndWait(StatusReady, A::Silence());
    EXPECT_FALSE(second.Ok);
    EXPECT_EQ(second.Last, 0);
}

TEST_F(ReplyWaitTest, WaitTimerRunsOnlyInsideAWaitAndCountsItsTicks)
{
    EXPECT_FALSE(form->WaitTimer->Enabled());
    std::vector<int> tags;
    bool enabledInside = false;
    // The lambdas capture locals by reference. That holds because the wait lasts 6000 ms and the
    // last callback runs at about 4500. The reads fall midway between ticks, at about 1500 and
    // 4500, so a small delivery delay cannot change the expected tags 1 and 4.
    SendAndWait(StatusReady, A().Run([&] { enabledInside = form->WaitTimer->Enabled(); })
                                 .After(1500).Run([&] { tags.push_back(form->WaitTimer->Tag()); })
                                 .After(3000).Run([&] { tags.push_back(form->WaitTimer->Tag()); }));
    EXPECT_TRUE(enabledInside);
    EXPECT_THAT(tags, ElementsAre(1, 4));
    EXPECT_EQ(form->WaitTimer->Tag(), 6);
    EXPECT_FALSE(form->WaitTimer->Enabled());
}

// Compares two clocks: Elapsed comes from the simulated loop, real from the machine's steady
// clock.
TEST_F(ReplyWaitTest, ASixSecondTimeOutCostsNoRealTime)
{
    const auto start = std::chrono::steady_clock::now();
    WaitOutcome w = SendAndWait(StatusReady, A::Silence());
    const auto real = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(w.Elapsed, 6000u);
    // Virtual time: microseconds in practice; the bound only rules out real waiting.
    EXPECT_LT(real, std::chrono::milliseconds(500));
}

TEST_F(ReplyWaitTest, AWaitNeverStartsInsideAnother)
{
    // Something dispatched inside a wait that would wait itself.
    bool innerOk = true;
    auto nested = A().Run([&] {
        std::uint8_t l = 0;
        innerOk = form->WaitForReply(StatusReady, l);
    }).Status(KvmStatus::Ready);
    EXPECT_DEBUG_DEATH(
        {
            WaitOutcome w = SendAndWait(StatusReady, nested);
            // Without the check the inner wait is refused and the outer one carries on.
            EXPECT_FALSE(innerOk);
            EXPECT_TRUE(w.Ok);
        },
        "inside another");
    EXPECT_EQ(form->WaitsRunning(), 0);
}

// --- What the reply store keeps of one input report

struct ReportCase {
    const char* Name;
    std::vector<std::uint8_t> Data;  // after the report ID
    int Count;
    std::uint8_t Slot0;
    int Value;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.Name; }

// Byte 0 is the kind. Kind 1 is a status and needs a second byte, the code. Kind 3 is a value and
// needs four bytes with the second one zero; its high byte comes first, so 0x12, 0x34 gives
// 0x1234. A status of 0 leaves slot 0 looking empty, and only the count of 1 tells it from no
// status.
const ReportCase ReportCases[] = {
    {"Status", {1, 2, 0, 0, 0, 0, 0}, 1, 2, 0},
    {"StatusOfTwoBytes", {1, 4}, 1, 4, 0},
    {"StatusZeroTakesASlot", {1, 0, 0, 0, 0, 0, 0}, 1, 0, 0},
    {"StatusWithoutCode", {1}, 0, 0, 0},
    {"Empty", {}, 0, 0, 0},
    {"Value", {3, 0, 0x12, 0x34, 0, 0, 0}, 0, 0, 0x1234},
    {"ValueOfFourBytes", {3, 0, 0xAB, 0xCD}, 0, 0, 0xABCD},
    {"ValueTooShort", {3, 0, 0x12}, 0, 0, 0},
    {"ValueWithNonzeroSecondByte", {3, 1, 0x12, 0x34, 0, 0, 0}, 0, 0, 0},
    {"KindTwo", {2, 2, 0x12, 0x34, 0, 0, 0}, 0, 0, 0},
    {"LongerThanAnyReport", std::vector<std::uint8_t>(300, 1), 1, 1, 0},
};

class ReplyStoreCases : public ProgrammerFixture<::testing::TestWithParam<ReportCase>> {};

TEST_P(ReplyStoreCases, StoresWhatItsKindCarries)
{
    const ReportCase& c = GetParam();
    form->ClearReplies();
    // For the Empty case data() may be null, so the length has to be checked before any byte is
    // read.
    form->ProgrammerData(nullptr, 4, c.Data.data(), static_cast<std::uint16_t>(c.Data.size()));
    EXPECT_EQ(form->ReplyCount, c.Count);
    EXPECT_EQ(form->Replies[0], c.Slot0);
    EXPECT_EQ(form->ReplyValue, c.Value);
    // The last two bytes of Replies mirror the value, high byte first: 0x12 * 256 + 0x34 = 0x1234.
    EXPECT_EQ(form->Replies[8] * 256 + form->Replies[9], c.Value);
}

INSTANTIATE_TEST_SUITE_P(Reports, ReplyStoreCases, ::testing::ValuesIn(ReportCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReplyWaitTest, StoreKeepsEightStatusesInOrderAndTheLastValue)
{
    form->ClearReplies();
    // Nine rounds for eight slots: the ninth status is dropped, while each value replaces the one
    // before. Replies thus ends as the codes 1 to 8 followed by the value bytes 0 and 9.
    for (std::uint8_t code = 1; code <= 9; ++code) {
        const std::uint8_t status[] = {1, code, 0, 0, 0, 0, 0};
        form->ProgrammerData(nullptr, 4, status, 7);
        const std::uint8_t value[] = {3, 0, 0, code, 0, 0, 0};
        form->ProgrammerData(nullptr, 4, value, 7);
    }
    EXPECT_EQ(form->ReplyCount, 8);
    EXPECT_THAT(form->Replies, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 0, 9));
    EXPECT_EQ(form->ReplyValue, 9);

    form->ClearReplies();
    EXPECT_EQ(form->ReplyCount, 0);
    EXPECT_THAT(form->Replies, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(form->ReplyValue, 0);
}

TEST_F(ReplyWaitTest, FindStatusScansAllSlotsAndKeepsLastWhenAllAreEmpty)
{
    form->ClearReplies();
    std::uint8_t last = 9;
    EXPECT_FALSE(form->FindStatus(StatusReady, last));
    // With no code found the caller's variable keeps its 9.
    EXPECT_EQ(last, 9);
    // Slots beyond ReplyCount are scanned too.
    form->Replies[5] = 1;
    EXPECT_FALSE(form->FindStatus(StatusReady, last));
    EXPECT_EQ(last, 1);
    form->Replies[2] = 2;
    EXPECT_TRUE(form->FindStatus(StatusReady, last));
    // Slot 5 still holds 1, but the matching code is the one reported.
    EXPECT_EQ(last, 2);
}

// --- Writes

TEST_F(ReplyWaitTest, WritesTheDevicesOutputLengthOfTheBuffer)
{
    std::uint8_t report[ReportBufferSize];
    EnableReport(report);
    // Beyond the device's 64 bytes: never sent.
    for (int i = 64; i < ReportBufferSize; ++i) report[i] = 0xAA;
    ASSERT_TRUE(form->SendReport(report));
    // Stops the test here if nothing was written, because back() on an empty vector is undefined.
    ASSERT_FALSE(kvm->Written.empty());
    EXPECT_EQ(kvm->Written.back(), std::vector<std::uint8_t>(report, report + 64));
}

TEST_F(ReplyWaitTest, NoCurrentDeviceWritesAndShowsNothing)
{
    bus.Unplug(*kvm);
    // Gives the window time to handle the removal. The mark is taken after that, so anything
    // logged about it is not counted.
    loop.RunFor(10);
    ASSERT_EQ(form->Device(), nullptr);
    const std::size_t mark = LogMark();
    const std::size_t writes = kvm->Written.size();
    std::uint8_t report[ReportBufferSize];
    EnableReport(report);
    EXPECT_FALSE(form->SendReport(report));
    EXPECT_EQ(kvm->Written.size(), writes);
    EXPECT_THAT(LogSince(mark), IsEmpty());
}

TEST_F(ReplyWaitTest, BreakFlagWritesAndShowsNothing)
{
    form->BreakFlag = true;
    std::uint8_t report[ReportBufferSize];
    EnableReport(report);
    EXPECT_FALSE(form->SendReport(report));
    // Expecting no writes at all, not merely no new ones, relies on connecting having sent no
    // report.
    EXPECT_TRUE(kvm->Written.empty());
    EXPECT_THAT(LogSince(mark), IsEmpty());
    EXPECT_EQ(Status(), "before");
}

TEST_F(ReplyWaitTest, AFailedWriteLogsTheSystemMessageAndTheCodeInHex)
{
    kvm->On(SimKvmProgrammer::Enable, A::WriteFails(31));
    std::uint8_t report[ReportBufferSize];
    EnableReport(report);
    EXPECT_FALSE(form->SendReport(report));
    EXPECT_THAT(LogSince(mark), ElementsAre("WRITE ERROR: " + os::SysErrorMessage(31) + " (1F)"));
    // Pins the system text itself; the line above would pass with any text, as it builds its
    // expectation from the same function.
    EXPECT_EQ(os::SysErrorMessage(31), "Too many links");
    EXPECT_EQ(Status(), "before");
    EXPECT_EQ(StatusColor(), clGreen);
    EXPECT_EQ(Panel(1), "panel before");
}

TEST_F(ReplyWaitTest, ReadErrorLineHasTheSameForm)
{
    ASSERT_TRUE(form->HidCtl->OnDeviceDataError);
    form->HidCtl->OnDeviceDataError(form->Device(), EIO);
    EXPECT_THAT(LogSince(mark), ElementsAre("READ ERROR: Input/output error (5)"));
    // A number without a system message leaves the text empty, hence the two spaces before the
    // bracket. The hex digits are upper case without a prefix.
    EXPECT_EQ(TMainForm::ErrorLine("WRITE ERROR", 0x1A2B), "WRITE ERROR:  (1A2B)");
}

// Output report lengths: those the 128-byte buffer cannot supply (or none at
// all) are not written and fail like a write the system refused.
struct LengthCase {
    int Length;
    bool Written;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << "length " << c.Length; }

class OutputLengthTest : public ProgrammerFixture<::testing::TestWithParam<LengthCase>> {
protected:
    void SetUp() override
    {
        // The replacement must be made before Connect, which plugs in whatever kvm points to and
        // compares its serial number with the one the window found.
        kvm = std::make_shared<SimKvmProgrammer>("L1", static_cast<std::uint16_t>(GetParam().Length));
        Connect();
    }
};

TEST_P(OutputLengthTest, WritesTheWholeLengthOrNothing)
{
    const std::size_t mark = LogMark();
    std::uint8_t report[ReportBufferSize] = {4, 0, CmdEnable};
    const bool ok = form->SendReport(report);
    EXPECT_EQ(ok, GetParam().Written);
    if (GetParam().Written) {
        ASSERT_EQ(kvm->Written.size(), 1u);
        EXPECT_EQ(kvm->Written[0].size(), static_cast<std::size_t>(GetParam().Length));
        EXPECT_THAT(LogSince(mark), IsEmpty());
    } else {
        EXPECT_TRUE(kvm->Written.empty());
        // EMSGSIZE is 90 on Linux, which is 5A in hex.
        EXPECT_THAT(LogSince(mark), ElementsAre("WRITE ERROR: " + os::SysErrorMessage(EMSGSIZE) + " (5A)"));
    }
}

// 128 and 129 lie on either side of the buffer size, so an off-by-one in the length check fails
// one of them.
INSTANTIATE_TEST_SUITE_P(Lengths, OutputLengthTest,
                         ::testing::Values(LengthCase{0, false}, LengthCase{129, false}, LengthCase{1024, false},
                                           LengthCase{128, true}, LengthCase{8, true}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.Length); });

}  // namespace
