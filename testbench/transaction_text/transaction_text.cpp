/*
 * Writes a decoded transaction as one line of hex bytes, each followed by its acknowledge mark,
 * between a start and an optional stop.
 */
#include "testbench/transaction_text/transaction_text.h"

#include <cstddef>
#include <cstdint>

namespace {

// Two upper-case hex digits and the acknowledge mark: "22+".
std::string byteText(std::uint8_t byte, bool acknowledged)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0x0F], acknowledged ? '+' : '-'};
}

}

std::string transactionText(const I2cTransaction &transaction)
{
    std::string address = byteText(transaction.address, transaction.addressAcked);
    // The direction goes between the digits and the mark: 0x11 acknowledged for a write turns
    // "11+" into "11W+".
    address.insert(2, 1, transaction.read ? 'R' : 'W');
    std::string text = "S " + address;
    for (std::size_t n = 0; n < transaction.bytes.size(); ++n)
        text += " " + byteText(transaction.bytes[n], n < transaction.acks.size() && transaction.acks[n]);
    if (transaction.stopped)
        text += " P";
    return text;
}
