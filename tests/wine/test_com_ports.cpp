// The COM table from crafted values of the registry's map of serial devices,
// under Wine (tests/wine/run): every name Windows may give is read, none
// throws, a value too long to read is skipped with a note, and only COM1 to
// COM4 are offered, in the order of their numbers.

#include "checks.h"
#include "check/com_ports_win32.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

SerialMapValue port(const wchar_t *name)
{
    return {ERROR_SUCCESS, REG_SZ, L"\\Device\\Serial0", name};
}

const SerialMapValue tooLong{ERROR_MORE_DATA, REG_SZ, {}, {}};

struct MapCase {
    const char *what;
    std::vector<SerialMapValue> values;
    std::vector<std::string> names; // the ports read, in the map's order
    bool noted; // whether a value was skipped with a note
};

void readingTheMap()
{
    const std::vector<MapCase> cases{
        {"COM ports", {port(L"COM1"), port(L"COM3")}, {"COM1", "COM3"}, false},
        {"a virtual pair's names", {port(L"CNCA0"), port(L"CNCB0")}, {"CNCA0", "CNCB0"}, false},
        {"a value too long to read, between two", {port(L"COM1"), tooLong, port(L"COM5")}, {"COM1", "COM5"}, true},
        {"a value that is no text", {{ERROR_SUCCESS, REG_DWORD, L"\\Device\\X", L""}, port(L"COM2")}, {"COM2"}, false},
        {"a refusal ends the reading", {port(L"COM1"), {ERROR_ACCESS_DENIED, 0, {}, {}}, port(L"COM2")}, {"COM1"},
         false},
    };
    for (const MapCase &test : cases) {
        std::ostringstream notes;
        const auto ports = portsInSerialMap(
            [&test](unsigned long index) {
                return index < test.values.size() ? test.values[index]
                                                  : SerialMapValue{ERROR_NO_MORE_ITEMS, 0, {}, {}};
            },
            notes);
        std::vector<std::string> names;
        for (const ComPort &read : ports)
            names.push_back(read.name);
        check(names == test.names && notes.str().empty() != test.noted,
              std::string(test.what) + ": " + std::to_string(names.size()) + " ports, notes \"" + notes.str() + "\"");
    }
}

// A row of the table: the port's name and its Window column.
struct Row {
    std::string name;
    std::string window;
};

void tablingEveryName()
{
    std::vector<ComPort> ports;
    for (const char *name : {"CNCA0", "COM123456789012345678901234567890", "COM12", "COM0", "COM3", "COM9999999999"})
        ports.push_back({name, "\\Device\\Serial0", {}, {}});
    std::ostringstream table;
    printComTable(table, ports);
    const std::string text = table.str();
    std::printf("%s", text.c_str());

    // COM ports by number, the table's own COM1 to COM4 among them, then the
    // others; none but COM1 to COM4 offered.
    const std::vector<Row> rows{
        {"COM0", "-"}, {"COM1", "offered"}, {"COM2", "offered"}, {"COM3", "offered"}, {"COM4", "offered"},
        {"COM12", "-"}, {"COM9999999999", "-"}, {"COM123456789012345678901234567890", "-"}, {"CNCA0", "-"},
    };
    std::size_t at = 0;
    for (const Row &row : rows) {
        const std::size_t found = text.find("\n" + row.name + " ", at);
        const bool inOrder = found != std::string::npos;
        check(inOrder && text.compare(text.find_first_not_of(' ', found + 1 + row.name.size()), row.window.size(),
                                      row.window) == 0,
              row.name + " is listed in its place, " + row.window);
        at = inOrder ? found + 1 : at;
    }
    check(text.find("CNCA0 is beyond") == std::string::npos, "CNCA0, no COM port, is not sent to another number");
    check(text.find("COM12 is beyond COM4") != std::string::npos, "COM12 is told how to move onto COM1 to COM4");
}

}

int main()
{
    readingTheMap();
    tablingEveryName();
    return checkSummary();
}
