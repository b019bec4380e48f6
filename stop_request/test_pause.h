#pragma once

#include "port/rscom.h"

#include <cstdint>
#include <string_view>

// The tests' hook into a running program, to send it a signal or a console
// event at an exact moment: with TANDREL_TEST_PAUSE=MOMENT[,MOMENT...] in its
// environment the program says "test pause: MOMENT" on stderr when it gets to
// one of them and waits until a stop request arrives (30 s at most), then goes
// on. Without the variable, as users run the programs, nothing happens.

// Pauses at the moment, if it is one of those asked for.
void pauseForTest(std::string_view moment);

// Whether the hook is asked for at all.
bool testPauseAsked();

// The program's lines as the hook sees them: it pauses after the Nth call
// that holds the chip in reset (the moments txd-on-1, txd-on-2, ...), and
// tells the test each reset and port call on stderr ("test lines: TXD 0",
// "test lines: CLOSECOM"), the ones a program must end with.
class TestPauseLines final : public RSCOM {
public:
    explicit TestPauseLines(RSCOM &lines) : port(lines) {}

    std::int16_t OPENCOM(const char *settings) override;
    void CLOSECOM() override;
    void DTR(std::int32_t state) override { port.DTR(state); }
    void RTS(std::int32_t state) override { port.RTS(state); }
    void TXD(std::int32_t state) override;
    std::int16_t CTS() override { return port.CTS(); }
    void DELAY(double milliseconds) override { port.DELAY(milliseconds); }
    void TIMEINIT() override { port.TIMEINIT(); }

private:
    RSCOM &port;
    int resets = 0;
};
