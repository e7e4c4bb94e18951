#pragma once
// Puts a program on screen with Qt: every form of the application gets its
// window when it is first shown, the default exception handler shows its
// message in a modal message box, and the open-file dialog is Qt's own.

#include <string>

class TApplication;
class TForm;

void InstallQtView(TApplication& app);

// A picture of a form's window as it stands (PNG), for the development tools;
// false when the form has no window or the file cannot be written.
bool SaveFormPicture(const TForm& form, const std::string& path);
