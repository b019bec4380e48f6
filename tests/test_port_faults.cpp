#include "caught_signals.h"
#include "port/serial_port_lines.h"
#include "pty.h"
#include "window/quit_on_signals.h"
#include "window_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTest>

#include <array>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Four ptys in the place of COM1 to COM4.
struct FourPorts {
    std::array<Pty, 4> ptys;

    SerialPortConfig config() const
    {
        return {{ptys[0].slave, ptys[1].slave, ptys[2].slave, ptys[3].slave}, {}};
    }
    Pty &com(int n) { return ptys[std::size_t(n - 1)]; }
};

// A device name that stays while the adapter behind it goes and comes back,
// as /dev/ttyUSB0 does: a link in a scratch directory, pointed at a pty.
class DeviceName {
public:
    explicit DeviceName(const Pty &adapter) { pointAt(adapter); }

    std::string path() const { return scratch.filePath("ttyUSB0").toStdString(); }
    void pointAt(const Pty &adapter)
    {
        std::filesystem::remove(path());
        std::filesystem::create_symlink(adapter.slave, path());
    }

private:
    QTemporaryDir scratch;
};

// How many of this process's descriptors are open on the device, by its
// number: a pty's name goes from /dev/pts once its master side has closed.
int descriptorsOn(dev_t device)
{
    int count = 0;
    for (const auto &descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat status {};
        count += stat(descriptor.path().c_str(), &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device;
    }
    return count;
}

// Whatever the process writes to its standard error while this lives.
class StderrCapture {
public:
    StderrCapture()
    {
        file.open();
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QByteArray text()
    {
        restore();
        QFile written(file.fileName());
        written.open(QIODevice::ReadOnly);
        return written.readAll();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(std::exchange(saved, -1));
    }

    QTemporaryFile file;
    int saved = -1;
};

}

// The real line driver on ptys that vanish or are held, and the ways the
// tool can be ended.
class PortFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void portVanishesDuringASeek();
    void aVanishedPortIsLetGoAndASilentOneKept_data();
    void aVanishedPortIsLetGoAndASilentOneKept();
    void aHeldPortWillNotOpen();
    void oneClickReopensAnAdapterPluggedBackIn_data();
    void oneClickReopensAnAdapterPluggedBackIn();
    void signalsCloseTheWindowInOrder_data();
    void signalsCloseTheWindowInOrder();
    void aSignalDuringASeekWaitsForItsEnd();
    void theSimulatorEndsNormallyOnASignal_data();
    void theSimulatorEndsNormallyOnASignal();
};

// The click runs to its end, the window goes on working, and nothing is
// printed: the port's calls fail at once and silently.
void PortFaultsTest::portVanishesDuringASeek()
{
    FourPorts ports;
    SerialPortLines port(ports.config());
    QStringList messages;
    I2C window(port, [&messages](const QString &text) { messages << text; });
    QVERIFY(messages.isEmpty());

    StderrCapture printed;
    std::thread pull([&ports] {
        std::this_thread::sleep_for(300ms);
        ports.com(2).closeMaster();
    });
    QTest::mouseClick(window.Command4, Qt::LeftButton);
    pull.join();

    // Nothing pulls SDA low on a port with no CTS: every bit reads 1.
    QCOMPARE(window.Text3->text(), "65535");
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QTest::mouseClick(window.Command6, Qt::LeftButton);
    QCOMPARE(window.Text4->text(), "65535");
    window.show();
    QVERIFY(window.close());
    QCOMPARE(printed.text(), QByteArray());
    QVERIFY(messages.isEmpty());
}

// A pulled adapter and a bus where nothing answers both read every bit as 1;
// what tells them apart is the driver: it lets a vanished port go at once,
// so the adapter's name is free when it is plugged back in, and keeps a
// silent one open.
void PortFaultsTest::aVanishedPortIsLetGoAndASilentOneKept_data()
{
    QTest::addColumn<bool>("vanishes");

    QTest::newRow("vanished during a seek") << true;
    QTest::newRow("silent during a seek") << false;
}

void PortFaultsTest::aVanishedPortIsLetGoAndASilentOneKept()
{
    QFETCH(bool, vanishes);
    FourPorts ports;
    SerialPortLines port(ports.config());
    I2C window(port, [](const QString &) {});
    QCOMPARE(descriptorsOn(ports.com(2).device), 1);

    std::thread pull([&ports, vanishes] {
        std::this_thread::sleep_for(300ms);
        if (vanishes)
            ports.com(2).closeMaster();
    });
    QTest::mouseClick(window.Command4, Qt::LeftButton);
    pull.join();

    QCOMPARE(descriptorsOn(ports.com(2).device), vanishes ? 0 : 1);
    QCOMPARE(window.Text3->text(), "65535");
}

// A second tool finds COM2 held by the first and falls back to COM1 at
// start; it gets COM2 once the first tool has closed.
void PortFaultsTest::aHeldPortWillNotOpen()
{
    FourPorts ports;
    SerialPortLines firstPort(ports.config());
    SerialPortLines secondPort(ports.config());
    QStringList firstMessages;
    QStringList secondMessages;
    I2C first(firstPort, [&](const QString &text) { firstMessages << text; });
    I2C second(secondPort, [&](const QString &text) { secondMessages << text; });
    QVERIFY(first.Option2->isChecked());
    QVERIFY(second.Option1->isChecked());
    QVERIFY(secondMessages.isEmpty());

    QTest::mouseClick(second.Option2, Qt::LeftButton);
    QCOMPARE(secondMessages, QStringList{"COM2 Error"});

    first.show();
    QVERIFY(first.close());
    QTest::mouseClick(second.Option3, Qt::LeftButton);
    QTest::mouseClick(second.Option2, Qt::LeftButton);
    QCOMPARE(secondMessages, QStringList{"COM2 Error"});
    QVERIFY(firstMessages.isEmpty());
}

// The name comes back at once, or only after a click has let the pulled port
// go, as Linux does for a USB adapter: it keeps the name taken while a pulled
// port is held open. That click finds no device and says so.
void PortFaultsTest::oneClickReopensAnAdapterPluggedBackIn_data()
{
    QTest::addColumn<bool>("clickedWhilePulled");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("back under its name, then clicked") << false << QStringList{};
    QTest::newRow("clicked while pulled, then once back") << true << QStringList{"COM3 Error"};
}

// The adapter on COM3 is pulled while its port is open and plugged back in:
// one click on the COM3 button, still the selected one, opens the port again.
void PortFaultsTest::oneClickReopensAnAdapterPluggedBackIn()
{
    QFETCH(bool, clickedWhilePulled);
    QFETCH(QStringList, messages);
    FourPorts ports;
    DeviceName ttyUSB0(ports.com(3));
    SerialPortConfig where = ports.config();
    where.devices[2] = ttyUSB0.path();
    SerialPortLines port(where);
    QStringList shown;
    I2C window(port, [&shown](const QString &text) { shown << text; });
    QTest::mouseClick(window.Option3, Qt::LeftButton);

    ports.com(3).closeMaster();
    if (clickedWhilePulled)
        QTest::mouseClick(window.Option3, Qt::LeftButton);
    Pty pluggedBack;
    ttyUSB0.pointAt(pluggedBack);
    QTest::mouseClick(window.Option3, Qt::LeftButton);

    QCOMPARE(shown, messages);
    QVERIFY(window.Option3->isChecked());
    // The driver opened the device now behind the name, set it raw at 9600,
    // and holds it for its bus.
    const termios settings = pluggedBack.settings();
    QCOMPARE(cfgetospeed(&settings), speed_t(B9600));
    QCOMPARE(settings.c_lflag & ICANON, tcflag_t(0));
    SerialPortLines another(where);
    QCOMPARE(another.OPENCOM("COM3:9600,N,8,1"), 0);
}

void PortFaultsTest::signalsCloseTheWindowInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

// A signal ends the tool as closing its window does: the chip out of reset,
// then the port closed.
void PortFaultsTest::signalsCloseTheWindowInOrder()
{
    QFETCH(int, signal);
    WindowOnBench tool;
    tool.open();
    QuitOnSignals quitOnSignals(*tool.window);
    tool.window->show();
    tool.forget();

    std::raise(signal);

    QTRY_VERIFY(!tool.window->isVisible());
    QCOMPARE(tool.timeline(), (QStringList{"TXD 0", "CLOSECOM"}));
    QVERIFY(!tool.bench.portOpen());
}

// A signal that arrives during the seek's second lets the click finish:
// the reply is read whole before the port closes.
void PortFaultsTest::aSignalDuringASeekWaitsForItsEnd()
{
    WindowOnBench tool;
    tool.open();
    QuitOnSignals quitOnSignals(*tool.window);
    tool.window->show();
    tool.bench.setRealWait([](double milliseconds) {
        if (milliseconds == 1000)
            std::raise(SIGTERM);
    });
    tool.forget();

    QTest::mouseClick(tool.window->Command4, Qt::LeftButton);

    QTRY_VERIFY(!tool.window->isVisible());
    QCOMPARE(tool.bench.transactions().size(), 3u);
    QVERIFY(tool.bench.transactions().back().stopped);
    QCOMPARE(tool.timeline({"DELAY 1000", "TXD", "CLOSECOM"}), (QStringList{"DELAY 1000", "TXD 0", "CLOSECOM"}));
}

void PortFaultsTest::theSimulatorEndsNormallyOnASignal_data()
{
    signalsCloseTheWindowInOrder_data();
}

// The program itself: a signal ends it through its window, with exit code 0,
// instead of killing it.
void PortFaultsTest::theSimulatorEndsNormallyOnASignal()
{
    QFETCH(int, signal);
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(TANDREL_SIM, {});
    QVERIFY(simulator.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catches(simulator.processId(), signal), 30000);

    kill(pid_t(simulator.processId()), signal);

    QVERIFY(simulator.waitForFinished(30000));
    QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.exitCode(), 0);
}

QTEST_MAIN(PortFaultsTest)
#include "test_port_faults.moc"
