// The bench shim: a library preloaded (LD_PRELOAD) into a program that drives
// a serial port's modem lines through the port's system calls, such as QEMU
// behind an emulated 16550 or Wine, which puts a virtual SI4735 behind the
// ports TANDREL_BENCH names (ptys, which have no modem lines of their own).
//
// It answers the modem-line ioctls on those ports (TIOCMGET, TIOCMSET,
// TIOCMBIS, TIOCMBIC), the held break (TIOCSBRK, TIOCCBRK) and the timed one
// (TCSBRK, TCSBRKP, tcsendbreak), and passes every other call through. QEMU's
// 16550 gives a break only as a pulse at its start; with
// TANDREL_BENCH_QEMU_LOG the held break is read from QEMU's trace of the
// line-control register instead (see QemuTrace).

#include "testbench/shim/bench_config.h"
#include "testbench/shim/bench_port.h"
#include "testbench/shim/qemu_trace.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The C library's function of that name, which the shim's stands in front of.
template <typename Function>
Function *nextFunction(const char *name)
{
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

int realIoctl(int fd, unsigned long request, void *argument)
{
    static const auto next = nextFunction<int(int, unsigned long, ...)>("ioctl");
    return next(fd, request, argument);
}

int realTcsetattr(int fd, int actions, const termios *settings)
{
    static const auto next = nextFunction<int(int, int, const termios *)>("tcsetattr");
    return next(fd, actions, settings);
}

int realTcsendbreak(int fd, int duration)
{
    static const auto next = nextFunction<int(int, int)>("tcsendbreak");
    return next(fd, duration);
}

// How long the kernel holds the break that TCSBRKP asks for, in tenths of a
// second; none asked for is the kernel's quarter of a second, as for TCSBRK 0.
std::chrono::milliseconds tcsbrkpLength(unsigned long tenths)
{
    return tenths != 0 ? std::chrono::milliseconds(tenths * 100) : 250ms;
}

constexpr unsigned char lineControlRegister = 3;
constexpr unsigned char lineControlBreak = 0x40;
constexpr unsigned char modemControlRegister = 4;

// The ports of TANDREL_BENCH and their chips, shared by every thread of the
// program (QEMU calls from its vCPU and main-loop threads).
class Bench {
public:
    Bench();

    // The result of a modem-line or break request on fd, or none when fd is
    // none of the bench's ports.
    std::optional<int> request(int fd, unsigned long request, void *argument);
    // Before the line settings of fd change: QEMU changes them at every write
    // of the line-control register, whose break bit it does not pass on.
    void beforeLineSettings(int fd);

private:
    void refuse(const std::string &why, int error);
    void configure();
    BenchPort *portOf(int fd);
    std::chrono::nanoseconds now() const { return std::chrono::steady_clock::now() - start; }
    int failure() const;
    int setLines(BenchPort &port, unsigned long request, int *lines);
    int pulseBreak(BenchPort &port, std::chrono::milliseconds length, std::unique_lock<std::mutex> &lock);
    bool followLineControl(BenchPort &port);
    void log(BenchPort &port);

    std::mutex mutex;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<BenchPort> ports;
    std::string refusal; // why every call fails; empty while the bench is sound
    int refusalError = 0;
    int transactionLog = -1;
    std::unique_ptr<QemuTrace> qemuTrace; // only behind QEMU's 16550
};

Bench::Bench()
{
    configure();
}

// Said once on stderr; from then on every request fails with the error, so
// that a mistake shows as a failing bench, never as a healthy one.
void Bench::refuse(const std::string &why, int error)
{
    const std::string message = "tandrel-bench-shim: " + why + "; every modem-line call now fails\n";
    (void)!write(STDERR_FILENO, message.data(), message.size());
    refusal = why;
    refusalError = error;
}

void Bench::configure()
{
    const char *names = std::getenv("TANDREL_BENCH");
    if (!names)
        return refuse("TANDREL_BENCH is not set: it names the devices with a virtual chip behind them", EINVAL);
    const BenchConfig config = parseBenchConfig(names);
    if (!config.error.empty())
        return refuse("TANDREL_BENCH: " + config.error, EINVAL);

    const char *logPath = std::getenv("TANDREL_BENCH_LOG");
    if (logPath)
        transactionLog = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (logPath && transactionLog < 0)
        return refuse("TANDREL_BENCH_LOG: cannot open \"" + std::string(logPath) + "\": " + std::strerror(errno), EINVAL);

    for (const BenchPortConfig &port : config.ports) {
        struct stat status {};
        if (stat(port.path.c_str(), &status) != 0)
            return refuse("TANDREL_BENCH: " + port.path + ": " + std::strerror(errno), EINVAL);
        if (!S_ISCHR(status.st_mode))
            return refuse("TANDREL_BENCH: " + port.path + " is not a device", EINVAL);
        ports.emplace_back(port, status.st_rdev, transactionLog >= 0);
    }

    if (const char *fifo = std::getenv("TANDREL_BENCH_QEMU_LOG")) {
        qemuTrace = std::make_unique<QemuTrace>(fifo);
        if (!qemuTrace->error().empty())
            return refuse("TANDREL_BENCH_QEMU_LOG: " + qemuTrace->error(), EINVAL);
    } else if (std::string_view(program_invocation_short_name).starts_with("qemu-system")) {
        return refuse("QEMU's 16550 passes on only the start of a break, as a pulse; set TANDREL_BENCH_QEMU_LOG "
                      "to the FIFO given to -D, with -trace serial_write, to hold it as the guest does",
                      EINVAL);
    }
}

// Any path to the device will do (a symlink, a path inside another mount of
// the same pty): the port is known by its device number, looked up at every
// call, so a descriptor closed and its number reused is never mistaken.
BenchPort *Bench::portOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return nullptr;
    for (BenchPort &port : ports)
        if (port.device() == status.st_rdev)
            return &port;
    return nullptr;
}

int Bench::failure() const
{
    errno = refusalError;
    return -1;
}

void Bench::log(BenchPort &port)
{
    if (transactionLog >= 0)
        port.logTransactions(transactionLog);
}

std::optional<int> Bench::request(int fd, unsigned long request, void *argument)
{
    std::unique_lock lock(mutex);
    if (!refusal.empty())
        return failure();
    BenchPort *port = portOf(fd);
    if (!port)
        return std::nullopt;
    // A port whose device has gone (a pty whose master closed, as an adapter
    // pulled) fails as the device does, with the kernel's error: the chip is
    // reached only through a port that is still there.
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return -1;
    if (qemuTrace)
        qemuTrace->drain();
    int *lines = static_cast<int *>(argument);
    const auto at = now();
    int result = 0;
    switch (request) {
    case TIOCMGET:
        *lines = port->modemLines(at);
        break;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        result = setLines(*port, request, lines);
        break;
    case TIOCSBRK:
    case TIOCCBRK:
        port->setBreak(request == TIOCSBRK, at);
        break;
    case TCSBRK: // with an argument it only waits for the output to drain
        if (argument)
            return std::nullopt;
        return pulseBreak(*port, tcsbrkpLength(0), lock);
    case TCSBRKP:
        return pulseBreak(*port, tcsbrkpLength(reinterpret_cast<unsigned long>(argument)), lock);
    }
    log(*port);
    return result;
}

// Behind QEMU's 16550 each modem-control write comes with its line in the
// trace; a trace without it is lost or is not this QEMU's.
int Bench::setLines(BenchPort &port, unsigned long request, int *lines)
{
    if (qemuTrace && (!qemuTrace->lastWrite() || qemuTrace->lastWrite()->offset != modemControlRegister)) {
        refuse("QEMU's trace does not show the modem-control write behind this call: run QEMU with "
               "-trace serial_write and -D naming TANDREL_BENCH_QEMU_LOG",
               EIO);
        return failure();
    }
    const auto at = now();
    const int driven = port.modemLines(at);
    const int wanted = request == TIOCMSET ? *lines : request == TIOCMBIS ? driven | *lines : driven & ~*lines;
    port.setModemLines(wanted, at);
    return 0;
}

// A timed break holds the chip in reset for its length, as the kernel holds
// the line; the caller waits as long. Behind QEMU's 16550 the pulse only marks
// the start of a break that the line-control register holds, so the break
// must be on by now.
int Bench::pulseBreak(BenchPort &port, std::chrono::milliseconds length, std::unique_lock<std::mutex> &lock)
{
    if (qemuTrace) {
        if (followLineControl(port))
            return 0;
        refuse("QEMU sent a break, but its trace shows no break in the line-control register: the held break "
               "is lost; run QEMU with -trace serial_write and -D naming TANDREL_BENCH_QEMU_LOG",
               EIO);
        return failure();
    }
    port.setBreak(true, now());
    log(port);
    lock.unlock();
    std::this_thread::sleep_for(length);
    lock.lock();
    port.setBreak(false, now());
    log(port);
    return 0;
}

// QEMU logs the guest's register write, then calls tcsetattr (and at the
// start of a break tcsendbreak) while it holds its big lock, so the last line
// of the trace is this UART's write: a line-control write sets the break as
// its bit 6 says. Returns whether the break is held.
bool Bench::followLineControl(BenchPort &port)
{
    const auto write = qemuTrace->lastWrite();
    if (write && write->offset == lineControlRegister) {
        port.setBreak((write->value & lineControlBreak) != 0, now());
        log(port);
    }
    return port.breakOn();
}

void Bench::beforeLineSettings(int fd)
{
    std::lock_guard lock(mutex);
    if (!qemuTrace || !refusal.empty())
        return;
    if (BenchPort *port = portOf(fd)) {
        qemuTrace->drain();
        followLineControl(*port);
    }
}

// Lives as long as the program: a thread may still call while it exits.
Bench &bench()
{
    static Bench &shared = *new Bench;
    return shared;
}

// At load, before the program's main: the configuration is said to be wrong
// at once, and QEMU's trace FIFO is open for reading before QEMU opens it.
[[gnu::constructor]] void startBench()
{
    bench();
}

bool isModemLineRequest(unsigned long request)
{
    switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCSBRK:
    case TIOCCBRK:
    case TCSBRK:
    case TCSBRKP:
        return true;
    default:
        return false;
    }
}

}

// Every ioctl takes at most one argument, a pointer or an integer.
extern "C" [[gnu::visibility("default")]] int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (isModemLineRequest(request))
        if (const auto result = bench().request(fd, request, argument))
            return *result;
    return realIoctl(fd, request, argument);
}

// The C library's tcsendbreak makes its request inside the library, out of
// the shim's reach: the same request is made here, TCSBRKP in tenths of a
// second, rounded up, for a positive duration in milliseconds, else TCSBRK 0.
extern "C" [[gnu::visibility("default")]] int tcsendbreak(int fd, int duration) noexcept
{
    const unsigned long tenths = duration > 0 ? static_cast<unsigned long>(duration + 99) / 100 : 0;
    if (const auto result = bench().request(fd, tenths != 0 ? TCSBRKP : TCSBRK, reinterpret_cast<void *>(tenths)))
        return *result;
    return realTcsendbreak(fd, duration);
}

extern "C" [[gnu::visibility("default")]] int tcsetattr(int fd, int actions, const termios *settings) noexcept
{
    bench().beforeLineSettings(fd);
    return realTcsetattr(fd, actions, settings);
}
