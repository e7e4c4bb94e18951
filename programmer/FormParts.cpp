#include "programmer/FormParts.h"

#include "programmer/Lamps.h"

namespace formparts {

TImage* MakeLamp(TMainForm& f, TControl* parent, const char* name, int l, int t, int size, const TBitmap& pic,
                 bool visible, const char* meaning)
{
    auto* img = Make<TImage>(f, parent, name, l, t, size, size);
    img->SetStretch(size != pic.Width);
    img->SetPicture(pic);
    img->SetAccessibleName(meaning);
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

TTimer* MakeTimer(TMainForm& f, const char* name, void (TMainForm::*handler)(TObject*))
{
    auto* t = new TTimer(&f, name, f.Loop());
    // Stays off until something arms it, as ArmCountdown does for the countdown.
    t->SetEnabled(false);
    t->SetInterval(1000);
    t->OnTimer = On(&f, handler);
    return t;
}

void MakeHidController(TMainForm& f)
{
    f.HidCtl = new TJvHidDeviceController(&f, "HidCtl", f.Loop(), f.Backend());
    // Set before the handlers are attached; FinishLoading clears it and needs HidCtl to exist.
    f.HidCtl->SetLoading(true);
    f.HidCtl->OnArrival = TJvHidPlugEvent::Bind(&f, &TMainForm::HidCtlArrival);
    f.HidCtl->OnEnumerate = TJvHidEnumerateEvent::Bind(&f, &TMainForm::HidCtlEnumerate);
    f.HidCtl->OnDeviceDataError = TJvHidDataErrorEvent::Bind(&f, &TMainForm::HidCtlDeviceDataError);
    f.HidCtl->OnRemoval = TJvHidPlugEvent::Bind(&f, &TMainForm::HidCtlRemoval);
}

void MakeLogMenu(TMainForm& f, bool clearFileListBound)
{
    f.PopupMenu1 = new TPopupMenu(&f, "PopupMenu1");
    f.Clear1 = new TMenuItem(&f, "Clear1");
    f.Clear1->SetCaption("Clear &Log");
    f.Clear1->OnClick = On(&f, &TMainForm::Clear1Click);
    f.ClearFileList1 = new TMenuItem(&f, "ClearFileList1");
    f.ClearFileList1->SetCaption("Clear All &File List");
    // When not bound, the menu item still appears but has no click handler.
    if (clearFileListBound) f.ClearFileList1->OnClick = On(&f, &TMainForm::ClearFileList1Click);
    f.PopupMenu1->Add(f.Clear1);
    f.PopupMenu1->Add(f.ClearFileList1);
}

void MakeLampSources(TMainForm& f, int left, int top)
{
    // What a row lamp set from each source says; the connection lamp says
    // "connected" for green instead (ShowConnectionLamp).
    f.Red_Image = MakeLamp(f, nullptr, "Red_Image", left, top, 32, RedBall(), false, "failed");
    f.Green_Image = MakeLamp(f, nullptr, "Green_Image", left, top, 32, GreenBall(), false, "programmed");
    f.Gray_Image = MakeLamp(f, nullptr, "Gray_Image", left, top, 32, GrayBall(), false, "idle");
    f.Blue_Image = MakeLamp(f, nullptr, "Blue_Image", left, top, 32, YellowBall(), false, "programming");
}

// The order fixes the indexes used by SetStatusPanel: 0 for the time, 1 for the status, 2 for the
// programmer's description.
void AddStatusPanels(TStatusBar& bar)
{
    bar.SetAlign(TAlign::alBottom);
    bar.AddPanel("Time", 50, TAlignment::taCenter);
    bar.AddPanel("Status", 400, TAlignment::taLeftJustify);
    bar.AddPanel("Programmer Version", 50, TAlignment::taLeftJustify);
}

void BindFormEvents(TMainForm& f)
{
    f.OnCreate = On(&f, &TMainForm::FormCreate);
    f.OnActivate = On(&f, &TMainForm::FormActivate);
    f.OnDestroy = On(&f, &TMainForm::FormDestroy);
}

void FinishLoading(TMainForm& f)
{
    f.HidCtl->SetLoading(false);
}

std::unique_ptr<TMainForm> LoadMainForm(std::unique_ptr<TMainForm> form, void (*build)(TMainForm&))
{
    // Set before build and DoCreate, so that code run by either can already use the global.
    MainForm = form.get();
    build(*form);
    form->DoCreate();
    return form;
}

int RunMainForm(TApplication& app, std::unique_ptr<TMainForm> form)
{
    app.Run();
    // Destroyed before MainForm is cleared, so the global is still set while the destructor runs.
    form.reset();
    MainForm = nullptr;
    return 0;
}

}  // namespace formparts
