#pragma once
// The fixed origins of every masked date count the program stores. They are part of the file
// format: change them and every stored count moves. 1992-01-01 lies near the middle of the
// dates the program accepts (1907-07-03 to 2076-03-31), so every accepted day has a day number
// within +-32767 from it, which the 16-bit day columns need.
#include <QDate>

namespace kv {

// Origin of minute counts (payload tag 25, appointment times) and of the diary's day numbers.
inline const QDate MinuteBaseDate{1992, 1, 1};
// Origin of the day-number index columns of appointments, tasks and budget transactions.
inline const QDate DayColumnBaseDate{1992, 1, 1};
// Origin of the series first-day column of appointments (fR4). Named apart from the others so
// that every column says which origin it counts from; the same day keeps the 16-bit property.
inline const QDate SeriesStartBaseDate{1992, 1, 1};

// Task rows never store an absent date as such: an unticked due or completion date is stored as
// a random filler day from the FillerRangeDays days that end at FillerThresholdDay. The day lies
// before both bases, so its day number is below zero; readers take only days after it as real,
// and the task dialog's pickers accept dates from it to the same day a hundred years later,
// which still lies within 32767 days of both bases. The calendar's task side list calls it
// TaskDueFillerLimit.
inline const QDate FillerThresholdDay{1980, 1, 1};
inline constexpr int FillerRangeDays = 3653;

// The earliest and latest dates the calendar and the date pickers accept.
inline const QDate CalendarMinDate{1907, 7, 3};
inline const QDate CalendarMaxDate{2076, 3, 31};

} // namespace kv
