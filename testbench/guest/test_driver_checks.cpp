// The pieces of the driver checks that run on the host: the operations list
// and the text form of the chip-side logs.

#include "sim/sim_bench.h"
#include "testbench/guest/bench_operations.h"
#include "testbench/transaction_text/transaction_text.h"
#include "tests/bus_helpers.h"
#include "tuner/tuner.h"

#include <QTest>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<std::string_view> wordsOf(const QStringList &list, std::vector<std::string> &storage)
{
    storage.clear();
    for (const QString &word : list)
        storage.push_back(word.toStdString());
    return {storage.begin(), storage.end()};
}

// A fresh simulated bench whose port a click has opened, with its record of
// calls cleared, to run operations on as the guest's program does.
struct OpenedBench {
    SimBench bench;
    PortSelection selection{bench, [](std::string_view) {}};

    OpenedBench()
    {
        selection.Open_Port(benchComPort);
        bench.clearCalls();
    }

    // What the operations printed; what could not be parsed, if anything.
    std::string run(const QStringList &list)
    {
        std::vector<std::string> storage;
        std::string wrong;
        const auto operations = parseOperations(wordsOf(list, storage), wrong);
        if (!operations)
            return "unparsed: " + wrong;
        std::ostringstream out;
        runOperations(*operations, bench, selection, out);
        return out.str();
    }
};

// The write transactions that the operations put on the bus, in the logs'
// text form.
QStringList writesOf(const QStringList &list)
{
    OpenedBench opened;
    const std::string printed = opened.run(list);
    if (printed.starts_with("unparsed: "))
        return {QString::fromStdString(printed)};
    QStringList writes;
    for (const I2cTransaction &transaction : opened.bench.transactions())
        if (!transaction.read)
            writes << QString::fromStdString(transactionText(transaction));
    return writes;
}

}

class DriverChecksTest : public QObject {
    Q_OBJECT

private slots:
    void textAgreesWithTheTestsDecoding();
    void operationsPutTheirCommandsOnTheBus_data();
    void operationsPutTheirCommandsOnTheBus();
    void reopenClicksTheChosenPortAgain();
    void waitForHoldsBackUntilThePathExists();
    void wrongWordsAreNamed_data();
    void wrongWordsAreNamed();
};

// The logs' text and the tests' own decoding text (bus_helpers.h) are written
// independently: over a real stream of writes and reads, and over a byte cut
// off before its acknowledge and a transaction without a stop, they agree.
void DriverChecksTest::textAgreesWithTheTestsDecoding()
{
    SimBench bench;
    bench.OPENCOM("COM1:9600,N,8,1");
    Tuner tuner(bench);
    tuner.FM_Power_Up();
    tuner.seekUp(Tuner::FM);
    std::vector<I2cTransaction> transactions = bench.transactions();
    I2cTransaction unanswered;
    unanswered.address = 0x11;
    unanswered.read = true;
    transactions.push_back(unanswered);
    I2cTransaction cutOff = unanswered;
    cutOff.read = false;
    cutOff.addressAcked = true;
    cutOff.bytes = {0x20, 0xFF};
    cutOff.acks = {true};
    transactions.push_back(cutOff);
    QVERIFY(std::ranges::any_of(transactions, &I2cTransaction::read));

    for (const I2cTransaction &transaction : transactions)
        QCOMPARE(QString::fromStdString(transactionText(transaction)), describe(transaction));
}

void DriverChecksTest::operationsPutTheirCommandsOnTheBus_data()
{
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("writes");
    // Frequencies high byte first, in the band's units; the seek upward
    // without wrapping, then the status command that cancels it and clears
    // the interrupt; the volume property 0x4000.
    QTest::newRow("FM tune") << QStringList{"fm-tune", "9000"} << QStringList{"S 11W+ 20+ 00+ 23+ 28+ 00+ P"};
    QTest::newRow("AM tune") << QStringList{"am-tune", "1000"} << QStringList{"S 11W+ 40+ 00+ 03+ E8+ 00+ P"};
    QTest::newRow("FM seek") << QStringList{"fm-seek"} << QStringList{"S 11W+ 21+ 08+ P", "S 11W+ 22+ 03+ P"};
    QTest::newRow("AM seek") << QStringList{"am-seek"} << QStringList{"S 11W+ 41+ 08+ P", "S 11W+ 42+ 03+ P"};
    QTest::newRow("volume") << QStringList{"volume", "40"} << QStringList{"S 11W+ 12+ 00+ 40+ 00+ 00+ 28+ P"};
    QTest::newRow("revision") << QStringList{"revision"} << QStringList{"S 11W+ 10+ P"};
    QTest::newRow("in order") << QStringList{"am-tune", "1000", "volume", "40"}
                              << QStringList{"S 11W+ 40+ 00+ 03+ E8+ 00+ P", "S 11W+ 12+ 00+ 40+ 00+ 00+ 28+ P"};
}

void DriverChecksTest::operationsPutTheirCommandsOnTheBus()
{
    QFETCH(QStringList, operations);
    QFETCH(QStringList, writes);
    QCOMPARE(writesOf(operations), writes);
}

void DriverChecksTest::reopenClicksTheChosenPortAgain()
{
    OpenedBench opened;
    QCOMPARE(opened.run({"reopen"}), "reopen\n");

    const std::vector<std::string> &calls = opened.bench.calls();
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls[0], "CLOSECOM");
    QCOMPARE(calls[1], "OPENCOM COM2:9600,N,8,1");
    QVERIFY(opened.bench.portOpen());
}

// wait-for stands for a person waiting until a replugged adapter's tty is
// back: the operations after it wait until its path exists, and it moves no
// line meanwhile.
void DriverChecksTest::waitForHoldsBackUntilThePathExists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyUSB0");
    OpenedBench opened;
    constexpr auto plugAfter = 100ms;
    const auto started = std::chrono::steady_clock::now();
    std::thread plug([&] {
        std::this_thread::sleep_for(plugAfter);
        std::ofstream{path.toStdString()};
    });
    const std::string printed = opened.run({"wait-for", path});
    const auto waited = std::chrono::steady_clock::now() - started;
    plug.join();

    QVERIFY(waited >= plugAfter);
    QCOMPARE(printed, "wait-for " + path.toStdString() + "\n");
    QCOMPARE(opened.bench.calls(), std::vector<std::string>{"DELAY 200"}); // the pause after it, as after every click
}

void DriverChecksTest::wrongWordsAreNamed_data()
{
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QString>("wrong");
    QTest::newRow("unknown") << QStringList{"fm-power-up", "warp"} << "warp";
    QTest::newRow("number missing at the end") << QStringList{"fm-tune"} << "fm-tune";
    QTest::newRow("not a number") << QStringList{"volume", "loud"} << "volume";
    QTest::newRow("number after one that takes none") << QStringList{"fm-seek", "9000"} << "9000";
    QTest::newRow("path missing at the end") << QStringList{"wait-for"} << "wait-for";
}

void DriverChecksTest::wrongWordsAreNamed()
{
    QFETCH(QStringList, operations);
    QFETCH(QString, wrong);
    std::vector<std::string> storage;
    std::string named;
    QVERIFY(!parseOperations(wordsOf(operations, storage), named));
    QCOMPARE(QString::fromStdString(named), wrong);
}

QTEST_MAIN(DriverChecksTest)
#include "test_driver_checks.moc"
