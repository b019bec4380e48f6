#include "window/message_box.h"

#include <QApplication>
#include <QMessageBox>

// Start-up messages come before the tool's window is shown; later ones stand
// over it.
void showMessageBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, "Tandrel", text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
