/*
 * Computes the date ranges behind the period labels, steps them by a year or a week, and builds
 * the locale-dependent captions. PeriodRange maps a label code to its first and last day, using
 * the year that PeriodYearFromLabel takes from the label. StepPeriod moves an existing range
 * instead and decides whether the year label moves with it. The captions derive from QLocale's own
 * formats and names, and nothing is kept between calls.
 */
#include "budget/records/BudgetPeriods.h"

#include "budget/records/PeriodBalance.h"
#include "storage/DateUnits.h"

#include <QLocale>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace kv {

// Accepts years from 100 to 9999 with surrounding spaces; an empty label, other text or a number
// such as 99 falls back to the year of today.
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
    // Day 0 of a month stands for the last day of the month before, which spares a table of month
    // lengths. Code 2 runs from 1 July to day 0 of month 13, which is 31 December; the quarters
    // and months below use the same device.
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
    // The week is the one around today and ignores the year argument, unlike the day and
    // year-to-date periods.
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
        // A week period keeps its week number rather than its date. If from lies in week 11 and
        // the same date a year away in week 10, the start moves on 7 days and is then set back to
        // the first day of its week.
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
    // A week step yields seven days whatever the length before: 1 to 31 March stepped later
    // becomes 8 to 14 March.
    result.From = from.addDays(7 * d);
    result.To = result.From.addDays(6);
    // The week label shows the week of the period itself (its last day, as a chosen week
    // period shows it), not the week after it.
    const int week = WeekOfYear(result.To, 0);
    // The label changes only when the step crosses into another year. Going back from label 2025
    // to 22 to 28 December 2024, a week number above 50 lowers it to 2024; going forward, week 1
    // takes the year of the last day, since that week may begin in December.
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

// Splits the long format into fields and literals, then joins what lies between the first and last
// kept field. "dddd, MMMM d, yyyy" drops the weekday and year, shortens the month and leaves "MMM
// d".
QString DayAndMonthFormat(const QLocale& locale)
{
    // The long date's parts: runs of one field letter, and the literal text between them.
    struct Part {
        QString text;
        bool field = false;
        bool kept = true;
    };
    const QString format = locale.dateFormat(QLocale::LongFormat);
    std::vector<Part> parts;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            qsizetype end = i;
            while (end < format.size() && format[end] == c)
                ++end;
            const QString run = format.mid(i, end - i);
            // The year and the weekday go.
            const bool kept = c == QLatin1Char('M') || (c == QLatin1Char('d') && run.size() <= 2);
            parts.push_back(Part{
                c == QLatin1Char('M') && run.size() > 3 ? QStringLiteral("MMM") : run, true, kept});
            i = end;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format[end] != QLatin1Char('d') &&
               format[end] != QLatin1Char('M') && format[end] != QLatin1Char('y')) {
            // Quoted text is skipped whole, since the d in 'de' would otherwise count as a day
            // field. A quote left open takes the rest of the format.
            if (format[end] == QLatin1Char('\'')) {
                const qsizetype close = format.indexOf(QLatin1Char('\''), end + 1);
                end = close < 0 ? format.size() : close + 1;
            } else {
                ++end;
            }
        }
        if (parts.empty() || parts.back().field)
            parts.push_back(Part{format.mid(i, end - i), false, true});
        else
            parts.back().text += format.mid(i, end - i);
        i = end;
    }
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < static_cast<qsizetype>(parts.size()); ++i)
        if (parts[static_cast<std::size_t>(i)].field && parts[static_cast<std::size_t>(i)].kept) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return QStringLiteral("d MMM");
    QString result;
    for (qsizetype i = first; i <= last; ++i) {
        const Part& part = parts[static_cast<std::size_t>(i)];
        if (part.field && !part.kept) {
            // A dropped field between two kept ones takes its own glue along.
            continue;
        }
        result += part.text;
    }
    // What ends the day or month where the year followed: a unit written against it ("日") stays,
    // a separator (", ", " 'de' ") goes.
    if (last + 1 < static_cast<qsizetype>(parts.size())) {
        const QString after = parts[static_cast<std::size_t>(last + 1)].text;
        qsizetype keep = 0;
        // Only letters directly after the last field are kept; a separator starts with a space,
        // comma or point, so nothing of it remains.
        while (keep < after.size() && after[keep].isLetter())
            ++keep;
        result += after.left(keep);
    }
    return result;
}

QString YearToDateCaption(const QDate& today)
{
    const QLocale locale;
    const QString format = DayAndMonthFormat(locale);
    return locale.toString(QDate(today.year(), 1, 1), format).toUpper() + QStringLiteral(" - ") +
           locale.toString(today, format).toUpper();
}

// Expects a month from 1 to 12, which indexes the list directly.
QString MonthInitial(int month)
{
    const QLocale locale;
    QStringList narrow;
    for (int m = 1; m <= 12; ++m)
        narrow << locale.standaloneMonthName(m, QLocale::NarrowFormat).toUpper();
    // Narrow names serve only if all twelve differ, none is empty and none exceeds two characters.
    // English has just eight different initials, so March is shown as 3.
    const bool distinct = QSet<QString>(narrow.begin(), narrow.end()).size() == 12 &&
                          !narrow.contains(QString()) &&
                          std::all_of(narrow.begin(), narrow.end(),
                                      [](const QString& name) { return name.size() <= 2; });
    return distinct ? narrow[month - 1] : locale.toString(month);
}

} // namespace kv
