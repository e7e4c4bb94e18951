#include "platform/vcl/Forms.h"

#include "platform/os/Os.h"
#include "platform/vcl/MessageLoop.h"

TForm::TForm(TApplication& app, std::string name) : TControl(nullptr, std::move(name)), FApp(app)
{
    SetVisible(false);
    // Runs inside the base constructor, so a hook may keep the form but can't yet rely on a
    // derived class's members.
    FApp.FormCreated(*this);
}

MessageLoop& TForm::Loop() const
{
    return FApp.Loop();
}

void TForm::SetDesignSize(int w, int h)
{
    FDesignWidth = w;
    FDesignHeight = h;
    SetWidth(w);
    SetHeight(h);
}

void TForm::SetHeight(int v)
{
    TControl::SetHeight(v);
    Realign();
}

void TForm::SetWidth(int v)
{
    TControl::SetWidth(v);
    Realign();
}

void TForm::Realign()
{
    for (TComponent* c : Components()) {
        auto* ctl = dynamic_cast<TControl*>(c);
        if (!ctl || ctl->Parent() != this || ctl->Align() != TAlign::alBottom) continue;
        // Height is kept and width follows the form: a bar 20 high in a client area of 300 goes to
        // top 280.
        ctl->SetBounds(0, ClientHeight() - ctl->Height(), ClientWidth(), ctl->Height());
    }
}

std::vector<TControl*> TForm::Controls() const
{
    std::vector<TControl*> out;
    for (TComponent* c : Components())
        if (auto* ctl = dynamic_cast<TControl*>(c)) out.push_back(ctl);
    return out;
}

void TForm::ShowForm()
{
    SetVisible(true);
    FShowing = true;
    // The hook comes after the state is set and before Activate, so a view made here already finds
    // the form visible.
    if (ShowHook) ShowHook(*this);
    Activate();
}

void TForm::Close()
{
    FClosed = true;
    if (FApp.MainForm() == this) FApp.Terminate();
}

TApplication::TApplication(MessageLoop& loop) : FLoop(loop)
{
    // A file-size limit makes a write fail, reported as such, not the program die.
    os::IgnoreFileSizeSignal();
    FLoop.SetExceptionHandler([this](const std::exception& e) { HandleException(e); });
}

TApplication::~TApplication()
{
    // The handler captures this and must not stay in a loop that outlives the application.
    FLoop.SetExceptionHandler({});
}

void TApplication::FormCreated(TForm& form)
{
    if (!FMainForm) FMainForm = &form;
    if (FormCreatedHook) FormCreatedHook(form);
}

void TApplication::Run()
{
    if (FMainForm && !FMainForm->Closed()) {
        // Goes through Dispatch so that an error during the first showing reaches HandleException
        // like one from a queued message.
        FLoop.Dispatch([this] { FMainForm->ShowForm(); });
        FLoop.Run();
    }
}

void TApplication::Terminate()
{
    FLoop.Terminate();
}

void TApplication::HandleException(const std::exception& e)
{
    FExceptionMessages.push_back(e.what());
    if (ShowMessageHook) ShowMessageHook(e.what());
}
