#include "platform/qt/QtProgram.h"

#include <QApplication>

#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtView.h"
#include "platform/vcl/Forms.h"

QtProgram::QtProgram(int& argc, char** argv)
    : FQt(std::make_unique<QApplication>(argc, argv)),
      FLoop(std::make_unique<QtMessageLoop>()),
      FApp(std::make_unique<TApplication>(*FLoop))
{
    // The window's close box is the form's business (it ends the main loop
    // once control is back there), not the toolkit's.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtView(*FApp);
}

QtProgram::~QtProgram()
{
    // The loop before the toolkit it runs on.
    FApp.reset();
    FLoop.reset();
    FQt.reset();
}
