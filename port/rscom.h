#pragma once

#include <cstdint>

// The line-driver library: the only road from this tool to the serial port.
// The bus master, the tuner and the window reach the port through these eight
// routines and nothing else, so the real port and the simulated bench can take
// each other's place.
//
// Line states are 1 = on and 0 = off. The interface between port and bus
// inverts every line: DTR on pulls SDA low, RTS on pulls SCL low, CTS is on
// while SDA is low. TXD drives the chip's reset input.
class RSCOM {
public:
    virtual ~RSCOM() = default;

    // Opens the port that a settings text such as "COM2:9600,N,8,1" names.
    // 0 means the port did not open; any other value, of either sign, that it did.
    virtual std::int16_t OPENCOM(const char *settings) = 0;
    // Closes the open port; with no port open it does nothing.
    virtual void CLOSECOM() = 0;

    // Hold a line at a static level until the next call for it.
    virtual void DTR(std::int32_t state) = 0;
    virtual void RTS(std::int32_t state) = 0;
    virtual void TXD(std::int32_t state) = 0;
    // Nonzero while the CTS input is on, at the moment of the call.
    virtual std::int16_t CTS() = 0;

    // Returns no sooner than the time given; fractions count, down to 0.02 ms.
    virtual void DELAY(double milliseconds) = 0;
    // Prepares the time base of DELAY; may be called again at any time.
    virtual void TIMEINIT() = 0;
};
