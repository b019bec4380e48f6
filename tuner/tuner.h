#pragma once

#include "i2c/i2c_master.h"
#include "port/rscom.h"

#include <array>
#include <cstdint>
#include <initializer_list>

// The SI4735's commands as bus transactions, and the sequences behind the
// window's buttons and volume bar. Nothing is read back from the chip but the
// tune status after a seek; fixed waits take the place of status polling, and
// acknowledges are clocked but not evaluated.
class Tuner {
public:
    // What the two bands differ in: the command bytes and the frequency a
    // power-up tunes to, in the chip's units (FM 10 kHz, AM 1 kHz).
    struct Band {
        std::uint8_t receiver;      // first power-up argument: crystal on, FM or AM receiver
        std::uint8_t tuneCommand;
        std::uint8_t seekCommand;
        std::uint8_t statusCommand;
        double startFrequency;
    };
    static constexpr Band FM{0x10, 0x20, 0x21, 0x22, 8800};
    static constexpr Band AM{0x11, 0x40, 0x41, 0x42, 549};
    // The set-property command, for a front end that awaits its status.
    static constexpr std::int32_t setPropertyCommand = 0x12;
    // The seek's argument: upward, halting at the band's edge instead of
    // wrapping around.
    static constexpr std::int32_t seekUpNoWrap = 0x08;

    explicit Tuner(RSCOM &lines) : port(lines), bus(lines) {}

    void FM_Power_Up() { powerUp(FM); }
    void AM_Power_Up() { powerUp(AM); }
    void FM_Tune_Freq(double f) { tune(FM, f); }
    void AM_Tune_Freq(double f) { tune(AM, f); }
    void FM_Seek_Freq() { seekStart(FM); }
    void AM_Seek_Freq() { seekStart(AM); }
    void FM_Tune_Status() { readTuneStatus(FM); }
    void AM_Tune_Status() { readTuneStatus(AM); }
    void Set_Volume(int volume);

    // The seek buttons: seek upward, give the chip a fixed second, read where
    // it stopped. Returns Freq.
    std::uint16_t seekUp(const Band &band);

    // The frequency of the last tune-status reply.
    std::uint16_t Freq() const { return freq; }

    // The chip's revision query and its nine reply bytes (status, part number,
    // firmware, patch, component, chip revision), read at once after the
    // command as the tune status is. The window never asks; tandrel-check
    // names the chip with it.
    std::array<std::uint8_t, 9> revision();

    // A command and its arguments as one write transaction, and a read of the
    // chip's reply, status byte first: the framing every command above uses,
    // for a front end that sends commands the window has no button for.
    void commandWrite(std::initializer_list<std::int32_t> commandAndArguments);
    // The set-property command write, as the volume bar sends it, for any
    // property of the chip.
    void setProperty(std::int32_t property, std::int32_t value);
    // Count bytes whatever they hold: all acknowledged but the last.
    template <std::size_t Count>
    std::array<std::int32_t, Count> readReply()
    {
        std::array<std::int32_t, Count> reply{};
        bus.i2cStart();
        bus.i2cOut(readAddress);
        for (std::size_t i = 0; i < reply.size(); ++i) {
            reply[i] = bus.i2cIn();
            if (i + 1 < reply.size())
                bus.i2cAck();
            else
                bus.i2cNak();
        }
        bus.i2cStop();
        return reply;
    }

private:
    // The chip's bus address 0x11 with bit 0 set: a read.
    static constexpr std::int32_t readAddress = 0x23;

    void powerUp(const Band &band);
    void tune(const Band &band, double f);
    void seekStart(const Band &band);
    void readTuneStatus(const Band &band);

    RSCOM &port;
    I2cMaster bus;
    std::uint16_t freq = 0;
};
