// BramvikCim: the CIM device utility's main block.

#include "cim/CimForm.h"
#include "platform/hid/HidBackend.h"
#include "platform/qt/QtProgram.h"
#ifdef BRAMVIK_HAVE_LINUX_HID
#include <memory>

#include "platform/hid/linux/SystemHidBackend.h"
#include "platform/qt/QtMessageLoop.h"
#endif

int main(int argc, char** argv)
{
    // The toolkit, the message loop on its event loop and the application
    // object with the window's view; Qt's own options are its business.
    QtProgram qt(argc, argv);

    // ---- The HID backend: the one place that chooses it. ----
#ifdef BRAMVIK_HAVE_LINUX_HID
    // The system's HID devices, through hidraw and libudev. It reports to the
    // loop, which qt holds; qt is older, so the backend goes first.
    std::unique_ptr<HidBackend> systemBackend = CreateSystemHidBackend(qt.Loop());
    HidBackend& backend = *systemBackend;
#else
    // Built without the hidraw backend: no device is ever listed and the
    // window keeps its start-up state.
    NullHidBackend backend;
#endif
    // ---- End of the HID backend. ----

    return CimProgramMain(qt.Application(), backend);
}
