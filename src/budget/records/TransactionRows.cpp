/*
 * Moves budget transactions between memory and their encrypted rows in table tt. Loading goes
 * through LoadRecordByKey, which hands the row to ReadTransaction to be decrypted, decoded and
 * completed from the plain columns. Saving runs the other way and opens the table only once the
 * payload is built and a master key is loaded. Saving and deleting each hold a BudgetWriteGuard on
 * the shared cache and commit it after their database work, so a refusal or a DaoError leaves
 * before Commit.
 */
#include "budget/records/TransactionRows.h"

#include "budget/records/BudgetStore.h"
#include "records/RecordState.h"
#include "storage/BaseDates.h"
#include "storage/ColumnNoise.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <algorithm>

namespace kv {

bool ReadTransaction(const Recordset& row, BudgetTransaction& transaction)
{
    // SaveTransaction encrypts with the row's fPK, so the same key has to be handed to the
    // decryption here.
    const auto key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    ByteString payload =
        FieldCodec(key, FieldMode::DecryptBound, row.Value(QStringLiteral("fEtx")).AsBytes());
    WipeOnExit wipe(payload);
    BudgetTransaction read;
    if (!DecodeTransactionPayload(payload, read))
        return false;
    read.Key = key;
    read.Category = ToInteger16(row.Value(QStringLiteral("fG1")).AsInteger());
    read.HasNote = row.Value(QStringLiteral("fF2")).AsBool();
    // The caller's old contents are wiped and replaced only here, past the last failure return.
    WipeTransaction(transaction);
    transaction = std::move(read);
    return true;
}

LoadResult LoadTransaction(Database& db, std::int32_t key, BudgetTransaction& transaction)
{
    return LoadRecordByKey(db, key, BudgetSectionCode, [&transaction](const Recordset& row) {
        return ReadTransaction(row, transaction);
    });
}

int SaveTransaction(Database& db, BudgetTransaction& transaction, std::uint8_t budget)
{
    // The payload and the master key are checked before the guard and the recordset exist, so
    // these refusals have nothing to undo. A bad date is reported ahead of a missing key.
    auto built = BuildTransactionPayload(transaction);
    if (!built)
        return -InvalidDateMessage; // the one field a transaction can hold unstorable
    ByteString payload = std::move(built).value();
    WipeOnExit wipe(payload);
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;

    BudgetWriteGuard cache(BudgetCache(), db);
    {
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        // A new transaction never looks for a row: -1 is a possible key of another row.
        const bool found = transaction.Key != -1 &&
                           rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(transaction.Key)});
        if (found) {
            // Checked before Edit, so this return has no pending edit to cancel.
            if (rs.Value(QStringLiteral("fSec")).AsInteger() != BudgetSectionCode)
                return -UpdateImpossibleMessage;
            rs.Edit();
            // The bits add up: a row added and later edited holds 1 | 2 = 3.
            rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 2);
        } else {
            rs.AddNew();
            rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 1);
        }
        // For an added row this read falls between AddNew and Update: both encrypted columns
        // depend on the key, so it must be known before the row is stored.
        const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
        const ByteString cipher = FieldCodec(key, FieldMode::EncryptBound, payload);
        const ByteString amountCopy = AmountColumnValue(key, transaction.Amount);
        // Edit or AddNew is pending by now and is dropped, so that no half-filled row is written.
        if (cipher.empty() || amountCopy.empty()) {
            rs.CancelUpdate();
            return -NoValidKeyMessage;
        }
        const std::int32_t maskedKind = MaskedKindColumn(transaction.DCWB);
        const std::int16_t dayNumber = DateToDayNum(transaction.DatePaid, DayColumnBaseDate);

        rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
        rs.SetValue(QStringLiteral("fSec"), DbValue(BudgetSectionCode));
        rs.SetValue(QStringLiteral("fSub"), DbValue(budget));
        rs.SetValue(QStringLiteral("fG1"), DbValue(transaction.Category));
        rs.SetValue(QStringLiteral("fR2"), DbValue(maskedKind));
        rs.SetValue(QStringLiteral("fR3"), DbValue(dayNumber));
        rs.SetValue(QStringLiteral("fT1"), DbValue(amountCopy));
        rs.SetValue(QStringLiteral("fF1"), DbValue(false));
        rs.SetValue(QStringLiteral("fF2"), DbValue(transaction.HasNote));
        FillUnusedColumns(rs, false, true, true, true, false, false, true);
        rs.Update();
        // Set only after Update has succeeded, so a failed add leaves -1 and the next save adds
        // again instead of searching.
        transaction.Key = key;
        // The cache gets the same maskedKind and cipher as the row. The kind has a random part, so
        // working it out again could give a value the row does not hold.
        cache.Put(key,
                  BudgetRowColumns(budget, transaction.Category, maskedKind, dayNumber,
                                   transaction.HasNote),
                  cipher, DetachedCopy(transaction));
    }
    cache.Commit();
    RecordState().DataChanged = true;
    return 0;
}

void DeleteTransaction(Database& db, std::int32_t key)
{
    BudgetWriteGuard cache(BudgetCache(), db);
    db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"),
               {DbValue(key)});
    cache.Erase(key);
    cache.Commit();
}

} // namespace kv
