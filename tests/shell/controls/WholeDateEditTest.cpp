// The date box that takes a date typed whole: the forms it reads under several locales, and
// typing into the box with Enter, leaving it, Esc, a text that names no date and every other key.
#include "shell/controls/WholeDateEdit.h"

#include "shell/controls/InputNote.h"
#include "storage/BaseDates.h"
#include "support/KeyTable.h"
#include "support/SystemLocales.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kv;

namespace {

class DateBoxLocale {
public:
    explicit DateBoxLocale(QLocale::Country country)
    {
        QLocale::setDefault(QLocale(QLocale::English, country));
    }
    explicit DateBoxLocale(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~DateBoxLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(WholeDateEdit, ReadsTheLocalesShortAndLongForms)
{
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
    EXPECT_EQ(WholeDateEdit::ParseWholeDate("7/4/76"), QDate(1976, 7, 4)) << "two-digit years";
    for (const char* none : {"", "hello", "2/30/2027", "26 Fbr 2027", "13/26/2027"})
        EXPECT_FALSE(WholeDateEdit::ParseWholeDate(QLatin1String(none)).isValid()) << none;
}

TEST(WholeDateEdit, ReadsDayMonthAndYearInTheLocalesOrderWithMonthNamesInTwoLanguages)
{
    struct Case {
        const char* locale;
        const char* typed;
        QDate expected; // invalid: the text names no date
    };
    const QDate jan20(2027, 1, 20);
    const Case cases[] = {
        // Day, month, year; German or English month names, any case, with or without dots.
        {"de_DE", "20 jan 2027", jan20},
        {"de_DE", "20. Januar 2027", jan20},
        {"de_DE", "20 JAN. 2027", jan20},
        {"de_DE", "Mittwoch, 20. Januar 2027", jan20},
        {"de_DE", "20.1.27", jan20},
        {"de_DE", "20.01.2027", jan20},
        {"de_DE", "2027-01-20", jan20},
        {"de_DE", "3 Mai 2027", QDate(2027, 5, 3)},
        {"de_DE", "3 may 2027", QDate(2027, 5, 3)},
        {"de_DE", "5 März 2027", QDate(2027, 3, 5)},
        {"de_DE", "5 march 2027", QDate(2027, 3, 5)},
        {"de_DE", "26 Feb 2027", QDate(2027, 2, 26)},
        {"de_DE", "1.2.27", QDate(2027, 2, 1)},
        {"de_DE", "1.2.49", QDate(2049, 2, 1)},
        {"de_DE", "1.2.50", QDate(1950, 2, 1)},
        // Month, day, year.
        {"en_US", "1/20/27", jan20},
        {"en_US", "Jan 20, 2027", jan20},
        {"en_US", "20 jan 2027", jan20},
        {"en_US", "Wednesday, January 20, 2027", jan20},
        {"en_US", "2/1/27", QDate(2027, 2, 1)},
        {"en_US", "Sept 3 2027", QDate(2027, 9, 3)},
        // Year, month, day; Hungarian or English month names.
        {"hu_HU", "2027. 01. 20.", jan20},
        {"hu_HU", "2027. január 20.", jan20},
        {"hu_HU", "2027 jan 20", jan20},
        {"hu_HU", "27.01.20", jan20},
        {"hu_HU", "20 jan 2027", jan20},
        {"hu_HU", "2027. február 26., péntek", QDate(2027, 2, 26)},
        {"hu_HU", "27.2.1", QDate(2027, 2, 1)},
        // A beginning that fits two months names neither.
        {"fr_FR", "20 juil. 2027", QDate(2027, 7, 20)},
        {"fr_FR", "20 jui 2027", {}},
        // Texts that name no date.
        {"de_DE", "", {}},
        {"de_DE", "hello", {}},
        {"de_DE", "20 jan", {}},
        {"de_DE", "20 ja 2027", {}},
        {"de_DE", "31.2.2027", {}},
        {"de_DE", "20 jan feb 2027", {}},
        {"de_DE", "20.13.2027", {}},
        {"de_DE", "1.2.3.4", {}},
        {"en_US", "13/20/2027", {}},
        {"en_US", "next Friday", {}},
        {"hu_HU", "2027.02.30", {}},
    };
    for (const Case& c : cases) {
        DateBoxLocale locale(c.locale);
        EXPECT_EQ(WholeDateEdit::ParseWholeDate(QString::fromUtf8(c.typed)), c.expected)
            << c.locale << " " << c.typed;
    }
}

class WholeDateEditBox : public testing::Test {
protected:
    WholeDateEditBox()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&box);
        layout->addWidget(&next);
        box.setObjectName(QStringLiteral("ctlDate"));
        box.setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        box.setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
        box.setDate(QDate(2027, 1, 1));
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        box.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QString Shown() const { return box.findChild<QLineEdit*>()->text(); }

    DateBoxLocale locale{QLocale::UnitedKingdom};
    QWidget window;
    WholeDateEdit& box = *new WholeDateEdit(&window);
    QLineEdit& next = *new QLineEdit(&window);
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

    QTest::keyClicks(&box, "4 Mar 2027");
    QTest::keyClick(&box, Qt::Key_Tab);
    EXPECT_EQ(box.date(), QDate(2027, 3, 4));
    box.setFocus();

    QTest::keyClicks(&box, "3 March 2027");
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, "8");
    QWidget other;
    other.show();
    other.activateWindow();
    box.clearFocus();
    EXPECT_EQ(box.date(), QDate(2028, 3, 3));
}

TEST_F(WholeDateEditBox, EscDropsTheTypedText)
{
    QTest::keyClicks(&box, "26 Feb 2027");
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.date(), QDate(2027, 1, 1));
    EXPECT_EQ(box.text(), "01/01/2027");
    EXPECT_FALSE(box.Typing());
    // The arrows still step the part under the caret once nothing is typed.
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_NE(box.date(), QDate(2027, 1, 1));
}

TEST_F(WholeDateEditBox, ATextThatNamesNoDateStaysAndTheNoteSaysWhy)
{
    struct Case {
        const char* typed;
        const char* note;
    };
    const Case cases[] = {
        {"next Friday",
         "Cannot read \u201cnext Friday\u201d as a date.\nExpected form: 26/01/2027 or Tuesday, "
         "26 January 2027"},
        {"31/02/2027",
         "Cannot read \u201c31/02/2027\u201d as a date.\nExpected form: 26/01/2027 or Tuesday, "
         "26 January 2027"},
        {"26 Feb 2200",
         "Cannot take \u201c26 Feb 2200\u201d: the box takes dates from 01/01/1900 to "
         "31/12/2100."},
    };
    for (const Case& c : cases) {
        box.setFocus();
        QTest::keyClicks(&box, c.typed);
        // Enter and the arrows neither take it nor step the date before.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Up, Qt::Key_PageDown}) {
            QTest::keyClick(&box, key);
            EXPECT_EQ(box.date(), QDate(2027, 1, 1)) << c.typed;
            EXPECT_EQ(Shown(), QLatin1String(c.typed)) << c.typed;
        }
        EXPECT_EQ(ShownInputNote(&box), QString::fromUtf8(c.note)) << c.typed;
        // Leaving keeps it too, and the focus goes where it was sent.
        QTest::keyClick(&box, Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), &next) << c.typed;
        EXPECT_EQ(Shown(), QLatin1String(c.typed)) << c.typed;
        EXPECT_EQ(box.date(), QDate(2027, 1, 1)) << c.typed;
        EXPECT_EQ(ShownInputNote(&box), QString::fromUtf8(c.note)) << c.typed;
        QTest::keyClicks(&next, "x");
        EXPECT_EQ(next.text(), QStringLiteral("x")) << c.typed;
        next.clear();
        // Back in the box the note steps aside and the text is there to be mended.
        box.setFocus(Qt::BacktabFocusReason);
        EXPECT_TRUE(ShownInputNote(&box).isEmpty()) << c.typed;
        EXPECT_EQ(Shown(), QLatin1String(c.typed)) << c.typed;
        EXPECT_TRUE(box.Typing());
        QTest::keyClick(&box, Qt::Key_Escape);
    }
    // A text mended into a date is taken, and the note goes.
    QTest::keyClicks(&box, "26 Fbr 2027");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(ShownInputNote(&box).isEmpty());
    QTest::keyClick(&box, Qt::Key_Home);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, "26 Feb");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.date(), QDate(2027, 2, 26));
    EXPECT_TRUE(ShownInputNote(&box).isEmpty());
}

TEST_F(WholeDateEditBox, TheLocalesOwnDigitsAreRead)
{
    DateBoxLocale arabic("ar_EG");
    box.setLocale(QLocale());
    box.setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    box.setDate(QDate(2027, 1, 1));
    // What the box shows, typed back.
    const QString shown = Shown();
    EXPECT_EQ(shown, QStringLiteral("\u0661\u200f/\u0661\u200f/\u0662\u0660\u0662\u0667"));
    box.setDate(QDate(2027, 1, 2));
    kvtest::TypeText(&box, shown);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.date(), QDate(2027, 1, 1));
    kvtest::TypeText(&box, QStringLiteral("\u0662\u0666 \u0641\u0628\u0631\u0627\u064a\u0631 "
                                          "\u0662\u0660\u0662\u0667"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.date(), QDate(2027, 2, 26));
}

TEST_F(WholeDateEditBox, CapitalsTypedWithShiftGoIntoTheDate)
{
    // A person holds Shift for the capital: the bare Shift comes first, alone, while the box
    // is already taking a typed text.
    QTest::keyClicks(&box, "26 ");
    QTest::keyPress(&box, Qt::Key_Shift);
    QTest::keyClick(&box, 'F', Qt::ShiftModifier);
    QTest::keyRelease(&box, Qt::Key_Shift);
    QTest::keyClicks(&box, "eb 2027");
    EXPECT_EQ(box.findChild<QLineEdit*>()->text(), "26 Feb 2027");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.date(), QDate(2027, 2, 26));
}

TEST_F(WholeDateEditBox, EveryKeyReachesTheBoxAtMostOnce)
{
    // Before anything is typed, and while a text is being typed.
    kvtest::ExpectEachKeyArrivesOnce(&box, "nothing typed", [](QWidget* box) {
        auto* dateBox = static_cast<WholeDateEdit*>(box);
        dateBox->TakeTyped();
        dateBox->setFocus();
        return box;
    });
    kvtest::ExpectEachKeyArrivesOnce(&box, "typing", [](QWidget* box) {
        auto* dateBox = static_cast<WholeDateEdit*>(box);
        dateBox->setFocus();
        if (!dateBox->Typing())
            QTest::keyClicks(dateBox, "2");
        EXPECT_TRUE(dateBox->Typing());
        return box;
    });
}

TEST_F(WholeDateEditBox, ACommandTakesTheTypedTextOrSaysItNamesNoDate)
{
    QTest::keyClicks(&box, "26 Feb 2027");
    EXPECT_TRUE(WholeDateEdit::TakeTypedIn(&window));
    EXPECT_EQ(box.date(), QDate(2027, 2, 26));
    EXPECT_TRUE(WholeDateEdit::TakeTypedIn(&window)) << "nothing typed";

    QTest::keyClicks(&box, "26 Fbr 2027");
    next.setFocus();
    QString note;
    EXPECT_FALSE(WholeDateEdit::TakeTypedIn(&window, &note));
    EXPECT_EQ(note, QStringLiteral("Cannot read \u201c26 Fbr 2027\u201d as a date.\n"
                                   "Expected form: 26/02/2027 or Friday, 26 February 2027"));
    EXPECT_EQ(box.date(), QDate(2027, 2, 26));
    EXPECT_TRUE(box.Typing()) << "the text waits to be mended";
    EXPECT_EQ(Shown(), QStringLiteral("26 Fbr 2027"));
    EXPECT_EQ(window.focusWidget(), &box);
}

// A date box laid out at the width it asks for, or squeezed to its least, shows its date whole
// beside its arrows or pop-up button, in every locale of the system: the en_US appointment editor
// showed "12/16/2" in a box measured by the dates at the ends of its range alone, which are
// short there (7/3/07 and 3/31/76).
TEST(WholeDateEdit, AsksForTheWidthOfItsWidestDateInEveryLocale)
{
    const QStringList locales = kvtest::SystemLocaleNames();
    ASSERT_FALSE(locales.isEmpty());
    const QLocale before;
    QWidget window;
    window.resize(600, 100);
    window.show();
    for (const bool popup : {true, false}) {
        for (const QString& name : locales) {
            const QLocale locale(name);
            QLocale::setDefault(locale);
            WholeDateEdit box(&window);
            box.setCalendarPopup(popup);
            box.setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
            box.setDateRange(CalendarMinDate, CalendarMaxDate);
            box.setDate(QDate(2026, 12, 28));
            box.show();
            for (const QSize& size : {box.sizeHint(), box.minimumSizeHint()}) {
                box.resize(size);
                QApplication::processEvents();
                const QLineEdit* field = box.findChild<QLineEdit*>();
                ASSERT_NE(field, nullptr);
                // The text box keeps 2 pixels each side.
                EXPECT_LE(box.fontMetrics().horizontalAdvance(box.text()) + 4, field->width())
                    << name.toStdString() << " " << box.text().toStdString()
                    << (popup ? " with its pop-up" : " with arrows");
            }
        }
    }
    QLocale::setDefault(before);
}
