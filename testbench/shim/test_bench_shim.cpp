// The bench shim preloaded into the real tandrel-check, on a pty the test
// creates: the tool's line driver makes its modem-line calls on the pty, and
// the virtual chip behind the shim answers them.

#include "tests/pty.h"
#include "tests/skip.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>

namespace {

struct CheckRun {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList log; // the chip's transactions, one a line
};

// The program's environment with the shim preloaded, a chip behind each
// device TANDREL_BENCH names, and their transactions logged to the file.
QProcessEnvironment shimEnvironment(const QString &bench, const QString &log)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // By its name, from its folder: LD_PRELOAD splits at blanks, which a
    // build folder's path may hold.
    const QString libraries = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       QStringLiteral(TANDREL_BENCH_SHIM_DIR) + (libraries.isEmpty() ? QString() : u':' + libraries));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TANDREL_BENCH_SHIM_NAME));
    environment.insert(QStringLiteral("TANDREL_BENCH"), bench);
    environment.insert(QStringLiteral("TANDREL_BENCH_LOG"), log);
    // In a sanitized build the preloaded shim comes before the sanitizer's runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// tandrel-check on the pty through a symlink, as Wine's dosdevices reach a
// port: the shim knows the port by its device number, not by the path.
// TANDREL_BENCH is the given text with PTY standing for the pty's path.
// whileRunning, if given, is called with the log's path once the check has
// started.
CheckRun checkThroughShim(const Pty &pty, const QString &bench,
                          const std::function<void(const QString &)> &whileRunning = {})
{
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("bench-port"));
    const QString logPath = dir.filePath(QStringLiteral("transactions.log"));

    const QString path = QString::fromStdString(pty.slave);
    QFile::link(path, port);
    QProcess check;
    check.setProcessEnvironment(shimEnvironment(QString(bench).replace(QStringLiteral("PTY"), path), logPath));
    check.start(QStringLiteral(TANDREL_CHECK), {port});
    if (whileRunning)
        whileRunning(logPath);
    // A run still going has no exit code yet: QProcess would report 0.
    const bool finished = check.waitForFinished(60000);

    CheckRun run;
    run.exitCode = finished && check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    run.out = QString::fromLocal8Bit(check.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(check.readAllStandardError());
    if (!finished)
        run.err += QStringLiteral("tandrel-check did not finish within 60 s");
    run.log = linesOf(logPath);
    return run;
}

// A firmware for QEMU's -bios: real-mode code from the reset vector that
// writes and reads the registers of the UART at 0x3F8 as a guest's driver
// would, and ends QEMU through its debug-exit port.
class Firmware {
public:
    static constexpr std::uint16_t uart = 0x3F8;
    static constexpr std::uint8_t lineControl = 3;
    static constexpr std::uint8_t modemControl = 4;
    static constexpr std::uint8_t modemStatus = 6;
    static constexpr std::uint8_t dtr = 0x01; // pulls SDA low
    static constexpr std::uint8_t rts = 0x02; // pulls SCL low
    static constexpr std::uint8_t cts = 0x10; // in the modem status: SDA is low
    // QEMU's exit status for the byte the firmware ends with: (0x10 << 1) | 1.
    static constexpr int finished = 33;

    void write(std::uint8_t reg, std::uint8_t value)
    {
        moveDx(static_cast<std::uint16_t>(uart + reg));
        code.append("\xB0", 1).append(static_cast<char>(value)).append("\xEE", 1); // mov al; out dx, al
    }
    // The modem status as the guest reads it, handed to the debug console.
    void reportModemStatus()
    {
        moveDx(uart + modemStatus);
        code.append("\xEC", 1); // in al, dx
        moveDx(debugConsole);
        code.append("\xEE", 1);
    }
    // The chip's address for a write, clocked out with the clock held low
    // between bits, its acknowledge read back through CTS, then a stop.
    void probeChip()
    {
        constexpr std::uint8_t addressByte = 0x11 << 1;
        write(modemControl, dtr);
        write(modemControl, dtr | rts);
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t sda = ((addressByte >> bit) & 1) != 0 ? 0 : dtr;
            write(modemControl, rts | sda);
            write(modemControl, sda);
            write(modemControl, rts | sda);
        }
        write(modemControl, rts);
        write(modemControl, 0);
        reportModemStatus();
        write(modemControl, rts);
        write(modemControl, rts | dtr);
        write(modemControl, dtr);
        write(modemControl, 0);
    }
    QByteArray image() const
    {
        QByteArray bios(64 * 1024, '\0');
        QByteArray body = code;
        body.append("\xBA\xF4\x00\xB0\x10\xEE", 6); // out 0xF4, 0x10: QEMU exits
        body.append("\xF4\xEB\xFD", 3); // hlt, forever
        bios.replace(0, body.size(), body);
        bios.replace(0xFFF0, 5, QByteArray("\xEA\x00\x00\x00\xF0", 5)); // the reset vector: jmp F000:0000
        return bios;
    }

private:
    static constexpr std::uint16_t debugConsole = 0xE9;

    void moveDx(std::uint16_t port)
    {
        code.append("\xBA", 1).append(static_cast<char>(port & 0xFF)).append(static_cast<char>(port >> 8));
    }

    QByteArray code;
};

// The status byte of the revision's reply, as a pattern: clear to send, and
// the seek/tune-complete bit set if the tune that ends the FM power-up had
// completed (60 ms) when the read began, which is so wherever the machine
// kept the check waiting that long between the two.
const QString revisionStatus = QStringLiteral("8[01]");

// The child's exit status when it may not have a mount namespace of its own.
constexpr int noPrivateDev = 120;

// In QEMU's child, before it starts: a mount namespace whose /dev holds the
// null and random devices and a devpts of its own, nothing of a serial kind,
// and in it the pty /dev/pts/0, whose master QEMU inherits and keeps open.
void enterPrivateDev()
{
    const bool ready = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755,size=1m") == 0
        && mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0
        && mknod("/dev/zero", S_IFCHR | 0666, makedev(1, 5)) == 0
        && mknod("/dev/random", S_IFCHR | 0666, makedev(1, 8)) == 0
        && mknod("/dev/urandom", S_IFCHR | 0666, makedev(1, 9)) == 0 && mkdir("/dev/pts", 0755) == 0
        && mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") == 0
        && symlink("pts/ptmx", "/dev/ptmx") == 0;
    const int master = ready ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
    unsigned int index = 1;
    if (master < 0 || unlockpt(master) != 0 || ioctl(master, TIOCGPTN, &index) != 0 || index != 0)
        _exit(noPrivateDev);
}

}

class BenchShimTest : public QObject {
    Q_OBJECT

private slots:
    void checksSeeTheBenchAsWired_data();
    void checksSeeTheBenchAsWired();
    void logHoldsWhatTheChipDecoded();
    void pulledPortFailsAsTheDeviceDoes();
    void wrongBenchIsRefused_data();
    void wrongBenchIsRefused();
    void qemuUartHoldsTheBreak_data();
    void qemuUartHoldsTheBreak();
};

void BenchShimTest::checksSeeTheBenchAsWired_data()
{
    QTest::addColumn<QString>("bench");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QRegularExpression>("verdict");
    const auto literally = [](const QString &text) { return QRegularExpression::escape(text); };
    QTest::newRow("sound") << QStringLiteral("PTY") << 0
                           << QRegularExpression(
                                  literally("[ ok ] Identity: SI4735, firmware 6.0, component 6.0, chip revision D\n"
                                            "       reply: ")
                                  + revisionStatus + " 23 36 30 00 00 36 30 44\n");
    QTest::newRow("sda-held-low") << QStringLiteral("PTY=sda-held-low") << 1
                                  << QRegularExpression(
                                         literally("[FAIL] Interface loop: CTS stays on with DTR off: SDA is held low"));
    QTest::newRow("chip-unpowered") << QStringLiteral("PTY=chip-unpowered") << 1
                                    << QRegularExpression(
                                           literally("[FAIL] Chip: no acknowledge at address 0x11 after a 200 ms reset"));
}

// The whole check runs over the pty, the port checks on the real device, the
// bus checks through the shim, and gives the verdict of the bench as wired.
void BenchShimTest::checksSeeTheBenchAsWired()
{
    QFETCH(QString, bench);
    QFETCH(int, exitCode);
    QFETCH(QRegularExpression, verdict);
    const Pty pty;
    QVERIFY(pty.ready());
    const CheckRun run = checkThroughShim(pty, bench);
    QVERIFY2(run.out.contains(verdict), qPrintable(run.out + run.err));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
}

// Every transaction reaches the log as the chip decoded it, under the path
// TANDREL_BENCH gave: the probes in and out of reset, and the revision query
// with the chip's reply.
void BenchShimTest::logHoldsWhatTheChipDecoded()
{
    const Pty pty;
    QVERIFY(pty.ready());
    const CheckRun run = checkThroughShim(pty, QStringLiteral("PTY"));
    QCOMPARE(run.exitCode, 0);
    const QString port = QString::fromStdString(pty.slave) + u' ';
    for (const QString &line : run.log)
        QVERIFY2(line.startsWith(port), qPrintable(line));
    QVERIFY2(run.log.contains(port + "S 11W- P"), qPrintable(run.log.join(u'\n')));
    QVERIFY(run.log.contains(port + "S 11W+ P"));
    const qsizetype query = run.log.indexOf(port + "S 11W+ 10+ P");
    QVERIFY(query >= 0);
    const QRegularExpression reply(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(port) + "S 11R\\+ " + revisionStatus + "\\+ 23\\+ 36\\+ 30\\+ 00\\+ 00\\+ 36\\+ 30\\+ 44- P"));
    QVERIFY2(run.log.indexOf(reply, query) > query, qPrintable(run.log.join(u'\n')));
}

// The adapter pulled (the pty's master closed) once the chip has logged its
// first transaction, the acknowledge probe: the shim fails the hung-up pty's
// calls as the device does, so the tool finds the port gone and blames the
// port, never the chip.
void BenchShimTest::pulledPortFailsAsTheDeviceDoes()
{
    Pty pty;
    QVERIFY(pty.ready());
    const CheckRun run = checkThroughShim(pty, QStringLiteral("PTY"), [&pty](const QString &log) {
        using namespace std::chrono_literals;
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (linesOf(log).isEmpty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        pty.closeMaster();
    });
    QVERIFY2(run.out.contains(QStringLiteral("[FAIL] Port: the port vanished during the")), qPrintable(run.out));
    QVERIFY2(!run.out.contains(QStringLiteral("[FAIL] Identity")), qPrintable(run.out));
    QCOMPARE(run.exitCode, 2);
}

void BenchShimTest::wrongBenchIsRefused_data()
{
    QTest::addColumn<QString>("bench");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown fault") << QStringLiteral("PTY=sda-stuck")
                                   << QStringLiteral("TANDREL_BENCH: no such fault \"sda-stuck\"");
    QTest::newRow("empty") << QString() << QStringLiteral("TANDREL_BENCH: no device path given");
    QTest::newRow("empty item") << QStringLiteral("PTY,,PTY")
                                << QStringLiteral("TANDREL_BENCH: an item without a device path");
    QTest::newRow("missing device") << QStringLiteral("PTY-gone")
                                    << QStringLiteral("-gone: No such file or directory");
}

// A mistake in TANDREL_BENCH is said on stderr, and the port then has no
// modem lines at all: never a soundly wired bench.
void BenchShimTest::wrongBenchIsRefused()
{
    QFETCH(QString, bench);
    QFETCH(QString, message);
    const Pty pty;
    QVERIFY(pty.ready());
    const CheckRun run = checkThroughShim(pty, bench);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("has no modem-control lines")), qPrintable(run.out));
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.log.isEmpty());
}

void BenchShimTest::qemuUartHoldsTheBreak_data()
{
    QTest::addColumn<bool>("traced");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<bool>("ackRead");
    QTest::addColumn<QString>("message");
    QTest::newRow("with its trace") << true << QStringList{"/dev/pts/0 S 11W- P", "/dev/pts/0 S 11W+ P"} << true
                                    << QString();
    QTest::newRow("without its trace")
        << false << QStringList{} << false
        << QStringLiteral("tandrel-bench-shim: QEMU's trace does not show the modem-control write");
}

// QEMU's own 16550 under a firmware that holds a break through the
// line-control register, probes the chip, lets go of the break and probes it
// again: the chip stays in reset for the whole first probe, though QEMU passes
// on only a pulse, and the guest's read of the modem status sees the
// acknowledge of the second at once. Without QEMU's trace the shim says so
// and the bench fails.
void BenchShimTest::qemuUartHoldsTheBreak()
{
    QFETCH(bool, traced);
    QFETCH(QStringList, logged);
    QFETCH(bool, ackRead);
    QFETCH(QString, message);
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-x86_64"));
    if (qemu.isEmpty())
        TANDREL_SKIP(toolsInstalled(), "qemu-system-x86_64 is not installed");

    Firmware firmware;
    firmware.write(Firmware::lineControl, 0x03);
    firmware.write(Firmware::modemControl, 0);
    firmware.write(Firmware::lineControl, 0x43);
    firmware.probeChip();
    firmware.write(Firmware::lineControl, 0x03);
    firmware.probeChip();
    QTemporaryDir dir;
    const QString bios = dir.filePath(QStringLiteral("bios.bin"));
    const QString modemStatus = dir.filePath(QStringLiteral("modem-status"));
    const QString log = dir.filePath(QStringLiteral("chip.log"));
    const QString trace = dir.filePath(QStringLiteral("qemu-trace"));
    QFile biosFile(bios);
    QVERIFY(biosFile.open(QIODevice::WriteOnly) && biosFile.write(firmware.image()) == 64 * 1024);
    biosFile.close();
    QCOMPARE(mkfifo(trace.toLocal8Bit().constData(), 0600), 0);

    QStringList arguments{"-nodefaults", "-display", "none", "-monitor", "none", "-nic", "none", "-no-reboot",
                          "-machine", "pc", "-accel", "tcg", "-m", "16", "-bios", bios,
                          "-chardev", "serial,id=bench,path=/dev/pts/0", "-device", "isa-serial,chardev=bench",
                          "-chardev", "file,id=status,path=" + modemStatus,
                          "-device", "isa-debugcon,iobase=0xe9,chardev=status",
                          "-device", "isa-debug-exit,iobase=0xf4,iosize=4"};
    if (traced)
        arguments << "-trace" << "serial_write" << "-D" << trace;
    QProcessEnvironment environment = shimEnvironment(QStringLiteral("/dev/pts/0"), log);
    environment.insert(QStringLiteral("TANDREL_BENCH_QEMU_LOG"), trace);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier(enterPrivateDev);
    process.start(qemu, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    process.waitForFinished();
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitCode() == noPrivateDev)
        TANDREL_SKIP(underCi(), "QEMU runs only in a mount namespace of its own, which needs root");
    QVERIFY2(process.exitCode() == Firmware::finished, qPrintable(err));

    QCOMPARE(linesOf(log), logged);
    QFile statusFile(modemStatus);
    QVERIFY(statusFile.open(QIODevice::ReadOnly));
    const QByteArray statuses = statusFile.readAll();
    QCOMPARE(statuses.size(), 2);
    QVERIFY(!(statuses[0] & Firmware::cts));
    QCOMPARE((statuses[1] & Firmware::cts) != 0, ackRead);
    QVERIFY2(message.isEmpty() ? err.isEmpty() : err.contains(message), qPrintable(err));
}

QTEST_GUILESS_MAIN(BenchShimTest)
#include "test_bench_shim.moc"
