#pragma once

#include <istream>
#include <sys/types.h>
#include <vector>

// Device numbers of the kernel's active consoles, from a list shaped like
// /proc/consoles: each line ends in the console's "major:minor", as in
// "ttyS0                -W- (EC  p a)    4:64". Lines that do not end so are skipped.
std::vector<dev_t> parseConsoleDevices(std::istream &consoles);

// The machine's active consoles now, read from /proc/consoles; none if it
// cannot be read.
std::vector<dev_t> consoleDevices();
