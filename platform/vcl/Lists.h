#pragma once
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

// A list box: lines of text, each with an object pointer.
class TListBox : public TControl {
public:
    using TControl::TControl;

    struct Line {
        std::string Text;
        TObject* Object = nullptr;
    };

    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& Text(int i) const { return FLines.at(i).Text; }
    TObject* Object(int i) const { return FLines.at(i).Object; }
    const std::vector<Line>& Lines() const { return FLines; }

    // Appends a line; the selection stays where it is.
    int Add(const std::string& text, TObject* object = nullptr);
    void SetObject(int i, TObject* object) { FLines.at(i).Object = object; }
    void Clear();

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int i);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    void Click() { if (OnClick) OnClick(this); }
    void DblClick() { if (OnDblClick) OnDblClick(this); }

private:
    std::vector<Line> FLines;
    int FItemIndex = -1;
};

// An editable drop-down combo box.
class TComboBox : public TControl {
public:
    using TControl::TControl;

    const std::string& Text() const { return FText; }
    // Editing the text (by the user or the program) leaves list and index alone.
    void SetText(const std::string& v);

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Item(int i) const { return FItems.at(i); }
    const std::vector<std::string>& Items() const { return FItems; }
    void SetItem(int i, const std::string& v);
    void Insert(int i, const std::string& v);
    void Add(const std::string& v);
    // Empties the list; the text stays.
    void ClearItems();

    int ItemIndex() const { return FItemIndex; }
    // Selecting an entry makes the text that entry; an index out of range
    // selects nothing and keeps the text.
    void SetItemIndex(int i);

private:
    std::string FText;
    std::vector<std::string> FItems;
    int FItemIndex = -1;
};
