#include "fake_sysfs.h"
#include "in_child.h"
#include "open_watch.h"
#include "port/serial_port_lines.h"
#include "pty.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

// A pty has no modem lines: TIOCMBIS, TIOCMBIC and TIOCMGET fail on it with
// ENOTTY, and a break is accepted without leaving a trace. So this test stands
// between the driver and the C library's ioctl, in the place of the port's
// modem registers: it logs every line request and can answer TIOCMGET with a
// modem status of its choosing, or fail a number of line requests as a signal
// interrupts them (EINTR). Everything else, and every logged request not
// failed, still reaches the kernel.
struct LineRequest {
    unsigned long request = 0;
    int lines = 0;
    bool operator==(const LineRequest &) const = default;
};
using LineRequests = std::vector<LineRequest>;

namespace {
LineRequests lineRequests;
std::optional<int> modemStatus;
int interruptions = 0;

bool interrupted()
{
    if (interruptions == 0)
        return false;
    --interruptions;
    errno = EINTR;
    return true;
}
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list rest;
    va_start(rest, request);
    void *argument = va_arg(rest, void *);
    va_end(rest);

    switch (request) {
    case TIOCMBIS:
    case TIOCMBIC:
        lineRequests.push_back({request, *static_cast<int *>(argument)});
        if (interrupted())
            return -1;
        break;
    case TIOCSBRK:
    case TIOCCBRK:
        lineRequests.push_back({request, 0});
        if (interrupted())
            return -1;
        break;
    case TIOCMGET:
        lineRequests.push_back({request, 0});
        if (modemStatus) {
            *static_cast<int *>(argument) = *modemStatus;
            return 0;
        }
        break;
    default:
        break;
    }
    return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
}

namespace QTest {
template<>
char *toString(const LineRequest &request)
{
    return qstrdup(QByteArray("ioctl ") + QByteArray::number(qulonglong(request.request), 16)
                   + " lines " + QByteArray::number(request.lines, 16));
}
}

namespace {

// Every COM port leads to the same device, and no console is known.
SerialPortConfig allPortsAt(const std::string &device, std::vector<dev_t> consoles = {})
{
    return {{device, device, device, device}, std::move(consoles)};
}

constexpr const char *com1 = "COM1:9600,N,8,1";
constexpr const char *com2 = "COM2:9600,N,8,1";

}

using LineCall = void (RSCOM::*)(std::int32_t);
// Puts something under a port's lock-file name, given a folder of the test's.
using LockFile = std::function<void(const std::string &lockFile, const std::string &folder)>;

class TestSerialPortLines : public QObject {
    Q_OBJECT

private slots:
    void init();

    void opensOnlyTheMappedDevice_data();
    void opensOnlyTheMappedDevice();
    void openingLeavesTheBusIdleAndThePortRaw();
    void refusesWhatIsNoSerialPort_data();
    void refusesWhatIsNoSerialPort();
    void refusesAMissingSettingsTextWithoutOpening();
    void refusesTheConsoleWithoutOpeningIt_data();
    void refusesTheConsoleWithoutOpeningIt();
    void aHeldPortIsRefusedUntilReleased();
    void anotherOpenerOfAHeldPortNeverReachesIt_data();
    void anotherOpenerOfAHeldPortNeverReachesIt();
    void aPortClaimedByALockFileIsNotOpened_data();
    void aPortClaimedByALockFileIsNotOpened();
    void theNextRunFindsAClosedPortFree();
    void anUnseenHoldersPortIsRefusedAndLeftAsItWas_data();
    void anUnseenHoldersPortIsRefusedAndLeftAsItWas();
    void openingAgainReleasesTheOldPort();

    void eachLineCallIsOneRequest_data();
    void eachLineCallIsOneRequest();
    void ctsFollowsTheModemStatus_data();
    void ctsFollowsTheModemStatus();
    void aVanishedPortIsLetGoAtTheFirstCall();
    void withNoPortOpenLineCallsDoNothing();
    void ctsWaitsForAFreshReportWhereTheDriverAnswersFromOne_data();
    void ctsWaitsForAFreshReportWhereTheDriverAnswersFromOne();
    void modemLinesAreThereWhenTheModemStatusAnswers();

    void delaySpan_data();
    void delaySpan();
    void delayNeverReturnsEarly_data();
    void delayNeverReturnsEarly();

private:
    QTemporaryDir scratch;
};

void TestSerialPortLines::init()
{
    QVERIFY(scratch.isValid());
    lineRequests.clear();
    modemStatus.reset();
    interruptions = 0;
}

void TestSerialPortLines::opensOnlyTheMappedDevice_data()
{
    QTest::addColumn<int>("mapped");
    for (int index = 0; index < 4; ++index)
        QTest::addRow("COM%d", index + 1) << index;
}

// The other three ports lead nowhere, so only the mapped one may open.
void TestSerialPortLines::opensOnlyTheMappedDevice()
{
    QFETCH(int, mapped);
    Pty pty;
    QVERIFY(pty.ready());
    SerialPortConfig config = allPortsAt(scratch.filePath("absent").toStdString());
    config.devices[static_cast<std::size_t>(mapped)] = pty.slave;

    for (int index = 0; index < 4; ++index) {
        SerialPortLines lines(config);
        const QByteArray settings = QByteArray("COM") + QByteArray::number(index + 1) + ":9600,N,8,1";
        QCOMPARE(lines.OPENCOM(settings.constData()) != 0, index == mapped);
    }
}

void TestSerialPortLines::openingLeavesTheBusIdleAndThePortRaw()
{
    Pty pty;
    QVERIFY(pty.ready());
    SerialPortLines lines(allPortsAt(pty.slave));

    QCOMPARE(lines.OPENCOM(com2), 1);
    // One request releases both bus lines that the open pulled low.
    QCOMPARE(lineRequests, (LineRequests{{TIOCMBIC, TIOCM_DTR | TIOCM_RTS}}));

    const termios settings = pty.settings();
    QCOMPARE(cfgetospeed(&settings), speed_t(B9600));
    QCOMPARE(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    QCOMPARE(settings.c_cflag & (CLOCAL | CREAD | HUPCL), tcflag_t(CLOCAL | CREAD | HUPCL));
    QCOMPARE(settings.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(settings.c_oflag & OPOST, tcflag_t(0));
}

void TestSerialPortLines::refusesWhatIsNoSerialPort_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("missing") << QStringLiteral("absent");
    QTest::newRow("regular file") << QStringLiteral("file");
    QTest::newRow("directory") << QStringLiteral(".");
    QTest::newRow("not a tty") << QStringLiteral("/dev/null");
}

void TestSerialPortLines::refusesWhatIsNoSerialPort()
{
    QFETCH(QString, device);
    QFile file(scratch.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    SerialPortLines lines(allPortsAt(QDir(scratch.path()).filePath(device).toStdString()));

    QCOMPARE(lines.OPENCOM(com2), 0);
    lines.DTR(1);
    QCOMPARE(lines.CTS(), 0);
    QCOMPARE(lineRequests, LineRequests{});
}

void TestSerialPortLines::refusesAMissingSettingsTextWithoutOpening()
{
    Pty pty;
    QVERIFY(pty.ready());
    OpenWatch watch(pty.slave);
    SerialPortLines lines(allPortsAt(pty.slave));

    QCOMPARE(lines.OPENCOM(nullptr), 0);
    QCOMPARE(lines.OPENCOM("COM2"), 0);
    QVERIFY(!watch.sawOpen());
    QCOMPARE(lines.OPENCOM(com2), 1);
    QVERIFY(watch.sawOpen());
}

void TestSerialPortLines::refusesTheConsoleWithoutOpeningIt_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("device itself") << false;
    QTest::newRow("link to it") << true;
}

// Opening a console could already raise its lines, so the refusal must come
// from the device number alone, whatever name leads to it.
void TestSerialPortLines::refusesTheConsoleWithoutOpeningIt()
{
    QFETCH(bool, throughLink);
    Pty pty;
    QVERIFY(pty.ready());
    const std::string link = scratch.filePath("serial0").toStdString();
    if (throughLink)
        QCOMPARE(symlink(pty.slave.c_str(), link.c_str()), 0);
    const std::string device = throughLink ? link : pty.slave;
    OpenWatch watch(pty.slave);
    SerialPortLines lines(allPortsAt(device, {makedev(4, 64), pty.device}));

    QCOMPARE(lines.OPENCOM(com2), 0);
    QVERIFY(!watch.sawOpen());
    QCOMPARE(lineRequests, LineRequests{});

    // The same device with the other console alone is no console.
    SerialPortLines trusting(allPortsAt(device, {makedev(4, 64)}));
    QCOMPARE(trusting.OPENCOM(com2), 1);
    QVERIFY(watch.sawOpen());
}

// A second driver must neither open the bus nor disturb its lines while the
// first one drives it.
void TestSerialPortLines::aHeldPortIsRefusedUntilReleased()
{
    Pty pty;
    QVERIFY(pty.ready());
    auto first = std::make_unique<SerialPortLines>(allPortsAt(pty.slave));
    SerialPortLines second(allPortsAt(pty.slave));

    QCOMPARE(first->OPENCOM(com2), 1);
    lineRequests.clear();
    QCOMPARE(second.OPENCOM(com2), 0);
    QCOMPARE(lineRequests, LineRequests{});

    first->CLOSECOM();
    QCOMPARE(second.OPENCOM(com2), 1);
    QCOMPARE(first->OPENCOM(com2), 0);

    second.CLOSECOM();
    QCOMPARE(first->OPENCOM(com2), 1);
    // Destruction releases the port as CLOSECOM does.
    first.reset();
    QCOMPARE(second.OPENCOM(com2), 1);
}

// Opening a serial tty raises DTR and RTS, which would pull both lines of the
// held bus low, and a refused opener's close is not the last one, so nothing
// would release them. So no other process may get as far as the port's own
// open: another user's open fails in the kernel's exclusive-mode check
// (EBUSY), before the port is opened (no open event on the device), and the
// driver, root's too, refuses a port it sees held without opening it. The
// port is opened to everyone's mode bits, so that only the hold stops them.
void TestSerialPortLines::anotherOpenerOfAHeldPortNeverReachesIt_data()
{
    QTest::addColumn<As>("who");
    QTest::addColumn<bool>("throughTheDriver");
    QTest::addColumn<QString>("outcome");

    const QString held = QString::fromStdString(describe(PortRefusal{RefusalReason::Held}));
    QTest::newRow("another user's plain open") << As::Nobody << false << QString::number(EBUSY);
    QTest::newRow("another user's driver") << As::Nobody << true << held;
    QTest::newRow("a driver of this user, root too") << As::ThisUser << true << held;
}

void TestSerialPortLines::anotherOpenerOfAHeldPortNeverReachesIt()
{
    QFETCH(As, who);
    QFETCH(bool, throughTheDriver);
    QFETCH(QString, outcome);
    Pty pty;
    QVERIFY(pty.ready());
    QCOMPARE(chmod(pty.slave.c_str(), 0666), 0);
    SerialPortLines holder(allPortsAt(pty.slave));
    QCOMPARE(holder.OPENCOM(com2), 1);
    OpenWatch watch(pty.slave);

    const auto opened = inChild(who, [&]() -> std::string {
        if (throughTheDriver) {
            SerialPortLines second(allPortsAt(pty.slave));
            const auto refusal = second.openDevice(pty.slave);
            return refusal ? describe(*refusal) : "opened";
        }
        const int port = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return port < 0 ? std::to_string(errno) : "opened";
    });

    QVERIFY(opened);
    QCOMPARE(QString::fromStdString(*opened), outcome);
    QVERIFY(!watch.sawOpen());
    lineRequests.clear();
    holder.DTR(1);
    holder.RTS(1);
    QCOMPARE(lineRequests, (LineRequests{{TIOCMBIS, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}}));
    QVERIFY(holder.portOpen());
}

// A lock file (LCK..NAME) of a program that still runs claims the port;
// anyone may put anything under that name, so a stale file, a link and a
// FIFO claim nothing, and none of them may stop the driver: it decides within
// the child's time limit.
void TestSerialPortLines::aPortClaimedByALockFileIsNotOpened_data()
{
    QTest::addColumn<LockFile>("make");
    QTest::addColumn<bool>("opens");

    const auto ownedBy = [](pid_t pid) {
        return [pid](const std::string &lockFile, const std::string &) {
            std::ofstream(lockFile) << "      " << pid << "\n";
        };
    };
    QTest::newRow("a running program's lock file") << LockFile(ownedBy(getpid())) << false;
    QTest::newRow("the lock file of a program that ended") << LockFile(ownedBy(4194305)) << true;
    QTest::newRow("a link to a running program's lock file")
        << LockFile([](const std::string &lockFile, const std::string &folder) {
               std::ofstream(folder + "/elsewhere") << getpid() << "\n";
               std::filesystem::create_symlink(folder + "/elsewhere", lockFile);
           })
        << true;
    QTest::newRow("a FIFO") << LockFile([](const std::string &lockFile, const std::string &) {
        mkfifo(lockFile.c_str(), 0666);
    }) << true;
}

void TestSerialPortLines::aPortClaimedByALockFileIsNotOpened()
{
    QFETCH(LockFile, make);
    QFETCH(bool, opens);
    Pty pty;
    QVERIFY(pty.ready());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string lockDir = folder.path().toStdString();
    make(lockDir + "/LCK.." + std::filesystem::path(pty.slave).filename().string(), lockDir);
    SerialPortConfig config = allPortsAt(pty.slave);
    config.processes.lockDir = lockDir;
    OpenWatch watch(pty.slave);

    const auto opened = inChild(As::ThisUser, [&] { return std::to_string(SerialPortLines(config).OPENCOM(com2)); });

    QVERIFY(opened);
    QCOMPARE(*opened == "1", opens);
    QCOMPARE(watch.sawOpen(), opens);
}

// A pty's master keeps the tty open after the driver closed it, as a terminal
// program or a modem manager keeps a UART's: exclusive mode set on opening
// would outlive the close, and every later open by a user who is not root
// would fail with EBUSY. Two runs in a row by such a user, then a plain open.
void TestSerialPortLines::theNextRunFindsAClosedPortFree()
{
    Pty pty;
    QVERIFY(pty.ready());
    QCOMPARE(chmod(pty.slave.c_str(), 0666), 0);

    const auto outcomes = inChild(As::Nobody, [&] {
        std::string text;
        for (int run = 0; run < 2; ++run) {
            SerialPortLines lines(allPortsAt(pty.slave));
            const auto refusal = lines.openDevice(pty.slave);
            text += (refusal ? describe(*refusal) : "opened") + ", ";
        }
        const int plain = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return text + (plain < 0 ? std::to_string(errno) : "opened");
    });

    QVERIFY(outcomes);
    QCOMPARE(QString::fromStdString(*outcomes), QStringLiteral("opened, opened, opened"));
}

// A holder the driver cannot see (in another PID namespace: an empty /proc
// here) is found by the open alone: its lock, or the exclusive mode it set,
// which root's open passes. Either refuses the port, and the refusal leaves
// the port as exclusive as the holder made it, no more, no less: a plain open
// by another user afterwards fails only where the holder set exclusive mode.
void TestSerialPortLines::anUnseenHoldersPortIsRefusedAndLeftAsItWas_data()
{
    QTest::addColumn<bool>("locks");
    QTest::addColumn<bool>("exclusive");

    QTest::newRow("its lock") << true << false;
    QTest::newRow("its exclusive mode") << false << true;
    QTest::newRow("both") << true << true;
}

void TestSerialPortLines::anUnseenHoldersPortIsRefusedAndLeftAsItWas()
{
    QFETCH(bool, locks);
    QFETCH(bool, exclusive);
    Pty pty;
    QVERIFY(pty.ready());
    QCOMPARE(chmod(pty.slave.c_str(), 0666), 0);
    const int holder = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QVERIFY(!locks || flock(holder, LOCK_EX | LOCK_NB) == 0);
    QVERIFY(!exclusive || ioctl(holder, TIOCEXCL, nullptr) == 0);
    SerialPortConfig config = allPortsAt(pty.slave);
    config.processes = {scratch.filePath("proc").toStdString(), scratch.filePath("lock").toStdString()};

    const auto refusal = SerialPortLines(config).openDevice(pty.slave);
    const auto afterwards = inChild(As::Nobody, [&] {
        const int plain = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return plain < 0 ? std::to_string(errno) : std::string("opened");
    });
    close(holder);

    QVERIFY(refusal == PortRefusal{RefusalReason::Held});
    QVERIFY(afterwards);
    QCOMPARE(QString::fromStdString(*afterwards), exclusive ? QString::number(EBUSY) : QStringLiteral("opened"));
}

void TestSerialPortLines::openingAgainReleasesTheOldPort()
{
    Pty one;
    Pty two;
    QVERIFY(one.ready() && two.ready());
    SerialPortLines lines({{one.slave, two.slave, one.slave, two.slave}, {}});
    SerialPortLines other(allPortsAt(one.slave));

    QCOMPARE(lines.OPENCOM(com1), 1);
    QCOMPARE(lines.OPENCOM(com2), 1);
    QCOMPARE(other.OPENCOM(com1), 1);
}

// A signal may land on a line call even where its handler asks for restarts:
// an interrupted request is made again, or a reset pulse or a bus edge would
// be lost.
void TestSerialPortLines::eachLineCallIsOneRequest_data()
{
    QTest::addColumn<LineCall>("call");
    QTest::addColumn<int>("state");
    QTest::addColumn<LineRequest>("request");
    QTest::addColumn<int>("interrupted");

    QTest::newRow("DTR on") << &RSCOM::DTR << 1 << LineRequest{TIOCMBIS, TIOCM_DTR} << 0;
    QTest::newRow("DTR off") << &RSCOM::DTR << 0 << LineRequest{TIOCMBIC, TIOCM_DTR} << 0;
    QTest::newRow("RTS on") << &RSCOM::RTS << 1 << LineRequest{TIOCMBIS, TIOCM_RTS} << 0;
    QTest::newRow("RTS off") << &RSCOM::RTS << 0 << LineRequest{TIOCMBIC, TIOCM_RTS} << 0;
    QTest::newRow("TXD on is a break") << &RSCOM::TXD << 1 << LineRequest{TIOCSBRK, 0} << 0;
    QTest::newRow("TXD off ends it") << &RSCOM::TXD << 0 << LineRequest{TIOCCBRK, 0} << 0;
    QTest::newRow("any nonzero state is on") << &RSCOM::RTS << -1 << LineRequest{TIOCMBIS, TIOCM_RTS} << 0;
    QTest::newRow("a reset pulse's break, interrupted") << &RSCOM::TXD << 1 << LineRequest{TIOCSBRK, 0} << 1;
    QTest::newRow("its end, interrupted") << &RSCOM::TXD << 0 << LineRequest{TIOCCBRK, 0} << 1;
    QTest::newRow("SDA pulled, twice interrupted") << &RSCOM::DTR << 1 << LineRequest{TIOCMBIS, TIOCM_DTR} << 2;
}

void TestSerialPortLines::eachLineCallIsOneRequest()
{
    QFETCH(LineCall, call);
    QFETCH(int, state);
    QFETCH(LineRequest, request);
    QFETCH(int, interrupted);
    Pty pty;
    QVERIFY(pty.ready());
    SerialPortLines lines(allPortsAt(pty.slave));
    QCOMPARE(lines.OPENCOM(com2), 1);
    lineRequests.clear();

    interruptions = interrupted;
    (lines.*call)(state);
    QCOMPARE(lineRequests, LineRequests(static_cast<std::size_t>(interrupted + 1), request));
    QVERIFY(lines.portOpen());
}

void TestSerialPortLines::ctsFollowsTheModemStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("on");

    QTest::newRow("CTS alone") << TIOCM_CTS << true;
    QTest::newRow("CTS among others") << (TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_DTR) << true;
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("every other input") << (TIOCM_DSR | TIOCM_CD | TIOCM_RI) << false;
    QTest::newRow("every output") << (TIOCM_DTR | TIOCM_RTS) << false;
}

void TestSerialPortLines::ctsFollowsTheModemStatus()
{
    QFETCH(int, status);
    QFETCH(bool, on);
    Pty pty;
    QVERIFY(pty.ready());
    SerialPortLines lines(allPortsAt(pty.slave));
    QCOMPARE(lines.OPENCOM(com2), 1);
    lineRequests.clear();

    modemStatus = status;
    QCOMPARE(lines.CTS() != 0, on);
    QCOMPARE(lineRequests, (LineRequests{{TIOCMGET, 0}}));
}

// The first request finds the device gone (EIO) and the port is let go, so the
// kernel can give its name to the adapter when it is plugged in again; the
// later calls return at once: no retry, no loop, nothing printed.
void TestSerialPortLines::aVanishedPortIsLetGoAtTheFirstCall()
{
    Pty pty;
    QVERIFY(pty.ready());
    SerialPortLines lines(allPortsAt(pty.slave));
    QCOMPARE(lines.OPENCOM(com2), 1);
    const auto holdsSlave = [&] {
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable) == pty.slave)
                return true;
        }
        return false;
    };
    QVERIFY(holdsSlave());
    pty.closeMaster();
    lineRequests.clear();

    lines.DTR(1);
    lines.RTS(1);
    lines.TXD(1);
    QCOMPARE(lines.CTS(), 0);
    lines.TXD(0);

    QCOMPARE(lineRequests.size(), std::size_t(1));
    QVERIFY(!holdsSlave());
    QCOMPARE(lines.OPENCOM(com2), 0);
}

void TestSerialPortLines::withNoPortOpenLineCallsDoNothing()
{
    SerialPortLines lines(allPortsAt(scratch.filePath("absent").toStdString()));
    lines.CLOSECOM();
    QCOMPARE(lines.OPENCOM(com2), 0);
    lines.CLOSECOM();

    lines.DTR(1);
    lines.RTS(1);
    lines.TXD(1);
    modemStatus = TIOCM_CTS;
    QCOMPARE(lines.CTS(), 0);
    QCOMPARE(lineRequests, LineRequests{});
}

void TestSerialPortLines::ctsWaitsForAFreshReportWhereTheDriverAnswersFromOne_data()
{
    QTest::addColumn<FakeHardware>("hardware");
    QTest::addColumn<bool>("waits");
    // Far longer than a read that does not wait takes, even on a loaded machine.
    const std::string interval = "100ms";

    QTest::newRow("ch341") << FakeHardware([=](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbSerial("ttyUSB0", number, "ch341-uart", interval);
    }) << true;
    QTest::newRow("pl2303") << FakeHardware([=](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbSerial("ttyUSB0", number, "pl2303", interval);
    }) << true;
    QTest::newRow("cdc_acm") << FakeHardware([=](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbAcm("ttyACM0", number, interval);
    }) << true;
    QTest::newRow("ftdi_sio") << FakeHardware([=](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbSerial("ttyUSB0", number, "ftdi_sio", interval);
    }) << false;
    QTest::newRow("8250") << FakeHardware([](FakeSysfs &sysfs, dev_t number) { sysfs.addBuiltInUart("ttyS0", number); })
                          << false;
    QTest::newRow("pty") << FakeHardware([](FakeSysfs &, dev_t) {}) << false;
}

// A report-based adapter's answer is fresh only once a report sent after the
// call has arrived: at most two intervals. Still one request per read.
void TestSerialPortLines::ctsWaitsForAFreshReportWhereTheDriverAnswersFromOne()
{
    QFETCH(FakeHardware, hardware);
    QFETCH(bool, waits);
    Pty pty;
    QVERIFY(pty.ready());
    QTemporaryDir tree;
    FakeSysfs sysfs(tree.path().toStdString());
    hardware(sysfs, pty.device);
    SerialPortConfig config = allPortsAt(pty.slave);
    config.sysfs = sysfs.root;
    SerialPortLines lines(config);
    QCOMPARE(lines.OPENCOM(com2), 1);
    lineRequests.clear();
    modemStatus = TIOCM_CTS;

    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(lines.CTS(), 1);
    const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;

    QCOMPARE(lineRequests, (LineRequests{{TIOCMGET, 0}}));
    const auto interval = 100ms;
    QVERIFY2(waits ? waited >= 2 * interval : waited < interval, qPrintable(QString::number(waited.count())));
}

// A UART or an adapter answers a modem-status request; a pty refuses it.
void TestSerialPortLines::modemLinesAreThereWhenTheModemStatusAnswers()
{
    Pty pty;
    QVERIFY(pty.ready());
    SerialPortLines lines(allPortsAt(pty.slave));
    QVERIFY(!lines.hasModemLines());
    QCOMPARE(lines.OPENCOM(com2), 1);
    QVERIFY(!lines.hasModemLines());

    modemStatus = 0;
    QVERIFY(lines.hasModemLines());
}

void TestSerialPortLines::delaySpan_data()
{
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<std::int64_t>("nanoseconds");
    const std::int64_t longest = PreciseWait::longest.count();

    QTest::newRow("NaN") << std::nan("") << std::int64_t(0);
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << std::int64_t(0);
    QTest::newRow("negative") << -1.0 << std::int64_t(0);
    QTest::newRow("zero") << 0.0 << std::int64_t(0);
    QTest::newRow("negative zero") << -0.0 << std::int64_t(0);
    QTest::newRow("tenth of a nanosecond") << 1e-7 << std::int64_t(1);
    QTest::newRow("fraction rounds up") << 1.5e-6 << std::int64_t(2);
    QTest::newRow("bus step") << 0.02 << std::int64_t(20'000);
    QTest::newRow("power-up step") << 12.5 << std::int64_t(12'500'000);
    QTest::newRow("seek") << 1000.0 << std::int64_t(1'000'000'000);
    QTest::newRow("huge") << 1e300 << longest;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << longest;
}

void TestSerialPortLines::delaySpan()
{
    QFETCH(double, milliseconds);
    QFETCH(std::int64_t, nanoseconds);

    QCOMPARE(PreciseWait::span(milliseconds).count(), nanoseconds);
    // What needs no waiting returns.
    if (nanoseconds == 0)
        SerialPortLines(allPortsAt(scratch.filePath("absent").toStdString())).DELAY(milliseconds);
}

void TestSerialPortLines::delayNeverReturnsEarly_data()
{
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<bool>("prepared");

    for (const bool prepared : {false, true}) {
        for (const double milliseconds : {0.02, 0.5, 3.0, 12.0})
            QTest::addRow("%g ms%s", milliseconds, prepared ? " after TIMEINIT" : "")
                << milliseconds << prepared;
    }
}

// Only the lower bound is asserted: how late a wait ends depends on the load.
void TestSerialPortLines::delayNeverReturnsEarly()
{
    QFETCH(double, milliseconds);
    QFETCH(bool, prepared);
    SerialPortLines lines(allPortsAt(scratch.filePath("absent").toStdString()));
    // The thread's timer slack outlives any driver; 0 restores the default.
    prctl(PR_SET_TIMERSLACK, 0UL);
    if (prepared)
        lines.TIMEINIT();

    const std::chrono::duration<double, std::milli> asked(milliseconds);
    for (int repeat = 0; repeat < 20; ++repeat) {
        const auto start = std::chrono::steady_clock::now();
        lines.DELAY(milliseconds);
        const auto waited = std::chrono::steady_clock::now() - start;
        QVERIFY2(waited >= asked, qPrintable(QString::number(std::chrono::duration<double, std::milli>(waited).count())));
    }
}

QTEST_APPLESS_MAIN(TestSerialPortLines)
#include "test_serial_port_lines.moc"
