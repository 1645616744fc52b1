#pragma once
// The balance periods of the budget window: the 23 labelled periods, stepping a period by a year
// or a week, and the week numbers the step rows show. Pure: the caller hands in today, the year
// of the year label and the first day of the week. The date units they build on (MakeDate,
// WeekOfYear, the week of a view) are storage/DateUnits.h.
#include "storage/DateUnits.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>
#include <utility>

namespace kv {

inline constexpr int PeriodYear = 0;
inline constexpr int PeriodFirstHalf = 1;
inline constexpr int PeriodFirstQuarter = 3;
inline constexpr int PeriodJanuary = 7;
inline constexpr int PeriodYearToDate = 19;
inline constexpr int PeriodDay = 20;
inline constexpr int PeriodWeek = 21;
inline constexpr int PeriodTotal = 22;
inline constexpr int PeriodCount = 23;
inline constexpr int CustomPeriodCode = 25;

// The year the labelled periods use: the year label's number, else the year of today.
int PeriodYearFromLabel(const QString& yearLabel, const QDate& today);

// First and last day of a labelled period (0 to 22); nothing for any other code.
// firstDayOfWeek (Sunday-based, 0 the locale's) starts the week period.
std::optional<std::pair<QDate, QDate>> PeriodRange(int code, int year, const QDate& today,
                                                   int firstDayOfWeek);

// A period stepped by a year (unit 0) or a week (unit 1).
struct SteppedPeriod {
    QDate From;
    QDate To;
    QString YearLabel; // unchanged unless the step moves it
    int Week = 0;      // week steps: the week the week label shows
};
SteppedPeriod StepPeriod(bool later, int unit, int periodCode, const QDate& from, const QDate& to,
                         const QString& yearLabel);

// The caption of the year-to-date label, from the first of January to today, each day in the
// locale's own order without the year, the month abbreviated, in upper case: "JAN 1 - DEC 13" in
// en_US on 13 December, "1. JAN. - 13. DEZ." in de_DE, "1月1日 - 12月13日" in ja_JP.
QString YearToDateCaption(const QDate& today);
// The locale's form of a day of the year without the year and the weekday, the month
// abbreviated ("MMM d" in en_US, "d. MMM" in de_DE, "M月d日" in ja_JP).
QString DayAndMonthFormat(const QLocale& locale);
// The label of a month in the row of twelve: the locale's narrow name where the twelve differ,
// else the month's number as the locale writes it (English "J" stands for three months).
QString MonthInitial(int month);
// The locale's abbreviated month name in upper case.
QString UpperMonthName(int month);

} // namespace kv
