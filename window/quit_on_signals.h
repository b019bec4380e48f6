#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// Ends the tool through its window's own closing when a stop is requested
// (SIGINT, SIGTERM, SIGHUP), so a tool stopped from a terminal or by the
// system still lets the chip out of reset and closes its port. The request is
// only noted when it arrives; it is acted on once the event loop is back,
// after the click or wait that was running has ended, so no transaction is
// cut in half. A message box open then is closed as if OK was pressed, the
// modal start-up ones too.
class QuitOnSignals : public QObject {
    Q_OBJECT

public:
    // Watches for a request from now on; installs the handlers, if the
    // program's main has not already.
    QuitOnSignals();
    // The same, for a window that is already built.
    explicit QuitOnSignals(QWidget &window);

    // The window a request closes, once it is shown: until then start-up is
    // running, and only its message boxes are closed.
    void closeOnStop(QWidget &window);

private:
    void stop();

    QSocketNotifier *notifier = nullptr;
    QPointer<QWidget> toClose;
};
