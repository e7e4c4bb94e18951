// The operations in which the CIM utility differs from the programmer beyond
// its profile: its title, a start-up without layouts, a search with its own
// description and no rows, one Program button, and a "Program" that is the
// enable step alone (the profile makes that step wait for nothing).

#include "cim/CimMainForm.h"

#include "cim/CimProfile.h"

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
    // One report, but not in the middle of another program's: the device is
    // held for the click, and a click that finds it held sends nothing.
    if (ClaimDevice()) EnableProgrammer();
    ReleaseClaims();
    EnableProgramButtons();
}
