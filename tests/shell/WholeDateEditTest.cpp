// The date box that takes a date typed whole: the forms it reads under two locales, and typing
// into the box with Enter, leaving it, Esc and a text that names no date.
#include "shell/WholeDateEdit.h"

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Sets the default locale for the length of a scope. The end restores the C locale and not the one
// before, so an inner object would also undo an outer one; the tests here keep one alive at a
// time.
class DateBoxLocale {
public:
    explicit DateBoxLocale(QLocale::Country country)
    {
        QLocale::setDefault(QLocale(QLocale::English, country));
    }
    ~DateBoxLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(WholeDateEdit, ReadsTheLocalesShortAndLongForms)
{
    // Day 26 can't be a month, so a form read with day and month swapped can't yield this date by
    // accident.
    const QDate date(2027, 2, 26); // a Friday
    struct Case {
        QLocale::Country country;
        const char* typed;
    };
    const Case cases[] = {
        {QLocale::UnitedKingdom, "26 Feb 2027"},
        {QLocale::UnitedKingdom, "26 February 2027"},
        {QLocale::UnitedKingdom, "Friday, 26 February 2027"},
        {QLocale::UnitedKingdom, "26/02/2027"},
        {QLocale::UnitedKingdom, "26/2/2027"},
        {QLocale::UnitedKingdom, "  26 Feb 2027 "},
        {QLocale::UnitedStates, "Feb 26, 2027"},
        {QLocale::UnitedStates, "February 26, 2027"},
        {QLocale::UnitedStates, "Friday, February 26, 2027"},
        {QLocale::UnitedStates, "2/26/27"},
        {QLocale::UnitedStates, "2/26/2027"},
    };
    for (const Case& c : cases) {
        DateBoxLocale locale(c.country);
        EXPECT_EQ(WholeDateEdit::ParseWholeDate(QLatin1String(c.typed)), date) << c.typed;
    }
    DateBoxLocale us(QLocale::UnitedStates);
    // Two-digit years fall into two centuries: 27 is read as 2027 in the cases above, 76 as 1976.
    EXPECT_EQ(WholeDateEdit::ParseWholeDate("7/4/76"), QDate(1976, 7, 4)) << "two-digit years";
    // Besides an empty text and a plain word, these are a day February lacks, a misspelt month and
    // a month 13 in the United States order.
    for (const char* none : {"", "hello", "2/30/2027", "26 Fbr 2027", "13/26/2027"})
        EXPECT_FALSE(WholeDateEdit::ParseWholeDate(QLatin1String(none)).isValid()) << none;
}

class WholeDateEditBox : public testing::Test {
protected:
    WholeDateEditBox()
    {
        box.setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        box.setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
        box.setDate(QDate(2027, 1, 1));
        box.show();
        box.activateWindow();
        box.setFocus();
        // Typed keys and focus changes need an active window. A constructor can't use the ASSERT
        // macros, so a failure is recorded and the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    }

    // Must stay declared before the box: members are built in this order, and the constructor
    // takes the display format, here day/month/year, from the default locale.
    DateBoxLocale locale{QLocale::UnitedKingdom};
    WholeDateEdit box;
};

TEST_F(WholeDateEditBox, TakesATypedDateWhole)
{
    // Enter, and leaving the box, take the text.
    QTest::keyClicks(&box, "26 Feb 2027");
    EXPECT_TRUE(box.Typing());
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.date(), QDate(2027, 2, 26));
    EXPECT_FALSE(box.Typing());
    EXPECT_EQ(box.text(), "26/02/2027");

    // Leaving by Tab takes the text just as Enter does; the focus is then given back for the next
    // round of typing.
    QTest::keyClicks(&box, "4 Mar 2027");
    QTest::keyClick(&box, Qt::Key_Tab);
    EXPECT_EQ(box.date(), QDate(2027, 3, 4));
    box.setFocus();

    QTest::keyClicks(&box, "3 March 2027");
    // Backspace edits the typed text itself: the 7 goes, the 8 follows, and "3 March 2028" is
    // taken when the focus is cleared.
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, "8");
    QWidget other;
    other.show();
    other.activateWindow();
    box.clearFocus();
    EXPECT_EQ(box.date(), QDate(2028, 3, 3));
}

TEST_F(WholeDateEditBox, EscAndATextThatNamesNoDateKeepTheDate)
{
    QTest::keyClicks(&box, "26 Feb 2027");
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.date(), QDate(2027, 1, 1));
    EXPECT_EQ(box.text(), "01/01/2027");

    // Three reasons to refuse a text: words that name no date, a day the month lacks, and a real
    // date beyond the box's upper limit of 2100.
    for (const char* none : {"next Friday", "31/02/2027", "26 Feb 2200"}) {
        QTest::keyClicks(&box, none);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(box.date(), QDate(2027, 1, 1)) << none;
        EXPECT_EQ(box.text(), "01/01/2027") << none;
    }
    // The arrows still step the part under the caret once nothing is typed.
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_NE(box.date(), QDate(2027, 1, 1));
}
