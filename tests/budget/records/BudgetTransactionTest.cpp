/*
 * Checks how one budget transaction becomes a row of table tt and is read back. A save packs the
 * fields into an encrypted payload bound to the row key, and puts the budget, category, masked
 * kind, day number and encrypted amount into columns of their own. The tests compare those bytes
 * and columns, then load the row and expect an equal transaction. Others cover refused saves,
 * unreadable rows and payloads with missing or out-of-range fields, where the caller's transaction
 * must stay as it was. The last ones cover the dialog values and deletion.
 */
#include "BudgetFixture.h"
#include "records/RecordState.h"
#include "storage/Encodings.h"
#include "storage/PayloadCodec.h"

using namespace kv;
using kvtest::Amount;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

class TransactionRecord : public kvtest::BudgetFixture {};

// 1992-01-02 is one day (1440 minutes, A0 05 00 00) after the minute base.
const QDate kSecondDay(1992, 1, 2);

} // namespace

TEST_F(TransactionRecord, LayoutTextSplitsIntoNineFields)
{
    TransactionLayout layout;
    ASSERT_TRUE(DefineTransactionLayout(layout));
    ASSERT_EQ(layout.Types.size(), 9u);
    EXPECT_EQ(layout.FieldNames[2], QStringLiteral("Description"));
    // These codes are the type tags that stand in the payload after the field number. The date's
    // 25, for example, appears there as hex 19.
    EXPECT_EQ(layout.Types, (std::vector<std::uint8_t>{2, 1, 10, 10, 25, 5, 3, 3, 12}));
}

TEST_F(TransactionRecord, RowWithEmptyTextsHoldsExactlySixFields)
{
    BudgetTransaction t = InitTransaction(5, -1, kSecondDay);
    t.Amount = Amount("12.5");
    t.DCWB = TransactionKind::PrivateDebit;
    t.Private = true;
    t.Category = 7;
    ASSERT_EQ(SaveTransaction(db_, t, 2), 0);
    ASSERT_NE(t.Key, -1);

    // A field is its number, its type tag and its value, low byte first. The amount is counted in
    // ten-thousandths: 12.5 is 125000, hex 1E848, stored as 48 E8 01 and five zero bytes. Fields
    // 2, 3 and 8 are missing because empty texts are not written.
    EXPECT_EQ(ToHex(Payload(t.Key)), ToHex(Hex("00 02 05"                      // owner 5
                                               "01 01 01"                      // private
                                               "04 19 A0 05 00 00"             // date
                                               "05 05 48 E8 01 00 00 00 00 00" // 12.5
                                               "06 03 03 00"                   // private debit
                                               "07 03 00 00")));               // no mode
    EXPECT_EQ(Column(t.Key, "fSec").AsInteger(), 17);
    EXPECT_EQ(Column(t.Key, "fSub").AsInteger(), 2);
    // The category is kept in this column and has no field in the payload above.
    EXPECT_EQ(Column(t.Key, "fG1").AsInteger(), 7);
    const std::int64_t r2 = Column(t.Key, "fR2").AsInteger();
    // Checked before the remainder, because in C++ a negative number gives a negative or zero
    // remainder and the kind could not be read from it.
    EXPECT_GE(r2, 0);
    // The kind sits in the two lowest bits, here 3 for a private debit. The bits above it are a
    // mask.
    EXPECT_EQ(r2 % 4, 3);
    // Counts days from 1992-01-01, so 1992-01-02 is 1.
    EXPECT_EQ(Column(t.Key, "fR3").AsInteger(), 1);
    // fT1 repeats the amount, encrypted under the row key. It holds the type tag and the eight
    // value bytes, without the field number.
    EXPECT_EQ(ToHex(FieldCodec(t.Key, FieldMode::DecryptBound, Column(t.Key, "fT1").AsBytes())),
              ToHex(Hex("05 48 E8 01 00 00 00 00 00")));
    EXPECT_EQ(Column(t.Key, "fF1").AsInteger(), 0);
    // Stays 0 without a note; the next test stores a note and finds it set.
    EXPECT_EQ(Column(t.Key, "fF2").AsInteger(), 0);
    EXPECT_EQ(Column(t.Key, "AE").AsInteger(), 1);
    // These columns carry no value of the transaction, but they must still be filled.
    for (const char* noise : {"fT2", "fT3"})
        EXPECT_FALSE(Column(t.Key, noise).AsBytes().empty()) << noise;

    BudgetTransaction read;
    ASSERT_EQ(LoadTransaction(db_, t.Key, read), LoadResult::Loaded);
    // Includes the key, which the save wrote into t, and the category, which comes from its
    // column.
    EXPECT_EQ(read, t);
    EXPECT_TRUE(read.Description.isEmpty() && read.BizPartner.isEmpty() && read.Note.isEmpty());
}

TEST_F(TransactionRecord, ZeroAmountAndModeAreStoredAndTextsAddTheirFields)
{
    BudgetTransaction t = InitTransaction(1, 3, kSecondDay);
    TransactionEntry entry = EntryFromTransaction(t);
    entry.Kind = 0;
    entry.Description = QStringLiteral("Rent");
    entry.BizPartner = QStringLiteral("Landlord");
    entry.Note = QStringLiteral("   "); // blanks only still count as a note
    ASSERT_TRUE(ApplyEntry(entry, t));
    ASSERT_EQ(SaveTransaction(db_, t, 0), 0);

    const ByteString payload = Payload(t.Key);
    // Unlike an empty text, a zero amount must be written, because a payload without an amount is
    // refused when it is decoded.
    EXPECT_EQ(FindField(payload, TransactionField::Amount).Tag, TypeTag::Currency);
    EXPECT_EQ(FindField(payload, TransactionField::Amount).Value.toString(), QStringLiteral("0"));
    EXPECT_EQ(FindField(payload, TransactionField::PayMode).Value.toString(), QStringLiteral("0"));
    EXPECT_EQ(FindField(payload, TransactionField::Note).Tag, TypeTag::Memo);
    EXPECT_EQ(FindField(payload, TransactionField::BizPartner).Value.toString(),
              QStringLiteral("Landlord"));
    // The note of three blanks is enough to set this mark.
    EXPECT_TRUE(Column(t.Key, "fF2").AsBool());
    BudgetTransaction read;
    ASSERT_EQ(LoadTransaction(db_, t.Key, read), LoadResult::Loaded);
    EXPECT_EQ(read, t);
}

TEST_F(TransactionRecord, SecondSaveEditsTheSameRow)
{
    BudgetTransaction t = InitTransaction(1, 4, kSecondDay);
    t.Amount = Amount("3");
    ASSERT_EQ(SaveTransaction(db_, t, 1), 0);
    const std::int32_t key = t.Key;
    // Taken before the second save so that the new column values can be compared with them.
    const DbValue etx = Column(key, "fEtx"), t1 = Column(key, "fT1"), r2 = Column(key, "fR2");
    // Cleared after the first save, so that finding it set below proves the second save set it.
    RecordState().DataChanged = false;

    t.Description = QStringLiteral("changed");
    ASSERT_EQ(SaveTransaction(db_, t, 1), 0);
    EXPECT_EQ(t.Key, key);
    EXPECT_TRUE(RecordState().DataChanged);
    EXPECT_EQ(Count(QStringLiteral("fSec=17")), 1);
    // A new row has 1 here, and an edit raises it to 3.
    EXPECT_EQ(Column(key, "AE").AsInteger(), 3);
    EXPECT_NE(Column(key, "fEtx"), etx);
    // The amount has not changed, so a different value shows that it was encrypted afresh. The
    // same goes for the kind in fR2, which gets a new mask.
    EXPECT_NE(Column(key, "fT1"), t1);
    EXPECT_NE(Column(key, "fR2"), r2);
    EXPECT_EQ(Column(key, "fR3").AsInteger(), 1);
    EXPECT_EQ(Column(key, "fG1").AsInteger(), 4);
}

TEST_F(TransactionRecord, KindsSetTheLowBitsOfTheMaskedColumn)
{
    for (int kind = 0; kind < 4; ++kind) {
        const std::int32_t key = Add(0, kSecondDay, "1", kind);
        EXPECT_EQ(Column(key, "fR2").AsInteger() % 4, kind);
    }
    // The mask differs from call to call, so many calls are needed to show that it neither makes
    // the number negative nor disturbs the two kind bits.
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t masked = MaskedKindColumn(3);
        ASSERT_GE(masked, 0);
        ASSERT_EQ(masked % 4, 3);
    }
}

TEST_F(TransactionRecord, DatesBeyondSixteenBitsStoreDayZeroAndKeepTheirDate)
{
    const std::int32_t key = Add(0, QDate(1850, 6, 1), "1", 0);
    // 1850 lies before the 1992 base, so its day number would be negative and the column gets 0.
    // The load below still returns the right date because it comes from the payload.
    EXPECT_EQ(Column(key, "fR3").AsInteger(), 0);
    BudgetTransaction read;
    ASSERT_EQ(LoadTransaction(db_, key, read), LoadResult::Loaded);
    EXPECT_EQ(read.DatePaid, QDate(1850, 6, 1));
}

TEST_F(TransactionRecord, RefusedSavesWriteNothing)
{
    // A key of another section's row.
    Recordset rs = db_.OpenRecordset(QStringLiteral("tt"));
    rs.AddNew();
    // The key is already assigned after AddNew and is read here, while the new record is still
    // current.
    const auto foreign = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
    rs.SetValue(QStringLiteral("fSec"), 14);
    rs.SetValue(QStringLiteral("fEtx"), "memo");
    rs.Update();
    rs.Close();
    BudgetTransaction t = InitTransaction(1, 0, kSecondDay);
    // A key other than -1 makes the save an edit of that row. The row belongs to section 14, so
    // the edit must be refused and the row left alone.
    t.Key = foreign;
    EXPECT_EQ(SaveTransaction(db_, t, 0), -UpdateImpossibleMessage);
    EXPECT_EQ(Column(foreign, "fEtx").AsBytes(), "memo");
    EXPECT_EQ(Column(foreign, "fSec").AsInteger(), 14);
    BudgetTransaction loaded;
    // The row exists, so the answer differs from the one for a key without a row.
    EXPECT_EQ(LoadTransaction(db_, foreign, loaded), LoadResult::OtherSection);

    // A date that cannot be stored, and no key to encrypt with.
    t = InitTransaction(1, 0, QDate());
    EXPECT_EQ(SaveTransaction(db_, t, 0), -InvalidDateMessage);
    // Comes last because the earlier refusals are to be tested with the key material loaded, so
    // that a missing key can't be their cause.
    WipeMasterKeyMaterial();
    t = InitTransaction(1, 0, kSecondDay);
    EXPECT_EQ(SaveTransaction(db_, t, 0), -NoValidKeyMessage);
    // The key stays -1, so saving the same transaction later would still count as a new one.
    EXPECT_EQ(t.Key, -1);
    // Also rules out an empty row left behind by a save that failed after adding its record.
    EXPECT_EQ(Count(QStringLiteral("fSec=17")), 0);
}

TEST_F(TransactionRecord, AnUnreadableRowIsNeverLoadedSoItsEditCannotOverwriteAnother)
{
    const std::int32_t good = Add(0, kSecondDay, "10", 0, 0, 0, 1, QStringLiteral("good"));
    const std::int32_t bad = Add(0, kSecondDay, "20", 0, 0, 0, 1, QStringLiteral("bad"));
    // The bad row's payload now belongs to another row id and no longer opens.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Column(good, "fEtx"), DbValue(bad)});

    BudgetTransaction current;
    ASSERT_EQ(LoadTransaction(db_, good, current), LoadResult::Loaded);
    // A full copy, so that the comparisons below notice a change to any compared field and not
    // just to the key.
    const BudgetTransaction before = current;
    EXPECT_EQ(LoadTransaction(db_, bad, current), LoadResult::Unreadable);
    EXPECT_EQ(current, before); // still the good row, which the window must not store under bad
    EXPECT_EQ(LoadTransaction(db_, 12345, current), LoadResult::NotFound);
    EXPECT_EQ(current, before);

    // Reads the same row through an open recordset, where the refusal must also leave the target
    // unchanged.
    Recordset rs = db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                                     {DbValue(bad)});
    EXPECT_FALSE(ReadTransaction(rs, current));
    EXPECT_EQ(current, before);
}

TEST_F(TransactionRecord, DecodingNeedsOwnerDateAmountAndKind)
{
    BudgetTransaction t = InitTransaction(1, 0, kSecondDay);
    const ByteString whole = BuildTransactionPayload(t).value();
    BudgetTransaction read;
    EXPECT_TRUE(DecodeTransactionPayload(whole, read));
    for (const std::uint8_t field : {TransactionField::Owner, TransactionField::DatePaid,
                                     TransactionField::Amount, TransactionField::DCWB}) {
        // Replacing a field with an invalid QVariant takes it out of the payload, so one required
        // field is missing at a time.
        const ByteString without = ReplaceField(whole, QVariant(), field).value();
        BudgetTransaction unchanged;
        // Preset so that a decode which fills some fields before it fails would be noticed.
        unchanged.Description = QStringLiteral("kept");
        EXPECT_FALSE(DecodeTransactionPayload(without, unchanged)) << int(field);
        EXPECT_EQ(unchanged.Description, QStringLiteral("kept"));
    }
    EXPECT_FALSE(DecodeTransactionPayload(ByteString(), read));
    // These are the number and tag of the owner field without the value byte that should follow.
    EXPECT_FALSE(DecodeTransactionPayload(Hex("00 02"), read)); // cut short
}

// Any field of a payload may carry any tag: a float tag in a whole-number field can hold a
// number no integer type holds, which must read as an unreadable row, never be converted.
TEST_F(TransactionRecord, WholeNumberFieldsOutsideEveryIntegerRangeAreUnreadable)
{
    BudgetTransaction t = InitTransaction(1, 0, kSecondDay);
    t.PayMode = 4;
    const ByteString whole = BuildTransactionPayload(t).value();
    // Rebuilds the payload in field order and swaps one field for a floating-point value under the
    // given tag. The other fields are copied byte for byte.
    const auto withField = [&](std::uint8_t field, std::uint8_t tag, double value) {
        ByteString payload;
        for (std::uint8_t n = 0; n < TransactionField::Count; ++n) {
            const FieldInfo info = FindField(whole, n);
            if (n == field) {
                payload += static_cast<char>(n);
                payload += static_cast<char>(tag);
                // A Double value takes 64 bits; the Time and Single tags used here take 32.
                payload += FloatToBytes(value, tag == TypeTag::Double ? 64 : 32).value();
            } else if (info.Position > 0) {
                // Position counts from 1 and points at the field number, and 0 means the field is
                // absent. Length covers the value alone, so 2 is added for the number and tag
                // bytes.
                payload += whole.substr(static_cast<std::size_t>(info.Position - 1),
                                        static_cast<std::size_t>(2 + info.Length));
            }
        }
        return payload;
    };
    struct Case {
        std::uint8_t field;
        std::uint8_t tag;
        double value;
    };
    // The values sit beyond different limits. 2^63 is one more than the largest signed 64-bit
    // integer, and 256 is one more than an owner byte can hold. 3e32 still fits a 32-bit float,
    // while -1e300 needs a double.
    const Case unreadable[] = {
        {TransactionField::DCWB, TypeTag::Time, 3e32},
        {TransactionField::DCWB, TypeTag::Double, -1e300},
        {TransactionField::DCWB, TypeTag::Double, 9223372036854775808.0}, // 2^63
        {TransactionField::Owner, TypeTag::Time, 3e32},
        {TransactionField::Owner, TypeTag::Single, 256},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(testing::Message() << int(c.field) << " " << c.value);
        BudgetTransaction read;
        EXPECT_FALSE(DecodeTransactionPayload(withField(c.field, c.tag, c.value), read));
    }
    // The payment mode is not needed to read a row; out of range it reads as none.
    BudgetTransaction read;
    ASSERT_TRUE(
        DecodeTransactionPayload(withField(TransactionField::PayMode, TypeTag::Time, 3e32), read));
    EXPECT_EQ(read.PayMode, 0);
    ASSERT_TRUE(
        DecodeTransactionPayload(withField(TransactionField::PayMode, TypeTag::Double, 4), read));
    // A floating-point tag alone is no reason to drop the value: 4 stored as a double is in range
    // and reads as 4.
    EXPECT_EQ(read.PayMode, 4);
}

TEST_F(TransactionRecord, NewTransactionsAndDialogValues)
{
    const BudgetTransaction fresh = InitTransaction(9, AllCategoriesId, QDate(2007, 12, 13));
    EXPECT_EQ(fresh.Key, -1);
    EXPECT_EQ(fresh.Owner, 9);
    // "All categories" is a filter choice and not a place to file a row, so a new transaction
    // starts as unfiled, which is 0. A real category such as 12 is kept.
    EXPECT_EQ(fresh.Category, 0);
    EXPECT_EQ(fresh.DatePaid, QDate(2007, 12, 13));
    EXPECT_EQ(InitTransaction(9, 12, QDate(2007, 12, 13)).Category, 12);

    BudgetTransaction t = fresh;
    t.Key = 77;
    TransactionEntry entry = EntryFromTransaction(t);
    EXPECT_EQ(entry.Kind, 0);
    // Stands for a dialog in which neither kind is chosen.
    entry.Kind = -1;
    EXPECT_FALSE(ApplyEntry(entry, t)); // neither credit nor debit: nothing copied
    EXPECT_EQ(t.Key, 77);

    struct Case {
        int kind;
        bool isPrivate;
        int dcwb;
    };
    // The stored kind is the dialog's kind plus 2 when private, so a private debit is 1 + 2 = 3.
    // The checks in the loop also go the other way, from the stored kind back to the dialog
    // values.
    for (const Case c :
         {Case{0, false, 0}, Case{1, false, 1}, Case{0, true, 2}, Case{1, true, 3}}) {
        entry.Kind = c.kind;
        entry.Private = c.isPrivate;
        entry.PayMode = 4;
        entry.Category = 6;
        ASSERT_TRUE(ApplyEntry(entry, t));
        EXPECT_EQ(t.DCWB, c.dcwb);
        EXPECT_EQ(t.Private, c.isPrivate);
        EXPECT_EQ(t.Key, 77);
        EXPECT_EQ(t.Owner, 9); // an edited transaction keeps its owner
        EXPECT_EQ(EntryFromTransaction(t).Kind, c.kind);
        EXPECT_EQ(EntryFromTransaction(t).Private, c.isPrivate);
    }
    EXPECT_EQ(t.PayMode, 4);
    EXPECT_EQ(t.Category, 6);
}

TEST_F(TransactionRecord, DeleteRemovesTheRow)
{
    const std::int32_t key = Add(0, kSecondDay, "1", 0);
    const std::int32_t other = Add(0, kSecondDay, "2", 0);
    DeleteTransaction(db_, key);
    EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(key)}), 0);
    // The second row shows that the deletion goes by key and not by section or budget.
    EXPECT_EQ(Count(QStringLiteral("fPK=?"), {DbValue(other)}), 1);
}
