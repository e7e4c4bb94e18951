// Start-up of the window, the status line and the log.

#include "programmer/DevReader.h"

// Saves the window's design geometry when the form is created and gives other code the routes to
// the status label, the status bar and the history list. FormCreate lets PrepareWindow fill the
// title, clear the panels and fit the frame before it reads any position. A message goes through
// ShowStatus when label, panel 1 and log should agree, and through the narrower setters when some
// of them must stay as they are.
TMainForm* MainForm = nullptr;

TMainForm::TMainForm(TApplication& app, HidBackend& backend, const DeviceProfile& profile)
    : TForm(app, "MainForm"), FBackend(backend), FProfile(profile)
{
}

TMainForm::~TMainForm()
{
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::InitTitle()
{
    FProductLine = FProfile.ProductLine;
    FProductType = FProfile.ProductType;
    SetCaption(FProductLine + " Firmware Update Utility V" + std::to_string(FProfile.MajorVersion) + "." +
               std::to_string(FProfile.MinorVersion));
}

void TMainForm::FormCreate(TObject*)
{
    // Runs first because it may enlarge the window; a height saved before it would be 8 less than
    // the adjusted one.
    PrepareWindow();
    SavedFormHeight = Height();
    SavedInnerTop = InnerGroupBox->Top();
    SavedHistoryTop = HistoryListBox->Top();
    SavedProgressTop = ProgramProgressBar->Top();
    SavedStatusTop = ProgStatusBar->Top();
    LogRepeatCount = 0;
    LastLoggedFile.clear();
    ArrangeLayout(FProfile.ProductId);
}

void TMainForm::PrepareWindow()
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
}

void TMainForm::GetWindowsVersion()
{
    OSVersionInfo = os::OSVersionInfo{};
    OSVersionInfo.dwOSVersionInfoSize = 148;
    // The query fills a copy, so a failed call leaves the freshly reset fields in place rather
    // than half-written ones.
    os::OSVersionInfo info = OSVersionInfo;
    if (os::GetVersionEx(info)) {
        OSVersionInfo = info;
        OSVersionInfo.dwOSVersionInfoSize = 148;
    }
}

void TMainForm::ExitButtonClick(TObject*)
{
    // Set before Close so that a programming run still in progress stops: RunProcedure tests the
    // flag before each full block, and SendReport refuses to write while it is set.
    BreakFlag = true;
    Close();
}

void TMainForm::Clear1Click(TObject*)
{
    HistoryListBox->Clear();
}

void TMainForm::HistoryListBoxDblClick(TObject*)
{
    HistoryListBox->Clear();
}

void TMainForm::HistoryListBoxClick(TObject*) {}

void TMainForm::FormDestroy(TObject*) {}

void TMainForm::AddLogLine(const std::string& text)
{
    int i = HistoryListBox->Add(text);
    HistoryListBox->SetItemIndex(i);
}

void TMainForm::AddBlankLine()
{
    HistoryListBox->Add("");
}

void TMainForm::ShowStatus(const std::string& text, TColor color)
{
    StatusLabel->SetFontColor(color);
    StatusLabel->SetCaption(text);
    // Panel 1 takes messages; panel 0 is left to the elapsed time from Timer1Timer.
    ProgStatusBar->SetPanelText(1, text);
    AddLogLine(text);
}

void TMainForm::ShowStatusLineAndLog(const std::string& text, TColor color)
{
    StatusLabel->SetFontColor(color);
    StatusLabel->SetCaption(text);
    AddLogLine(text);
}

void TMainForm::SetStatusLine(const std::string& text)
{
    StatusLabel->SetCaption(text);
}

void TMainForm::SetStatusColor(TColor color)
{
    // Recolours the text already shown, which is how WaitForReply marks a good reply without a new
    // message or log line.
    StatusLabel->SetFontColor(color);
}

void TMainForm::SetStatusPanel(int panel, const std::string& text)
{
    ProgStatusBar->SetPanelText(panel, text);
}
