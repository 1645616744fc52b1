/*
 * Each call opens the same settings store and passes its path through SettingsKey, so that
 * reading, writing and removing agree on a value's place.
 */
#include "platform/Registry.h"

#include <QSettings>

namespace kv {
namespace {

QString SettingsKey(QString valuePath)
{
    // QSettings divides groups with a slash: "Startup\MDI_Top" becomes "Startup/MDI_Top".
    valuePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return valuePath;
}

} // namespace

QString RegReadString(const QString& valuePath)
{
    QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"));
    const QVariant value = settings.value(SettingsKey(valuePath));
    return value.isValid() ? value.toString() : QString();
}

void RegWriteString(const QString& valuePath, const QString& text)
{
    QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"));
    settings.setValue(SettingsKey(valuePath), text);
}

void RegDeleteValue(const QString& valuePath)
{
    QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"));
    // QSettings also removes whatever is stored below the key.
    settings.remove(SettingsKey(valuePath));
}

} // namespace kv
