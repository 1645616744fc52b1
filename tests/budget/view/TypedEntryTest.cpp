// What a person types into the budget's amount and date boxes is stored as typed or refused with
// a message that says what is expected, under locales with other separators and date orders; and
// no key sent to a date box of the budget comes back to it.
#include "BudgetWindowFixture.h"
#include "budget/records/BudgetPeriods.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/AmountText.h"
#include "shell/WholeDateEdit.h"
#include "support/KeyTable.h"
#include "texts/MessageTable.h"

#include <QDateEdit>
#include <QTabWidget>

using namespace kv;
using namespace kvtest;

namespace {

class TypedEntry : public BudgetWindowTest {
protected:
    void Locale(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
};

} // namespace

TEST(AmountText, SeparatorsThatDoNotFitTheLocaleAreRefused)
{
    struct Case {
        const char* locale;
        const char* typed;
        qint64 scaled; // the amount times 10000; -1: refused
    };
    const Case cases[] = {
        // Comma decimals, point groups: a point in a group's place is a group separator.
        {"de_DE", "7,50", 75000},
        {"de_DE", "1.234,50", 12345000},
        {"de_DE", "7.500", 75000000},
        {"de_DE", "7.50", -1},
        {"de_DE", "1,234.50", -1},
        {"de_DE", "12.34.567", -1},
        // Comma decimals, groups separated by a no-break space, typed as a plain blank too.
        {"hu_HU", "7,50", 75000},
        {"hu_HU", "1 234,50", 12345000},
        {"hu_HU", "1\u00a0234,50", 12345000},
        {"hu_HU", "7.50", -1},
        {"hu_HU", "7.500", -1},
        {"hu_HU", "1.234,50", -1},
        // Point decimals, comma groups.
        {"en_US", "7.50", 75000},
        {"en_US", "1,234", 12340000},
        {"en_US", "7,50", -1},
        {"C", "7.50", 75000},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        const std::optional<Currency> amount = AmountFromText(QString::fromUtf8(c.typed));
        if (c.scaled < 0)
            EXPECT_FALSE(amount) << c.locale << " " << c.typed;
        else
            EXPECT_EQ(amount, Currency{c.scaled}) << c.locale << " " << c.typed;
    }
    QLocale::setDefault(QLocale::c());
}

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
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(AmountFormHint(QString::fromUtf8(c.typed)), QString::fromUtf8(c.hint))
            << c.locale << " " << c.typed;
    }
    QLocale::setDefault(QLocale::c());
}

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
            ScopedTimeZone inZone(zone);
            Locale(c.locale);
            today = c.stored; // the month list shows the month of the new row
            frmBudget& w = Open();
            scripts.push_back([&](QDialog& dialog) {
                SetText(dialog, "ctlAmount", QStringLiteral("3"));
                SetText(dialog, "ctlSubject", QStringLiteral("Bread"));
                auto* date = Child<QDateEdit>(dialog, "ctlXDate");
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
            DeleteTransaction(Session().CurrentDatabase, stored->Key);
        }
}

TEST_F(TypedEntry, BalanceDatesAreTypedWhole)
{
    Locale("de_DE");
    frmBudget& w = Open();
    auto* from = Child<QDateEdit>(w, "ctlFrom");
    auto* to = Child<QDateEdit>(w, "ctlTo");
    ASSERT_EQ(to->date(), QDate(2024, 5, 15)); // the year to date
    // One part at a time, "20 jan 2027" would land in the wrong parts of the shown date.
    QTest::keyClicks(from, QStringLiteral("20 jan 2027"));
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(from->date(), QDate(2027, 1, 20));
    EXPECT_EQ(to->date(), QDate(2027, 1, 20)) << "a from date after the to date moves it";
    EXPECT_EQ(w.PeriodCode(), CustomPeriodCode);

    TypeText(to, QStringLiteral("5. März 2026"));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(to->date(), QDate(2026, 3, 5));
    EXPECT_EQ(from->date(), QDate(2026, 3, 5)) << "a to date before the from date moves it";

    // Beyond the dates the budget knows, a typed date becomes the nearer end.
    QTest::keyClicks(from, QStringLiteral("1.1.1900"));
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(from->date(), QDate(1907, 7, 3));
    QTest::keyClicks(to, QStringLiteral("1.1.2100"));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(to->date(), QDate(2076, 3, 31));
}

TEST_F(TypedEntry, NoKeyComesBackToABudgetDateBox)
{
    frmBudget& w = Open();
    w.show();
    for (const char* name : {"ctlFrom", "ctlTo"}) {
        auto* box = Child<QDateEdit>(w, name);
        ExpectEachKeyArrivesOnce(box, name, [](QWidget* target) {
            auto* dateBox = static_cast<WholeDateEdit*>(target);
            if (!dateBox->Typing())
                QTest::keyClicks(dateBox, "2");
            return target;
        });
    }
    scripts.push_back([](QDialog& dialog) {
        dialog.show();
        ExpectEachKeyArrivesOnce(Child<QDateEdit>(dialog, "ctlXDate"), "ctlXDate",
                                 [&dialog](QWidget* target) -> QWidget* {
                                     if (!dialog.isVisible())
                                         dialog.show();
                                     auto* dateBox = static_cast<WholeDateEdit*>(target);
                                     if (!dateBox->Typing())
                                         QTest::keyClicks(dateBox, "2");
                                     return target;
                                 });
        dialog.reject();
    });
    w.addTransaction(1);
}
