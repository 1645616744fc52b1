// Fitting the calendar's texts to the room a view gives them. Every character is one unit wide
// here, so each expectation can be counted off by hand.
#include "calendar/view/TextFitting.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kv;

namespace {

double Chars(const QString& text)
{
    return static_cast<double>(text.size());
}

} // namespace

TEST(TextFitting, ElidingKeepsTheLongestStartThatFits)
{
    struct Case {
        const char* text;
        double width;
        QString shown;
    };
    const Case cases[] = {
        {"Hello world", 11, "Hello world"}, {"Hello world", 10, "Hello wor\u2026"},
        {"Hello world", 7, "Hello\u2026"}, // the blank before the ellipsis goes
        {"Hello world", 2, "H\u2026"},      {"Hello world", 1, "\u2026"},
        {"Hello world", 0.5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElideToWidth(c.text, c.width, Chars), c.shown) << c.text << " in " << c.width;
}

// A narrow box broke its subject letter by letter; now words stay whole where they fit, a word
// too long for the box is cut with an ellipsis, and what the lines cannot hold ends in one.
TEST(TextFitting, BoxSubjectsWrapAtWordsAndEndWithAnEllipsis)
{
    struct Case {
        const char* text;
        double first; // beside the glyphs
        double width;
        int lines;
        QStringList shown;
    };
    const Case cases[] = {
        {"Dentist appointment", 10, 10, 3, {"Dentist", "appointme\u2026"}},
        {"Dentist appointment", 20, 20, 1, {"Dentist appointment"}},
        {"Team meeting about budget", 12, 12, 2, {"Team meeting", "about budget"}},
        {"Team meeting about budget", 12, 12, 1, {"Team meetin\u2026"}},
        {"Team meeting about budget plans", 12, 12, 2, {"Team meeting", "about budge\u2026"}},
        {"Physiotherapy session", 6, 6, 4, {"Physi\u2026", "sessi\u2026"}},
        // The first word does not fit beside the glyphs: it starts on the line below them, or,
        // with one line only, is cut beside them.
        {"Lunch with Anna", 4, 10, 3, {"", "Lunch with", "Anna"}},
        {"Lunch with Anna", 4, 10, 1, {"Lun\u2026"}},
        // Blanks of any kind and number separate words once.
        {"  Call \t Bob  ", 10, 10, 2, {"Call Bob"}},
        {"", 10, 10, 2, {}},
        // No room at all still gives the one line a short box shows.
        {"Abc", 0, 0, 0, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapWithEllipsis(c.text, c.first, c.width, c.lines, Chars), c.shown)
            << c.text << " first " << c.first << " width " << c.width << " lines " << c.lines;
}

TEST(TextFitting, DayAndMonthFormatDropsTheYearAndItsSeparator)
{
    struct Case {
        const char* format;
        const char* dayMonth;
    };
    const Case cases[] = {
        {"dd/MM/yyyy", "dd/MM"},      {"M/d/yy", "M/d"},
        {"dd.MM.yy", "dd.MM."},       {"d. M. yyyy", "d. M."},
        {"yyyy. MM. dd.", "MM. dd."}, {"yyyy-MM-dd", "MM-dd"},
        {"dd. MM. yyyy.", "dd. MM."}, {"d.MM.yy 'г'.", "d.MM."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayMonthFormat(c.format), c.dayMonth) << c.format;
}

// A small month heads its columns with the abbreviations only where none is longer than "Wed"
// (here one unit a letter).
TEST(TextFitting, SmallMonthsTakeAbbreviationsNoWiderThanWed)
{
    const std::pair<const char*, bool> cases[] = {
        {"en_US", true}, {"de_DE", true},  {"ru_RU", true},
        {"ja_JP", true}, {"fr_FR", false}, {"pt_PT", false}, // "mer.", "domingo"
    };
    for (const auto& [name, fits] : cases)
        EXPECT_EQ(AbbreviatedWeekdaysFitSmallMonth(QLocale(QString::fromLatin1(name)), Chars), fits)
            << name;
}

// Thursday 31 December 2026 in a header narrowed step by step.
TEST(TextFitting, DayHeadersTakeTheLongestFormThatFits)
{
    const QDate day(2026, 12, 31);
    struct Case {
        QLocale locale;
        double width;
        QStringList lines;
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {us, 20, {"Thursday", "12/31/26"}},
        {us, 8, {"Thursday", "12/31/26"}},
        {us, 7, {"Thu", "12/31"}},
        {us, 4, {"Thu", "31"}},
        {us, 2, {"T", "31"}},
        {us, 1, {"T", "31"}}, // nothing fits: the narrowest form
        {de, 10, {"Donnerstag", "31.12.26"}},
        {de, 9, {"Do.", "31.12.26"}},
        {de, 6, {"Do.", "31.12."}},
        {de, 5, {"Do.", "31"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayHeaderLines(day, c.width, c.locale, Chars), c.lines)
            << c.locale.name().toStdString() << " width " << c.width;
}

// A month cell too narrow for "8:00a-8:30a Dentist" shows a shorter time and the subject, and
// cuts the subject only where even the briefest time leaves no room for it.
TEST(TextFitting, MonthEntriesShortenTheTimeBeforeTheSubject)
{
    const EntryTimes morning{"8:00a-8:30a", "8:00a", "8a"};
    const EntryTimes allDay{"---", "", ""};
    struct Case {
        const EntryTimes* times;
        const char* subject;
        double width;
        QString shown;
    };
    const Case cases[] = {
        {&morning, "Dentist", 19, "8:00a-8:30a Dentist"},
        {&morning, "Dentist", 18, "8:00a Dentist"},
        {&morning, "Dentist", 13, "8:00a Dentist"},
        {&morning, "Dentist", 12, "8a Dentist"},
        {&morning, "Dentist", 6, "8a De\u2026"},
        {&morning, "***", 9, "8:00a ***"},
        {&allDay, "Dentist", 11, "--- Dentist"},
        {&allDay, "Dentist", 8, "--- Den\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitMonthEntry(*c.times, c.subject, c.width, Chars), c.shown)
            << c.times->Range.toStdString() << " " << c.subject << " in " << c.width;
}

TEST(TextFitting, BriefTimes)
{
    struct Case {
        int minute;
        int clockKind;
        const char* brief;
    };
    const Case cases[] = {
        {8 * 60, 0, "8a"},
        {8 * 60 + 30, 0, "8:30a"},
        {0, 0, "12a"},
        {12 * 60, 0, "12p"},
        {12 * 60 + 30, 0, "12:30p"},
        {13 * 60, 0, "1p"},
        {8 * 60, 1, "8:00"},
        {0, 1, "0:00"},
        {23 * 60 + 59, 1, "23:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BriefTime(c.minute, c.clockKind, ":"), c.brief)
            << c.minute << " clock " << c.clockKind;
}
