#pragma once

#include <QFile>
#include <QString>
#include <QTest>

// Whether the program's main thread has slept in its event loop's poll for
// two seconds without a break: every click it was given has then been
// handled to its end (a click's waits sleep elsewhere, its bus steps spin).
// A thread woken but not yet run shows no wait channel, so a busy machine
// cannot pass for an idle window; two seconds leave time even for the
// toolkit's thread that reads the X server's events, should it be kept from
// the processor. False if that takes more than a minute.
inline bool settlesIdle(qint64 pid)
{
    constexpr int settled = 100; // samples 20 ms apart
    const QString channel = QStringLiteral("/proc/%1/wchan").arg(pid);
    int idleSamples = 0;
    for (int sample = 0; sample < 3000 && idleSamples < settled; ++sample) {
        QFile wchan(channel);
        idleSamples = wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("poll") ? idleSamples + 1 : 0;
        QTest::qSleep(20);
    }
    return idleSamples == settled;
}
