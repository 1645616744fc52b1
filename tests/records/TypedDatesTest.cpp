// Dates typed whole: the long forms of locales whose words stand against each other or hold
// hyphens, the locales' own digits, and every date written in a locale's short and long form, in
// ISO form and in the locale's numeric order read back in every locale of the system, under two
// time zones.
#include "records/TypedDates.h"

#include "support/SystemLocales.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace kv;

namespace {

class DefaultLocale {
public:
    explicit DefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(TypedDates, ReadsLongFormsAndTheLocalesDigits)
{
    struct Case {
        const char* locale;
        const char* typed;
        QDate expected; // invalid: the text names no date
    };
    const QDate feb26(2027, 2, 26); // a Friday
    const Case cases[] = {
        // The weekday's hyphen does not split it.
        {"pt_BR", "sexta-feira, 26 de fevereiro de 2027", feb26},
        {"pt_PT", "sexta-feira, 26 de fevereiro de 2027", feb26},
        {"pt_PT", "sexta feira, 26 fev 2027", feb26},
        {"pt_PT", "26/02/27", feb26},
        // Fixed words written against the numbers and the weekday.
        {"zh_CN", "2027年2月26日星期五", feb26},
        {"zh_CN", "2027年2月26日", feb26},
        {"ja_JP", "2027年2月26日金曜日", feb26},
        {"ko_KR", "2027년 2월 26일 금요일", feb26},
        {"ko_KR", "27. 2. 26.", feb26},
        // A prefix written against the month's name.
        {"he_IL", "יום שישי, 26 בפברואר 2027", feb26},
        {"he_IL", "26 בפברואר 2027", feb26},
        {"he_IL", "26.2.2027", feb26},
        // Vowel signs inside the names.
        {"hi_IN", "शुक्रवार, 26 फ़रवरी 2027", feb26},
        {"hi_IN", "26 फ़र 2027", feb26},
        // The locale's own digits, alone or with the month's name.
        {"ar_EG", "٢٦‏/٢‏/٢٠٢٧", feb26},
        {"ar_EG", "الجمعة، ٢٦ فبراير ٢٠٢٧", feb26},
        {"ar_EG", "26/2/2027", feb26},
        {"fa_IR", "۲۰۲۷/۲/۲۶", feb26},
        {"fa_IR", "جمعه ۲۶ فوریهٔ ۲۰۲۷", feb26},
        {"bn_BD", "২৬/২/২৭", feb26},
        {"bn_BD", "শুক্রবার, ২৬ ফেব্রুয়ারী, ২০২৭", feb26},
        {"ru_RU", "пятница, 26 февраля 2027 г.", feb26},
        {"ru_RU", "26 фев 2027", feb26},
        {"de_DE", "3.3.1980", QDate(1980, 3, 3)},
        {"de_DE", "3. März 1980", QDate(1980, 3, 3)},
        // Short month names that are bare numerals are numbers, not months.
        {"dz_BT", "2026-03-12", QDate(2026, 3, 12)},
        {"dz_BT", "2026-3-12", QDate(2026, 3, 12)},
        {"dz_BT", "2026/3/12", QDate(2026, 3, 12)},
        {"dz_BT", "༢༠༢༦-༡༢-༡", QDate(2026, 12, 1)},
        // A weekday spelt as a month beside the month named: "Meurzh" is Tuesday and March.
        {"br_FR", "Meurzh 1 Kerzu 2026", QDate(2026, 12, 1)},
        {"br_FR", "1 Meurzh 2026", QDate(2026, 3, 1)},
        // Still no date: two months, a beginning too short, an unknown word.
        {"ru_RU", "21 ян 2027", {}},
        {"zh_CN", "2027年2月26日星期五三月", {}},
        {"he_IL", "26 בפבררר 2027", {}},
        {"pt_PT", "sexta-feira, 26 de fevereiro de março 2027", {}},
    };
    for (const Case& c : cases) {
        DefaultLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(DateFromTypedText(QString::fromUtf8(c.typed)), c.expected)
            << c.locale << " " << c.typed;
    }
}

TEST(TypedDates, TwoDigitYearsFollowTheWindowAsked)
{
    DefaultLocale locale(QStringLiteral("de_DE"));
    EXPECT_EQ(DateFromTypedText(QStringLiteral("1.2.49")), QDate(2049, 2, 1));
    EXPECT_EQ(DateFromTypedText(QStringLiteral("1.2.50")), QDate(1950, 2, 1));
    EXPECT_EQ(DateFromTypedText(QStringLiteral("1.2.29"), TwoDigitYears::From1930),
              QDate(2029, 2, 1));
    EXPECT_EQ(DateFromTypedText(QStringLiteral("1.2.30"), TwoDigitYears::From1930),
              QDate(1930, 2, 1));
    EXPECT_EQ(DateFromTypedText(QStringLiteral("1.2.1930"), TwoDigitYears::From1950),
              QDate(1930, 2, 1));
}

TEST(TypedDates, TheHintShowsTheLocalesForms)
{
    DefaultLocale locale(QStringLiteral("de_DE"));
    EXPECT_EQ(DateFormHint(QDate(2027, 1, 3), QStringLiteral("dd.MM.yyyy")),
              QStringLiteral("Expected form: 26.01.2027 or Dienstag, 26. Januar 2027"));
}

TEST(TypedDates, EveryDateWrittenReadsBackInEveryLocaleOfTheSystem)
{
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    const QDate dates[] = {QDate(2027, 2, 26), QDate(1980, 3, 3), QDate(2000, 12, 31),
                           QDate(1999, 1, 9),  QDate(2049, 7, 4), QDate(1950, 11, 30),
                           QDate(2024, 5, 13), QDate(2031, 10, 1)};
    for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo"}) {
        kvtest::ScopedTimeZone inZone(zone);
        for (const QString& name : names) {
            DefaultLocale locale(name);
            const QLocale shown;
            for (const QDate& date : dates) {
                for (const auto form : {QLocale::ShortFormat, QLocale::LongFormat}) {
                    const QString written = shown.toString(date, form);
                    EXPECT_EQ(DateFromTypedText(written), date)
                        << zone << " " << name.toStdString() << " " << written.toStdString();
                }
            }
        }
    }
}

namespace {

// The order of day, month and year in a locale's short date format, as the format writes them.
QString NumericInOrder(const QString& format, const QDate& date, const QLocale& digits)
{
    struct Part {
        qsizetype at;
        int value;
    };
    std::vector<Part> parts{{format.indexOf(QLatin1Char('d')), date.day()},
                            {format.indexOf(QLatin1Char('M')), date.month()},
                            {format.indexOf(QLatin1Char('y')), date.year()}};
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.at < b.at; });
    QStringList written;
    for (const Part& part : parts)
        written << digits.toString(part.value);
    return written.join(QLatin1Char('/'));
}

} // namespace

TEST(TypedDates, IsoAndTheLocalesNumericOrderReadAsMeantInEveryLocale)
{
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    // Days past the twelfth, and a day and month that are both months: 2026-12-01 is a Tuesday,
    // as is 2026-03-03, in a month whose name some locales share with a weekday.
    const QDate dates[] = {QDate(2026, 3, 12), QDate(2026, 12, 1), QDate(2026, 3, 3)};
    kvtest::ScopedTimeZone inZone("Europe/Berlin");
    for (const QString& name : names) {
        DefaultLocale locale(name);
        const QLocale shown;
        QLocale digits = shown;
        digits.setNumberOptions(QLocale::OmitGroupSeparator);
        const QString shortFormat = shown.dateFormat(QLocale::ShortFormat);
        for (const QDate& date : dates) {
            const QString iso = date.toString(Qt::ISODate);
            const QStringList written{
                iso,
                QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day()),
                QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day()),
                digits.toString(date.year()) + QLatin1Char('-') + digits.toString(date.month()) +
                    QLatin1Char('-') + digits.toString(date.day()),
                NumericInOrder(shortFormat, date, QLocale::c()),
                NumericInOrder(shortFormat, date, digits),
                shown.toString(date, QLocale::ShortFormat),
                shown.toString(date, QLocale::LongFormat),
            };
            for (const QString& text : written)
                EXPECT_EQ(DateFromTypedText(text), date)
                    << name.toStdString() << " " << text.toStdString();
        }
    }
}

// A stored time has no zone: in every locale of the system its long form is written without the
// zone and without what held it (es_ES once showed "4:44:00 ()"), and reads back the same.
TEST(TypedDates, TheLongTimeWithoutItsZoneLeavesNoEmptyBracketsAndReadsBack)
{
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    const QTime time(16, 44, 7);
    for (const QString& name : names) {
        const QLocale locale(name);
        const QString format = LongTimeFormatWithoutZone(locale);
        const QString text = locale.toString(time, format);
        SCOPED_TRACE(name.toStdString() + ": " + format.toStdString() + " -> " +
                     text.toStdString());
        for (const char* empty : {"()", "( )", "[]", "[ ]"})
            EXPECT_FALSE(text.contains(QLatin1String(empty)));
        EXPECT_EQ(text, text.trimmed());
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.endsWith(QLatin1Char(',')));
        // Read back wherever the toolkit reads the locale's own short time.
        if (locale.toTime(locale.toString(time, QLocale::ShortFormat), QLocale::ShortFormat)
                .isValid())
            EXPECT_EQ(locale.toTime(text, format), time);
    }
}

TEST(TypedDates, TheZoneGoesWithItsBracketsAndQuotedWordsStay)
{
    struct Case {
        const char* locale;
        const char* zoneFree;
    };
    // Written out by hand from the locales' long time forms.
    for (const Case& c :
         {Case{"es_ES", "H:mm:ss"}, Case{"en_US", "h:mm:ss AP"}, Case{"de_DE", "HH:mm:ss"}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LongTimeFormatWithoutZone(QLocale(QLatin1String(c.locale))),
                  QLatin1String(c.zoneFree));
    }
}

// A time typed into an hour box: the ways people type one, and the locale's own forms with its
// morning and afternoon words and its digits.
TEST(TypedTimes, ReadAsPeopleTypeThem)
{
    struct Case {
        const char* locale;
        const char* typed;
        int hour;   // -1: the text names no time
        int minute; // -1: an hour alone
        bool clockWords = true;
    };
    const Case cases[] = {
        {"tr_TR", "1830", 18, 30},
        {"tr_TR", "18:30", 18, 30},
        {"tr_TR", "830", 8, 30},
        {"tr_TR", "0830", 8, 30},
        {"tr_TR", " 8.30 ", 8, 30},
        {"tr_TR", "18h30", 18, 30},
        {"tr_TR", "6:30 ÖS", 18, 30},
        {"tr_TR", "18", 18, -1},
        {"tr_TR", "7", 7, -1},
        {"de_DE", "18:30:15", 18, 30},
        {"de_DE", "18,30", 18, 30},
        {"en_US", "6:30 PM", 18, 30},
        {"en_US", "6:30pm", 18, 30},
        {"en_US", "6 p.m.", 18, 0},
        {"en_US", "12:15 AM", 0, 15},
        {"en_US", "12:15 PM", 12, 15},
        {"en_US", "630 am", 6, 30},
        {"en_US", "18:30 PM", 18, 30},
        {"ko_KR", "오후 6:30", 18, 30},
        {"fr_CA", "18 h 30", 18, 30},
        {"nds_DE", "Kl. 18.30", 18, 30},
        {"ar_EG", "٦:٣٠ م", 18, 30},
        {"fa_IR", "۱۸:۳۰", 18, 30},
        {"sq_AL", "6:30 e pasdites", 18, 30},
        // Not a time, left to the box's own rule for numbers.
        {"en_US", "12345", -1, -1},
        {"en_US", "183:0", -1, -1},
        {"en_US", "1:2:3:4", -1, -1},
        {"en_US", "18 apples", -1, -1},
        {"en_US", "6:30 PM PM", -1, -1},
        {"en_US", "", -1, -1},
        // A duration has no morning or afternoon.
        {"en_US", "130", 1, 30, false},
        {"en_US", "1:30 pm", -1, -1, false},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const auto time = TimeFromTypedText(typed, c.clockWords, QLocale(QLatin1String(c.locale)));
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        if (c.hour < 0) {
            EXPECT_FALSE(time.has_value());
            continue;
        }
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(time->Hour, c.hour);
        if (c.minute < 0) {
            EXPECT_FALSE(time->Minute.has_value());
        } else {
            ASSERT_TRUE(time->Minute.has_value());
            EXPECT_EQ(*time->Minute, c.minute);
        }
    }
}

// Whatever a locale writes a time of day in, short or long, reads back as that time there; and
// the plain forms read the same in every locale.
TEST(TypedTimes, EveryLocalesTimeFormsReadBackInThatLocale)
{
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty());
    const QTime times[] = {QTime(18, 30), QTime(8, 5), QTime(0, 45), QTime(12, 10), QTime(23, 59)};
    for (const QString& name : names) {
        const QLocale locale(name);
        for (const QTime& time : times) {
            for (const QString& written :
                 {locale.toString(time, QLocale::ShortFormat),
                  locale.toString(time, LongTimeFormatWithoutZone(locale))}) {
                const auto read = TimeFromTypedText(written, true, locale);
                ASSERT_TRUE(read && read->Minute)
                    << name.toStdString() << " \"" << written.toStdString() << "\"";
                EXPECT_EQ(QTime(read->Hour, *read->Minute), time)
                    << name.toStdString() << " \"" << written.toStdString() << "\"";
            }
        }
        const struct {
            const char* typed;
            QTime time;
        } plain[] = {{"1830", QTime(18, 30)},
                     {"18:30", QTime(18, 30)},
                     {"830", QTime(8, 30)},
                     {"0830", QTime(8, 30)},
                     {"8:30", QTime(8, 30)}};
        for (const auto& p : plain) {
            const auto read = TimeFromTypedText(QLatin1String(p.typed), true, locale);
            ASSERT_TRUE(read && read->Minute) << name.toStdString() << " " << p.typed;
            EXPECT_EQ(QTime(read->Hour, *read->Minute), p.time)
                << name.toStdString() << " " << p.typed;
        }
    }
}
