#include "platform/qt/FormWindow.h"

#include <QCloseEvent>
#include <QEvent>

#include "platform/qt/FormView.h"

FormWindow::FormWindow(FormView& view) : QWidget(nullptr), FView(view) {}

bool FormWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) FView.Activated();
    return QWidget::event(e);
}

void FormWindow::closeEvent(QCloseEvent* e)
{
    // The form decides: closing the main form ends the program once control
    // is back in the main loop, so the window must stay until then, also
    // when a handler is still running beneath this one.
    e->ignore();
    FView.CloseRequested();
}

void FormWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FView.ClientResized();
}
