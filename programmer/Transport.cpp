// Report transport and the reply wait: one command report out, the
// programmer's status and value reports into the reply store, and the wait
// that rates what came back.

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform/vcl/MessageLoop.h"
#include "programmer/DevReader.h"

std::string TMainForm::ErrorLine(const char* what, int code)
{
    return std::string(what) + ": " + os::SysErrorWithCode(code);
}

bool TMainForm::SendReport(const std::uint8_t* report)
{
    if (!FDevice) return false;
    if (BreakFlag) return false;

    // The length is the device's, read anew for every write. A length the
    // buffer cannot supply is not written at all: nothing may come from
    // beyond the report buffer.
    const std::size_t length = FDevice->Caps().OutputReportByteLength;
    int code = EMSGSIZE;
    if (length > 0 && length <= static_cast<std::size_t>(ReportBufferSize)) {
        if (FDevice->WriteFile(report, length)) return true;
        code = os::GetLastError();
    }
    AddLogLine(ErrorLine("WRITE ERROR", code));
    return false;
}

bool TMainForm::ClaimDevice()
{
    // No device: the first write refuses, as it always has.
    if (!FDevice) return true;
    for (const auto& claim : FClaims)
        if (claim->Covers(*FDevice)) return true;
    std::unique_ptr<THidClaim> claim = FDevice->Claim();
    if (!claim) {
        ShowStatus(FProfile.InUseStatus, clRed);
        return false;
    }
    FClaims.push_back(std::move(claim));
    return true;
}

void TMainForm::ReleaseClaims()
{
    FClaims.clear();
}

void TMainForm::ProgrammerData(TJvHidDevice*, std::uint8_t, const std::uint8_t* Data, std::uint16_t Size)
{
    std::uint8_t data[65] = {};
    const std::size_t n = Data ? std::min<std::size_t>(Size, sizeof data) : 0;
    if (n > 0) std::memcpy(data, Data, n);

    // A report too short for its kind carries nothing to store.
    if (n >= 2 && data[0] == ReplyKindStatus) {
        if (ReplyCount < 8) Replies[ReplyCount++] = data[1];
    } else if (n >= 4 && data[0] == ReplyKindValue && data[1] == 0) {
        Replies[8] = data[2];
        Replies[9] = data[3];
        ReplyValue = Replies[8] * 256 + Replies[9];
        ReplyValueCame = true;
    }
}

void TMainForm::ClearReplies()
{
    ReplyCount = 0;
    ZeroBuffer(8, Replies.data());
    Replies[8] = 0;
    Replies[9] = 0;
    ReplyValue = 0;
    ReplyValueCame = false;
}

bool TMainForm::FindStatus(std::uint8_t code, std::uint8_t& last)
{
    for (int i = 0; i < 8; ++i) {
        if (Replies[i] != 0) last = Replies[i];
        if (Replies[i] == code) return true;
    }
    return false;
}

void TMainForm::ZeroBuffer(int count, std::uint8_t* buffer)
{
    if (count > 0) std::memset(buffer, 0, static_cast<std::size_t>(count));
}

bool TMainForm::WaitForReply(std::uint8_t expected, std::uint8_t& last, bool needValue)
{
    // The store and WaitTimer exist once: a wait started inside another would
    // empty the outer one's store and stop its time-out.
    assert(FWaitDepth == 0 && "a reply wait started inside another");
    if (FWaitDepth > 0) {
        last = 0;
        return false;
    }
    ++FWaitDepth;

    ClearReplies();
    last = 0;
    WaitTimer->SetTag(0);
    WaitTimer->SetEnabled(true);
    // Replies carry no command number: a status can be the late answer to an
    // earlier command, and the value that this command asked for is then
    // still to come.
    auto answered = [&] { return FindStatus(expected, last) && (!needValue || ReplyValueCame); };
    for (;;) {
        if (answered()) break;
        // Dispatches what is pending, blocking only while nothing is: the
        // same scans and dispatches as a busy loop, with the CPU idle.
        Loop().WaitAndProcessMessages();
        if (WaitTimer->Tag() > WaitTicks - 1) break;
    }
    WaitTimer->SetEnabled(false);
    --FWaitDepth;

    auto holds = [this](std::uint8_t code) {
        for (int i = 0; i < 8; ++i)
            if (Replies[i] == code) return true;
        return false;
    };
    const char* const timeOut = "KVM Programmer is time out.";
    if (last == 0) {
        ShowStatus(timeOut, clRed);
        return false;
    }
    if (holds(StatusFail)) return false;
    if (holds(StatusReady) || holds(StatusDisabled)) {
        if (needValue && !ReplyValueCame) {
            // Ready, but the value never came: as unanswered as no reply at all.
            ShowStatus(timeOut, clRed);
            return false;
        }
        SetStatusColor(clBlue);
        return true;
    }
    if (holds(StatusAck)) {
        ShowStatus("KVM Programmer is ACK but not READY", clRed);
        return false;
    }
    return false;
}

void TMainForm::WaitTimerTimer(TObject*)
{
    WaitTimer->SetTag(WaitTimer->Tag() + 1);
}

void TMainForm::HidCtlDeviceDataError(TJvHidDevice*, std::uint32_t Error)
{
    AddLogLine(ErrorLine("READ ERROR", static_cast<int>(Error)));
}
