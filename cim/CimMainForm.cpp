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
    InitTitle();
    StatusLabel->SetCaption("");
    for (int i = 0; i < 3; ++i) ProgStatusBar->SetPanelText(i, "");
    ShowConnectionLamp(false);
    GetWindowsVersion();
    // Newer systems draw thicker frames; the window grows so its client area keeps the design size.
    if (OSVersionInfo.dwMajorVersion > 5u) {
        SetWidth(Width() + 8);
        SetHeight(Height() + 8);
    }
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
    const bool wasScanning = StatusLabel->Caption() == "Scanning...";
    StatusLabel->SetFontColor(clGreen);
    StatusLabel->SetCaption("Scanning...");
    SetStatusPanel(1, StatusLabel->Caption());
    SetStatusPanel(2, "");
    if (!wasScanning) {
        AddBlankLine();
        AddLogLine("Scanning...");
    }
    DisableProgramButtons();
    for (int i = 0; i < DevListBox->Count(); ++i) {
        auto* dev = static_cast<TJvHidDevice*>(DevListBox->Object(i));
        if (dev) HidCtl->CheckIn(dev);
        DevListBox->SetObject(i, nullptr);
    }
    FDevice = nullptr;
    DevListBox->Clear();
    HidCtl->Enumerate();
    if (DevListBox->Count() > 0) DevListBox->SetItemIndex(0);
}

void TCimMainForm::HidCtlRemoval(TJvHidDevice* HidDev)
{
    // Only the CIM ids count; its report length and the connection state do not.
    if (HidDev->VendorID() != CimVendorId || HidDev->ProductID() != CimProductId) return;
    CheckTargetTimer->SetTag(3);
    CheckTargetTimer->SetEnabled(true);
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
    ShowConnectionLamp(false);
    StatusLabel->SetFontColor(clRed);
    StatusLabel->SetCaption(Profile().NotConnectedStatus);
    SetStatusPanel(1, Profile().NotFoundPanel);
    AddLogLine(ProgStatusBar->PanelText(1));
    DisableProgramButtons();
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
