// The virtual SI4735: its commands and replies, its reset, and its decoding
// of the bus checked against an independent I2C decoder reading the trace.

#include "i2c/i2c_master.h"
#include "sim/sim_bench.h"
#include "tests/bus_helpers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <functional>
#include <optional>

using LineStep = std::function<void(SimBench &)>;
Q_DECLARE_METATYPE(LineStep)

namespace {

constexpr std::int32_t writeAddress = 0x22;
constexpr std::int32_t readAddress = 0x23;

// A bench with its port open, the chip out of reset and a master on it.
struct ChipBench {
    SimBench lines;
    I2cMaster bus{lines};
    VirtualSi4735 &chip = lines.chip();

    ChipBench() { lines.OPENCOM("COM1:9600,N,8,1"); }

    // "01 10 05; 20 00 22 60 00": command writes, each one to the write address.
    void send(const QString &commands)
    {
        for (const QString &command : commands.split(u';', Qt::SkipEmptyParts)) {
            bus.i2cStart();
            bus.i2cOut(writeAddress);
            for (const QString &byte : command.split(u' ', Qt::SkipEmptyParts))
                bus.i2cOut(byte.toInt(nullptr, 16));
            bus.i2cStop();
        }
    }

    std::vector<std::uint8_t> reply(std::size_t count) { return busRead(bus, readAddress, count); }

    // The first eight bits of a command write by hand, up to the acknowledge clock.
    void clockAddressByte()
    {
        bus.i2cStart();
        clockBitsHoldingTheLast(writeAddress);
        lines.RTS(1);
        lines.DTR(0);
    }

    // A byte's eight bits by hand, from SCL low, most significant first; SCL
    // is left high on the last bit, before the acknowledge clock.
    void clockBitsHoldingTheLast(std::int32_t byte)
    {
        for (int bit = 7; bit >= 0; --bit) {
            lines.RTS(1);
            lines.DTR((byte >> bit & 1) ? 0 : 1);
            lines.RTS(0);
        }
    }
};

QString bandName(std::optional<Band> band)
{
    if (!band)
        return QStringLiteral("none");
    return *band == Band::FM ? QStringLiteral("FM") : QStringLiteral("AM");
}

// Reads the annotations of sigrok's I2C decoder ("i2c-1: Address write: 11")
// back into transactions. Gives nothing if a line is not understood.
std::optional<std::vector<I2cTransaction>> transactionsFromSigrok(const QString &annotations)
{
    std::vector<I2cTransaction> transactions;
    std::optional<I2cTransaction> open;
    auto end = [&] {
        if (open)
            transactions.push_back(*open);
        open.reset();
    };
    for (QString line : annotations.split(u'\n', Qt::SkipEmptyParts)) {
        line.remove(QStringLiteral("i2c-1: "));
        const QString value = line.section(QStringLiteral(": "), 1);
        if (line.startsWith(u"Start")) {
            end();
            open = I2cTransaction{};
        } else if (open && line == u"Stop") {
            open->stopped = true;
            end();
        } else if (open && line.startsWith(u"Address ")) {
            open->address = static_cast<std::uint8_t>(value.toUInt(nullptr, 16));
            open->read = line.startsWith(u"Address read");
        } else if (open && line.startsWith(u"Data ")) {
            open->bytes.push_back(static_cast<std::uint8_t>(value.toUInt(nullptr, 16)));
        } else if (open && (line == u"ACK" || line == u"NACK")) {
            if (open->acks.size() < open->bytes.size())
                open->acks.push_back(line == u"ACK");
            else
                open->addressAcked = line == u"ACK";
        } else if (line != u"Write" && line != u"Read") { // the direction bit, said again
            return std::nullopt;
        }
    }
    end();
    return transactions;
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
    void chipInResetOnlyWatches();
    void resetPowersDownAndLetsGoOfSda();
    void resetDropsTheTransactionInProgress();
    void byteCutOffBeforeItsAcknowledgeIsNotAcknowledged_data();
    void byteCutOffBeforeItsAcknowledgeIsNotAcknowledged();
    void decodingAgreesWithAnIndependentDecoder();
};

// The status byte answers the last command: 80 clear to send, C0 with the
// error bit for a command refused, which then changed nothing.
void TestVirtualChip::commandsChangeTheChip_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("band");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("status");

    QTest::newRow("FM power-up") << "01 10 05" << "FM" << 8750 << 63 << "80";
    QTest::newRow("AM power-up") << "01 11 05" << "AM" << 520 << 63 << "80";
    QTest::newRow("power-up for neither band") << "01 12 05" << "none" << 0 << 63 << "C0";
    QTest::newRow("second power-up") << "01 10 05; 01 11 05" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("FM tune 88.00 MHz") << "01 10 05; 20 00 22 60 00" << "FM" << 8800 << 63 << "80";
    QTest::newRow("AM tune 549 kHz") << "01 11 05; 40 00 02 25 00" << "AM" << 549 << 63 << "80";
    QTest::newRow("FM tune band top") << "01 10 05; 20 00 2A 30 00" << "FM" << 10800 << 63 << "80";
    QTest::newRow("FM tune above band") << "01 10 05; 20 00 2A 31 00" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("AM tune below band") << "01 11 05; 40 00 02 07 00" << "AM" << 520 << 63 << "C0";
    QTest::newRow("AM tune to FM chip") << "01 10 05; 40 00 02 25 00" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("FM tune to AM chip") << "01 11 05; 20 00 22 60 00" << "AM" << 520 << 63 << "C0";
    QTest::newRow("tune before power-up") << "20 00 22 60 00" << "none" << 0 << 63 << "C0";
    QTest::newRow("tune cut short") << "01 10 05; 20 00 22" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("FM seek on AM chip") << "01 11 05; 21 08" << "AM" << 520 << 63 << "C0";
    QTest::newRow("volume 20") << "01 10 05; 12 00 40 00 00 14" << "FM" << 8750 << 20 << "80";
    QTest::newRow("volume 0") << "01 11 05; 12 00 40 00 00 00" << "AM" << 520 << 0 << "80";
    QTest::newRow("volume 64") << "01 10 05; 12 00 40 00 00 40" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("volume 256") << "01 10 05; 12 00 40 00 01 00" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("another property") << "01 10 05; 12 00 40 01 00 14" << "FM" << 8750 << 63 << "C0";
    QTest::newRow("volume before power-up") << "12 00 40 00 00 14" << "none" << 0 << 63 << "C0";
    QTest::newRow("unknown command") << "01 10 05; 99 00" << "FM" << 8750 << 63 << "C0";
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

// Seek argument 08 seeks up, 0C up with wrap, 00 down. The flags byte of the
// tune status says 01 for a valid channel, 80 for the band limit reached.
void TestVirtualChip::seekStopsAtTheNextStationOrTheBandEdge_data()
{
    QTest::addColumn<QString>("commands"); // power-up, tune, seek
    QTest::addColumn<QList<int>>("stations");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QString>("flags");

    const QList<int> fm{9470, 8930};
    const QList<int> am{612, 1188};
    QTest::newRow("FM up to the next station") << "01 10 05; 20 00 22 60 00; 21 08" << fm << 8930 << "01";
    QTest::newRow("FM up past a station it is on") << "01 10 05; 20 00 22 E2 00; 21 08" << fm << 9470 << "01";
    QTest::newRow("FM up halts at the band top") << "01 10 05; 20 00 24 FE 00; 21 08" << fm << 10800 << "80";
    QTest::newRow("FM up wraps to the lowest") << "01 10 05; 20 00 24 FE 00; 21 0C" << fm << 8930 << "01";
    QTest::newRow("FM wrap with no station stays") << "01 10 05; 20 00 22 60 00; 21 0C" << QList<int>{} << 8800
                                                   << "80";
    QTest::newRow("FM down to the station below") << "01 10 05; 20 00 24 FE 00; 21 00" << fm << 8930 << "01";
    QTest::newRow("FM down halts at the band bottom") << "01 10 05; 20 00 22 60 00; 21 00" << fm << 8750 << "80";
    QTest::newRow("FM station outside the band") << "01 10 05; 20 00 22 60 00; 21 08" << QList<int>{11000}
                                                  << 10800 << "80";
    QTest::newRow("AM up to the next station") << "01 11 05; 40 00 02 25 00; 41 08" << am << 612 << "01";
    QTest::newRow("AM up halts at the band top") << "01 11 05; 40 00 04 A4 00; 41 08" << am << 1710 << "80";
    QTest::newRow("tune after a halt clears the limit")
        << "01 10 05; 21 00; 20 00 22 60 00" << fm << 8800 << "00";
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

    QCOMPARE(bench.chip.frequency(), frequency);
    QCOMPARE(reply[2] * 256 + reply[3], frequency);
    QCOMPARE(hex({reply[1]}), flags);
}

// Status, flags, frequency high and low, signal strength, SNR, and two bytes
// of antenna tuning.
void TestVirtualChip::tuneStatusReply_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("reply");

    QTest::newRow("FM on a station") << "01 10 05; 20 00 22 60 00; 22 03" << "81 01 22 60 28 14 00 1E";
    QTest::newRow("FM between stations") << "01 10 05; 20 00 22 6A 00; 22 03" << "81 00 22 6A 06 01 00 1E";
    QTest::newRow("FM halted at the top") << "01 10 05; 20 00 29 CC 00; 21 08; 22 03" << "81 80 2A 30 06 01 00 1E";
    QTest::newRow("AM on a station") << "01 11 05; 40 00 02 25 00; 42 03" << "81 01 02 25 28 14 00 9C";
    QTest::newRow("AM status from FM chip") << "01 10 05; 42 03" << "C0 00 00 00 00 00 00 00";
    QTest::newRow("before power-up") << "22 03" << "C0 00 00 00 00 00 00 00";
}

void TestVirtualChip::tuneStatusReply()
{
    QFETCH(QString, commands);
    QFETCH(QString, reply);
    ChipBench bench;
    bench.chip.setStations(Band::FM, {8800});
    bench.chip.setStations(Band::AM, {549});

    bench.send(commands);

    QCOMPARE(hex(bench.reply(8)), reply);
    QCOMPARE(hex(bench.reply(8)), reply); // every read starts over at the status byte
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
    bench.send("01 10 05; 20 00 22 60 00; 12 00 40 00 00 14");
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
    bench.send("01 10 05; 20 00 22 60 00; 21 08; 22 03");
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

    QProcess sigrok;
    sigrok.start(QStringLiteral("sigrok-cli"),
                 {"-I", "vcd", "-i", trace, "-P", "i2c:scl=SCL:sda=SDA", "-A",
                  "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write"});
    QVERIFY2(sigrok.waitForStarted(), "sigrok-cli is missing: scripts/test installs it");
    QVERIFY(sigrok.waitForFinished(120'000));
    QCOMPARE(sigrok.exitCode(), 0);
    const QString annotations = QString::fromUtf8(sigrok.readAllStandardOutput());

    const auto decoded = transactionsFromSigrok(annotations);
    QVERIFY2(decoded, qPrintable(annotations));
    QCOMPARE(bench.lines.transactions().size(), std::size_t{7});
    QCOMPARE(*decoded, bench.lines.transactions());
}

QTEST_APPLESS_MAIN(TestVirtualChip)
#include "test_virtual_chip.moc"
