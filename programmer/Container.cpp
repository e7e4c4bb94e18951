// Container unpacking. (Being written.)
#include "programmer/DevReader.h"

int TMainForm::UnpackContainer(int, const std::string&) { return -1; }
