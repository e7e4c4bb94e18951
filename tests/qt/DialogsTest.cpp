// The open-file dialog and the default exception handler's message box.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "BramvikWindowFixture.h"
#include "platform/qt/OpenFileDialog.h"
#include "platform/vcl/Exceptions.h"

namespace {

// Runs fn on the loop as soon as a modal window of type W is open, which then
// gets it; gives up after a while, so a test that fails cannot hang.
template <class W>
void WhenModalOpens(QtMessageLoop& loop, std::function<void(W*)> fn, int tries = 500)
{
    loop.PostAfter(10, [&loop, fn, tries] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) return fn(w);
        if (tries > 0) WhenModalOpens<W>(loop, fn, tries - 1);
    });
}

// The names the dialog's file list shows and lets the user pick.
std::set<QString> ListedFiles(QFileDialog& dlg)
{
    std::set<QString> names;
    auto* list = dlg.findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model()) return names;
    QAbstractItemModel* m = list->model();
    const QModelIndex root = list->rootIndex();
    for (int i = 0; i < m->rowCount(root); ++i) {
        const QModelIndex idx = m->index(i, 0, root);
        if (m->flags(idx) & Qt::ItemIsEnabled) names.insert(m->data(idx).toString());
    }
    return names;
}

// The dialog's own "Open" button, as the user presses it; a dialog whose
// button cannot be pressed is cancelled, so that the test fails, not hangs.
bool PressOpen(QFileDialog* dlg)
{
    auto* buttons = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!open || !open->isEnabled()) {
        dlg->reject();
        return false;
    }
    open->click();
    return true;
}

// Types a name into the dialog's file name box.
void TypeName(QFileDialog* dlg, const QString& name)
{
    if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
}

class OpenFileDialogTest : public ::testing::Test {
protected:
    TempDir dir{"bramvik-qt-test"};
    TOpenDialog model{nullptr, "FileOpenDialog"};

    QString Dir() const { return QString::fromStdString(dir.Path()); }
};

TEST(NameFiltersTest, DescriptionAndPatternPairsBecomeQtFilters)
{
    EXPECT_EQ(NameFilters("*.USB|*.USB"), QStringList{QStringLiteral("*.USB (*.USB)")});
    EXPECT_EQ(NameFilters("Images|*.usb;*.28|All|*"),
              (QStringList{QStringLiteral("Images (*.usb *.28)"), QStringLiteral("All (*)")}));
    EXPECT_TRUE(NameFilters("").isEmpty());
    EXPECT_TRUE(NameFilters("no pattern").isEmpty());
}

TEST_F(OpenFileDialogTest, FilterMatchesRegardlessOfLetterCase)
{
    for (const char* name : {"fw.usb", "FW2.USB", "Fw3.Usb", "osd.osd", "notes.txt"}) dir.Write(name, {1, 2, 3});
    model.Filter = "*.USB|*.USB";
    model.DefaultExt = "*.USB";
    model.InitialDir = dir.Path();
    QFileDialog dlg;
    SetUpFileDialog(dlg, model);
    dlg.show();
    const std::set<QString> expected{QStringLiteral("fw.usb"), QStringLiteral("FW2.USB"), QStringLiteral("Fw3.Usb")};
    EXPECT_TRUE(QtUntil([&] { return ListedFiles(dlg) == expected; }));
    EXPECT_EQ(ListedFiles(dlg), expected);
    EXPECT_EQ(QDir(dlg.directory()).canonicalPath(), QDir(Dir()).canonicalPath());
}

TEST_F(OpenFileDialogTest, NeitherTheFileNorItsFolderHasToExistAndATypedNameGetsTheDefaultExtension)
{
    model.Filter = "*.OSD|*.OSD";
    model.DefaultExt = "*.OSD";
    model.InitialDir = dir.Path();
    QFileDialog dlg;
    SetUpFileDialog(dlg, model);
    EXPECT_EQ(dlg.labelText(QFileDialog::Accept).remove(u'&'), QStringLiteral("Open"));
    EXPECT_EQ(dlg.fileMode(), QFileDialog::AnyFile);
    dlg.show();
    TypeName(&dlg, Dir() + QStringLiteral("/not/yet/new"));
    EXPECT_TRUE(PressOpen(&dlg));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(TakeFileDialogResult(dlg, model));
    EXPECT_EQ(model.FileName, dir.Path() + "/not/yet/new.OSD");
}

TEST_F(OpenFileDialogTest, FileNameWithAFolderOpensThereAndIsOffered)
{
    dir.Write("fw.usb", {1});
    model.InitialDir = "/no/such/folder";
    model.FileName = dir.Path() + "/fw.usb";
    QFileDialog dlg;
    SetUpFileDialog(dlg, model);
    EXPECT_EQ(QDir(dlg.directory()).canonicalPath(), QDir(Dir()).canonicalPath());
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("fw.usb"));
    // OK at once takes the offered file again.
    dlg.show();
    ASSERT_TRUE(PressOpen(&dlg));
    ASSERT_TRUE(TakeFileDialogResult(dlg, model));
    EXPECT_EQ(QFileInfo(QString::fromStdString(model.FileName)).canonicalFilePath(),
              QFileInfo(Dir() + QStringLiteral("/fw.usb")).canonicalFilePath());
}

TEST_F(OpenFileDialogTest, InitialDirThatDoesNotExistOpensTheCurrentFolder)
{
    model.InitialDir = dir.Path() + "/gone";
    QFileDialog dlg;
    SetUpFileDialog(dlg, model);
    EXPECT_EQ(QDir(dlg.directory()).canonicalPath(), QDir::current().canonicalPath());
}

// The "..." button of a row opens the dialog modally with the row's filter;
// the loop's messages keep running inside it, and the chosen file becomes the
// box's selected entry.
TEST_F(BramvikWindowTest, ChooserOpensTheDialogModallyAndTheChosenFileFillsTheBox)
{
    TempDir files{"bramvik-qt-test"};
    const std::string chosen = files.Write("host.usb", {1, 2});
    Show();
    QStringList filters;
    bool modal = false;
    bool pressed = false;
    WhenModalOpens<QFileDialog>(loop, [&](QFileDialog* dlg) {
        filters = dlg->nameFilters();
        modal = dlg->isModal();
        TypeName(dlg, QString::fromStdString(chosen));
        pressed = PressOpen(dlg);
    });
    Click(Widget<QToolButton>(form->SpeedButton1));

    EXPECT_TRUE(modal);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(filters, QStringList{QStringLiteral("*.USB (*.USB)")});
    ASSERT_EQ(form->ComboBox1->Count(), 1);
    EXPECT_EQ(form->ComboBox1->Item(0), chosen);
    EXPECT_EQ(form->ComboBox1->Text(), chosen);
    auto* combo = Widget<QComboBox>(form->ComboBox1);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QString::fromStdString(chosen));
    // The dialog keeps the chosen file for its next use.
    EXPECT_EQ(form->FileOpenDialog->FileName, chosen);
}

TEST_F(BramvikWindowTest, CancelledDialogChangesNothing)
{
    Show();
    form->ComboBox5->SetText("/fw/typed.osd");
    WhenModalOpens<QFileDialog>(loop, [](QFileDialog* dlg) { dlg->reject(); });
    Click(Widget<QToolButton>(form->SpeedButton5));
    EXPECT_EQ(form->ComboBox5->Count(), 0);
    EXPECT_EQ(form->ComboBox5->Text(), "/fw/typed.osd");
}

TEST(ExceptionMessageTest, PlatformErrorShowsAModalMessageBoxAndTheLoopGoesOn)
{
    QtMessageLoop loop;
    TApplication app(loop);
    InstallQtView(app);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<std::string> log;
    loop.Post([&] {
        log.push_back("handler");
        throw EFOpenError("/fw/missing.usb");
    });
    loop.Post([&] { log.push_back("next message"); });
    WhenModalOpens<QMessageBox>(loop, [&](QMessageBox* box) {
        text = box->text();
        icon = box->icon();
        log.push_back("box open");
        box->accept();
    });
    EXPECT_TRUE(PumpUntil(loop, [&] { return log.size() == 3; }));
    EXPECT_EQ(text, QStringLiteral("Cannot open file /fw/missing.usb"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(app.ExceptionMessages(), (std::vector<std::string>{"Cannot open file /fw/missing.usb"}));
    // The queued message ran while the box was open.
    EXPECT_EQ(log, (std::vector<std::string>{"handler", "next message", "box open"}));
}

}  // namespace
