// Numbers in a locale's own form: what is written for representative locales, what is read and
// refused, and that every number written is read back the same in every locale of the system.
#include "records/LocaleNumbers.h"

#include "support/SystemLocales.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Qt falls back to the C locale for a name it does not know, so a misspelled name here would test
// C's form without any error from this helper.
QLocale Named(const char* name)
{
    return QLocale(QLatin1String(name));
}

} // namespace

// Amounts are whole hundredths, written with two decimals, so 5 becomes 0.05. This test covers
// writing only; the reading rules are wider and have their own cases below.
TEST(LocaleNumbers, WritesTheLocalesDigitsSignsAndGrouping)
{
    // The expected text is UTF-8. Escapes spell out characters that are invisible or easily
    // confused in an editor, such as the no-break space U+00A0 and the direction marks U+061C and
    // U+200E.
    struct Case {
        const char* locale;
        qint64 cents;
        bool grouped;
        const char* written;
    };
    // For en_IN, -12345678901 is -123456789.01: the last three whole digits form one group, 789,
    // and the digits before them pair up as 12,34,56, giving -12,34,56,789.01.
    const Case cases[] = {
        // No group in a four-digit number, groups from five digits on.
        {"es_ES", 123456, true, "1234,56"},
        {"es_ES", -123456, true, "-1234,56"},
        {"es_ES", 1234567, true, "12.345,67"},
        {"es_ES", 123456789, true, "1.234.567,89"},
        {"pl_PL", 123456, true, "1234,56"},
        {"pl_PL", 123456789, true, "1\u00a0234\u00a0567,89"},
        {"pt_PT", 999999, true, "9999,99"},
        {"pt_PT", 1234567, true, "12\u00a0345,67"},
        // Groups of two above the thousands.
        {"en_IN", 123456, true, "1,234.56"},
        {"en_IN", 123456789, true, "12,34,567.89"},
        {"en_IN", -12345678901, true, "-12,34,56,789.01"},
        {"hi_IN", 100000000, true, "10,00,000.00"},
        {"bn_BD", 123456789, true, "\u09e7\u09e8,\u09e9\u09ea,\u09eb\u09ec\u09ed.\u09ee\u09ef"},
        // Arabic and Persian digits and separators, with the signs as those locales write them.
        {"ar_EG", 123456, true, "\u0661\u066c\u0662\u0663\u0664\u066b\u0665\u0666"},
        {"ar_EG", -50, true, "\u061c-\u0660\u066b\u0665\u0660"},
        {"fa_IR", -123456, true, "\u200e\u2212\u06f1\u066c\u06f2\u06f3\u06f4\u066b\u06f5\u06f6"},
        // Groups of three from four digits on.
        {"de_DE", 123456, true, "1.234,56"},
        {"de_DE", -123456789, true, "-1.234.567,89"},
        {"hu_HU", 123456, true, "1\u00a0234,56"},
        {"de_CH", 123456, true, "1\u2019234.56"},
        {"en_US", 5, true, "0.05"},
        {"C", 123456789, true, "1,234,567.89"},
        // Without groups.
        {"es_ES", 123456789, false, "1234567,89"},
        {"en_IN", 123456789, false, "1234567.89"},
        {"ar_EG", 123456, false, "\u0661\u0662\u0663\u0664\u066b\u0665\u0666"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleFixedText(c.cents, 2, c.grouped, Named(c.locale)),
                  QString::fromUtf8(c.written))
            << c.locale << " " << c.cents;
}

// The result is plain text: ASCII digits, a point for the decimals and a leading minus if
// negative. Groups of three are accepted even where the locale itself writes pairs, as with
// 1,234,567.89 in en_IN.
TEST(LocaleNumbers, ReadsTheLocalesFormAndGroupsOfThreeAndNothingElse)
{
    // The plain text keeps the shape that was typed and is not normalised: a leading plus and
    // outer blanks go, but ",5" stays ".5" and "5," stays "5.".
    struct Case {
        const char* locale;
        const char* typed;
        const char* plain; // nullptr: refused
    };
    // A separator in the wrong place refuses the whole text instead of being skipped. In de_DE the
    // point separates groups, so 7.500 is 7500, while 7.50 is refused because its last group has
    // two digits. ASCII digits pass in ar_EG, but an ASCII point does not.
    const Case cases[] = {
        {"es_ES", "1234,56", "1234.56"},
        {"es_ES", "1.234,56", "1234.56"},
        {"es_ES", "-1.234,56", "-1234.56"},
        {"es_ES", "12.345,67", "12345.67"},
        {"es_ES", "1234.567,89", nullptr},
        {"es_ES", "12.34,5", nullptr},
        {"es_ES", "7.50", nullptr},
        {"en_IN", "12,34,567.89", "1234567.89"},
        {"en_IN", "1,234,567.89", "1234567.89"},
        {"en_IN", "1,23,4567", nullptr},
        {"en_IN", "123,45,678", nullptr},
        {"bn_BD", "\u09e7\u09e8,\u09e9\u09ea,\u09eb\u09ec\u09ed.\u09ee\u09ef", "1234567.89"},
        {"bn_BD", "1234.56", "1234.56"},
        {"ar_EG", "\u0661\u0662\u0663\u0664\u066b\u0665\u0666", "1234.56"},
        {"ar_EG", "\u061c-\u0661\u066c\u0662\u0663\u0664\u066b\u0665\u0666", "-1234.56"},
        {"ar_EG", "-1234\u066b56", "-1234.56"},
        {"ar_EG", "1234.56", nullptr},
        {"fa_IR", "\u2212\u06f1\u06f2", "-12"},
        {"fa_IR", "\u200e\u2212\u06f1\u066c\u06f2\u06f3\u06f4\u066b\u06f5\u06f6", "-1234.56"},
        // A blank separator is any blank; an apostrophe either apostrophe.
        {"pl_PL", "1 234,5", "1234.5"},
        {"pl_PL", "1\u00a0234,5", "1234.5"},
        {"pl_PL", "1\u202f234,5", "1234.5"},
        {"de_CH", "1'234.5", "1234.5"},
        {"de_CH", "1\u2019234.5", "1234.5"},
        // Signs, blanks, a decimal point at either end.
        {"de_DE", " +3 ", "3"},
        {"de_DE", ",5", ".5"},
        {"de_DE", "5,", "5."},
        {"de_DE", "7.500", "7500"},
        {"de_DE", "7.50", nullptr},
        {"de_DE", "1..234", nullptr},
        {"de_DE", ".234", nullptr},
        {"de_DE", "1.234.56", nullptr},
        {"de_DE", "1,2,3", nullptr},
        {"de_DE", "1.234,5.6", nullptr},
        {"de_DE", "12a", nullptr},
        {"de_DE", "1e3", nullptr},
        {"de_DE", "-", nullptr},
        {"de_DE", "", nullptr},
        {"de_DE", "--5", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> plain =
            PlainNumberText(QString::fromUtf8(c.typed), Named(c.locale));
        // An empty optional never equals a string, so a wrongly refused text fails the comparison
        // without being dereferenced.
        if (c.plain)
            EXPECT_EQ(plain, QString::fromUtf8(c.plain)) << c.locale << " " << c.typed;
        else
            EXPECT_FALSE(plain) << c.locale << " " << c.typed << " read as "
                                << plain.value_or(QString()).toStdString();
    }
}

TEST(LocaleNumbers, EveryNumberWrittenReadsBackInEveryLocaleOfTheSystem)
{
    const QStringList names = kvtest::SystemLocaleNames();
    // With no names the loops below would run zero times and the test would pass having checked
    // nothing.
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    // The values sit around the points where the form changes: below one unit, three to four whole
    // digits, four to five (999999 and 1000000), up to the largest qint64.
    const qint64 values[] = {0,
                             5,
                             -50,
                             999,
                             1000,
                             123456,
                             -123456,
                             999999,
                             1000000,
                             1234567,
                             123456789,
                             -123456789,
                             100000000000,
                             1234567890123,
                             -999999999999999,
                             9223372036854775807LL};
    for (const QString& name : names) {
        const QLocale locale(name);
        for (const qint64 value : values) {
            // Both forms must read back to the same plain text, so the expected value does not
            // depend on grouping.
            for (const bool grouped : {true, false}) {
                const QString written = LocaleFixedText(value, 2, grouped, locale);
                const std::optional<QString> read = PlainNumberText(written, locale);
                // This must be an ASSERT, since the value is dereferenced below.
                ASSERT_TRUE(read) << name.toStdString() << " " << written.toStdString();
                // Division truncates toward zero: -123456 gives 1234 and 56, and 5 gives 0 and 05
                // after padding to two digits.
                QString expected =
                    QString::number(value < 0 ? -(value / 100) : value / 100) +
                    QStringLiteral(".%1").arg(std::abs(value % 100), 2, 10, QLatin1Char('0'));
                // The sign is added separately because -50 / 100 is 0, which would lose it; the
                // result is -0.50.
                if (value < 0)
                    expected.prepend(QLatin1Char('-'));
                EXPECT_EQ(*read, expected) << name.toStdString() << " " << written.toStdString();
            }
        }
    }
}
