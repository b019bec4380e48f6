#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>

// Whether a process has a handler in place for the signal, from the mask of
// caught signals in /proc/PID/status.
inline bool catches(qint64 pid, int signal)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// The stop signals back at their defaults for this test and the programs it
// starts: a test run as a script's background job inherits SIGINT ignored,
// and the programs keep a signal that was ignored at their start ignored.
inline void defaultStopSignals()
{
    for (const int signal : {SIGHUP, SIGINT, SIGPIPE, SIGTERM})
        std::signal(signal, SIG_DFL);
}
