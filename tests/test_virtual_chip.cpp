// The virtual SI4735: its commands and replies, its reset, and its decoding
// of the bus checked against an independent I2C decoder reading the trace.

#include "i2c/i2c_master.h"
#include "sim/sim_bench.h"
#include "tests/bus_helpers.h"
#include "tests/chip_bench.h"
#include "tests/sigrok_i2c.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <functional>
#include <optional>

using LineStep = std::function<void(SimBench &)>;
Q_DECLARE_METATYPE(LineStep)

namespace {

QString bandName(std::optional<Band> band)
{
    if (!band)
        return QStringLiteral("none");
    return *band == Band::FM ? QStringLiteral("FM") : QStringLiteral("AM");
}

}

class TestVirtualChip : public QObject {
    Q_OBJECT

private slots:
    void commandsChangeTheChip_data();
    void commandsChangeTheChip();
    void seekStopsAtTheNextStationOrTheBandEdge_data();
    void seekStopsAtTheNextStationOrTheBandEdge();
    void tuneStatusReply_data();
    void tuneStatusReply();
    void revisionQuery_data();
    void revisionQuery();
    void chipInResetOnlyWatches();
    void resetPowersDownAndLetsGoOfSda();
    void resetDropsTheTransactionInProgress();
    void byteCutOffBeforeItsAcknowledgeIsNotAcknowledged_data();
    void byteCutOffBeforeItsAcknowledgeIsNotAcknowledged();
    void decodingAgreesWithAnIndependentDecoder();
};

// The status byte, read at once after the last command: 80 clear to send, C0
// with the error bit for a command refused, which then changed nothing, and 00
// while the chip is still busy with the command before (110 ms for the
// power-up, 10 ms for a set-property), which drops the new one unseen. A
// powered-down chip drops every command but the power-up the same way.
void TestVirtualChip::commandsChangeTheChip_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("band");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("status");

    QTest::newRow("FM power-up, still busy") << "01 10 05" << "FM" << 8750 << 63 << "00";
    QTest::newRow("FM power-up done after 110 ms") << "01 10 05; +110" << "FM" << 8750 << 63 << "80";
    QTest::newRow("AM power-up") << "01 11 05; +110" << "AM" << 520 << 63 << "80";
    QTest::newRow("power-up for neither band") << "01 12 05" << "none" << 0 << 63 << "C0";
    QTest::newRow("second power-up") << "01 10 05; +110; 01 11 05" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("FM tune 88.00 MHz") << "01 10 05; +110; 20 00 22 60 00" << "FM" << 8800 << 63 << "80";
    QTest::newRow("tune 100 ms after power-up is dropped") << "01 10 05; +100; 20 00 22 60 00" << "FM" << 8750
                                                            << 63 << "00";
    QTest::newRow("AM tune 549 kHz") << "01 11 05; +110; 40 00 02 25 00" << "AM" << 549 << 63 << "80";
    QTest::newRow("FM tune band top") << "01 10 05; +110; 20 00 2A 30 00" << "FM" << 10800 << 63 << "80";
    QTest::newRow("FM tune above band") << "01 10 05; +110; 20 00 2A 31 00" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("AM tune below band") << "01 11 05; +110; 40 00 02 07 00" << "AM" << 520 << 63 << "C0";
    QTest::newRow("AM tune to FM chip") << "01 10 05; +110; 40 00 02 25 00" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("FM tune to AM chip") << "01 11 05; +110; 20 00 22 60 00" << "AM" << 520 << 63 << "C0";
    QTest::newRow("tune before power-up") << "20 00 22 60 00" << "none" << 0 << 63 << "80";
    QTest::newRow("tune cut short") << "01 10 05; +110; 20 00 22" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("FM seek on AM chip") << "01 11 05; +110; 21 08" << "AM" << 520 << 63 << "C0";
    QTest::newRow("volume 20") << "01 10 05; +110; 12 00 40 00 00 14" << "FM" << 8750 << 20 << "00";
    QTest::newRow("volume done after 10 ms") << "01 10 05; +110; 12 00 40 00 00 14; +10" << "FM" << 8750 << 20
                                              << "80";
    QTest::newRow("second volume too soon") << "01 10 05; +110; 12 00 40 00 00 14; 12 00 40 00 00 05" << "FM"
                                             << 8750 << 20 << "00";
    QTest::newRow("volume 0") << "01 11 05; +110; 12 00 40 00 00 00; +10" << "AM" << 520 << 0 << "80";
    QTest::newRow("volume 64") << "01 10 05; +110; 12 00 40 00 00 40" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("volume 256") << "01 10 05; +110; 12 00 40 00 01 00" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("another property") << "01 10 05; +110; 12 00 40 01 00 14" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("volume before power-up") << "12 00 40 00 00 14" << "none" << 0 << 63 << "80";
    QTest::newRow("unknown command") << "01 10 05; +110; 99 00" << "FM" << 8750 << 63 << "C0";
}

void TestVirtualChip::commandsChangeTheChip()
{
    QFETCH(QString, commands);
    QFETCH(QString, band);
    QFETCH(int, frequency);
    QFETCH(int, volume);
    QFETCH(QString, status);
    ChipBench bench;

    bench.send(commands);

    QCOMPARE(bandName(bench.chip.poweredUpFor()), band);
    QCOMPARE(bench.chip.frequency(), frequency);
    QCOMPARE(bench.chip.volume(), volume);
    QCOMPARE(hex(bench.reply(1)), status);
}

// A seek steps one channel of the raster (100 kHz FM, 10 kHz AM, counted from
// the band's bottom) every 60 ms in FM and 80 ms in AM, and the tune-status
// command with its cancel bit (22 03, 42 03) stops it where it stands. Seek
// argument 08 seeks up, 0C up with wrap, 00 down. In the flags byte 01 is a
// valid channel, 80 the band limit reached; a seek cut off has neither.
void TestVirtualChip::seekStopsAtTheNextStationOrTheBandEdge_data()
{
    QTest::addColumn<QString>("commands"); // power-up, tune, seek, the wait
    QTest::addColumn<QList<int>>("stations");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QString>("flags");

    const QList<int> fm{9470, 8860};
    const QList<int> am{560, 1500};
    const QString fmAt8800 = "01 10 05; +110; 20 00 22 60 00; +60; ";
    const QString amAt549 = "01 11 05; +110; 40 00 02 25 00; +80; ";
    QTest::newRow("FM lands on a station 6 channels up") << fmAt8800 + "21 08; +1000" << fm << 8860 << "01";
    QTest::newRow("FM station not yet reached") << fmAt8800 + "21 08; +300" << fm << 8850 << "00";
    QTest::newRow("FM cut off after 16 channels") << fmAt8800 + "21 08; +1000" << QList<int>{9470} << 8960 << "00";
    QTest::newRow("FM from a station to the next") << "01 10 05; +110; 20 00 24 FE 00; +60; 21 08; +1000"
                                                    << QList<int>{9470, 9500} << 9500 << "01";
    QTest::newRow("FM halts at the seek band's top") << "01 10 05; +110; 20 00 29 CC 00; +60; 21 08; +1000" << fm
                                                      << 10790 << "80";
    QTest::newRow("FM at the top stays there") << "01 10 05; +110; 20 00 2A 26 00; +60; 21 08" << fm << 10790
                                                << "80";
    QTest::newRow("FM up wraps round to a station") << "01 10 05; +110; 20 00 29 CC 00; +60; 21 0C; +2000" << fm
                                                     << 8860 << "01";
    QTest::newRow("FM wrap with no station comes back") << fmAt8800 + "21 0C; +13000" << QList<int>{} << 8800
                                                        << "80";
    QTest::newRow("FM down to the station below") << "01 10 05; +110; 20 00 23 28 00; +60; 21 00; +1000" << fm
                                                   << 8860 << "01";
    QTest::newRow("FM down halts at the band bottom") << fmAt8800 + "21 00; +1000" << fm << 8750 << "80";
    QTest::newRow("FM station outside the band") << fmAt8800 + "21 08; +20000" << QList<int>{11000} << 10790
                                                 << "80";
    QTest::newRow("AM steps onto the raster") << amAt549 + "41 08; +1000" << am << 560 << "01";
    QTest::newRow("AM cut off after 12 channels") << "01 11 05; +110; 40 00 02 30 00; +80; 41 08; +1000" << am
                                                  << 680 << "00";
    QTest::newRow("AM halts at the band top") << "01 11 05; +110; 40 00 06 40 00; +80; 41 08; +1000" << am << 1710
                                              << "80";
}

void TestVirtualChip::seekStopsAtTheNextStationOrTheBandEdge()
{
    QFETCH(QString, commands);
    QFETCH(QList<int>, stations);
    QFETCH(int, frequency);
    QFETCH(QString, flags);
    ChipBench bench;
    const std::vector<std::uint16_t> list(stations.begin(), stations.end());
    bench.chip.setStations(Band::FM, list);
    bench.chip.setStations(Band::AM, list);

    bench.send(commands);
    bench.send(bench.chip.poweredUpFor() == Band::FM ? "22 03" : "42 03");
    const std::vector<std::uint8_t> reply = bench.reply(8);

    QCOMPARE(reply[2] * 256 + reply[3], frequency);
    QCOMPARE(hex({reply[1]}), flags);
    bench.send("+1000"); // cancelled or done, the chip stays where it stopped
    QCOMPARE(bench.chip.frequency(), frequency);
}

// Status, flags, frequency high and low, signal strength, SNR, and two bytes
// of antenna tuning. The status byte is read live: clear-to-send, and the
// seek/tune-complete bit once a tune (60 ms) or seek is over or cancelled,
// until a tune-status command with bit 0 acknowledges it.
void TestVirtualChip::tuneStatusReply_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("readAgain");

    const QString fmTune = "01 10 05; +110; 20 00 22 60 00; ";
    QTest::newRow("FM tune under way") << fmTune + "22 00" << "80 00 22 60 28 14 00 1E" << "81";
    QTest::newRow("FM tuned to a station") << fmTune + "+60; 22 00" << "81 01 22 60 28 14 00 1E" << "81";
    QTest::newRow("complete, acknowledged") << fmTune + "+60; 22 01" << "80 01 22 60 28 14 00 1E" << "80";
    QTest::newRow("FM between stations") << "01 10 05; +110; 20 00 22 6A 00; +60; 22 01"
                                         << "80 00 22 6A 06 01 00 1E" << "80";
    QTest::newRow("seek under way") << fmTune + "+60; 22 01; 21 08; +500; 22 00" << "80 00 22 B0 06 01 00 1E"
                                    << "80";
    QTest::newRow("seek cancelled") << fmTune + "+60; 22 01; 21 08; +500; 22 02" << "81 00 22 B0 06 01 00 1E"
                                    << "81";
    QTest::newRow("FM halted at the top") << "01 10 05; +110; 20 00 29 CC 00; +60; 21 08; +1000; 22 00"
                                          << "81 80 2A 26 06 01 00 1E" << "81";
    QTest::newRow("AM on a station") << "01 11 05; +110; 40 00 02 25 00; +80; 42 00" << "81 01 02 25 28 14 00 9C"
                                     << "81";
    QTest::newRow("AM status from FM chip") << "01 10 05; +110; 42 03" << "C0 00 00 00 00 00 00 00" << "C0";
    QTest::newRow("before power-up, nothing behind the status") << "22 03" << "80 00 00 00 00 00 00 00" << "80";
}

void TestVirtualChip::tuneStatusReply()
{
    QFETCH(QString, commands);
    QFETCH(QString, reply);
    QFETCH(QString, readAgain);
    ChipBench bench;
    bench.chip.setStations(Band::FM, {8800});
    bench.chip.setStations(Band::AM, {549});

    bench.send(commands);

    QCOMPARE(hex(bench.reply(8)), reply);
    bench.send("+1000");
    QCOMPARE(hex(bench.reply(1)), readAgain); // every read starts over at the status byte
}

// The revision query answers a powered-up chip with nine bytes: status, part
// number 0x23 (35, an SI4735), firmware 6.0, patch 0000, component 6.0 and
// chip revision D, the digits and the letter in ASCII.
void TestVirtualChip::revisionQuery_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("reply");

    QTest::newRow("powered up") << "01 10 05; +110; 10" << "80 23 36 30 00 00 36 30 44";
    QTest::newRow("powered down, nothing behind the status") << "10" << "80 00 00 00 00 00 00 00 00";
    QTest::newRow("during the power-up") << "01 10 05; +50; 10" << "00 00 00 00 00 00 00 00 00";
}

void TestVirtualChip::revisionQuery()
{
    QFETCH(QString, commands);
    QFETCH(QString, reply);
    ChipBench bench;

    bench.send(commands);

    QCOMPARE(hex(bench.reply(9)), reply);
}

// Held in reset the chip still decodes what passes, but neither acknowledges
// nor carries anything out.
void TestVirtualChip::chipInResetOnlyWatches()
{
    ChipBench bench;
    bench.lines.TXD(1);

    bench.send("01 10 05");

    QVERIFY(bench.chip.inReset());
    QCOMPARE(describe(bench.lines.transactions()), QStringList{"S 11W- 01- 10- 05- P"});
    QCOMPARE(bandName(bench.chip.poweredUpFor()), QStringLiteral("none"));
}

void TestVirtualChip::resetPowersDownAndLetsGoOfSda()
{
    ChipBench bench;
    bench.send("01 10 05; +110; 20 00 22 60 00; +60; 12 00 40 00 00 14");
    bench.clockAddressByte();
    QCOMPARE(bench.lines.CTS(), 1); // the chip acknowledges, pulling SDA low

    bench.lines.TXD(1);

    QCOMPARE(bench.lines.CTS(), 0);
    QVERIFY(bench.chip.inReset());
    QCOMPARE(bandName(bench.chip.poweredUpFor()), QStringLiteral("none"));
    QCOMPARE(bench.chip.frequency(), 0);
    QCOMPARE(bench.chip.volume(), 63);
}

// A power-up command split by a reset pulse is not carried out: the chip
// starts over at the next start condition.
void TestVirtualChip::resetDropsTheTransactionInProgress()
{
    ChipBench bench;
    bench.bus.i2cStart();
    bench.bus.i2cOut(writeAddress);
    bench.bus.i2cOut(0x01);
    bench.lines.TXD(1);
    bench.lines.TXD(0);
    bench.bus.i2cOut(0x10);
    bench.bus.i2cOut(0x05);
    bench.bus.i2cStop();

    QCOMPARE(bandName(bench.chip.poweredUpFor()), QStringLiteral("none"));
    QCOMPARE(describe(bench.lines.transactions()), QStringList{"S 11W+ 01+"});

    bench.send("01 10 05");
    QCOMPARE(bandName(bench.chip.poweredUpFor()), QStringLiteral("FM"));
}

// A stop, a start or a reset while SCL is still high on a byte's last bit
// ends the transaction before the byte's acknowledge clock.
void TestVirtualChip::byteCutOffBeforeItsAcknowledgeIsNotAcknowledged_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<LineStep>("cutIn");
    QTest::addColumn<QString>("listed");

    QTest::newRow("stop") << 0x10 << LineStep([](SimBench &b) { b.DTR(0); }) << "S 11W+ 10- P";
    QTest::newRow("repeated start") << 0x11 << LineStep([](SimBench &b) { b.DTR(1); }) << "S 11W+ 11-";
    QTest::newRow("reset") << 0x10 << LineStep([](SimBench &b) { b.TXD(1); }) << "S 11W+ 10-";
}

void TestVirtualChip::byteCutOffBeforeItsAcknowledgeIsNotAcknowledged()
{
    QFETCH(int, byte);
    QFETCH(LineStep, cutIn);
    QFETCH(QString, listed);
    ChipBench bench;
    bench.bus.i2cStart();
    bench.bus.i2cOut(writeAddress);
    bench.clockBitsHoldingTheLast(byte);

    cutIn(bench.lines);

    const std::vector<I2cTransaction> &transactions = bench.lines.transactions();
    QCOMPARE(transactions.size(), std::size_t{1});
    QCOMPARE(transactions[0].acks.size(), transactions[0].bytes.size());
    QCOMPARE(describe(transactions[0]), listed);
}

// sigrok's I2C decoder reads the bench's trace of SDA and SCL and must find
// the same starts, bytes, acknowledges and stops as the chip did.
void TestVirtualChip::decodingAgreesWithAnIndependentDecoder()
{
    ChipBench bench;
    bench.chip.setStations(Band::FM, {8930});
    bench.send("01 10 05; +110; 20 00 22 60 00; +60; 21 08; +1000; 22 03");
    bench.reply(8);
    busWrite(bench.bus, {0x60, 0x12, 0x34}); // nobody there
    busRead(bench.bus, 0xA1, 2);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString trace = directory.filePath(QStringLiteral("bus.vcd"));
    {
        std::ofstream file(trace.toStdString());
        bench.lines.writeVcd(file);
    }

    const I2cDecoding decoded = decodeI2c(trace, QStringLiteral("SCL"), QStringLiteral("SDA"));

    QVERIFY2(decoded.transactions, qPrintable(decoded.said));
    QCOMPARE(bench.lines.transactions().size(), std::size_t{7});
    QCOMPARE(*decoded.transactions, bench.lines.transactions());
}

QTEST_APPLESS_MAIN(TestVirtualChip)
#include "test_virtual_chip.moc"
