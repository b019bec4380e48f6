// The self-test's bus checks on the simulated bench: a sound bench passes and
// names the chip, and each fault of the wiring gets its own verdict, with the
// checks after it left out where they would mean nothing.

#include "check/bus_checks.h"
#include "sim/sim_bench.h"
#include "tests/report_verdicts.h"

#include <QTest>

#include <functional>
#include <optional>
#include <sstream>
#include <utility>

Q_DECLARE_METATYPE(BenchFaults)
Q_DECLARE_METATYPE(LinePath)

class TestBusChecks : public QObject {
    Q_OBJECT

private slots:
    void verdictPerFault_data();
    void verdictPerFault();
    void soundBenchNamesTheChipAndLeavesThePortAsShutDownDoes();
    void busSpeedAdviceFitsTheLinePath_data();
    void busSpeedAdviceFitsTheLinePath();
    void ctsLagVerdictCountsReads_data();
    void ctsLagVerdictCountsReads();
    void aChipLeftHoldingSdaIsResetForTheLoop();
    void ctsSlowOnOneEdgeFailsTheLoop_data();
    void ctsSlowOnOneEdgeFailsTheLoop();
};

namespace {

// The bench's lines, each line call taking as long as given on the bench's
// clock, as a call that goes over USB or to a busy machine does.
class SlowLines final : public RSCOM {
public:
    SlowLines(SimBench &lines, double milliseconds) : bench(lines), callMs(milliseconds) {}

    std::int16_t OPENCOM(const char *settings) override { return bench.OPENCOM(settings); }
    void CLOSECOM() override { bench.CLOSECOM(); }
    void DTR(std::int32_t state) override { takeTime(&SimBench::DTR, state); }
    void RTS(std::int32_t state) override { takeTime(&SimBench::RTS, state); }
    void TXD(std::int32_t state) override { takeTime(&SimBench::TXD, state); }
    std::int16_t CTS() override
    {
        takeTime();
        return bench.CTS();
    }
    void DELAY(double milliseconds) override { bench.DELAY(milliseconds); }
    void TIMEINIT() override { bench.TIMEINIT(); }

private:
    void takeTime(void (SimBench::*line)(std::int32_t), std::int32_t state)
    {
        (bench.*line)(state);
        takeTime();
    }
    // At no time of its own, the bench's calls stay exactly as the checks made them.
    void takeTime()
    {
        if (callMs > 0)
            bench.DELAY(callMs);
    }

    SimBench &bench;
    double callMs;
};

// A read-back stage slow on one edge, as with a large pull-up (slow to rise)
// or a weak transistor (slow to fall): the first CTS read after DTR moves SDA
// that way still gives the level from before.
class SlowOnOneEdge final : public RSCOM {
public:
    SlowOnOneEdge(SimBench &lines, bool slowToFall) : bench(lines), slowWhenPulled(slowToFall) {}

    std::int16_t OPENCOM(const char *settings) override { return bench.OPENCOM(settings); }
    void CLOSECOM() override { bench.CLOSECOM(); }
    void DTR(std::int32_t state) override
    {
        bench.DTR(state);
        const bool pulled = state != 0;
        stale = pulled == slowWhenPulled ? std::optional<std::int16_t>(pulled ? 0 : 1) : std::nullopt;
    }
    void RTS(std::int32_t state) override { bench.RTS(state); }
    void TXD(std::int32_t state) override { bench.TXD(state); }
    std::int16_t CTS() override
    {
        const std::optional<std::int16_t> before = std::exchange(stale, std::nullopt);
        return before ? *before : bench.CTS();
    }
    void DELAY(double milliseconds) override { bench.DELAY(milliseconds); }
    void TIMEINIT() override { bench.TIMEINIT(); }

private:
    SimBench &bench;
    bool slowWhenPulled;
    std::optional<std::int16_t> stale;
};

struct CheckRun {
    SimBench bench;
    std::ostringstream out;
    Report report{out};

    explicit CheckRun(const BenchFaults &faults = {}, LinePath path = LinePath::Immediate, double lineCallMs = 0,
                      const std::function<void(RSCOM &)> &before = {})
    {
        bench.setFaults(faults);
        bench.OPENCOM("COM1:9600,N,8,1");
        if (before)
            before(bench);
        SlowLines lines(bench, lineCallMs);
        runBusChecks(lines, path, report, [this] { return bench.elapsedMs(); });
    }

    QStringList verdicts() const { return verdictsOf(QString::fromStdString(out.str())); }
};

}

void TestBusChecks::verdictPerFault_data()
{
    QTest::addColumn<BenchFaults>("faults");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QString>("finding"); // in the first failing line

    const QStringList loopFails{"FAIL Interface loop"};
    QTest::newRow("sound bench") << BenchFaults{}
                                 << QStringList{"ok Interface loop", "ok Chip", "ok Identity", "ok Bus speed"} << "";
    QTest::newRow("CTS not connected") << BenchFaults{.ctsUnconnected = true} << loopFails
                                       << "CTS never follows DTR";
    QTest::newRow("SDA held low") << BenchFaults{.sdaHeldLow = true} << loopFails << "SDA is held low";
    QTest::newRow("CTS lags 2 ms") << BenchFaults{.ctsLag = std::chrono::milliseconds(2)} << loopFails
                                   << "CTS lags behind SDA";
    QTest::newRow("SDA and SCL swapped") << BenchFaults{.sdaSclSwapped = true}
                                         << QStringList{"ok Interface loop", "FAIL Chip"} << "no acknowledge";
    QTest::newRow("chip without supply") << BenchFaults{.chipUnpowered = true}
                                         << QStringList{"ok Interface loop", "FAIL Chip"} << "no acknowledge";
    QTest::newRow("reset not connected") << BenchFaults{.resetUnconnected = true}
                                         << QStringList{"ok Interface loop", "FAIL Chip", "ok Identity", "ok Bus speed"}
                                         << "even while TXD holds its reset";
}

void TestBusChecks::verdictPerFault()
{
    QFETCH(BenchFaults, faults);
    QFETCH(QStringList, verdicts);
    QFETCH(QString, finding);

    const CheckRun run(faults);

    QCOMPARE(run.verdicts(), verdicts);
    QCOMPARE(run.report.failed(), !finding.isEmpty());
    const QString text = QString::fromStdString(run.out.str());
    const QString failing = text.mid(text.indexOf(u"[FAIL]")).section(u'\n', 0, 0);
    QVERIFY2(failing.contains(finding), qPrintable(text));
}

// The chip powered up for FM as the FM button does, its revision read back,
// and then TXD off and the bus idle, as the window's shut-down leaves them.
void TestBusChecks::soundBenchNamesTheChipAndLeavesThePortAsShutDownDoes()
{
    CheckRun run;
    const QString text = QString::fromStdString(run.out.str());

    QVERIFY2(text.contains(u"[ ok ] Identity: SI4735, firmware 6.0, component 6.0, chip revision D\n"),
             qPrintable(text));
    QVERIFY2(text.contains(u"a clock of 16.7 kHz (nominal 16.7 kHz)"), qPrintable(text));
    QCOMPARE(run.bench.chip().poweredUpFor(), std::optional<Band>(Band::FM));
    QVERIFY(!run.bench.chip().inReset());
    const std::vector<std::string> &calls = run.bench.calls();
    const std::vector<std::string> stopThenResetOff{"RTS 0", "DELAY 0.02", "DTR 0", "DELAY 0.02", "TXD 0"};
    QCOMPARE(std::vector<std::string>(calls.end() - 5, calls.end()), stopThenResetOff);
}

// A slow clock is news only where the port could go faster, and the advice
// names what would: not the adapter a user already has.
void TestBusChecks::busSpeedAdviceFitsTheLinePath_data()
{
    QTest::addColumn<LinePath>("path");
    QTest::addColumn<double>("lineCallMs");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("says");

    QTest::newRow("built-in UART at its pace") << LinePath::Immediate << 0.0 << "[ ok ]" << "(nominal 16.7 kHz)\n";
    QTest::newRow("built-in UART, slow") << LinePath::Immediate << 0.1 << "[warn]" << "a loaded machine";
    QTest::newRow("direct USB adapter, a frame a request")
        << LinePath::UsbRequest << 1.0 << "[ ok ]" << "as expected of a USB adapter, one USB request per line change";
    QTest::newRow("direct USB adapter, slower than its requests")
        << LinePath::UsbRequest << 5.0 << "[warn]" << "slower than one USB request per line change";
    QTest::newRow("adapter that reads from its reports")
        << LinePath::UsbReport << 4.0 << "[warn]" << "an adapter whose CTS reads are direct";
}

void TestBusChecks::busSpeedAdviceFitsTheLinePath()
{
    QFETCH(LinePath, path);
    QFETCH(double, lineCallMs);
    QFETCH(QString, verdict);
    QFETCH(QString, says);

    const CheckRun run({}, path, lineCallMs);
    const QString text = QString::fromStdString(run.out.str());
    const QString speed = text.mid(text.indexOf(u"] Bus speed") - 5);

    QVERIFY2(speed.startsWith(verdict + QStringLiteral(" Bus speed")), qPrintable(text));
    QVERIFY2(speed.contains(says), qPrintable(text));
    QCOMPARE(speed.contains(u"FTDI"), path == LinePath::UsbReport);
}

// The bus reads SDA one step after a clock edge, so CTS may lag behind it by
// less than a step and no more: a lag of a few steps reads reply bits wrong.
void TestBusChecks::ctsLagVerdictCountsReads_data()
{
    QTest::addColumn<int>("lagMicroseconds");
    QTest::addColumn<QString>("loop");

    QTest::newRow("half a step") << 10 << "ok Interface loop";
    QTest::newRow("a step and a half") << 30 << "FAIL Interface loop";
    QTest::newRow("three steps and a half") << 70 << "FAIL Interface loop";
}

void TestBusChecks::ctsLagVerdictCountsReads()
{
    QFETCH(int, lagMicroseconds);
    QFETCH(QString, loop);

    const CheckRun run(BenchFaults{.ctsLag = std::chrono::microseconds(lagMicroseconds)});

    QCOMPARE(run.verdicts().value(0), loop);
    QCOMPARE(run.report.failed(), loop.startsWith(u"FAIL"));
}

// A session that ended between the chip's address and its acknowledge, as
// when the tool was killed there, leaves the chip pulling SDA low. Only the
// reset lets go of it: the loop must hold the chip in reset, or it blames the
// interface for the chip's acknowledge.
void TestBusChecks::aChipLeftHoldingSdaIsResetForTheLoop()
{
    const auto abandonedBeforeTheAcknowledge = [](RSCOM &lines) {
        constexpr std::int32_t writeAddress = 0x22;
        lines.DTR(1); // a start: SDA falls while SCL is high
        lines.RTS(1);
        for (int bit = 7; bit >= 0; --bit) {
            lines.DTR((writeAddress >> bit & 1) == 0);
            lines.RTS(0);
            lines.RTS(1);
        }
        lines.DTR(0);
    };

    SimBench left;
    left.OPENCOM("COM1:9600,N,8,1");
    abandonedBeforeTheAcknowledge(left);
    left.RTS(0);
    QCOMPARE(left.CTS(), std::int16_t{1}); // SCL high, DTR off, and SDA still low

    const CheckRun run({}, LinePath::Immediate, 0, abandonedBeforeTheAcknowledge);

    QCOMPARE(run.verdicts(), QStringList({"ok Interface loop", "ok Chip", "ok Identity", "ok Bus speed"}));
}

void TestBusChecks::ctsSlowOnOneEdgeFailsTheLoop_data()
{
    QTest::addColumn<bool>("slowToFall");
    QTest::addColumn<QString>("followed");

    QTest::newRow("slow to rise") << false << "0.020 ms after DTR on, 0.040 ms after DTR off";
    QTest::newRow("slow to fall") << true << "0.040 ms after DTR on, 0.020 ms after DTR off";
}

void TestBusChecks::ctsSlowOnOneEdgeFailsTheLoop()
{
    QFETCH(bool, slowToFall);
    QFETCH(QString, followed);
    SimBench bench;
    bench.OPENCOM("COM1:9600,N,8,1");
    SlowOnOneEdge lines(bench, slowToFall);
    std::ostringstream out;
    Report report(out);

    runBusChecks(lines, LinePath::Immediate, report, [&bench] { return bench.elapsedMs(); });

    const QString text = QString::fromStdString(out.str());
    QVERIFY2(text.startsWith("[FAIL] Interface loop: CTS lags behind SDA: it followed " + followed), qPrintable(text));
}

QTEST_APPLESS_MAIN(TestBusChecks)
#include "test_bus_checks.moc"
