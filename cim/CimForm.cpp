#include "cim/CimForm.h"

#include "cim/CimMainForm.h"
#include "programmer/Lamps.h"

namespace {

template <class T>
T* Make(TMainForm& f, const char* name, int l, int t, int w, int h)
{
    T* c = new T(&f, name, &f);
    c->SetBounds(l, t, w, h);
    return c;
}

TImage* MakeLamp(TMainForm& f, const char* name, int l, int t, const TBitmap& pic, bool visible)
{
    auto* img = Make<TImage>(f, name, l, t, 32, 32);
    img->SetPicture(pic);
    img->SetVisible(visible);
    return img;
}

TButton* MakeButton(TMainForm& f, const char* name, const char* caption, int l, int t, int w)
{
    auto* b = Make<TButton>(f, name, l, t, w, 25);
    b->SetCaption(caption);
    return b;
}

template <class C, class M>
TNotifyEvent On(C* f, M m)
{
    return TNotifyEvent::Bind(f, m);
}

}  // namespace

void BuildCimForm(TMainForm& f)
{
    f.SetCaption("Form1");
    f.SetDesignSize(706, 105);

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

    f.DevListBox = Make<TListBox>(f, "DevListBox", 120, 10, 120, 40);
    f.DevListBox->SetVisible(false);

    // The log is kept, as the status steps write to it, but never shown.
    f.PopupMenu1 = new TPopupMenu(&f, "PopupMenu1");
    f.Clear1 = new TMenuItem(&f, "Clear1");
    f.Clear1->SetCaption("Clear &Log");
    f.Clear1->OnClick = On(&f, &TMainForm::Clear1Click);
    f.ClearFileList1 = new TMenuItem(&f, "ClearFileList1");
    f.ClearFileList1->SetCaption("Clear All &File List");
    f.PopupMenu1->Add(f.Clear1);
    f.PopupMenu1->Add(f.ClearFileList1);

    f.HistoryListBox = Make<TListBox>(f, "HistoryListBox", 260, 10, 120, 40);
    f.HistoryListBox->SetVisible(false);
    f.HistoryListBox->SetPopupMenu(f.PopupMenu1);
    f.HistoryListBox->OnClick = On(&f, &TMainForm::HistoryListBoxClick);
    f.HistoryListBox->OnDblClick = On(&f, &TMainForm::HistoryListBoxDblClick);

    f.WaitTimer = new TTimer(&f, "WaitTimer", f.Loop());
    f.WaitTimer->SetEnabled(false);
    f.WaitTimer->SetInterval(1000);
    f.WaitTimer->OnTimer = On(&f, &TMainForm::WaitTimerTimer);

    // The strip: lamp, status line, Program, Exit.
    f.ConnectBallImage = MakeLamp(f, "ConnectBallImage", 15, 10, GrayBall(), true);

    f.StatusLabel = Make<TLabel>(f, "StatusLabel", 53, 18, 400, 16);
    f.StatusLabel->SetCaption("StatusLabel");
    f.StatusLabel->SetBold(true);
    f.StatusLabel->SetFontColor(clBlue);

    f.InProgButton = MakeButton(f, "InProgButton", "Program", 460, 17, 90);
    f.InProgButton->OnClick = On(&f, &TMainForm::InProgButtonClick);
    f.ExitButton = MakeButton(f, "ExitButton", "Exit", 557, 17, 89);
    f.ExitButton->OnClick = On(&f, &TMainForm::ExitButtonClick);

    f.FileOpenDialog = new TOpenDialog(&f, "FileOpenDialog");

    f.Timer1 = new TTimer(&f, "Timer1", f.Loop());
    f.Timer1->SetEnabled(false);
    f.Timer1->SetInterval(1000);
    f.Timer1->OnTimer = On(&f, &TMainForm::Timer1Timer);

    f.ProgStatusBar = Make<TStatusBar>(f, "ProgStatusBar", 0, f.ClientHeight() - 22, f.ClientWidth(), 22);
    f.ProgStatusBar->SetAlign(TAlign::alBottom);
    f.ProgStatusBar->AddPanel("Time", 50, TAlignment::taCenter);
    f.ProgStatusBar->AddPanel("Status", 400, TAlignment::taLeftJustify);
    f.ProgStatusBar->AddPanel("Programmer Version", 50, TAlignment::taLeftJustify);

    // The lamp sources.
    f.Red_Image = MakeLamp(f, "Red_Image", 660, 10, RedBall(), false);
    f.Green_Image = MakeLamp(f, "Green_Image", 660, 10, GreenBall(), false);
    f.Gray_Image = MakeLamp(f, "Gray_Image", 660, 10, GrayBall(), false);
    f.Blue_Image = MakeLamp(f, "Blue_Image", 660, 10, YellowBall(), false);

    f.OnCreate = On(&f, &TMainForm::FormCreate);
    f.OnActivate = On(&f, &TMainForm::FormActivate);
    f.OnDestroy = On(&f, &TMainForm::FormDestroy);

    f.InProgButton->SetTabOrder(0);
    f.ExitButton->SetTabOrder(1);

    f.HidCtl->SetLoading(false);
}

std::unique_ptr<TMainForm> CreateCimMainForm(TApplication& app, HidBackend& backend)
{
    auto form = std::make_unique<TCimMainForm>(app, backend);
    MainForm = form.get();
    BuildCimForm(*form);
    form->DoCreate();
    return form;
}

int CimProgramMain(TApplication& app, HidBackend& backend)
{
    auto form = CreateCimMainForm(app, backend);
    app.Run();
    form.reset();
    MainForm = nullptr;
    return 0;
}
