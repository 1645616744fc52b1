#pragma once
// The locales the system has, as `locale -a` lists them ("de_DE.utf8", "sr_RS@latin", "C"), for
// tests that must hold in every one of them. The program takes its locale from such a name
// (LC_ALL, LANG), as QLocale(name) reads it.
#include <QProcess>
#include <QStringList>

namespace kvtest {

inline QStringList SystemLocaleNames()
{
    QProcess lister;
    lister.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    if (!lister.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(lister.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace kvtest
