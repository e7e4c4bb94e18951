#include "platform/qt/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

void ShowExceptionMessage(const std::string& message, QWidget* parent)
{
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), QString::fromStdString(message),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
