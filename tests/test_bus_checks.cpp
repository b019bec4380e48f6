// The self-test's bus checks on the simulated bench: a sound bench passes and
// names the chip, and each fault of the wiring gets its own verdict, with the
// checks after it left out where they would mean nothing.

#include "check/bus_checks.h"
#include "sim/sim_bench.h"

#include <QTest>

#include <sstream>

Q_DECLARE_METATYPE(BenchFaults)

class TestBusChecks : public QObject {
    Q_OBJECT

private slots:
    void verdictPerFault_data();
    void verdictPerFault();
    void soundBenchNamesTheChipAndLeavesThePortAsShutDownDoes();
};

namespace {

struct CheckRun {
    SimBench bench;
    std::ostringstream out;
    Report report{out};

    explicit CheckRun(const BenchFaults &faults = {})
    {
        bench.setFaults(faults);
        bench.OPENCOM("COM1:9600,N,8,1");
        runBusChecks(bench, report, [this] { return bench.elapsedMs(); });
    }

    // "[ ok ] Chip: ..." lines as "ok Chip", advice lines left out.
    QStringList verdicts() const
    {
        QStringList lines;
        for (const QString &line : QString::fromStdString(out.str()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u'['))
                lines << line.mid(1, 4).trimmed() + u' ' + line.mid(7).section(u':', 0, 0);
        }
        return lines;
    }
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

QTEST_APPLESS_MAIN(TestBusChecks)
#include "test_bus_checks.moc"
