/*
 * Checks that the cache of decrypted budget rows saves work without showing stale data. The tests
 * write rows to the fixture's database, list December 2007 through the cache, and compare both the
 * listed rows and the growth of a decrypt counter with what is expected. Changes come through the
 * program's own save and delete, through direct SQL, through a rollback, through wipes and through
 * a missing key. The last tests compare a parallel fill with a serial one and check the parallel
 * loop by itself.
 */
#include "BudgetFixture.h"
#include "budget/BudgetModule.h"
#include "budget/MonthList.h"
#include "budget/PeriodBalance.h"
#include "storage/SectionHooks.h"

#include <atomic>

using namespace kv;
using kvtest::Amount;

namespace {

// The cache is reached through BudgetCache() and not owned by the fixture, so its decrypt count
// may already have moved. Tests therefore take the count first and compare differences.
class Cache : public kvtest::BudgetFixture {
protected:
    MonthQuery December() const
    {
        MonthQuery q;
        q.Budget = 1;
        q.ShownMonthDate = QDate(2007, 12, 1);
        q.ShowPrivate = true;
        return q;
    }

    // Each call runs the query anew, so it also serves to bring the cache up to date before a
    // count is taken.
    MonthList List() { return QueryTransactions(db_, December(), nullptr); }

    std::uint64_t Decrypts() const { return BudgetCache().DecryptCount(); }
};

} // namespace

TEST_F(Cache, RefillsAfterAFilterClickDecryptNothing)
{
    for (int i = 0; i < 20; ++i)
        Add(1, QDate(2007, 12, 1 + i), "1", i % 4);
    // A save puts its row into the cache already decrypted. Without this wipe the first listing
    // would find nothing to decrypt and the expected 20 would not come about.
    WipeBudgetCache();
    const std::uint64_t start = Decrypts();
    EXPECT_EQ(List().Rows.size(), 20u);
    EXPECT_EQ(Decrypts() - start, 20u);

    MonthQuery q = December();
    // The fourth argument of Add ran through 0 to 3, five rows each. Switching credits off drops
    // two of these four kinds, which leaves 10 of the 20 rows.
    q.Credit = false;
    EXPECT_EQ(QueryTransactions(db_, q, nullptr).Rows.size(), 10u);
    EXPECT_EQ(List().Rows.size(), 20u);
    EXPECT_EQ(Decrypts() - start, 20u);
}

TEST_F(Cache, SavesAndDeletesUpdateTheCache)
{
    const std::int32_t kept = Add(1, QDate(2007, 12, 3), "1", 0);
    const std::int32_t removed = Add(1, QDate(2007, 12, 4), "2", 0);
    List();
    const std::uint64_t start = Decrypts();

    BudgetTransaction t;
    // The load comes after the count was taken, so it too must leave the counter where it is for
    // the last check to hold.
    ASSERT_EQ(LoadTransaction(db_, kept, t), LoadResult::Loaded);
    t.Description = QStringLiteral("edited");
    // Moving the day from the 3rd to the 20th puts this row behind the one added for the 5th. A
    // list still sorted by the old day, or by key, would show them the other way round.
    t.DatePaid = QDate(2007, 12, 20);
    ASSERT_EQ(SaveTransaction(db_, t, 1), 0);
    const std::int32_t added = Add(1, QDate(2007, 12, 5), "3", 1);
    DeleteTransaction(db_, removed);

    const MonthList list = List();
    ASSERT_EQ(list.Rows.size(), 2u);
    EXPECT_EQ(list.Rows[0].Key, added);
    EXPECT_EQ(list.Rows[1].Key, kept);
    EXPECT_EQ(list.Rows[1].Description, QStringLiteral("edited"));
    EXPECT_EQ(list.DebitTotal, Amount("3"));
    EXPECT_EQ(Decrypts(), start);
}

// Direct SQL goes past SaveTransaction and DeleteTransaction, so nobody tells the cache; the next
// listing has to notice the change by itself.
TEST_F(Cache, WritesByOthersAreSeen)
{
    const std::int32_t a = Add(1, QDate(2007, 12, 3), "1", 0, 4);
    const std::int32_t b = Add(1, QDate(2007, 12, 4), "2", 0, 4);
    List();
    const std::uint64_t start = Decrypts();

    // A clear column changed: seen without a decrypt.
    db_.Execute(QStringLiteral("UPDATE tt SET fG1=5 WHERE fPK=?"), {DbValue(a)});
    MonthList list = List();
    EXPECT_EQ(list.Rows[0].Category, 5);
    EXPECT_EQ(Decrypts(), start);

    // A new payload: decrypted again. A row moved out of the month, and a row deleted: gone.
    BudgetTransaction t;
    ASSERT_EQ(LoadTransaction(db_, a, t), LoadResult::Loaded);
    t.Amount = Amount("99");
    const ByteString payload = BuildTransactionPayload(t).value();
    // The payload is encoded with the key of the row it is written to.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(FieldCodec(a, FieldMode::EncryptBound, payload)), DbValue(a)});
    db_.Execute(QStringLiteral("UPDATE tt SET fR3=fR3+100 WHERE fPK=?"), {DbValue(b)});
    list = List();
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Rows[0].Amount, Amount("99"));
    // One decrypt for the new payload of the first row. The second row changed in a clear column
    // and left the month, which costs none.
    EXPECT_EQ(Decrypts(), start + 1);
    db_.Execute(QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(a)});
    EXPECT_TRUE(List().Rows.empty());
}

// Inside the transaction the listing shows the uncommitted row. The cache took it in at the save,
// so the rollback has to take it out again as well.
TEST_F(Cache, ARolledBackSaveLeavesNothingBehind)
{
    Add(1, QDate(2007, 12, 3), "1", 0);
    List();
    db_.BeginTrans();
    Add(1, QDate(2007, 12, 4), "2", 0);
    EXPECT_EQ(List().Rows.size(), 2u);
    db_.Rollback();
    EXPECT_EQ(List().Rows.size(), 1u);
}

TEST_F(Cache, WipedByTheSectionHookAndOnAnotherDatabase)
{
    InitBudgetModule();
    Add(1, QDate(2007, 12, 3), "1", 0, 0, 0, 1, QStringLiteral("secret"));
    List();
    EXPECT_GT(BudgetCache().Size(), 0u);
    WipeSectionCaches();
    EXPECT_EQ(BudgetCache().Size(), 0u);
    const std::uint64_t start = Decrypts();
    EXPECT_EQ(List().Rows.size(), 1u);
    EXPECT_EQ(Decrypts(), start + 1);

    // Another file at another path: nothing of the first one shows.
    const QString other = dir_.file(QStringLiteral("other.kvn"));
    ASSERT_EQ(CreateDatabaseFile(other), 0);
    Database second = DBEngine::OpenDatabase(other);
    EXPECT_TRUE(QueryTransactions(second, December(), nullptr).Rows.empty());
    // Going back to the first database must bring its row back after the cache has served the
    // second.
    EXPECT_EQ(List().Rows.size(), 1u);
    second.Close();
}

// A row that cannot be decrypted is counted in QueryRowCount but not listed. The failure must not
// be remembered, or the row would stay missing after the key is loaded.
TEST_F(Cache, RowsReadWithoutAKeyAreDecryptedOnceOneIsLoaded)
{
    Add(1, QDate(2007, 12, 3), "1", 0);
    WipeBudgetCache();
    WipeMasterKeyMaterial();
    MonthList list = List();
    EXPECT_TRUE(list.Rows.empty());
    EXPECT_EQ(list.QueryRowCount, 1);
    LoadMasterKeyMaterial(material_);
    list = List();
    EXPECT_EQ(list.Rows.size(), 1u);
}

TEST_F(Cache, ParallelFirstFillEqualsSerial)
{
    db_.BeginTrans(); // one commit for all rows
    for (int i = 0; i < 300; ++i)
        Add(1, QDate(2007, 12, 1 + i % 31), i % 7 ? "12.34" : "0.01", i % 4, i % 5, i % 3, 1,
            QStringLiteral("row %1").arg(i));
    db_.CommitTrans();
    BalanceRequest balance;
    balance.Budget = 1;
    balance.From = QDate(2007, 12, 1);
    balance.To = QDate(2007, 12, 31);
    balance.Slots = {{0, "Unfiled"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}};

    BudgetCache().SetDecryptThreads(1);
    WipeBudgetCache();
    const MonthList serial = List();
    const BalanceResult serialBalance = ComputeBalance(db_, balance);

    // The second wipe forces the eight threads to decrypt everything again; without it they would
    // find the rows of the serial run.
    BudgetCache().SetDecryptThreads(8);
    WipeBudgetCache();
    const std::uint64_t start = Decrypts();
    const MonthList parallel = List();
    // Exactly 300 means that no row was decrypted twice and no count was lost between threads.
    EXPECT_EQ(Decrypts() - start, 300u);
    const BalanceResult parallelBalance = ComputeBalance(db_, balance);

    EXPECT_EQ(parallel.Rows, serial.Rows);
    EXPECT_EQ(parallel.CreditTotal, serial.CreditTotal);
    EXPECT_EQ(parallel.DebitTotal, serial.DebitTotal);
    EXPECT_EQ(parallelBalance.Totals, serialBalance.Totals);
    EXPECT_EQ(parallelBalance.GrandTotals, serialBalance.GrandTotals);
}

TEST(ParallelFor, VisitsEveryIndexOnce)
{
    for (const std::size_t count : {0u, 1u, 47u, 48u, 1000u}) {
        // Sized up front because atomics can be neither copied nor moved, so the vector could not
        // grow. They are atomic because the callback may run on several threads at once.
        std::vector<std::atomic<int>> visits(count);
        ParallelFor(count, 8, [&](std::size_t i) { ++visits[i]; });
        // The counts are read right after the call, so ParallelFor has to finish all its work
        // before it returns.
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << count << " " << i;
    }
}
