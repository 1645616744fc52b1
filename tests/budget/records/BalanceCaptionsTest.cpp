// The captions of the balance periods in every locale of the system: the twelve month labels
// tell the months apart and stay short, and the year-to-date caption writes both days in the
// locale's own form, without the year.
#include "budget/records/BudgetPeriods.h"
#include "support/SystemLocales.h"

#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

using namespace kv;

namespace {

class DefaultLocale {
public:
    explicit DefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(BalanceCaptions, TheTwelveMonthLabelsDifferAndAreShortInEveryLocale)
{
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    for (const QString& name : names) {
        DefaultLocale locale(name);
        QSet<QString> labels;
        for (int month = 1; month <= 12; ++month) {
            const QString label = MonthInitial(month);
            EXPECT_FALSE(label.isEmpty()) << name.toStdString() << " " << month;
            EXPECT_LE(label.size(), 2) << name.toStdString() << ": " << label.toStdString();
            labels.insert(label);
        }
        EXPECT_EQ(labels.size(), 12) << name.toStdString();
    }
}

TEST(BalanceCaptions, TheYearToDateCaptionWritesTheDaysInTheLocalesFormWithoutTheYear)
{
    struct Case {
        const char* locale;
        const char* caption;
    };
    // Written out by hand: the 18th of December 2026.
    for (const Case& c : {Case{"en_US", "JAN 1 - DEC 18"}, Case{"de_DE", "1. JAN. - 18. DEZ."},
                          Case{"ja_JP", "1月1日 - 12月18日"}}) {
        DefaultLocale locale(QLatin1String(c.locale));
        EXPECT_EQ(YearToDateCaption(QDate(2026, 12, 18)), QString::fromUtf8(c.caption)) << c.locale;
    }
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    for (const QString& name : names) {
        DefaultLocale locale(name);
        const QLocale shown;
        const QString caption = YearToDateCaption(QDate(2026, 12, 18));
        SCOPED_TRACE(name.toStdString() + ": " + DayAndMonthFormat(shown).toStdString() + " -> " +
                     caption.toStdString());
        const QStringList halves = caption.split(QStringLiteral(" - "));
        ASSERT_EQ(halves.size(), 2);
        EXPECT_NE(halves[0], halves[1]);
        EXPECT_FALSE(caption.contains(shown.toString(2026)));
        EXPECT_FALSE(caption.contains(QLatin1String("2026")));
        EXPECT_TRUE(halves[1].contains(shown.toString(18)));
        EXPECT_EQ(halves[0], halves[0].trimmed());
        EXPECT_EQ(halves[1], halves[1].trimmed());
        // The month as the locale abbreviates it.
        EXPECT_TRUE(halves[1].contains(shown.monthName(12, QLocale::ShortFormat).toUpper()) ||
                    halves[1].contains(shown.toString(12)));
        for (const QString& half : halves)
            EXPECT_FALSE(half.endsWith(QLatin1Char(',')));
    }
}
