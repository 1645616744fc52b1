#include "budget/records/BudgetPeriods.h"

#include "budget/records/PeriodBalance.h"
#include "storage/DateUnits.h"

#include <QLocale>

namespace kv {

int PeriodYearFromLabel(const QString& yearLabel, const QDate& today)
{
    bool ok = false;
    const int year = yearLabel.trimmed().toInt(&ok);
    return ok && year >= 100 && year <= 9999 ? year : today.year();
}

std::optional<std::pair<QDate, QDate>> PeriodRange(int code, int year, const QDate& today,
                                                   int firstDayOfWeek)
{
    if (code == PeriodYear)
        return std::pair{MakeDate(year, 1, 1), MakeDate(year, 12, 31)};
    if (code >= 1 && code <= 2)
        return std::pair{MakeDate(year, (code - 1) * 6 + 1, 1),
                         MakeDate(year, (code - 1) * 6 + 7, 0)};
    if (code >= 3 && code <= 6)
        return std::pair{MakeDate(year, (code - 3) * 3 + 1, 1),
                         MakeDate(year, (code - 3) * 3 + 4, 0)};
    if (code >= 7 && code <= 18)
        return std::pair{MakeDate(year, code - 6, 1), MakeDate(year, code - 5, 0)};
    if (code == PeriodYearToDate)
        return std::pair{MakeDate(year, 1, 1), MakeDate(year, today.month(), today.day())};
    if (code == PeriodDay) {
        const QDate day = MakeDate(year, today.month(), today.day());
        return std::pair{day, day};
    }
    if (code == PeriodWeek) {
        const ViewPeriod week = GetViewPeriod(today, CalendarView::Week, firstDayOfWeek);
        return std::pair{week.FirstDay, week.FirstDay.addDays(6)};
    }
    if (code == PeriodTotal)
        return std::pair{TotalPeriodFirstDay(), TotalPeriodLastDay()};
    return std::nullopt;
}

SteppedPeriod StepPeriod(bool later, int unit, int periodCode, const QDate& from, const QDate& to,
                         const QString& yearLabel)
{
    const int d = later ? 1 : -1;
    SteppedPeriod result{from, to, yearLabel, 0};
    if (unit == 0) {
        result.From = from.addYears(d);
        if (periodCode == PeriodWeek) {
            const int weeks = WeekOfYear(from, 0) - WeekOfYear(result.From, 0);
            result.From = WeekStart(result.From.addDays(7 * weeks), 0);
            result.To = result.From.addDays(6);
        } else {
            result.To = to.addYears(d);
        }
        result.YearLabel = QString::number(result.From.year());
        return result;
    }
    result.From = from.addDays(7 * d);
    result.To = result.From.addDays(6);
    // The week label shows the week of the period itself (its last day, as a chosen week
    // period shows it), not the week after it.
    const int week = WeekOfYear(result.To, 0);
    if (!later) {
        bool ok = false;
        const int labelYear = yearLabel.toInt(&ok);
        if (week > 50 && ok && labelYear > result.From.year())
            result.YearLabel = QString::number(result.From.year());
    } else if (week == 1) {
        result.YearLabel = QString::number(result.To.year());
    }
    result.Week = week;
    return result;
}

QString UpperMonthName(int month)
{
    return QLocale().monthName(month, QLocale::ShortFormat).toUpper();
}

QString YearToDateCaption(const QDate& today)
{
    return QStringLiteral("1 ") + UpperMonthName(1) + QStringLiteral(" - ") +
           QString::number(today.day()) + QLatin1Char(' ') + UpperMonthName(today.month());
}

} // namespace kv
