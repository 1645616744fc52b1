/*
 * Tests the cache of decrypted budget rows against a real database file: what fills it, what
 * empties it and what it must notice by itself. Most tests list December 2007, change something,
 * list again and compare rows and decrypt count, since a right list alone does not tell whether
 * the cache was used. Others go below the listing: they register a second section in the shared
 * store, ask SQLite for its query plan, drop an index, or read the cached rows directly to see
 * which texts are held while private records are hidden.
 */
#include "BudgetFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/MonthList.h"
#include "budget/records/PeriodBalance.h"
#include "storage/SectionHooks.h"

#include <map>

using namespace kv;
using kvtest::Amount;

namespace {

class Cache : public kvtest::BudgetFixture {
protected:
    MonthList List() { return QueryTransactions(db_, December(), nullptr); }

    // The count is read before and after a step and compared as a difference, because earlier
    // saves and listings may have moved it.
    std::uint64_t Decrypts() const { return BudgetCache().DecryptCount(); }
};

} // namespace

TEST_F(Cache, RefillsAfterAFilterClickDecryptNothing)
{
    for (int i = 0; i < 20; ++i)
        Add(1, QDate(2007, 12, 1 + i), "1", i % 4);
    // Saved rows enter the cache without a decrypt, so the cache is emptied here to make the first
    // listing decrypt all 20.
    WipeBudgetCache();
    const std::uint64_t start = Decrypts();
    EXPECT_EQ(List().Rows.size(), 20u);
    EXPECT_EQ(Decrypts() - start, 20u);

    MonthQuery q = December();
    q.Credit = false;
    // Of the four kinds given by i % 4, two are credits, so 10 rows remain. The filter works on
    // rows already decrypted, and going back to the full list costs nothing either.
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
    ASSERT_EQ(LoadTransaction(db_, kept, t), LoadResult::Loaded);
    t.Description = QStringLiteral("edited");
    // The new day moves this row behind the one added for the 5th, so the order checked below
    // proves that the cached day was updated along with the text.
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
    // Covers the load, the edit, the new row and the delete together: each has to keep the cache
    // current without a later decrypt.
    EXPECT_EQ(Decrypts(), start);
}

// These statements bypass the save and delete functions. The refill has to tell a changed clear
// column, which it can take over as it is, from a changed payload, which it must decrypt again.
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
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(FieldCodec(a, FieldMode::EncryptBound, payload)), DbValue(a)});
    // The 4th of December plus 100 days falls in March 2008, outside the listed month.
    db_.Execute(QStringLiteral("UPDATE tt SET fR3=fR3+100 WHERE fPK=?"), {DbValue(b)});
    list = List();
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Rows[0].Amount, Amount("99"));
    // The single decrypt belongs to the row with the new amount; the row that was moved away adds
    // none.
    EXPECT_EQ(Decrypts(), start + 1);
    db_.Execute(QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(a)});
    EXPECT_TRUE(List().Rows.empty());
}

TEST_F(Cache, ARolledBackSaveLeavesNothingBehind)
{
    Add(1, QDate(2007, 12, 3), "1", 0);
    List();
    db_.BeginTrans();
    Add(1, QDate(2007, 12, 4), "2", 0);
    // The uncommitted row is visible on the connection that wrote it. This listing also makes sure
    // that the cache has seen the row before the rollback takes it away.
    EXPECT_EQ(List().Rows.size(), 2u);
    db_.Rollback();
    EXPECT_EQ(List().Rows.size(), 1u);
}

TEST_F(Cache, WipedByTheSectionHookAndOnAnotherDatabase)
{
    // Done before WipeSectionCaches, which is expected to empty the budget cache through the
    // section hook.
    InitBudgetRecords();
    Add(1, QDate(2007, 12, 3), "1", 0, 0, 0, 1, QStringLiteral("secret"));
    List();
    EXPECT_GT(BudgetCache().Size(), 0u);
    WipeSectionCaches();
    EXPECT_EQ(BudgetCache().Size(), 0u);
    const std::uint64_t start = Decrypts();
    EXPECT_EQ(List().Rows.size(), 1u);
    // One more decrypt shows that the wipe really removed the row and that the listing fetched it
    // again from the file.
    EXPECT_EQ(Decrypts(), start + 1);

    // Another file at another path: nothing of the first one shows.
    const QString other = dir_.file(QStringLiteral("other.kvn"));
    ASSERT_EQ(CreateDatabaseFile(other), 0);
    Database second = DBEngine::OpenDatabase(other);
    EXPECT_TRUE(QueryTransactions(second, December(), nullptr).Rows.empty());
    // The same cache served the other file in between, so the first file's row has to come back
    // when its database is queried again.
    EXPECT_EQ(List().Rows.size(), 1u);
    second.Close();
}

// The listed rows and the cache's rows hold the same texts: the wipe of either side must leave
// the other's readable.
TEST_F(Cache, WipingTheListOrTheCacheLeavesTheOtherIntact)
{
    Add(1, QDate(2007, 12, 3), "1", 0, 0, 0, 1, QStringLiteral("Miete für Zürich"));
    MonthList list = List();
    ASSERT_EQ(list.Rows.size(), 1u);
    // If the wipe overwrote text that the cache still shares, the next listing would show the
    // damage.
    for (BudgetTransaction& row : list.Rows)
        WipeTransaction(row);
    const std::uint64_t start = Decrypts();
    MonthList again = List();
    ASSERT_EQ(again.Rows.size(), 1u);
    EXPECT_EQ(again.Rows[0].Description, QStringLiteral("Miete für Zürich"));
    // No decrypt means that the second list came from the cached rows. With a fresh decrypt the
    // text check above would prove nothing about the cache.
    EXPECT_EQ(Decrypts(), start);

    // Now the other direction: the cache is wiped while a list taken from it is still held.
    WipeBudgetCache();
    EXPECT_EQ(again.Rows[0].Description, QStringLiteral("Miete für Zürich"));
    WipeTransaction(again.Rows[0]);
}

TEST_F(Cache, RowsReadWithoutAKeyAreDecryptedOnceOneIsLoaded)
{
    Add(1, QDate(2007, 12, 3), "1", 0);
    WipeBudgetCache();
    WipeMasterKeyMaterial();
    MonthList list = List();
    EXPECT_TRUE(list.Rows.empty());
    // The row was found but could not be decrypted, so it is counted and not listed. After the key
    // is loaded the same query must try it again.
    EXPECT_EQ(list.QueryRowCount, 1);
    LoadMasterKeyMaterial(material_);
    list = List();
    EXPECT_EQ(list.Rows.size(), 1u);
}

TEST_F(Cache, ParallelFirstFillEqualsSerial)
{
    db_.BeginTrans(); // one commit for all rows
    // The days run through the whole month (i = 30 gives the 31st, i = 31 the 1st again), every
    // seventh amount is 0.01, and each text carries its number, so swapped or lost rows show in
    // the comparison.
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

    BudgetCache().SetDecryptThreads(8);
    // Without this wipe the parallel run would reuse the rows of the serial one and decrypt
    // nothing.
    WipeBudgetCache();
    const std::uint64_t start = Decrypts();
    const MonthList parallel = List();
    EXPECT_EQ(Decrypts() - start, 300u);
    const BalanceResult parallelBalance = ComputeBalance(db_, balance);

    // Compares the rows position by position, so the threads may not change their order either.
    EXPECT_EQ(parallel.Rows, serial.Rows);
    EXPECT_EQ(parallel.CreditTotal, serial.CreditTotal);
    EXPECT_EQ(parallel.DebitTotal, serial.DebitTotal);
    EXPECT_EQ(parallelBalance.Totals, serialBalance.Totals);
    EXPECT_EQ(parallelBalance.GrandTotals, serialBalance.GrandTotals);
}

// Another connection (another program) deletes and rewrites rows: the next refill shows it.
TEST_F(Cache, RowsChangedByAnotherConnectionShowInTheNextRefill)
{
    const std::int32_t a = Add(1, QDate(2007, 12, 3), "1", 0);
    const std::int32_t b = Add(1, QDate(2007, 12, 4), "2", 0);
    ASSERT_EQ(List().Rows.size(), 2u);

    RawSql(("DELETE FROM tt WHERE fPK=" + std::to_string(a)).c_str());
    RawSql(("UPDATE tt SET fG1=3 WHERE fPK=" + std::to_string(b)).c_str());
    const MonthList list = List();
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Rows[0].Key, b);
    EXPECT_EQ(list.Rows[0].Category, 3);
}

namespace {

// A second, tiny section in the same cache: a text per row.
struct Memo {
    QString Text;
};

// The static reference registers the store at the first call and returns the same one afterwards;
// registering at each call would give the cache a second memo section.
RecordStore<Memo>& Memos()
{
    static RecordStore<Memo>& store = RegisterRecordStore([] {
        SectionRecordsSpec<Memo> spec;
        spec.Section = 202;
        spec.Columns = {ClearColumn::fG1};
        // Receives the payload already decrypted. The length is passed on because a string_view
        // need not end in a zero byte.
        spec.Decode = [](std::int32_t, const ClearValues&,
                         std::string_view payload) -> std::optional<Memo> {
            return Memo{QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size()))};
        };
        // The store cannot know which members of a record hold text, so each section supplies its
        // own way to wipe one.
        spec.Wipe = [](Memo& memo) { WipeString(memo.Text); };
        return spec;
    }());
    return store;
}

} // namespace

TEST_F(Cache, AnotherSectionLivesInTheSameCacheAndGoesWithTheSameWipe)
{
    InitBudgetRecords();
    Add(1, QDate(2007, 12, 3), "1", 0, 0, 0, 1, QStringLiteral("secret"));
    // The number 5 is both the row's key and the key given to the codec, and 202 matches the
    // section in the spec; the store reads the row back under these values.
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (5, 202, 1, ?)"),
                {DbValue(FieldCodec(5, FieldMode::EncryptBound, std::string_view("memo")))});
    List();
    // ForEach visits what the cache holds, so the rows have to be synced first.
    Memos().Sync(db_, RecordScope());
    std::vector<QString> texts;
    Memos().ForEach(RecordScope(),
                    [&](const CachedRecord<Memo>& row) { texts.push_back(row.Value.Text); });
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("memo")});
    // The budget's rows are not the memo section's, and the other way round.
    EXPECT_EQ(BudgetCache().Size(), 1u);
    EXPECT_EQ(Memos().Size(), 1u);

    WipeSectionCaches(); // as at close, lock and idle
    EXPECT_EQ(BudgetCache().Size(), 0u);
    EXPECT_EQ(Memos().Size(), 0u);
}

namespace {

// What the engine says it does with the scope's read, on the file at path.
QString QueryPlan(const QString& path, const RecordScope& scope)
{
    const detail::ScopeQuery query =
        detail::BuildScopeQuery(17, {ClearColumn::fSub, ClearColumn::fR3}, scope, {});
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QString plan;
    // The placeholders stay unbound, since explaining the plan reads no rows of the table. Column
    // 3 of the result holds the readable description of a step.
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + query.Sql).toUtf8().constData(), -1, &stmt,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) +
                    QLatin1Char('\n');
    // The statement is finalized before its connection is closed; both calls accept null, so a
    // failed open or prepare needs no branch.
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return plan;
}

} // namespace

TEST_F(Cache, APeriodOfOneBudgetIsReadAlongSectionBudgetAndDay)
{
    // A month, a year and a period wider than any the window shows: each is the budget's own
    // rows of those days, found without a pass over the section, the budget or the days.
    const struct {
        // Both ends count: 39416 to 39446 are 31 days and 39082 to 39446 are 365.
        std::int32_t from, to;
    } periods[] = {{39416, 39446}, {39082, 39446}, {0, 80000}};
    for (const auto& period : periods) {
        const QString plan = QueryPlan(path_, BudgetScope(1, period.from, period.to));
        // SQLite writes > and < in a plan for inclusive bounds too. All three columns must appear:
        // without the fR3 part the engine would walk through the whole budget.
        EXPECT_TRUE(plan.contains(QLatin1String("USING INDEX fSec_fSub_fR3 (fSec=? AND fSub=? AND "
                                                "fR3>? AND fR3<?)")))
            << period.from << ".." << period.to << "\n"
            << qPrintable(plan);
    }
    // The whole budget, along its first two columns.
    EXPECT_TRUE(QueryPlan(path_, BudgetScope(1))
                    .contains(QLatin1String("USING INDEX fSec_fSub_fR3 (fSec=? AND fSub=?)")));
}

TEST_F(Cache, AFileWithoutTheBudgetDayIndexListsTheSameMonth)
{
    // Two rows sit on the first and last day of the month, two lie one day outside it, and one
    // belongs to budget 2. An end compared wrongly or a missing budget test would change the
    // result.
    const std::int32_t first = Add(1, QDate(2007, 12, 1), "1", 0);
    Add(1, QDate(2007, 11, 30), "2", 0);
    Add(2, QDate(2007, 12, 4), "3", 0);
    const std::int32_t last = Add(1, QDate(2007, 12, 31), "4", 0);
    Add(1, QDate(2008, 1, 1), "5", 0);
    db_.Execute(QStringLiteral("DROP INDEX fSec_fSub_fR3"));
    // Empties the cache so that the month has to be read from the file, now without the index.
    WipeBudgetCache();
    std::vector<std::int32_t> keys;
    for (const BudgetTransaction& row : List().Rows)
        keys.push_back(row.Key);
    // The test is about which rows are found, not their order, so both sides are sorted by key.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::int32_t>{std::min(first, last), std::max(first, last)}));
}

// While private records are hidden, a private transaction read into the cache keeps none of its
// texts, yet still counts in the balance by its kind and amount; a public one keeps its texts.
// Shown again, it reads in full.
TEST_F(Cache, WhileHiddenAPrivateTransactionIsCachedWithoutItsTextsAndStillCounts)
{
    const bool shown = Session().ShowPrivate;
    // The setting is shared by the whole program. The destructor puts it back even when a failed
    // ASSERT leaves the test early, so later tests do not run with private records hidden.
    const struct Restore {
        bool shown;
        ~Restore() { Session().ShowPrivate = shown; }
    } restore{shown};
    const auto add = [&](int day, const char* amount, int kind, const QString& text) {
        BudgetTransaction t = InitTransaction(1, 0, QDate(2007, 12, day));
        t.Amount = Amount(amount);
        t.DCWB = static_cast<std::int16_t>(kind);
        // The private flag follows from the kind, so the two cannot contradict each other.
        t.Private = IsPrivateKind(kind);
        t.Description = text + QStringLiteral(" (Beschreibung)");
        t.BizPartner = text + QStringLiteral(" (Empfänger)");
        t.Note = text + QStringLiteral(" (Notiz)");
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // lambda that returns the key.
        EXPECT_EQ(SaveTransaction(db_, t, 1), 0);
        return t.Key;
    };
    Session().ShowPrivate = true;
    const std::int32_t secret =
        add(3, "7", TransactionKind::PrivateDebit, QStringLiteral("Zahnärztin Weiß"));
    const std::int32_t open = add(4, "2", TransactionKind::PublicDebit, QStringLiteral("Bäckerei"));

    // Copies of what the cache held, so they outlast the next wipe. Kind starts at -1 so that an
    // entry created by looking up a missing key matches no real kind.
    struct Seen {
        bool Hidden = false;
        QString Description, BizPartner, Note;
        Currency Sum;
        int Kind = -1;
    };
    // What is kept of a private row is settled when it is read in. The wipe therefore comes first,
    // so that the sync reads both rows under the current setting.
    const auto read = [&] {
        WipeBudgetCache();
        BudgetCache().Sync(db_, BudgetScope(1));
        std::map<std::int32_t, Seen> seen;
        BudgetCache().ForEach(BudgetScope(1), [&](const CachedTransaction& row) {
            seen[row.Key] = {row.Hidden,     row.Value.Description, row.Value.BizPartner,
                             row.Value.Note, row.Value.Amount,      row.Value.DCWB};
        });
        return seen;
    };

    Session().ShowPrivate = false;
    std::map<std::int32_t, Seen> hidden = read();
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_TRUE(hidden[secret].Hidden);
    EXPECT_EQ(hidden[secret].Description, QString());
    EXPECT_EQ(hidden[secret].BizPartner, QString());
    EXPECT_EQ(hidden[secret].Note, QString());
    EXPECT_EQ(hidden[secret].Sum, Amount("7"));
    EXPECT_EQ(hidden[secret].Kind, TransactionKind::PrivateDebit);
    EXPECT_FALSE(hidden[open].Hidden);
    EXPECT_EQ(hidden[open].Description, QStringLiteral("Bäckerei (Beschreibung)"));
    EXPECT_EQ(hidden[open].Note, QStringLiteral("Bäckerei (Notiz)"));
    hidden.clear();

    BalanceRequest request;
    request.Budget = 1;
    request.From = QDate(2007, 12, 1);
    request.To = QDate(2007, 12, 31);
    request.PayModeFilter = -1;
    request.Slots = {BalanceSlot{0, QStringLiteral("Unfiled")}};
    // Runs while private records are still hidden, so the 7 has to come from a row whose texts
    // were left out.
    const BalanceResult balance = ComputeBalance(db_, request);
    EXPECT_EQ(balance.GrandTotals[TransactionKind::PublicDebit], Amount("2"));
    EXPECT_EQ(balance.GrandTotals[TransactionKind::PrivateDebit], Amount("7"));

    Session().ShowPrivate = true;
    // Reading again after the switch must bring back all three texts, which shows that hiding
    // touched the cached copy and not the stored row.
    std::map<std::int32_t, Seen> again = read();
    EXPECT_FALSE(again[secret].Hidden);
    EXPECT_EQ(again[secret].Description, QStringLiteral("Zahnärztin Weiß (Beschreibung)"));
    EXPECT_EQ(again[secret].BizPartner, QStringLiteral("Zahnärztin Weiß (Empfänger)"));
    EXPECT_EQ(again[secret].Note, QStringLiteral("Zahnärztin Weiß (Notiz)"));
}
