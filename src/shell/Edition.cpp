/*
 * Turns the section list compiled in as KELVANE_ENABLED_SECTIONS into numbers, ignoring surplus
 * blanks: "1  4" gives 1 and 4.
 */
#include "shell/Edition.h"

#include <QStringList>

namespace kv {

QString EnabledSections()
{
    return QStringLiteral(KELVANE_ENABLED_SECTIONS);
}

std::vector<int> EnabledSectionCodes()
{
    std::vector<int> codes;
    const QStringList parts = EnabledSections().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        codes.push_back(part.toInt());
    return codes;
}

} // namespace kv
