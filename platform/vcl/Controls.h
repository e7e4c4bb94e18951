#pragma once
// Component models: plain state with the side effects the logic relies on.
// Touched on the GUI thread only. A view (platform/qt) observes each control
// through its ViewHook and mirrors every change; the models never see it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Colors.h"
#include "platform/vcl/Events.h"

// What changed, for the view.
enum class TProp {
    Caption,
    FontColor,
    Bold,
    Enabled,
    Visible,
    Geometry,
    Items,
    ItemIndex,
    Text,
    Checked,
    Picture,
    Progress,
    Panels,
    AccessibleName,
};

enum class TAlign { alNone, alBottom };

class TComponent : public TObject {
public:
    TComponent(TComponent* owner, std::string name);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return FName; }
    TComponent* Owner() const { return FOwner; }
    const std::vector<TComponent*>& Components() const { return FComponents; }

    int Tag() const { return FTag; }
    void SetTag(int v) { FTag = v; }

private:
    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FComponents;
    int FTag = 0;
};

class TPopupMenu;

class TControl : public TComponent {
public:
    TControl(TComponent* owner, std::string name, TControl* parent = nullptr);

    TControl* Parent() const { return FParent; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v);
    void SetTop(int v);
    virtual void SetWidth(int v);
    virtual void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);

    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor v);
    bool Bold() const { return FBold; }
    void SetBold(bool v);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign a) { FAlign = a; }

    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int v) { FTabOrder = v; }

    // What a screen reader calls the control where its caption says nothing
    // (a "..." button, an edit, a lamp); empty for the caption itself.
    const std::string& AccessibleName() const { return FAccessibleName; }
    void SetAccessibleName(const std::string& v);

    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* m) { FPopupMenu = m; }

    // The view's observer; one per control.
    std::function<void(TControl&, TProp)> ViewHook;

protected:
    void Changed(TProp p);

private:
    TControl* FParent;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FCaption;
    TColor FFontColor = clWindowText;
    bool FBold = false;
    TAlign FAlign = TAlign::alNone;
    int FTabOrder = -1;
    std::string FAccessibleName;
    TPopupMenu* FPopupMenu = nullptr;
};

class TLabel : public TControl {
public:
    using TControl::TControl;
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
};

class TButton : public TControl {
public:
    using TControl::TControl;
    TNotifyEvent OnClick;
    // Runs OnClick as the framework's Click does, whatever the state; the view
    // calls it only for the user's click on an enabled button.
    void Click();
};

class TSpeedButton : public TButton {
public:
    using TButton::TButton;
};

class TCheckBox : public TControl {
public:
    using TControl::TControl;
    bool Checked() const { return FChecked; }
    // OnClick runs whenever the ticked state changes, by the user or by the
    // program, and not when the box is set to the state it has.
    void SetChecked(bool v);
    // The user's click toggles the box.
    void Click();
    TNotifyEvent OnClick;

private:
    bool FChecked = false;
};

class TRadioButton : public TControl {
public:
    using TControl::TControl;
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

private:
    bool FChecked = false;
};
