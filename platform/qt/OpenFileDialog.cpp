#include "platform/qt/OpenFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/qt/FormView.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        if (patterns.trimmed().isEmpty()) continue;
        const QString description = parts[i].isEmpty() ? patterns : parts[i];
        out << description + QStringLiteral(" (") + patterns + u')';
    }
    return out;
}

namespace {

// "*.USB", ".USB" or "USB": the extension added to a name typed without one.
QString Suffix(const std::string& defaultExt)
{
    QString s = QString::fromStdString(defaultExt);
    while (s.startsWith(u'*') || s.startsWith(u'.')) s.remove(0, 1);
    return s;
}

QWidget* ParentFor(const TOpenDialog& dialog)
{
    if (auto* form = dynamic_cast<TForm*>(dialog.Owner()))
        if (FormView* view = FormView::Of(*form)) return view->Window();
    return QApplication::activeWindow();
}

}  // namespace

void SetUpFileDialog(QFileDialog& dlg, const TOpenDialog& dialog)
{
    // Qt's own dialog: a native one could not run our messages while open.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // One file, which need not exist, nor its folder; "Open" all the same.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Firmware files come as fw.usb as often as FW.USB.
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    // The description is what the list of types shows, as the filter means it.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = NameFilters(dialog.Filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(Suffix(dialog.DefaultExt));

    // A file name with a folder opens that folder; otherwise InitialDir, and
    // the current folder when neither names one that exists.
    QString dir = QString::fromStdString(dialog.InitialDir);
    QString name = QString::fromStdString(dialog.FileName);
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        dir = info.path();
        name = info.fileName();
    }
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::currentPath();
    dlg.setDirectory(dir);
    if (!name.isEmpty()) dlg.selectFile(name);
}

bool TakeFileDialogResult(const QFileDialog& dlg, TOpenDialog& dialog)
{
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return false;
    dialog.FileName = files.first().toStdString();
    return true;
}

bool PresentOpenDialog(TOpenDialog& dialog)
{
    QFileDialog dlg(ParentFor(dialog));
    SetUpFileDialog(dlg, dialog);
    // Modal; the messages of the program keep flowing inside.
    if (dlg.exec() != QDialog::Accepted) return false;
    return TakeFileDialogResult(dlg, dialog);
}
