#include "calendar/view/SmallMonth.h"

#include "calendar/view/TextFitting.h"

#include <QCalendarWidget>
#include <QFont>
#include <QFontMetricsF>

namespace kv {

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
