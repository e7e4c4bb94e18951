// BramvikCim: the CIM device utility's main block.

#include <memory>

#include "cim/CimForm.h"
#include "platform/hid/SystemHidBackend.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtProgram.h"

int main(int argc, char** argv)
{
    // The toolkit, the message loop on its event loop and the application
    // object with the window's view; Qt's own options are its business.
    QtProgram qt(argc, argv);
    // The system's HID devices report to the loop, which qt holds; qt is
    // older, so the backend goes first.
    std::unique_ptr<HidBackend> backend = CreateSystemHidBackend(qt.Loop());
    return CimProgramMain(qt.Application(), *backend);
}
