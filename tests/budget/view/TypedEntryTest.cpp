// What a person types into the budget's amount and date boxes is stored as typed or refused with
// a message that says what is expected, under locales with other separators and date orders; and
// no key sent to a date box of the budget comes back to it.
#include "BudgetWindowFixture.h"
#include "budget/records/BudgetFormat.h"
#include "budget/records/BudgetPeriods.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/AmountText.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/services/FormHelpers.h"
#include "support/KeyTable.h"
#include "support/Screenshot.h"
#include "support/SystemLocales.h"
#include "texts/MessageTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <limits>

using namespace kv;
using namespace kvtest;

namespace {

// Sets a locale first, then types into the amount and date boxes with key events and compares what
// was stored, refused or shown as a note. Scripts, answers and stored rows come from the shared
// window fixture; what is added here are the two helpers for the locale and for a dialog that
// really has the keyboard.
class TypedEntry : public BudgetWindowTest {
protected:
    // Changes the default locale of the whole process, so it is called before Open(), to have the
    // window and its dialogs formatted with it.
    void Locale(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    // The dialog shown and in front, as the user types into it.
    static bool ShownActive(QDialog& dialog)
    {
        // Focus changes reach the boxes as they do for a user only in the active window. The
        // result is false if the window does not become active in time, so callers assert it
        // before they send keys.
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }
};

} // namespace

// Reads the same few amounts under locales with different separators, group sizes and digits, so
// that a separator is accepted only in a place where the locale could have written it.
TEST(AmountText, SeparatorsThatDoNotFitTheLocaleAreRefused)
{
    // The smallest 64-bit number serves as the mark for a refusal; no accepted case has it as its
    // amount.
    constexpr qint64 kRefused = std::numeric_limits<qint64>::min();
    struct Case {
        const char* locale;
        const char* typed;
        qint64 scaled; // the amount times 10000; kRefused: refused
    };
    // In German 7.500 is a group and means 7500, so 75000000 ten-thousandths, while 7.50 has only
    // two digits after the point and is refused instead of becoming 750. Hungarian has no use for
    // the point at all, so even 7.500 is refused. In en_IN the last group before the decimals
    // needs three digits, which 1,23,45,67.89 does not have.
    const Case cases[] = {
        // Comma decimals, point groups: a point in a group's place is a group separator.
        {"de_DE", "7,50", 75000},
        {"de_DE", "1.234,50", 12345000},
        {"de_DE", "7.500", 75000000},
        {"de_DE", "7.50", kRefused},
        {"de_DE", "1,234.50", kRefused},
        {"de_DE", "12.34.567", kRefused},
        // Comma decimals, groups separated by a no-break space, typed as a plain blank too.
        {"hu_HU", "7,50", 75000},
        {"hu_HU", "1 234,50", 12345000},
        {"hu_HU", "1\u00a0234,50", 12345000},
        {"hu_HU", "7.50", kRefused},
        {"hu_HU", "7.500", kRefused},
        {"hu_HU", "1.234,50", kRefused},
        // Point decimals, comma groups.
        {"en_US", "7.50", 75000},
        {"en_US", "1,234", 12340000},
        {"en_US", "7,50", kRefused},
        {"C", "7.50", 75000},
        // No group in a four-digit number where the locale writes none, but typed with one too.
        {"es_ES", "1234,56", 12345600},
        {"es_ES", "1.234,56", 12345600},
        {"es_ES", "-1.234,56", -12345600},
        {"es_ES", "12.345,67", 123456700},
        {"pl_PL", "9999,99", 99999900},
        {"pl_PL", "9\u00a0999,99", 99999900},
        {"pt_PT", "1234,56", 12345600},
        {"pt_PT", "1 234,56", 12345600},
        // Indian groups of two, and groups of three.
        {"en_IN", "12,34,567.89", 12345678900},
        {"en_IN", "1,234,567.89", 12345678900},
        {"en_IN", "1,23,45,67.89", kRefused},
        {"hi_IN", "-10,00,000.00", -10000000000},
        // The locale's own digits, and ASCII ones.
        {"bn_BD", "\u09e7\u09e8,\u09e9\u09ea,\u09eb\u09ec\u09ed.\u09ee\u09ef", 12345678900},
        {"ar_EG", "\u0667\u066b\u0665\u0660", 75000},
        {"ar_EG", "\u061c-\u0661\u066c\u0662\u0663\u0664\u066b\u0665\u0666", -12345600},
        {"ar_EG", "7\u066b50", 75000},
        {"fa_IR", "\u06f7\u066b\u06f5", 75000},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        // The table holds UTF-8, because of the no-break spaces and the digits of other scripts.
        const std::optional<Currency> amount = AmountFromText(QString::fromUtf8(c.typed));
        if (c.scaled == kRefused)
            EXPECT_FALSE(amount) << c.locale << " " << c.typed;
        else
            EXPECT_EQ(amount, Currency{c.scaled}) << c.locale << " " << c.typed;
    }
    QLocale::setDefault(QLocale::c());
}

// Two forms of the hint are covered. If the text would be an amount with other separators, the
// hint starts with that amount in the locale's form: 1,234.5 under de_DE gives 1.234,50. For 12a
// or an empty text only the general examples are given.
TEST(AmountText, ARefusedAmountIsShownAsTheLocaleWritesIt)
{
    struct Case {
        const char* locale;
        const char* typed;
        const char* hint;
    };
    const Case cases[] = {
        {"hu_HU", "7.50", "Expected form: 7,50 (1234,56 or 1\u00a0234,56)"},
        {"hu_HU", "1.234,50", "Expected form: 1\u00a0234,50 (1234,56 or 1\u00a0234,56)"},
        {"de_DE", "7.50", "Expected form: 7,50 (1234,56 or 1.234,56)"},
        {"de_DE", "1,234.5", "Expected form: 1.234,50 (1234,56 or 1.234,56)"},
        {"en_US", "7,50", "Expected form: 7.50 (1234.56 or 1,234.56)"},
        {"en_US", "12a", "Expected form: 1234.56 or 1,234.56"},
        {"en_US", "", "Expected form: 1234.56 or 1,234.56"},
        // Where 1234.56 stands without a group, the example has five digits.
        {"es_ES", "12a", "Expected form: 12345,67 or 12.345,67"},
        {"es_ES", "7.50", "Expected form: 7,50 (12345,67 or 12.345,67)"},
        {"en_IN", "12a", "Expected form: 1234.56 or 1,234.56"},
        {"ar_EG", "12a",
         "Expected form: \u0661\u0662\u0663\u0664\u066b\u0665\u0666 or "
         "\u0661\u066c\u0662\u0663\u0664\u066b\u0665\u0666"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(AmountFormHint(QString::fromUtf8(c.typed)), QString::fromUtf8(c.hint))
            << c.locale << " " << c.typed;
    }
    QLocale::setDefault(QLocale::c());
}

// Writes each amount with three formatters and reads it back, under all the locales that the
// system lists.
TEST(AmountText, EveryAmountShownReadsBackInEveryLocaleOfTheSystem)
{
    const QStringList names = SystemLocaleNames();
    // An empty list would let the loops pass without having tested a single locale.
    ASSERT_FALSE(names.isEmpty()) << "locale -a lists nothing";
    // In hundredths: the lists show amounts rounded to them.
    const qint64 cents[] = {0,
                            1,
                            -1,
                            50,
                            -99,
                            123456,
                            -123456,
                            999999,
                            -999999,
                            1000000,
                            1234567,
                            123456789,
                            -123456789,
                            10000000000,
                            1234567890123,
                            -92233720368547758,
                            92233720368547758};
    for (const QString& name : names) {
        QLocale::setDefault(QLocale(name));
        for (const qint64 hundredths : cents) {
            // Hundredths become the ten-thousandths of Currency. The largest entry gives
            // 9223372036854775800, just below the 64-bit maximum of 9223372036854775807, so the
            // multiplication does not overflow.
            const Currency amount{hundredths * 100};
            for (const QString& shown :
                 {FormatGroupedAmount(amount), FormatPlainAmount(amount), AmountBoxText(amount)})
                EXPECT_EQ(AmountFromText(shown), amount)
                    << name.toStdString() << " " << shown.toStdString();
            // A key in the amount box leaves a readable amount as it stands.
            const QString inBox = AmountBoxText(amount);
            // Dropping a sign, a separator or a digit of the locale's own script here would turn
            // the amount into another one at the first key.
            EXPECT_EQ(StripNonNumeric(inBox), inBox) << name.toStdString();
        }
    }
    QLocale::setDefault(QLocale::c());
}

// Opens a stored amount and accepts the dialog without touching the amount, so the text that the
// box itself wrote has to be read back to the same value.
TEST_F(TypedEntry, TheDialogTakesTheAmountItShowsInEveryForm)
{
    struct Case {
        const char* locale;
        const char* amount;
    };
    const Case cases[] = {
        {"es_ES", "1234.56"},    {"es_ES", "-9999.99"},   {"pl_PL", "1000"},
        {"pl_PL", "-1234.56"},   {"pt_PT", "9999.99"},    {"en_IN", "1234567.89"},
        {"hi_IN", "-1000000"},   {"bn_BD", "12345678.9"}, {"ar_EG", "-1234.56"},
        {"fa_IR", "1234567.89"}, {"de_DE", "1234567.89"}, {"ru_RU", "1234.5"},
    };
    for (const Case& c : cases) {
        Locale(c.locale);
        const std::int32_t key = Add(0, today, c.amount, 1); // a debit
        frmBudget& w = Open();
        Select(0);
        QString shown;
        scripts.push_back([&](QDialog& dialog) {
            // Kept only to show in a failure message what the box contained.
            shown = Child<QLineEdit>(dialog, "ctlAmount")->text();
            // OK writes nothing when nothing has changed, so another field is changed to make it
            // read and store the amount.
            Child<QCheckBox>(dialog, "ctlBW")->setChecked(true);
            Click(dialog, "cmdOK");
        });
        w.cmdEdit_Click();
        EXPECT_TRUE(Messages().isEmpty()) << c.locale << " " << shown.toStdString();
        const auto stored = Stored(key);
        ASSERT_TRUE(stored) << c.locale;
        EXPECT_EQ(stored->Amount, *ParseAmount(QString::fromLatin1(c.amount)))
            << c.locale << " " << shown.toStdString();
        // Proves that the row was really written. Without a save the old amount would still be
        // there and the comparison above would pass as well.
        EXPECT_TRUE(stored->Private) << c.locale;
        // Removes the row, so that Select(0) in the next case finds that case's own transaction.
        DeleteTransaction(Session().CurrentDatabase, key);
        shell.messages.clear();
    }
}

// Leaves the amount box twice with unreadable text, once by Tab and once as if by a click, and
// then presses OK. The text must survive all three and be stored once it is mended.
TEST_F(TypedEntry, LeavingARefusedAmountKeepsItAndLetsTheFocusGo)
{
    Locale("pt_PT");
    frmBudget& w = Open();
    scripts.push_back([&](QDialog& dialog) {
        ASSERT_TRUE(ShownActive(dialog));
        auto* amount = Child<QLineEdit>(dialog, "ctlAmount");
        auto* subject = Child<QLineEdit>(dialog, "ctlSubject");
        amount->setFocus();
        amount->selectAll();
        // Only digits and commas are typed, which the cleaning after each key leaves in place; the
        // groups are what makes the text unreadable.
        QTest::keyClicks(amount, QStringLiteral("12,3,4"));
        // Tab goes on, and says why the amount cannot be read.
        QTest::keyClick(amount, Qt::Key_Tab);
        // A refused amount does not hold the focus back; the note beside the box carries the
        // complaint.
        EXPECT_NE(dialog.focusWidget(), amount);
        EXPECT_EQ(amount->text(), QStringLiteral("12,3,4"));
        EXPECT_EQ(ShownInputNote(amount),
                  QStringLiteral("Cannot read \u201c12,3,4\u201d as an amount.\nExpected form: "
                                 "12345,67 or 12\u00a0345,67"));
        // A click elsewhere stays there, and the keys that follow go there.
        amount->setFocus(Qt::MouseFocusReason);
        amount->setText(QStringLiteral("1.2"));
        subject->setFocus(Qt::MouseFocusReason);
        // Lets events that are still waiting run, so that a late return of the focus to the amount
        // would be seen here.
        QApplication::processEvents();
        EXPECT_EQ(dialog.focusWidget(), subject);
        // The letters go to whatever has the focus, so they would land in the amount if the focus
        // had moved back.
        TypeText(dialog.focusWidget(), QStringLiteral("Fähre"));
        EXPECT_EQ(subject->text(), QStringLiteral("Fähre"));
        EXPECT_EQ(amount->text(), QStringLiteral("1.2"));
        EXPECT_EQ(ShownInputNote(amount),
                  QStringLiteral("Cannot read \u201c1.2\u201d as an amount.\nExpected form: "
                                 "1,20 (12345,67 or 12\u00a0345,67)"));
        // OK refuses it with the same form, and the text is still there to be mended.
        Click(dialog, "cmdOK");
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(amount->text(), QStringLiteral("1.2"));
        amount->setText(QStringLiteral("1,20"));
        Click(dialog, "cmdOK");
    });
    w.addTransaction(2);
    // One message only, the one from OK; leaving the box twice showed notes but no message box.
    EXPECT_EQ(Messages(), QStringList{GetMessageText(NoValidAmountMessage) +
                                      QStringLiteral("\n\nExpected form: 1,20 (12345,67 or "
                                                     "12\u00a0345,67)")});
    ASSERT_EQ(Model().rowCount(), 1);
    const auto stored = Stored(Model().Row(0).Key);
    ASSERT_TRUE(stored);
    // 1.20 is 12000 ten-thousandths.
    EXPECT_EQ(stored->Amount, Currency{12000});
    EXPECT_EQ(stored->Description, QStringLiteral("Fähre"));
}

// Types a month name that is one letter short. The box must keep the text, the date behind it must
// stay as it was, and OK must refuse to store that older date in place of the typed one.
TEST_F(TypedEntry, ADateTheBoxCannotReadStaysAndIsNeverStoredAsAnother)
{
    Locale("ru_RU");
    today = QDate(2027, 1, 10); // the month list shows the month of the new row
    frmBudget& w = Open();
    scripts.push_back([&](QDialog& dialog) {
        ASSERT_TRUE(ShownActive(dialog));
        SetText(dialog, "ctlAmount", QStringLiteral("3"));
        SetText(dialog, "ctlSubject", QStringLiteral("Brot"));
        auto* date = Child<QDateEdit>(dialog, "ctlXDate");
        date->setFocus(Qt::TabFocusReason);
        TypeText(date, QStringLiteral("21 ян 2027"));
        QTest::keyClick(date, Qt::Key_Tab);
        EXPECT_NE(dialog.focusWidget(), date);
        // The inner line edit has the text as typed, while date() gives the last value that was
        // understood. The two differ here on purpose.
        EXPECT_EQ(date->findChild<QLineEdit*>()->text(), QStringLiteral("21 ян 2027"));
        EXPECT_EQ(date->date(), today) << "the date before the typing stands";
        const QString note = QStringLiteral("Cannot read \u201c21 ян 2027\u201d as a date.\n"
                                            "Expected form: 26.01.2027 or вторник, 26 января "
                                            "2027 г.");
        EXPECT_EQ(ShownInputNote(date), note);
        // OK does not store it on the date before.
        Click(dialog, "cmdOK");
        EXPECT_EQ(dialog.result(), 0);
        // OK gives the same explanation as the note, preceded by the general message for a bad
        // date.
        EXPECT_EQ(Messages(),
                  QStringList{GetMessageText(InvalidDateMessage) + QStringLiteral("\n\n") + note});
        // After the refusal the focus is back in the date box, where the text has to be mended.
        EXPECT_EQ(dialog.focusWidget(), date);
        EXPECT_EQ(date->findChild<QLineEdit*>()->text(), QStringLiteral("21 ян 2027"));
        // Mended where it stands.
        QTest::keyClick(date, Qt::Key_End);
        // Takes off the last 7 and types it again. The text comes out the same, which shows that
        // single keys still edit a refused text and do not restart or reformat it.
        QTest::keyClick(date, Qt::Key_Backspace);
        TypeText(date, QStringLiteral("7"));
        EXPECT_EQ(date->findChild<QLineEdit*>()->text(), QStringLiteral("21 ян 2027"));
        Click(dialog, "cmdOK");
        EXPECT_EQ(dialog.result(), 0) << "still a beginning of two letters";
        // The selection makes the complete date replace the refused text instead of being added to
        // it.
        date->findChild<QLineEdit*>()->selectAll();
        TypeText(date, QStringLiteral("21 янв 2027"));
        Click(dialog, "cmdOK");
    });
    w.addTransaction(1);
    ASSERT_EQ(Model().rowCount(), 1);
    const auto stored = Stored(Model().Row(0).Key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->DatePaid, QDate(2027, 1, 21));
}

// No other field is touched, so the unreadable text alone has to count as something that would be
// lost, although it has not become a date.
TEST_F(TypedEntry, EscAsksBeforeADateBeingTypedGoes)
{
    frmBudget& w = Open();
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    scripts.push_back([&](QDialog& dialog) {
        auto* date = Child<QDateEdit>(dialog, "ctlXDate");
        TypeText(date, QStringLiteral("21 Fbr 2027"));
        Click(dialog, "cmdEsc");
        EXPECT_EQ(dialog.result(), 0) << "No keeps the dialog and the text";
        EXPECT_EQ(date->findChild<QLineEdit*>()->text(), QStringLiteral("21 Fbr 2027"));
        Click(dialog, "cmdEsc");
    });
    w.addTransaction(1);
    // The question comes for both clicks: No keeps the text and Yes closes the dialog.
    EXPECT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(BudgetRows(), 0);
}

// Under Hungarian rules the point separates nothing. The text has to stay 7.50 while it is typed
// and be refused on OK; removing the point would have stored 750.
TEST_F(TypedEntry, AnAmountTypedWithTheWrongSeparatorIsRefusedThenStoredAsCorrected)
{
    Locale("hu_HU");
    frmBudget& w = Open();
    QString keptWhileTyping;
    scripts.push_back([&](QDialog& dialog) {
        auto* amount = Child<QLineEdit>(dialog, "ctlAmount");
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("7.50"));
        keptWhileTyping = amount->text();
        SetText(dialog, "ctlSubject", QStringLiteral("Coffee"));
        Click(dialog, "cmdOK");
        EXPECT_EQ(dialog.result(), 0) << "refused, still open";
        // Selects the refused text, so that the corrected one replaces it.
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("7,50"));
        Click(dialog, "cmdOK");
    });
    w.addTransaction(1);
    EXPECT_EQ(keptWhileTyping, QStringLiteral("7.50"));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(NoValidAmountMessage) +
                                      QStringLiteral("\n\nExpected form: 7,50 (1234,56 or "
                                                     "1\u00a0234,56)")});
    ASSERT_EQ(Model().rowCount(), 1);
    const auto stored = Stored(Model().Row(0).Key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Amount, Currency{75000});
}

// The order of day, month and year comes from the locale: 3.2.27 is 3 February in German, 3/2/27
// is 2 March in US English, and 27.2.3 is 3 February 2027 in Hungarian, where the year stands
// first. Month names are typed as well, and lower case as in "20 jan 2027" is accepted.
TEST_F(TypedEntry, ADateTypedWholeIsStoredInTheLocalesOrder)
{
    struct Case {
        const char* locale;
        const char* typed;
        QDate stored;
    };
    const Case cases[] = {
        {"de_DE", "20 jan 2027", QDate(2027, 1, 20)},
        {"de_DE", "3.2.27", QDate(2027, 2, 3)},
        {"en_US", "3/2/27", QDate(2027, 3, 2)},
        {"en_US", "Feb 26, 2027", QDate(2027, 2, 26)},
        {"hu_HU", "27.2.3", QDate(2027, 2, 3)},
        {"hu_HU", "2027. február 26.", QDate(2027, 2, 26)},
    };
    // A zone with daylight saving and one without: the stored day must not move with either.
    for (const char* zone : {"Europe/Berlin", "UTC"})
        for (const Case& c : cases) {
            // Lives for one pass of the loop, so the window, the dialog and the stored row all
            // belong to the same zone.
            ScopedTimeZone inZone(zone);
            Locale(c.locale);
            today = c.stored; // the month list shows the month of the new row
            frmBudget& w = Open();
            scripts.push_back([&](QDialog& dialog) {
                SetText(dialog, "ctlAmount", QStringLiteral("3"));
                SetText(dialog, "ctlSubject", QStringLiteral("Bread"));
                auto* date = Child<QDateEdit>(dialog, "ctlXDate");
                // Gives the box a known date that none of the cases expects. If the typing were
                // lost, 1 January would be stored and the comparison would fail.
                date->setDate(QDate(2027, 1, 1));
                TypeText(date, QString::fromUtf8(c.typed));
                // Ctrl+Enter while the date is still being typed.
                QTest::keyClick(date, Qt::Key_Return, Qt::ControlModifier);
            });
            w.addTransaction(1);
            ASSERT_EQ(Model().rowCount(), 1) << c.locale << " " << c.typed;
            const auto stored = Stored(Model().Row(0).Key);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->DatePaid, c.stored) << zone << " " << c.locale << " " << c.typed;
            EXPECT_TRUE(Messages().isEmpty()) << c.typed;
            // The next case expects exactly one row again, so this one is removed.
            DeleteTransaction(Session().CurrentDatabase, stored->Key);
        }
}

// Types dates into the two balance boxes and follows how each one moves the other, so that the
// from date does not end up after the to date.
TEST_F(TypedEntry, BalanceDatesAreTypedWhole)
{
    Locale("de_DE");
    frmBudget& w = Open();
    auto* from = Child<QDateEdit>(w, "ctlFrom");
    auto* to = Child<QDateEdit>(w, "ctlTo");
    ASSERT_EQ(to->date(), QDate(2024, 5, 15)); // the year to date
    // One part at a time, "20 jan 2027" would land in the wrong parts of the shown date.
    QTest::keyClicks(from, QStringLiteral("20 jan 2027"));
    // Return ends the typing; the date is taken from the whole text at that point.
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(from->date(), QDate(2027, 1, 20));
    EXPECT_EQ(to->date(), QDate(2027, 1, 20)) << "a from date after the to date moves it";
    // A typed date no longer matches the preset period, so the window switches to the custom one.
    EXPECT_EQ(w.PeriodCode(), CustomPeriodCode);

    TypeText(to, QStringLiteral("5. März 2026"));
    QTest::keyClick(to, Qt::Key_Return);
    // 5 March 2026 lies before the from date of 20 January 2027, so this time the from date has to
    // follow.
    EXPECT_EQ(to->date(), QDate(2026, 3, 5));
    EXPECT_EQ(from->date(), QDate(2026, 3, 5)) << "a to date before the from date moves it";

    // Beyond the dates the budget knows, a typed date becomes the nearer end.
    QTest::keyClicks(from, QStringLiteral("1.1.1900"));
    QTest::keyClick(from, Qt::Key_Return);
    // 1 January 1900 is before the first date allowed, so the box shows that first date and not a
    // refusal. The to date below is cut in the same way at the other end.
    EXPECT_EQ(from->date(), QDate(1907, 7, 3));
    QTest::keyClicks(to, QStringLiteral("1.1.2100"));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(to->date(), QDate(2076, 3, 31));
}

// Sends keys to the three date boxes while a date is being typed and checks that each key arrives
// once, so that a key handed on by a box is not delivered to it again.
TEST_F(TypedEntry, NoKeyComesBackToABudgetDateBox)
{
    frmBudget& w = Open();
    w.show();
    for (const char* name : {"ctlFrom", "ctlTo"}) {
        auto* box = Child<QDateEdit>(w, name);
        // The callback prepares the box and returns the widget that is to get the key. The
        // static_cast has no check at run time, so the named boxes must really be WholeDateEdit
        // objects.
        ExpectEachKeyArrivesOnce(box, name, [](QWidget* target) {
            auto* dateBox = static_cast<WholeDateEdit*>(target);
            // A key sent earlier may have ended the typing, so a digit starts it again.
            if (!dateBox->Typing())
                QTest::keyClicks(dateBox, "2");
            return target;
        });
    }
    scripts.push_back([](QDialog& dialog) {
        dialog.show();
        ExpectEachKeyArrivesOnce(Child<QDateEdit>(dialog, "ctlXDate"), "ctlXDate",
                                 [&dialog](QWidget* target) -> QWidget* {
                                     // A key may also have closed the dialog, which then has to be
                                     // shown again before the next one can be tried.
                                     if (!dialog.isVisible())
                                         dialog.show();
                                     auto* dateBox = static_cast<WholeDateEdit*>(target);
                                     if (!dateBox->Typing())
                                         QTest::keyClicks(dateBox, "2");
                                     return target;
                                 });
        // Ends the dialog, without which addTransaction would not return.
        dialog.reject();
    });
    w.addTransaction(1);
}

// The notes of a refused amount and a refused date stand clear of every box of the transaction
// dialog, the Description first, and lie whole inside it, in every language of the tests.
TEST_F(TypedEntry, TheNotesOfRefusedEntriesCoverNoBox)
{
    for (const char* name : {"de_DE", "en_US", "es_ES", "pt_PT", "ja_JP"}) {
        // Adds the locale's name to the failures reported in this pass, including those from
        // inside the script.
        SCOPED_TRACE(name);
        Locale(name);
        frmBudget& w = Open();
        scripts.push_back([&](QDialog& dialog) {
            ASSERT_TRUE(ShownActive(dialog));
            auto* amount = Child<QLineEdit>(dialog, "ctlAmount");
            auto* date = Child<QDateEdit>(dialog, "ctlXDate");
            amount->setFocus();
            // One-digit groups and two points among the decimals make the text unreadable
            // whichever of the two signs the locale uses for the decimals.
            QTest::keyClicks(amount, QStringLiteral("12,3,4.5.6"));
            QTest::keyClick(amount, Qt::Key_Tab);
            date->setFocus(Qt::TabFocusReason);
            TypeText(date, QStringLiteral("30 Fbr 2027"));
            QTest::keyClick(date, Qt::Key_Tab);
            // Lets pending layout and paint events run, so that the positions compared below are
            // the final ones.
            QApplication::processEvents();
            // The labels are found by the name of their box with Note added. findChild gives null
            // when there is no such label, which the ASSERT below catches before the label is
            // used.
            const QList<QLabel*> notes = {
                dialog.findChild<QLabel*>(QStringLiteral("ctlAmountNote")),
                dialog.findChild<QLabel*>(QStringLiteral("ctlXDateNote"))};
            for (QLabel* note : notes) {
                ASSERT_NE(note, nullptr);
                EXPECT_TRUE(note->isVisible()) << note->objectName().toStdString();
                EXPECT_TRUE(dialog.rect().contains(note->geometry()))
                    << note->objectName().toStdString();
                // A wrapped text needs a certain height for its width; a lower label would cut off
                // its last line.
                EXPECT_GE(note->height(), note->heightForWidth(note->width()));
                for (QWidget* box : dialog.findChildren<QWidget*>()) {
                    const bool input =
                        qobject_cast<QLineEdit*>(box) || qobject_cast<QAbstractSpinBox*>(box) ||
                        qobject_cast<QPlainTextEdit*>(box) || qobject_cast<QComboBox*>(box) ||
                        qobject_cast<QAbstractButton*>(box);
                    // Hidden boxes cannot be covered. Unnamed ones and those whose names start
                    // with qt_ are skipped as inner parts of other widgets, such as the line edit
                    // within a date box.
                    if (!input || !box->isVisible() || box->objectName().isEmpty() ||
                        box->objectName().startsWith(QLatin1String("qt_")))
                        continue;
                    // A box may sit inside a frame or a tab, so its place is converted to the
                    // dialog's coordinates before it is compared with the note.
                    const QRect place(box->mapTo(&dialog, QPoint(0, 0)), box->size());
                    EXPECT_FALSE(note->geometry().intersects(place))
                        << note->objectName().toStdString() << " covers "
                        << box->objectName().toStdString();
                }
            }
            EXPECT_FALSE(notes[0]->geometry().intersects(notes[1]->geometry()));
            kvtest::SaveScreenshot(
                dialog, QStringLiteral("frmEditBudget-notes-%1").arg(QLatin1String(name)));
            Click(dialog, "cmdEsc");
        });
        // The script's Esc asks about the unreadable entries, and Yes lets the dialog close.
        // Setting the answer after queueing the script is early enough, as the script runs only
        // within addTransaction.
        shell.answers = {MessageAnswer::Yes};
        w.addTransaction(2);
    }
}
