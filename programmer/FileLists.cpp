// File lists and choosers. (Being written.)
#include "programmer/DevReader.h"

void TMainForm::SpeedButton1Click(TObject*) {}
void TMainForm::SpeedButton5Click(TObject*) {}
void TMainForm::SpeedButton4Click(TObject*) {}
void TMainForm::ClearFileList1Click(TObject*) {}
bool TMainForm::FindInComboBox(TComboBox*, const std::string&, int&) { return false; }
bool TMainForm::SortComboBox(TComboBox*) { return false; }
void TMainForm::RunChooser(TComboBox*, const char*, const char*) {}
