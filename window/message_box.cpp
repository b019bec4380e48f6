#include "window/message_box.h"

#include "stop_request/test_pause.h"
#include "stop_request/stop_request.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Start-up messages come before the tool's window is shown; later ones stand
// over it. Once a stop is requested no box is shown: nobody is to wait for
// an OK then.
void showMessageBox(const QString &text)
{
    if (stopRequested())
        return;
    QMessageBox box(QMessageBox::NoIcon, "Tandrel", text, QMessageBox::Ok, QApplication::activeWindow());
    QTimer::singleShot(0, &box, [] { pauseForTest("message-box"); });
    box.exec();
}
