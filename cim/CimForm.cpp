/*
 * Describes the CIM window in code and starts the program on it. CimProgramMain passes the window
 * from CreateCimMainForm to RunMainForm, and BuildCimForm is the description given to
 * LoadMainForm. It fills the component fields of TMainForm that the window's operations work
 * through, which is why some components are created only to stay hidden.
 */
#include "cim/CimForm.h"

#include "cim/CimMainForm.h"
#include "programmer/FormParts.h"
#include "programmer/Lamps.h"

using namespace formparts;

void BuildCimForm(TMainForm& f)
{
    f.SetCaption("Form1");
    f.SetDesignSize(706, 105);

    MakeHidController(f);
    // Each tick lowers the timer's Tag by one, and the tick that reaches 0 searches for the device
    // and disables the timer: with a Tag of 3 the search comes on the third tick.
    f.CheckTargetTimer = MakeTimer(f, "CheckTargetTimer", &TMainForm::CheckTargetTimerTimer);

    // Hidden but needed: FindProgrammer walks its entries and takes the device from each entry's
    // object.
    f.DevListBox = Make<TListBox>(f, nullptr, "DevListBox", 120, 10, 120, 40);
    f.DevListBox->SetVisible(false);

    // The log is kept, as the status steps write to it, but never shown.
    MakeLogMenu(f, false);

    f.HistoryListBox = Make<TListBox>(f, nullptr, "HistoryListBox", 260, 10, 120, 40);
    f.HistoryListBox->SetVisible(false);
    f.HistoryListBox->SetPopupMenu(f.PopupMenu1);
    f.HistoryListBox->OnClick = On(&f, &TMainForm::HistoryListBoxClick);
    f.HistoryListBox->OnDblClick = On(&f, &TMainForm::HistoryListBoxDblClick);

    f.WaitTimer = MakeTimer(f, "WaitTimer", &TMainForm::WaitTimerTimer);

    // The strip: lamp, status line, Program, Exit.
    f.ConnectBallImage = MakeLamp(f, nullptr, "ConnectBallImage", 15, 10, 32, GrayBall());

    // The label ends at 53 + 400 = 453, just short of the Program button at 460.
    f.StatusLabel = Make<TLabel>(f, nullptr, "StatusLabel", 53, 18, 400, 16);
    f.StatusLabel->SetCaption("StatusLabel");
    f.StatusLabel->SetBold(true);
    f.StatusLabel->SetFontColor(clBlue);

    f.InProgButton = MakeButton(f, nullptr, "InProgButton", "Program", 460, 17, 90);
    f.InProgButton->OnClick = On(&f, &TMainForm::InProgButtonClick);
    f.ExitButton = MakeButton(f, nullptr, "ExitButton", "Exit", 557, 17, 89);
    f.ExitButton->OnClick = On(&f, &TMainForm::ExitButtonClick);

    f.FileOpenDialog = new TOpenDialog(&f, "FileOpenDialog");

    f.Timer1 = MakeTimer(f, "Timer1", &TMainForm::Timer1Timer);

    f.ProgStatusBar = Make<TStatusBar>(f, nullptr, "ProgStatusBar", 0, f.ClientHeight() - 22, f.ClientWidth(), 22);
    // FindProgrammer writes the device name to panel 2 and reads it back for the status line, so
    // the panels must exist before a search.
    AddStatusPanels(*f.ProgStatusBar);

    // The lamp sources.
    MakeLampSources(f, 660, 10);
    BindFormEvents(f);

    f.InProgButton->SetTabOrder(0);
    f.ExitButton->SetTabOrder(1);

    FinishLoading(f);
}

std::unique_ptr<TMainForm> CreateCimMainForm(TApplication& app, HidBackend& backend)
{
    return LoadMainForm(std::make_unique<TCimMainForm>(app, backend), &BuildCimForm);
}

int CimProgramMain(TApplication& app, HidBackend& backend)
{
    return RunMainForm(app, CreateCimMainForm(app, backend));
}
