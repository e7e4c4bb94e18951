// The programmer's command steps: the report each one sends, its result, the
// value it reads and the texts it leaves in the status line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "tests/unit/ProgrammerFixture.h"

using ::testing::ElementsAreArray;
using A = SimKvmProgrammer::Answer;

namespace {

// Runs the form's command steps one at a time against the simulated programmer and compares all
// that each leaves behind. A table row names a step, a script that changes the simulator's answers
// or the form's state, and the outcome expected. The parameterized test first brings the
// programmer to the state the step needs, then sets known texts, installs the script and calls the
// step through CommandSteps::Run. The order matters, because a script installed earlier could
// upset the preparing steps. The separate tests at the end look at the raw report bytes and at
// what a posted message sees while a step runs.
enum class Step { Enable, Init, ChipId, CheckSum, Disable };
// Virtual time the step may use: none at all, under 100 ms, exactly 6000 ms (the wait ran its full
// six ticks), or between 5900 and 6000 ms.
enum class Takes { Nothing, Little, SixTicks, Little6s };

struct StepCase {
    const char* Name;
    Step What;
    std::function<void(SimKvmProgrammer&, TMainForm&)> Script;
    int Result;
    // A failed read is expected to give 0, not to leave the variable alone: Run presets it to -1,
    // so an untouched value fails the comparison.
    int Value;  // GetChipID and GetCheckSum only
    const char* StatusText;
    TColor Color;
    Takes Time;
    // The first of these is also expected in panel 1, unless it is a write error, which goes to
    // the log alone.
    std::vector<std::string> LogLines;
    const char* Sent;  // the command the programmer received; empty when none
};
// Has to stay in the namespace of StepCase, where GoogleTest looks it up, so that failures show
// the row's name.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.Name; }

SimKvmProgrammer::Command CommandOf(Step s)
{
    switch (s) {
    case Step::Enable: return SimKvmProgrammer::Enable;
    case Step::Init: return SimKvmProgrammer::Init;
    case Step::ChipId: return SimKvmProgrammer::GetChipId;
    case Step::CheckSum: return SimKvmProgrammer::GetCheckSum;
    case Step::Disable: return SimKvmProgrammer::Disable;
    }
    // Reached only by a value outside the enum, as the switch covers each enumerator; without it
    // such a value would run off the end of the function, which is undefined behaviour.
    return SimKvmProgrammer::Enable;
}

// The programmer answers the step's command as given.
std::function<void(SimKvmProgrammer&, TMainForm&)> Answers(Step s, A a)
{
    // Both are captured by value, because the function is kept in the table long after this call
    // has returned.
    return [s, a](SimKvmProgrammer& kvm, TMainForm&) { kvm.On(CommandOf(s), a); };
}
// Leaves the simulator's default answers in place. It must be defined above StepCases, which
// copies it during initialization.
const std::function<void(SimKvmProgrammer&, TMainForm&)> Normally = [](SimKvmProgrammer&, TMainForm&) {};
// A value report that the window takes in before the step's wait begins (while
// the start text paints), then the step's command answered as given.
std::function<void(SimKvmProgrammer&, TMainForm&)> ValueBeforeTheWait(Step s, A a)
{
    return [s, a](SimKvmProgrammer& kvm, TMainForm&) {
        // Sent before the step is called, so the report is already on its way when the start text
        // paints. The rows that use this answer the command with Ready alone, so only this early
        // value could make the step succeed, and they expect -2 and the value 0.
        kvm.SendReport(SimKvmProgrammer::ValueReport(0x2052));
        kvm.On(CommandOf(s), a);
    };
}

const char* const TimeOut = "KVM Programmer is time out.";
const char* const AckOnly = "KVM Programmer is ACK but not READY";

// The colour tells how a step ended: blue for each result of 0, red where the wait put up its own
// text, green where the start text was left standing. Result -1 means that no wait took place,
// because the break flag was set or the write failed. Each -2 row uses the full 6000 ms, a refusal
// included. EnableDisabledOnly and DisableReadyOnly return 0 as well, but only after the full
// wait, since the status they get does not end it early.
const StepCase StepCases[] = {
    {"EnableReady", Step::Enable, Normally, 0, 0, "KVM Programmer is enabled.", clBlue, Takes::Little, {}, "enable"},
    {"EnableDisabledOnly", Step::Enable, Answers(Step::Enable, A().Status(KvmStatus::Disabled)), 0, 0, "Enable KVM Programmer...", clBlue,
     Takes::SixTicks, {}, "enable"},
    {"EnableNoReply", Step::Enable, Answers(Step::Enable, A::Silence()), -2, 0, TimeOut, clRed, Takes::SixTicks, {TimeOut},
     "enable"},
    {"EnableFail", Step::Enable, Answers(Step::Enable, A().Status(KvmStatus::Fail)), -2, 0, "Enable KVM Programmer...", clGreen,
     Takes::SixTicks, {}, "enable"},
    {"EnableAckOnly", Step::Enable, Answers(Step::Enable, A().Status(KvmStatus::Ack)), -2, 0, AckOnly, clRed, Takes::SixTicks, {AckOnly},
     "enable"},
    {"InitReady", Step::Init, Normally, 0, 0, "KVM Programmer is initialized.", clBlue, Takes::Little, {}, "init 4"},
    {"InitWithBreakSet", Step::Init, [](SimKvmProgrammer&, TMainForm& f) { f.BreakFlag = true; }, -1, 0,
     "Initial KVM Programmer...", clGreen, Takes::Nothing, {}, ""},
    {"InitWriteFails", Step::Init, Answers(Step::Init, A::WriteFails(EIO)), -1, 0, "Initial KVM Programmer...", clGreen,
     Takes::Nothing, {"WRITE ERROR: Input/output error (5)"}, "init 4 (write failed)"},
    {"ChipIdValueThenReady", Step::ChipId, Normally, 0, 0x2052, "Chip ID is read.", clBlue, Takes::Little, {}, "chipid 4"},
    // A value command is answered by its value: a status alone does not end
    // the wait, and a value that came before the wait does not count.
    {"ChipIdReadyThenValue", Step::ChipId, Answers(Step::ChipId, A().Status(KvmStatus::Ready).After(40).Value()), 0, 0x2052,
     "Chip ID is read.", clBlue, Takes::Little, {}, "chipid 4"},
    {"ChipIdReadyAlone", Step::ChipId, Answers(Step::ChipId, A().Status(KvmStatus::Ready)), -2, 0, TimeOut, clRed, Takes::SixTicks,
     {TimeOut}, "chipid 4"},
    {"ChipIdValueOfTheWaitBefore", Step::ChipId, ValueBeforeTheWait(Step::ChipId, A().Status(KvmStatus::Ready)), -2, 0, TimeOut, clRed,
     Takes::SixTicks, {TimeOut}, "chipid 4"},
    {"ChipIdValueAtTheLastTick", Step::ChipId, Answers(Step::ChipId, A().Status(KvmStatus::Ready).After(5990).Value(0x1234)), 0, 0x1234,
     "Chip ID is read.", clBlue, Takes::Little6s, {}, "chipid 4"},
    {"ChipIdSecondValueCounts", Step::ChipId, Answers(Step::ChipId, A().Value(0x1111).Value(0x00AB).Status(KvmStatus::Ready)), 0, 0x00AB,
     "Chip ID is read.", clBlue, Takes::Little, {}, "chipid 4"},
    {"ChipIdFail", Step::ChipId, Answers(Step::ChipId, A().Value().Status(KvmStatus::Fail)), -2, 0, "Get chip ID...", clGreen,
     Takes::SixTicks, {}, "chipid 4"},
    {"CheckSumReady", Step::CheckSum, Answers(Step::CheckSum, A().Value(0xBEEF).Status(KvmStatus::Ready)), 0, 0xBEEF,
     "Check sum is read.", clBlue, Takes::Little, {}, "checksum 4"},
    {"CheckSumReadyThenValue", Step::CheckSum, Answers(Step::CheckSum, A().Status(KvmStatus::Ready).After(40).Value(0x0F0F)), 0, 0x0F0F,
     "Check sum is read.", clBlue, Takes::Little, {}, "checksum 4"},
    {"CheckSumReadyAlone", Step::CheckSum, Answers(Step::CheckSum, A().Status(KvmStatus::Ready)), -2, 0, TimeOut, clRed, Takes::SixTicks,
     {TimeOut}, "checksum 4"},
    {"CheckSumValueOfTheWaitBefore", Step::CheckSum, ValueBeforeTheWait(Step::CheckSum, A().Status(KvmStatus::Ready)), -2, 0, TimeOut,
     clRed, Takes::SixTicks, {TimeOut}, "checksum 4"},
    // Ready alone with a refusal: refused as before, nothing shown.
    {"CheckSumReadyAndFailNoValue", Step::CheckSum, Answers(Step::CheckSum, A().Status(KvmStatus::Ready).Status(KvmStatus::Fail)), -2, 0,
     "Get check sum...", clGreen, Takes::SixTicks, {}, "checksum 4"},
    {"CheckSumFail", Step::CheckSum, Answers(Step::CheckSum, A().Status(KvmStatus::Fail)), -2, 0, "Get check sum...", clGreen,
     Takes::SixTicks, {}, "checksum 4"},
    {"CheckSumNoReply", Step::CheckSum, Answers(Step::CheckSum, A::Silence()), -2, 0, TimeOut, clRed, Takes::SixTicks,
     {TimeOut}, "checksum 4"},
    {"DisableConfirmed", Step::Disable, Normally, 0, 0, "before", clBlue, Takes::Little, {}, "disable"},
    {"DisableReadyOnly", Step::Disable, Answers(Step::Disable, A().Status(KvmStatus::Ready)), 0, 0, "before", clBlue, Takes::SixTicks, {},
     "disable"},
    {"DisableNoReply", Step::Disable, Answers(Step::Disable, A::Silence()), -2, 0, TimeOut, clRed, Takes::SixTicks,
     {TimeOut}, "disable"},
};

class CommandSteps : public ProgrammerFixture<::testing::TestWithParam<StepCase>> {
protected:
    int Run(Step s, int& value)
    {
        // Preset to a number that no row expects.
        value = -1;
        switch (s) {
        case Step::Enable: return form->EnableProgrammer();
        case Step::Init: return form->InitProgrammer(TargetUsbHost);
        case Step::ChipId: return form->GetChipID(TargetUsbHost, value);
        case Step::CheckSum: return form->GetCheckSum(TargetUsbHost, value);
        case Step::Disable: return form->DisableProgrammer();
        }
        // No row expects 99, so a step missing from the switch fails the test.
        return 99;
    }
};

TEST_P(CommandSteps, ResultValueAndTexts)
{
    const StepCase& c = GetParam();
    // The steps before it, so that the programmer is in the state the step expects.
    if (c.What != Step::Enable) {
        // An ASSERT, since a step run on a programmer that is not enabled would say nothing about
        // its row.
        ASSERT_EQ(form->EnableProgrammer(), 0);
    }
    // The value steps also need a target that has been initialized; Init and Disable need only the
    // enable.
    if (c.What == Step::ChipId || c.What == Step::CheckSum) {
        ASSERT_EQ(form->InitProgrammer(TargetUsbHost), 0);
    }
    // Known contents to measure against. The Disable rows show why: they expect "before" to
    // survive a confirmed disable, as it puts up no text of its own, while the colour must turn
    // from black to blue.
    form->SetStatusColor(clBlack);
    form->SetStatusLine("before");
    form->SetStatusPanel(1, "panel before");
    const std::size_t mark = LogMark();
    // Counted after the preparing steps, so that their commands are left out of the comparison.
    const std::size_t sent = kvm->Commands().size();
    c.Script(*kvm, *form);

    const std::uint64_t start = loop.Now();
    int value = -1;
    EXPECT_EQ(Run(c.What, value), c.Result);
    const std::uint64_t took = loop.Now() - start;

    if (c.What == Step::ChipId || c.What == Step::CheckSum) {
        EXPECT_EQ(value, c.Value);
    }
    EXPECT_EQ(Status(), c.StatusText);
    EXPECT_EQ(StatusColor(), c.Color);
    // Start and done texts stay out of panel 1 and the log; only a wait's own texts go there.
    EXPECT_EQ(Panel(1), c.LogLines.empty() || c.LogLines[0].rfind("WRITE", 0) == 0 ? "panel before" : c.LogLines[0]);
    EXPECT_THAT(LogSince(mark), ElementsAreArray(c.LogLines));
    switch (c.Time) {
    case Takes::Nothing: EXPECT_EQ(took, 0u); break;
    case Takes::Little: EXPECT_LT(took, 100u); break;
    case Takes::SixTicks: EXPECT_EQ(took, 6000u); break;
    // Ended by a reply just before the sixth tick.
    case Takes::Little6s: EXPECT_GT(took, 5900u); EXPECT_LT(took, 6000u); break;
    }
    if (*c.Sent) {
        // Must hold before back() is looked at, which would otherwise be the command of a
        // preparing step.
        ASSERT_EQ(kvm->Commands().size(), sent + 1);
        EXPECT_EQ(kvm->Commands().back().Text, c.Sent);
    } else {
        EXPECT_EQ(kvm->Commands().size(), sent);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, CommandSteps, ::testing::ValuesIn(StepCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class CommandStepTest : public ProgrammerTest {};

TEST_F(CommandStepTest, ReportsCarryReportIdTargetAndCommandAndNothingElse)
{
    form->EnableProgrammer();
    form->InitProgrammer(TargetOsd);
    int v = 0;
    form->GetChipID(TargetOsd, v);
    form->GetCheckSum(TargetOsd, v);
    form->DisableProgrammer();
    // Report ID, target and command of each call above, in order. Enable and Disable take no
    // target and send 0 there; the others send 2 for TargetOsd.
    const std::uint8_t expected[][3] = {{4, 0, 2}, {4, 2, 3}, {4, 2, 4}, {4, 2, 9}, {4, 0, 1}};
    // Stops the test here if a report is missing, as the loop indexes all five.
    ASSERT_EQ(kvm->Written.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // All 64 bytes are compared, so a stray byte after the first three fails too.
        std::vector<std::uint8_t> want(64, 0);
        std::copy(expected[i], expected[i] + 3, want.begin());
        EXPECT_EQ(kvm->Written[i], want) << "report " << i;
    }
}

TEST_F(CommandStepTest, TheStartTextIsUpBeforeTheReportGoesOut)
{
    // A message already pending runs between the start text and the write.
    std::string seen;
    TColor seenColor = 0;
    // 99 stays if the message never runs, which fails the check for 0 below.
    std::size_t writesThen = 99;
    // Posted before the call, so it runs as soon as the step processes messages. At that moment
    // the start text must be up in green with nothing written yet.
    loop.Post([&] {
        seen = Status();
        seenColor = StatusColor();
        writesThen = kvm->Written.size();
    });
    EXPECT_EQ(form->EnableProgrammer(), 0);
    EXPECT_EQ(seen, "Enable KVM Programmer...");
    EXPECT_EQ(seenColor, clGreen);
    EXPECT_EQ(writesThen, 0u);
}

TEST_F(CommandStepTest, DisableProcessesNoMessagesBeforeItsWrite)
{
    form->EnableProgrammer();
    std::size_t writesThen = 99;
    // Counts the reports at the moment the message runs: 1 would mean it ran before the disable
    // report went out, 2 that it ran after.
    loop.Post([&] { writesThen = kvm->Written.size(); });
    EXPECT_EQ(form->DisableProgrammer(), 0);
    // The posted message ran only inside the wait, after the write.
    EXPECT_EQ(writesThen, 2u);
}

}  // namespace
