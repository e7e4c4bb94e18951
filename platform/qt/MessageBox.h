#pragma once
// The message box of the framework's default exception handler.

#include <string>

class QWidget;

// Shows the message modally over the parent (the active window when none);
// messages keep being dispatched while it is open.
void ShowExceptionMessage(const std::string& message, QWidget* parent);
