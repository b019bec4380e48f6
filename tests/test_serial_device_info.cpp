/*
 * Checks that describeSerialDevice, given a sysfs root and a device number, tells what kind of tty
 * lies behind that number, its driver and USB identity, how its CTS reads are answered and its
 * report interval, and that freshCtsWait turns the read mode and interval into a wait.
 * initTestCase builds one fake sysfs tree before any row runs, and every row of the first test
 * reads that shared tree. The wait test needs no tree: it fills a SerialDeviceInfo by hand.
 */
#include "fake_sysfs.h"
#include "port/serial_device_info.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/sysmacros.h>

using namespace std::chrono_literals;

// QTest columns and QFETCH need these enum types registered as metatypes.
Q_DECLARE_METATYPE(SerialKind)
Q_DECLARE_METATYPE(CtsReads)

namespace {

// Device numbers the fake tree gives its ttys; no real device is involved.
const dev_t pnpUart = makedev(4, 64);
const dev_t serialBaseUart = makedev(4, 68);
const dev_t emptySlot = makedev(4, 65);
const dev_t ch341 = makedev(188, 0);
const dev_t ftdi = makedev(188, 1);
const dev_t unknownDriver = makedev(188, 2);
const dev_t ch341WithoutEndpoint = makedev(188, 3);
const dev_t acmFullSpeed = makedev(166, 0);
const dev_t acmHighSpeed = makedev(166, 1);
// Added under the mem class rather than as a tty, so it is expected as NotTty.
const dev_t null = makedev(1, 3);
// Never added to the tree, so nothing in sysfs names it and its kind is None.
const dev_t unlisted = makedev(136, 7);

}

// The hardware behind a tty as sysfs shows it, and the wait that keeps CTS
// reads fresh on it.
class TestSerialDeviceInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void describesTheHardwareBehindATty_data();
    void describesTheHardwareBehindATty();
    void freshCtsWait_data();
    void freshCtsWait();

private:
    // Lives as long as the test object, so the tree stays on disk for every row and is removed
    // only at the end.
    QTemporaryDir tree;
};

void TestSerialDeviceInfo::initTestCase()
{
    QVERIFY(tree.isValid());
    // The files written here stay in tree after sysfs goes out of scope, which the later rows rely
    // on.
    FakeSysfs sysfs(tree.path().toStdString());
    sysfs.addBuiltInUart("ttyS0", pnpUart);
    sysfs.addBuiltInUartOnSerialBase("ttyS4", serialBaseUart);
    sysfs.addPlaceholderSlot("ttyS1", emptySlot);
    sysfs.addUsbSerial("ttyUSB0", ch341, "ch341-uart", "1ms");
    sysfs.addUsbSerial("ttyUSB1", ftdi, "ftdi_sio", "");
    sysfs.addUsbSerial("ttyUSB2", unknownDriver, "mos7840", "2ms");
    // An empty interval string leaves this adapter without its endpoint's interval.
    sysfs.addUsbSerial("ttyUSB3", ch341WithoutEndpoint, "ch341-uart", "");
    sysfs.addUsbAcm("ttyACM0", acmFullSpeed, "16ms");
    sysfs.addUsbAcm("ttyACM1", acmHighSpeed, "125us");
    sysfs.addOtherClass(null, "mem");
}

void TestSerialDeviceInfo::describesTheHardwareBehindATty_data()
{
    QTest::addColumn<dev_t>("device");
    QTest::addColumn<SerialKind>("kind");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("vendorProduct");
    QTest::addColumn<CtsReads>("ctsReads");
    QTest::addColumn<bool>("ctsAlwaysOn");
    // A std::optional on the info side, so its absence is compared as -1.
    QTest::addColumn<qint64>("intervalMicroseconds"); // -1: none found

    QTest::newRow("8250 on pnp") << pnpUart << SerialKind::BuiltInUart << "serial" << "" << CtsReads::Direct
                                 << false << qint64(-1);
    QTest::newRow("8250 behind serial-base") << serialBaseUart << SerialKind::BuiltInUart << "serial" << ""
                                             << CtsReads::Direct << false << qint64(-1);
    QTest::newRow("empty 8250 slot") << emptySlot << SerialKind::PlaceholderSlot << "serial8250" << ""
                                     << CtsReads::Direct << false << qint64(-1);
    QTest::newRow("ch341") << ch341 << SerialKind::UsbSerialAdapter << "ch341-uart" << "1a86:7523"
                           << CtsReads::FromLastReport << false << qint64(1000);
    QTest::newRow("ftdi_sio") << ftdi << SerialKind::UsbSerialAdapter << "ftdi_sio" << "1a86:7523" << CtsReads::Direct
                              << false << qint64(-1);
    QTest::newRow("driver not known") << unknownDriver << SerialKind::UsbSerialAdapter << "mos7840" << "1a86:7523"
                                      << CtsReads::Unknown << false << qint64(2000);
    // Still FromLastReport, but with no interval, so its wait falls back to the row for an unknown
    // interval.
    QTest::newRow("ch341 without its endpoint") << ch341WithoutEndpoint << SerialKind::UsbSerialAdapter
                                                << "ch341-uart" << "1a86:7523" << CtsReads::FromLastReport << false
                                                << qint64(-1);
    // cdc_acm is the only kind whose CTS the rows expect always on.
    QTest::newRow("cdc_acm full speed") << acmFullSpeed << SerialKind::UsbAcm << "cdc_acm" << "1a86:7523"
                                        << CtsReads::FromLastReport << true << qint64(16000);
    QTest::newRow("cdc_acm high speed") << acmHighSpeed << SerialKind::UsbAcm << "cdc_acm" << "1a86:7523"
                                        << CtsReads::FromLastReport << true << qint64(125);
    QTest::newRow("/dev/null") << null << SerialKind::NotTty << "" << "" << CtsReads::Direct << false << qint64(-1);
    QTest::newRow("pty, not in sysfs") << unlisted << SerialKind::None << "" << "" << CtsReads::Direct << false
                                       << qint64(-1);
}

void TestSerialDeviceInfo::describesTheHardwareBehindATty()
{
    QFETCH(dev_t, device);
    QFETCH(SerialKind, kind);
    QFETCH(QString, driver);
    QFETCH(QString, vendorProduct);
    QFETCH(CtsReads, ctsReads);
    QFETCH(bool, ctsAlwaysOn);
    QFETCH(qint64, intervalMicroseconds);

    const SerialDeviceInfo info = describeSerialDevice(tree.path().toStdString(), device);
    QCOMPARE(info.kind, kind);
    QCOMPARE(QString::fromStdString(info.driver), driver);
    QCOMPARE(QString::fromStdString(info.vendorProduct), vendorProduct);
    // The fake tree gives every USB device the same product string, so a product is expected
    // exactly where a vendor and product pair is.
    QCOMPARE(QString::fromStdString(info.product), vendorProduct.isEmpty() ? "" : "USB2.0-Serial");
    QCOMPARE(info.ctsReads, ctsReads);
    QCOMPARE(info.ctsAlwaysOn, ctsAlwaysOn);
    // An empty optional maps to -1 to match the column's convention.
    QCOMPARE(info.reportInterval ? qint64(info.reportInterval->count()) : -1, intervalMicroseconds);
}

void TestSerialDeviceInfo::freshCtsWait_data()
{
    QTest::addColumn<CtsReads>("ctsReads");
    QTest::addColumn<qint64>("intervalMicroseconds"); // -1: not in sysfs
    QTest::addColumn<qint64>("waitMicroseconds");

    // Direct reads need no wait, whatever the interval.
    QTest::newRow("direct") << CtsReads::Direct << qint64(1000) << qint64(0);
    QTest::newRow("report every 1 ms") << CtsReads::FromLastReport << qint64(1000) << qint64(4000);
    // The rows fit two intervals plus 2 ms: 2 × 16000 + 2000 = 34000 µs, and for 1 ms, 2 × 1000 +
    // 2000 = 4000 µs.
    QTest::newRow("report every 16 ms") << CtsReads::FromLastReport << qint64(16000) << qint64(34000);
    // 512000 fits the same formula with a 255 ms interval.
    QTest::newRow("interval unknown: the slowest full-speed one")
        << CtsReads::FromLastReport << qint64(-1) << qint64(512000);
    // An unknown driver is waited for as if it reported: 2 × 2000 + 2000 = 6000 µs.
    QTest::newRow("driver not known") << CtsReads::Unknown << qint64(2000) << qint64(6000);
}

// Two report intervals and a margin for the frame and the completion.
void TestSerialDeviceInfo::freshCtsWait()
{
    QFETCH(CtsReads, ctsReads);
    QFETCH(qint64, intervalMicroseconds);
    QFETCH(qint64, waitMicroseconds);
    SerialDeviceInfo device;
    device.ctsReads = ctsReads;
    // A negative value leaves reportInterval empty, as sysfs without an interval would.
    if (intervalMicroseconds >= 0)
        device.reportInterval = std::chrono::microseconds(intervalMicroseconds);

    // Qualified with :: because the slot of the same name hides the free function inside the
    // member.
    QCOMPARE(qint64(::freshCtsWait(device).count()), waitMicroseconds);
}

// No QApplication is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestSerialDeviceInfo)
#include "test_serial_device_info.moc"
