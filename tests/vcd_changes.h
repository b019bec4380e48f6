#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The changes of one signal in a value change dump, as "time:level" texts,
// the starting level at time 0 first.
inline QStringList changesOf(const std::string &vcd, const QString &signal)
{
    QStringList changes;
    QString code;
    QString time;
    for (const QString &line : QString::fromStdString(vcd).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ');
        if (words.value(0) == u"$var" && words.value(4) == signal)
            code = words.value(3);
        else if (line.startsWith(u'#'))
            time = line.mid(1);
        else if (!code.isEmpty() && line.mid(1) == code)
            changes << time + u':' + line.front();
    }
    return changes;
}
