#include "programmer/BramvikForm.h"

#include "programmer/DevReader.h"
#include "programmer/FormParts.h"
#include "programmer/Lamps.h"

const DeviceProfile BramvikProfile = {
    .VendorId = ProgrammerVendorId,
    .ProductId = ProgrammerProductId,
    .InputReportLength = 8,
    .CommandReportId = 4,
    .ReplyWait = true,
    .ProductLine = "QOV",
    .ProductType = "CAT5",
    .MajorVersion = 1,
    .MinorVersion = 0,
    .ConnectedSuffix = " is connected.",
    .NotConnectedStatus = "Please connect KVM programmer.",
    .NotFoundPanel = "KVM Programmer is not found.",
    .InUseStatus = "KVM Programmer is in use by another program.",
    .AutoStartAndBreak = true,
};

using namespace formparts;

void BuildBramvikForm(TMainForm& f)
{
    f.SetCaption("Form1");
    f.SetDesignSize(682, 476);

    MakeHidController(f);
    f.CheckTargetTimer = MakeTimer(f, "CheckTargetTimer", &TMainForm::CheckTargetTimerTimer);

    f.DevListBox = Make<TListBox>(f, nullptr, "DevListBox", 12, 256, 120, 40);
    f.DevListBox->SetVisible(false);

    f.WaitTimer = MakeTimer(f, "WaitTimer", &TMainForm::WaitTimerTimer);

    f.ConnectBallImage = MakeLamp(f, nullptr, "ConnectBallImage", 15, 8, 32, GrayBall());

    f.StatusLabel = Make<TLabel>(f, nullptr, "StatusLabel", 56, 16, 400, 16);
    f.StatusLabel->SetCaption("StatusLabel");
    f.StatusLabel->SetBold(true);
    f.StatusLabel->SetFontColor(clBlue);

    f.BreakButton = MakeButton(f, nullptr, "BreakButton", "Break", 470, 12, 89);
    f.BreakButton->SetVisible(false);
    f.BreakButton->OnClick = On(&f, &TMainForm::BreakButtonClick);
    f.ExitButton = MakeButton(f, nullptr, "ExitButton", "Exit", 571, 12, 89);
    f.ExitButton->OnClick = On(&f, &TMainForm::ExitButtonClick);

    // The on-board group: two rows and a button line.
    f.InnerGroupBox = Make<TGroupBox>(f, nullptr, "InnerGroupBox", 12, 48, 648, 113);
    f.InnerGroupBox->SetCaption("On Board Programmer");
    TGroupBox* g = f.InnerGroupBox;
    f.Image1 = MakeLamp(f, g, "Image1", 12, 24, 16, GrayBall());
    f.CheckBox1 = MakeCheck(f, g, "CheckBox1", "USB Host", 36, 22, 84);
    f.CheckBox1->OnClick = On(&f, &TMainForm::CheckBox1Click);
    f.Label1 = Make<TLabel>(f, g, "Label1", 124, 25, 52, 16);
    f.Label1->SetCaption("Filename");
    f.ComboBox1 = Make<TComboBox>(f, g, "ComboBox1", 180, 20, 420, 24);
    f.ComboBox1->SetAccessibleName("USB Host file");
    f.SpeedButton1 = Make<TSpeedButton>(f, g, "SpeedButton1", 604, 20, 28, 24);
    f.SpeedButton1->SetCaption("...");
    f.SpeedButton1->SetAccessibleName("Choose the USB Host file");
    f.SpeedButton1->OnClick = On(&f, &TMainForm::SpeedButton1Click);

    f.Image5 = MakeLamp(f, g, "Image5", 12, 54, 16, GrayBall());
    f.CheckBox4 = MakeCheck(f, g, "CheckBox4", "OSD", 36, 52, 84);
    f.CheckBox4->OnClick = On(&f, &TMainForm::CheckBox4Click);
    f.Label4 = Make<TLabel>(f, g, "Label4", 124, 55, 52, 16);
    f.Label4->SetCaption("Filename");
    f.ComboBox5 = Make<TComboBox>(f, g, "ComboBox5", 180, 50, 420, 24);
    f.ComboBox5->SetAccessibleName("OSD file");
    f.SpeedButton5 = Make<TSpeedButton>(f, g, "SpeedButton5", 604, 50, 28, 24);
    f.SpeedButton5->SetCaption("...");
    f.SpeedButton5->SetAccessibleName("Choose the OSD file");
    f.SpeedButton5->OnClick = On(&f, &TMainForm::SpeedButton5Click);

    f.Button7 = MakeButton(f, g, "Button7", "Select All", 36, 80, 96);
    f.Button7->OnClick = On(&f, &TMainForm::Button7Click);
    f.Button6 = MakeButton(f, g, "Button6", "UnSelect All", 140, 80, 96);
    f.Button6->OnClick = On(&f, &TMainForm::Button6Click);
    f.InAutoCheckBox = MakeCheck(f, g, "InAutoCheckBox", "Auto", 444, 82, 60);
    f.InAutoCheckBox->OnClick = On(&f, &TMainForm::CheckBox4Click);
    f.InProgButton = MakeButton(f, g, "InProgButton", "Program", 510, 80, 90);
    f.InProgButton->OnClick = On(&f, &TMainForm::InProgButtonClick);

    // The external group: one row.
    f.ExternalGroupBox = Make<TGroupBox>(f, nullptr, "ExternalGroupBox", 12, 168, 648, 89);
    f.ExternalGroupBox->SetCaption("External Programmer");
    TGroupBox* x = f.ExternalGroupBox;
    f.Image4 = MakeLamp(f, x, "Image4", 12, 24, 16, GrayBall());
    f.RadioButton1 = Make<TRadioButton>(f, x, "RadioButton1", 36, 22, 84, 20);
    f.RadioButton1->SetCaption("Host");
    f.RadioButton1->SetChecked(true);
    f.Label6 = Make<TLabel>(f, x, "Label6", 36, 55, 52, 16);
    f.Label6->SetCaption("Filename");
    f.ComboBox4 = Make<TComboBox>(f, x, "ComboBox4", 92, 50, 370, 24);
    f.ComboBox4->SetAccessibleName("Host file");
    f.SpeedButton4 = Make<TSpeedButton>(f, x, "SpeedButton4", 466, 50, 28, 24);
    f.SpeedButton4->SetCaption("...");
    f.SpeedButton4->SetAccessibleName("Choose the Host file");
    f.SpeedButton4->OnClick = On(&f, &TMainForm::SpeedButton4Click);
    f.ExtProgButton = MakeButton(f, x, "ExtProgButton", "Program", 502, 50, 80);
    f.ExtProgButton->OnClick = On(&f, &TMainForm::ExtProgButtonClick);
    f.ExtAutoCheckBox = MakeCheck(f, x, "ExtAutoCheckBox", "Auto", 588, 52, 56);
    f.ExtAutoCheckBox->OnClick = On(&f, &TMainForm::CheckBox4Click);

    // The log with its popup menu.
    MakeLogMenu(f, true);

    f.HistoryListBox = Make<TListBox>(f, nullptr, "HistoryListBox", 12, 256, 648, 148);
    f.HistoryListBox->SetPopupMenu(f.PopupMenu1);
    f.HistoryListBox->SetAccessibleName("Log");
    f.HistoryListBox->OnClick = On(&f, &TMainForm::HistoryListBoxClick);
    f.HistoryListBox->OnDblClick = On(&f, &TMainForm::HistoryListBoxDblClick);

    f.ProgramProgressBar = Make<TProgressBar>(f, nullptr, "ProgramProgressBar", 12, 407, 648, 10);
    f.ProgramProgressBar->SetMin(0);
    f.ProgramProgressBar->SetMax(100);
    f.ProgramProgressBar->SetStep(1);

    f.ProgStatusBar = Make<TStatusBar>(f, nullptr, "ProgStatusBar", 0, 420, 674, 22);
    AddStatusPanels(*f.ProgStatusBar);

    f.FileOpenDialog = new TOpenDialog(&f, "FileOpenDialog");

    f.Timer1 = MakeTimer(f, "Timer1", &TMainForm::Timer1Timer);

    // The lamp sources.
    MakeLampSources(f, 600, 300);
    BindFormEvents(f);

    // Tab order: the Program button line, then Exit.
    int tab = 0;
    for (TControl* c : {static_cast<TControl*>(f.CheckBox1), static_cast<TControl*>(f.ComboBox1),
                        static_cast<TControl*>(f.CheckBox4), static_cast<TControl*>(f.ComboBox5),
                        static_cast<TControl*>(f.Button7), static_cast<TControl*>(f.Button6),
                        static_cast<TControl*>(f.InAutoCheckBox), static_cast<TControl*>(f.InProgButton),
                        static_cast<TControl*>(f.ExitButton)})
        c->SetTabOrder(tab++);

    FinishLoading(f);
}

std::unique_ptr<TMainForm> CreateBramvikMainForm(TApplication& app, HidBackend& backend)
{
    // The builder is passed as a function, so the form object already exists when its components
    // are made.
    return LoadMainForm(std::make_unique<TMainForm>(app, backend, BramvikProfile), &BuildBramvikForm);
}

int BramvikProgramMain(TApplication& app, HidBackend& backend)
{
    // Ownership of the window moves into RunMainForm, and its result becomes the program's.
    return RunMainForm(app, CreateBramvikMainForm(app, backend));
}
