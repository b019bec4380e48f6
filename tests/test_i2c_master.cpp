// The bus master against the simulated bench: which port lines it moves, in
// which order and with how many waits, and what the chip makes of it.

#include "i2c/i2c_master.h"
#include "sim/sim_bench.h"
#include "tests/bus_helpers.h"

#include <QTest>

#include <functional>

using BusStep = std::function<void(I2cMaster &)>;
using ChipSetting = std::function<void(VirtualSi4735 &)>;
Q_DECLARE_METATYPE(BusStep)
Q_DECLARE_METATYPE(ChipSetting)

namespace {

// A bench with its port open and a master on it, call record cleared.
struct OpenBench {
    SimBench lines;
    I2cMaster bus{lines};

    OpenBench()
    {
        lines.OPENCOM("COM1:9600,N,8,1");
        lines.clearCalls();
    }

    QStringList calls() const
    {
        QStringList texts;
        for (const std::string &call : lines.calls())
            texts << QString::fromStdString(call);
        return texts;
    }
};

// A port whose CTS gives a fixed series of levels and whose other lines lead
// nowhere: it shows how i2cIn turns levels into bits with no bus in between.
class ScriptedCts : public RSCOM {
public:
    explicit ScriptedCts(QList<int> ctsLevels) : levels(std::move(ctsLevels)) {}

    std::int16_t OPENCOM(const char *) override { return 1; }
    void CLOSECOM() override {}
    void DTR(std::int32_t) override {}
    void RTS(std::int32_t) override {}
    void TXD(std::int32_t) override {}
    std::int16_t CTS() override { return static_cast<std::int16_t>(levels.at(next++)); }
    void DELAY(double) override {}
    void TIMEINIT() override {}

private:
    QList<int> levels;
    qsizetype next = 0;
};

// Spells out a compact call script: "D1" is "DTR 1", "R0" "RTS 0", "C" "CTS"
// and "w" one bus wait.
QStringList expand(const QString &script)
{
    QStringList calls;
    for (const QString &token : script.split(u' ', Qt::SkipEmptyParts)) {
        if (token == u"w")
            calls << QStringLiteral("DELAY 0.02");
        else if (token == u"C")
            calls << QStringLiteral("CTS");
        else
            calls << (token.startsWith(u'D') ? QStringLiteral("DTR ") : QStringLiteral("RTS ")) + token.mid(1);
    }
    return calls;
}

// The power-up command, and the 110 ms the chip takes before it takes another.
void powerUpForFm(OpenBench &bench)
{
    busWrite(bench.bus, {0x22, 0x01, 0x10, 0x05});
    bench.lines.DELAY(110);
}

}

class TestI2cMaster : public QObject {
    Q_OBJECT

private slots:
    void outSendsTheLowByteMostSignificantBitFirst_data();
    void outSendsTheLowByteMostSignificantBitFirst();
    void primitivesMoveTheLinesInOrder_data();
    void primitivesMoveTheLinesInOrder();
    void inAddsTheWeightOfEveryHighBit_data();
    void inAddsTheWeightOfEveryHighBit();
    void acknowledgesChangeNothingTheMasterDoes_data();
    void acknowledgesChangeNothingTheMasterDoes();
    void readGivesTheBytesOnTheBus_data();
    void readGivesTheBytesOnTheBus();
    void probeReadsTheAcknowledge_data();
    void probeReadsTheAcknowledge();
};

void TestI2cMaster::outSendsTheLowByteMostSignificantBitFirst_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("dtrStates"); // eight bits, then the acknowledge clock
    QTest::addColumn<QString>("decoded");

    QTest::newRow("0x22") << 0x22 << "1 1 0 1 1 1 0 1 0" << "S 11W+ P";
    QTest::newRow("273 sends 0x11") << 273 << "1 1 1 0 1 1 1 0 0" << "S 08R- P";
    QTest::newRow("-1 sends 0xFF") << -1 << "0 0 0 0 0 0 0 0 0" << "S 7FR- P";
    QTest::newRow("256 sends 0x00") << 256 << "1 1 1 1 1 1 1 1 0" << "S 00W- P";
}

void TestI2cMaster::outSendsTheLowByteMostSignificantBitFirst()
{
    QFETCH(int, value);
    QFETCH(QString, dtrStates);
    QFETCH(QString, decoded);
    OpenBench bench;

    bench.bus.i2cStart();
    bench.lines.clearCalls();
    bench.bus.i2cOut(value);
    QStringList states;
    for (const QString &call : bench.calls())
        if (call.startsWith(u"DTR "))
            states << call.mid(4);
    bench.bus.i2cStop();

    QCOMPARE(states.join(u' '), dtrStates);
    QCOMPARE(describe(bench.lines.transactions()), QStringList{decoded});
}

// Each primitive from the bus state that it expects, with the calls of one
// bit of i2cOut spelled "Dx w R0 w R1 w".
void TestI2cMaster::primitivesMoveTheLinesInOrder_data()
{
    QTest::addColumn<BusStep>("before");
    QTest::addColumn<BusStep>("primitive");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("waits");

    const BusStep idle = [](I2cMaster &) {};
    const BusStep started = [](I2cMaster &bus) { bus.i2cStart(); };
    const BusStep readAddressed = [](I2cMaster &bus) {
        bus.i2cStart();
        bus.i2cOut(0x23);
    };
    const BusStep byteRead = [](I2cMaster &bus) {
        bus.i2cStart();
        bus.i2cOut(0x23);
        bus.i2cIn();
    };

    QTest::newRow("start") << idle << BusStep(&I2cMaster::i2cStart) << "D1 w R1 w" << 2;
    QTest::newRow("stop") << started << BusStep(&I2cMaster::i2cStop) << "D1 w R0 w D0 w" << 3;
    QTest::newRow("out 0x22") << started << BusStep([](I2cMaster &bus) { bus.i2cOut(0x22); })
                              << "D1 w R0 w R1 w  D1 w R0 w R1 w  D0 w R0 w R1 w  D1 w R0 w R1 w "
                                 " D1 w R0 w R1 w  D1 w R0 w R1 w  D0 w R0 w R1 w  D1 w R0 w R1 w "
                                 " D0 w R0 w w R1 w"
                              << 28;
    QTest::newRow("probe 0x22") << started << BusStep([](I2cMaster &bus) { bus.i2cOutAcknowledged(0x22); })
                                << "D1 w R0 w R1 w  D1 w R0 w R1 w  D0 w R0 w R1 w  D1 w R0 w R1 w "
                                   " D1 w R0 w R1 w  D1 w R0 w R1 w  D0 w R0 w R1 w  D1 w R0 w R1 w "
                                   " D0 w R0 w C w R1 w"
                                << 28;
    QTest::newRow("in") << readAddressed << BusStep([](I2cMaster &bus) { bus.i2cIn(); })
                        << "R0 w C w R1 w  R0 w C w R1 w  R0 w C w R1 w  R0 w C w R1 w "
                           " R0 w C w R1 w  R0 w C w R1 w  R0 w C w R1 w  R0 w C w R1 w"
                        << 24;
    QTest::newRow("ack") << byteRead << BusStep(&I2cMaster::i2cAck) << "D1 w R0 w R1 w D0 w" << 4;
    QTest::newRow("nak") << byteRead << BusStep(&I2cMaster::i2cNak) << "D0 w R0 w R1 w" << 3;
}

void TestI2cMaster::primitivesMoveTheLinesInOrder()
{
    QFETCH(BusStep, before);
    QFETCH(BusStep, primitive);
    QFETCH(QString, script);
    QFETCH(int, waits);
    OpenBench bench;
    before(bench.bus);
    bench.lines.clearCalls();
    const double startMs = bench.lines.elapsedMs();

    primitive(bench.bus);

    QCOMPARE(bench.calls(), expand(script));
    QCOMPARE(bench.calls().count(QStringLiteral("DELAY 0.02")), waits);
    QCOMPARE(bench.lines.elapsedMs() - startMs, waits * 0.02);
}

void TestI2cMaster::inAddsTheWeightOfEveryHighBit_data()
{
    QTest::addColumn<QList<int>>("ctsLevels"); // CTS on means SDA low, a 0 bit
    QTest::addColumn<int>("value");

    QTest::newRow("SDA always high") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 255;
    QTest::newRow("SDA always low") << QList<int>{1, 1, 1, 1, 1, 1, 1, 1} << 0;
    QTest::newRow("any nonzero CTS is low") << QList<int>{-1, 7, 256, -32768, 1, 2, 3, 4} << 0;
    QTest::newRow("first level is the top bit") << QList<int>{0, 1, 1, 1, 1, 1, 1, 1} << 0x80;
    QTest::newRow("last level is the bottom bit") << QList<int>{1, 1, 1, 1, 1, 1, 1, 0} << 0x01;
    QTest::newRow("0x91") << QList<int>{0, 1, 1, 0, 1, 1, 1, 0} << 0x91;
}

void TestI2cMaster::inAddsTheWeightOfEveryHighBit()
{
    QFETCH(QList<int>, ctsLevels);
    QFETCH(int, value);
    ScriptedCts port(ctsLevels);
    I2cMaster bus(port);

    QCOMPARE(bus.i2cIn(), value);
}

// The master clocks acknowledges but never looks at them: with or without a
// chip that gives them, it moves the lines the same way, and a tune-status
// read still clocks seven ACKs and a NAK.
void TestI2cMaster::acknowledgesChangeNothingTheMasterDoes_data()
{
    QTest::addColumn<ChipSetting>("chipSetting");
    QTest::addColumn<bool>("writesAcked");

    QTest::newRow("acknowledging") << ChipSetting([](VirtualSi4735 &) {}) << true;
    QTest::newRow("not acknowledging") << ChipSetting([](VirtualSi4735 &chip) { chip.setAcknowledging(false); })
                                       << false;
    QTest::newRow("absent") << ChipSetting([](VirtualSi4735 &chip) { chip.setPresent(false); }) << false;
}

void TestI2cMaster::acknowledgesChangeNothingTheMasterDoes()
{
    QFETCH(ChipSetting, chipSetting);
    QFETCH(bool, writesAcked);
    auto talk = [](OpenBench &bench) {
        powerUpForFm(bench);
        busWrite(bench.bus, {0x22, 0x20, 0x00, 0x22, 0x60, 0x00});
        busWrite(bench.bus, {0x22, 0x22, 0x03});
        busRead(bench.bus, 0x23, 8);
    };
    OpenBench reference;
    talk(reference);
    OpenBench bench;
    chipSetting(bench.lines.chip());

    talk(bench);

    QCOMPARE(bench.calls(), reference.calls());
    const std::vector<I2cTransaction> &decoded = bench.lines.transactions();
    QCOMPARE(decoded.size(), std::size_t{4});
    for (const I2cTransaction &write : std::span(decoded).first(3)) {
        QCOMPARE(write.addressAcked, writesAcked);
        QCOMPARE(write.acks, std::vector<bool>(write.bytes.size(), writesAcked));
    }
    const I2cTransaction &read = decoded.back();
    QCOMPARE(read.acks, (std::vector<bool>{true, true, true, true, true, true, true, false}));
    QVERIFY(read.stopped);
}

// What the master reads is what the chip put on SDA, as a bus observer saw it.
void TestI2cMaster::readGivesTheBytesOnTheBus_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("reply");

    QTest::newRow("chip at 88.00 MHz") << true << "80 01 22 60 28 14 00 1E";
    QTest::newRow("no chip") << false << "FF FF FF FF FF FF FF FF";
}

void TestI2cMaster::readGivesTheBytesOnTheBus()
{
    QFETCH(bool, present);
    QFETCH(QString, reply);
    OpenBench bench;
    bench.lines.chip().setStations(Band::FM, {8800});
    powerUpForFm(bench);
    busWrite(bench.bus, {0x22, 0x20, 0x00, 0x22, 0x60, 0x00});
    bench.lines.DELAY(60);
    bench.lines.chip().setPresent(present);
    busWrite(bench.bus, {0x22, 0x22, 0x03});

    const std::vector<std::uint8_t> bytes = busRead(bench.bus, 0x23, 8);

    QCOMPARE(hex(bytes), reply);
    const I2cTransaction &read = bench.lines.transactions().back();
    QCOMPARE(read.address, VirtualSi4735::busAddress);
    QVERIFY(read.read);
    QCOMPARE(read.addressAcked, present);
    QCOMPARE(hex(read.bytes), reply);
}

// The probe's answer is the chip's acknowledge as it stood on SDA.
void TestI2cMaster::probeReadsTheAcknowledge_data()
{
    QTest::addColumn<ChipSetting>("chipSetting");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("acknowledged");

    const ChipSetting asItIs = [](VirtualSi4735 &) {};
    QTest::newRow("the chip's write address") << asItIs << 0x22 << true;
    QTest::newRow("its read address") << asItIs << 0x23 << true;
    QTest::newRow("another address") << asItIs << 0x60 << false;
    QTest::newRow("a chip that does not acknowledge")
        << ChipSetting([](VirtualSi4735 &chip) { chip.setAcknowledging(false); }) << 0x22 << false;
    QTest::newRow("absent") << ChipSetting([](VirtualSi4735 &chip) { chip.setPresent(false); }) << 0x22 << false;
}

void TestI2cMaster::probeReadsTheAcknowledge()
{
    QFETCH(ChipSetting, chipSetting);
    QFETCH(int, address);
    QFETCH(bool, acknowledged);
    OpenBench bench;
    chipSetting(bench.lines.chip());

    bench.bus.i2cStart();
    const bool answer = bench.bus.i2cOutAcknowledged(address);
    bench.bus.i2cStop();

    QCOMPARE(answer, acknowledged);
    QCOMPARE(bench.lines.transactions().back().addressAcked, acknowledged);
}

QTEST_APPLESS_MAIN(TestI2cMaster)
#include "test_i2c_master.moc"
