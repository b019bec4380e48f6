// The bus trace of --trace FILE: the recorder in front of a program's lines,
// the bus it makes of their calls, sigrok's I2C decoder reading that back to
// what the chip saw, and the three programs' option, file and failures.

#include "bus_trace/bus_trace.h"
#include "bus_trace/bus_vcd.h"
#include "bus_trace/traced_lines.h"
#include "port/serial_port_lines.h"
#include "sim/named_faults.h"
#include "sim/sim_bench.h"
#include "tests/bus_helpers.h"
#include "tests/settles_idle.h"
#include "tests/open_watch.h"
#include "tests/pty.h"
#include "tests/sigrok_i2c.h"
#include "tests/vcd_changes.h"
#include "tuner/tuner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

// Every allocation of the test program is counted, so a test can tell that
// the recorder makes none while the bus runs.
namespace {
std::atomic<long> allocations{0};
}

void *operator new(std::size_t size)
{
    ++allocations;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using namespace std::chrono_literals;

// Lines that reach nothing: each call is counted, and CTS reads as set.
class CountingLines final : public RSCOM {
public:
    std::int16_t OPENCOM(const char *) override { return count(opens, 1); }
    void CLOSECOM() override { ++closes; }
    void DTR(std::int32_t) override { ++lineChanges; }
    void RTS(std::int32_t) override { ++lineChanges; }
    void TXD(std::int32_t) override { ++lineChanges; }
    std::int16_t CTS() override { return count(reads, ctsOn); }
    void DELAY(double) override { ++waits; }
    void TIMEINIT() override { ++waits; }

    std::int16_t ctsOn = 0;
    int opens = 0;
    int closes = 0;
    int lineChanges = 0;
    int reads = 0;
    int waits = 0;

private:
    static std::int16_t count(int &calls, std::int16_t answer)
    {
        ++calls;
        return answer;
    }
};

// Lines whose every call, waits aside, moves a clock on by its own length.
class LinesTakingTime final : public RSCOM {
public:
    LinesTakingTime(RSCOM &lines, std::chrono::nanoseconds &clock, std::chrono::nanoseconds callLength)
        : port(lines), now(clock), length(callLength)
    {
    }

    std::int16_t OPENCOM(const char *settings) override { return took(port.OPENCOM(settings)); }
    void CLOSECOM() override
    {
        port.CLOSECOM();
        now += length;
    }
    void DTR(std::int32_t state) override { took(&RSCOM::DTR, state); }
    void RTS(std::int32_t state) override { took(&RSCOM::RTS, state); }
    void TXD(std::int32_t state) override { took(&RSCOM::TXD, state); }
    std::int16_t CTS() override { return took(port.CTS()); }
    void DELAY(double milliseconds) override { port.DELAY(milliseconds); }
    void TIMEINIT() override { port.TIMEINIT(); }

private:
    void took(void (RSCOM::*line)(std::int32_t), std::int32_t state)
    {
        (port.*line)(state);
        now += length;
    }
    std::int16_t took(std::int16_t answer)
    {
        now += length;
        return answer;
    }

    RSCOM &port;
    std::chrono::nanoseconds &now;
    std::chrono::nanoseconds length;
};

// "DTR 1 @20": each call as its line, its level and its time in microseconds.
QStringList described(std::span<const LineCall> calls)
{
    constexpr std::array names{"Port", "DTR", "RTS", "TXD", "CTS"};
    QStringList texts;
    for (const LineCall &call : calls)
        texts << QStringLiteral("%1 %2 @%3")
                     .arg(names[static_cast<std::size_t>(call.line)])
                     .arg(call.on ? 1 : 0)
                     .arg(std::chrono::duration_cast<std::chrono::microseconds>(call.at).count());
    return texts;
}

// A log from a script of calls 20 us apart, "D1 R1 C0 P0": D, R and T set
// DTR, RTS and TXD, C is a CTS read that gave the level, P a port opened (1)
// or closed (0).
std::vector<LineCall> scripted(const QString &script)
{
    std::vector<LineCall> calls;
    for (const QString &token : script.split(u' ', Qt::SkipEmptyParts)) {
        const LineCall::Line line = token[0] == u'P'   ? LineCall::Line::Port
                                    : token[0] == u'D' ? LineCall::Line::DTR
                                    : token[0] == u'R' ? LineCall::Line::RTS
                                    : token[0] == u'T' ? LineCall::Line::TXD
                                                       : LineCall::Line::CTS;
        calls.push_back({20us * static_cast<int>(calls.size()), line, token[1] == u'1'});
    }
    return calls;
}

std::string busVcd(const LineLog &log)
{
    std::ostringstream vcd;
    writeBusVcd(log, "Recorded by the test.", [&vcd](std::string_view text) { vcd << text; });
    return vcd.str();
}

// What the window and tandrel-check do with the chip: an FM power-up (which
// tunes), a seek and its status read, and the revision read.
void toolSequence(RSCOM &lines)
{
    Tuner tuner(lines);
    tuner.FM_Power_Up();
    tuner.seekUp(Tuner::FM);
    tuner.revision();
}

std::vector<I2cTransaction> withReplies(std::vector<I2cTransaction> transactions, std::uint8_t replyByte)
{
    for (I2cTransaction &transaction : transactions)
        if (transaction.read)
            std::ranges::fill(transaction.bytes, replyByte);
    return transactions;
}

QString program(const QString &name)
{
    if (name == u"tandrel-ctl")
        return QStringLiteral(TANDREL_CTL);
    return name == u"tandrel-check" ? QStringLiteral(TANDREL_CHECK) : QStringLiteral(TANDREL_SIM);
}

// A program started with its arguments, a trace path's "<trace>" put in;
// a window program is ended by the signal once it is up.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Qt's own runtime directory is given, so that Qt has nothing to say on stderr.
ProgramRun run(QProcess &process, const QString &name, const QStringList &arguments, int endingSignal)
{
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    process.setProcessEnvironment(environment);
    process.start(program(name), arguments);
    if (!process.waitForStarted())
        return {};
    if (endingSignal != 0) {
        if (!settlesIdle(process.processId()))
            return {};
        kill(pid_t(process.processId()), endingSignal);
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

std::string contentsOf(const QString &path)
{
    std::ifstream file(path.toStdString());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}

Q_DECLARE_METATYPE(BenchFaults)

class TestBusTrace : public QObject {
    Q_OBJECT

private slots:
    void recordsEveryLineCallWithItsLevelAndTime();
    void stampsEachCallWhenTheDriverReturns();
    void keepsTheNewestCallsAndTheLevelsBeforeThem();
    void allocatesNothingWhileTheBusRuns();
    void aPulledAdapterClosesThePortWhereTheDriverLetItGo_data();
    void aPulledAdapterClosesThePortWhereTheDriverLetItGo();
    void signalsAreBusLevels_data();
    void signalsAreBusLevels();
    void sigrokDecodesWhatTheChipSaw_data();
    void sigrokDecodesWhatTheChipSaw();
    void eachProgramWritesItsTrace_data();
    void eachProgramWritesItsTrace();
    void aFileThatCannotBeCreatedIsRefusedBeforeAnyPort_data();
    void aFileThatCannotBeCreatedIsRefusedBeforeAnyPort();
    void aPlantedLinkIsNeverWrittenThrough();
    void aFailedWriteIsReportedAfterAnOrderlyEnd_data();
    void aFailedWriteIsReportedAfterAnOrderlyEnd();
};

// Calls reach the lines behind; only the line calls are recorded, with the
// level set or read and the time the call returned.
void TestBusTrace::recordsEveryLineCallWithItsLevelAndTime()
{
    CountingLines port;
    std::chrono::nanoseconds now{};
    TracedLines traced(port, [&now] { return now += 20us; });
    port.ctsOn = 1;

    traced.OPENCOM("COM3:9600,N,8,1");
    traced.TIMEINIT();
    traced.DTR(1);
    traced.DELAY(0.02);
    traced.RTS(-1);
    traced.CTS();
    traced.TXD(0);
    traced.CLOSECOM();

    QCOMPARE(described(traced.log().calls),
             QStringList({"Port 1 @20", "DTR 1 @40", "RTS 1 @60", "CTS 1 @80", "TXD 0 @100", "Port 0 @120"}));
    QCOMPARE(port.opens + port.closes + port.lineChanges + port.reads + port.waits, 8);
}

// A line call on a USB adapter takes a frame or more: the time recorded is
// when its change reached the line, after the call, not when it was asked for.
void TestBusTrace::stampsEachCallWhenTheDriverReturns()
{
    std::chrono::nanoseconds now{};
    CountingLines port;
    LinesTakingTime slow(port, now, 1ms);
    TracedLines traced(slow, [&now] { return now; });

    traced.OPENCOM("COM3:9600,N,8,1");
    traced.DTR(1);
    traced.DELAY(0.02);
    traced.CTS();
    traced.CLOSECOM();

    QCOMPARE(described(traced.log().calls),
             QStringList({"Port 1 @1000", "DTR 1 @2000", "CTS 0 @3000", "Port 0 @4000"}));
}

// A buffer of four keeps the newest four calls; what the older ones did to
// the outputs stays known, also after the log has been taken once.
void TestBusTrace::keepsTheNewestCallsAndTheLevelsBeforeThem()
{
    CountingLines port;
    std::chrono::nanoseconds now{};
    TracedLines traced(port, [&now] { return now += 20us; }, 4);
    traced.DTR(1);
    traced.RTS(1);
    traced.TXD(1);
    traced.CTS();
    traced.DTR(0);
    traced.RTS(0);
    traced.CTS();
    QCOMPARE(described(traced.log().calls), QStringList({"CTS 0 @80", "DTR 0 @100", "RTS 0 @120", "CTS 0 @140"}));

    traced.TXD(0); // taking the log read the clock at 160 us
    traced.DTR(1);
    const LineLog log = traced.log();

    QCOMPARE(described(log.calls), QStringList({"RTS 0 @120", "CTS 0 @140", "TXD 0 @180", "DTR 1 @200"}));
    QCOMPARE(log.dropped, std::size_t{5});
    QVERIFY(!log.before.dtr && log.before.rts && log.before.txd);
    const std::string vcd = busVcd(log);
    QVERIFY(vcd.find("5 older line calls were dropped: the record keeps the newest 4") != std::string::npos);
    QCOMPARE(changesOf(vcd, "scl"), QStringList({"0:0", "140:1"}));
}

// On the monotonic clock, as the programs record, and past a full buffer.
void TestBusTrace::allocatesNothingWhileTheBusRuns()
{
    CountingLines port;
    TracedLines traced(port, {}, 1000);

    const long before = allocations;
    for (int step = 0; step < 1000; ++step) {
        traced.DTR(step & 1);
        traced.RTS(step & 2);
        traced.CTS();
        traced.DELAY(0.02);
    }
    const long during = allocations - before;

    QCOMPARE(during, 0L);
    QCOMPARE(traced.log().dropped, std::size_t{3000 - 1000});
}

// The pty vanishes as a pulled adapter does: the line call that finds it gone
// reached no line, and the port closes in its place; the dump releases the
// bus there and shows nothing of the calls that reached no port. The record
// follows the driver's port however it was opened: through the record, as the
// window opens it, or on the driver itself, before the record began
// (tandrel-ctl) or after (tandrel-check); the port is then open from before
// the first call that finds it so.
void TestBusTrace::aPulledAdapterClosesThePortWhereTheDriverLetItGo_data()
{
    QTest::addColumn<QString>("opened");

    QTest::newRow("through the record") << "through";
    QTest::newRow("on the driver, before the record") << "before";
    QTest::newRow("on the driver, past the record") << "past";
}

void TestBusTrace::aPulledAdapterClosesThePortWhereTheDriverLetItGo()
{
    QFETCH(QString, opened);
    Pty adapter;
    QVERIFY(adapter.ready());
    const std::string device = adapter.slave;
    SerialPortLines port({{device, device, device, device}, {}});
    std::chrono::nanoseconds now{};
    if (opened == u"before")
        QVERIFY(port.OPENCOM("COM3:9600,N,8,1"));
    TracedLines traced(port, [&now] { return now += 20us; });

    if (opened == u"through")
        QVERIFY(traced.OPENCOM("COM3:9600,N,8,1"));
    if (opened == u"past")
        QVERIFY(port.OPENCOM("COM3:9600,N,8,1"));
    traced.RTS(1);
    traced.DTR(1);
    adapter.closeMaster();
    traced.RTS(0);
    traced.CTS();
    traced.DTR(0);
    const LineLog log = traced.log();

    QCOMPARE(described(log.calls),
             QStringList({"Port 1 @20", "RTS 1 @40", "DTR 1 @60", "Port 0 @80", "CTS 0 @100", "DTR 0 @120"}));
    const std::string vcd = busVcd(log);
    QCOMPARE(changesOf(vcd, "scl"), QStringList({"0:1", "60:0", "100:1"}));
    QCOMPARE(changesOf(vcd, "sda"), QStringList({"0:1", "80:0", "100:1"}));
    QCOMPARE(changesOf(vcd, "sda_read"), QStringList({"0:x"}));
}

// Times in the dump are those of the calls plus its lead-in of 20 us; the
// script's calls are 20 us apart from time 0.
void TestBusTrace::signalsAreBusLevels_data()
{
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QStringList>("changes");

    const QString addressByteWritten = "D1 R1 " + QString("R0 R1 ").repeated(8);
    QTest::newRow("scl low while RTS is on") << "R1 R0 R1" << "scl" << QStringList{"0:1", "20:0", "40:1", "60:0"};
    QTest::newRow("rst low while TXD is on") << "T1 T0" << "rst" << QStringList{"0:1", "20:0", "40:1"};
    QTest::newRow("sda_driven low while DTR is on") << "D1 D0" << "sda_driven" << QStringList{"0:1", "20:0", "40:1"};
    QTest::newRow("sda_read holds each read, unknown before the first")
        << "C1 R1 C0" << "sda_read" << QStringList{"0:x", "20:0", "60:1"};
    QTest::newRow("sda low while DTR pulls it, whatever CTS says") << "D1 C0 D0" << "sda"
                                                                    << QStringList{"0:1", "20:0", "60:1"};
    QTest::newRow("a read stands from the fall of SCL before its clock") << "R1 R0 C1" << "sda"
                                                                         << QStringList{"0:1", "20:0"};
    QTest::newRow("or from the release, when that came later")
        << "R1 D1 D0 R0 C0" << "sda" << QStringList{"0:1", "40:0", "60:1"};
    QTest::newRow("a second read while SCL stays high at its own time")
        << "C1 C0" << "sda" << QStringList{"0:0", "40:1"};
    QTest::newRow("released and not read: high on the tool's turn")
        << "D1 R1 D0 R0 R1" << "sda" << QStringList{"0:1", "20:0", "60:1"};
    QTest::newRow("unknown on the chip's acknowledge of a written byte")
        << addressByteWritten + "D0 R0 R1 R0" << "sda" << QStringList{"0:1", "20:0", "380:x", "420:1"};
    QTest::newRow("the chip's acknowledge, read") << addressByteWritten + "D0 R0 C1 R1" << "sda"
                                                  << QStringList{"0:1", "20:0", "440:1"};
    QTest::newRow("closing the port releases SDA") << "D1 R1 T1 P0" << "sda" << QStringList{"0:1", "20:0", "80:1"};
    QTest::newRow("closing the port lets the chip run") << "D1 R1 T1 P0" << "rst"
                                                        << QStringList{"0:1", "60:0", "80:1"};
}

void TestBusTrace::signalsAreBusLevels()
{
    QFETCH(QString, calls);
    QFETCH(QString, signal);
    QFETCH(QStringList, changes);
    const std::vector<LineCall> script = scripted(calls);

    const std::string vcd = busVcd({.calls = script, .end = script.back().at});

    QCOMPARE(changesOf(vcd, signal), changes);
}

// The tool's own sequence, traced on the bench's clock and read by sigrok's
// decoder: on a sound bench the very transactions the chip decoded; with a
// fault, the tool's writes as the chip would have seen them and the replies
// the tool read instead (SDA held low reads 00, a chip without supply FF).
void TestBusTrace::sigrokDecodesWhatTheChipSaw_data()
{
    QTest::addColumn<BenchFaults>("faults");
    QTest::addColumn<int>("replyByte"); // -1: the chip's own

    QTest::newRow("sound bench") << BenchFaults{} << -1;
    QTest::newRow("sda-held-low") << *faultNamed("sda-held-low") << 0x00;
    QTest::newRow("chip-unpowered") << *faultNamed("chip-unpowered") << 0xFF;
}

void TestBusTrace::sigrokDecodesWhatTheChipSaw()
{
    QFETCH(BenchFaults, faults);
    QFETCH(int, replyByte);
    SimBench sound;
    sound.chip().setStations(Band::FM, {8930});
    sound.OPENCOM("COM1:9600,N,8,1");
    toolSequence(sound);
    SimBench bench;
    bench.chip().setStations(Band::FM, {8930});
    bench.setFaults(faults);
    bench.OPENCOM("COM1:9600,N,8,1");
    TracedLines traced(bench, [&bench] { return bench.elapsed(); });
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString trace = directory.filePath("bus.vcd");

    toolSequence(traced);
    std::ofstream(trace.toStdString()) << busVcd(traced.log());
    const I2cDecoding decoded = decodeI2c(trace, "scl", "sda");

    QVERIFY2(decoded.transactions, qPrintable(decoded.said));
    QCOMPARE(sound.transactions().size(), std::size_t{7});
    QCOMPARE(*decoded.transactions, replyByte < 0 ? sound.transactions()
                                                  : withReplies(sound.transactions(), std::uint8_t(replyByte)));
}

// tandrel-check writes its trace when its checks end, tandrel-sim when a
// signal closes its window; sigrok reads each. The check's acknowledge probe
// reads the chip's answer, so an unpowered chip shows its silence. A trace of
// an earlier run stands in FILE's place and is replaced whole.
void TestBusTrace::eachProgramWritesItsTrace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("endingSignal");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("transactions");
    QTest::addColumn<QString>("leaf"); // FILE's name in its folder

    const QStringList checked{"S 11W- P", "S 11W+ P", "S 11W+ 01+ 10+ 05+ P", "S 11W+ 20+ 00+ 22+ 60+ 00+ P",
                              "S 11W+ 10+ P", "S 11R+ 80+ 23+ 36+ 30+ 00+ 00+ 36+ 30+ 44- P"};
    QTest::newRow("tandrel-check --sim") << "tandrel-check" << QStringList{"--sim"} << 0 << 0
                                         << QStringList{"S 11W- P", "S 11W+ P", "S 11W+ 01+ 10+ 05+ P",
                                                        "S 11W+ 20+ 00+ 22+ 60+ 00+ P", "S 11W+ 10+ P",
                                                        "S 11R+ 80+ 23+ 36+ 30+ 00+ 00+ 36+ 30+ 44- P"}
                                         << "bus.vcd";
    QTest::newRow("tandrel-check --sim chip-unpowered") << "tandrel-check" << QStringList{"--sim", "chip-unpowered"}
                                                        << 0 << 1 << QStringList{"S 11W- P", "S 11W- P"} << "bus.vcd";
    QTest::newRow("tandrel-check --sim sda-held-low") << "tandrel-check" << QStringList{"--sim", "sda-held-low"}
                                                      << 0 << 1 << QStringList{} << "bus.vcd";
    QTest::newRow("tandrel-sim, SIGTERM") << "tandrel-sim" << QStringList{} << SIGTERM << 0 << QStringList{}
                                          << "bus.vcd";
    QTest::newRow("tandrel-sim, SIGINT") << "tandrel-sim" << QStringList{} << SIGINT << 0 << QStringList{}
                                         << "bus.vcd";
    // As long a name as the folder takes: the temporary's must not be longer.
    QTest::newRow("tandrel-check --sim, a name of 250 characters")
        << "tandrel-check" << QStringList{"--sim"} << 0 << 0 << checked << QString(246, u'b') + ".vcd";
}

void TestBusTrace::eachProgramWritesItsTrace()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(int, endingSignal);
    QFETCH(int, status);
    QFETCH(QStringList, transactions);
    QFETCH(QString, leaf);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString trace = directory.filePath(leaf);
    std::ofstream(trace.toStdString()) << "an earlier trace\n";
    QProcess process;

    const ProgramRun ran = run(process, name, QStringList{"--trace", trace} + arguments, endingSignal);

    QCOMPARE(ran.exitCode, status);
    QVERIFY2(ran.err.isEmpty(), qPrintable(ran.err));
    const std::string vcd = contentsOf(trace);
    QVERIFY(vcd.find("Recorded by " + name.toStdString()) != std::string::npos);
    const I2cDecoding decoded = decodeI2c(trace, "scl", "sda");
    QVERIFY2(decoded.transactions, qPrintable(decoded.said));
    QCOMPARE(describe(*decoded.transactions), transactions);
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden), QStringList{leaf});
}

// tandrel-check is given a pty for its port, which must not even be opened;
// a trace would take the place of a device given as FILE.
void TestBusTrace::aFileThatCannotBeCreatedIsRefusedBeforeAnyPort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    const QString missingFolder = "<scratch>/missing/bus.vcd";
    QTest::newRow("check, a missing folder") << "tandrel-check" << QStringList{"--trace", missingFolder, "<pty>"}
                                             << "tandrel-check: cannot create the trace";
    QTest::newRow("check, a directory") << "tandrel-check" << QStringList{"--trace", "<scratch>", "<pty>"}
                                        << "tandrel-check: cannot create the trace";
    QTest::newRow("check, a device") << "tandrel-check" << QStringList{"--trace", "<pty>", "<pty>"}
                                     << "tandrel-check: cannot create the trace <pty>: Not a regular file";
    QTest::newRow("check --sim, a missing folder") << "tandrel-check" << QStringList{"--sim", "--trace", missingFolder}
                                                   << "tandrel-check: cannot create the trace";
    QTest::newRow("check, --trace without FILE") << "tandrel-check" << QStringList{"<pty>", "--trace"}
                                                 << "usage: tandrel-check";
    QTest::newRow("check, a trace of no port") << "tandrel-check" << QStringList{"--trace", "<scratch>/bus.vcd"}
                                               << "usage: tandrel-check";
    QTest::newRow("sim, a directory") << "tandrel-sim" << QStringList{"--trace", "<scratch>"}
                                      << "tandrel-sim: cannot create the trace";
    QTest::newRow("sim, --trace without FILE") << "tandrel-sim" << QStringList{"--trace"}
                                               << "tandrel-sim: --trace needs a FILE";
    QTest::newRow("sim, an unknown argument") << "tandrel-sim" << QStringList{"--trace", "<scratch>/bus.vcd", "COM3"}
                                              << "tandrel-sim: unknown argument COM3";
}

void TestBusTrace::aFileThatCannotBeCreatedIsRefusedBeforeAnyPort()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    QTemporaryDir scratch;
    Pty pty;
    QVERIFY(scratch.isValid() && pty.ready());
    arguments.replaceInStrings("<scratch>", scratch.path());
    arguments.replaceInStrings("<pty>", QString::fromStdString(pty.slave));
    complaint.replace("<pty>", QString::fromStdString(pty.slave));
    OpenWatch port(pty.slave);
    QProcess process;

    const ProgramRun ran = run(process, name, arguments, 0);

    QCOMPARE(ran.exitCode, 64);
    QVERIFY2(ran.err.startsWith(complaint), qPrintable(ran.err));
    QVERIFY(ran.out.isEmpty());
    QVERIFY(!port.sawOpen());
    QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

// In a folder others may write to, they may plant links beside FILE under the
// names a temporary could take, to other files of the user's: the ones
// named after FILE and the process, and any other fixed name. No link is
// written through; the trace replaces FILE whole; two traces of one FILE at
// once take temporaries of their own, under names that foretell nothing.
void TestBusTrace::aPlantedLinkIsNeverWrittenThrough()
{
    QTemporaryDir shared;
    QTemporaryDir own;
    QVERIFY(shared.isValid() && own.isValid());
    const QString victim = own.filePath("victim");
    std::ofstream(victim.toStdString()) << "the user's own file\n";
    const std::string file = shared.filePath("t.vcd").toStdString();
    const QStringList planted{QStringLiteral("t.vcd.%1.part").arg(getpid()), "t.vcd.part", "t.vcd.tmp", "t.vcd~",
                              ".t.vcd.swp", ".tandrel-XXXXXX"};
    for (const QString &name : planted)
        QVERIFY(QFile::link(victim, shared.filePath(name)));
    BusTrace trace("the test", file);
    BusTrace alongside("the test", file);
    std::ostringstream errors;

    QVERIFY(trace.create(errors) && alongside.create(errors));
    const QStringList temporaries = QDir(shared.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)
                                        .filter(QRegularExpression("^\\.tandrel-[a-z0-9]{8}$"));
    CountingLines port;
    const int status = trace.record(port, [](RSCOM &lines) {
        toolSequence(lines);
        return 7;
    }, errors);

    QCOMPARE(status, 7);
    QVERIFY2(errors.str().empty(), errors.str().c_str());
    QCOMPARE(temporaries.size(), 2);
    QCOMPARE(contentsOf(victim), std::string("the user's own file\n"));
    QVERIFY(contentsOf(QString::fromStdString(file)).find("Recorded by the test") != std::string::npos);
    QVERIFY(!QFileInfo(QString::fromStdString(file)).isSymLink());
}

// A file may grow no further than 512 bytes, as on a full disk or under
// ulimit -f: the program ignores the limit's signal, so the write fails and
// the work ends as it would (the check's report whole, the results printed,
// the window closed), then the trace fails, is reported, and nothing is left
// in FILE's place or beside it.
void TestBusTrace::aFailedWriteIsReportedAfterAnOrderlyEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("endingSignal");
    QTest::addColumn<QString>("printed");

    QTest::newRow("tandrel-check --sim") << "tandrel-check" << QStringList{"--sim"} << 0 << "[ ok ] Bus speed";
    QTest::newRow("tandrel-ctl --sim") << "tandrel-ctl" << QStringList{"--sim", "revision"} << 0 << "part Si4735";
    QTest::newRow("tandrel-sim") << "tandrel-sim" << QStringList{} << SIGTERM << "";
}

void TestBusTrace::aFailedWriteIsReportedAfterAnOrderlyEnd()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(int, endingSignal);
    QFETCH(QString, printed);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString trace = directory.filePath("bus.vcd");
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit fileSize{512, 512};
        setrlimit(RLIMIT_FSIZE, &fileSize);
    });

    const ProgramRun ran = run(process, name, QStringList{"--trace", trace} + arguments, endingSignal);

    QCOMPARE(ran.exitCode, 74);
    QVERIFY2(ran.err.startsWith(name + ": cannot write the trace " + trace + ": "), qPrintable(ran.err));
    QVERIFY2(ran.out.contains(printed), qPrintable(ran.out));
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

QTEST_GUILESS_MAIN(TestBusTrace)
#include "test_bus_trace.moc"
