#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Ends the tool through its window's own closing when SIGINT or SIGTERM
// arrives, so a tool stopped from a terminal or by the system still lets the
// chip out of reset and closes its port. The signal is only noted when it
// arrives; the window closes once the event loop is back, after the click or
// wait that was running has ended, so no transaction is cut in half.
class QuitOnSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignals(QWidget &window);
    ~QuitOnSignals() override;

private:
    QSocketNotifier *notifier = nullptr;
};
