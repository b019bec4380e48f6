/*
 * Turns the CDC PSTN requests that move modem lines into ModemLines changes, returning an empty
 * reply on success and nullopt for any other request or request type.
 */
#include "testbench/usb_adapters/pstn_requests.h"

namespace pstn {

std::optional<Bytes> moveLines(const SetupPacket &setup, ModemLines &lines, std::chrono::nanoseconds at)
{
    constexpr std::uint16_t dtrBit = 0x01;
    constexpr std::uint16_t rtsBit = 0x02;
    if (setup.requestType != RequestType::classInterfaceOut)
        return std::nullopt;
    switch (setup.request) {
    case setControlLineState:
        // For example, wValue 0x03 asks for both DTR and RTS on, and 0x02 asks for RTS alone.
        lines.set((setup.value & dtrBit) != 0, (setup.value & rtsBit) != 0, at);
        return Bytes{};
    case sendBreak:
        lines.setBreak(setup.value != 0, at);
        return Bytes{};
    }
    return std::nullopt;
}

}
