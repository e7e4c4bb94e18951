#include "platform/qt/ControlView.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include "platform/qt/FormView.h"

ControlView::ControlView(FormView& form, TControl& control, QWidget* widget)
    : FForm(form), FControl(control), FWidget(widget)
{
    FWidget->setObjectName(QString::fromStdString(control.Name()));
}

ControlView::~ControlView() = default;

void ControlView::Input(const std::function<void()>& fn)
{
    FForm.Input(fn);
}

void ControlView::Refresh()
{
    // Lists before their index, the index before the text it selects.
    for (TProp p : {TProp::Caption, TProp::AccessibleName, TProp::FontColor, TProp::Bold, TProp::Items,
                    TProp::ItemIndex, TProp::Text, TProp::Checked, TProp::Picture, TProp::Progress, TProp::Panels,
                    TProp::Enabled, TProp::Geometry, TProp::Visible})
        Update(p);
}

void ControlView::SetAccessibleName(const std::string& name)
{
    FWidget->setAccessibleName(QString::fromStdString(name));
}

void ControlView::Update(TProp p)
{
    MirrorScope mirror(*this);
    switch (p) {
    case TProp::Caption:
        SetCaption(FControl.Caption());
        break;
    case TProp::AccessibleName:
        SetAccessibleName(FControl.AccessibleName());
        break;
    case TProp::FontColor:
        ApplyFontColor();
        break;
    case TProp::Bold:
        ApplyBold();
        break;
    case TProp::Enabled:
        if (!FControl.Enabled()) FForm.KeepFocusFrom(FWidget);
        FWidget->setEnabled(FControl.Enabled());
        if (FControl.Enabled()) FForm.GiveFocusBack(FWidget);
        break;
    case TProp::Visible:
        if (!FControl.Visible()) FForm.KeepFocusFrom(FWidget);
        FWidget->setVisible(FControl.Visible());
        break;
    case TProp::Geometry:
        FForm.Place(*this);
        break;
    default:
        break;
    }
}

void ControlView::ApplyFontColor()
{
    const TColor c = FControl.FontColor();
    if (c == clWindowText) {
        // The style's own text colours, disabled look included.
        FWidget->setPalette(QPalette());
        return;
    }
    const QColor color(ColorRed(c), ColorGreen(c), ColorBlue(c));
    QPalette pal = FWidget->palette();
    // Only the normal states: a disabled control keeps the style's grey text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            pal.setColor(group, role, color);
    FWidget->setPalette(pal);
}

void ControlView::ApplyBold()
{
    // Only the weight is the control's own; family and size come from the window.
    QFont f;
    f.setBold(FControl.Bold());
    FWidget->setFont(f);
}

std::unique_ptr<ControlView> MakeControlView(FormView& form, TControl& control, QWidget* parent)
{
    if (auto v = MakeButtonView(form, control, parent)) return v;
    if (auto v = MakeListView(form, control, parent)) return v;
    if (auto v = MakePictureView(form, control, parent)) return v;
    return nullptr;
}
