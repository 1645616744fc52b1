/*
 * Keeps the section list in one static text and splits it into numbers on request.
 */
#include "shell/services/Edition.h"

#include <QStringList>

namespace kv {
namespace {

QString& Edition()
{
    static QString codes = QStringLiteral("0");
    return codes;
}

} // namespace

QString EnabledSections()
{
    return Edition();
}

void SetEnabledSections(const QString& codes)
{
    // A blank list falls back to "0"; otherwise runs of blanks shrink to one, so " 3   7 " is kept
    // as "3 7".
    Edition() = codes.trimmed().isEmpty() ? QStringLiteral("0") : codes.simplified();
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
