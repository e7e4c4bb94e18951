// The system backend of a build without hidraw and libudev: no device is ever
// listed, so the window keeps its start-up state.

#include "platform/hid/SystemHidBackend.h"

std::unique_ptr<HidBackend> CreateSystemHidBackend(MessageLoop&)
{
    return std::make_unique<NullHidBackend>();
}
