// Links the Windows line driver into a program, so that a Win32 routine the
// driver calls but no library provides fails the build instead of the first
// start on Windows. Built by scripts/check-windows and never run: the calls
// sit behind a condition no plain start meets.

#include "port/native_port_lines.h"

int main(int argc, char *[])
{
    NativePortLines port;
    if (argc > 99) {
        port.TIMEINIT();
        if (port.OPENCOM("COM2:9600,N,8,1") == 0)
            return 1;
        port.DTR(1);
        port.RTS(1);
        port.TXD(1);
        port.DELAY(0.02);
        const int cts = port.CTS();
        port.CLOSECOM();
        return cts;
    }
    return 0;
}
