// The operations in which the CIM utility differs from the programmer: its
// title, a start-up without layouts, discovery without runs to stop or start,
// and a "Program" that writes one enable report and waits for nothing.

#include "cim/CimMainForm.h"

#include "cim/CimProfile.h"
#include "platform/vcl/MessageLoop.h"

TCimMainForm::TCimMainForm(TApplication& app, HidBackend& backend) : TMainForm(app, backend, CimProfile) {}

void TCimMainForm::InitTitle()
{
    FProductLine = Profile().ProductLine;
    FProductType = Profile().ProductType;
    SetCaption(FProductLine + " " + FProductType + " " + "Utility V" + std::to_string(Profile().MajorVersion) + "." +
               std::to_string(Profile().MinorVersion));
}

void TCimMainForm::FormCreate(TObject*)
{
    PrepareWindow();
    // One strip and no group boxes: there are no positions to save, and the
    // layout call changes nothing, so the window keeps the size it has now.
    LogRepeatCount = 0;
    LastLoggedFile.clear();
    ArrangeLayout(Profile().ProductId);
}

void TCimMainForm::HidCtlDeviceChange(TObject*)
{
    if (!CheckTargetTimer->Enabled()) return;
    ShowConnectionLamp(false);
    // No run can be in progress here, so a change has nothing to stop.
    ShowScanning();
    RebuildDeviceList();
}

void TCimMainForm::HidCtlRemoval(TJvHidDevice* HidDev)
{
    // Only the CIM ids count; its report length and the connection state do not.
    if (HidDev->VendorID() == CimVendorId && HidDev->ProductID() == CimProductId) ArmCountdown();
}

void TCimMainForm::CheckTargetTimerTimer(TObject*)
{
    if (CheckTargetTimer->Tag() > 0) {
        CheckTargetTimer->SetTag(CheckTargetTimer->Tag() - 1);
        if (CheckTargetTimer->Tag() > 0) return;
        // Nothing starts by itself once the device is found.
        FindProgrammer();
    }
    CheckTargetTimer->SetEnabled(false);
}

bool TCimMainForm::FindProgrammer()
{
    FConnected = false;
    for (int i = 0; i < DevListBox->Count(); ++i) {
        auto* dev = static_cast<TJvHidDevice*>(DevListBox->Object(i));
        if (!dev || !MatchesProfile(dev)) continue;
        ArrangeLayout(dev->ProductID());
        SetStatusPanel(2, FProductLine + " " + FProductType + " " + dev->SerialNumber());
        ProgrammerIndex = i;
        ShowConnectionLamp(true);
        EnableProgramButtons();
        StatusLabel->SetFontColor(clBlue);
        ShowStatus(ProgStatusBar->PanelText(2) + Profile().ConnectedSuffix, clBlue);
        FConnected = true;
        TakeFoundDevice();
        return true;
    }
    // The layout does not change.
    ShowNotFound();
    return false;
}

int TCimMainForm::SendCommand(std::uint8_t target, std::uint8_t cmd, std::uint8_t /*expected*/,
                              const std::string& startText, const std::string& /*doneText*/)
{
    std::uint8_t report[ReportBufferSize];
    ZeroBuffer(ReportBufferSize, report);
    if (!startText.empty()) {
        StatusLabel->SetFontColor(clGreen);
        StatusLabel->SetCaption(startText);
        // Paint the text before the write; whatever is pending runs here too,
        // so the device may be gone or Exit pressed by the time we write.
        Loop().ProcessMessages();
    }
    report[0] = Profile().CommandReportId;
    report[1] = target;
    report[2] = cmd;
    // The device gives no answer worth waiting for.
    return SendReport(report) ? 0 : -1;
}

void TCimMainForm::EnableProgramButtons()
{
    InProgButton->SetEnabled(true);
}

void TCimMainForm::DisableProgramButtons()
{
    InProgButton->SetEnabled(false);
}

void TCimMainForm::ArrangeLayout(int)
{
    // One strip, no group boxes: nothing to arrange.
}

void TCimMainForm::InProgButtonClick(TObject*)
{
    EnableProgrammer();
    EnableProgramButtons();
}
