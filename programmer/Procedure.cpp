// Programming procedure. (Being written.)
#include "programmer/DevReader.h"

int TMainForm::ProgramChip(std::uint8_t, const std::string&) { return -1; }
int TMainForm::ProgramUsbHostChip(std::uint8_t, const std::string&) { return -1; }
int TMainForm::ProgramOsdChip(std::uint8_t, const std::string&) { return -1; }
int TMainForm::FileChecksum(const std::string&) { return 0; }
void TMainForm::FileSizeBytes(const std::string&, std::uint8_t* b) { b[0] = b[1] = b[2] = b[3] = 0; }
int TMainForm::RunProcedure(std::uint8_t, const std::string&, int) { return -1; }
