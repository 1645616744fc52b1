/*
 * Calls the form helpers with fixed input and checks what they return, what they leave in real
 * widgets and what reaches the registered callbacks. Amounts and dates are read under a locale set
 * for the test, while amount cleaning also depends on the separator character kept in the dialog
 * state. The busy, status and text editor tests register lambdas and widgets in the main window
 * services, then call the helper and compare what arrived. That state is shared by the whole
 * program, so the tests that change it hold a guard object whose destructor puts the defaults
 * back.
 */
#include "shell/services/FormHelpers.h"

#include "platform/DateTime.h"
#include "shell/services/LocaleParsing.h"
#include "shell/services/ShellState.h"
#include "shell/services/ShellTestHooks.h"
#include "shell/services/Twips.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::ScopedLocale;
using kvtest::ShellTestHooks;

namespace {

// The two locales differ in both decimal separator and date order, so a helper that ignored the
// locale would fail under one of them.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Only the date is passed on, so a comparison with this value also demands the default time of
// MakeDateTime, not just the same day.
QDateTime Day(int y, int m, int d)
{
    return MakeDateTime(QDate(y, m, d));
}

TEST(FormHelpersTest, FormatAmountUsesTwoDecimalsAndTheLocaleSeparator)
{
    // The value is a QVariant so that one table can feed numbers, text, a date and no value at all
    // through the same call.
    struct Case {
        QVariant value;
        const char* us;
        const char* german;
    };
    // Large amounts get no group separators. -0.001 rounds to zero and must lose its minus sign,
    // giving 0.00 and not -0.00. Whatever is no finite number, such as "abc", "inf", NaN, a date
    // or an empty variant, is shown as zero.
    const Case cases[] = {
        {3, "3.00", "3,00"},
        {QStringLiteral("3"), "3.00", "3,00"},
        {1234567.891, "1234567.89", "1234567,89"},
        {-2.5, "-2.50", "-2,50"},
        {-0.001, "0.00", "0,00"},
        {QStringLiteral("abc"), "0.00", "0,00"},
        {QVariant(), "0.00", "0,00"},
        {QStringLiteral("inf"), "0.00", "0,00"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00", "0,00"},
        {QDate(2004, 1, 1), "0.00", "0,00"},
    };
    {
        // The guard's destructor sets the system locale, not the one before it, so this block
        // closes before the German guard is made; ending later, while German is in use, it would
        // undo that locale.
        ScopedLocale locale(kUs);
        for (const Case& c : cases)
            EXPECT_EQ(FormatAmount(c.value), QLatin1String(c.us))
                << c.value.toString().toStdString();
    }
    ScopedLocale locale(kGerman);
    for (const Case& c : cases)
        EXPECT_EQ(FormatAmount(c.value), QLatin1String(c.german))
            << c.value.toString().toStdString();
    // Text is read by the locale too: with the German comma, "12,5" is twelve and a half and is
    // padded to two decimals.
    EXPECT_EQ(FormatAmount(QStringLiteral("12,5")), QStringLiteral("12,50"));
}

TEST(FormHelpersTest, StripNonNumericKeepsNumbersAndCleansTheRest)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Held for its destructor alone, which resets the dialog state and with it the separator
    // character changed below.
    ShellTestHooks restoreState;
    {
        ScopedLocale locale(kGerman);
        // The separator character is kept apart from the locale, so a test has to set both to the
        // same convention.
        DialogState().DecimalSeparatorChar = QLatin1Char(',');
        // Text that already is a number comes back whole, sign included: "-12,5" stays. Once
        // something has to be removed, the minus goes as well: "-12,5x" becomes "12,5". An
        // exponent does not count as part of a number, so "1e5" is reduced to its digits, "15".
        const Case cases[] = {
            {"12,50", "12,50"},
            {"1e5", "15"},
            {"1E5", "15"},
            {"12 EUR", "12"},
            {"-12,5x", "12,5"},
            {"-12,5", "-12,5"},
            {"", ""},
            {"abc", ""},
            // A separator that does not fit stays for the amount check to refuse: dropping it
            // would turn 12.50 into 1250 without a word.
            {"12.50", "12.50"},
            {"7.50 EUR", "7.50"},
            {"inf", ""},
            {"1.234,5", "1.234,5"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(StripNonNumeric(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
                << c.text;
    }
    ScopedLocale locale(kUs);
    DialogState().DecimalSeparatorChar = QLatin1Char('.');
    const Case cases[] = {
        {"12.50", "12.50"}, {"1e5", "15"},      {"12 USD", "12"}, {"-12.5x", "12.5"},
        {"-12.5", "-12.5"}, {"12,50", "12,50"}, {" 7 ", " 7 "},   {"1,234.5", "1,234.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripNonNumeric(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;

    // Groups separated by a blank (a no-break space in the locale, a plain one as typed).
    ScopedLocale hungarian(QLocale(QLocale::Hungarian, QLocale::Hungary));
    DialogState().DecimalSeparatorChar = QLatin1Char(',');
    // A blank can separate groups here, so cleaning keeps it: "1 234,5x" loses only the x, and the
    // no-break space before "Ft" is left at the end. Under the US locale above, "12 USD" loses its
    // blank along with the letters.
    const Case blanks[] = {
        {"7.50", "7.50"},
        {"1 234,5", "1 234,5"},
        {"1 234,5x", "1 234,5"},
        {"1\u00a0234,5 Ft", "1\u00a0234,5 "},
    };
    for (const Case& c : blanks)
        EXPECT_EQ(StripNonNumeric(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(FormHelpersTest, NormalizeAmountBoxCleansAndPutsTheCaretAtTheEnd)
{
    ShellTestHooks restoreState;
    ScopedLocale locale(kUs);
    DialogState().DecimalSeparatorChar = QLatin1Char('.');
    QLineEdit box;
    box.setText(QStringLiteral("-12.5x"));
    // A selection is made first so that the checks below can tell that rewriting the text drops it
    // and moves the caret to 4, the length of "12.5".
    box.setSelection(0, 2);
    NormalizeAmountBox(&box);
    EXPECT_EQ(box.text(), QStringLiteral("12.5"));
    EXPECT_EQ(box.cursorPosition(), 4);
    EXPECT_FALSE(box.hasSelectedText());
    // A number stays as it is, with the selection Tab or Ctrl+A made.
    box.selectAll();
    NormalizeAmountBox(&box);
    EXPECT_EQ(box.selectedText(), QStringLiteral("12.5"));
    // With nothing to clean, the caret must not jump to the end, or a user typing in the middle of
    // a valid amount would be thrown out of place.
    box.setCursorPosition(0);
    NormalizeAmountBox(&box);
    EXPECT_EQ(box.cursorPosition(), 0);
    NormalizeAmountBox(nullptr);
}

TEST(FormHelpersTest, CheckDateFieldAcceptsEmptyFieldsAndDates)
{
    ShellTestHooks hooks;
    ScopedLocale locale(kUs);
    QLineEdit field;
    // An empty field counts as valid, since a date may be left out; 0 means accepted and -1
    // refused.
    EXPECT_EQ(CheckDateField(&field), 0);
    field.setText(QStringLiteral("12/24/2004"));
    EXPECT_EQ(CheckDateField(&field), 0);
    field.setText(QStringLiteral("2004-12-24"));
    EXPECT_EQ(CheckDateField(&field), 0);
    EXPECT_TRUE(hooks.messages.isEmpty());

    // A single blank is not an empty field and is refused, as is a day and month without a year.
    for (const char* bad : {"soon", "13/45/2004", " ", "24.12."}) {
        field.setText(QString::fromUtf8(bad));
        EXPECT_EQ(CheckDateField(&field), -1) << bad;
    }
    // Each refusal shows exactly one message, and the accepted texts before them showed none.
    EXPECT_EQ(hooks.messages.size(), 4);
    EXPECT_EQ(hooks.messages.value(0), GetMessageText(49));

    // A date picker and a null pointer are both accepted without a message, so the count stays at
    // four.
    QDateEdit picker;
    EXPECT_EQ(CheckDateField(&picker), 0);
    EXPECT_EQ(CheckDateField(nullptr), 0);
    EXPECT_EQ(hooks.messages.size(), 4);
}

TEST(FormHelpersTest, SystemDatesFollowTheLocaleAndTheTwoDigitYearWindow)
{
    {
        ScopedLocale locale(kUs);
        EXPECT_EQ(SystemDateFromText(QStringLiteral("12/24/2004")), Day(2004, 12, 24));
        EXPECT_EQ(SystemDateFromText(QStringLiteral("12/24/04")), Day(2004, 12, 24));
        // Two-digit years up to 29 fall in the 2000s and from 30 in the 1900s; 29 and 30 are the
        // two sides of that border.
        EXPECT_EQ(SystemDateFromText(QStringLiteral("12/24/29")), Day(2029, 12, 24));
        EXPECT_EQ(SystemDateFromText(QStringLiteral("12/24/30")), Day(1930, 12, 24));
        EXPECT_EQ(SystemDateFromText(QStringLiteral(" 2004-02-29 ")), Day(2004, 2, 29));
        // A day that does not exist is refused here, whereas ParseDateText lets "February 30" run
        // on into March.
        EXPECT_EQ(SystemDateFromText(QStringLiteral("2004-02-30")), std::nullopt);
        EXPECT_EQ(SystemDateFromText(QString()), std::nullopt);
    }
    ScopedLocale locale(kGerman);
    EXPECT_EQ(SystemDateFromText(QStringLiteral("24.12.2004")), Day(2004, 12, 24));
    EXPECT_EQ(SystemDateFromText(QStringLiteral("24.12.04")), Day(2004, 12, 24));
    // Under the German locale the US order is refused; day and month are not swapped to make it
    // fit.
    EXPECT_EQ(SystemDateFromText(QStringLiteral("12/24/2004")), std::nullopt);
}

TEST(FormHelpersTest, ParseDateTextReadsMonthNames)
{
    ScopedLocale us(kUs);
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
        const char* rewritten = nullptr; // the caller's text after the call, when it changes
    };
    // February 2003 has 28 days, so day 30 lies two days past its end and gives March 2; day 0 of
    // December is the last day of November. Two-digit years follow the same window as above: 04 is
    // 2004 and 45 is 1945. A year of five digits is refused.
    const Case cases[] = {
        {"12/24/2004", Day(2004, 12, 24)}, // the system reads it
        {"March 5, 2004", Day(2004, 3, 5)},
        {"MARCH 5 , 2004", Day(2004, 3, 5), "March 5 , 2004"},
        {"march 5, 2004", Day(2004, 3, 5), "March 5, 2004"},
        {"February 30, 2003", Day(2003, 3, 2)}, // runs on into the next month
        {"December 0, 2003", Day(2003, 11, 30)},
        {"May 1, 04", Day(2004, 5, 1)},
        {"May 1, 45", Day(1945, 5, 1)},
        {"March 5 2004", std::nullopt}, // no comma
        {"March x, 2004", std::nullopt},
        {"March 5, 2004, 10", std::nullopt},
        {"March 5, 10000", std::nullopt},
        {"Someday 5, 2004", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The parser takes its argument by reference and may rewrite it, so each case works on its
        // own copy, and the second check reads what the call left there.
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ParseDateText(text), c.expected) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rewritten ? c.rewritten : c.text)) << c.text;
    }
}

TEST(FormHelpersTest, ParseDateTextTurnsTheUsersMonthNamesIntoEnglish)
{
    ScopedLocale german(kGerman);
    QString text = QStringLiteral("M\u00e4rz 5, 2004");
    EXPECT_EQ(ParseDateText(text), Day(2004, 3, 5));
    EXPECT_EQ(text, QStringLiteral("March 5, 2004"));

    // Month names are replaced wherever they occur, and the caller's text stays changed even
    // though no date comes out of it.
    text = QStringLiteral("dezember 24, 1999 (dezember)");
    EXPECT_EQ(ParseDateText(text), std::nullopt);
    EXPECT_EQ(text, QStringLiteral("December 24, 1999 (December)"));

    text = QStringLiteral("Oktober 3 1990");
    EXPECT_EQ(ParseDateText(text), std::nullopt);
    EXPECT_EQ(text, QStringLiteral("October 3 1990"));

    text = QStringLiteral("24.12.2004");
    EXPECT_EQ(ParseDateText(text), Day(2004, 12, 24));
}

TEST(FormHelpersTest, SetBusyDisablesTheWindowsAndStopsTheIdleCount)
{
    ShellTestHooks hooks;
    QMainWindow main;
    QWidget form;
    QStringList comments;
    // The services now hold a pointer and a lambda that refer to locals of this test; they are
    // dropped further down, before those locals go.
    MainWindowServices().MainWindow = &main;
    MainWindowServices().StatusComment = [&](const QString& text) { comments << text; };

    SetBusy(&form, true);
    EXPECT_TRUE(ShellState().IdleResetFlag);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(form.isEnabled());
    SetBusy(&form, true); // twice busy, once done: the cursor still comes back

    SetBusy(&form, false);
    EXPECT_FALSE(ShellState().IdleResetFlag);
    // Qt stacks override cursors and one restore removes one of them. No cursor may be left after
    // two busy calls and a single done call, so the repeated call must not leave an extra one
    // behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(form.isEnabled());
    // One empty comment arrives for each of the three calls so far, so the status panel is cleared
    // on going busy as well as on finishing.
    EXPECT_EQ(comments, (QStringList{QString(), QString(), QString()}));

    // Removes the main window and the status callback together, so the next two calls run with
    // neither registered.
    MainWindowServices() = MainWindowServicesValues();
    SetBusy(nullptr, true); // no main window yet: only the flag and the cursor
    SetBusy(nullptr, false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(FormHelpersTest, StatusCommentGoesToTheRegisteredPanel)
{
    ShellTestHooks hooks;
    SetStatusComment(QStringLiteral("nowhere")); // nothing registered: ignored
    QString panel;
    MainWindowServices().StatusComment = [&](const QString& text) { panel = text; };
    SetStatusComment(QStringLiteral("Stand By"));
    EXPECT_EQ(panel, QStringLiteral("Stand By"));
}

// A passing remark shows for a while and then gives the panel back to the comment it covered;
// a comment set while the remark shows is kept when the remark's time is up.
TEST(FormHelpersTest, APassingRemarkGivesWayToTheStandingComment)
{
    ShellTestHooks hooks;
    QString panel;
    MainWindowServices().StatusComment = [&](const QString& text) { panel = text; };
    QTimer* timer = StatusNoticeTimer();
    EXPECT_EQ(timer->interval(), StatusNoticeMilliseconds);
    EXPECT_TRUE(timer->isSingleShot());
    struct Case {
        const char* name;
        const char* meanwhile; // a comment set while the remark shows, or none
        const char* after;
    };
    const Case cases[] = {
        {"the covered comment comes back", nullptr, "200 contacts"},
        {"a newer comment stays", "Importing Categories", "Importing Categories"}};
    for (const Case& c : cases) {
        // Sets the standing comment afresh for each case, because the second case replaces it
        // while the remark shows.
        SetStatusComment(QStringLiteral("200 contacts"));
        ShowStatusNotice(QStringLiteral("Nothing to copy"));
        EXPECT_EQ(panel, QStringLiteral("Nothing to copy")) << c.name;
        EXPECT_TRUE(timer->isActive()) << c.name;
        if (c.meanwhile)
            SetStatusComment(QString::fromLatin1(c.meanwhile));
        // Restarting the timer with one millisecond spares the test the real display time.
        // qWaitFor runs the event loop, without which the timer would not fire.
        timer->setInterval(1);
        timer->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000)) << c.name;
        // The timer belongs to the program and not to this test, so its normal interval has to be
        // put back.
        timer->setInterval(StatusNoticeMilliseconds);
        EXPECT_EQ(panel, QString::fromLatin1(c.after)) << c.name;
    }
    // The comment to return to is remembered between calls, so it is emptied here while the local
    // panel is still registered.
    SetStatusComment(QString());
}

TEST(FormHelpersTest, ApplyFormFontReplacesOnlyTheOldSystemFont)
{
    QWidget form;
    // Written in lower case to show that the old font's name is matched without regard to case.
    form.setFont(QFont(QStringLiteral("ms sans serif"), 8));
    auto* inherited = new QLabel(&form);
    auto* own = new QPushButton(&form);
    // A font set on the control itself hides the form's family, so changing the form alone would
    // not reach this button. Its family must be replaced separately and its size of 10 kept.
    own->setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    auto* other = new QLabel(&form);
    other->setFont(QFont(QStringLiteral("Courier New"), 9));

    ApplyFormFont(&form);
    // QFont::family gives the family asked for, not the one the system found, so this holds on a
    // machine without Tahoma.
    EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(inherited->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(own->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(own->font().pointSize(), 10);
    EXPECT_EQ(other->font().family(), QStringLiteral("Courier New"));
    ApplyFormFont(nullptr);
}

TEST(FormHelpersTest, ShowTextEditorAtPlacesTheEditorOverTheControl)
{
    ShellTestHooks hooks;
    QWidget container;
    auto* box = new QLineEdit(&container);
    box->move(30, 40);
    bool shown = false;
    std::vector<std::pair<QPoint, bool>> calls;
    // The lambda reads the local flag by reference, so setting it later makes the editor count as
    // open.
    MainWindowServices().TextEditorShown = [&] { return shown; };
    MainWindowServices().ShowTextEditor = [&](const QPoint& pos, bool subject) {
        calls.emplace_back(pos, subject);
    };
    DialogState().TextEditorSubject = QStringLiteral("old subject");

    // The offsets are made from pixels at the control's own resolution, so the expected positions
    // hold at any DPI: 30 + 100 across and 40 + 200 down.
    const double offsetX = PixelsToTwipsX(100, box);
    const double offsetY = PixelsToTwipsY(200, box);
    ShowTextEditorAt(box, false, offsetX, offsetY);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, QPoint(130, 240));
    EXPECT_FALSE(calls[0].second);
    EXPECT_EQ(DialogState().TextEditorTarget, box);
    // Opening the editor for something other than a subject clears the old subject text; opening
    // it for a subject keeps it, as checked below.
    EXPECT_TRUE(DialogState().TextEditorSubject.isEmpty());

    DialogState().TextEditorSubject = QStringLiteral("kept");
    ShowTextEditorAt(box, true, offsetX, offsetY);
    ASSERT_EQ(calls.size(), 2u);
    // For a subject the editor opens 360 twips higher. At 96 DPI a pixel is 15 twips, which makes
    // 24 pixels and a top of 216.
    EXPECT_EQ(calls[1].first, QPoint(130, 240 - TwipsToPixelsY(360, box)));
    EXPECT_TRUE(calls[1].second);
    EXPECT_EQ(DialogState().TextEditorSubject, QStringLiteral("kept"));

    shown = true; // already open: nothing happens
    // Cleared beforehand so that a target written by the refused call would show.
    DialogState().TextEditorTarget = nullptr;
    ShowTextEditorAt(box, false, 0, 0);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(DialogState().TextEditorTarget, nullptr);
}

TEST(FormHelpersTest, TwipsFollowTheLogicalDpi)
{
    QWidget widget;
    const double perPixel = TwipsPerPixelX(&widget);
    // An inch has 1440 twips, so 96 DPI gives 15 twips to the pixel.
    EXPECT_DOUBLE_EQ(perPixel, 1440.0 / widget.logicalDpiX());
    EXPECT_EQ(TwipsToPixelsX(perPixel * 10, &widget), 10);
    EXPECT_EQ(TwipsToPixelsY(PixelsToTwipsY(-7, &widget), &widget), -7);
    EXPECT_EQ(TwipsToPixelsX(std::numeric_limits<double>::quiet_NaN()), 0);
    // Converting a double beyond the range of int is undefined in C++, so the helper has to limit
    // it first; the test asks only that the sign survives.
    EXPECT_GT(TwipsToPixelsX(1e300), 0);
    EXPECT_EQ(StoredGeometryTwipsPerPixel, 15);
}

} // namespace
