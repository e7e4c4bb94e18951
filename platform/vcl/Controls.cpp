#include "platform/vcl/Controls.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner, std::string name) : FOwner(owner), FName(std::move(name))
{
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent()
{
    // The owner frees what it owns, last created first.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        // With the owner cleared, the child's destructor doesn't search this list again. Owned
        // components must come from new, unless they are destroyed before their owner and so take
        // themselves off the list.
        c->FOwner = nullptr;
        delete c;
    }
    if (FOwner) {
        auto& v = FOwner->FComponents;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

TControl::TControl(TComponent* owner, std::string name, TControl* parent)
    : TComponent(owner, std::move(name)), FParent(parent)
{
}

void TControl::Changed(TProp p)
{
    if (ViewHook) ViewHook(*this, p);
}

void TControl::SetLeft(int v)
{
    if (FLeft == v) return;
    FLeft = v;
    Changed(TProp::Geometry);
}

void TControl::SetTop(int v)
{
    if (FTop == v) return;
    FTop = v;
    Changed(TProp::Geometry);
}

void TControl::SetWidth(int v)
{
    if (FWidth == v) return;
    FWidth = v;
    Changed(TProp::Geometry);
}

void TControl::SetHeight(int v)
{
    if (FHeight == v) return;
    FHeight = v;
    Changed(TProp::Geometry);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // One notification covers all four values, and it is sent even if none changed. The fields are
    // written directly, so overrides of SetWidth and SetHeight don't run.
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    Changed(TProp::Geometry);
}

void TControl::SetVisible(bool v)
{
    if (FVisible == v) return;
    FVisible = v;
    Changed(TProp::Visible);
}

void TControl::SetEnabled(bool v)
{
    if (FEnabled == v) return;
    FEnabled = v;
    Changed(TProp::Enabled);
}

void TControl::SetCaption(const std::string& v)
{
    if (FCaption == v) return;
    FCaption = v;
    Changed(TProp::Caption);
}

void TControl::SetFontColor(TColor v)
{
    if (FFontColor == v) return;
    FFontColor = v;
    Changed(TProp::FontColor);
}

void TControl::SetBold(bool v)
{
    if (FBold == v) return;
    FBold = v;
    Changed(TProp::Bold);
}

void TControl::SetAccessibleName(const std::string& v)
{
    if (FAccessibleName == v) return;
    FAccessibleName = v;
    Changed(TProp::AccessibleName);
}

void TButton::Click()
{
    if (OnClick) OnClick(this);
}

void TCheckBox::SetChecked(bool v)
{
    if (FChecked == v) return;
    FChecked = v;
    Changed(TProp::Checked);
    // Runs last, so the handler finds both the model and the view up to date.
    if (OnClick) OnClick(this);
}

void TCheckBox::Click()
{
    SetChecked(!FChecked);
}

void TRadioButton::SetChecked(bool v)
{
    if (FChecked == v) return;
    FChecked = v;
    Changed(TProp::Checked);
}
