// BramvikCim: the CIM device utility's main block.

#include "cim/CimForm.h"
#include "platform/hid/HidBackend.h"
#include "platform/qt/QtProgram.h"

int main(int argc, char** argv)
{
    // The toolkit, the message loop on its event loop and the application
    // object with the window's view; Qt's own options are its business.
    QtProgram qt(argc, argv);

    // ---- The HID backend: the one place that chooses it. ----
    // Until the hidraw backend is in, a system without one: no device is ever
    // listed and the window keeps its start-up state.
    NullHidBackend backend;
    // ---- End of the HID backend. ----

    return CimProgramMain(qt.Application(), backend);
}
