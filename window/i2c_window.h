#pragma once

#include "port/port_selection.h"
#include "port/rscom.h"
#include "tuner/tuner.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The tool's one window. It lays out the controls and binds their events to
// the port selection and the tuner; it holds no state beyond the controls'
// own values.
class I2C : public QWidget {
    Q_OBJECT

public:
    // Shows a message and returns when the user has acknowledged it: a modal
    // box in the tool, a recorder in tests.
    using ShowMessage = std::function<void(const QString &text)>;

    // Runs start-up before returning, so the port is chosen, and any message
    // about it shown, before the window is first shown.
    I2C(RSCOM &port, ShowMessage showMessage);

    QPushButton *Command1 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command4 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QScrollBar *HScroll1 = nullptr;
    QPushButton *Command3 = nullptr;
    QLineEdit *Text4 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QRadioButton *Option4 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void layOut();
    void connectEvents();
    void Load();

    ShowMessage showMessage;
    PortSelection ports;
    Tuner tuner;
    QButtonGroup *portButtons = nullptr;
};
