#pragma once
// The HID backend of the system the program runs on. The build links one
// definition: hidraw and libudev (platform/hid/linux), or, built without
// them, a backend that lists no device (platform/hid/null).

#include <memory>

#include "platform/hid/HidBackend.h"

class MessageLoop;

// Change announcements and reports go to loop's GUI thread; the backend must
// go before the loop does.
std::unique_ptr<HidBackend> CreateSystemHidBackend(MessageLoop& loop);
