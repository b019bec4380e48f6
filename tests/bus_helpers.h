#pragma once

// Bus transactions made of the master's primitives, and readable texts of
// bytes and decoded transactions for comparisons that explain themselves.

#include "i2c/i2c_master.h"
#include "sim/i2c_transaction.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <vector>

inline void busWrite(I2cMaster &bus, std::initializer_list<std::int32_t> bytes)
{
    bus.i2cStart();
    for (std::int32_t byte : bytes)
        bus.i2cOut(byte);
    bus.i2cStop();
}

// Acknowledges every byte but the last, which it does not, as a reader must.
inline std::vector<std::uint8_t> busRead(I2cMaster &bus, std::int32_t readAddress, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    bus.i2cStart();
    bus.i2cOut(readAddress);
    for (std::size_t n = 1; n <= count; ++n) {
        bytes.push_back(static_cast<std::uint8_t>(bus.i2cIn()));
        if (n < count)
            bus.i2cAck();
        else
            bus.i2cNak();
    }
    bus.i2cStop();
    return bytes;
}

// "81 01 22 60"
inline QString hex(const std::vector<std::uint8_t> &bytes)
{
    QStringList text;
    for (std::uint8_t byte : bytes)
        text << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text.join(u' ');
}

inline QLatin1Char acknowledgeMark(bool acknowledged)
{
    return QLatin1Char(acknowledged ? '+' : '-');
}

// "S 11W+ 20+ 00- P": the address and direction, each byte followed by + for
// an ACK or - for a NAK, and P if a stop condition ended it.
inline QString describe(const I2cTransaction &transaction)
{
    QString text = QStringLiteral("S %1%2%3")
                       .arg(transaction.address, 2, 16, QLatin1Char('0'))
                       .arg(transaction.read ? QLatin1Char('R') : QLatin1Char('W'))
                       .arg(acknowledgeMark(transaction.addressAcked))
                       .toUpper();
    for (std::size_t n = 0; n < transaction.bytes.size(); ++n)
        text += QStringLiteral(" %1%2")
                    .arg(transaction.bytes[n], 2, 16, QLatin1Char('0'))
                    .arg(acknowledgeMark(n < transaction.acks.size() && transaction.acks[n]))
                    .toUpper();
    if (transaction.stopped)
        text += QStringLiteral(" P");
    return text;
}

inline QStringList describe(const std::vector<I2cTransaction> &transactions)
{
    QStringList texts;
    for (const I2cTransaction &transaction : transactions)
        texts << describe(transaction);
    return texts;
}

// Found by QCOMPARE through the element type, so a failed comparison of two
// transaction lists prints both.
inline char *toString(const std::vector<I2cTransaction> &transactions)
{
    return QTest::toString(describe(transactions).join(QStringLiteral(" | ")));
}
