#pragma once
#include <memory>

class TApplication;
class HidBackend;
class TMainForm;

// The CIM utility's form description: the one-strip window with its hidden
// components, design values and event bindings.
void BuildCimForm(TMainForm& form);

// Creates the CIM window through the application, loads its form description
// and runs FormCreate, as the program's start does.
std::unique_ptr<TMainForm> CreateCimMainForm(TApplication& app, HidBackend& backend);

// The program's entry: the CIM window on the given loop and backend, then the
// message loop until the window closes.
int CimProgramMain(TApplication& app, HidBackend& backend);
