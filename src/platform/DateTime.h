#pragma once
// Dates as the program keeps them: a calendar date with a time of day and no time zone, like
// the dates a user types. They are QDateTime values with the UTC time spec, so that no
// daylight-saving rule ever shifts or drops an hour; "now" is the local wall-clock time.
// Date columns of the database hold OLE Automation day numbers (days since 1899-12-30, the
// time of day as the fraction).
#include <QDate>
#include <QDateTime>

namespace kv {

// A naive date-time from its parts (QDateTime with Qt::UTC).
QDateTime MakeDateTime(const QDate& date, const QTime& time = QTime(0, 0));
// The local wall-clock time now, as a naive date-time.
QDateTime NaiveNow();
// Today's local date.
QDate Today();

// OLE Automation day number of a date-time, and back. Before 1899-12-30 the whole part counts
// days backwards while the fraction still counts the time forwards (-1.25 is 1899-12-29 06:00).
double ToOleDate(const QDateTime& dateTime);
QDateTime FromOleDate(double oleDate);

} // namespace kv
