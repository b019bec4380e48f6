#pragma once

// sigrok's I2C protocol decoder, an independent one, run by sigrok-cli over a
// value change dump and read back into transactions as the virtual chip lists
// them, so the two can be compared.

#include "sim/i2c_transaction.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Reads the annotations of sigrok's I2C decoder ("i2c-1: Address write: 11")
// back into transactions. A start and stop with no address byte between is no
// transaction, as the chip counts them. Gives nothing if a line is not understood.
inline std::optional<std::vector<I2cTransaction>> transactionsFromSigrok(const QString &annotations)
{
    std::vector<I2cTransaction> transactions;
    std::optional<I2cTransaction> open;
    bool addressed = false;
    auto end = [&] {
        if (open && addressed)
            transactions.push_back(*open);
        open.reset();
    };
    for (QString line : annotations.split(u'\n', Qt::SkipEmptyParts)) {
        line.remove(QStringLiteral("i2c-1: "));
        const QString value = line.section(QStringLiteral(": "), 1);
        if (line.startsWith(u"Start")) {
            end();
            open = I2cTransaction{};
            addressed = false;
        } else if (open && line == u"Stop") {
            open->stopped = true;
            end();
        } else if (open && line.startsWith(u"Address ")) {
            open->address = static_cast<std::uint8_t>(value.toUInt(nullptr, 16));
            open->read = line.startsWith(u"Address read");
            addressed = true;
        } else if (open && line.startsWith(u"Data ")) {
            open->bytes.push_back(static_cast<std::uint8_t>(value.toUInt(nullptr, 16)));
        } else if (open && (line == u"ACK" || line == u"NACK")) {
            if (open->acks.size() < open->bytes.size())
                open->acks.push_back(line == u"ACK");
            else
                open->addressAcked = line == u"ACK";
        } else if (line != u"Write" && line != u"Read") { // the direction bit, said again
            return std::nullopt;
        }
    }
    end();
    return transactions;
}

struct I2cDecoding {
    std::optional<std::vector<I2cTransaction>> transactions; // none if sigrok-cli failed or was not understood
    QString said; // sigrok-cli's output and errors, for a failure's message
};

// The dump's I2C transactions on the signals named for SCL and SDA.
inline I2cDecoding decodeI2c(const QString &vcd, const QString &scl, const QString &sda)
{
    // Pauses beyond 1 ms are read as 1 ms long, as the README opens traces:
    // the decoder needs only the edges' order, and a second's wait need not
    // become a million samples.
    QProcess sigrok;
    sigrok.start(QStringLiteral("sigrok-cli"),
                 {"-I", "vcd:compress=1000", "-i", vcd, "-P", QStringLiteral("i2c:scl=%1:sda=%2").arg(scl, sda), "-A",
                  "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write"});
    if (!sigrok.waitForStarted())
        return {std::nullopt, QStringLiteral("sigrok-cli is missing: scripts/test installs it")};
    if (!sigrok.waitForFinished(120'000) || sigrok.exitStatus() != QProcess::NormalExit || sigrok.exitCode() != 0)
        return {std::nullopt, QString::fromUtf8(sigrok.readAllStandardError())};
    const QString annotations = QString::fromUtf8(sigrok.readAllStandardOutput());
    return {transactionsFromSigrok(annotations), annotations};
}
