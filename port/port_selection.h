#pragma once

#include "port/rscom.h"

#include <functional>
#include <string_view>

// Which serial port carries the bus. The open port itself is held by the line
// driver alone, and the chosen one is shown by the window's option buttons
// alone, so this keeps no port number and no open-or-closed flag.
class PortSelection {
public:
    // Shows a message and returns when the user has acknowledged it.
    using ShowMessage = std::function<void(std::string_view text)>;

    PortSelection(RSCOM &port, ShowMessage showMessage);

    // Runs once, before the window is first shown: COM2, else COM1.
    // selectCom1 clicks the window's COM1 button, which, like a user's
    // click, runs Open_Port(1) at once and to its end.
    void startUp(const std::function<void()> &selectCom1);

    // Runs each time option button n (1 to 4) is clicked, the selected one
    // too: a click on it closes its port and opens it again.
    void Open_Port(int n);

    // Runs when the window closes: lets the chip out of reset, then closes the port.
    void shutDown();

private:
    RSCOM &port;
    ShowMessage showMessage;
};
