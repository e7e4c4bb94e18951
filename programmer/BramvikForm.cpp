#include "programmer/BramvikForm.h"

#include "programmer/DevReader.h"
#include "programmer/Lamps.h"

const DeviceProfile BramvikProfile = {
    ProgrammerVendorId,
    ProgrammerProductId,
    8,
    4,
    true,
    "QOV",
    "CAT5",
    1,
    0,
    " is connected.",
    "Please connect KVM programmer.",
    "KVM Programmer is not found.",
    true,
};

namespace {

template <class T, class... A>
T* Make(TMainForm& f, TControl* parent, const char* name, int l, int t, int w, int h, A&&... a)
{
    T* c = new T(&f, name, parent ? parent : &f, std::forward<A>(a)...);
    c->SetBounds(l, t, w, h);
    return c;
}

TImage* MakeLamp(TMainForm& f, TControl* parent, const char* name, int l, int t, int size, const TBitmap& pic,
                 bool visible = true)
{
    auto* img = Make<TImage>(f, parent, name, l, t, size, size);
    img->SetStretch(size != pic.Width);
    img->SetPicture(pic);
    img->SetVisible(visible);
    return img;
}

TCheckBox* MakeCheck(TMainForm& f, TControl* parent, const char* name, const char* caption, int l, int t, int w)
{
    auto* c = Make<TCheckBox>(f, parent, name, l, t, w, 20);
    c->SetCaption(caption);
    return c;
}

TButton* MakeButton(TMainForm& f, TControl* parent, const char* name, const char* caption, int l, int t, int w)
{
    auto* b = Make<TButton>(f, parent, name, l, t, w, 25);
    b->SetCaption(caption);
    return b;
}

template <class C, class M>
TNotifyEvent On(C* f, M m)
{
    return TNotifyEvent::Bind(f, m);
}

}  // namespace

void BuildBramvikForm(TMainForm& f)
{
    f.SetCaption("Form1");
    f.SetDesignSize(682, 476);

    f.HidCtl = new TJvHidDeviceController(&f, "HidCtl", f.Loop(), f.Backend());
    f.HidCtl->SetLoading(true);
    f.HidCtl->OnArrival = TJvHidPlugEvent::Bind(&f, &TMainForm::HidCtlArrival);
    f.HidCtl->OnEnumerate = TJvHidEnumerateEvent::Bind(&f, &TMainForm::HidCtlEnumerate);
    f.HidCtl->OnDeviceDataError = TJvHidDataErrorEvent::Bind(&f, &TMainForm::HidCtlDeviceDataError);
    f.HidCtl->OnRemoval = TJvHidPlugEvent::Bind(&f, &TMainForm::HidCtlRemoval);

    f.CheckTargetTimer = new TTimer(&f, "CheckTargetTimer", f.Loop());
    f.CheckTargetTimer->SetEnabled(false);
    f.CheckTargetTimer->SetInterval(1000);
    f.CheckTargetTimer->OnTimer = On(&f, &TMainForm::CheckTargetTimerTimer);

    f.DevListBox = Make<TListBox>(f, nullptr, "DevListBox", 12, 256, 120, 40);
    f.DevListBox->SetVisible(false);

    f.WaitTimer = new TTimer(&f, "WaitTimer", f.Loop());
    f.WaitTimer->SetEnabled(false);
    f.WaitTimer->SetInterval(1000);
    f.WaitTimer->OnTimer = On(&f, &TMainForm::WaitTimerTimer);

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
    f.SpeedButton1 = Make<TSpeedButton>(f, g, "SpeedButton1", 604, 20, 28, 24);
    f.SpeedButton1->SetCaption("...");
    f.SpeedButton1->OnClick = On(&f, &TMainForm::SpeedButton1Click);

    f.Image5 = MakeLamp(f, g, "Image5", 12, 54, 16, GrayBall());
    f.CheckBox4 = MakeCheck(f, g, "CheckBox4", "OSD", 36, 52, 84);
    f.CheckBox4->OnClick = On(&f, &TMainForm::CheckBox4Click);
    f.Label4 = Make<TLabel>(f, g, "Label4", 124, 55, 52, 16);
    f.Label4->SetCaption("Filename");
    f.ComboBox5 = Make<TComboBox>(f, g, "ComboBox5", 180, 50, 420, 24);
    f.SpeedButton5 = Make<TSpeedButton>(f, g, "SpeedButton5", 604, 50, 28, 24);
    f.SpeedButton5->SetCaption("...");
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
    f.SpeedButton4 = Make<TSpeedButton>(f, x, "SpeedButton4", 466, 50, 28, 24);
    f.SpeedButton4->SetCaption("...");
    f.SpeedButton4->OnClick = On(&f, &TMainForm::SpeedButton4Click);
    f.ExtProgButton = MakeButton(f, x, "ExtProgButton", "Program", 502, 50, 80);
    f.ExtProgButton->OnClick = On(&f, &TMainForm::ExtProgButtonClick);
    f.ExtAutoCheckBox = MakeCheck(f, x, "ExtAutoCheckBox", "Auto", 588, 52, 56);
    f.ExtAutoCheckBox->OnClick = On(&f, &TMainForm::CheckBox4Click);

    // The log with its popup menu.
    f.PopupMenu1 = new TPopupMenu(&f, "PopupMenu1");
    f.Clear1 = new TMenuItem(&f, "Clear1");
    f.Clear1->SetCaption("Clear &Log");
    f.Clear1->OnClick = On(&f, &TMainForm::Clear1Click);
    f.ClearFileList1 = new TMenuItem(&f, "ClearFileList1");
    f.ClearFileList1->SetCaption("Clear All &File List");
    f.ClearFileList1->OnClick = On(&f, &TMainForm::ClearFileList1Click);
    f.PopupMenu1->Add(f.Clear1);
    f.PopupMenu1->Add(f.ClearFileList1);

    f.HistoryListBox = Make<TListBox>(f, nullptr, "HistoryListBox", 12, 256, 648, 148);
    f.HistoryListBox->SetPopupMenu(f.PopupMenu1);
    f.HistoryListBox->OnClick = On(&f, &TMainForm::HistoryListBoxClick);
    f.HistoryListBox->OnDblClick = On(&f, &TMainForm::HistoryListBoxDblClick);

    f.ProgramProgressBar = Make<TProgressBar>(f, nullptr, "ProgramProgressBar", 12, 407, 648, 10);
    f.ProgramProgressBar->SetMin(0);
    f.ProgramProgressBar->SetMax(100);
    f.ProgramProgressBar->SetStep(1);

    f.ProgStatusBar = Make<TStatusBar>(f, nullptr, "ProgStatusBar", 0, 420, 674, 22);
    f.ProgStatusBar->SetAlign(TAlign::alBottom);
    f.ProgStatusBar->AddPanel("Time", 50, TAlignment::taCenter);
    f.ProgStatusBar->AddPanel("Status", 400, TAlignment::taLeftJustify);
    f.ProgStatusBar->AddPanel("Programmer Version", 50, TAlignment::taLeftJustify);

    f.FileOpenDialog = new TOpenDialog(&f, "FileOpenDialog");

    f.Timer1 = new TTimer(&f, "Timer1", f.Loop());
    f.Timer1->SetEnabled(false);
    f.Timer1->SetInterval(1000);
    f.Timer1->OnTimer = On(&f, &TMainForm::Timer1Timer);

    // The lamp sources.
    f.Red_Image = MakeLamp(f, nullptr, "Red_Image", 600, 300, 32, RedBall(), false);
    f.Green_Image = MakeLamp(f, nullptr, "Green_Image", 600, 300, 32, GreenBall(), false);
    f.Gray_Image = MakeLamp(f, nullptr, "Gray_Image", 600, 300, 32, GrayBall(), false);
    f.Blue_Image = MakeLamp(f, nullptr, "Blue_Image", 600, 300, 32, YellowBall(), false);

    f.OnCreate = On(&f, &TMainForm::FormCreate);
    f.OnActivate = On(&f, &TMainForm::FormActivate);
    f.OnDestroy = On(&f, &TMainForm::FormDestroy);

    // Tab order: the Program button line, then Exit.
    int tab = 0;
    for (TControl* c : {static_cast<TControl*>(f.CheckBox1), static_cast<TControl*>(f.ComboBox1),
                        static_cast<TControl*>(f.CheckBox4), static_cast<TControl*>(f.ComboBox5),
                        static_cast<TControl*>(f.Button7), static_cast<TControl*>(f.Button6),
                        static_cast<TControl*>(f.InAutoCheckBox), static_cast<TControl*>(f.InProgButton),
                        static_cast<TControl*>(f.ExitButton)})
        c->SetTabOrder(tab++);

    f.HidCtl->SetLoading(false);
}

std::unique_ptr<TMainForm> CreateBramvikMainForm(TApplication& app, HidBackend& backend)
{
    auto form = std::make_unique<TMainForm>(app, backend, BramvikProfile);
    MainForm = form.get();
    BuildBramvikForm(*form);
    form->DoCreate();
    return form;
}

int BramvikProgramMain(TApplication& app, HidBackend& backend)
{
    auto form = CreateBramvikMainForm(app, backend);
    app.Run();
    form.reset();
    MainForm = nullptr;
    return 0;
}
