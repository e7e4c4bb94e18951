#pragma once
#include <memory>

class TApplication;
class HidBackend;
class TMainForm;

// Bramvik's form description: every component with its design values and
// event bindings.
void BuildBramvikForm(TMainForm& form);

// Creates the main window through the application, loads its form description
// and runs FormCreate, as the program's start does.
std::unique_ptr<TMainForm> CreateBramvikMainForm(TApplication& app, HidBackend& backend);

// The program's entry: the main window on the given loop and backend, then the
// message loop until the window closes.
int BramvikProgramMain(TApplication& app, HidBackend& backend);
