/*
 * Keeps the entries and the selected index of list and combo boxes, with -1 for no selection, and
 * reports each kind of change through Changed.
 */
#include "platform/vcl/Lists.h"

int TListBox::Add(const std::string& text, TObject* object)
{
    FLines.push_back({text, object});
    Changed(TProp::Items);
    return Count() - 1;
}

void TListBox::Clear()
{
    FLines.clear();
    FItemIndex = -1;
    Changed(TProp::Items);
}

void TListBox::SetItemIndex(int i)
{
    if (i < -1 || i >= Count()) i = -1;
    if (FItemIndex == i) return;
    FItemIndex = i;
    Changed(TProp::ItemIndex);
}

void TComboBox::SetText(const std::string& v)
{
    if (FText == v) return;
    FText = v;
    Changed(TProp::Text);
}

void TComboBox::SetItem(int i, const std::string& v)
{
    FItems.at(i) = v;
    Changed(TProp::Items);
}

void TComboBox::Insert(int i, const std::string& v)
{
    if (i < 0 || i > Count()) i = Count();
    FItems.insert(FItems.begin() + i, v);
    // The selection stays on the same entry: with index 2 selected, an insert at 1 moves it to 3.
    if (FItemIndex >= i) ++FItemIndex;
    Changed(TProp::Items);
}

void TComboBox::Add(const std::string& v)
{
    Insert(Count(), v);
}

void TComboBox::ClearItems()
{
    FItems.clear();
    FItemIndex = -1;
    Changed(TProp::Items);
}

void TComboBox::SetItemIndex(int i)
{
    if (i < 0 || i >= Count()) {
        FItemIndex = -1;
        Changed(TProp::ItemIndex);
        return;
    }
    // No early return for an unchanged index, because selecting the same entry again must bring
    // back its text after the user has edited it.
    FItemIndex = i;
    FText = FItems[i];
    Changed(TProp::ItemIndex);
    Changed(TProp::Text);
}
