#pragma once

#include "sim/sim_bench.h"
#include "window/i2c_window.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// The window on the simulated bench, with its messages recorded instead of
// shown. Each message is stamped with the number of line-driver calls made
// before it, so tests can see where it fell among them.
class WindowOnBench {
public:
    // Builds the window, which runs start-up at once.
    void open()
    {
        window = std::make_unique<I2C>(bench, [this](const QString &text) {
            messages << text;
            messageStamps.push_back(bench.calls().size());
        });
    }

    // Starts the record afresh, calls and messages alike.
    void forget()
    {
        bench.clearCalls();
        bench.clearTransactions();
        messages.clear();
        messageStamps.clear();
    }

    // The calls and the messages in the order they happened, with every call
    // that matches none of the prefixes left out; all of them by default.
    QStringList timeline(const QStringList &prefixes = {""}) const
    {
        QStringList events;
        std::size_t next = 0;
        const auto &calls = bench.calls();
        for (std::size_t i = 0; i <= calls.size(); ++i) {
            for (; next < messageStamps.size() && messageStamps[next] == i; ++next)
                events << "message " + messages[qsizetype(next)];
            if (i == calls.size())
                break;
            const QString call = QString::fromStdString(calls[i]);
            for (const QString &prefix : prefixes) {
                if (call.startsWith(prefix)) {
                    events << call;
                    break;
                }
            }
        }
        return events;
    }

    SimBench bench;
    QStringList messages;
    std::vector<std::size_t> messageStamps;
    std::unique_ptr<I2C> window;
};
