/*
 * Sets up the small month controls for the user's week and language: one function turns the stored
 * first weekday into Qt's numbering, the other picks the heading form by measuring the text.
 */
#include "calendar/view/SmallMonth.h"

#include "calendar/view/TextFitting.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"

#include <QCalendarWidget>
#include <QFont>
#include <QFontMetricsF>

namespace kv {

Qt::DayOfWeek SmallMonthFirstDay()
{
    int first = Session().UserSettings.FirstDayOfWeek;
    // Anything outside 1 to 7 counts as unset. In the conversion below, 1 (Sunday) gives 7 and 2
    // (Monday) gives 1.
    if (first < 1 || first > 7)
        first = SystemFirstWeekday();
    // Sunday-based 1 to 7 into Qt's Monday-based 1 to 7.
    return static_cast<Qt::DayOfWeek>((first + 5) % 7 + 1);
}

void FitSmallMonthHeadings(QCalendarWidget& month)
{
    // The headings are written in the control's font, in bold.
    QFont bold = month.font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold, &month);
    const bool abbreviations = AbbreviatedWeekdaysFitSmallMonth(
        month.locale(), [&](const QString& text) { return metrics.horizontalAdvance(text); });
    month.setHorizontalHeaderFormat(abbreviations ? QCalendarWidget::ShortDayNames
                                                  : QCalendarWidget::SingleLetterDayNames);
}

} // namespace kv
