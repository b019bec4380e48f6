#pragma once

#include "sim/i2c_transaction.h"

#include <string>

// One decoded transaction as one line of text, the form shared by every
// chip-side log of the driver checks: the bench shim behind a pty, the USB
// adapters in the guest, and tandrel-bench-operations --sim. The logs are
// compared as text, so all of them write it with this one function.
//
// "S 11W+ 20+ 00+ 22+ 60+ 00+ P": S for the start, the 7-bit address in hex
// with R or W for the direction, then each byte in hex; every address and
// byte is followed by + for an acknowledge or - for none (for a read's bytes,
// the master's acknowledge); P when a stop condition ended it.
std::string transactionText(const I2cTransaction &transaction);
