// The tool: the window on the serial port's own lines.

#include "port/native_port_lines.h"
#include "window/i2c_window.h"
#include "window/message_box.h"
#include "window/quit_on_signals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    NativePortLines port;
    I2C window(port, showMessageBox);
    QuitOnSignals quitOnSignals(window);
    window.show();
    return app.exec();
}
