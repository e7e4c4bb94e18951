// Row run and Program commands. (Being written.)
#include "programmer/DevReader.h"

void TMainForm::InProgButtonClick(TObject*) {}
void TMainForm::ExtProgButtonClick(TObject*) {}
int TMainForm::ProgramFile(TImage*, const std::string&, int) { return -1; }
void TMainForm::LogFileName(const std::string&) {}
void TMainForm::BreakButtonClick(TObject*) {}
void TMainForm::Timer1Timer(TObject*) {}
void TMainForm::AutoStart() {}
bool TMainForm::IsContainerFile(const std::string&) { return false; }
std::string TMainForm::ElapsedText(std::uint32_t) { return {}; }
int TMainForm::RowSteps(const char*, TComboBox*, TImage*, int) { return -1; }
bool TMainForm::BeginCommand() { ++FCommandDepth; return true; }
void TMainForm::EndCommand() { --FCommandDepth; }
