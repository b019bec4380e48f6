// The emulated adapters driven over a socket pair as the kernel's virtual
// host controller drives them, with the requests each Linux driver sends
// (from the drivers' sources), on a clock the tests set: every transfer's
// reply is looked for at the frame boundary where it is due.

#include "sim/bus_interface.h"
#include "testbench/transaction_text/transaction_text.h"
#include "testbench/usb_adapters/adapter_kinds.h"
#include "testbench/usb_adapters/usbip_device.h"
#include "testbench/usb_adapters/usbip_link.h"
#include "testbench/usb_adapters/vhci_port.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

Q_DECLARE_METATYPE(SetupPacket)

namespace {

constexpr std::int32_t stalled = -EPIPE;
constexpr std::int32_t takenBack = -ECONNRESET;

// A USB/IP reply as the kernel's vhci_rx reads it.
struct Reply {
    std::uint32_t command = 0; // 3 RET_SUBMIT, 4 RET_UNLINK
    std::uint32_t seqnum = 0;
    std::int32_t status = 0;
    std::uint32_t actualLength = 0;
    Bytes data;
};

void putWord(Bytes &bytes, std::size_t at, std::uint32_t word)
{
    for (std::size_t shift = 0; shift < 4; ++shift)
        bytes[at + shift] = static_cast<std::uint8_t>(word >> (24 - 8 * shift));
}

std::uint32_t wordAt(const Bytes &bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16
        | static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

std::uint16_t littleWordAt(const Bytes &bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// One adapter with the bench behind it, and the kernel's end of its socket.
class AdapterRig {
public:
    explicit AdapterRig(std::string_view kind) : adapter(adapterKindNamed(kind)->make(bus)), device(*adapter)
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) != 0)
            throw std::runtime_error("socketpair");
        link = std::make_unique<UsbipLink>(ends[1], device);
    }
    ~AdapterRig()
    {
        close(ends[0]);
        close(ends[1]);
    }
    AdapterRig(const AdapterRig &) = delete;
    AdapterRig &operator=(const AdapterRig &) = delete;

    std::uint32_t submitControl(const SetupPacket &setup, const Bytes &data = {})
    {
        std::uint32_t seqnum = 0;
        sendBytes(controlCommand(setup, data, seqnum));
        return seqnum;
    }
    std::uint32_t submitIn(std::uint8_t endpoint, std::uint32_t length)
    {
        std::uint32_t seqnum = 0;
        sendBytes(submitCommand(true, endpoint, length, {}, {}, seqnum));
        return seqnum;
    }

    // The CMD_SUBMIT of a control request, under the next seqnum.
    Bytes controlCommand(const SetupPacket &setup, const Bytes &data, std::uint32_t &seqnum)
    {
        const bool in = setup.readsFromDevice();
        return submitCommand(in, 0, in ? setup.length : static_cast<std::uint32_t>(data.size()), setup, data, seqnum);
    }

    std::uint32_t unlink(std::uint32_t victim)
    {
        Bytes command(48, 0);
        putWord(command, 0, 2);
        putWord(command, 4, nextSeqnum);
        putWord(command, 20, victim);
        sendBytes(command);
        return nextSeqnum++;
    }

    void sendBytes(const Bytes &bytes) { QCOMPARE(write(ends[0], bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The device takes in what was sent, at `at`, and sends what is due by
    // then; the kernel reads it.
    std::vector<Reply> exchangeAt(nanoseconds at)
    {
        link->exchange(at);
        return readReplies();
    }

    // A control request sent at `at`, and its one reply at the next frame.
    Reply control(const SetupPacket &setup, nanoseconds at, const Bytes &data = {})
    {
        const std::uint32_t seqnum = submitControl(setup, data);
        if (!exchangeAt(at).empty())
            throw std::runtime_error("a reply before the frame's end");
        const std::vector<Reply> replies = exchangeAt(nextFrameAfter(at));
        if (replies.size() != 1 || replies[0].seqnum != seqnum)
            throw std::runtime_error("not one reply to the request at the next frame");
        return replies[0];
    }

    BusInterface bus;

private:
    Bytes submitCommand(bool in, std::uint8_t endpoint, std::uint32_t length, const SetupPacket &setup,
                        const Bytes &data, std::uint32_t &seqnum)
    {
        const std::size_t dataLength = in ? 0 : data.size();
        Bytes command(48 + dataLength, 0);
        putWord(command, 0, 1);
        putWord(command, 4, nextSeqnum);
        putWord(command, 8, 0x00010002);
        putWord(command, 12, in ? 1 : 0);
        putWord(command, 16, endpoint);
        putWord(command, 24, length);
        command[40] = setup.requestType;
        command[41] = setup.request;
        for (const auto &[at, word] : {std::pair<std::size_t, std::uint16_t>{42, setup.value}, {44, setup.index},
                                      {46, setup.length}}) {
            command[at] = static_cast<std::uint8_t>(word & 0xFF);
            command[at + 1] = static_cast<std::uint8_t>(word >> 8);
        }
        std::copy_n(data.begin(), dataLength, command.begin() + 48);
        readsIn[nextSeqnum] = in;
        seqnum = nextSeqnum++;
        return command;
    }

    std::vector<Reply> readReplies()
    {
        Bytes received;
        std::array<std::uint8_t, 4096> buffer{};
        ssize_t count = 0;
        while ((count = recv(ends[0], buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0)
            received.insert(received.end(), buffer.begin(), buffer.begin() + count);
        std::vector<Reply> replies;
        for (std::size_t at = 0; at + 48 <= received.size();) {
            const Bytes header(received.begin() + static_cast<std::ptrdiff_t>(at),
                               received.begin() + static_cast<std::ptrdiff_t>(at + 48));
            Reply reply{wordAt(header, 0), wordAt(header, 4), static_cast<std::int32_t>(wordAt(header, 20)), 0, {}};
            at += 48;
            if (reply.command == 3) {
                reply.actualLength = wordAt(header, 24);
                if (readsIn[reply.seqnum]) {
                    reply.data.assign(received.begin() + static_cast<std::ptrdiff_t>(at),
                                      received.begin() + static_cast<std::ptrdiff_t>(at + reply.actualLength));
                    at += reply.actualLength;
                }
            }
            replies.push_back(reply);
        }
        return replies;
    }

    std::unique_ptr<AdapterModel> adapter;
    UsbipDevice device;
    std::array<int, 2> ends{};
    std::unique_ptr<UsbipLink> link;
    std::uint32_t nextSeqnum = 1;
    std::map<std::uint32_t, bool> readsIn;
};

// How each driver moves the lines and reads CTS, from its source: the
// requests behind TIOCMSET, TIOCSBRK/TIOCCBRK and TIOCMGET.
struct DriverRequests {
    std::string_view kind;
    SetupPacket (*lines)(bool dtr, bool rts);
    SetupPacket (*breakCondition)(bool on);
    // CTS read by a control request, or from a report on an interrupt
    // endpoint; in the reply's byte at ctsAt, active high unless ctsActiveLow.
    std::optional<SetupPacket> ctsRequest;
    std::uint8_t reportEndpoint = 0;
    std::uint32_t reportLength = 0;
    std::size_t ctsAt = 0;
    std::uint8_t ctsMask = 0;
    bool ctsActiveLow = false;
};

int bothLines(bool dtr, bool rts)
{
    return (dtr ? 1 : 0) | (rts ? 2 : 0);
}

// A request that moves something and carries no data.
SetupPacket order(std::uint8_t requestType, std::uint8_t request, int value, int index = 0)
{
    return {requestType, request, static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(index), 0};
}

const std::array<DriverRequests, 5> driverRequests{{
    {"ft232r", [](bool dtr, bool rts) { return order(0x40, 1, 0x0300 | bothLines(dtr, rts)); },
     [](bool on) { return order(0x40, 4, on ? 0x4008 : 0x0008); }, SetupPacket{0xC0, 5, 0, 0, 2}, 0, 0, 0, 0x10,
     false},
    {"cp2102", [](bool dtr, bool rts) { return order(0x41, 7, 0x0300 | bothLines(dtr, rts)); },
     [](bool on) { return order(0x41, 5, on ? 1 : 0); }, SetupPacket{0xC1, 8, 0, 0, 1}, 0, 0, 0, 0x10, false},
    {"ch340", [](bool dtr, bool rts) { return order(0x40, 0xA4, ~((dtr ? 0x20 : 0) | (rts ? 0x40 : 0)) & 0xFFFF); },
     // ch341_break_ctl: registers 0x05 and 0x18 together, NBREAK and ENABLE_TX cleared for a break.
     [](bool on) { return order(0x40, 0x9A, 0x1805, on ? 0x8300 : 0xC301); }, std::nullopt, 1, 8, 2, 0x01, true},
    {"pl2303", [](bool dtr, bool rts) { return order(0x21, 0x22, bothLines(dtr, rts)); },
     [](bool on) { return order(0x21, 0x23, on ? 0xFFFF : 0); }, std::nullopt, 1, 10, 8, 0x80, false},
    {"cdc-acm", [](bool dtr, bool rts) { return order(0x21, 0x22, bothLines(dtr, rts)); },
     [](bool on) { return order(0x21, 0x23, on ? 0xFFFF : 0); }, std::nullopt, 0, 0, 0, 0, false},
}};

const DriverRequests &requestsOf(const QString &kind)
{
    for (const DriverRequests &requests : driverRequests)
        if (requests.kind == kind.toStdString())
            return requests;
    throw std::runtime_error("no such adapter in the table");
}

void addAdapterRows(std::initializer_list<const char *> kinds)
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : kinds)
        QTest::newRow(kind) << QString(kind);
}

// Moves the lines one request a frame, reading CTS where asked, as the line
// driver does over each adapter.
class LineDriver {
public:
    LineDriver(AdapterRig &adapterRig, const DriverRequests &adapterRequests)
        : rig(adapterRig), requests(adapterRequests)
    {
    }

    void set(bool dtr, bool rts)
    {
        const Reply reply = rig.control(requests.lines(dtr, rts), now);
        QCOMPARE(reply.status, 0);
        now = nextFrameAfter(now) + 500us;
    }

    // The level the driver reads: its control request's answer, or, as the
    // line driver's wait for a fresh report lets it, the second report after
    // the lines last moved (the first was loaded before they did).
    bool cts()
    {
        Reply reply;
        if (requests.ctsRequest) {
            reply = rig.control(*requests.ctsRequest, now);
            now = nextFrameAfter(now) + 500us;
        } else {
            for (int report = 0; report < 2; ++report)
                reply = nextReport();
        }
        const bool bitSet = (reply.data.at(requests.ctsAt) & requests.ctsMask) != 0;
        return bitSet != requests.ctsActiveLow;
    }

    // SDA is low while DTR is on, SCL while RTS is.
    void startAddressAcknowledgeStop(std::uint8_t addressByte, std::optional<bool> &acknowledge)
    {
        set(true, false); // start: SDA falls while SCL is high
        set(true, true);
        for (int bit = 7; bit >= 0; --bit) {
            const bool sdaHigh = ((addressByte >> bit) & 1) != 0;
            set(!sdaHigh, true);
            set(!sdaHigh, false);
            set(!sdaHigh, true);
        }
        set(false, true); // release SDA for the acknowledge
        set(false, false);
        if (requests.ctsRequest || requests.reportEndpoint)
            acknowledge = cts(); // CTS on: the chip holds SDA low
        set(false, true);
        set(true, true); // stop: SDA rises while SCL is high
        set(true, false);
        set(false, false);
    }

    nanoseconds now = 500us;

private:
    Reply nextReport()
    {
        const std::uint32_t seqnum = rig.submitIn(requests.reportEndpoint, requests.reportLength);
        rig.exchangeAt(now);
        const std::vector<Reply> replies = rig.exchangeAt(nextFrameAfter(now));
        if (replies.size() != 1 || replies[0].seqnum != seqnum)
            throw std::runtime_error("no report at the next frame");
        now = nextFrameAfter(now) + 500us;
        return replies[0];
    }

    AdapterRig &rig;
    const DriverRequests &requests;
};

}

class UsbipAdaptersTest : public QObject {
    Q_OBJECT

private slots:
    // What the kernel reads at enumeration: the identity the driver binds
    // and tells the chip type by, and a configuration whose descriptors
    // chain up to its total length, each interface followed by as many
    // endpoints as it says.
    void enumeration_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("usbVersion");
        QTest::addColumn<int>("deviceVersion");
        QTest::addColumn<int>("controlPacketSize");
        QTest::addColumn<int>("interruptInterval"); // 0: no interrupt endpoint needed
        // ftdi_sio: bcdDevice 0x0600 is an FT232R.
        QTest::newRow("ft232r") << QString("ft232r") << 0x0403 << 0x6001 << 0x0200 << 0x0600 << 8 << 0;
        QTest::newRow("cp2102") << QString("cp2102") << 0x10C4 << 0xEA60 << 0x0110 << 0x0100 << 64 << 0;
        // ch341: the modem status comes on the interrupt endpoint.
        QTest::newRow("ch340") << QString("ch340") << 0x1A86 << 0x7523 << 0x0110 << 0x0254 << 8 << 1;
        // pl2303_detect_type: bMaxPacketSize0 64, bcdUSB 1.10, bcdDevice 3.00 is an HX.
        QTest::newRow("pl2303") << QString("pl2303") << 0x067B << 0x2303 << 0x0110 << 0x0300 << 64 << 1;
        QTest::newRow("cdc-acm") << QString("cdc-acm") << 0x1209 << 0x0001 << 0x0200 << 0x0100 << 64 << 16;
    }
    void enumeration()
    {
        QFETCH(QString, kind);
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(int, usbVersion);
        QFETCH(int, deviceVersion);
        QFETCH(int, controlPacketSize);
        QFETCH(int, interruptInterval);
        AdapterRig rig(kind.toStdString());

        const Reply device = rig.control({0x80, 6, 0x0100, 0, 64}, 1ms);
        QCOMPARE(device.status, 0);
        QCOMPARE(device.data.size(), 18u);
        QCOMPARE(littleWordAt(device.data, 2), usbVersion);
        QCOMPARE(int(device.data[7]), controlPacketSize);
        QCOMPARE(littleWordAt(device.data, 8), vendor);
        QCOMPARE(littleWordAt(device.data, 10), product);
        QCOMPARE(littleWordAt(device.data, 12), deviceVersion);

        const std::uint16_t total = littleWordAt(rig.control({0x80, 6, 0x0200, 0, 9}, 2ms).data, 2);
        const Bytes configuration = rig.control({0x80, 6, 0x0200, 0, total}, 3ms).data;
        QCOMPARE(configuration.size(), std::size_t(total));
        int interfaces = 0;
        int endpointsOwed = 0;
        int intervalFound = 0;
        std::size_t at = 0;
        for (; at < configuration.size() && configuration[at] > 0; at += configuration[at]) {
            if (configuration[at + 1] == 4) {
                QCOMPARE(endpointsOwed, 0);
                ++interfaces;
                endpointsOwed = configuration[at + 4];
            } else if (configuration[at + 1] == 5) {
                --endpointsOwed;
                if ((configuration[at + 3] & 3) == 3 && (configuration[at + 2] & 0x80))
                    intervalFound = configuration[at + 6];
            }
        }
        QCOMPARE(at, configuration.size());
        QCOMPARE(endpointsOwed, 0);
        QCOMPARE(interfaces, int(configuration[4]));
        QCOMPARE(intervalFound, interruptInterval);

        const Reply languages = rig.control({0x80, 6, 0x0300, 0, 255}, 4ms);
        QCOMPARE(languages.data, (Bytes{4, 3, 0x09, 0x04}));
        const auto productString = static_cast<std::uint16_t>(0x0300 | device.data[15]);
        const Reply productName = rig.control({0x80, 6, productString, 0x0409, 255}, 5ms);
        QCOMPARE(productName.status, 0);
        QCOMPARE(std::size_t(productName.data[0]), productName.data.size());
        QCOMPARE(rig.control({0x00, 9, 1, 0, 0}, 6ms).status, 0);
    }

    // Through each adapter's own requests a start, the chip's address for a
    // write, the acknowledge clock and a stop: DTR reaches SDA and RTS SCL
    // through the inverting interface, so the chip decodes the transaction,
    // and CTS, read as the driver reads it, is on while the chip pulls SDA
    // low for its acknowledge and off while the bus is released.
    void busTransaction_data() { addAdapterRows({"ft232r", "cp2102", "ch340", "pl2303", "cdc-acm"}); }
    void busTransaction()
    {
        QFETCH(QString, kind);
        const DriverRequests &requests = requestsOf(kind);
        AdapterRig rig(kind.toStdString());
        LineDriver driver(rig, requests);
        const bool readsCts = requests.ctsRequest || requests.reportEndpoint;
        if (readsCts)
            QCOMPARE(driver.cts(), false);

        std::optional<bool> acknowledge;
        driver.startAddressAcknowledgeStop(0x22, acknowledge);

        QCOMPARE(rig.bus.chip().transactions().size(), 1u);
        QCOMPARE(transactionText(rig.bus.chip().transactions()[0]), std::string("S 11W+ P"));
        if (readsCts) {
            QCOMPARE(acknowledge, std::optional(true));
            QCOMPARE(driver.cts(), false);
        }
    }

    // TXD in a break holds the chip's reset low, on every adapter.
    void breakResetsChip_data() { addAdapterRows({"ft232r", "cp2102", "ch340", "pl2303", "cdc-acm"}); }
    void breakResetsChip()
    {
        QFETCH(QString, kind);
        const DriverRequests &requests = requestsOf(kind);
        AdapterRig rig(kind.toStdString());
        QVERIFY(!rig.bus.chip().inReset());
        QCOMPARE(rig.control(requests.breakCondition(true), 1500us).status, 0);
        QVERIFY(rig.bus.chip().inReset());
        QCOMPARE(rig.control(requests.breakCondition(false), 2500us).status, 0);
        QVERIFY(!rig.bus.chip().inReset());
    }

    // A request the driver never sends is stalled, with no data: a vendor
    // read and write of an unknown request, and the device qualifier, which
    // a full-speed-only device has none of.
    void unknownRequestStalls_data() { addAdapterRows({"ft232r", "cp2102", "ch340", "pl2303", "cdc-acm"}); }
    void unknownRequestStalls()
    {
        QFETCH(QString, kind);
        AdapterRig rig(kind.toStdString());
        nanoseconds at = 500us;
        for (const SetupPacket &setup : {SetupPacket{0xC0, 0x77, 0, 0, 4}, SetupPacket{0x40, 0x77, 0, 0, 0},
                                         SetupPacket{0xC1, 0x77, 0, 0, 4}, SetupPacket{0x80, 6, 0x0600, 0, 10}}) {
            const Reply reply = rig.control(setup, at);
            QCOMPARE(reply.status, stalled);
            QCOMPARE(reply.actualLength, 0u);
            QVERIFY(reply.data.empty());
            at += 1ms;
        }
    }

    // Every read the drivers make is answered in full: cp210x, ch341 and
    // pl2303 take a shorter answer for an error. Where the driver acts on
    // the first byte, it is what the driver expects of that chip.
    void driverReadsAreWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SetupPacket>("setup");
        QTest::addColumn<int>("firstByte"); // -1: any
        QTest::newRow("ftdi_sio latency timer") << QString("ft232r") << SetupPacket{0xC0, 10, 0, 0, 1} << 16;
        QTest::newRow("ftdi_sio modem status") << QString("ft232r") << SetupPacket{0xC0, 5, 0, 0, 2} << 0x01;
        QTest::newRow("ftdi_sio CBUS word") << QString("ft232r") << SetupPacket{0xC0, 0x90, 0, 0x0A, 2} << -1;
        QTest::newRow("cp210x part number") << QString("cp2102") << SetupPacket{0xC0, 0xFF, 0x370B, 0, 1} << 0x02;
        QTest::newRow("cp210x part number, two bytes")
            << QString("cp2102") << SetupPacket{0xC0, 0xFF, 0x370B, 0, 2} << 0x02;
        QTest::newRow("cp210x modem status") << QString("cp2102") << SetupPacket{0xC1, 8, 0, 0, 1} << 0x00;
        QTest::newRow("cp210x flow control") << QString("cp2102") << SetupPacket{0xC1, 0x14, 0, 0, 16} << -1;
        QTest::newRow("cp210x comm status") << QString("cp2102") << SetupPacket{0xC1, 0x10, 0, 0, 19} << -1;
        QTest::newRow("ch341 version") << QString("ch340") << SetupPacket{0xC0, 0x5F, 0, 0, 2} << -1;
        QTest::newRow("ch341 break register") << QString("ch340") << SetupPacket{0xC0, 0x95, 0x0005, 0, 2} << -1;
        QTest::newRow("ch341 break and line control")
            << QString("ch340") << SetupPacket{0xC0, 0x95, 0x1805, 0, 2} << 0x01;
        QTest::newRow("ch341 modem status") << QString("ch340") << SetupPacket{0xC0, 0x95, 0x0706, 0, 2} << 0xFF;
        QTest::newRow("pl2303 register 0x8484") << QString("pl2303") << SetupPacket{0xC0, 1, 0x8484, 0, 1} << -1;
        QTest::newRow("pl2303 register 0x8383") << QString("pl2303") << SetupPacket{0xC0, 1, 0x8383, 0, 1} << -1;
        QTest::newRow("pl2303 flow control register") << QString("pl2303") << SetupPacket{0xC0, 1, 0x0080, 0, 1} << -1;
        QTest::newRow("pl2303 line coding") << QString("pl2303") << SetupPacket{0xA1, 0x21, 0, 0, 7} << 0x80;
    }
    void driverReadsAreWhole()
    {
        QFETCH(QString, kind);
        QFETCH(SetupPacket, setup);
        QFETCH(int, firstByte);
        AdapterRig rig(kind.toStdString());
        const Reply reply = rig.control(setup, 1500us);
        QCOMPARE(reply.status, 0);
        QCOMPARE(reply.actualLength, std::uint32_t(setup.length));
        QCOMPARE(reply.data.size(), std::size_t(setup.length));
        if (firstByte >= 0)
            QCOMPARE(int(reply.data[0]), firstByte);
    }

    // The adapters that report their modem status at every poll send it a
    // frame old (reportAge). A report and a line change that complete at one
    // frame boundary run report first, even when the line change was asked
    // for first; the report after that was loaded before the change too, and
    // only the second one carries it. A host that pauses its polls still gets
    // a report a frame old, as one that polled in every frame would have.
    void reportIsAFrameOld_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ch340") << QString("ch340");
        QTest::newRow("pl2303") << QString("pl2303");
    }
    void reportIsAFrameOld()
    {
        QFETCH(QString, kind);
        const DriverRequests &requests = requestsOf(kind);
        AdapterRig rig(kind.toStdString());
        const auto ctsIn = [&](const Reply &report) {
            return ((report.data.at(requests.ctsAt) & requests.ctsMask) != 0) != requests.ctsActiveLow;
        };
        // The replies at `at` to a report asked for a little before it.
        const auto pollAt = [&](nanoseconds at) {
            rig.submitIn(requests.reportEndpoint, requests.reportLength);
            rig.exchangeAt(at - 800us);
            return rig.exchangeAt(at);
        };

        QVERIFY(!ctsIn(pollAt(1ms).at(0)));
        const std::uint32_t dtrOn = rig.submitControl(requests.lines(true, false)); // SDA low: CTS on
        rig.exchangeAt(1100us);
        std::vector<Reply> replies = pollAt(2ms);
        QCOMPARE(replies.size(), 2u);
        QCOMPARE(replies[1].seqnum, dtrOn);
        QVERIFY(!ctsIn(replies[0]));
        QVERIFY(!ctsIn(pollAt(3ms).at(0)));
        QVERIFY(ctsIn(pollAt(4ms).at(0)));

        QCOMPARE(rig.control(requests.lines(false, false), 4500us).status, 0); // CTS off from 5 ms
        QVERIFY(!ctsIn(pollAt(8ms).at(0))); // as loaded at 7 ms, not at the last poll, at 4 ms
    }

    // A control request completes at the frame boundary after it arrives,
    // and two sent together take a frame each.
    void controlCompletesAtNextFrame()
    {
        AdapterRig rig("ft232r");
        const SetupPacket modemStatus{0xC0, 5, 0, 0, 2};
        rig.submitControl(modemStatus);
        QVERIFY(rig.exchangeAt(2300us).empty());
        QVERIFY(rig.exchangeAt(2999us).empty());
        QCOMPARE(rig.exchangeAt(3ms).size(), 1u);

        const std::uint32_t first = rig.submitControl(modemStatus);
        const std::uint32_t second = rig.submitControl(modemStatus);
        rig.exchangeAt(4100us);
        std::vector<Reply> replies = rig.exchangeAt(5ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, first);
        replies = rig.exchangeAt(6ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, second);
    }

    // With no data to send, the FT232R's bulk-in endpoint gives its two
    // status bytes once per latency-timer period, CTS among them.
    void ftdiStatusBytesEveryLatencyPeriod()
    {
        AdapterRig rig("ft232r");
        const std::uint32_t first = rig.submitIn(1, 512);
        const std::uint32_t second = rig.submitIn(1, 512);
        rig.exchangeAt(500us);
        std::vector<Reply> replies = rig.exchangeAt(1ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, first);
        QCOMPARE(replies[0].data, (Bytes{0x01, 0x60}));

        QCOMPARE(rig.control({0x40, 1, 0x0101, 0, 0}, 1500us).status, 0); // DTR on: SDA low, CTS on
        QVERIFY(rig.exchangeAt(16999us).empty());
        replies = rig.exchangeAt(17ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, second);
        QCOMPARE(replies[0].data, (Bytes{0x11, 0x60}));

        QCOMPARE(rig.control({0x40, 9, 2, 0, 0}, 17500us).status, 0); // latency timer 2 ms
        const std::uint32_t third = rig.submitIn(1, 512);
        rig.exchangeAt(17600us);
        QVERIFY(rig.exchangeAt(18999us).empty());
        replies = rig.exchangeAt(19ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, third);
    }

    // An UNLINK takes back a transfer still waiting, which is then never
    // answered; one for a transfer already answered takes nothing back.
    void unlinkTakesBackWaitingTransfer()
    {
        AdapterRig rig("cp2102");
        const std::uint32_t read = rig.submitIn(1, 64); // no data ever comes
        rig.exchangeAt(500us);
        const std::uint32_t unlink = rig.unlink(read);
        std::vector<Reply> replies = rig.exchangeAt(10ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].command, 4u);
        QCOMPARE(replies[0].seqnum, unlink);
        QCOMPARE(replies[0].status, takenBack);

        const Reply answered = rig.control({0xC1, 8, 0, 0, 1}, 11ms);
        const std::uint32_t late = rig.unlink(answered.seqnum);
        replies = rig.exchangeAt(100ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, late);
        QCOMPARE(replies[0].status, 0);
    }

    // The kernel's requests may arrive in any pieces, an OUT request's data
    // too: the line coding, written cut inside the header and inside the
    // data, is taken whole and reads back whole.
    void requestsArriveInPieces()
    {
        AdapterRig rig("pl2303");
        const Bytes lineCoding{0x00, 0xC2, 0x01, 0x00, 0, 0, 8}; // 115200 8N1
        std::uint32_t seqnum = 0;
        const Bytes command = rig.controlCommand({0x21, 0x20, 0, 0, 7}, lineCoding, seqnum);
        for (const auto &[from, to] : {std::pair<std::size_t, std::size_t>{0, 20}, {20, 51}, {51, command.size()}}) {
            rig.sendBytes(Bytes(command.begin() + static_cast<std::ptrdiff_t>(from),
                                command.begin() + static_cast<std::ptrdiff_t>(to)));
            QVERIFY(rig.exchangeAt(500us).empty());
        }
        const std::vector<Reply> replies = rig.exchangeAt(1ms);
        QCOMPARE(replies.size(), 1u);
        QCOMPARE(replies[0].seqnum, seqnum);
        QCOMPARE(replies[0].status, 0);
        QCOMPARE(rig.control({0xA1, 0x21, 0, 0, 7}, 1500us).data, lineCoding);
    }

    // The first free port of the high-speed hub, as the kernel's status
    // file lists them; the super-speed hub's ports take no full-speed device.
    void firstFreePort_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("port"); // -1: none
        const QString header = "hub port sta spd dev      sockfd local_busid\n";
        const QString free0 = "hs  0000 004 000 00000000 000000 0-0\n";
        const QString used0 = "hs  0000 006 002 00010001 000003 3-1\n";
        const QString free1 = "hs  0001 004 000 00000000 000000 0-0\n";
        const QString used1 = "hs  0001 006 002 00010002 000004 3-2\n";
        const QString freeSs = "ss  0008 004 000 00000000 000000 0-0\n";
        QTest::newRow("all free") << header + free0 + free1 + freeSs << 0;
        QTest::newRow("first in use") << header + used0 + free1 + freeSs << 1;
        QTest::newRow("high-speed hub full") << header + used0 + used1 + freeSs << -1;
        QTest::newRow("no ports") << header << -1;
    }
    void firstFreePort()
    {
        QFETCH(QString, status);
        QFETCH(int, port);
        const auto found = VhciPort::firstFree(status.toStdString());
        QCOMPARE(found ? int(*found) : -1, port);
    }

    // A stream that is not USB/IP is an error, not a guess.
    void foreignStreamIsRefused()
    {
        AdapterRig rig("ft232r");
        Bytes command(48, 0);
        putWord(command, 0, 7);
        rig.sendBytes(command);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, rig.exchangeAt(1ms));
    }
};

QTEST_GUILESS_MAIN(UsbipAdaptersTest)
#include "test_usbip_adapters.moc"
