#pragma once
// Dates typed whole, read under the user's locale (QLocale() and the system calendar's date
// formats): every form the locale writes a date in, short or long, in its own digits or in ASCII
// ones, and the usual ways people shorten them.
#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace kv {

// What a year of two digits or fewer means.
enum class TwoDigitYears {
    From1950, // 1950 to 2049
    From1930, // 1930 to 2029, the system's window
};

// The date a text names; an invalid date when it names none. The text holds a day, a month and
// a year, as numbers in the order of the locale's short form (a first number of four digits is
// a year, then month and day) or with the month named in the locale's language or in English, by
// its full or short name or a beginning of three letters or more that fits one month only. Any
// letter case, any separators; the weekday names and the fixed words of the locale's date forms
// ("de" in "26 de febrero de 2027", "年" and "日" in "2027年2月26日星期五", "ב" in "26 בפברואר")
// are passed over, also where they are written against a month or weekday name. Digits of any
// script are read.
QDate DateFromTypedText(const QString& text, TwoDigitYears years = TwoDigitYears::From1950);

// The forms a date box expects, for a text it could not read: "Expected form: 26.02.2027 or
// Freitag, 26. Februar 2027", an example written in the box's short format and in the locale's
// long one. The example is the 26th of the month of `near` (of today when it is invalid): a day
// past the twelfth shows which number is the day.
QString DateFormHint(const QDate& near, const QString& shortFormat);

// A time of day typed whole into an hour box: the hour, and the minute where the text gives one.
struct TypedTime {
    int Hour = 0;
    std::optional<int> Minute;
};

// The time a text names, read as people type a time under the locale: "18:30", "18.30", "18h30",
// "1830" and "830" (the last two digits are the minutes), every form the locale writes a time in
// ("6:30 PM", "오후 6:30", "18 h 30", "Kl. 18.30", "٦:٣٠ م"), seconds passed over. The locale's
// morning and afternoon words and the English "am", "pm", "a.m.", "p.m." make a 12-hour clock
// where clockWords allows them (a time of day, not a duration). A number of one or two digits
// alone is an hour without a minute. Nothing for any other text: other words, more than three
// numbers, an hour of more than two digits. The values are not held to a day: "2575" gives 25
// and 75.
std::optional<TypedTime> TimeFromTypedText(const QString& text, bool clockWords = true,
                                           const QLocale& locale = QLocale());

// The locale's long time form without its time zone, which a stored time does not have: the
// zone goes with the brackets and blanks around it ("H:mm:ss (t)" gives "H:mm:ss").
QString LongTimeFormatWithoutZone(const QLocale& locale);

} // namespace kv
