#pragma once
// Thin services over the desktop that several parts of the program share: local time of
// imported UTC times, typed registry writes, the documents folder and the folder dialog,
// bringing one of our windows to the front, finding one by its title, and locale texts.
// None of them reports an error: reads give the empty text, failed writes are lost.
#include "storage/DateUnits.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

class QWidget;

namespace kv {

// UtcToLocalTime, the local time of imported UTC times, lives in storage/DateUnits.h, where
// the widget-free imports reach it too.

// Writes a 16-bit number below the program's key, as a number (RegReadString reads it back as
// its decimal text). Value paths are those of RegWriteString ("Startup\ShowTipsAtStartup").
void RegWriteDword(const QString& valuePath, qint16 value);

// The special folder the program asks for: the user's documents folder.
inline constexpr int SpecialFolderPersonal = 5;
// The path of a special folder; the empty text for any other id or when there is none.
QString GetSpecialFolder(int folderId);

// The folder the user chose in the folder dialog, opened at startFolder (at the dialog's own
// default when that is empty) with the given owner and title; the empty text on Cancel.
QString BrowseForFolder(const QString& startFolder, QWidget* owner, const QString& title);

// Makes the window (the top-level window of the widget) the active window, restoring it when
// minimised; nothing when it is the active window already.
void BringWindowToFront(QWidget* window);

// The first of the program's top-level windows whose title contains part (case-sensitive): true
// and the window in the out value; false and the out value unchanged when none does.
bool FindWindowByTitle(QWidget*& window, const QString& part);

// Locale texts of the user's locale. Months are 1 to 12; weekdays 1 (Sunday) to 7 (Saturday).
QString LocaleMonthName(int month, bool abbreviated = false);
QString LocaleDayName(int weekday, bool abbreviated = false);
// The locale's first day of the week, 1 (Sunday) to 7 (Saturday).
int LocaleFirstWeekday();

enum class LocaleItem {
    TimeSeparator, // the character between hours and minutes
    TimeFormat,    // "0" for a 12-hour clock, "1" for a 24-hour clock
};
QString GetLocaleString(LocaleItem item);

// The text before its first NUL character; the whole text when it has none.
QString TrimAtNull(const QString& text);

} // namespace kv
