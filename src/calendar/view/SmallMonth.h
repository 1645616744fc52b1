#pragma once
// The small month controls of the calendar window and the diary: their weekday headings take the
// locale's abbreviations where those are short, its one-letter names where they are not, so that
// the control keeps its size in every language and leaves the window's days their room.
class QCalendarWidget;

namespace kv {

// Chooses the weekday headings of month for its locale and font; before it is measured.
void FitSmallMonthHeadings(QCalendarWidget& month);

} // namespace kv
