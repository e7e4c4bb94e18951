// Report transport and the reply wait. (Being written.)
#include "programmer/DevReader.h"

bool TMainForm::SendReport(const std::uint8_t*) { return false; }
bool TMainForm::WaitForReply(std::uint8_t, std::uint8_t& last) { last = 0; return false; }
void TMainForm::ProgrammerData(TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {}
void TMainForm::ClearReplies() {}
bool TMainForm::FindStatus(std::uint8_t, std::uint8_t&) { return false; }
void TMainForm::ZeroBuffer(int count, std::uint8_t* buffer) { for (int i = 0; i < count; ++i) buffer[i] = 0; }
void TMainForm::WaitTimerTimer(TObject*) {}
void TMainForm::HidCtlDeviceDataError(TJvHidDevice*, std::uint32_t) {}
std::string TMainForm::ErrorLine(const char*, int) { return {}; }
