// Finding the programmer among the HID devices and keeping the connection state.

#include <cstdio>

#include "programmer/DevReader.h"

// The product name comes first, with the two IDs as a fallback: an unnamed device with vendor
// 0x5E3A and product 0xFF03 reads "Device VID=5E3A PID=FF03". An empty serial number adds nothing.
std::string TMainForm::DescribeDevice(TJvHidDevice* dev) const
{
    std::string text = dev->ProductName();
    if (text.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Device VID=%.4X PID=%.4X", dev->VendorID(), dev->ProductID());
        text = buf;
    }
    if (!dev->SerialNumber().empty()) text += " (Serial=" + dev->SerialNumber() + ")";
    return text;
}

// Called back by HidCtl->Enumerate() in RebuildDeviceList. Each line keeps its device as the
// line's object, which is how FindProgrammer gets from a list index to a device.
bool TMainForm::HidCtlEnumerate(TJvHidDevice* HidDev, int Idx)
{
    ShowConnectionLamp(false);
    int line = DevListBox->Add(DescribeDevice(HidDev));
    TJvHidDevice* obj = HidCtl->CheckOutByIndex(Idx);
    // The checked-out object stays with the line until the next RebuildDeviceList checks it in
    // again.
    DevListBox->SetObject(line, obj);
    return true;
}

void TMainForm::HidCtlDeviceChange(TObject*)
{
    if (!CheckTargetTimer->Enabled()) return;
    ShowConnectionLamp(false);
    // A run in progress is stopped; a program without runs has nothing to stop.
    if (FProfile.AutoStartAndBreak && BreakButton->Visible()) {
        BreakFlag = true;
        BreakButton->SetVisible(false);
        AddLogLine("Connection is changed !");
    }
    ShowScanning();
    RebuildDeviceList();
}

void TMainForm::ShowScanning()
{
    // Read before the caption is overwritten below; afterwards the test would always be true.
    const bool wasScanning = StatusLabel->Caption() == "Scanning...";
    StatusLabel->SetFontColor(clGreen);
    StatusLabel->SetCaption("Scanning...");
    SetStatusPanel(1, StatusLabel->Caption());
    SetStatusPanel(2, "");
    // Several rebuilds in a row log it once.
    if (!wasScanning) {
        AddBlankLine();
        AddLogLine("Scanning...");
    }
}

void TMainForm::RebuildDeviceList()
{
    DisableProgramButtons();
    for (int i = 0; i < DevListBox->Count(); ++i) {
        auto* dev = static_cast<TJvHidDevice*>(DevListBox->Object(i));
        // Devices go back to the controller before Clear() drops the lines, the only place the
        // list keeps them.
        if (dev) HidCtl->CheckIn(dev);
        DevListBox->SetObject(i, nullptr);
    }
    // FDevice may point to one of the devices just checked in, so it must not outlive them.
    FDevice = nullptr;
    DevListBox->Clear();
    HidCtl->Enumerate();
    if (DevListBox->Count() > 0) DevListBox->SetItemIndex(0);
}

void TMainForm::ArmCountdown()
{
    // Setting the count on a running timer restarts the count; enabling it
    // again changes nothing, so the ticks keep their rhythm.
    CheckTargetTimer->SetTag(3);
    CheckTargetTimer->SetEnabled(true);
}

void TMainForm::HidCtlArrival(TJvHidDevice*)
{
    if (!FConnected) ArmCountdown();
}

void TMainForm::HidCtlRemoval(TJvHidDevice* HidDev)
{
    // Report length is not compared here, unlike in MatchesProfile. FConnected stays as it is
    // until the countdown ends in a new search.
    if (HidDev->VendorID() == FProfile.VendorId && HidDev->ProductID() == FProfile.ProductId) ArmCountdown();
}

void TMainForm::CheckTargetTimerTimer(TObject*)
{
    if (CheckTargetTimer->Tag() > 0) {
        CheckTargetTimer->SetTag(CheckTargetTimer->Tag() - 1);
        if (CheckTargetTimer->Tag() > 0) return;
        // A search that succeeds while a command runs starts no second one.
        if (FindProgrammer() && FProfile.AutoStartAndBreak && !CommandInProgress()) AutoStart();
    }
    CheckTargetTimer->SetEnabled(false);
}

bool TMainForm::MatchesProfile(TJvHidDevice* dev)
{
    return dev->VendorID() == FProfile.VendorId && dev->Caps().InputReportByteLength == FProfile.InputReportLength &&
           dev->ProductID() == FProfile.ProductId;
}

void TMainForm::TakeFoundDevice()
{
    // Relies on ProgrammerIndex, which FindProgrammer sets before the call.
    DevListBox->SetItemIndex(ProgrammerIndex);
    FDevice = static_cast<TJvHidDevice*>(DevListBox->Object(ProgrammerIndex));
    if (FDevice && FDevice->HasReadWriteAccess())
        FDevice->SetOnData(TJvHidDataEvent::Bind(this, &TMainForm::ProgrammerData));
}

// Takes the first matching line and ignores later ones. FConnected is false during the search, so
// a failed one leaves the window disconnected.
bool TMainForm::FindProgrammer()
{
    FConnected = false;
    for (int i = 0; i < DevListBox->Count(); ++i) {
        auto* dev = static_cast<TJvHidDevice*>(DevListBox->Object(i));
        if (!dev || !MatchesProfile(dev)) continue;
        InnerGroupBox->SetVisible(true);
        ExternalGroupBox->SetVisible(false);
        ArrangeLayout(dev->ProductID());
        SetStatusPanel(2, FProductLine + " " + "KVM Switch Programmer " + dev->SerialNumber());
        ProgrammerIndex = i;
        ShowConnectionLamp(true);
        EnableProgramButtons();
        // Reads back panel 2, so that panel must be filled first.
        ShowStatus(ProgStatusBar->PanelText(2) + FProfile.ConnectedSuffix, clBlue);
        FConnected = true;
        // EnableProgramButtons ran while FConnected was still false and left InProgButton
        // disabled; this second call sees the new value.
        UpdateProgramButton();
        TakeFoundDevice();
        return true;
    }
    ShowNotFound();
    ArrangeLayout(0);
    return false;
}

void TMainForm::ShowNotFound()
{
    ShowConnectionLamp(false);
    StatusLabel->SetFontColor(clRed);
    StatusLabel->SetCaption(FProfile.NotConnectedStatus);
    SetStatusPanel(1, FProfile.NotFoundPanel);
    AddLogLine(ProgStatusBar->PanelText(1));
    DisableProgramButtons();
}

void TMainForm::FormActivate(TObject*)
{
    // Bound on activation, apart from the controller events that MakeHidController binds.
    HidCtl->SetOnDeviceChange(TNotifyEvent::Bind(this, &TMainForm::HidCtlDeviceChange));
}
