/*
 * Turns a budget transaction into its encrypted row of table tt and back, and converts it to and
 * from the dialog's values. A save packs the fields into a plaintext payload, encrypts it bound to
 * the row's fPK, writes the row and puts the same values into the shared BudgetCache. A load runs
 * the other way: decrypt, unpack, check, then replace the caller's transaction. Plaintext buffers
 * and replaced texts are overwritten before they are released. Writes are bracketed by the cache's
 * BeginWrite and EndWrite, so that the cache can tell its own writes from other changes.
 */
#include "budget/BudgetTransaction.h"

#include "budget/TransactionCache.h"
#include "platform/DateTime.h"
#include "shell/DialogState.h"
#include "storage/BaseDates.h"
#include "storage/ColumnNoise.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/FieldLayout.h"
#include "storage/PayloadCodec.h"
#include "storage/RandomValues.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <algorithm>

namespace kv {
namespace {

const TransactionLayout& Layout()
{
    // Parsed once, on the first call; later calls return the same object.
    static const TransactionLayout layout = [] {
        TransactionLayout l;
        DefineTransactionLayout(l);
        return l;
    }();
    return layout;
}

// Overwrites a plaintext byte string when the scope ends.
class WipeOnExit {
public:
    explicit WipeOnExit(ByteString& bytes) : bytes_(bytes) {}
    ~WipeOnExit() { WipeString(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    ByteString& bytes_;
};

// A plain QString copy shares its buffer with the source, so the text is rebuilt from its
// characters to force a new allocation. An empty text comes back as a null QString.
QString OwnedCopy(const QString& text)
{
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}

// The slot's text, leaving the slot empty so that the text is the buffer's only holder.
QString TakeSlotText(QVariant& slot)
{
    QString text = slot.toString();
    slot = QVariant();
    return text;
}

std::optional<qint64> WholeNumber(const QString& text)
{
    return ParseWholeNumber<qint64>(text);
}

// Values outside the 16-bit range stop at its ends instead of wrapping: 40000 becomes 32767, not
// -25536.
std::int16_t ToInteger16(qint64 value)
{
    return static_cast<std::int16_t>(std::clamp<qint64>(value, INT16_MIN, INT16_MAX));
}

} // namespace

bool DefineTransactionLayout(TransactionLayout& layout)
{
    return ParseFieldLayout(QLatin1String(TransactionLayoutText), layout.FieldNames, layout.Types,
                            layout.Values);
}

BudgetTransaction DetachedCopy(const BudgetTransaction& transaction)
{
    BudgetTransaction copy = transaction;
    copy.Description = OwnedCopy(transaction.Description);
    copy.BizPartner = OwnedCopy(transaction.BizPartner);
    copy.Note = OwnedCopy(transaction.Note);
    return copy;
}

// The texts must be overwritten first: assigning the empty transaction only releases their buffers
// and would leave the characters in freed memory.
void WipeTransaction(BudgetTransaction& transaction)
{
    WipeString(transaction.Description);
    WipeString(transaction.BizPartner);
    WipeString(transaction.Note);
    transaction = BudgetTransaction();
}

BudgetTransaction InitTransaction(std::uint8_t ownerNumber, int categoryFilterId,
                                  const QDate& today)
{
    BudgetTransaction transaction;
    transaction.Owner = ownerNumber;
    transaction.DatePaid = today;
    // The filter id is an int but the column holds 16 bits, so a large id is clamped.
    transaction.Category = categoryFilterId < 0 ? 0 : ToInteger16(categoryFilterId);
    return transaction;
}

CodecResult<ByteString> BuildTransactionPayload(const BudgetTransaction& transaction)
{
    if (!transaction.DatePaid.isValid())
        return CodecError::OutOfRange;
    const std::vector<std::uint8_t>& types = Layout().Types;
    // The position in this array is the field number, both for the type lookup and for the number
    // packed with the value. The order must therefore match TransactionField.
    const QVariant values[TransactionField::Count] = {
        QVariant(static_cast<int>(transaction.Owner)),
        QVariant(transaction.Private),
        QVariant(transaction.Description),
        QVariant(transaction.BizPartner),
        QVariant(MakeDateTime(transaction.DatePaid)),
        QVariant::fromValue(transaction.Amount),
        QVariant(static_cast<int>(transaction.DCWB)),
        QVariant(static_cast<int>(transaction.PayMode)),
        QVariant(transaction.Note),
    };
    ByteString payload;
    for (int i = 0; i < TransactionField::Count; ++i) {
        auto field =
            PackField(values[i], types[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i));
        if (!field) {
            // The fields packed so far are plaintext, so they are overwritten before the error
            // goes back.
            WipeString(payload);
            return field.error();
        }
        payload += field.value();
    }
    return payload;
}

bool DecodeTransactionPayload(std::string_view payload, BudgetTransaction& transaction)
{
    std::vector<QVariant> fields(TransactionField::Count);
    if (UnpackRecord(fields, payload, false) == 0)
        return false;
    // The fields are parsed from their text form into locals. Nothing is written to the
    // transaction until the required ones have passed the check below, which is what keeps it
    // unchanged on failure.
    const auto owner = WholeNumber(fields[TransactionField::Owner].toString());
    const auto date = ParseGeneralDate(fields[TransactionField::DatePaid].toString());
    const auto amount = ParseAmount(fields[TransactionField::Amount].toString());
    const auto kind = WholeNumber(fields[TransactionField::DCWB].toString());
    if (!owner || *owner < 0 || *owner > 255 || !date || !amount || !kind)
        return false;
    // Private and PayMode are optional: a missing or unreadable value gives False and 0 and does
    // not reject the payload.
    const QString privateText = fields[TransactionField::Private].toString();
    const auto payMode = WholeNumber(fields[TransactionField::PayMode].toString());

    transaction.Owner = static_cast<std::uint8_t>(*owner);
    transaction.Private = !privateText.isEmpty() && ValueToBoolean(privateText).value_or(false);
    transaction.DatePaid = date->date();
    transaction.Amount = *amount;
    transaction.DCWB = ToInteger16(*kind);
    transaction.PayMode = payMode ? ToInteger16(*payMode) : 0;
    // The old texts are overwritten here because the assignments below would only release their
    // buffers.
    WipeString(transaction.Description);
    WipeString(transaction.BizPartner);
    WipeString(transaction.Note);
    transaction.Description = TakeSlotText(fields[TransactionField::Description]);
    transaction.BizPartner = TakeSlotText(fields[TransactionField::BizPartner]);
    transaction.Note = TakeSlotText(fields[TransactionField::Note]);
    return true;
}

ByteString AmountColumnValue(std::int32_t key, Currency amount)
{
    // If the amount cannot be packed, an empty byte string goes to the codec. SaveTransaction
    // takes an empty result as a refusal and cancels the row.
    const auto tagged =
        PackField(QVariant::fromValue(amount), TypeTag::Currency, TaggedValueNumber);
    return FieldCodec(key, FieldMode::EncryptBound, tagged.valueOr(ByteString()));
}

std::int32_t MaskedKindColumn(int dcwb)
{
    // The limit keeps the sum within 32 bits: (2147483647 - 3) / 4 is 536870911, and 536870911 * 4
    // + 3 is exactly 2147483647. Multiplying by 4 leaves the two low bits free for the kind, so a
    // reader gets it back with "& 3".
    constexpr std::int32_t kHighest = (INT32_MAX - 3) / 4;
    return ScaleToRange(0, kHighest, Random32()) * 4 + (dcwb & 3);
}

bool ReadTransaction(const Recordset& row, BudgetTransaction& transaction)
{
    // The key takes part in the decryption, so it has to be the fPK of the same row that fEtx
    // comes from.
    const auto key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    ByteString payload =
        FieldCodec(key, FieldMode::DecryptBound, row.Value(QStringLiteral("fEtx")).AsBytes());
    WipeOnExit wipe(payload);
    // Decoding goes into a local, so a payload that fails leaves the caller's transaction as it
    // was.
    BudgetTransaction read;
    if (!DecodeTransactionPayload(payload, read))
        return false;
    read.Key = key;
    read.Category = ToInteger16(row.Value(QStringLiteral("fG1")).AsInteger());
    read.HasNote = row.Value(QStringLiteral("fF2")).AsBool();
    // Overwrites the caller's old texts before the move replaces them.
    WipeTransaction(transaction);
    transaction = std::move(read);
    return true;
}

LoadResult LoadTransaction(Database& db, std::int32_t key, BudgetTransaction& transaction)
{
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"),
                         dbOpenDynaset, {DbValue(key)});
    if (rs.Eof())
        return LoadResult::NotFound;
    // The section is checked before decryption, so a row of another section is reported as such
    // and not as unreadable.
    if (rs.Value(QStringLiteral("fSec")).AsInteger() != BudgetSectionCode)
        return LoadResult::NotBudgetRow;
    return ReadTransaction(rs, transaction) ? LoadResult::Loaded : LoadResult::Unreadable;
}

int SaveTransaction(Database& db, BudgetTransaction& transaction, std::uint8_t budget)
{
    // The payload is built and the master key checked before the cache or the table is touched, so
    // these two refusals have nothing to undo.
    auto built = BuildTransactionPayload(transaction);
    if (!built)
        return -InvalidDateMessage; // the one field a transaction can hold unstorable
    ByteString payload = std::move(built).value();
    // Covers each way out from here on, the early returns and exceptions included.
    WipeOnExit wipe(payload);
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;

    TransactionCache& cache = BudgetCache();
    // Must be taken before the write: the ticket records whether the cache still matched the
    // database, which can no longer be told once this write has raised the change count.
    const TransactionCache::WriteTicket ticket = cache.BeginWrite(db);
    CachedRow stored;
    try {
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        // A new transaction never looks for a row: -1 is a possible key of another row.
        const bool found = transaction.Key != -1 &&
                           rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(transaction.Key)});
        if (found) {
            if (rs.Value(QStringLiteral("fSec")).AsInteger() != BudgetSectionCode)
                return -UpdateImpossibleMessage;
            rs.Edit();
            // Or keeps the bit set when the row was added: 1 becomes 3 on the first edit and stays
            // 3 after that.
            rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 2);
        } else {
            rs.AddNew();
            rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 1);
        }
        // Read after Edit or AddNew and before Update, because both encrypted columns are bound to
        // this number and a new row's number is known only once AddNew has run.
        const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
        const ByteString cipher = FieldCodec(key, FieldMode::EncryptBound, payload);
        const ByteString amountCopy = AmountColumnValue(key, transaction.Amount);
        if (cipher.empty() || amountCopy.empty()) {
            // Drops the pending edit or new row, so that nothing of it reaches the table.
            rs.CancelUpdate();
            return -NoValidKeyMessage;
        }
        // The cached row takes the same values as the columns below, the random part of fR2
        // included. The hash is computed as in TransactionCache::Sync, so the next read recognises
        // the row and does not decrypt it again.
        stored.Budget = budget;
        stored.MaskedKind = MaskedKindColumn(transaction.DCWB);
        stored.DayNumber = DateToDayNum(transaction.DatePaid, DayColumnBaseDate);
        stored.CipherHash = std::hash<std::string_view>{}(cipher);
        stored.Readable = true;

        rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
        rs.SetValue(QStringLiteral("fSec"), DbValue(BudgetSectionCode));
        rs.SetValue(QStringLiteral("fSub"), DbValue(budget));
        rs.SetValue(QStringLiteral("fG1"), DbValue(transaction.Category));
        rs.SetValue(QStringLiteral("fR2"), DbValue(stored.MaskedKind));
        rs.SetValue(QStringLiteral("fR3"), DbValue(stored.DayNumber));
        rs.SetValue(QStringLiteral("fT1"), DbValue(amountCopy));
        rs.SetValue(QStringLiteral("fF1"), DbValue(false));
        rs.SetValue(QStringLiteral("fF2"), DbValue(transaction.HasNote));
        FillUnusedColumns(rs, false, true, true, true, false, false, true);
        rs.Update();
        // Set only after Update succeeded; a new transaction whose save fails keeps -1 and is
        // added, not searched for, on the next try.
        transaction.Key = key;
    } catch (...) {
        // After an exception it is not certain what reached the table, so the cache gives up its
        // claim to be complete and reads again at the next Sync.
        cache.Invalidate();
        throw;
    }
    stored.Transaction = transaction;
    // Put comes before EndWrite because EndWrite may declare the covered scopes current, and by
    // then they must contain this row.
    cache.Put(std::move(stored));
    cache.EndWrite(db, ticket);
    DialogState().DataChanged = true;
    return 0;
}

// Runs the same bracket as a save: ticket, write, cache change, EndWrite. A key without a row
// passes through quietly, since Erase ignores keys it does not hold.
void DeleteTransaction(Database& db, std::int32_t key)
{
    TransactionCache& cache = BudgetCache();
    const TransactionCache::WriteTicket ticket = cache.BeginWrite(db);
    try {
        db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"),
                   {DbValue(key)});
    } catch (...) {
        cache.Invalidate();
        throw;
    }
    cache.Erase(key);
    cache.EndWrite(db, ticket);
}

// Kind and Private are both taken from DCWB, not from the Private field: a DCWB of 3 gives Kind 1
// and Private True, a DCWB of 2 gives Kind 0 and Private True.
TransactionEntry EntryFromTransaction(const BudgetTransaction& transaction)
{
    TransactionEntry entry;
    entry.Kind = IsDebitKind(transaction.DCWB) ? 1 : 0;
    entry.Private = IsPrivateKind(transaction.DCWB);
    entry.Description = transaction.Description;
    entry.BizPartner = transaction.BizPartner;
    entry.Note = transaction.Note;
    entry.DatePaid = transaction.DatePaid;
    entry.Amount = transaction.Amount;
    entry.PayMode = transaction.PayMode;
    entry.Category = transaction.Category;
    return entry;
}

// The reverse of EntryFromTransaction: debit (1) and private (2) add up to a DCWB of 3. DCWB and
// the Private field are set together so that they agree, and HasNote follows from whether the note
// is empty.
bool ApplyEntry(const TransactionEntry& entry, BudgetTransaction& transaction)
{
    if (entry.Kind != 0 && entry.Kind != 1)
        return false;
    transaction.Description = entry.Description;
    transaction.BizPartner = entry.BizPartner;
    transaction.Note = entry.Note;
    transaction.HasNote = !entry.Note.isEmpty();
    transaction.DatePaid = entry.DatePaid;
    transaction.DCWB = static_cast<std::int16_t>(entry.Kind + (entry.Private ? 2 : 0));
    transaction.Private = entry.Private;
    transaction.PayMode = ToInteger16(entry.PayMode);
    transaction.Amount = entry.Amount;
    transaction.Category = ToInteger16(entry.Category);
    return true;
}

} // namespace kv
