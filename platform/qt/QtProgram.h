#pragma once
// The Qt side of a program's start, so that the main blocks need no Qt
// header: the widget application (it takes Qt's own command-line options and
// no others), the message loop on its event loop, and the framework's
// application object with the Qt view installed.

#include <memory>

class QApplication;
class QtMessageLoop;
class TApplication;

class QtProgram {
public:
    QtProgram(int& argc, char** argv);
    ~QtProgram();
    QtProgram(const QtProgram&) = delete;
    QtProgram& operator=(const QtProgram&) = delete;

    QtMessageLoop& Loop() const { return *FLoop; }
    TApplication& Application() const { return *FApp; }

private:
    std::unique_ptr<QApplication> FQt;
    std::unique_ptr<QtMessageLoop> FLoop;
    std::unique_ptr<TApplication> FApp;
};
