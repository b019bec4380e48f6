#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using Bytes = QList<int>;
Q_DECLARE_METATYPE(Bytes)

namespace {

Bytes bytesOf(const I2cTransaction &t)
{
    return Bytes(t.bytes.begin(), t.bytes.end());
}

// Each transaction as its address, direction and bytes: "11 write 20 00 22 60 00".
QStringList busTraffic(const SimBench &bench)
{
    QStringList traffic;
    for (const I2cTransaction &t : bench.transactions()) {
        QStringList bytes;
        for (std::uint8_t b : t.bytes)
            bytes << QString("%1").arg(b, 2, 16, QChar('0'));
        bytes.prepend(QString("%1 %2").arg(t.address, 2, 16, QChar('0')).arg(t.read ? "read" : "write"));
        traffic << bytes.join(' ');
    }
    return traffic;
}

}

// The buttons and the volume bar, clicked and typed into through the window
// on the simulated bench, and what reaches the bus.
class TunerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void powerUp_data();
    void powerUp();
    void powerUpIgnoresTheBox();
    void tuneFromBox_data();
    void tuneFromBox();
    void outOfRangeSendsNothing_data();
    void outOfRangeSendsNothing();
    void seekFromStationToStation();
    void seekReadsEightBytesAfterASecond();
    void absentChipShowsAllOnes();
    void unacknowledgedBytesChangeNothing();
    void noPortOpenStillRunsEverySequence();
    void volumeOnlyOnChange();

private:
    WindowOnBench &tool() { return *bench; }
    void type(QLineEdit *box, const QString &text);

    std::unique_ptr<WindowOnBench> bench;
};

void TunerTest::init()
{
    bench = std::make_unique<WindowOnBench>();
    bench->bench.chip().setStations(Band::FM, {9000, 10150});
    bench->bench.chip().setStations(Band::AM, {780});
    bench->open();
    bench->forget();
}

void TunerTest::cleanup()
{
    bench.reset();
}

void TunerTest::type(QLineEdit *box, const QString &text)
{
    box->clear();
    QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
}

void TunerTest::powerUp_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("traffic");
    QTest::addColumn<Band>("band");
    QTest::addColumn<int>("frequency");

    QTest::newRow("FM") << "Command1" << QStringList{"11 write 01 10 05", "11 write 20 00 22 60 00"} << Band::FM
                        << 8800;
    QTest::newRow("AM") << "Command3" << QStringList{"11 write 01 11 05", "11 write 40 00 02 25 00"} << Band::AM
                        << 549;
}

// Reset, a stop condition while the chip is held in reset, the power-up
// command, the waits, and the tune to the start frequency.
void TunerTest::powerUp()
{
    QFETCH(QString, button);
    QFETCH(QStringList, traffic);
    QFETCH(Band, band);
    QFETCH(int, frequency);

    QTest::mouseClick(tool().window->findChild<QPushButton *>(button), Qt::LeftButton);

    QCOMPARE(busTraffic(tool().bench), traffic);
    const QStringList steps{"TIMEINIT", "TXD", "DELAY 200", "DELAY 10", "DELAY 250", "DELAY 50"};
    QCOMPARE(tool().timeline(steps),
             (QStringList{"TIMEINIT", "TXD 1", "DELAY 200", "DELAY 10", "TXD 0", "DELAY 200", "DELAY 250", "DELAY 50"}));

    // The stop condition lies between the first wait and the 10 ms one.
    const auto &calls = tool().bench.calls();
    const std::vector<std::string> stop{"DTR 1", "DELAY 0.02", "RTS 0", "DELAY 0.02", "DTR 0", "DELAY 0.02"};
    QCOMPARE(std::vector<std::string>(calls.begin() + 3, calls.begin() + 9), stop);
    QCOMPARE(calls[9], "DELAY 10");

    QCOMPARE(tool().bench.chip().poweredUpFor(), std::optional<Band>(band));
    QCOMPARE(int(tool().bench.chip().frequency()), frequency);
    QCOMPARE(tool().window->Text3->text(), "8800");
    QCOMPARE(tool().window->Text4->text(), "549");
}

// A power-up tunes to its own start frequency and leaves the boxes as typed.
void TunerTest::powerUpIgnoresTheBox()
{
    type(tool().window->Text3, "9000");
    QTest::mouseClick(tool().window->Command1, Qt::LeftButton);
    QCOMPARE(busTraffic(tool().bench).last(), "11 write 20 00 22 60 00");
    QCOMPARE(tool().window->Text3->text(), "9000");
}

void TunerTest::tuneFromBox_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Bytes>("sent");

    const Bytes fm{0x20, 0x00};
    const Bytes am{0x40, 0x00};
    QTest::newRow("8800") << "Command2" << "8800" << fm + Bytes{0x22, 0x60, 0x00};
    QTest::newRow("AM 1000") << "Command5" << "1000" << am + Bytes{0x03, 0xE8, 0x00};
    QTest::newRow("blanks before, inside, after") << "Command2" << "  8 800 " << fm + Bytes{0x22, 0x60, 0x00};
    QTest::newRow("unit after the number") << "Command2" << "8800 MHz" << fm + Bytes{0x22, 0x60, 0x00};
    QTest::newRow("comma ends the number") << "Command2" << "88,5" << fm + Bytes{0x00, 0x58, 0x00};
    QTest::newRow("half to even, down") << "Command2" << "8800.5" << fm + Bytes{0x22, 0x60, 0x00};
    QTest::newRow("half to even, up") << "Command2" << "8801.5" << fm + Bytes{0x22, 0x62, 0x00};
    QTest::newRow("exponent") << "Command5" << "1E3" << am + Bytes{0x03, 0xE8, 0x00};
    QTest::newRow("hexadecimal") << "Command5" << "&H3E8" << am + Bytes{0x03, 0xE8, 0x00};
    QTest::newRow("empty") << "Command2" << "" << fm + Bytes{0x00, 0x00, 0x00};
    QTest::newRow("letters only") << "Command2" << "MHz" << fm + Bytes{0x00, 0x00, 0x00};
    QTest::newRow("-1") << "Command2" << "-1" << fm + Bytes{0x00, 0xFF, 0x00};
    QTest::newRow("-300") << "Command5" << "-300" << am + Bytes{0xFF, 0xD4, 0x00};
    QTest::newRow("100000 modulo 65536") << "Command2" << "100000" << fm + Bytes{0x86, 0xA0, 0x00};
    QTest::newRow("largest 32-bit") << "Command2" << "2147483647" << fm + Bytes{0xFF, 0xFF, 0x00};
    QTest::newRow("smallest 32-bit") << "Command2" << "-2147483648" << fm + Bytes{0x00, 0x00, 0x00};
}

// The tune buttons read their own box, send one command write, and leave
// the box as typed.
void TunerTest::tuneFromBox()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(Bytes, sent);

    const bool fm = button == "Command2";
    QLineEdit *box = fm ? tool().window->Text3 : tool().window->Text4;
    QLineEdit *other = fm ? tool().window->Text4 : tool().window->Text3;
    const QString otherText = other->text();
    type(box, text);

    QTest::mouseClick(tool().window->findChild<QPushButton *>(button), Qt::LeftButton);

    const auto &transactions = tool().bench.transactions();
    QCOMPARE(transactions.size(), 1u);
    QCOMPARE(int(transactions[0].address), 0x11);
    QVERIFY(!transactions[0].read);
    QVERIFY(transactions[0].stopped);
    QCOMPARE(bytesOf(transactions[0]), sent);
    QCOMPARE(box->text(), text);
    QCOMPARE(other->text(), otherText);
}

void TunerTest::outOfRangeSendsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("eleven digits") << "12345678901";
    QTest::newRow("just above 32 bits") << "2147483647.5";
    QTest::newRow("just below 32 bits") << "-2147483649";
    QTest::newRow("1E999") << "1E999";
    QTest::newRow("-1E999") << "-1E999";
}

// Nothing at all goes on the bus, so the chip cannot take half a command for a tune.
void TunerTest::outOfRangeSendsNothing()
{
    QFETCH(QString, text);
    type(tool().window->Text3, text);

    QTest::mouseClick(tool().window->Command2, Qt::LeftButton);

    QVERIFY(tool().bench.calls().empty());
    QCOMPARE(tool().window->Text3->text(), text);
}

// Each seek shows where the chip stopped in its own band's box only, and the
// band's tune button then tunes to what is shown. The chip covers 16 FM
// channels (60 ms each) or 12 AM channels (80 ms each) in the second's wait,
// so a click lands on a station within reach and otherwise shows where the
// status command cut the seek off; the next click goes on from there, until
// the seek halts at the band's top.
void TunerTest::seekFromStationToStation()
{
    I2C &w = *tool().window;
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    const QStringList fmStops{"8960", "9000", "9160", "9320", "9480", "9640", "9800", "9960", "10120",
                              "10150", "10310", "10470", "10630", "10790", "10790"};
    for (const QString &shown : fmStops) {
        QTest::mouseClick(w.Command4, Qt::LeftButton);
        QCOMPARE(w.Text3->text(), shown);
        QCOMPARE(w.Text4->text(), "549");
    }
    tool().forget();
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    QCOMPARE(busTraffic(tool().bench), QStringList{"11 write 20 00 2a 26 00"});

    QTest::mouseClick(w.Command3, Qt::LeftButton);
    for (const char *shown : {"660", "780"}) {
        QTest::mouseClick(w.Command6, Qt::LeftButton);
        QCOMPARE(w.Text4->text(), shown);
        QCOMPARE(w.Text3->text(), "10790");
    }
    tool().forget();
    QTest::mouseClick(w.Command5, Qt::LeftButton);
    QCOMPARE(busTraffic(tool().bench), QStringList{"11 write 40 00 03 0c 00"});
}

// Seek start, a second's wait, the status command and at once its reply:
// eight bytes, seven acknowledged by the master, the last not.
void TunerTest::seekReadsEightBytesAfterASecond()
{
    QTest::mouseClick(tool().window->Command1, Qt::LeftButton);
    tool().forget();

    QTest::mouseClick(tool().window->Command4, Qt::LeftButton);

    const auto &transactions = tool().bench.transactions();
    QCOMPARE(busTraffic(tool().bench).mid(0, 2), (QStringList{"11 write 21 08", "11 write 22 03"}));
    QCOMPARE(transactions.size(), 3u);
    const I2cTransaction &reply = transactions[2];
    QVERIFY(reply.read);
    QVERIFY(reply.addressAcked);
    QVERIFY(reply.stopped);
    QCOMPARE(reply.bytes.size(), 8u);
    QCOMPARE(reply.acks, (std::vector<bool>{true, true, true, true, true, true, true, false}));
    QCOMPARE(256 * reply.bytes[2] + reply.bytes[3], 8960); // 16 channels on, 9000 not yet reached

    // The only long wait falls between the seek command and the status command.
    QCOMPARE(tool().timeline({"DELAY 1000", "TIMEINIT", "TXD"}), QStringList{"DELAY 1000"});
    const auto &calls = tool().bench.calls();
    const auto wait = std::find(calls.begin(), calls.end(), "DELAY 1000");
    const std::vector<std::string> stopThenStart{"DTR 0", "DELAY 0.02", "DELAY 1000", "DTR 1", "DELAY 0.02", "RTS 1"};
    QCOMPARE(std::vector<std::string>(wait - 2, wait + 4), stopThenStart);
}

void TunerTest::absentChipShowsAllOnes()
{
    tool().bench.chip().setPresent(false);
    QTest::mouseClick(tool().window->Command6, Qt::LeftButton);
    QCOMPARE(tool().window->Text4->text(), "65535");
    QCOMPARE(tool().window->Text3->text(), "8800");
}

// Acknowledges are clocked, never evaluated: without them the master makes
// exactly the same calls and puts the same bytes on the bus.
void TunerTest::unacknowledgedBytesChangeNothing()
{
    auto run = [this](bool acknowledging) {
        tool().bench.chip().setAcknowledging(acknowledging);
        tool().window->HScroll1->setValue(63);
        tool().forget();
        QTest::mouseClick(tool().window->Command1, Qt::LeftButton);
        QTest::mouseClick(tool().window->Command2, Qt::LeftButton);
        tool().window->HScroll1->setValue(10);
        return std::pair(tool().bench.calls(), busTraffic(tool().bench));
    };
    const auto acknowledged = run(true);
    const auto unacknowledged = run(false);
    QCOMPARE(unacknowledged.first, acknowledged.first);
    QCOMPARE(unacknowledged.second, acknowledged.second);
    for (const I2cTransaction &t : tool().bench.transactions())
        QVERIFY(!t.addressAcked);
}

void TunerTest::noPortOpenStillRunsEverySequence()
{
    tool().bench.setOpener([](std::string_view) { return std::int16_t{0}; });
    QTest::mouseClick(tool().window->Option3, Qt::LeftButton);
    QVERIFY(!tool().bench.portOpen());
    tool().forget();

    I2C &w = *tool().window;
    for (QPushButton *button : {w.Command1, w.Command2, w.Command3, w.Command5, w.Command4, w.Command6})
        QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(w.HScroll1, Qt::Key_Left);

    const QStringList waits{"DELAY 200", "DELAY 1000"};
    QCOMPARE(tool().timeline(waits), (QStringList{"DELAY 200", "DELAY 200", "DELAY 200", "DELAY 200",
                                                   "DELAY 1000", "DELAY 1000"}));
    QVERIFY(std::count(tool().bench.calls().begin(), tool().bench.calls().end(), "CTS") == 2 * 64);
    QCOMPARE(w.Text3->text(), "65535");
    QCOMPARE(w.Text4->text(), "65535");
    QVERIFY(tool().bench.transactions().empty());
}

// The volume reaches the chip on a change of the bar alone: not at start-up,
// not with a power-up, once per change.
void TunerTest::volumeOnlyOnChange()
{
    WindowOnBench fresh;
    fresh.open();
    QTest::mouseClick(fresh.window->Command1, Qt::LeftButton);
    QTest::mouseClick(fresh.window->Command3, Qt::LeftButton);
    for (const I2cTransaction &t : fresh.bench.transactions())
        QVERIFY(t.bytes.empty() || t.bytes[0] != 0x12);
    QCOMPARE(fresh.bench.chip().volume(), 63);

    fresh.forget();
    QTest::keyClick(fresh.window->HScroll1, Qt::Key_Home);
    QCOMPARE(busTraffic(fresh.bench), QStringList{"11 write 12 00 40 00 00 00"});
    QCOMPARE(fresh.bench.chip().volume(), 0);
    QTest::keyClick(fresh.window->HScroll1, Qt::Key_End);
    QCOMPARE(busTraffic(fresh.bench).last(), "11 write 12 00 40 00 00 3f");
    QCOMPARE(fresh.bench.transactions().size(), 2u);
}

QTEST_MAIN(TunerTest)
#include "test_tuner.moc"
