#include "port/console_devices.h"
#include "port/port_settings.h"

#include <QTest>

#include <sstream>
#include <sys/sysmacros.h>

using DeviceNumbers = std::vector<dev_t>;

class TestPortSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsTextNamesOnePort_data();
    void settingsTextNamesOnePort();
    void consoleListGivesDeviceNumbers_data();
    void consoleListGivesDeviceNumbers();
};

// -1: refused.
void TestPortSettings::settingsTextNamesOnePort_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("index");

    QTest::newRow("COM1") << QByteArray("COM1:9600,N,8,1") << 0;
    QTest::newRow("COM2") << QByteArray("COM2:9600,N,8,1") << 1;
    QTest::newRow("COM3") << QByteArray("COM3:9600,N,8,1") << 2;
    QTest::newRow("COM4") << QByteArray("COM4:9600,N,8,1") << 3;

    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("COM0") << QByteArray("COM0:9600,N,8,1") << -1;
    QTest::newRow("COM5") << QByteArray("COM5:9600,N,8,1") << -1;
    QTest::newRow("COM10") << QByteArray("COM10:9600,N,8,1") << -1;
    // One spelling only, the one the window passes.
    QTest::newRow("lower case") << QByteArray("com2:9600,N,8,1") << -1;
    QTest::newRow("name alone") << QByteArray("COM2") << -1;
    QTest::newRow("name and colon") << QByteArray("COM2:") << -1;
    QTest::newRow("two stop bits") << QByteArray("COM2:9600,N,8,2") << -1;
    QTest::newRow("even parity") << QByteArray("COM2:9600,E,8,1") << -1;
    QTest::newRow("seven data bits") << QByteArray("COM2:9600,N,7,1") << -1;
    QTest::newRow("other rate") << QByteArray("COM2:19200,N,8,1") << -1;
    QTest::newRow("trailing blank") << QByteArray("COM2:9600,N,8,1 ") << -1;
    QTest::newRow("leading blank") << QByteArray(" COM2:9600,N,8,1") << -1;
    QTest::newRow("junk inside") << QByteArray("COM2:96x0,N,8,1") << -1;
    QTest::newRow("blank inside") << QByteArray("COM2: 9600,N,8,1") << -1;
    QTest::newRow("junk after") << QByteArray("COM2:9600,N,8,1,X") << -1;
    QTest::newRow("letter for number") << QByteArray("COMX:9600,N,8,1") << -1;
    QTest::newRow("sign for number") << QByteArray("COM-:9600,N,8,1") << -1;
    QTest::newRow("device path") << QByteArray("/dev/serial0") << -1;
}

void TestPortSettings::settingsTextNamesOnePort()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, index);

    const auto found = comPortIndex(settings.toStdString());
    QCOMPARE(found ? static_cast<int>(*found) : -1, index);
}

void TestPortSettings::consoleListGivesDeviceNumbers_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<DeviceNumbers>("devices");

    QTest::newRow("serial console") << QByteArray("ttyS0                -W- (EC  p a)    4:64\n")
                                    << DeviceNumbers{makedev(4, 64)};
    QTest::newRow("two consoles, no final newline")
        << QByteArray("tty0                 -WU (E  p  )    4:1\n"
                      "ttyUSB0              -W- (E  p  )  188:0")
        << DeviceNumbers{makedev(4, 1), makedev(188, 0)};
    QTest::newRow("trailing blanks") << QByteArray("ttyS1 -W- (EC p a) 4:65   \n")
                                     << DeviceNumbers{makedev(4, 65)};
    QTest::newRow("large numbers") << QByteArray("ttyX -W- (E) 511:1048575\n")
                                   << DeviceNumbers{makedev(511, 1048575)};
    QTest::newRow("empty") << QByteArray("") << DeviceNumbers{};
    QTest::newRow("malformed lines skipped")
        << QByteArray("\n"
                      "ttyS0 -W- (EC p a)\n"
                      "ttyS0 -W- (EC p a) 4:\n"
                      "ttyS0 -W- (EC p a) :64\n"
                      "ttyS0 -W- (EC p a) 4:64x\n"
                      "ttyS0 -W- (EC p a) -4:64\n"
                      "ttyS0 -W- (EC p a) 4:64 extra\n"
                      "ttyS2 -W- (EC p a) 4:66\n")
        << DeviceNumbers{makedev(4, 66)};
}

void TestPortSettings::consoleListGivesDeviceNumbers()
{
    QFETCH(QByteArray, list);
    QFETCH(DeviceNumbers, devices);

    std::istringstream text(list.toStdString());
    QCOMPARE(parseConsoleDevices(text), devices);
}

QTEST_APPLESS_MAIN(TestPortSettings)
#include "test_port_settings.moc"
