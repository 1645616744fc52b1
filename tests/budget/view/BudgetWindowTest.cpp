// The budget window driven by its control names: filters, sorting, private rows, the budget
// choice with its PIN, the balance with its periods, and month navigation.
#include "BudgetWindowFixture.h"
#include "budget/records/BudgetPeriods.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/PeriodBalance.h"
#include "budget/view/BudgetModule.h"
#include "records/LocaleNumbers.h"
#include "shell/window/frmMDI.h"
#include "storage/Categories.h"
#include "storage/Pin.h"
#include "storage/Users.h"
#include "support/SystemLocales.h"
#include "support/TestSupport.h"
#include "texts/MessageTable.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>

using namespace kv;
using namespace kvtest;

namespace {

class BudgetWindow : public BudgetWindowTest {
protected:
    void SetBox(int index, bool ticked)
    {
        Child<QCheckBox>(*window, QStringLiteral("showCDBW_%1").arg(index))->setChecked(ticked);
    }
    bool Box(int index)
    {
        return Child<QCheckBox>(*window, QStringLiteral("showCDBW_%1").arg(index))->isChecked();
    }
    void ClickHeader(int column)
    {
        emit Child<QTreeView>(*window, "LV1")->header()->sectionClicked(column);
    }
    void ClickLabel(const QString& name)
    {
        QTest::mousePress(Child<QWidget>(*window, name), Qt::LeftButton);
    }
    QStringList BalanceRow(int row)
    {
        auto* list = Child<QTreeWidget>(*window, "LV2");
        QStringList texts;
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (!item)
            return texts;
        for (int column = 0; column < 10; ++column)
            texts << item->text(column);
        return texts;
    }
    QStringList Results()
    {
        QStringList texts;
        for (int j = 0; j < 9; ++j)
            texts << Text(QStringLiteral("result_%1").arg(j).toLatin1().constData());
        return texts;
    }
    QDate From() { return Child<QDateEdit>(*window, "ctlFrom")->date(); }
    QDate To() { return Child<QDateEdit>(*window, "ctlTo")->date(); }
};

} // namespace

TEST_F(BudgetWindow, FilterBoxesNarrowTheListAndAPairNeverEmpties)
{
    Add(0, QDate(2024, 5, 1), "1", 0, QStringLiteral("public credit"));
    Add(0, QDate(2024, 5, 2), "2", 1, QStringLiteral("public debit"));
    Add(0, QDate(2024, 5, 3), "3", 2, QStringLiteral("private credit"));
    Add(0, QDate(2024, 5, 4), "4", 3, QStringLiteral("private debit"));
    Open();
    EXPECT_EQ(Model().rowCount(), 4);

    SetBox(0, false); // debit only
    EXPECT_EQ(Column(1),
              (QStringList{QStringLiteral("public debit"), QStringLiteral("private debit")}));
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 0.00"));
    EXPECT_EQ(Text("lblSollHaben_1"), QStringLiteral(" 6.00"));

    SetBox(1, false); // the last box of the pair: the other one comes back
    EXPECT_TRUE(Box(0));
    EXPECT_EQ(Column(1),
              (QStringList{QStringLiteral("public credit"), QStringLiteral("private credit")}));

    SetBox(1, true);
    SetBox(2, false); // private only
    EXPECT_EQ(Column(5), (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
    SetBox(3, false);
    EXPECT_TRUE(Box(2));
    EXPECT_EQ(Column(5), (QStringList{QStringLiteral(" "), QStringLiteral(" ")}));
}

TEST_F(BudgetWindow, CategoryFilterListsOneCategoryAndUnfiled)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;4;Rent;9"), BudgetSectionCode, 0), 0);
    Add(0, QDate(2024, 5, 1), "1", 0, QStringLiteral("bread"), 4);
    Add(0, QDate(2024, 5, 2), "2", 0, QStringLiteral("flat"), 9);
    Add(0, QDate(2024, 5, 3), "3", 0, QStringLiteral("misc"), 0);
    Open();
    auto* combo = Child<QComboBox>(*window, "cboCategories");
    EXPECT_EQ(Column(8), (QStringList{QStringLiteral("Food"), QStringLiteral("Rent"),
                                      QStringLiteral("< Unfiled >")}));
    combo->setCurrentIndex(combo->findData(9));
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("flat")});
    combo->setCurrentIndex(combo->findData(0));
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("misc")});
}

TEST_F(BudgetWindow, PrivateRowsAreListedOnlyWhileShown)
{
    Add(0, today, "3", 2, QStringLiteral("secret"));
    Session().ShowPrivate = false;
    frmBudget& w = Open();
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 0.00"));
    // A hidden row still counts for the Edit and Delete buttons.
    EXPECT_TRUE(Child<QWidget>(w, "cmdEdit")->isVisibleTo(&w));
    EXPECT_FALSE(Child<QWidget>(w, "showBWframe")->isVisibleTo(&w));
    EXPECT_TRUE(Child<QTreeView>(w, "LV1")->isColumnHidden(5));

    Session().ShowPrivate = true;
    w.PrivateRecordsSwitched();
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("secret")});
    EXPECT_TRUE(Child<QWidget>(w, "showBWframe")->isVisibleTo(&w));

    Session().ShowPrivate = false;
    w.PrivateRecordsSwitched();
    EXPECT_EQ(Model().rowCount(), 0);
}

TEST_F(BudgetWindow, ColumnClicksSortByTheKeysAndFlipOnTheSecondClick)
{
    Add(0, QDate(2024, 5, 3), "100000000", 0, QStringLiteral("b"));
    Add(0, QDate(2024, 5, 1), "5", 0, QStringLiteral("c"));
    Add(0, QDate(2024, 5, 2), "20", 0, QStringLiteral("a"));
    Add(0, QDate(2024, 5, 4), "-7", 0, QStringLiteral("d"));
    Open();
    ClickHeader(2); // Credit: ascending by amount
    EXPECT_EQ(Column(1), (QStringList{"d", "c", "a", "b"}));
    ClickHeader(2);
    EXPECT_EQ(Column(1), (QStringList{"b", "a", "c", "d"}));
    ClickHeader(0); // Date: ascending first
    EXPECT_EQ(Column(1), (QStringList{"c", "a", "b", "d"}));
    ClickHeader(0);
    EXPECT_EQ(Column(1), (QStringList{"d", "b", "a", "c"}));
    ClickHeader(1); // Item
    EXPECT_EQ(Column(1), (QStringList{"a", "b", "c", "d"}));
    // The sort outlives a refill.
    window->Recalc1();
    EXPECT_EQ(Column(1), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(BudgetWindow, APinProtectedBudgetIsLockedUntilItsPinIsGiven)
{
    if (Session().UserOptions.Pin.isEmpty())
        Session().UserOptions.Pin = QStringLiteral("4711");
    const QString pin = Session().UserOptions.Pin;
    BudgetNameList budgets = DefaultBudgetNames();
    budgets.erase(budgets.begin() + 1); // numbers 0 and 2: a gap
    budgets[1].RequestPin = true;
    budgets[1].ShowPrivate = false;
    ASSERT_EQ(SaveBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets), 0);
    Add(2, today, "8", 0, QStringLiteral("guarded"));

    frmBudget& w = Open();
    auto* combo = Child<QComboBox>(w, "cboBudget");
    shell.entries = {QStringLiteral("0000")};
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_TRUE(w.BudgetLocked());
    EXPECT_EQ(w.CurrentBudget(), 2);
    EXPECT_EQ(Session().UserSettings.LastBudget, 2);
    EXPECT_FALSE(Child<QWidget>(w, "picOptions_0")->isVisibleTo(&w));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(125)});
    w.addTransaction(1); // does nothing while locked
    EXPECT_EQ(dialogsShown, 0);

    shell.entries = {pin};
    emit combo->activated(1);
    EXPECT_FALSE(w.BudgetLocked());
    EXPECT_TRUE(Child<QWidget>(w, "picOptions_0")->isVisibleTo(&w));
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("guarded")});
    // Without Show Private the private filter box is cleared and its frame hidden.
    EXPECT_FALSE(Child<QCheckBox>(w, "showCDBW_3")->isChecked());
    EXPECT_FALSE(w.BudgetShowsPrivate());

    // Accepted once, not asked again in this run.
    const std::size_t asked = shell.dialogs.size();
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(shell.dialogs.size(), asked);
    EXPECT_FALSE(w.BudgetLocked());
    PinVerifiedBudgets()[2] = false;
}

TEST_F(BudgetWindow, BalanceSumsPerCategoryAndKind)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;4"), BudgetSectionCode, 0), 0);
    Add(0, QDate(2024, 2, 1), "25", 0, QStringLiteral("in"), 4);
    Add(0, QDate(2024, 2, 2), "10", 1, QStringLiteral("out"), 4);
    Add(0, QDate(2024, 3, 2), "4", 3, QStringLiteral("private out"), 4);
    Add(0, QDate(2024, 3, 3), "1", 1, QStringLiteral("unknown category"), 77);
    Add(0, QDate(2023, 12, 31), "1000", 0, QStringLiteral("last year"), 4);
    Open();
    Child<QTabBar>(*window, "tbsOptions")->setCurrentIndex(1);
    EXPECT_EQ(window->PeriodCode(), PeriodYearToDate);
    EXPECT_EQ(From(), QDate(2024, 1, 1));
    EXPECT_EQ(To(), today);
    EXPECT_EQ(BalanceRow(0), (QStringList{"Food", "25.00", "0.00", "25.00", "10.00", "4.00",
                                          "14.00", "15.00", "-4.00", "11.00"}));
    EXPECT_EQ(BalanceRow(1), (QStringList{"< Unfiled >", "0.00", "0.00", "0.00", "1.00", "0.00",
                                          "1.00", "-1.00", "0.00", "-1.00"}));
    EXPECT_EQ(Results(), (QStringList{" 25.00", " 0.00", " 25.00", " 11.00", " 4.00", " 15.00",
                                      " 14.00", " -4.00", " 10.00"}));

    ClickLabel(QStringLiteral("cPeriod_8")); // February
    EXPECT_EQ(From(), QDate(2024, 2, 1));
    EXPECT_EQ(To(), QDate(2024, 2, 29));
    EXPECT_EQ(BalanceRow(0).mid(7), (QStringList{"15.00", "0.00", "15.00"}));
    ClickLabel(QStringLiteral("cPeriod_22")); // total: every date the program holds
    EXPECT_EQ(BalanceRow(0)[1], QStringLiteral("1,025.00"));

    // With private records hidden the private sums still count but are not shown in the
    // result row.
    Session().ShowPrivate = false;
    window->PrivateRecordsSwitched();
    EXPECT_EQ(Results()[1], QString());
    EXPECT_EQ(Results()[6], QStringLiteral(" 1,014.00"));
}

TEST_F(BudgetWindow, PeriodStepsAndTypedDates)
{
    Open();
    ClickLabel(QStringLiteral("cPeriod_0")); // the year of the year label
    EXPECT_EQ(From(), QDate(2024, 1, 1));
    EXPECT_EQ(To(), QDate(2024, 12, 31));
    Click(*window, "cmdDown_0");
    EXPECT_EQ(From(), QDate(2023, 1, 1));
    EXPECT_EQ(To(), QDate(2023, 12, 31));
    EXPECT_EQ(Text("cTimeRange_0"), QStringLiteral("2023"));

    // A typed from date after the to date moves the to date; the pointer goes.
    Child<QDateEdit>(*window, "ctlFrom")->setDate(QDate(2024, 3, 1));
    EXPECT_EQ(To(), QDate(2024, 3, 1));
    EXPECT_EQ(window->PeriodCode(), CustomPeriodCode);
    EXPECT_FALSE(Child<QWidget>(*window, "Pointer")->isVisibleTo(window.get()));
    Child<QDateEdit>(*window, "ctlTo")->setDate(QDate(2024, 2, 1));
    EXPECT_EQ(From(), QDate(2024, 2, 1));
    // The year step still shifts both ends of a typed period.
    Click(*window, "cmdUp_0");
    EXPECT_EQ(From(), QDate(2025, 2, 1));
    EXPECT_EQ(To(), QDate(2025, 2, 1));

    ClickLabel(QStringLiteral("cPeriod_20")); // a day: no to date
    EXPECT_FALSE(Child<QWidget>(*window, "ctlTo")->isVisibleTo(window.get()));
}

TEST_F(BudgetWindow, MonthNavigationMovesTheListedMonth)
{
    Add(0, QDate(2024, 2, 10), "1", 0, QStringLiteral("february"));
    Add(0, QDate(2023, 5, 10), "1", 0, QStringLiteral("last may"));
    today = QDate(2024, 1, 31);
    frmBudget& w = Open();
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(Text("lblMonth"), QStringLiteral("January"));
    Click(w, "cmdDateMove_1"); // from 31 January: February
    EXPECT_EQ(w.ShownMonthDate().month(), 2);
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("february")});
    EXPECT_EQ(Text("lblMonth"), QStringLiteral("February"));

    ClickLabel(QStringLiteral("lblMonth"));
    auto* months = Child<QListWidget>(w, "lstMonth");
    EXPECT_TRUE(months->isVisibleTo(&w));
    EXPECT_EQ(months->currentRow(), 1);
    months->setCurrentRow(4);
    emit months->itemClicked(months->item(4));
    EXPECT_FALSE(months->isVisibleTo(&w));
    ClickLabel(QStringLiteral("lblYear"));
    auto* years = Child<QListWidget>(w, "lstYear");
    years->setCurrentRow(2023 - 1900);
    emit years->itemClicked(years->currentItem());
    EXPECT_EQ(w.ShownMonthDate(), QDate(2023, 5, 1));
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("last may")});
    EXPECT_EQ(Text("lblYear"), QStringLiteral("2023"));
}

TEST(BudgetPeriods, LabelledPeriodsFollowTheYearLabelAndToday)
{
    const QDate today(2007, 12, 13);
    struct Case {
        int code;
        int year;
        QDate from, to;
    };
    const Case cases[] = {
        {0, 2006, {2006, 1, 1}, {2006, 12, 31}},
        {2, 2006, {2006, 7, 1}, {2006, 12, 31}},
        {4, 2006, {2006, 4, 1}, {2006, 6, 30}},
        {8, 2008, {2008, 2, 1}, {2008, 2, 29}},
        {19, 2006, {2006, 1, 1}, {2006, 12, 13}},
        {20, 2006, {2006, 12, 13}, {2006, 12, 13}},
        {22, 2006, TotalPeriodFirstDay(), TotalPeriodLastDay()},
    };
    for (const Case& c : cases) {
        const auto range = PeriodRange(c.code, c.year, today, 1);
        ASSERT_TRUE(range) << c.code;
        EXPECT_EQ(range->first, c.from) << c.code;
        EXPECT_EQ(range->second, c.to) << c.code;
    }
    // 29 February in a year without it runs into March.
    EXPECT_EQ(PeriodRange(20, 2007, QDate(2008, 2, 29), 1)->first, QDate(2007, 3, 1));
    // The week of today, from the user's first day of the week (Monday).
    EXPECT_EQ(*PeriodRange(21, 2006, today, 2),
              std::pair(QDate(2007, 12, 10), QDate(2007, 12, 16)));
    EXPECT_FALSE(PeriodRange(23, 2006, today, 1));
    EXPECT_FALSE(PeriodRange(-1, 2006, today, 1));
    EXPECT_EQ(PeriodYearFromLabel(QStringLiteral("W 3"), today), 2007);
}

TEST(BudgetPeriods, WeekStepsMoveTheYearLabelAcrossTheTurnOfTheYear)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // weeks from Monday
    // Back from the first week of 2024 (Monday 1 January).
    SteppedPeriod back = StepPeriod(false, 1, PeriodWeek, QDate(2024, 1, 1), QDate(2024, 1, 7),
                                    QStringLiteral("2024"));
    EXPECT_EQ(back.From, QDate(2023, 12, 25));
    EXPECT_EQ(back.YearLabel, QStringLiteral("2023"));
    // Forward into the week that holds 1 January 2025.
    SteppedPeriod forward = StepPeriod(true, 1, PeriodWeek, QDate(2024, 12, 23),
                                       QDate(2024, 12, 29), QStringLiteral("2024"));
    EXPECT_EQ(forward.From, QDate(2024, 12, 30));
    EXPECT_EQ(forward.YearLabel, QStringLiteral("2025"));
    EXPECT_EQ(forward.Week, 1);
    // A year step of 29 February lands on 28 February.
    SteppedPeriod year =
        StepPeriod(true, 0, 0, QDate(2024, 2, 29), QDate(2024, 2, 29), QStringLiteral("2024"));
    EXPECT_EQ(year.From, QDate(2025, 2, 28));
    EXPECT_EQ(year.YearLabel, QStringLiteral("2025"));
    QLocale::setDefault(QLocale::c());
}

TEST_F(BudgetWindow, TheMainWindowShowsTheSectionAndRunsItsMenuOperations)
{
    auto module = std::make_shared<BudgetModule>();
    RegisterSectionModule(module);
    {
        frmMDI main(QStringLiteral("17"), folder.file(QStringLiteral("instance.lock")));
        ASSERT_TRUE(main.MDIForm_Load());
        main.optSection_ButtonClick(BudgetSectionCode);
        frmBudget* budget = module->Window();
        ASSERT_NE(budget, nullptr);
        EXPECT_EQ(main.CurrentSectionWindow(), budget);
        EXPECT_TRUE(main.findChild<QMenu*>(QStringLiteral("mnuBudget"))->menuAction()->isVisible());

        scripts.push_back([](QDialog& dialog) {
            SetText(dialog, "ctlAmount", QStringLiteral("42"));
            SetText(dialog, "ctlSubject", QStringLiteral("From the menu"));
            Click(dialog, "cmdOK");
        });
        main.findChild<QAction*>(QStringLiteral("mnuBudgetAdd_2"))->trigger();
        ASSERT_EQ(budget->MonthModel()->rowCount(), 1);
        EXPECT_TRUE(IsDebitKind(budget->MonthModel()->Row(0).DCWB));

        // The private-records switch reaches the window.
        Session().ShowPrivate = false;
        main.HideShow();
        EXPECT_FALSE(Child<QWidget>(*budget, "showBWframe")->isVisibleTo(budget));

        // Leaving the section closes the window and gives the Lock button back to the switch.
        main.optSection_ButtonClick(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(module->Window(), nullptr);
        EXPECT_FALSE(main.findChild<QAction*>(QStringLiteral("Lock"))->isEnabled());
    }
    EXPECT_EQ(BudgetRows(), 1);
}

TEST_F(BudgetWindow, WithPinAtEveryAccessThePinIsAskedAtEveryChoiceOfTheBudget)
{
    if (Session().UserOptions.Pin.isEmpty())
        Session().UserOptions.Pin = QStringLiteral("4711");
    const QString pin = Session().UserOptions.Pin;
    Session().UserOptions.PINeveryaccess = true;
    BudgetNameList budgets = DefaultBudgetNames();
    budgets[1].RequestPin = true;
    ASSERT_EQ(SaveBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets), 0);

    frmBudget& w = Open();
    auto* combo = Child<QComboBox>(w, "cboBudget");
    const auto choose = [&](int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    for (int visit = 0; visit < 2; ++visit) {
        const std::size_t asked = shell.dialogs.size();
        shell.entries = {pin};
        choose(1);
        EXPECT_EQ(shell.dialogs.size(), asked + 1) << visit;
        EXPECT_FALSE(w.BudgetLocked());
        choose(0); // a budget without a PIN asks nothing
        EXPECT_EQ(shell.dialogs.size(), asked + 1) << visit;
    }
    // A wrong PIN at a later access locks the budget again.
    shell.entries = {QStringLiteral("0000")};
    choose(1);
    EXPECT_TRUE(w.BudgetLocked());
    Session().UserOptions.PINeveryaccess = false;
    PinVerifiedBudgets()[1] = false;
}

TEST(BudgetPeriods, EveryPeriodCodeGivesItsRange)
{
    const QDate today(2007, 12, 13); // a Thursday
    const int y = 2006;              // the year label: 2006 is not a leap year
    struct Case {
        int code;
        QDate from, to;
    };
    const Case cases[] = {
        {0, {y, 1, 1}, {y, 12, 31}},
        {1, {y, 1, 1}, {y, 6, 30}},
        {2, {y, 7, 1}, {y, 12, 31}},
        {3, {y, 1, 1}, {y, 3, 31}},
        {4, {y, 4, 1}, {y, 6, 30}},
        {5, {y, 7, 1}, {y, 9, 30}},
        {6, {y, 10, 1}, {y, 12, 31}},
        {7, {y, 1, 1}, {y, 1, 31}},
        {8, {y, 2, 1}, {y, 2, 28}},
        {9, {y, 3, 1}, {y, 3, 31}},
        {10, {y, 4, 1}, {y, 4, 30}},
        {11, {y, 5, 1}, {y, 5, 31}},
        {12, {y, 6, 1}, {y, 6, 30}},
        {13, {y, 7, 1}, {y, 7, 31}},
        {14, {y, 8, 1}, {y, 8, 31}},
        {15, {y, 9, 1}, {y, 9, 30}},
        {16, {y, 10, 1}, {y, 10, 31}},
        {17, {y, 11, 1}, {y, 11, 30}},
        {18, {y, 12, 1}, {y, 12, 31}},
        {19, {y, 1, 1}, {y, 12, 13}},
        {20, {y, 12, 13}, {y, 12, 13}},
        // The week of today, whatever the year label says: from Sunday (1) ...
        {21, {2007, 12, 9}, {2007, 12, 15}},
        {22, TotalPeriodFirstDay(), TotalPeriodLastDay()},
    };
    for (const Case& c : cases) {
        const auto range = PeriodRange(c.code, y, today, 1);
        ASSERT_TRUE(range) << c.code;
        EXPECT_EQ(range->first, c.from) << c.code;
        EXPECT_EQ(range->second, c.to) << c.code;
    }
    // ... or from Monday (2).
    EXPECT_EQ(*PeriodRange(21, y, today, 2), std::pair(QDate(2007, 12, 10), QDate(2007, 12, 16)));
}

TEST_F(BudgetWindow, TheWeekStepsCarryTheYearLabelOverNewYear)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // weeks from Monday
    Session().UserSettings.FirstDayOfWeek = 2;
    today = QDate(2024, 1, 3);
    Open();
    Child<QTabBar>(*window, "tbsOptions")->setCurrentIndex(1);
    ClickLabel(QStringLiteral("cPeriod_21"));
    EXPECT_EQ(From(), QDate(2024, 1, 1));
    EXPECT_TRUE(Child<QWidget>(*window, "cmdDown_1")->isVisibleTo(window.get()));
    Click(*window, "cmdDown_1");
    EXPECT_EQ(From(), QDate(2023, 12, 25));
    EXPECT_EQ(To(), QDate(2023, 12, 31));
    EXPECT_EQ(Text("cTimeRange_0"), QStringLiteral("2023"));
    Click(*window, "cmdUp_1");
    EXPECT_EQ(From(), QDate(2024, 1, 1));
    EXPECT_EQ(Text("cTimeRange_0"), QStringLiteral("2024"));
    Session().UserSettings.FirstDayOfWeek = 1;
}

TEST_F(BudgetWindow, TheListAndItsColumnsTakeTheWidthTheWindowGives)
{
    const std::int32_t key = Add(0, today, "12", 1, QStringLiteral("Groceries"));
    kv::BudgetTransaction noted = *Stored(key);
    noted.Note = QStringLiteral("receipt in the drawer");
    noted.HasNote = true;
    ASSERT_EQ(SaveTransaction(Session().CurrentDatabase, noted, 0), 0);
    frmBudget& w = Open();
    w.resize(1366, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    auto* list = Child<QTreeView>(w, "LV1");
    const auto shown = [&] {
        int sum = 0;
        for (int column = 0; column < MonthColumn::Count; ++column)
            if (!list->isColumnHidden(column))
                sum += list->columnWidth(column);
        return sum;
    };
    // The list reaches the page's right edge and its columns fill it.
    EXPECT_GT(list->width(), 1200);
    EXPECT_EQ(shown(), list->viewport()->width());
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty())
        w.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/frmBudget-1366.png"));
    const int item = list->columnWidth(MonthColumn::Item);
    w.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), std::max(list->viewport()->width(), shown()));
    EXPECT_LT(list->columnWidth(MonthColumn::Item), item);

    // The add buttons stay where they are when Edit and Delete go.
    auto* add = Child<QWidget>(w, "cmdAdd_1");
    const QPoint place = add->mapTo(&w, QPoint());
    Click(w, "cmdDateMove_0"); // a month without rows
    QCoreApplication::processEvents();
    EXPECT_FALSE(Child<QWidget>(w, "cmdEdit")->isVisibleTo(&w));
    EXPECT_EQ(add->mapTo(&w, QPoint()), place);
    Click(w, "cmdDateMove_1");

    // The one-letter marks explain themselves; the month list shows the longest month whole.
    EXPECT_EQ(Model().index(0, MonthColumn::Note).data(Qt::ToolTipRole).toString(),
              GetMessageText(347));
    auto* months = Child<QListWidget>(w, "lstMonth");
    EXPECT_GE(months->viewport()->width(), months->sizeHintForColumn(0));
    EXPECT_EQ(months->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(BudgetWindow, MonthTotalsWiderThanEveryAmountAreShownWhole)
{
    // Forty amounts of 4,905.59 a side: each amount fits the designed column width, their
    // sums ("196,223.60", grouped as the list's amounts) do not.
    for (int i = 0; i < 40; ++i) {
        Add(0, today, "4905.59", 0);
        Add(0, today, "4905.59", 1);
    }
    frmBudget& w = Open();
    w.resize(1600, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    auto* credit = Child<QLabel>(w, "lblSollHaben_0");
    auto* debit = Child<QLabel>(w, "lblSollHaben_1");
    ASSERT_EQ(credit->text(), QStringLiteral(" 196,223.60"));
    ASSERT_EQ(debit->text(), QStringLiteral(" 196,223.60"));
    for (QLabel* total : {credit, debit})
        EXPECT_GE(total->width(), total->fontMetrics().horizontalAdvance(total->text()))
            << total->objectName().toStdString();
    // The debit total lies beside the credit total's digits, not over them.
    const QRect creditDigits(
        credit->geometry().right() - credit->fontMetrics().horizontalAdvance(credit->text()),
        credit->y(), credit->fontMetrics().horizontalAdvance(credit->text()), credit->height());
    EXPECT_FALSE(debit->geometry().intersects(creditDigits));
}

// The dates, amounts and marks are never narrower than their captions, measured in the font
// the header has at the fill: a larger font widens them at the next fill, the rows and totals as
// before. (The text columns give up width to fit the window.)
TEST_F(BudgetWindow, ColumnsFitTheirCaptionsInTheHeadersFontAtEachFill)
{
    Add(0, today, "12.50", 0);
    Add(0, today, "7.25", 1);
    frmBudget& w = Open();
    w.resize(1600, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    auto* list = Child<QTreeView>(w, "LV1");
    const auto captionsFit = [&] {
        const QFontMetrics metrics(list->header()->font());
        for (const int column : {MonthColumn::Date, MonthColumn::Credit, MonthColumn::Debit,
                                 MonthColumn::Private, MonthColumn::Note}) {
            if (list->isColumnHidden(column))
                continue;
            const QString caption = Model().headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(caption))
                << column << " " << caption.toStdString();
        }
    };
    captionsFit();
    QFont larger = list->header()->font();
    larger.setPointSizeF(larger.pointSizeF() * 2.5);
    list->header()->setFont(larger);
    w.Recalc1();
    QCoreApplication::processEvents();
    captionsFit();
    EXPECT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 12.50"));
    EXPECT_EQ(Text("lblSollHaben_1"), QStringLiteral(" 7.25"));
}

// At the window's first size inside the main window, with the balance split into public and
// private columns, every amount column shows whole and within the list: the category names give
// up width (a long one ends in "…"), not the last amounts.
TEST_F(BudgetWindow, TheBalanceKeepsEveryAmountInSightInASmallWindow)
{
    ASSERT_EQ(
        SaveCategory(QStringLiteral("Household and repairs of the flat;4"), BudgetSectionCode, 0),
        0);
    // Seven-digit credits: wider than an amount column's designed width.
    Add(0, today, "1234567.89", 0, QStringLiteral("sale of the house"), 4);
    Add(0, today, "12.34", 1, QStringLiteral("rent"), 4);
    Add(0, today, "2.60", 3, QStringLiteral("private out"), 4);
    frmBudget& w = Open();
    w.resize(800, 460);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Child<QTabBar>(w, "tbsOptions")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* list = Child<QTreeWidget>(w, "LV2");
    ASSERT_FALSE(list->isColumnHidden(2)) << "the split layout";
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < 10; ++column) {
        if (list->isColumnHidden(column))
            continue;
        EXPECT_LE(list->header()->sectionViewportPosition(column) + list->columnWidth(column),
                  list->viewport()->width())
            << column;
        if (column == 0)
            continue;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            EXPECT_GT(list->columnWidth(column),
                      metrics.horizontalAdvance(list->topLevelItem(row)->text(column)))
                << column;
        }
    }
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty())
        w.grab().save(QString::fromLocal8Bit(folder) +
                      QStringLiteral("/frmBudget-balance-800.png"));
}

// Damage named in the session (the user row removed while the database was open): the budget's
// first use adds no row to the file and says so once; the window works with the default budgets
// and payment modes, held for the session. Opening it again tells nothing more.
TEST_F(BudgetWindow, FirstUseAfterNamedDamageWritesNothingAndSaysSoOnce)
{
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
    shell.entries = {passphrase};
    ASSERT_TRUE(VerifyPassphrase(false));
    shell.messages.clear();
    const QByteArray before = FileBytes(path);

    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        Open();
        window->show();
        QApplication::processEvents();
        auto* budgets = Child<QComboBox>(*window, "cboBudget");
        ASSERT_EQ(budgets->count(), 3);
        EXPECT_EQ(budgets->itemText(0), QStringLiteral("Budget 1"));
        auto* payment = Child<QComboBox>(*window, "ctlPayment");
        EXPECT_GE(payment->findText(GetMessageText(372)), 0) << "the first default mode";
        window.reset();
    }
    EXPECT_EQ(FileBytes(path), before);
    ASSERT_EQ(Messages().size(), 1) << Messages().join("\n").toStdString();
    EXPECT_TRUE(Messages().front().startsWith(
        QStringLiteral("The budget's list of budgets and payment modes, made at its first use, "
                       "could not be saved: nothing more is written into ")))
        << Messages().front().toStdString();
    EXPECT_TRUE(Messages().front().contains(QStringLiteral("it holds no user record")));
}

// At the budget window's size in the main window's least size (820 x 588), with seven-figure
// amounts in every amount column of the split balance and eight-figure totals, the nine amount
// columns cannot all fit: the three total columns come right after the categories, in sight
// with their totals beneath and their groups' headings above, in every locale of the system;
// the public and private pairs follow under their own headings, whole, as the list scrolls
// sideways. In a wide window the columns stand in their designed order without scrolling. Every
// amount reads back as the sum it stands for.
TEST_F(BudgetWindow, TheBalanceKeepsItsTotalsInSightAtTheLeastSizeInEveryLocale)
{
    Add(0, today, "9876543.21", 0, QStringLiteral("sale of the house"));
    Add(0, today, "8765432.10", 2, QStringLiteral("private sale"));
    Add(0, today, "9999999.99", 1, QStringLiteral("new house"));
    Add(0, today, "9999999.99", 3, QStringLiteral("private debit"));
    frmBudget& w = Open();
    w.resize(kvtest::SectionWindowAtLeastSize);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Child<QTabBar>(w, "tbsOptions")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* list = Child<QTreeWidget>(w, "LV2");
    auto* view = static_cast<QAbstractItemView*>(list);
    // By hand: the sums of the rows above, column by column.
    const QStringList sums = {"9876543.21", "8765432.10",  "18641975.31",
                              "9999999.99", "9999999.99",  "19999999.98",
                              "-123456.78", "-1234567.89", "-1358024.67"};
    const auto left = [&](int column) { return list->header()->sectionViewportPosition(column); };
    const auto inSight = [&](int column) {
        return left(column) >= 0 &&
               left(column) + list->columnWidth(column) <= list->viewport()->width();
    };
    // The label lies over (or under) the column, in the list's own coordinates.
    const auto spans = [&](const QLabel* label, int first, int last) {
        const int x0 = list->x() + list->viewport()->x();
        return label->isVisible() && label->x() <= x0 + left(first) + 1 &&
               label->geometry().right() >= x0 + left(last) + list->columnWidth(last) - 1;
    };
    const auto total = [&](int j) { return Child<QLabel>(w, QStringLiteral("result_%1").arg(j)); };
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const QLocale locale(name);
        QLocale::setDefault(locale);
        w.RefreshLV2();
        list->horizontalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(list->isColumnHidden(2)) << "the split layout";
        ASSERT_GE(list->topLevelItemCount(), 1);
        const QTreeWidgetItem* row = list->topLevelItem(0);
        for (int column = 1; column < 10; ++column) {
            SCOPED_TRACE(column);
            EXPECT_GE(list->columnWidth(column), view->sizeHintForColumn(column)) << "whole";
            EXPECT_EQ(PlainNumberText(row->text(column), locale).value_or(QString()),
                      sums[column - 1]);
            QLabel* sum = total(column - 1);
            EXPECT_EQ(PlainNumberText(sum->text(), locale).value_or(QString()), sums[column - 1]);
            if (column % 3 != 0)
                continue;
            // A total column and its total, in sight and whole, under its group's heading.
            EXPECT_TRUE(inSight(column));
            EXPECT_TRUE(spans(sum, column, column));
            EXPECT_GE(sum->width(), sum->fontMetrics().horizontalAdvance(sum->text()));
            EXPECT_LE(sum->geometry().right(), sum->parentWidget()->width());
            EXPECT_TRUE(spans(Child<QLabel>(w, QStringLiteral("gridHeader_%1").arg(column / 3 - 1)),
                              column, column));
        }
    }
    // Scrolled to the end, the balance's public and private pair shows under its heading, with
    // its totals.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(inSight(7) && inSight(8));
    EXPECT_TRUE(spans(Child<QLabel>(w, "pairHeader_2"), 7, 8));
    EXPECT_TRUE(spans(total(6), 7, 7));
    EXPECT_TRUE(spans(total(7), 8, 8));
    EXPECT_EQ(Child<QLabel>(w, "pairHeader_2")->text(), GetMessageText(352));

    // Wide, the designed order, nothing to scroll.
    w.resize(1600, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(list->header()->visualIndex(column), column);
        EXPECT_TRUE(inSight(column)) << column;
    }
    for (int g = 0; g < 3; ++g) {
        EXPECT_TRUE(
            spans(Child<QLabel>(w, QStringLiteral("gridHeader_%1").arg(g)), 3 * g + 1, 3 * g + 3));
        EXPECT_FALSE(Child<QLabel>(w, QStringLiteral("pairHeader_%1").arg(g))->isVisible());
    }
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty())
        w.grab().save(QString::fromLocal8Bit(folder) +
                      QStringLiteral("/frmBudget-balance-wide.png"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
