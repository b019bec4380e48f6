// tandrel-sim --trace FILE clicked as a person clicks it: on a private X
// server, xdotool presses FM and then Suchen, and sigrok's I2C decoder must
// read the trace back to the bytes the chip is sent for those two clicks.
// Only the program itself shows that the window drives the lines the trace
// records.

#include "tests/bus_helpers.h"
#include "tests/settles_idle.h"
#include "tests/sigrok_i2c.h"
#include "window/window_layout.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

// An X server of its own for the test, on the first free display.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (server.waitForStarted() && server.waitForReadyRead(30000))
            name = ':' + QString::fromLatin1(server.readLine()).trimmed();
    }
    ~PrivateDisplay()
    {
        server.terminate();
        server.waitForFinished();
    }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    QString name; // empty if the server did not come up
    QProcess server;
};

// Runs xdotool on the display; its output, or none if it failed.
std::optional<QString> xdotool(const QString &display, const QStringList &arguments)
{
    QProcess xdo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    xdo.setProcessEnvironment(environment);
    xdo.start("xdotool", arguments);
    if (!xdo.waitForFinished(60000) || xdo.exitStatus() != QProcess::NormalExit || xdo.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
}

// The middle of a control, in the window's pixels: 15 twips to a pixel.
QStringList middleOf(std::string_view control)
{
    const Twips place = controlNamed(control)->place;
    return {QString::number((place.left + place.width / 2) / 15), QString::number((place.top + place.height / 2) / 15)};
}

// The transactions tandrel-bench-operations gives for the operations on the
// simulated bench, as the window's buttons run them.
QStringList transactionsOfOperations(const QStringList &operations)
{
    QProcess run;
    run.start(TANDREL_BENCH_OPERATIONS, QStringList{"--sim"} + operations);
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return {};
    return QString::fromUtf8(run.readAllStandardOutput()).split(u'\n').filter(QRegularExpression("^S "));
}

}

class TestWindowTrace : public QObject {
    Q_OBJECT

private slots:
    void clicksReadBackFromTheTrace();
};

// The clicks queue while the window is busy with the power-up; the signal
// comes once the window has handled both.
void TestWindowTrace::clicksReadBackFromTheTrace()
{
    PrivateDisplay display;
    QVERIFY2(!display.name.isEmpty(), "Xvfb did not start: scripts/test installs it (package xvfb)");
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString trace = directory.filePath("bus.vcd");
    QProcess sim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_RUNTIME_DIR", directory.path());
    // No session bus either: without one, the bus library would try to start
    // one for the display, and the buffer it takes for that is never freed,
    // which the sanitizer build's leak checker reports as the program ends.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    sim.setProcessEnvironment(environment);
    sim.start(TANDREL_SIM, {"--trace", trace});
    QVERIFY(sim.waitForStarted());

    const std::optional<QString> window =
        xdotool(display.name, {"search", "--sync", "--onlyvisible", "--name", QString::fromUtf8(windowLayout.caption)});
    QVERIFY2(window && !window->isEmpty(), "no window showed, or xdotool is missing: scripts/test installs it");
    const QString shown = window->section(u'\n', 0, 0);
    QVERIFY(settlesIdle(sim.processId())); // until the window takes input
    for (const std::string_view button : {"Command1", "Command4"}) // FM, then Suchen
        QVERIFY(xdotool(display.name, QStringList{"mousemove", "--window", shown} + middleOf(button) +
                                          QStringList{"click", "1"}));
    QVERIFY2(settlesIdle(sim.processId()), "the window was still busy a minute after the clicks");
    kill(pid_t(sim.processId()), SIGTERM);
    QVERIFY(sim.waitForFinished(60000));

    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QVERIFY2(sim.exitCode() == 0, sim.readAllStandardError().constData());
    const I2cDecoding decoded = decodeI2c(trace, "scl", "sda");
    QVERIFY2(decoded.transactions, qPrintable(decoded.said));
    const QStringList clicked = transactionsOfOperations({"fm-power-up", "fm-seek"});
    QVERIFY(clicked.size() > 2);
    QCOMPARE(describe(*decoded.transactions), clicked);
}

QTEST_GUILESS_MAIN(TestWindowTrace)
#include "test_window_trace.moc"
