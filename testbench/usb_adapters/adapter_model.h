#pragma once

#include "sim/bus_interface.h"
#include "testbench/usb_adapters/usb_descriptors.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

// USB 2.0 full speed: the host runs its schedule in frames of 1 ms (USB 2.0
// section 5.3.3), and a transfer the device finishes within a frame reaches
// the driver at that frame's end. Times are on the bench's clock.
inline constexpr std::chrono::nanoseconds usbFrame = std::chrono::milliseconds(1);
std::chrono::nanoseconds nextFrameAfter(std::chrono::nanoseconds at);

// The adapter's RS-232 side as the interface sees it: DTR, RTS and TXD out,
// CTS in. A break holds TXD at its active level, which resets the chip.
class ModemLines {
public:
    explicit ModemLines(BusInterface &interface);

    // DTR and RTS as one request sets them. When both move, SCL (RTS) moves
    // before SDA (DTR), as BusInterface::release orders them: raising both
    // never makes a start condition, dropping both ends an open transaction
    // with a stop.
    void set(bool dtr, bool rts, std::chrono::nanoseconds at);
    void setBreak(bool on, std::chrono::nanoseconds at);
    bool cts(std::chrono::nanoseconds at) { return bus.cts(at); }
    // CTS as the lines had left it before `at`, a change made at `at` itself
    // not yet seen. `at` lies no more than a frame before the last change.
    bool ctsBefore(std::chrono::nanoseconds at) const;

    bool dtr() const { return dtrOn; }
    bool rts() const { return rtsOn; }

private:
    void keepCts(std::chrono::nanoseconds at);

    struct CtsFrom {
        std::chrono::nanoseconds from;
        bool on;
    };

    BusInterface &bus;
    bool dtrOn = false;
    bool rtsOn = false;
    // CTS from each line change on, as far back as ctsBefore may ask.
    std::deque<CtsFrom> ctsHistory;
};

// How old the modem status in a report is, on the adapters that send one at
// each poll of their interrupt endpoint (the CH340 and the PL2303). Their data
// sheets say nothing of when the firmware loads that endpoint's buffer, so
// this is a choice: as soon as the host has taken the report before, to be
// sent at the host's next poll. A host keeps the driver's interrupt transfer
// queued and polls it every bInterval, 1 ms on both, so a report is one frame
// old when it arrives; and as the host controller runs a frame's periodic
// transfers before its control transfers (UsbipDevice keeps that order), the
// buffer loaded in the frame of a line change holds the level from before it:
// the driver sees the change in the second report after it, not the first.
// Reports are aged by the interval, not by the time since the last report
// taken: over USB/IP the kernel's next transfer reaches the emulation when the
// guest gets to it, often frames late under TCG, where a real host controller
// polls in every frame.
inline constexpr std::chrono::nanoseconds reportAge = usbFrame;

// CTS in the report the host takes at `at`.
bool reportedCts(const ModemLines &lines, std::chrono::nanoseconds at);

// An emulated USB serial adapter as its Linux driver sees it, besides the
// standard requests, which the USB/IP device answers from the descriptors.
// Every request is carried out at a frame boundary on the bench's clock.
class AdapterModel {
public:
    virtual ~AdapterModel() = default;

    virtual const DeviceDescription &description() const = 0;

    // A vendor or class request: for a read the bytes it gives, for a write
    // none; nothing at all stalls it.
    virtual std::optional<Bytes> control(const SetupPacket &setup, std::span<const std::uint8_t> data,
                                         std::chrono::nanoseconds at) = 0;

    // When an IN endpoint next has a packet for the host: at a frame
    // boundary, no earlier than `earliest`. Never, on an endpoint that only
    // answers NAK, as a data endpoint does while no data flows: the default.
    virtual std::optional<std::chrono::nanoseconds> nextPacketAt(std::uint8_t endpoint,
                                                                 std::chrono::nanoseconds earliest) const;
    // The packet it sends then.
    virtual Bytes sendPacket(std::uint8_t endpoint, std::chrono::nanoseconds at);
};

// A read of a register block gives exactly as many bytes as were asked, as
// the chips do (cp210x, ch341 and pl2303 take a shorter answer for an error);
// the bytes past those the model knows read as 0.
Bytes readBlock(Bytes known, std::uint16_t length);
