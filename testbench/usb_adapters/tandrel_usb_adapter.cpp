// tandrel-usb-adapter: an emulated USB serial adapter with the bench's
// interface and a virtual SI4735 behind its lines, for the driver checks in
// the guest of scripts/vm-check. It plugs itself into the kernel's virtual
// host controller over USB/IP, so that the real Linux driver binds it and
// gives it a tty, serves it until SIGTERM or SIGINT, then unplugs itself as
// a pulled cable. The chip keeps its time on the monotonic clock from the
// program's start. Not installed.

#include "sim/bus_interface.h"
#include "sim/demo_stations.h"
#include "sim/named_faults.h"
#include "testbench/transaction_text/transaction_text.h"
#include "testbench/usb_adapters/adapter_kinds.h"
#include "testbench/usb_adapters/usbip_device.h"
#include "testbench/usb_adapters/usbip_link.h"
#include "testbench/usb_adapters/vhci_port.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sysexits.h>
#include <unistd.h>
#include <vector>

using std::chrono::nanoseconds;

namespace {

constexpr int unplugged = 0;
constexpr int failed = 1;

// How long the kernel may take to shut the connection down after a detach.
constexpr int detachTimeoutMs = 5000;

struct Options {
    const AdapterKind *kind = nullptr;
    BenchFaults faults;
    std::string logPath;
};

void printUsage(std::ostream &out)
{
    out << "usage: tandrel-usb-adapter KIND [--fault NAME] [--log FILE]\n"
           "kinds:";
    for (const AdapterKind &kind : adapterKinds())
        out << ' ' << kind.name << " (" << kind.driver << ')';
    out << "\nfaults (as tandrel-check --sim names them):";
    for (const NamedFault &fault : namedFaults)
        out << ' ' << fault.name;
    out << '\n';
}

std::optional<Options> parseOptions(std::vector<std::string_view> words)
{
    Options options;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string_view word = words[at];
        const bool hasValue = at + 1 < words.size();
        if (word == "--fault" && hasValue) {
            const auto faults = faultNamed(words[++at]);
            if (!faults)
                return std::nullopt;
            options.faults = *faults;
        } else if (word == "--log" && hasValue) {
            options.logPath = words[++at];
        } else if (!options.kind && adapterKindNamed(word)) {
            options.kind = adapterKindNamed(word);
        } else {
            return std::nullopt;
        }
    }
    if (!options.kind)
        return std::nullopt;
    return options;
}

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// SIGTERM and SIGINT arrive as readable data, so that the serving loop ends
// between two exchanges, never inside one.
int stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw systemError("Blocking SIGTERM and SIGINT");
    const int descriptor = signalfd(-1, &signals, SFD_CLOEXEC);
    if (descriptor < 0)
        throw systemError("Taking SIGTERM and SIGINT as a signalfd");
    return descriptor;
}

// The bench's clock: the monotonic clock since the program started.
class BenchClock {
public:
    nanoseconds now() const { return std::chrono::steady_clock::now() - start; }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Appends each transaction the chip decoded, one a line, as soon as it has
// ended; the chip keeps none once it is written.
class ChipLog {
public:
    ChipLog(const std::string &path, VirtualSi4735 &decoder) : chip(decoder)
    {
        if (path.empty())
            return;
        file.open(path, std::ios::app);
        if (!file)
            throw systemError("Opening the chip's log " + path);
        chip.setListing(true);
    }

    void writeNew()
    {
        for (const I2cTransaction &transaction : chip.transactions())
            file << transactionText(transaction) << std::endl;
        chip.clearTransactions();
    }

private:
    VirtualSi4735 &chip;
    std::ofstream file;
};

// Waits until the socket has data, a stop signal comes, or the next transfer
// is due. True when a signal came.
bool waitForWork(int socket, int signals, std::optional<nanoseconds> until, const BenchClock &clock)
{
    std::array<pollfd, 2> watched{{{socket, POLLIN, 0}, {signals, POLLIN, 0}}};
    std::optional<timespec> timeout;
    if (until) {
        const nanoseconds left = std::max(*until - clock.now(), nanoseconds::zero());
        timeout = timespec{static_cast<time_t>(left / std::chrono::seconds(1)),
                           static_cast<long>(left % std::chrono::seconds(1) / nanoseconds(1))};
    }
    if (ppoll(watched.data(), watched.size(), timeout ? &*timeout : nullptr, nullptr) < 0 && errno != EINTR)
        throw systemError("Waiting for the kernel's requests");
    return (watched[1].revents & POLLIN) != 0;
}

// After a detach the kernel shuts its end down; what it still had in flight
// needs no answer.
void waitForShutdown(int socket)
{
    std::array<char, 4096> ignored{};
    pollfd readable{socket, POLLIN, 0};
    while (poll(&readable, 1, detachTimeoutMs) > 0 && recv(socket, ignored.data(), ignored.size(), 0) > 0) {
    }
}

void announce(const AdapterKind &kind, const DeviceDescription &device, const VhciPort &port)
{
    std::cout << "tandrel-usb-adapter: " << kind.name << " (" << std::hex << std::setfill('0') << std::setw(4)
              << device.vendor << ':' << std::setw(4) << device.product << std::dec << ", driver " << kind.driver
              << ") attached at port " << port.number() << " of " << VhciPort::controller << ", full speed"
              << std::endl;
}

int serve(const Options &options)
{
    const BenchClock clock;
    BusInterface bus;
    bus.setRecording(false);
    bus.setFaults(options.faults, clock.now());
    tuneInDemoStations(bus.chip());
    ChipLog log(options.logPath, bus.chip());
    const auto adapter = options.kind->make(bus);
    UsbipDevice device(*adapter);
    const int signals = stopSignals();

    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
        throw systemError("Making the USB/IP socket pair");
    const VhciPort port = VhciPort::attach(ends[1]);
    close(ends[1]);
    announce(*options.kind, adapter->description(), port);

    UsbipLink link(ends[0], device);
    for (;;) {
        if (!link.exchange(clock.now()))
            throw std::runtime_error("The kernel closed the USB/IP connection at port " + std::to_string(port.number())
                                     + " (see dmesg)");
        log.writeNew();
        if (waitForWork(ends[0], signals, device.nextCompletion(), clock))
            break;
    }
    port.detach();
    waitForShutdown(ends[0]);
    close(ends[0]);
    close(signals);
    return unplugged;
}

}

int main(int argc, char *argv[])
{
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.size() == 1 && words[0] == "--help") {
        printUsage(std::cout);
        return 0;
    }
    const auto options = parseOptions(words);
    if (!options) {
        printUsage(std::cerr);
        return EX_USAGE;
    }
    try {
        return serve(*options);
    } catch (const std::exception &error) {
        std::cerr << "tandrel-usb-adapter: " << error.what() << '\n';
        return failed;
    }
}
