// The bench shim preloaded into the real tandrel-check, on a pty the test
// creates: the tool's line driver makes its modem-line calls on the pty, and
// the virtual chip behind the shim answers them.

#include "tests/pty.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct CheckRun {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList log; // the chip's transactions, one a line
};

// tandrel-check on the pty through a symlink, as Wine's dosdevices reach a
// port: the shim knows the port by its device number, not by the path.
// TANDREL_BENCH is the given text with PTY standing for the pty's path.
CheckRun checkThroughShim(const Pty &pty, const QString &bench)
{
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("bench-port"));
    const QString logPath = dir.filePath(QStringLiteral("transactions.log"));
    QFile::link(QString::fromStdString(pty.slave), port);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TANDREL_BENCH_SHIM));
    environment.insert(QStringLiteral("TANDREL_BENCH"), QString(bench).replace(QStringLiteral("PTY"), QString::fromStdString(pty.slave)));
    environment.insert(QStringLiteral("TANDREL_BENCH_LOG"), logPath);
    // In a sanitized build the preloaded shim comes before the sanitizer's runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    QProcess check;
    check.setProcessEnvironment(environment);
    check.start(QStringLiteral(TANDREL_CHECK), {port});
    check.waitForFinished(60000);

    CheckRun run;
    run.exitCode = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    run.out = QString::fromLocal8Bit(check.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(check.readAllStandardError());
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

}

class BenchShimTest : public QObject {
    Q_OBJECT

private slots:
    void checksSeeTheBenchAsWired_data();
    void checksSeeTheBenchAsWired();
    void logHoldsWhatTheChipDecoded();
    void wrongBenchIsRefused_data();
    void wrongBenchIsRefused();
};

void BenchShimTest::checksSeeTheBenchAsWired_data()
{
    QTest::addColumn<QString>("bench");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("sound") << QStringLiteral("PTY") << 0
                           << QStringLiteral("[ ok ] Identity: SI4735, firmware 6.0, component 6.0, chip revision D\n"
                                             "       reply: 80 23 36 30 00 00 36 30 44\n");
    QTest::newRow("sda-held-low") << QStringLiteral("PTY=sda-held-low") << 1
                                  << QStringLiteral("[FAIL] Interface loop: CTS stays on with DTR off: SDA is held low");
    QTest::newRow("chip-unpowered") << QStringLiteral("PTY=chip-unpowered") << 1
                                    << QStringLiteral("[FAIL] Chip: no acknowledge at address 0x11 after a 200 ms reset");
}

// The whole check runs over the pty, the port checks on the real device, the
// bus checks through the shim, and gives the verdict of the bench as wired.
void BenchShimTest::checksSeeTheBenchAsWired()
{
    QFETCH(QString, bench);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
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
    QVERIFY(run.log.indexOf(port + "S 11R+ 80+ 23+ 36+ 30+ 00+ 00+ 36+ 30+ 44- P", query) > query);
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

QTEST_GUILESS_MAIN(BenchShimTest)
#include "test_bench_shim.moc"
