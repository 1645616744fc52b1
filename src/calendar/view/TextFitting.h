#pragma once
// Fitting the calendar's texts into the room a view gives them: box subjects wrapped at word
// boundaries and ended with an ellipsis, day headers in the longest date form that fits, month
// entries with a shorter time text where the full one leaves no room for the subject.
//
// Widths are whatever unit the measure gives (pixels on the screen); the measure is handed in,
// so that these work, and are tested, without a screen or a font.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace kv {

using TextMeasure = std::function<double(const QString&)>;

inline const QString kEllipsis = QStringLiteral("\u2026");

// The longest start of text that fits width followed by an ellipsis (trailing blanks dropped
// before it); text itself when it fits whole; the ellipsis alone, or nothing, when not even one
// character fits with it.
QString ElideToWidth(const QString& text, double width, const TextMeasure& measure);

// text broken into at most maxLines lines at its blanks: the first line firstWidth wide (the
// room after the status glyphs), the others width wide. A word wider than a whole line is cut
// short with an ellipsis on a line of its own; when the text does not end on the last line,
// that line ends with an ellipsis. When the first word does not fit beside the glyphs but fits
// a whole line and a second line may follow, the first line stays empty. At least one line is
// given for a non-empty text, so that a short box still shows its subject on one line.
QStringList WrapWithEllipsis(const QString& text, double firstWidth, double width, int maxLines,
                             const TextMeasure& measure);

// The two lines of a day header, weekday over date, in one of five forms, longest first: the
// full weekday name over the short date, the abbreviated name over the short date, the
// abbreviated name over the day and month, the abbreviated name over the day, the narrow name
// over the day.
inline constexpr int DayHeaderFormCount = 5;
QStringList DayHeaderLinesOfForm(const QDate& day, int form, const QLocale& locale);
// The first of those forms whose lines both fit width; the last when none does.
int DayHeaderForm(const QDate& day, double width, const QLocale& locale,
                  const TextMeasure& measure);
// The lines of that form.
QStringList DayHeaderLines(const QDate& day, double width, const QLocale& locale,
                           const TextMeasure& measure);
// The locale's short date format without its year ("dd/MM/yyyy" gives "dd/MM", "yyyy. MM. dd."
// gives "MM. dd.").
QString DayMonthFormat(const QString& shortDateFormat);

// Whether a small month may head its columns with the locale's abbreviated weekday names: none
// is wider than "Wed" measured alike. Where one is (Portuguese abbreviates to whole names, French
// to four letters), the small month takes the one-letter names and keeps to the size it has in
// English.
bool AbbreviatedWeekdaysFitSmallMonth(const QLocale& locale, const TextMeasure& measure);

// The time texts an entry of the month view can show, longest first.
struct EntryTimes {
    QString Range; // "8:00a-8:30a", or "---" for an all-day entry
    QString Start; // "8:00a"
    QString Brief; // "8a" on the 12-hour clock at a full hour, "8:30a", or "8:00" on the 24-hour
};
// The text a month cell shows for an entry width wide: the full time range and subject where
// they fit; else the first shorter time text beside which the whole subject fits; else the
// briefest time text and the subject cut short. An all-day entry keeps its "---".
QString FitMonthEntry(const EntryTimes& times, const QString& subject, double width,
                      const TextMeasure& measure);

// The briefest form of a minute of the day for a month entry: the hour and "a" or "p" at a full
// hour on the 12-hour clock (clockKind 0), else the hour without a leading zero, the separator
// and the minutes, with "a" or "p" on the 12-hour clock.
QString BriefTime(std::int32_t minuteOfDay, int clockKind, const QString& separator);

} // namespace kv
