#include "port/port_selection.h"

#include <string>
#include <utility>

namespace {

std::string settingsText(int n)
{
    return "COM" + std::to_string(n) + ":9600,N,8,1";
}

std::string errorMessage(int n)
{
    return "COM" + std::to_string(n) + " Error";
}

}

PortSelection::PortSelection(RSCOM &lines, ShowMessage show)
    : port(lines), showMessage(std::move(show))
{
}

// "COM Error" is decided by the first attempts alone: when COM1 opens at the
// first attempt but not at the second, inside Open_Port, the user has already
// been told "COM1 Error" there.
void PortSelection::startUp(const std::function<void()> &selectCom1)
{
    std::int16_t opened = port.OPENCOM(settingsText(2).c_str());
    if (opened == 0) {
        opened = port.OPENCOM(settingsText(1).c_str());
        selectCom1();
    }
    if (opened == 0)
        showMessage("COM Error");
    port.TIMEINIT();
}

// A port that will not open leaves no port open and its button selected: the
// user sees which port failed, and nothing falls back to another one.
void PortSelection::Open_Port(int n)
{
    port.CLOSECOM();
    if (port.OPENCOM(settingsText(n).c_str()) == 0)
        showMessage(errorMessage(n));
}

// TXD off lets the chip out of reset, the level every power-up leaves it at,
// so a closed tool never leaves the chip held in reset.
void PortSelection::shutDown()
{
    port.TXD(0);
    port.CLOSECOM();
}
