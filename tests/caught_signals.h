#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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
