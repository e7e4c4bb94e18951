// Bramvik: the firmware programmer's main block.

#include <memory>

#include "platform/hid/SystemHidBackend.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtProgram.h"
#include "programmer/BramvikForm.h"

int main(int argc, char** argv)
{
    // The toolkit, the message loop on its event loop and the application
    // object with the window's view; Qt's own options are its business.
    QtProgram qt(argc, argv);
    // The system's HID devices report to the loop, which qt holds; qt is
    // older, so the backend goes first.
    std::unique_ptr<HidBackend> backend = CreateSystemHidBackend(qt.Loop());
    return BramvikProgramMain(qt.Application(), *backend);
}
