// Block write with retries. (Being written.)
#include "programmer/DevReader.h"

int TMainForm::ProgramBlock(std::uint8_t, int, int, const std::uint8_t*) { return -1; }
