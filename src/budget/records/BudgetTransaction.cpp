/*
 * Turns a budget transaction into its payload bytes, its dialog values and the column values of
 * its row, and back from the first two. Packing, unpacking and wiping walk the TransactionFields
 * table, so a payload field added there reaches all of them, while EntryFromTransaction and
 * ApplyEntry name their members one by one and must be extended by hand. DCWB carries both the
 * debit and the private choice, and the dialog conversions split and rebuild it.
 */
#include "budget/records/BudgetTransaction.h"

#include "platform/DateTime.h"
#include "storage/FieldCodec.h"
#include "storage/FieldLayout.h"
#include "storage/PayloadCodec.h"
#include "storage/RandomValues.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <type_traits>

namespace kv {

bool DefineTransactionLayout(TransactionLayout& layout)
{
    return ParseFieldLayout(QLatin1String(TransactionLayoutText), layout.FieldNames, layout.Types,
                            layout.Values);
}

BudgetTransaction DetachedCopy(const BudgetTransaction& transaction)
{
    return DetachedFields(TransactionFields, transaction);
}

void WipeTransaction(BudgetTransaction& transaction)
{
    WipeFields(TransactionFields, transaction);
}

void ReleaseSharedTexts(BudgetTransaction& transaction)
{
    TransactionFields.ForEach([&transaction](const auto& field) {
        auto& member = field.Of(transaction);
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
            // A text shared with another holder is replaced, not overwritten: the assignment drops
            // only this reference, and the buffer stays for the other holder to wipe.
            if (!member.isDetached())
                member = QString();
        }
    });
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
    // Checked before packing because DatePaid is a required field: a payload without a readable
    // date would be rejected on decoding.
    if (!transaction.DatePaid.isValid())
        return CodecError::OutOfRange;
    return PackFields(TransactionFields, transaction);
}

bool DecodeTransactionPayload(std::string_view payload, BudgetTransaction& transaction)
{
    return UnpackFields(TransactionFields, payload, transaction);
}

ByteString AmountColumnValue(std::int32_t key, Currency amount)
{
    const auto tagged =
        PackField(QVariant::fromValue(amount), TypeTag::Currency, TaggedValueNumber);
    return FieldCodec(key, FieldMode::EncryptBound, tagged.valueOr(ByteString()));
}

std::int32_t MaskedKindColumn(int dcwb)
{
    // The top random value is 536870911, and 536870911 * 4 + 3 is 2147483647, so the result fits
    // an int32. A draw of 10 with kind 3 gives 43, and 43 % 4 is 3 again.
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
    // Debit and private give 1 + 2 = 3. DCWB and Private are set from the same entry so that they
    // agree.
    transaction.DCWB = static_cast<std::int16_t>(entry.Kind + (entry.Private ? 2 : 0));
    transaction.Private = entry.Private;
    transaction.PayMode = ToInteger16(entry.PayMode);
    transaction.Amount = entry.Amount;
    transaction.Category = ToInteger16(entry.Category);
    return true;
}

} // namespace kv
