/*
 * Wraps Qt's settings, folder, window and locale calls in free functions that keep no state of
 * their own and need no order of calls. Weekdays are counted from 1 for Sunday here and converted
 * to and from Qt's count, which starts with Monday. The folder dialog is reached through the
 * UiHooks table, so a replaced entry there takes effect here too.
 */
#include "shell/services/SystemServices.h"

#include "shell/services/UiHooks.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace kv {

void RegWriteDword(const QString& valuePath, qint16 value)
{
    QString key = valuePath;
    // QSettings separates groups with "/", so "Startup\ShowTipsAtStartup" becomes the value
    // ShowTipsAtStartup in the group Startup.
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"));
    settings.setValue(key, static_cast<int>(value));
}

QString GetSpecialFolder(int folderId)
{
    if (folderId != SpecialFolderPersonal)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString BrowseForFolder(const QString& startFolder, QWidget* owner, const QString& title)
{
    // An emptied hook acts like Cancel.
    if (!UiHooks().ChooseFolder)
        return QString();
    return UiHooks().ChooseFolder(owner, title, startFolder);
}

void BringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    // Raising a child widget would only reorder it among its siblings, so the work is done on its
    // top-level window.
    window = window->window();
    if (QApplication::activeWindow() == window)
        return;
    // Clears the minimised bit alone, so a window that was maximised before comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool FindWindowByTitle(QWidget*& window, const QString& part)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* candidate : windows) {
        // Hidden windows are searched too, and an empty part matches the first window listed.
        if (candidate->isWindow() && candidate->windowTitle().contains(part, Qt::CaseSensitive)) {
            window = candidate;
            return true;
        }
    }
    return false;
}

QString LocaleMonthName(int month, bool abbreviated)
{
    if (month < 1 || month > 12)
        return QString();
    return QLocale().monthName(month, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString LocaleDayName(int weekday, bool abbreviated)
{
    if (weekday < 1 || weekday > 7)
        return QString();
    // Qt counts Monday as 1 and Sunday as 7: 1 becomes 7, 2 becomes 1 and 7 becomes 6.
    const int qtDay = weekday == 1 ? Qt::Sunday : weekday - 1;
    return QLocale().dayName(qtDay, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

int LocaleFirstWeekday()
{
    // The way back: Sunday 7 % 7 + 1 = 1, Monday 1 + 1 = 2, Saturday 6 + 1 = 7.
    return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
}

QString GetLocaleString(LocaleItem item)
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    switch (item) {
    case LocaleItem::TimeSeparator: {
        // Starts at the hour because an AM/PM mark may precede it. The first character after the
        // h's is the separator: "HH:mm" gives ":" and "h.mm AP" gives ".". A letter or a quoted
        // text there gives the empty text.
        const qsizetype hours = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
        for (qsizetype i = hours < 0 ? 0 : hours; i < format.size(); ++i) {
            const QChar c = format[i];
            if (c != QLatin1Char('h') && c != QLatin1Char('H'))
                return c.isLetter() || c == QLatin1Char('\'') ? QString() : QString(c);
        }
        return QString();
    }
    case LocaleItem::TimeFormat:
        return format.contains(QLatin1Char('H')) ? QStringLiteral("1") : QStringLiteral("0");
    }
    return QString();
}

QString TrimAtNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

} // namespace kv
