#include "platform/qt/QtView.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/qt/FormView.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/OpenFileDialog.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

void InstallQtView(TApplication& app)
{
    app.FormCreatedHook = [](TForm& form) {
        // The view is made at the first showing: only then does the form hold
        // its components with the values FormCreate gave them.
        form.ShowHook = [](TForm& f) { FormView::Attach(f).Show(); };
    };
    app.ShowMessageHook = [&app](const std::string& message) {
        FormView* main = app.MainForm() ? FormView::Of(*app.MainForm()) : nullptr;
        ShowExceptionMessage(message, main ? main->Window() : nullptr);
    };
    TOpenDialog::SetPresenter(PresentOpenDialog);
}

bool SaveFormPicture(const TForm& form, const std::string& path)
{
    FormView* view = FormView::Of(form);
    if (!view) return false;
    return view->Window()->grab().save(QString::fromStdString(path), "PNG");
}
