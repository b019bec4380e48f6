// tandrel.exe: the window on the serial port's own lines.

#include "port/win32_port_lines.h"
#include "window_win32/tool_window.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Win32PortLines port;
    return runToolWindow(port);
}
