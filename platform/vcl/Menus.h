/*
 * Menu items carry a caption and a click handler, and a popup menu lists them in the order they
 * were added.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v) { FCaption = v; }
    TNotifyEvent OnClick;
    void Click() { if (OnClick) OnClick(this); }

private:
    std::string FCaption;
};

class TPopupMenu : public TComponent {
public:
    using TComponent::TComponent;
    void Add(TMenuItem* item) { FItems.push_back(item); }
    const std::vector<TMenuItem*>& Items() const { return FItems; }

private:
    /* Plain pointers: an item must stay alive as long as it is listed. */
    std::vector<TMenuItem*> FItems;
};
