#pragma once
// The open-file dialog on Qt's own file dialog (the same on every desktop):
// modal, one file, neither the file nor its folder has to exist, the filter's
// patterns match regardless of letter case, and no title of its own.

#include <string>

#include <QStringList>

class QFileDialog;
class TOpenDialog;

// The presenter of every TOpenDialog: true on OK, with FileName the chosen file.
bool PresentOpenDialog(TOpenDialog& dialog);

// The steps of the presenter, for the tests.
// "description|pattern|description|pattern..." as Qt's name filters.
QStringList NameFilters(const std::string& filter);
// The dialog set up from the model: filter, default extension, where it opens
// and the file name it offers.
void SetUpFileDialog(QFileDialog& dlg, const TOpenDialog& dialog);
// After OK: the chosen file into the model.
bool TakeFileDialogResult(const QFileDialog& dlg, TOpenDialog& dialog);
