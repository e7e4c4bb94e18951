// The rows' file boxes, their "..." choosers and the move to the top of a list.

#include "programmer/DevReader.h"

namespace {

// The folder part of a file name: up to and including its last "/", empty
// when it has none.
std::string FolderPart(const std::string& name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

void TMainForm::RunChooser(TComboBox* box, const char* defaultExt, const char* filter)
{
    TOpenDialog& dlg = *FileOpenDialog;
    dlg.DefaultExt = defaultExt;
    dlg.Filter = filter;
    // An empty box leaves the dialog where its previous use left it, for
    // whichever row that was.
    if (!box->Text().empty()) {
        dlg.InitialDir = FolderPart(box->Text());
        dlg.FileName.clear();
    }
    if (!dlg.Execute()) return;
    const std::string name = dlg.FileName;
    int index = 0;
    if (FindInComboBox(box, name, index)) {
        box->SetItemIndex(index);
    } else {
        box->Insert(0, name);
        box->SetItemIndex(0);
    }
}

void TMainForm::SpeedButton1Click(TObject*)
{
    RunChooser(ComboBox1, "*.USB", "*.USB|*.USB");
}

void TMainForm::SpeedButton5Click(TObject*)
{
    RunChooser(ComboBox5, "*.OSD", "*.OSD|*.OSD");
}

void TMainForm::SpeedButton4Click(TObject*)
{
    RunChooser(ComboBox4, "*.28", "*.28|*.28");
}

void TMainForm::ClearFileList1Click(TObject*)
{
    // The hidden external row's list goes too. The texts stay.
    for (TComboBox* box : {ComboBox1, ComboBox4, ComboBox5}) box->ClearItems();
    for (TComboBox* box : {ComboBox1, ComboBox4, ComboBox5}) box->SetItemIndex(0);
}

bool TMainForm::FindInComboBox(TComboBox* box, const std::string& name, int& index)
{
    // Exact comparison: letter case counts and no path is normalised.
    for (int i = 0; i < box->Count(); ++i) {
        if (box->Item(i) == name) {
            index = i;
            return true;
        }
    }
    return false;
}

bool TMainForm::SortComboBox(TComboBox* box)
{
    const std::string text = box->Text();
    int index = 0;
    if (!FindInComboBox(box, text, index)) return false;
    if (index > 0) {
        for (int i = index - 1; i >= 0; --i) box->SetItem(i + 1, box->Item(i));
        box->SetItem(0, text);
    }
    box->SetItemIndex(0);
    return true;
}
