/*
 * Checks the payment modes of a user, kept as one encoded list row, and what happens to
 * transactions when a mode is deleted. GetPaymentModes reads the row, or writes the default one
 * for a new user, and SavePaymentModes replaces it. PaymentModeEditor works on a copy in memory
 * until Apply stores the list and clears the deleted modes in that user's transactions. The tests
 * look at the decoded list, at the exact bytes of the row and at the transaction payloads, so the
 * byte format is fixed here too.
 */
#include "budget/records/PaymentModes.h"

#include "BudgetFixture.h"
#include "budget/records/ListRows.h"
#include "storage/PayloadCodec.h"

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// The first value is the id written into the list row, low byte first, as 04 03 02 01. The second
// is the number that marks the owner of a transaction.
const BudgetUser kModesUser{0x01020304, 1};
const BudgetUser kOtherModesUser{0x0A0B0C0D, 2};

class PaymentModes : public kvtest::BudgetFixture {
protected:
    ByteString StoredText(const BudgetUser& user)
    {
        return ReadListRow(db_, PaymentModeListsCode, user.Id).value_or(ByteString());
    }

    // A result above 0 means a usable list was delivered, either read or newly written as the
    // default. Tests of unusable rows call GetPaymentModes directly, since this helper would
    // report a failure.
    PaymentModeList Stored(const BudgetUser& user)
    {
        PaymentModeList modes;
        EXPECT_GT(GetPaymentModes(db_, user, modes), 0);
        return modes;
    }

    // Reads the mode from the stored payload and not through the cache, so it shows what was
    // really written.
    int ModeOf(std::int32_t key)
    {
        return FindField(Payload(key), TransactionField::PayMode).Value.toString().toInt();
    }
};

PaymentModeList Modes(std::initializer_list<int> ids)
{
    PaymentModeList modes;
    for (const int id : ids)
        modes.push_back({static_cast<std::int16_t>(id), QStringLiteral("m%1").arg(id)});
    return modes;
}

} // namespace

TEST_F(PaymentModes, ANewUserGetsTheDefaultRow)
{
    const PaymentModeList modes = Stored(kModesUser);
    ASSERT_EQ(modes.size(), 9u);
    const char* names[] = {"Cash",     "Bank Transfer", "CC Visa", "CC Mastercard", "CC Amex",
                           "CC Other", "Check",         "Prepaid", "Bankomat"};
    // The row begins with the user id and the byte 0x11, which is 17, the value the row also has
    // in fSub. The entries follow as a two-byte id, low byte first, then 0xFF, the name and
    // another 0xFF.
    ByteString expected = Hex("04 03 02 01 11");
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(modes[static_cast<std::size_t>(i)].Id, i + 1);
        EXPECT_EQ(modes[static_cast<std::size_t>(i)].Name, QLatin1String(names[i]));
        // The three bytes are given as a character list because the high byte of the id is zero,
        // and a C string would end there.
        expected += ByteString{static_cast<char>(i + 1), '\0', '\xFF'} + names[i] + '\xFF';
    }
    // 0xFF separates entries and does not end the last one.
    expected.pop_back();
    EXPECT_EQ(ToHex(StoredText(kModesUser)), ToHex(expected));
    EXPECT_EQ(Count(QStringLiteral("fSec=8 And fSub=17 And fR1=?"), {DbValue(kModesUser.Id)}), 1);
    Recordset rs = db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=8"));
    EXPECT_FALSE(rs.Value(QStringLiteral("fT1")).AsBytes().empty()); // written with noise

    const auto entries = PaymentComboEntries(modes, true);
    // With the flag set, the nine modes are preceded by "< All >" as -1 and "<N.S.>" as 0, which
    // makes 11.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0], (std::pair<QString, int>{QStringLiteral("< All >"), -1}));
    EXPECT_EQ(entries[1], (std::pair<QString, int>{QStringLiteral("<N.S.>"), 0}));
    EXPECT_EQ(entries[2], (std::pair<QString, int>{QStringLiteral("Cash"), 1}));
    EXPECT_EQ(PaymentComboEntries(modes, false).size(), 9u);
}

// The stored order is kept: id 12 stays before id 3. The letter U+00FF would be the separator byte
// 0xFF in the row, so it is written as a plain y, hex 79.
TEST_F(PaymentModes, RowsReadBackAndUnusableRowsGiveNothing)
{
    const PaymentModeList modes = {{12, QStringLiteral("Card")},
                                   {3, QStringLiteral("Cash \u00ff")}};
    ASSERT_EQ(SavePaymentModes(db_, kModesUser, modes), 0);
    EXPECT_EQ(ToHex(StoredText(kModesUser)),
              ToHex(Hex("04 03 02 01 11 0C 00 FF 43 61 72 64 FF 03 00 FF 43 61 73 68 20 79")));
    PaymentModeList read = Stored(kModesUser);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], modes[0]);
    EXPECT_EQ(read[1].Name, QStringLiteral("Cash y"));

    // An id whose low byte is the separator, written by an older program, reads back whole.
    const auto odd =
        DecodePaymentModes(kModesUser.Id, Hex("04 03 02 01 11 FF 01 FF 41 FF 02 00 FF 42"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, (PaymentModeList{{511, "A"}, {2, "B"}}));

    ByteString wrongSection = EncodePaymentModes(kModesUser.Id, modes);
    // Byte 4 comes right after the four bytes of the user id and must be 0x11; any other value
    // makes the row unusable.
    wrongSection[4] = 9;
    ASSERT_EQ(WriteListRow(db_, PaymentModeListsCode, kModesUser.Id, wrongSection), 0);
    PaymentModeList kept = Modes({4});
    // Result 0 means that a row exists but cannot be used, and the caller's list is left as it
    // was.
    EXPECT_EQ(GetPaymentModes(db_, kModesUser, kept), 0);
    EXPECT_EQ(kept, Modes({4}));
    EXPECT_FALSE(DecodePaymentModes(kOtherModesUser.Id, EncodePaymentModes(kModesUser.Id, modes)));

    // This user has no row yet, and without the key material the default one cannot be written, so
    // the result differs from the 0 of an unusable row.
    WipeMasterKeyMaterial();
    EXPECT_EQ(GetPaymentModes(db_, kOtherModesUser, kept), PaymentModesRowMissing);
}

// A new id is the highest id plus one, wherever that stands in the list. Ids whose low byte is
// 0xFF are skipped: 510 leads to 511, which is 0x01FF, so 512 is taken. The highest id given out
// is 32001.
TEST_F(PaymentModes, NewIds)
{
    EXPECT_EQ(NextPaymentModeId(DefaultPaymentModes()), 10);
    EXPECT_EQ(NextPaymentModeId({}), 1);
    EXPECT_EQ(NextPaymentModeId(Modes({1, 2, 3, 4, 5, 6, 7, 8})), 9);
    EXPECT_EQ(NextPaymentModeId(Modes({254, 3})), 256); // 255 would be the separator
    EXPECT_EQ(NextPaymentModeId(Modes({510})), 512);
    EXPECT_EQ(NextPaymentModeId(Modes({32000})), 32001);
    EXPECT_FALSE(NextPaymentModeId(Modes({32001})));

    PaymentModeEditor editor(Modes({32001}));
    // A failed Add returns the negated message number, so a positive result can be used as the new
    // id.
    EXPECT_EQ(editor.Add(QStringLiteral("one more")), -MaxItemsMessage);
    EXPECT_EQ(editor.Modes().size(), 1u);
    EXPECT_EQ(editor.NewCategoryId(), 0);
}

TEST_F(PaymentModes, EditorChangesReachTheRowOnlyWithApply)
{
    ASSERT_EQ(SavePaymentModes(db_, kModesUser, Modes({1, 2, 3})), 0);
    PaymentModeEditor editor(Stored(kModesUser));
    // Add returns the new id, or 0 for an empty name, which adds nothing. Rename and Move take
    // positions in the list instead of ids, and they refuse an empty name, a position past the end
    // or a step beyond either end.
    EXPECT_EQ(editor.Add(QString()), 0);
    EXPECT_EQ(editor.Add(QStringLiteral("new")), 4);
    EXPECT_EQ(editor.NewCategoryId(), 4);
    EXPECT_FALSE(editor.Rename(9, QStringLiteral("x")));
    EXPECT_FALSE(editor.Rename(0, QString()));
    EXPECT_TRUE(editor.Rename(0, QStringLiteral("first")));
    EXPECT_FALSE(editor.Move(0, false));
    EXPECT_FALSE(editor.Move(3, true));
    // Moving down returns the new position. The order is now 2, 1, 3, 4.
    EXPECT_EQ(editor.Move(0, true), 1u);
    EXPECT_EQ(Stored(kModesUser), Modes({1, 2, 3})); // nothing stored yet: Esc drops the editor

    ASSERT_EQ(editor.Apply(db_, kModesUser), 0);
    const PaymentModeList stored = Stored(kModesUser);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].Id, 2);
    EXPECT_EQ(stored[1], (PaymentMode{1, QStringLiteral("first")}));
    EXPECT_EQ(stored[3], (PaymentMode{4, QStringLiteral("new")}));
}

// Four rows separate the conditions: two of this user with mode 3, in budgets 0 and 2, one of this
// user with another mode, and one of another user with mode 3. The first two alone may change.
TEST_F(PaymentModes, DeletingAModeClearsItInTheUsersTransactionsOfEveryBudget)
{
    ASSERT_EQ(SavePaymentModes(db_, kModesUser, DefaultPaymentModes()), 0);
    const std::int32_t mine0 = Add(0, QDate(2007, 1, 1), "1", 0, 5, 3, kModesUser.Number);
    const std::int32_t mine2 = Add(2, QDate(1950, 1, 1), "2", 3, 0, 3, kModesUser.Number);
    const std::int32_t otherMode = Add(2, QDate(2007, 1, 1), "3", 0, 0, 4, kModesUser.Number);
    const std::int32_t theirs = Add(0, QDate(2007, 1, 1), "4", 0, 0, 3, kOtherModesUser.Number);
    const ByteString before = Payload(mine2);
    const DbValue r2 = Column(mine2, "fR2"), r3 = Column(mine2, "fR3"), t1 = Column(mine2, "fT1");

    PaymentModeEditor editor(Stored(kModesUser));
    // The argument is a position: the third default entry has id 3.
    ASSERT_TRUE(editor.Remove(2)); // "CC Visa", id 3
    EXPECT_EQ(editor.DeletedIds(), (std::vector<std::int16_t>{3}));
    EXPECT_EQ(ModeOf(mine0), 3); // not before OK
    ASSERT_EQ(editor.Apply(db_, kModesUser), 0);

    EXPECT_EQ(ModeOf(mine0), 0);
    EXPECT_EQ(ModeOf(mine2), 0);
    EXPECT_EQ(ModeOf(otherMode), 4);
    EXPECT_EQ(ModeOf(theirs), 3);
    // Only field 7 changed; the clear columns stay.
    EXPECT_EQ(ToHex(Payload(mine2)),
              ToHex(ReplaceField(before, QVariant(0), TransactionField::PayMode).value()));
    EXPECT_EQ(Column(mine2, "fR2"), r2);
    EXPECT_EQ(Column(mine2, "fR3"), r3);
    EXPECT_EQ(Column(mine2, "fT1"), t1);
    EXPECT_EQ(Column(mine0, "fG1").AsInteger(), 5);
    const PaymentModeList stored = Stored(kModesUser);
    EXPECT_EQ(stored.size(), 8u);
    EXPECT_TRUE(
        std::none_of(stored.begin(), stored.end(), [](const auto& m) { return m.Id == 3; }));

    // The cache follows the rewrite.
    BudgetTransaction loaded;
    ASSERT_EQ(LoadTransaction(db_, mine0, loaded), LoadResult::Loaded);
    EXPECT_EQ(loaded.PayMode, 0);
    EXPECT_EQ(BudgetCache().Find(mine0)->Value.PayMode, 0);
}

TEST_F(PaymentModes, ARewriteThatFailsHalfWayChangesNothing)
{
    ASSERT_EQ(SavePaymentModes(db_, kModesUser, DefaultPaymentModes()), 0);
    std::vector<std::int32_t> keys;
    db_.BeginTrans();
    for (int i = 0; i < 60; ++i)
        keys.push_back(Add(static_cast<std::uint8_t>(i % 3), QDate(2007, 1, 1 + i % 28), "1", 0, 0,
                           7, kModesUser.Number));
    db_.CommitTrans();
    // The row that fails is picked from the middle of the sorted keys, so a rewrite in key order
    // would have changed 30 rows before the error.
    std::vector<std::int32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    FailOn("UPDATE", sorted[30]);

    PaymentModeEditor editor(Stored(kModesUser));
    ASSERT_TRUE(editor.Remove(6)); // "Check", id 7
    // The error reaches the caller of Apply. The rows already rewritten must be back at mode 7,
    // and the list must still hold its nine modes, or transactions and list would disagree.
    EXPECT_THROW(editor.Apply(db_, kModesUser), DaoError);
    for (const std::int32_t key : keys)
        ASSERT_EQ(ModeOf(key), 7);
    EXPECT_EQ(Stored(kModesUser).size(), 9u);

    RawSql("DROP TRIGGER injected_UPDATE");
    // With the trigger gone the same clearing succeeds and returns the number of rows changed.
    EXPECT_EQ(ClearPaymentModes(db_, kModesUser, {7}), 60);
    for (const std::int32_t key : keys)
        ASSERT_EQ(ModeOf(key), 0);
}
