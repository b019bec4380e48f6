#pragma once

#include <QString>
#include <QStringList>

// tandrel-check's report as its verdicts: "[ ok ] Chip: ..." lines as
// "ok Chip", the lines of advice and detail left out.
inline QStringList verdictsOf(const QString &report)
{
    QStringList verdicts;
    for (const QString &line : report.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'['))
            verdicts << line.mid(1, 4).trimmed() + u' ' + line.mid(7).section(u':', 0, 0);
    }
    return verdicts;
}
