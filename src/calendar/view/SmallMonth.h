#pragma once
// The small month controls of the calendar window and the diary: their weeks begin on the user's
// first day of the week, and their weekday headings take the locale's abbreviations where those
// are short, its one-letter names where they are not, so that the control keeps its size in
// every language and leaves the window's days their room.
#include <Qt>

class QCalendarWidget;

namespace kv {

// The small months' first column, and the first day of the diary's weeks: the user's first day
// of the week (UserSettings.FirstDayOfWeek), the locale's where none is set.
Qt::DayOfWeek SmallMonthFirstDay();

// Chooses the weekday headings of month for its locale and font; before it is measured.
void FitSmallMonthHeadings(QCalendarWidget& month);

} // namespace kv
