#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

class MessageLoop;
class TApplication;

// A top-level window. Width and Height are the outer size with frame, in
// design pixels; controls are placed in the client area, which at the design
// frame is 8 pixels narrower and 34 pixels shorter.
class TForm : public TControl {
public:
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 34;

    TForm(TApplication& app, std::string name);

    TApplication& Application() const { return FApp; }
    MessageLoop& Loop() const;

    int ClientWidth() const { return Width() - FrameWidth; }
    int ClientHeight() const { return Height() - FrameHeight; }

    // Size as the form description gives it, for the view's frame mapping.
    int DesignWidth() const { return FDesignWidth; }
    int DesignHeight() const { return FDesignHeight; }
    void SetDesignSize(int w, int h);

    // Docked controls follow the client area.
    void SetHeight(int v) override;
    void SetWidth(int v) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDestroy;

    void DoCreate() { if (OnCreate) OnCreate(this); }
    void Activate() { if (OnActivate) OnActivate(this); }

    // Shows the window and activates it (the view shows the real window).
    void ShowForm();
    bool Showing() const { return FShowing; }
    std::function<void(TForm&)> ShowHook;

    // Closing the main window ends the main loop once control is back there.
    void Close();
    bool Closed() const { return FClosed; }

    // Controls whose Parent is this form or one of its children, in creation order.
    std::vector<TControl*> Controls() const;

private:
    void Realign();

    TApplication& FApp;
    int FDesignWidth = 0, FDesignHeight = 0;
    bool FShowing = false;
    bool FClosed = false;
};

class TApplication {
public:
    explicit TApplication(MessageLoop& loop);
    ~TApplication();

    MessageLoop& Loop() const { return FLoop; }

    TForm* MainForm() const { return FMainForm; }
    // The first form created becomes the main form.
    void FormCreated(TForm& form);
    // A view's observer of new forms, called as each form is made (before its
    // components exist), so that the view can take over its ShowHook.
    std::function<void(TForm&)> FormCreatedHook;

    // Shows the main form and runs the message loop until it closes.
    void Run();
    void Terminate();

    // The framework's default exception handler: shows the message (through
    // ShowMessageHook when a view is installed) and the loop goes on.
    void HandleException(const std::exception& e);
    std::function<void(const std::string&)> ShowMessageHook;
    const std::vector<std::string>& ExceptionMessages() const { return FExceptionMessages; }

private:
    MessageLoop& FLoop;
    TForm* FMainForm = nullptr;
    std::vector<std::string> FExceptionMessages;
};
