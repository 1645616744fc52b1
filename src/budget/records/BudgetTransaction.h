#pragma once
// One budget transaction: the record in memory (BudgetTransaction) and its encrypted payload
// (BudgetPayload), with the values the transaction dialog shows. Its row of table tt and the
// procedures that read and write it are in TransactionRows.h.
#include "budget/records/BudgetTypes.h"
#include "platform/ByteString.h"
#include "storage/CodecResult.h"
#include "storage/Currency.h"
#include "storage/RecordFields.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

// The payload layout of a transaction, trailing blank included.
inline constexpr const char* TransactionLayoutText =
    "0 Owner 2 1 Private 1 2 Description 10 3 BizPartner 10 4 DatePaid 25 5 Amount 5 6 DCWB 3 "
    "7 PayMode 3 8 Note 12 ";

// Field numbers of the payload.
namespace TransactionField {
inline constexpr std::uint8_t Owner = 0;
inline constexpr std::uint8_t Private = 1;
inline constexpr std::uint8_t Description = 2;
inline constexpr std::uint8_t BizPartner = 3;
inline constexpr std::uint8_t DatePaid = 4;
inline constexpr std::uint8_t Amount = 5;
inline constexpr std::uint8_t DCWB = 6;
inline constexpr std::uint8_t PayMode = 7;
inline constexpr std::uint8_t Note = 8;
inline constexpr int Count = 9;
} // namespace TransactionField

// The three layout arrays, indexed by field number.
struct TransactionLayout {
    std::vector<QString> FieldNames;
    std::vector<std::uint8_t> Types;
    std::vector<QVariant> Values;
};
// Fills the arrays from TransactionLayoutText.
bool DefineTransactionLayout(TransactionLayout& layout);

// DCWB: 1 for a debit plus 2 for a private transaction.
namespace TransactionKind {
inline constexpr int PublicCredit = 0;
inline constexpr int PublicDebit = 1;
inline constexpr int PrivateCredit = 2;
inline constexpr int PrivateDebit = 3;
} // namespace TransactionKind
constexpr bool IsDebitKind(int dcwb)
{
    return (dcwb & 1) != 0;
}
constexpr bool IsPrivateKind(int dcwb)
{
    return dcwb == TransactionKind::PrivateCredit || dcwb == TransactionKind::PrivateDebit;
}

struct BudgetTransaction {
    std::int32_t Key = -1; // fPK; -1 while not stored
    std::uint8_t Owner = 0;
    bool Private = false;
    QString Description;
    QDate DatePaid;
    Currency Amount;
    std::int16_t DCWB = 0;
    std::int16_t PayMode = 0;
    QString Note;
    bool HasNote = false; // fF2
    QString BizPartner;
    std::int16_t Category = 0; // fG1; 0 Unfiled

    friend bool operator==(const BudgetTransaction&, const BudgetTransaction&) = default;
};

// The payload's fields: packing, reading, wiping and copying a transaction all follow this table.
// A payload without a readable owner, date, amount or kind is not a transaction.
inline constexpr auto TransactionFields = Fields(
    Field{TransactionField::Owner, TypeTag::Byte, &BudgetTransaction::Owner, FieldRule::Required},
    Field{TransactionField::Private, TypeTag::Boolean, &BudgetTransaction::Private},
    Field{TransactionField::Description, TypeTag::Text, &BudgetTransaction::Description},
    Field{TransactionField::BizPartner, TypeTag::Text, &BudgetTransaction::BizPartner},
    Field{TransactionField::DatePaid, TypeTag::MinuteDate, &BudgetTransaction::DatePaid,
          FieldRule::Required},
    Field{TransactionField::Amount, TypeTag::Currency, &BudgetTransaction::Amount,
          FieldRule::Required},
    Field{TransactionField::DCWB, TypeTag::Integer, &BudgetTransaction::DCWB, FieldRule::Required},
    Field{TransactionField::PayMode, TypeTag::Integer, &BudgetTransaction::PayMode},
    Field{TransactionField::Note, TypeTag::Memo, &BudgetTransaction::Note});

// A copy whose texts own their buffers, so that wiping either side reaches only its own.
BudgetTransaction DetachedCopy(const BudgetTransaction& transaction);
// Overwrites the texts in place (where this copy owns them) and clears every field.
void WipeTransaction(BudgetTransaction& transaction);
// Lets go of the texts the transaction shares with another holder (which wipes them), leaving
// those it holds alone: a transaction wiped on another thread then races no other wipe, where
// two holders letting go at once could each leave a shared text to the other to overwrite.
void ReleaseSharedTexts(BudgetTransaction& transaction);

// A new transaction of the owner, dated today, in the category the window's filter shows (the
// all-categories entry and other negative ids give Unfiled).
BudgetTransaction InitTransaction(std::uint8_t ownerNumber, int categoryFilterId,
                                  const QDate& today);

// The payload: every field whose value is not an empty text, in field-number order. Fails for a
// date that is not valid or lies too far from the minute base.
CodecResult<ByteString> BuildTransactionPayload(const BudgetTransaction& transaction);
// Reads the payload fields of a decrypted payload into the transaction; Key, Category and HasNote
// come from the row and stay as they are. False, with the transaction unchanged, when the
// payload yields no field or lacks a readable owner, date, amount or kind.
bool DecodeTransactionPayload(std::string_view payload, BudgetTransaction& transaction);

// The fT1 value of a row: the amount as a tagged value, encrypted bound to the row id.
ByteString AmountColumnValue(std::int32_t key, Currency amount);
// The fR2 value of a row: a random non-negative multiple of 4 plus the kind's two low bits.
std::int32_t MaskedKindColumn(int dcwb);

// The values of the transaction dialog, as the dialog fills them.
struct TransactionEntry {
    int Kind = -1; // the credit/debit option set: 0 credit, 1 debit, -1 neither
    bool Private = false;
    QString Description;
    QString BizPartner;
    QString Note;
    QDate DatePaid;
    Currency Amount;
    int PayMode = NoPaymentModeId;
    int Category = 0;
};
// The dialog's values for a transaction.
TransactionEntry EntryFromTransaction(const BudgetTransaction& transaction);
// Copies the dialog's values into the transaction; Key and Owner stay. False, with nothing
// copied, when neither credit nor debit is chosen.
bool ApplyEntry(const TransactionEntry& entry, BudgetTransaction& transaction);

} // namespace kv
