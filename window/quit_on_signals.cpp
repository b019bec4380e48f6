/*
 * Turns a stop request into the window's own closing. A socket notifier watches the request's
 * descriptor, and once the event loop sees it readable, stop closes any open modal box as if OK
 * was pressed, then the chosen window.
 */
#include "window/quit_on_signals.h"

#include "stop_request/stop_request.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

QuitOnSignals::QuitOnSignals()
{
    installStopRequest(StopProgramKind::Window);
    if (stopRequestDescriptor() < 0)
        return;
    notifier = new QSocketNotifier(stopRequestDescriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitOnSignals::stop);
}

QuitOnSignals::QuitOnSignals(QWidget &window) : QuitOnSignals()
{
    closeOnStop(window);
}

void QuitOnSignals::closeOnStop(QWidget &window)
{
    toClose = &window;
}

void QuitOnSignals::stop()
{
    char bytes[16];
    // Reads until nothing more comes, so the notifier does not fire again for the same request.
    while (read(stopRequestDescriptor(), bytes, sizeof bytes) > 0) {
    }
    if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        box->done(QDialog::Accepted);
    if (toClose && toClose->isVisible())
        toClose->close();
}
