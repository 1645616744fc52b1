/*
 * Checks how one month of budget transactions is read, filtered, totalled and shown. The list
 * tests store rows with Add, build a MonthQuery and compare the MonthList that QueryTransactions
 * returns: its rows, its row count and its two totals. Other tests give fixed values straight to
 * the functions that make cell texts and sort keys. A catalogue of category ids is an optional
 * input of the query, and passing one lets the read change stored rows. The default locale and the
 * session are shared by the whole process, so the tests that change them put them back.
 */
#include "budget/records/MonthList.h"

#include "BudgetFixture.h"
#include "budget/records/BudgetFormat.h"
#include "storage/Categories.h"

#include <algorithm>
#include <set>

using namespace kv;
using kvtest::Amount;

namespace {

class MonthListing : public kvtest::BudgetFixture {
protected:
    // The day in ShownMonthDate stands for its whole month, so rows of the 1st and the 31st are
    // found with it too. The fields not set here keep defaults that filter nothing out in the
    // tests below.
    MonthQuery Query(std::uint8_t budget = 1) const
    {
        MonthQuery q;
        q.Budget = budget;
        q.ShownMonthDate = QDate(2007, 12, 13);
        q.ShowPrivate = true;
        return q;
    }

    // A set forgets order and repeats, so it checks which rows are listed; the test of the order
    // collects the keys in a vector instead.
    static std::set<std::int32_t> Keys(const MonthList& list)
    {
        std::set<std::int32_t> keys;
        for (const BudgetTransaction& row : list.Rows)
            keys.insert(row.Key);
        return keys;
    }
};

} // namespace

// Kinds 0 to 3 are public credit, public debit, private credit and private debit, and one row of
// each is stored. The rows on 1 and 31 December show that both ends of the month belong to it.
TEST_F(MonthListing, FiltersByCategoryKindAndPrivacy)
{
    const std::int32_t publicCredit = Add(1, QDate(2007, 12, 1), "10", 0, 7);
    const std::int32_t publicDebit = Add(1, QDate(2007, 12, 31), "20", 1, 0);
    const std::int32_t privateCredit = Add(1, QDate(2007, 12, 5), "30", 2, 7);
    const std::int32_t privateDebit = Add(1, QDate(2007, 12, 9), "40", 3, 3);
    Add(1, QDate(2007, 11, 30), "1", 0); // another month
    Add(1, QDate(2008, 1, 1), "1", 0);   // another month
    Add(2, QDate(2007, 12, 10), "1", 0); // another budget
    const std::set<std::int32_t> all = {publicCredit, publicDebit, privateCredit, privateDebit};

    struct Case {
        const char* name;
        int category;
        bool credit, debit, isPublic, isPrivate, showPrivate;
        std::set<std::int32_t> expected;
    };
    // A row must pass all the filters. In "private debit" the credit switch drops kinds 0 and 2
    // and the public switch drops kind 1, which leaves kind 3. In "private hidden" the private
    // filter is on, yet ShowPrivate being off still removes kinds 2 and 3. Category 0 selects the
    // unfiled rows, while -1 lets all categories through.
    const Case cases[] = {
        {"everything", AllCategoriesId, true, true, true, true, true, all},
        {"edit entry counts as all", EditCategoriesId, true, true, true, true, true, all},
        {"category 7", 7, true, true, true, true, true, {publicCredit, privateCredit}},
        {"unfiled", 0, true, true, true, true, true, {publicDebit}},
        {"credit only", -1, true, false, true, true, true, {publicCredit, privateCredit}},
        {"debit only", -1, false, true, true, true, true, {publicDebit, privateDebit}},
        {"public only", -1, true, true, true, false, true, {publicCredit, publicDebit}},
        {"private only", -1, true, true, false, true, true, {privateCredit, privateDebit}},
        {"private debit", -1, false, true, false, true, true, {privateDebit}},
        {"private hidden", -1, true, true, true, true, false, {publicCredit, publicDebit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonthQuery q = Query();
        q.CategoryFilter = c.category;
        q.Credit = c.credit;
        q.Debit = c.debit;
        q.Public = c.isPublic;
        q.Private = c.isPrivate;
        q.ShowPrivate = c.showPrivate;
        const MonthList list = QueryTransactions(db_, q, nullptr);
        EXPECT_EQ(Keys(list), c.expected);
    }
}

// QueryRowCount counts what the query found in the month, before hidden and unreadable rows are
// dropped, while Rows and the totals hold what can be shown.
TEST_F(MonthListing, HiddenAndUnreadableRowsCountForTheButtonsButNotInTheTotals)
{
    MonthQuery q = Query();
    q.ShowPrivate = false;
    MonthList list = QueryTransactions(db_, q, nullptr);
    EXPECT_EQ(list.QueryRowCount, 0);
    EXPECT_EQ(MonthTotalText(list.CreditTotal), QStringLiteral(" 0.00"));
    EXPECT_EQ(MonthTotalText(list.DebitTotal), QStringLiteral(" 0.00"));

    Add(1, QDate(2007, 12, 2), "5", 2);
    list = QueryTransactions(db_, q, nullptr);
    EXPECT_TRUE(list.Rows.empty());
    EXPECT_EQ(list.QueryRowCount, 1);
    EXPECT_EQ(list.CreditTotal, Currency{});

    const std::int32_t a = Add(1, QDate(2007, 12, 3), "7", 0);
    const std::int32_t b = Add(1, QDate(2007, 12, 4), "9", 0);
    // Row b gets the stored payload of row a. It does not open there, so b drops out of the list
    // instead of appearing as a second 7.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Column(a, "fEtx"), DbValue(b)});
    list = QueryTransactions(db_, q, nullptr);
    EXPECT_EQ(Keys(list), (std::set<std::int32_t>{a}));
    // The three are the hidden private row, a and the unreadable b.
    EXPECT_EQ(list.QueryRowCount, 3);
    EXPECT_EQ(list.CreditTotal, Amount("7"));
}

// The latest day is added first and the earliest last, so insertion order cannot pass for date
// order. The kinds alternate within the shared day to show that credits and debits are not
// grouped.
TEST_F(MonthListing, RowsComeInDateOrderAndKeyOrderWithinADay)
{
    const std::int32_t late = Add(1, QDate(2007, 12, 20), "1", 0);
    std::vector<std::int32_t> sameDay;
    for (int i = 0; i < 5; ++i)
        sameDay.push_back(Add(1, QDate(2007, 12, 2), "1", i % 2));
    const std::int32_t early = Add(1, QDate(2007, 12, 1), "1", 1);
    std::sort(sameDay.begin(), sameDay.end());
    std::vector<std::int32_t> expected = {early};
    expected.insert(expected.end(), sameDay.begin(), sameDay.end());
    expected.push_back(late);

    const MonthList list = QueryTransactions(db_, Query(), nullptr);
    std::vector<std::int32_t> keys;
    for (const BudgetTransaction& row : list.Rows)
        keys.push_back(row.Key);
    EXPECT_EQ(keys, expected);
}

// Amounts keep four decimals and are summed before rounding: the debits give 123456789012.3456 -
// 0.0049 = 123456789012.3407.
TEST_F(MonthListing, TotalsAreExactSumsOfTheListedAmounts)
{
    for (int i = 0; i < 3; ++i)
        Add(1, QDate(2007, 12, 2), "0.005", 0);
    Add(1, QDate(2007, 12, 2), "123456789012.3456", 1);
    Add(1, QDate(2007, 12, 2), "-0.0049", 1);
    const MonthList list = QueryTransactions(db_, Query(), nullptr);
    // Each credit shows 0.01; their sum is 0.015, not the 0.03 of the shown texts.
    const auto credit = std::find_if(list.Rows.begin(), list.Rows.end(),
                                     [](const BudgetTransaction& row) { return row.DCWB == 0; });
    ASSERT_NE(credit, list.Rows.end());
    // Half a cent shows as 0.01, so halves do not round to the even digit, which would give 0.00.
    EXPECT_EQ(MonthCellText(*credit, MonthColumn::Credit, {}), QStringLiteral("0.01"));
    EXPECT_EQ(list.CreditTotal, Amount("0.015"));
    EXPECT_EQ(MonthTotalText(list.CreditTotal), QStringLiteral(" 0.02"));
    EXPECT_EQ(list.DebitTotal, Amount("123456789012.3407"));
    // Grouped as the list's amounts are.
    EXPECT_EQ(MonthTotalText(list.DebitTotal), QStringLiteral(" 123,456,789,012.34"));
}

// The month's totals are written as the list's amounts above them, their thousands grouped in
// the locale's way.
TEST_F(MonthListing, TotalsAreGroupedAsTheListsAmounts)
{
    struct Case {
        QLocale locale;
        const char* total;
    };
    // The grouping sign is a point, a comma or, for French, the narrow no-break space U+202F, so
    // the expected text is read as UTF-8.
    const Case cases[] = {{QLocale(QLocale::German, QLocale::Germany), " 1.234.567,89"},
                          {QLocale(QLocale::English, QLocale::UnitedStates), " 1,234,567.89"},
                          {QLocale(QLocale::French, QLocale::France), " 1\u202F234\u202F567,89"}};
    BudgetTransaction row = InitTransaction(1, 5, QDate(2007, 12, 13));
    row.Amount = Amount("1234567.89");
    // A default-constructed QLocale copies the default in force now. It is set again after the
    // loop, or later tests would format with the French one.
    const QLocale before;
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(MonthTotalText(row.Amount), QString::fromUtf8(c.total))
            << c.locale.name().toStdString();
        EXPECT_EQ(MonthTotalText(row.Amount),
                  QLatin1Char(' ') + MonthCellText(row, MonthColumn::Credit, {}))
            << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

// One transaction is shown first as a public credit with known ids, then as a private debit with
// ids missing from the lists. An empty cell holds a single space, not an empty string, and "Food "
// loses its trailing space on display.
TEST_F(MonthListing, CellTexts)
{
    BudgetTransaction t = InitTransaction(1, 5, QDate(2007, 12, 13));
    t.Key = 42;
    t.Description = QStringLiteral("Groceries");
    t.BizPartner = QStringLiteral("Market");
    t.Amount = Amount("1234.5");
    t.PayMode = 3;
    MonthListNames names;
    names.PaymentModes = {{-1, QStringLiteral("< All >")},
                          {0, QStringLiteral("<N.S.>")},
                          {3, QStringLiteral("CC Visa")}};
    names.Categories = {{-1, QStringLiteral("<  All  >")},
                        {5, QStringLiteral("Food ")},
                        {0, QStringLiteral("< Unfiled >")}};

    EXPECT_EQ(MonthCellText(t, MonthColumn::Date, names), QStringLiteral("12/13/07"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Item, names), QStringLiteral("Groceries"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Credit, names), QStringLiteral("1,234.50"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Debit, names), QStringLiteral(" "));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Payment, names), QStringLiteral("CC Visa"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Private, names), QStringLiteral(" "));
    EXPECT_EQ(MonthCellText(t, MonthColumn::BizPartner, names), QStringLiteral("Market"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Note, names), QStringLiteral(" "));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Category, names), QStringLiteral("Food"));
    // The sort keys have no grouping and pad to eight digits before the point. The side that does
    // not apply counts as zero, so this credit has 00000000.00 as its DebitKey.
    EXPECT_EQ(MonthCellText(t, MonthColumn::CreditKey, names), QStringLiteral("00001234.50"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::DebitKey, names), QStringLiteral("00000000.00"));

    t.DCWB = TransactionKind::PrivateDebit;
    t.HasNote = true;
    t.PayMode = 8;   // no longer a mode: the not-specified entry
    t.Category = 11; // no longer a category: the Unfiled entry
    EXPECT_EQ(MonthCellText(t, MonthColumn::Credit, names), QStringLiteral(" "));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Debit, names), QStringLiteral("1,234.50"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Private, names), QStringLiteral("x"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Note, names), QStringLiteral("N"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Payment, names), QStringLiteral("<N.S.>"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::Category, names), QStringLiteral("< Unfiled >"));
    EXPECT_EQ(MonthCellText(t, MonthColumn::CreditKey, names), QStringLiteral("00000000.00"));
    // An id missing from the list takes the name of entry 0; with no entries at all a fixed text
    // is used.
    EXPECT_EQ(CategoryDisplayName(-4, names.Categories), QStringLiteral("< Unfiled >"));
    EXPECT_EQ(CategoryDisplayName(5, {}), QStringLiteral("Unfiled"));
}

TEST_F(MonthListing, AmountSortKeysOrderEveryAmount)
{
    // The amounts rise, so checking neighbours proves the whole order. The hard places are the
    // negative ones, since as plain text -0.5 comes before -5, and the step from 99999999.99 to
    // 100000000, where eight digits no longer suffice and the leading 1 would sort before the 9.
    const char* amounts[] = {"-123456789012", "-100000000",  "-5",
                             "-0.5",          "0",           "0.01",
                             "1234.5",        "99999999.99", "100000000",
                             "100000000.01",  "5000000000",  "922337203685477"};
    for (std::size_t i = 1; i < std::size(amounts); ++i) {
        const QString lower = AmountSortKey(Amount(amounts[i - 1]));
        const QString higher = AmountSortKey(Amount(amounts[i]));
        EXPECT_LT(QString::compare(lower, higher), 0) << amounts[i - 1] << " " << amounts[i];
    }
    // The century must count in the key: by two-digit years, 1999 and 2076 would compare as 99 and
    // 76, in the wrong order.
    EXPECT_LT(QString::compare(DateSortKey(QDate(1907, 7, 3)), DateSortKey(QDate(1999, 12, 31))),
              0);
    EXPECT_LT(QString::compare(DateSortKey(QDate(1999, 12, 31)), DateSortKey(QDate(2076, 3, 31))),
              0);
}

// The date is shown month first and amounts are shown grouped, so columns 1, 3 and 4 sort by
// separate keys. Columns 2 and 8 sort by their own text.
TEST_F(MonthListing, SortKeysByColumnAndTheirFirstOrder)
{
    EXPECT_EQ(SortKeyOfColumn(1), MonthColumn::DateKey);
    EXPECT_EQ(SortKeyOfColumn(3), MonthColumn::CreditKey);
    EXPECT_EQ(SortKeyOfColumn(4), MonthColumn::DebitKey);
    EXPECT_EQ(SortKeyOfColumn(2), MonthColumn::Item);
    EXPECT_EQ(SortKeyOfColumn(8), MonthColumn::Note);
    EXPECT_EQ(FirstSortOrder(MonthColumn::DateKey), 0);
    EXPECT_EQ(FirstSortOrder(MonthColumn::Private), 1);
    EXPECT_EQ(FirstSortOrder(MonthColumn::Note), 1);
    EXPECT_EQ(FirstSortOrder(MonthColumn::Category), 0);
}

// A category missing from the catalogue becomes 0, both in the returned row and in the stored fG1
// column. A null catalogue must not be taken for an empty one, or the rows would all lose their
// categories.
TEST_F(MonthListing, UnknownCategoriesAreFiledOnlyWhenTheCatalogueWasRead)
{
    const std::int32_t known = Add(1, QDate(2007, 12, 2), "1", 0, 7);
    const std::int32_t unknown = Add(1, QDate(2007, 12, 3), "1", 0, 9);
    const std::int32_t unfiled = Add(1, QDate(2007, 12, 4), "1", 0, 0);

    // Without a catalogue the row keeps its category.
    MonthList list = QueryTransactions(db_, Query(), nullptr);
    EXPECT_EQ(Column(unknown, "fG1").AsInteger(), 9);
    // Guards the index below; Rows[1] is the row of 3 December because the list is in date order.
    ASSERT_EQ(list.Rows.size(), 3u);
    EXPECT_EQ(list.Rows[1].Category, 9);

    const std::vector<int> catalogue = {7, 8};
    list = QueryTransactions(db_, Query(), &catalogue);
    EXPECT_EQ(Column(unknown, "fG1").AsInteger(), 0);
    EXPECT_EQ(list.Rows[1].Category, 0);
    EXPECT_EQ(Column(known, "fG1").AsInteger(), 7);
    EXPECT_EQ(Column(unfiled, "fG1").AsInteger(), 0);
    // The cache follows: an Unfiled filter now lists the row.
    MonthQuery q = Query();
    q.CategoryFilter = 0;
    EXPECT_EQ(Keys(QueryTransactions(db_, q, &catalogue)),
              (std::set<std::int32_t>{unknown, unfiled}));
}

// Day numbers are 16-bit with 1 January 1992 as day 0, and a date too far away gets day 0 as well.
// June 1850 therefore has the range 0 to 0, which also lists the base day's row but not that of 2
// January 1992.
TEST_F(MonthListing, AMonthOutsideTheDayRangeListsDayZero)
{
    const std::int32_t old = Add(1, QDate(1850, 6, 1), "1", 0);
    const std::int32_t baseDay = Add(1, QDate(1992, 1, 1), "1", 0);
    Add(1, QDate(1992, 1, 2), "1", 0);
    MonthQuery q = Query();
    q.ShownMonthDate = QDate(1850, 6, 15);
    EXPECT_EQ(MonthDayRange(q.ShownMonthDate), (std::pair<std::int16_t, std::int16_t>{0, 0}));
    EXPECT_EQ(Keys(QueryTransactions(db_, q, nullptr)), (std::set<std::int32_t>{old, baseDay}));
}

TEST_F(MonthListing, TheCatalogueIdsComeFromTheUsersCatalogueOnlyWhenItWasRead)
{
    // ReadBudgetCategoryIds is given just the budget number; the database and the user come from
    // the session, so both are set first and reset at the end.
    Session().CurrentDatabase = DBEngine::OpenDatabase(path_);
    Session().CurrentUser.Id = 4321;
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;7;Car;3"), BudgetSectionCode, 1), 0);
    EXPECT_EQ(ReadBudgetCategoryIds(1), (std::vector<int>{7, 3}));
    EXPECT_FALSE(ReadBudgetCategoryIds(2)); // no catalogue

    // A catalogue row that does not open reads as empty: nothing is filed under Unfiled then.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fSec=10"), {DbValue(ByteString("x"))});
    EXPECT_FALSE(ReadBudgetCategoryIds(1));
    Session().CurrentDatabase.Close();
    Session().CurrentUser = CurrentUserValues();
}
