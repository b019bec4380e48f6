#pragma once

#include "port/port_selection.h"
#include "port/rscom.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The tool's operations by name, for the driver checks: a list such as
// "fm-power-up fm-tune 9000 fm-seek volume 40 reopen" runs the sequences of
// the window's buttons, volume bar and port buttons, over whatever RSCOM
// stands behind them: a serial driver in the guest, or the simulated bench.
// One more, "wait-for PATH", stands for a person waiting at the bench: it
// waits until the path exists (an adapter plugged in again has its tty back),
// so that a check can pull and replug an adapter between two clicks.

// The port the checks open their device as: COM2, the one the tool opens at start.
inline constexpr int benchComPort = 2;

struct BenchOperation {
    std::string_view name;
    double number = 0; // the frequency or the volume, for those that take one
    std::string path; // the path waited for
    std::string words; // as given: "fm-tune 9000"
};

// The operations that the words name, each name followed by its number or
// path where it takes one; nothing when a word names no operation or a number
// or path is missing. The offending word, or the name without its number or
// path, goes to `wrong`.
std::optional<std::vector<BenchOperation>> parseOperations(std::span<const std::string_view> words,
                                                           std::string &wrong);

// The names the operations are known by, with "N" where a number follows and
// "PATH" where a path does.
std::string operationNames();

// Runs the operations in order on the port the selection has opened, one
// line each on `out`, flushed as the operation ends: its words and, for a
// seek or the revision query, what it showed ("fm-seek: 9090"), for a
// wait-for whose path never came, that it did not. Between two operations
// the port waits a while, as a person's clicks are apart, so that no command
// meets a chip still busy with the one before: the bytes on the bus then do
// not depend on how fast the driver moves the lines.
void runOperations(std::span<const BenchOperation> operations, RSCOM &port, PortSelection &selection,
                   std::ostream &out);
