/*
 * Lists the COM ports of a Windows machine without opening any. comPorts reads the port names from
 * the registry's serial device map, then merges in the friendly name and driver service of each
 * port SetupAPI's present Ports-class devices hold, appending the ports the map lacks, and finally
 * sorts. That order matters: addSetupFacts finds ports by name in the list the map gave.
 * printComTable pads a copy of the list with COM1 to comPortCount, so the window's ports always
 * have a row. linePathOf maps a port's driver to the LinePath the bus checks use.
 */
#include "check/com_ports_win32.h"

#include "port/port_settings.h"
#include "port/printable_text.h"
#include "port/wide_text_win32.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iomanip>
#include <limits>
#include <tuple>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <setupapi.h>

namespace {

// The device setup class of serial and parallel ports (devguid.h).
constexpr GUID portsClass{0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The driver service of the built-in UART; linePathOf gives a port with this driver, like one with
// no driver, LinePath::Immediate.
constexpr std::string_view builtInUartDriver = "Serial";

// comNumber gives this for digits that overflow, so such a port still counts as a COM port, is
// never offered, and sorts after every smaller number.
constexpr auto beyondEveryNumber = std::numeric_limits<unsigned long long>::max();

// The number in "COM12", none for a name that is not a COM port's; a number
// too large to hold is taken as beyond every other.
std::optional<unsigned long long> comNumber(std::string_view name)
{
    // At least one character must follow "COM": "COM" alone names no numbered port, and the match
    // is case-sensitive, so "com3" gives none.
    if (name.size() < 4 || !name.starts_with("COM"))
        return std::nullopt;
    const std::string_view digits = name.substr(3);
    // Only digits may follow, so "COM3A" or "COM-1" gives none; this also leaves from_chars no
    // character to stop early at.
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned long long number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // With only digits, the one error from_chars can give is an overflow. "COM03" gives 3, and
    // "COM0" gives 0, which is a number but never offered.
    return error == std::errc::result_out_of_range ? beyondEveryNumber : number;
}

bool offered(const ComPort &port)
{
    const auto number = comNumber(port.name);
    // Only COM1 to comPortCount are offered; COM0, any higher number and any name that is not a
    // COM port's are not.
    return number && *number >= 1 && *number <= comPortCount;
}

// COM ports by number, then the others by name.
void sortPorts(std::vector<ComPort> &ports)
{
    std::ranges::sort(ports, {}, [](const ComPort &port) {
        const auto number = comNumber(port.name);
        // false sorts before true, so COM ports come first, by number, then by name when two share
        // a number ("COM03" and "COM3"); the rest share number 0 and sort by name. COM10, CNCA0,
        // COM2 becomes COM2, COM10, CNCA0.
        return std::tuple(!number, number.value_or(0), port.name);
    });
}

std::string registryText(HKEY key, const wchar_t *value)
{
    std::array<wchar_t, 256> text{};
    // The size leaves the last character as a spare zero, so the text stays terminated; a value
    // too long for 255 characters fails and gives empty text, as does a value that is no REG_SZ.
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return utf8Text(text.data());
}

std::string deviceProperty(HDEVINFO devices, SP_DEVINFO_DATA &device, DWORD property)
{
    std::array<wchar_t, 256> text{};
    // The same spare zero; a property the device lacks or one too long gives empty text.
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, reinterpret_cast<BYTE *>(text.data()),
                                           sizeof text - sizeof(wchar_t), nullptr))
        return {};
    return utf8Text(text.data());
}

// The value at `index` of the open map. The buffers end with a spare zero,
// since the registry does not promise a terminated text.
SerialMapValue serialMapValue(HKEY map, DWORD index)
{
    std::array<wchar_t, 256> device{};
    std::array<wchar_t, 64> name{};
    // RegEnumValueW counts the room for the value's name in characters and for its data in bytes.
    // In this map the value's name is the kernel device and its data the port name.
    DWORD deviceSize = static_cast<DWORD>(device.size());
    DWORD nameSize = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegEnumValueW(map, index, device.data(), &deviceSize, nullptr, &type,
                                      reinterpret_cast<BYTE *>(name.data()), &nameSize);
    // Returned whatever the status; portsInSerialMap decides by it.
    return {status, type, device.data(), name.data()};
}

// The ports named in HARDWARE\DEVICEMAP\SERIALCOMM.
std::vector<ComPort> registeredPorts(std::ostream &notes)
{
    HKEY map = nullptr;
    // Without the key the list starts empty, and only SetupAPI's ports can fill it.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) != ERROR_SUCCESS)
        return {};
    std::vector<ComPort> ports =
        portsInSerialMap([map](unsigned long index) { return serialMapValue(map, index); }, notes);
    // The reader captured the key, so it must not be called after this close.
    RegCloseKey(map);
    return ports;
}

// Adds the friendly name and the driver of each port that SetupAPI's Ports
// class holds, and the ports it holds that the map lacks.
void addSetupFacts(std::vector<ComPort> &ports)
{
    const HDEVINFO devices = SetupDiGetClassDevsW(&portsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    // cbSize must be set before SetupDiEnumDeviceInfo accepts the structure.
    device.cbSize = sizeof device;
    // The loop ends at the first index SetupDiEnumDeviceInfo fails on, whether past the last
    // device or for any other error.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY settings = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (settings == INVALID_HANDLE_VALUE)
            continue;
        const std::string name = registryText(settings, L"PortName");
        RegCloseKey(settings);
        if (name.empty())
            continue;
        auto port = std::ranges::find(ports, name, &ComPort::name);
        if (port == ports.end())
            port = ports.insert(ports.end(), {name, {}, {}, {}});
        // If two devices give the same PortName, the later one's name and driver are the ones
        // kept.
        port->friendlyName = deviceProperty(devices, device, SPDRP_FRIENDLYNAME);
        port->driver = deviceProperty(devices, device, SPDRP_SERVICE);
    }
    SetupDiDestroyDeviceInfoList(devices);
}

std::string description(const ComPort &port)
{
    if (port.driver.empty())
        return "no device in Windows' Ports class (a virtual port)";
    return (port.friendlyName.empty() ? std::string("a port") : port.friendlyName) + ", driver " + port.driver;
}

}

std::vector<ComPort> comPorts(std::ostream &notes)
{
    std::vector<ComPort> ports = registeredPorts(notes);
    addSetupFacts(ports);
    sortPorts(ports);
    return ports;
}

std::vector<ComPort> portsInSerialMap(const std::function<SerialMapValue(unsigned long index)> &read,
                                      std::ostream &notes)
{
    std::vector<ComPort> ports;
    for (unsigned long index = 0;; ++index) {
        const SerialMapValue value = read(index);
        // A value too long for the buffers is skipped and the next index read, so one bad value
        // does not hide those after it.
        if (value.status == ERROR_MORE_DATA) {
            notes << "Note: value " << index << " of HARDWARE\\DEVICEMAP\\SERIALCOMM is too long to read; skipped\n";
            continue;
        }
        // ERROR_NO_MORE_ITEMS, or any other failure, ends the reading with the ports found so far.
        if (value.status != ERROR_SUCCESS)
            return ports;
        // A value of another type or with an empty port name is skipped without a note.
        if (value.type == REG_SZ && !value.name.empty())
            ports.push_back({utf8Text(value.name), utf8Text(value.device), {}, {}});
    }
}

std::optional<ComPort> comPortNamed(const std::vector<ComPort> &ports, const std::string &name)
{
    const auto port = std::ranges::find(ports, name, &ComPort::name);
    return port == ports.end() ? std::nullopt : std::optional(*port);
}

void printComTable(std::ostream &out, const std::vector<ComPort> &ports)
{
    // A copy, so the caller's list keeps only the ports Windows gave.
    std::vector<ComPort> rows = ports;
    for (std::size_t number = 1; number <= comPortCount; ++number) {
        const std::string name = "COM" + std::to_string(number);
        // A window port Windows does not list gets an empty row, which prints as "missing".
        if (!comPortNamed(rows, name))
            rows.push_back({name, {}, {}, {}});
    }
    sortPorts(rows);

    out << std::left << std::setw(7) << "Port" << std::setw(9) << "Window" << std::setw(20) << "Device"
        << "What it is\n";
    std::vector<std::string> beyond;
    for (const ComPort &port : rows) {
        const bool present = !port.device.empty() || !port.driver.empty();
        // A name longer than its column still keeps a space before the next.
        // The names are the drivers' own, shown as they are only where they
        // hold no control characters.
        out << std::setw(6) << printableText(port.name) << ' ' << std::setw(9) << (offered(port) ? "offered" : "-")
            << std::setw(20) << (present ? printableText(port.device) : "missing")
            << (present ? printableText(description(port)) : "") << '\n';
        // A COM port the window does not offer gets the advice on renumbering its adapter after
        // the table.
        if (!offered(port) && comNumber(port.name))
            beyond.push_back(port.name);
    }
    for (const std::string &name : beyond)
        out << "\n" << name
            << " is beyond COM4, the last port the window offers. To move an adapter onto COM1 to COM4:\n"
               "Device Manager, Ports (COM & LPT), the adapter's Properties, Port Settings, Advanced,\n"
               "COM Port Number (a number marked \"in use\" may be free: it is only reserved).\n";
}

LinePath linePathOf(const std::optional<ComPort> &port)
{
    // No port, no driver, or the built-in UART's driver answers at once; every other driver is
    // taken for a USB adapter.
    if (!port || port->driver.empty() || port->driver == builtInUartDriver)
        return LinePath::Immediate;
    return LinePath::UsbRequest;
}
