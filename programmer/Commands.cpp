// Command steps. (Being written.)
#include "programmer/DevReader.h"

int TMainForm::SendCommand(std::uint8_t, std::uint8_t, std::uint8_t, const std::string&, const std::string&) { return -1; }
int TMainForm::EnableProgrammer() { return -1; }
int TMainForm::InitProgrammer(std::uint8_t) { return -1; }
int TMainForm::GetChipID(std::uint8_t, int& v) { v = 0; return -1; }
int TMainForm::GetCheckSum(std::uint8_t, int& v) { v = 0; return -1; }
int TMainForm::DisableProgrammer() { return -1; }
