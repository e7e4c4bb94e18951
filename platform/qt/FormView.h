#pragma once
// The Qt view of one form: a window, and one widget per visual control at the
// model's geometry. Every model change reaches its widget at once through the
// control's ViewHook; the user's input becomes model calls and nothing else,
// each dispatched as a message so that a platform error shows in the message
// box. The view holds no state of its own: the models are the truth.

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

class TControl;
class TForm;
class ControlView;
class FormWindow;

class FormView {
public:
    // The form's view, made at the first call: when the form is first shown,
    // so that it starts from the values FormCreate left.
    static FormView& Attach(TForm& form);
    // The view of a form; null while it has none.
    static FormView* Of(const TForm& form);

    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    TForm& Form() const { return FForm; }
    QWidget* Window() const;
    // The widget that shows a control; null for one the view does not show.
    QWidget* WidgetOf(const TControl& control) const;

    // Shows the window, centred on the screen the first time.
    void Show();

    // Runs a model call for the user's input as a dispatched message.
    void Input(const std::function<void()>& fn);

    // The window's outer frame in design pixels. At the design size it is
    // the form's 8 by 34; a start-up enlargement only makes room for a
    // thicker frame, so it goes into the frame and the client area stays.
    int FrameWidth() const { return FFrameWidth; }
    int FrameHeight() const { return FFrameHeight; }

    // The window tells the view about the user's doing.
    void ClientResized();
    void Activated();
    void CloseRequested();

    // Places a control's widget where the model says (docked ones at the
    // client area's bottom edge).
    void Place(ControlView& view);

    // Before the logic disables or hides a widget: if it holds the keyboard
    // focus (or a widget inside it does), the focus goes to the window itself,
    // where keys do nothing. Qt would pass it on along the chain, to a button
    // that the next press of the same key fires ("Program" -> "Exit").
    void KeepFocusFrom(QWidget* widget);
    // After the logic enables a widget again: the focus kept from it comes
    // back, unless the user has put it elsewhere meanwhile.
    void GiveFocusBack(QWidget* widget);

private:
    friend class FormViewAnchor;
    explicit FormView(TForm& form);
    ~FormView();

    void Build();
    void ApplyFormSize();
    void OnFormChanged(int prop);
    void ApplyTabOrder();

    TForm& FForm;
    FormWindow* FWindow = nullptr;
    // The widget whose focus the window holds for it; only the focus
    // handling, which Qt keeps apart from the models, lives here.
    QPointer<QWidget> FFocusKeptFrom;
    std::vector<std::unique_ptr<ControlView>> FControls;
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    bool FShown = false;
    bool FDetached = false;
    bool FApplyingSize = false;
    bool FTakingUserSize = false;
};
