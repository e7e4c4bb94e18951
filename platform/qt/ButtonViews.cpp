// Labels, group boxes, buttons, check boxes and radio buttons.

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "platform/qt/ControlView.h"
#include "platform/qt/PictureWidgets.h"

namespace {

QString ToQt(const std::string& s)
{
    return QString::fromStdString(s);
}

class LabelView : public ControlView {
public:
    LabelView(FormView& form, TLabel& label, QWidget* parent) : ControlView(form, label, new ElidedLabel(parent))
    {
        auto* w = static_cast<ElidedLabel*>(Widget());
        // Status texts carry file names and device strings: never markup.
        w->setTextFormat(Qt::PlainText);
        w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void SetCaption(const std::string& caption) override
    {
        static_cast<ElidedLabel*>(Widget())->SetText(ToQt(caption));
    }
};

class GroupBoxView : public ControlView {
public:
    GroupBoxView(FormView& form, TGroupBox& box, QWidget* parent) : ControlView(form, box, new QGroupBox(parent)) {}

protected:
    void SetCaption(const std::string& caption) override
    {
        static_cast<QGroupBox*>(Widget())->setTitle(ToQt(caption));
    }
};

// Enter and Return press a focused push button as Space does; there is no
// default button, so where no push button has the focus they do nothing.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (!enter || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QPushButton::keyPressEvent(e);
        // A held key presses once, as a held Space does.
        if (!e->isAutoRepeat()) click();
        e->accept();
    }
};

class ButtonView : public ControlView {
public:
    ButtonView(FormView& form, TButton& button, QAbstractButton* widget) : ControlView(form, button, widget)
    {
        QObject::connect(widget, &QAbstractButton::clicked, widget, [this, &button] { Input([&button] { button.Click(); }); });
    }

protected:
    // "&" marks the accelerator in both worlds.
    void SetCaption(const std::string& caption) override
    {
        static_cast<QAbstractButton*>(Widget())->setText(ToQt(caption));
    }
};

class CheckBoxView : public ControlView {
public:
    CheckBoxView(FormView& form, TCheckBox& box, QWidget* parent) : ControlView(form, box, new QCheckBox(parent))
    {
        auto* w = static_cast<QCheckBox*>(Widget());
        // Every route to a new state (the mouse, Space, the accessibility
        // Toggle action, a call on the widget) ends in toggled, once; clicked
        // comes from the mouse and Space alone. The model takes the state
        // the widget shows, which runs OnClick once, and the widget then shows
        // whatever the model holds.
        QObject::connect(w, &QCheckBox::toggled, w, [this, &box](bool checked) {
            if (Mirroring()) return;
            Input([&box, checked] { box.SetChecked(checked); });
            Update(TProp::Checked);
        });
    }

    void Update(TProp p) override
    {
        if (p != TProp::Checked) return ControlView::Update(p);
        MirrorScope mirror(*this);
        static_cast<QCheckBox*>(Widget())->setChecked(static_cast<TCheckBox&>(Control()).Checked());
    }

protected:
    void SetCaption(const std::string& caption) override { static_cast<QCheckBox*>(Widget())->setText(ToQt(caption)); }
};

class RadioButtonView : public ControlView {
public:
    RadioButtonView(FormView& form, TRadioButton& button, QWidget* parent)
        : ControlView(form, button, new QRadioButton(parent))
    {
        auto* w = static_cast<QRadioButton*>(Widget());
        // As for the check box: whatever route changed the state.
        QObject::connect(w, &QRadioButton::toggled, w, [this, &button](bool checked) {
            if (Mirroring()) return;
            Input([&button, checked] { button.SetChecked(checked); });
            Update(TProp::Checked);
        });
    }

    void Update(TProp p) override
    {
        if (p != TProp::Checked) return ControlView::Update(p);
        MirrorScope mirror(*this);
        auto* w = static_cast<QRadioButton*>(Widget());
        // A lone radio button cannot be unticked through its group.
        w->setAutoExclusive(false);
        w->setChecked(static_cast<TRadioButton&>(Control()).Checked());
        w->setAutoExclusive(true);
    }

protected:
    void SetCaption(const std::string& caption) override
    {
        static_cast<QRadioButton*>(Widget())->setText(ToQt(caption));
    }
};

}  // namespace

std::unique_ptr<ControlView> MakeButtonView(FormView& form, TControl& control, QWidget* parent)
{
    if (auto* c = dynamic_cast<TSpeedButton*>(&control)) {
        auto* w = new QToolButton(parent);
        // A speed button never takes the focus.
        w->setFocusPolicy(Qt::NoFocus);
        return std::make_unique<ButtonView>(form, *c, w);
    }
    if (auto* c = dynamic_cast<TButton*>(&control)) {
        auto* w = new PushButton(parent);
        w->setAutoDefault(false);
        return std::make_unique<ButtonView>(form, *c, w);
    }
    if (auto* c = dynamic_cast<TCheckBox*>(&control)) return std::make_unique<CheckBoxView>(form, *c, parent);
    if (auto* c = dynamic_cast<TRadioButton*>(&control)) return std::make_unique<RadioButtonView>(form, *c, parent);
    if (auto* c = dynamic_cast<TGroupBox*>(&control)) return std::make_unique<GroupBoxView>(form, *c, parent);
    if (auto* c = dynamic_cast<TLabel*>(&control)) return std::make_unique<LabelView>(form, *c, parent);
    return nullptr;
}
