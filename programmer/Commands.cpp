// The programmer's command steps: one report, its reply wait, and the texts
// the status line shows for it.

#include "platform/vcl/MessageLoop.h"
#include "programmer/DevReader.h"

int TMainForm::SendCommand(std::uint8_t target, std::uint8_t cmd, std::uint8_t expected, const std::string& startText,
                           const std::string& doneText)
{
    std::uint8_t report[ReportBufferSize];
    ZeroBuffer(ReportBufferSize, report);
    if (!startText.empty()) {
        SetStatusColor(clGreen);
        SetStatusLine(startText);
        // Lets the text paint before the write.
        Loop().ProcessMessages();
    }
    report[0] = FProfile.CommandReportId;
    report[1] = target;
    report[2] = cmd;
    if (!SendReport(report)) return -1;
    // A device that gives no answer worth waiting for: the write is the whole step.
    if (!FProfile.ReplyWait) return 0;
    std::uint8_t last = 0;
    // The chip id and the checksum are answered by their value, not by a status alone.
    const bool needValue = cmd == CmdGetChipID || cmd == CmdGetCheckSum;
    if (!WaitForReply(expected, last, needValue)) return -2;
    // The wait has just turned the line blue; the done text keeps that colour.
    if (last == expected && !doneText.empty()) SetStatusLine(doneText);
    return 0;
}

int TMainForm::EnableProgrammer()
{
    return SendCommand(TargetNone, CmdEnable, StatusReady, "Enable KVM Programmer...", "KVM Programmer is enabled.");
}

int TMainForm::InitProgrammer(std::uint8_t target)
{
    return SendCommand(target, CmdInit, StatusReady, "Initial KVM Programmer...", "KVM Programmer is initialized.");
}

int TMainForm::GetChipID(std::uint8_t target, int& chipId)
{
    int result = SendCommand(target, CmdGetChipID, StatusReady, "Get chip ID...", "Chip ID is read.");
    // Read at once: the wait succeeded only with a value report of its own.
    chipId = result == 0 ? ReplyValue : 0;
    return result;
}

int TMainForm::GetCheckSum(std::uint8_t target, int& checksum)
{
    int result = SendCommand(target, CmdGetCheckSum, StatusReady, "Get check sum...", "Check sum is read.");
    checksum = result == 0 ? ReplyValue : 0;
    return result;
}

int TMainForm::DisableProgrammer()
{
    return SendCommand(TargetNone, CmdDisable, StatusDisabled, "", "");
}
