#pragma once
// One control's widget: mirrors the model's changes into it and turns the
// user's input on it into model calls. One class per kind of control.

#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Controls.h"

class QWidget;
class FormView;

class ControlView {
public:
    ControlView(FormView& form, TControl& control, QWidget* widget);
    virtual ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    TControl& Control() const { return FControl; }
    QWidget* Widget() const { return FWidget; }
    FormView& Form() const { return FForm; }

    // Mirrors everything the model holds, once the widget is made.
    void Refresh();
    // Mirrors one change of the model.
    virtual void Update(TProp p);

protected:
    virtual void SetCaption(const std::string& /*caption*/) {}
    virtual void SetAccessibleName(const std::string& name);

    // Widgets report the program's own changes through the same signals as
    // the user's; while the view writes to a widget, its signals are not input.
    bool Mirroring() const { return FMirroring > 0; }
    class MirrorScope {
    public:
        explicit MirrorScope(ControlView& v) : FView(v) { ++FView.FMirroring; }
        ~MirrorScope() { --FView.FMirroring; }
        MirrorScope(const MirrorScope&) = delete;
        MirrorScope& operator=(const MirrorScope&) = delete;

    private:
        ControlView& FView;
    };

    // The user's input, as a model call dispatched like a message.
    void Input(const std::function<void()>& fn);

private:
    void ApplyFontColor();
    void ApplyBold();

    FormView& FForm;
    TControl& FControl;
    QWidget* FWidget;
    int FMirroring = 0;
};

// The view for a control, by its kind; null for one the view does not show
// (a control of a kind it does not know).
std::unique_ptr<ControlView> MakeControlView(FormView& form, TControl& control, QWidget* parent);

// The makers of the kinds, one per source; null when the control is not theirs.
std::unique_ptr<ControlView> MakeButtonView(FormView& form, TControl& control, QWidget* parent);
std::unique_ptr<ControlView> MakeListView(FormView& form, TControl& control, QWidget* parent);
std::unique_ptr<ControlView> MakePictureView(FormView& form, TControl& control, QWidget* parent);
