#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

enum class Verdict { Pass, Warning, Failure };

// What tandrel-check prints: one line per check with its verdict, written the
// moment the check is done (a probe that hangs on a wire shows how far it got),
// and below a failure or a warning what to look at on the bench.
//
//   [ ok ] Port: /dev/ttyUSB0, a serial tty, not a console
//   [FAIL] Interface loop: CTS never followed DTR (waited 50 ms)
//          look at: the read-back stage that drives CTS (DB9 pin 8)
class Report {
public:
    explicit Report(std::ostream &printer) : out(printer) {}

    void add(Verdict verdict, std::string_view check, std::string_view finding,
             const std::vector<std::string> &lookAt = {});
    // A line of detail under the last check, such as the chip's revision bytes.
    void detail(std::string_view text);

    bool failed() const { return anyFailure; }

private:
    std::ostream &out;
    bool anyFailure = false;
};
