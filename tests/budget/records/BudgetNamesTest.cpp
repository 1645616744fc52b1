/*
 * Exercises how a user's list of budgets is kept as one encoded text in one row of table tt, found
 * by fSec 9, fSub 17 and the user's id in fR1. Loading creates the default row for a user who has
 * none, and saving rewrites the row in place. The encode and decode functions are also tested
 * apart from the database, with input that must be refused. Deleting a budget ties the list to the
 * stored transactions, since the list row and the user's transactions change together or not at
 * all. Byte comparisons pin the stored format.
 */
#include "budget/records/BudgetNames.h"

#include "BudgetFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/ListRows.h"
#include "storage/SectionHooks.h"

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// The four distinct bytes of the id make its byte order visible: it is stored low byte first, as
// 04 03 02 01. The second value is the owner number that the user's transactions carry.
const BudgetUser kUser{0x01020304, 1};
const BudgetUser kOtherUser{0x0A0B0C0D, 2};

class BudgetNames : public kvtest::BudgetFixture {
protected:
    ByteString StoredText(const BudgetUser& user)
    {
        // A row that gives no text becomes an empty string, so a comparison fails with a message
        // instead of reading an empty optional.
        return ReadListRow(db_, SectionListsCode, user.Id).value_or(ByteString());
    }
    std::int32_t RowKey(const BudgetUser& user)
    {
        // Gives 0 when the user has no row. With several rows it takes the first one returned, so
        // it suits users who have a single row.
        Recordset rs = db_.OpenRecordset(
            QStringLiteral("SELECT fPK FROM tt WHERE fSec=9 And fSub=17 And fR1=?"), dbOpenSnapshot,
            {DbValue(user.Id)});
        return rs.Eof() ? 0 : static_cast<std::int32_t>(rs.Value(0).AsInteger());
    }
};

// The text starts with the user id and the section code 17 (hex 11). An entry is number, name and
// two flags with FF between them, and FF also stands between entries, but none follows the last
// flag. So 00 FF, the bytes of "Budget 1", FF 01 FF 00 is budget 0 with its flags true and false.
const char* const kDefaultListHex = "04 03 02 01 11"
                                    "00 FF 42 75 64 67 65 74 20 31 FF 01 FF 00 FF"
                                    "01 FF 42 75 64 67 65 74 20 32 FF 01 FF 00 FF"
                                    "02 FF 42 75 64 67 65 74 20 33 FF 01 FF 00";

} // namespace

TEST_F(BudgetNames, ANewUserGetsTheDefaultRow)
{
    BudgetNameList budgets;
    // The table has no row for this user yet, so the load itself has to create one before it can
    // return the count of 3.
    ASSERT_EQ(LoadBudgetNames(db_, kUser, budgets), 3);
    EXPECT_EQ(budgets, DefaultBudgetNames());
    EXPECT_EQ(budgets[1].Name, QStringLiteral("Budget 2"));
    EXPECT_EQ(ToHex(StoredText(kUser)), ToHex(Hex(kDefaultListHex)));
    EXPECT_EQ(Count(QStringLiteral("fSec=9 And fSub=17 And fR1=?"), {DbValue(kUser.Id)}), 1);
    // The default row is written without noise or edit mark.
    const std::int32_t key = RowKey(kUser);
    EXPECT_EQ(Column(key, "AE").AsInteger(), 1);
    EXPECT_TRUE(Column(key, "fT1").IsNull());
    EXPECT_EQ(Column(key, "fR2").AsInteger(), 0);
    EXPECT_EQ(Column(key, "fR4").AsInteger(), 0);
}

TEST_F(BudgetNames, SavedRowsByteForByte)
{
    BudgetNameList one = {{0, QStringLiteral("Home"), false, true}};
    ASSERT_EQ(SaveBudgetNames(db_, kUser, one), 0);
    // 48 6F 6D 65 is "Home", and the flags false and true follow as 00 and 01.
    EXPECT_EQ(ToHex(StoredText(kUser)), ToHex(Hex("04 03 02 01 11 00 FF 48 6F 6D 65 FF 00 FF 01")));
    const std::int32_t key = RowKey(kUser);
    EXPECT_FALSE(Column(key, "fT1").AsBytes().empty()); // a save writes fresh noise

    BudgetNameList read;
    ASSERT_EQ(LoadBudgetNames(db_, kUser, read), 1);
    EXPECT_EQ(read, one);
    // A second save rewrites the same row.
    one.push_back({5, QStringLiteral("Car"), true, false});
    ASSERT_EQ(SaveBudgetNames(db_, kUser, one), 0);
    // The same key shows that the row was updated, not deleted and inserted again.
    EXPECT_EQ(RowKey(kUser), key);
    ASSERT_EQ(LoadBudgetNames(db_, kUser, read), 2);
    EXPECT_EQ(read, one);
}

TEST_F(BudgetNames, SeparatorValuesSurviveTheRow)
{
    // Number 255 has the value of the separator FF, and an empty name leaves two separators side
    // by side. Both must still decode to the right fields.
    const BudgetNameList budgets = {{255, QStringLiteral("Last"), true, false},
                                    {7, QString(), false, false},
                                    {8, QStringLiteral("Caf\u00e9 \u00ff"), true, true}};
    const ByteString text = EncodeBudgetNames(kUser.Id, budgets);
    const auto decoded = DecodeBudgetNames(kUser.Id, text);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 3u);
    EXPECT_EQ((*decoded)[0], budgets[0]);
    EXPECT_EQ((*decoded)[1], budgets[1]);
    // The last letter, U+00FF, would be the separator byte itself in the text, so it comes back as
    // a plain y, while the é is kept.
    EXPECT_EQ((*decoded)[2].Name, QStringLiteral("Caf\u00e9 y"));
}

TEST_F(BudgetNames, UnusableRowsGiveNoBudgets)
{
    const ByteString good = EncodeBudgetNames(kUser.Id, DefaultBudgetNames());
    ByteString wrongSection = good;
    // Byte 4 follows the four id bytes and holds the section code, so 16 in place of 17 marks the
    // text as another section's.
    wrongSection[4] = 16;
    // The cases are an empty text, a header without entries, a wrong section code and a header
    // with another user's id.
    for (const ByteString& text :
         {ByteString(), ByteString("\x04\x03\x02\x01\x11", 5), wrongSection,
          EncodeBudgetNames(kOtherUser.Id, DefaultBudgetNames())})
        EXPECT_FALSE(DecodeBudgetNames(kUser.Id, text)) << ToHex(text);

    BudgetNameList kept = {{9, QStringLiteral("kept"), true, true}};
    // This text is stored through the normal write path, so the row can be read and the refusal
    // comes from decoding. The load then returns 0 and leaves the caller's list alone.
    ASSERT_EQ(WriteListRow(db_, SectionListsCode, kUser.Id, wrongSection), 0);
    EXPECT_EQ(LoadBudgetNames(db_, kUser, kept), 0);
    EXPECT_EQ(kept[0].Name, QStringLiteral("kept"));

    // A row whose fEtx was written for another row id no longer opens.
    ASSERT_EQ(SaveBudgetNames(db_, kUser, DefaultBudgetNames()), 0);
    ASSERT_EQ(SaveBudgetNames(db_, kOtherUser, DefaultBudgetNames()), 0);
    // Both rows were valid before the copy. The encrypted text is bound to the key of its own row,
    // so moving it is enough to make it unreadable.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Column(RowKey(kOtherUser), "fEtx"), DbValue(RowKey(kUser))});
    EXPECT_EQ(LoadBudgetNames(db_, kUser, kept), 0);
}

TEST_F(BudgetNames, TheWaitForTheDefaultRowEnds)
{
    WipeMasterKeyMaterial(); // nothing can be written
    BudgetNameList budgets;
    // The missing default row can't appear without key material, so the load must give up with its
    // own code instead of waiting on.
    EXPECT_EQ(LoadBudgetNames(db_, kUser, budgets), BudgetNamesRowMissing);
    EXPECT_TRUE(budgets.empty());
}

TEST_F(BudgetNames, DefaultRowReplacesEveryRowOfTheUserThroughTheHook)
{
    ASSERT_EQ(SaveBudgetNames(db_, kUser, {{4, QStringLiteral("old"), true, true}}), 0);
    ASSERT_EQ(WriteListRow(db_, SectionListsCode, kUser.Id, ByteString("x")), 0);
    // Inserted directly, because the save path keeps to one row per user. The default row has to
    // replace this one too.
    db_.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fR1, fEtx) VALUES (9, 17, ?, ?)"),
                {DbValue(kUser.Id), DbValue(ByteString("second row"))});
    ASSERT_EQ(SaveBudgetNames(db_, kOtherUser, {{4, QStringLiteral("other"), true, true}}), 0);

    // This call comes first so that the creation below runs through the hook.
    InitBudgetRecords();
    EXPECT_EQ(RunCreateDefaultBudgetNames(kUser.Id), 0);
    EXPECT_EQ(Count(QStringLiteral("fSec=9 And fSub=17 And fR1=?"), {DbValue(kUser.Id)}), 1);
    EXPECT_EQ(ToHex(StoredText(kUser)), ToHex(Hex(kDefaultListHex)));
    BudgetNameList other;
    ASSERT_EQ(LoadBudgetNames(db_, kOtherUser, other), 1);
    EXPECT_EQ(other[0].Name, QStringLiteral("other"));
}

TEST_F(BudgetNames, AtMost256BudgetsAndTheLowestFreeNumber)
{
    BudgetNameList budgets = DefaultBudgetNames();
    // Leaves 0 and 2, so the next free number is 1, in the gap, and not 3.
    std::erase_if(budgets, [](const BudgetName& b) { return b.Number == 1; });
    EXPECT_EQ(AddBudget(budgets, QStringLiteral("new"), true, false), 1);
    EXPECT_EQ(budgets.back().Number, 1); // appended at the end whatever its number
    EXPECT_EQ(budgets.back().Name, QStringLiteral("new"));

    // The list holds three budgets again, so 253 more are added. A refusal is negative and ends
    // the test through the assertion, which keeps the loop from running forever.
    while (budgets.size() < 256)
        ASSERT_GE(AddBudget(budgets, QStringLiteral("b"), true, false), 0);
    // Budget numbers run from 0 to 255, so a negated message number can't be mistaken for one.
    EXPECT_EQ(AddBudget(budgets, QStringLiteral("too many"), true, false), -MaxBudgetsMessage);
    EXPECT_FALSE(FirstFreeBudgetNumber(budgets));
    EXPECT_EQ(budgets.size(), 256u);

    // All 256, number 255 included, go through the row and back.
    ASSERT_EQ(SaveBudgetNames(db_, kUser, budgets), 0);
    BudgetNameList read;
    ASSERT_EQ(LoadBudgetNames(db_, kUser, read), 256);
    EXPECT_EQ(read, budgets);
}

TEST_F(BudgetNames, DeletingABudgetRemovesOnlyTheUsersRowsInOneTransaction)
{
    BudgetNameList budgets;
    ASSERT_EQ(LoadBudgetNames(db_, kUser, budgets), 3);
    const std::int32_t mine1 = Add(1, QDate(2007, 1, 1), "1", 0, 0, 0, kUser.Number);
    // Differs from the first row in year and kind, so the deletion can't be limited to one month
    // or one kind.
    const std::int32_t mine2 = Add(1, QDate(2008, 1, 1), "2", 1, 0, 0, kUser.Number);
    const std::int32_t theirs = Add(1, QDate(2007, 1, 1), "3", 0, 0, 0, kOtherUser.Number);
    const std::int32_t unreadable = Add(1, QDate(2007, 1, 1), "4", 0, 0, 0, kUser.Number);
    // The owner is stored inside the encrypted payload. With that damaged, the row can't be shown
    // to belong to the user, so the deletion must leave it.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(ByteString("damaged")), DbValue(unreadable)});
    const std::int32_t otherBudget = Add(2, QDate(2007, 1, 1), "5", 0, 0, 0, kUser.Number);

    EXPECT_EQ(DeleteBudget(db_, kUser, PrimaryBudget, budgets), -PrimaryBudgetMessage);
    EXPECT_EQ(budgets.size(), 3u);

    // A failure half-way leaves every row and the list as they were.
    FailOn("DELETE", std::max(mine1, mine2));
    // The trigger blocks the row with the higher key. If the other row was deleted before it, the
    // count of five below shows that this was rolled back.
    EXPECT_THROW(DeleteBudget(db_, kUser, 1, budgets), DaoError);
    EXPECT_EQ(Count(QStringLiteral("fSec=17")), 5);
    EXPECT_EQ(budgets.size(), 3u);
    BudgetNameList stored;
    ASSERT_EQ(LoadBudgetNames(db_, kUser, stored), 3);
    // The trigger would stop the next deletion as well, so it has to go first.
    RawSql("DROP TRIGGER injected_DELETE");

    ASSERT_EQ(DeleteBudget(db_, kUser, 1, budgets), 0);
    for (const std::int32_t gone : {mine1, mine2})
        EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(gone)}), 0);
    for (const std::int32_t kept : {theirs, unreadable, otherBudget})
        EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(kept)}), 1);
    ASSERT_EQ(budgets.size(), 2u);
    // The remaining budgets keep their numbers 0 and 2, because the stored transactions refer to
    // them by number in fSub.
    EXPECT_EQ(budgets[1].Number, 2);
    ASSERT_EQ(LoadBudgetNames(db_, kUser, stored), 2);
    EXPECT_EQ(stored, budgets);
}

TEST_F(BudgetNames, PinVerifiedBudgetsIsOneProgramWideRecord)
{
    PinVerifiedBudgets()[255] = true;
    EXPECT_TRUE(PinVerifiedBudgets()[255]);
    EXPECT_FALSE(PinVerifiedBudgets()[0]);
    // The record outlives this test, so the entry is set back for tests that run later in the same
    // process.
    PinVerifiedBudgets()[255] = false;
}
