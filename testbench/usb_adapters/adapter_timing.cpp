// tandrel-adapter-timing: how long the tool's own line driver takes over a
// serial device, for the USB adapters in the guest of scripts/vm-check: per
// line change, per CTS read, per tune status (its command written and its
// 8-byte reply read, as a seek click ends), per FM power-up (its reset
// included) and per seek click. Prints one line per figure; runs in the
// guest, not installed.

#include "port/serial_device_info.h"
#include "port/serial_port_lines.h"
#include "tuner/tuner.h"

#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sysexits.h>

namespace {

constexpr int lineChanges = 400;
constexpr int ctsReads = 100;
constexpr int statusReads = 10;
constexpr int seekClicks = 3;

// The mean time one run of `step` takes, printed with what it is.
void measure(const std::string &what, int runs, const std::function<void()> &step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run)
        step();
    const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - start;
    std::cout << std::left << std::setw(36) << what << std::right << std::fixed << std::setprecision(3)
              << std::setw(10) << total.count() / runs << " ms  (mean of " << runs << ")" << std::endl;
}

void describe(const std::string &device)
{
    struct stat status {};
    if (stat(device.c_str(), &status) != 0)
        return;
    const SerialDeviceInfo info = describeSerialDevice("/sys", status.st_rdev);
    const std::chrono::duration<double, std::milli> wait = freshCtsWait(info);
    std::cout << device << ": driver " << info.driver << ", " << info.vendorProduct << ", wait before a CTS read "
              << std::fixed << std::setprecision(3) << wait.count() << " ms" << std::endl;
}

}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::cerr << "usage: tandrel-adapter-timing DEVICE\n";
        return EX_USAGE;
    }
    const std::string device = argv[1];
    SerialPortLines lines;
    if (lines.openDevice(device)) {
        std::cerr << "tandrel-adapter-timing: " << device << " will not open; tandrel-check " << device
                  << " tells why\n";
        return EX_UNAVAILABLE;
    }
    lines.TIMEINIT();
    describe(device);

    // SCL held low, so that SDA's changes are data, never a start or a stop.
    lines.RTS(1);
    bool sdaLow = false;
    measure("line change (DTR)", lineChanges, [&] { lines.DTR((sdaLow = !sdaLow) ? 1 : 0); });
    lines.DTR(0);
    lines.RTS(0);
    measure("CTS read", ctsReads, [&] { lines.CTS(); });

    Tuner tuner(lines);
    measure("FM power-up", 1, [&] { tuner.FM_Power_Up(); });
    measure("tune status, 8-byte reply", statusReads, [&] { tuner.FM_Tune_Status(); });
    measure("seek click (seekUp FM)", seekClicks, [&] { tuner.seekUp(Tuner::FM); });
    std::cout << "last seek showed " << tuner.Freq() << std::endl;
    return 0;
}
