#include "budget/records/BudgetTransaction.h"

#include "platform/DateTime.h"
#include "storage/FieldCodec.h"
#include "storage/FieldLayout.h"
#include "storage/PayloadCodec.h"
#include "storage/RandomValues.h"
#include "storage/UnsharedCopy.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <algorithm>

namespace kv {
namespace {

const TransactionLayout& Layout()
{
    static const TransactionLayout layout = [] {
        TransactionLayout l;
        DefineTransactionLayout(l);
        return l;
    }();
    return layout;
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
    copy.Description = UnsharedCopy(transaction.Description);
    copy.BizPartner = UnsharedCopy(transaction.BizPartner);
    copy.Note = UnsharedCopy(transaction.Note);
    return copy;
}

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
    transaction.Category = categoryFilterId < 0 ? 0 : ToInteger16(categoryFilterId);
    return transaction;
}

CodecResult<ByteString> BuildTransactionPayload(const BudgetTransaction& transaction)
{
    if (!transaction.DatePaid.isValid())
        return CodecError::OutOfRange;
    const std::vector<std::uint8_t>& types = Layout().Types;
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
    return PackPayload(values, types);
}

bool DecodeTransactionPayload(std::string_view payload, BudgetTransaction& transaction)
{
    std::vector<QVariant> fields(TransactionField::Count);
    if (UnpackRecord(fields, payload, false) == 0)
        return false;
    const auto owner = WholeNumber(fields[TransactionField::Owner].toString());
    const auto date = ParseGeneralDate(fields[TransactionField::DatePaid].toString());
    const auto amount = ParseAmount(fields[TransactionField::Amount].toString());
    const auto kind = WholeNumber(fields[TransactionField::DCWB].toString());
    if (!owner || *owner < 0 || *owner > 255 || !date || !amount || !kind)
        return false;
    const QString privateText = fields[TransactionField::Private].toString();
    const auto payMode = WholeNumber(fields[TransactionField::PayMode].toString());

    transaction.Owner = static_cast<std::uint8_t>(*owner);
    transaction.Private = !privateText.isEmpty() && ValueToBoolean(privateText).value_or(false);
    transaction.DatePaid = date->date();
    transaction.Amount = *amount;
    transaction.DCWB = ToInteger16(*kind);
    transaction.PayMode = payMode ? ToInteger16(*payMode) : 0;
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
    const auto tagged =
        PackField(QVariant::fromValue(amount), TypeTag::Currency, TaggedValueNumber);
    return FieldCodec(key, FieldMode::EncryptBound, tagged.valueOr(ByteString()));
}

std::int32_t MaskedKindColumn(int dcwb)
{
    constexpr std::int32_t kHighest = (INT32_MAX - 3) / 4;
    return ScaleToRange(0, kHighest, Random32()) * 4 + (dcwb & 3);
}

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
