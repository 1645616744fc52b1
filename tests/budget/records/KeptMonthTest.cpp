#include "BudgetFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/MonthList.h"
#include "budget/records/TransactionRows.h"

#include <algorithm>
#include <vector>

using namespace kv;

namespace {

class KeptMonthRows : public kvtest::BudgetFixture {
protected:
    // The keys the selection lists, in list order.
    static std::vector<std::int32_t> Listed(const MonthRows& month, const MonthSelection& selection)
    {
        std::vector<std::int32_t> keys;
        for (const std::uint32_t place : selection.Listed)
            keys.push_back(month.Values[place].Key);
        return keys;
    }

    KeptMonth kept_;
};

} // namespace

// One read of the month answers every filter in date order, hidden and unreadable rows counted
// for the buttons only, without a decrypt or a read of the cache's rows.
TEST_F(KeptMonthRows, AFilterClickPicksFromTheRowsReadOnce)
{
    const std::int32_t late = Add(1, QDate(2007, 12, 30), "1", 0, 7);
    const std::int32_t early = Add(1, QDate(2007, 12, 2), "2", 1, 0);
    const std::int32_t hidden = Add(1, QDate(2007, 12, 10), "3", 2, 7);
    const std::int32_t unreadable = Add(1, QDate(2007, 12, 11), "4", 1, 7);
    // Another row's payload, bound to that row's key, does not open here.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Column(late, "fEtx"), DbValue(unreadable)});
    Add(1, QDate(2008, 1, 1), "5", 0);  // another month
    Add(2, QDate(2007, 12, 5), "6", 0); // another budget

    MonthQuery q = December();
    q.ShowPrivate = false;
    const std::shared_ptr<MonthRows> month = kept_.Read(db_, q);
    const std::uint64_t decrypts = BudgetCache().DecryptCount();

    struct Case {
        const char* name;
        int category;
        bool credit, debit;
        std::vector<std::int32_t> listed;
        int found;
    };
    const Case cases[] = {
        {"everything", AllCategoriesId, true, true, {early, late}, 4},
        {"credit only", AllCategoriesId, true, false, {late}, 2},
        {"debit only", AllCategoriesId, false, true, {early}, 2},
        {"category 7", 7, true, true, {late}, 3},
        {"unfiled debit", 0, false, true, {early}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q.CategoryFilter = c.category;
        q.Credit = c.credit;
        q.Debit = c.debit;
        const std::shared_ptr<MonthRows> again = kept_.Read(db_, q);
        EXPECT_EQ(again, month);
        const MonthSelection selection = SelectMonthRows(db_, *again, q, nullptr);
        EXPECT_EQ(Listed(*again, selection), c.listed);
        EXPECT_EQ(selection.QueryRowCount, c.found);
    }
    EXPECT_EQ(BudgetCache().DecryptCount(), decrypts);
    (void)hidden;
}

// A month of many rows is listed in date order, rows of one day in key order, however its rows
// reach the list: decrypted now on several threads, held by the cache, or partly changed.
TEST_F(KeptMonthRows, ManyRowsListInDateThenKeyOrderFromEveryRead)
{
    struct Stored {
        QDate date;
        std::int32_t key;
        bool listed;
    };
    std::vector<Stored> stored;
    int found = 0;
    db_.BeginTrans();
    for (int i = 0; i < 300; ++i) {
        // Days run backwards and repeat, so the keys of a day are out of date order.
        const QDate date(2007, 12, 28 - (i * 7) % 28);
        const int dcwb = i % 5 == 2 ? 3 : i % 2;
        const std::int32_t key = Add(1, date, "1.25", dcwb);
        stored.push_back({date, key, dcwb < 2});
        ++found;
    }
    Add(1, QDate(2007, 11, 30), "9", 0);
    Add(1, QDate(2008, 1, 1), "9", 0);
    db_.CommitTrans();
    // One row of the month does not open: counted for the buttons, never listed.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Column(stored[0].key, "fEtx"), DbValue(stored[1].key)});
    stored[1].listed = false;

    std::vector<Stored> ordered = stored;
    std::sort(ordered.begin(), ordered.end(), [](const Stored& a, const Stored& b) {
        return a.date != b.date ? a.date < b.date : a.key < b.key;
    });
    std::vector<std::int32_t> expected;
    for (const Stored& row : ordered)
        if (row.listed)
            expected.push_back(row.key);

    MonthQuery q = December();
    q.ShowPrivate = false;
    const auto expectListed = [&](const char* way) {
        SCOPED_TRACE(way);
        KeptMonth fresh;
        const std::shared_ptr<MonthRows> month = fresh.Read(db_, q);
        const MonthSelection selection = SelectMonthRows(db_, *month, q, nullptr);
        EXPECT_EQ(Listed(*month, selection), expected);
        EXPECT_EQ(selection.QueryRowCount, found);
        EXPECT_EQ(month->Rows.size(), stored.size());
    };
    WipeBudgetCache();
    expectListed("decrypted now");
    expectListed("held by the cache");
    BudgetTransaction t;
    ASSERT_EQ(LoadTransaction(db_, stored[5].key, t), LoadResult::Loaded);
    t.Description = QStringLiteral("changed");
    ASSERT_EQ(SaveTransaction(db_, t, 1), 0);
    // The file changed under the cache: the next read finds most rows current.
    db_.Execute(QStringLiteral("UPDATE tt SET fR1=fR1 WHERE fPK=?"), {DbValue(stored[6].key)});
    expectListed("read again after a change");
}

// The kept rows are never older than the cache: a save, a deletion, a wipe, another month or
// the private switch read the month again.
TEST_F(KeptMonthRows, AnyChangeReadsTheMonthAgain)
{
    const std::int32_t first = Add(1, QDate(2007, 12, 3), "1", 0);
    const std::int32_t secret = Add(1, QDate(2007, 12, 4), "2", 2);
    MonthQuery q = December();
    const auto keys = [&] {
        const std::shared_ptr<MonthRows> month = kept_.Read(db_, q);
        return Listed(*month, SelectMonthRows(db_, *month, q, nullptr));
    };
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{first, secret}));

    const std::int32_t added = Add(1, QDate(2007, 12, 1), "3", 1);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{added, first, secret}));

    DeleteTransaction(db_, first);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{added, secret}));

    BudgetTransaction t;
    ASSERT_EQ(LoadTransaction(db_, added, t), LoadResult::Loaded);
    t.Description = QStringLiteral("Miete für Zürich");
    ASSERT_EQ(SaveTransaction(db_, t, 1), 0);
    const std::shared_ptr<MonthRows> edited = kept_.Read(db_, q);
    ASSERT_EQ(edited->Values.size(), 2u);
    EXPECT_EQ(edited->Values[0].Description, QStringLiteral("Miete für Zürich"));

    q.ShowPrivate = false;
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{added}));
    q.ShowPrivate = true;

    const std::shared_ptr<MonthRows> before = kept_.Read(db_, q);
    WipeBudgetCache();
    EXPECT_NE(kept_.Read(db_, q), before);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{added, secret}));

    q.ShownMonthDate = QDate(2007, 11, 1);
    EXPECT_EQ(keys(), std::vector<std::int32_t>{});
}

// A listed row filed under a category gone from the catalogue goes back to Unfiled in the file,
// the cache and the kept rows; rows the filters leave out are not touched.
TEST_F(KeptMonthRows, ListedRowsOfAGoneCategoryAreFiledAsUnfiled)
{
    const std::int32_t credit = Add(1, QDate(2007, 12, 3), "1", 0, 9);
    const std::int32_t debit = Add(1, QDate(2007, 12, 4), "2", 1, 9);
    const std::vector<int> catalogue = {0, 1};
    MonthQuery q = December();
    q.Debit = false;
    std::shared_ptr<MonthRows> month = kept_.Read(db_, q);
    const MonthSelection selection = SelectMonthRows(db_, *month, q, &catalogue);
    ASSERT_EQ(Listed(*month, selection), std::vector<std::int32_t>{credit});
    EXPECT_EQ(month->Values[selection.Listed[0]].Category, 0);
    EXPECT_EQ(Column(credit, "fG1").AsInteger(), 0);
    EXPECT_EQ(Column(debit, "fG1").AsInteger(), 9);
}
