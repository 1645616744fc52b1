#pragma once
// One budget transaction: the record in memory (BudgetTransaction), its encrypted payload
// (BudgetPayload) and its row of table tt (BudgetRecord), with the procedures that create, read,
// load, save and delete it.
//
// The row: fSec 17, fSub the budget number, fG1 the category, fR2 a random multiple of 4 plus the
// kind (DCWB) in its two low bits, fR3 the day number of the date from DayColumnBaseDate, fT1 the
// amount again as an encrypted tagged value, fF1 False, fF2 "has a note", AE 1 when added and
// Or 2 on every edit, fEtx the payload, fT2, fT3, fR1 and fR4 column noise new at every save.
//
// Database errors pass to the caller as DaoError; refusals come back as negative message numbers.
#include "budget/BudgetTypes.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/CodecResult.h"
#include "storage/Currency.h"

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

// A copy whose texts own their buffers, so that wiping either side reaches only its own.
BudgetTransaction DetachedCopy(const BudgetTransaction& transaction);
// Overwrites the texts in place (where this copy owns them) and clears every field.
void WipeTransaction(BudgetTransaction& transaction);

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

// Reads the current row of a recordset over tt (fPK, fEtx, fG1 and fF2 at least). False, with
// the transaction unchanged, when its payload cannot be decrypted or read.
bool ReadTransaction(const Recordset& row, BudgetTransaction& transaction);

enum class LoadResult {
    Loaded,       // the transaction holds the row
    NotFound,     // no row has the key: the caller starts a new transaction instead
    NotBudgetRow, // the row belongs to another section: message 16, nothing loaded
    Unreadable,   // the row cannot be decrypted or read: message 101, nothing loaded
};
// Reads the row with that key into the transaction; only Loaded changes it.
LoadResult LoadTransaction(Database& db, std::int32_t key, BudgetTransaction& transaction);

inline constexpr int UpdateImpossibleMessage = 16; // the key names a row of another section
inline constexpr int NoValidAmountMessage = 21;
inline constexpr int InvalidDateMessage = 49;
inline constexpr int InvalidItemMessage = 101; // an edit of a row that cannot be read

// Writes the transaction into its row of the budget, adding the row when Key names none, and
// sets Key to the row's fPK. Returns 0, or a negative message number with nothing written:
// -16 for a row of another section, -49 for a date that cannot be stored, -34
// (NoValidKeyMessage) when nothing can be encrypted. Sets DataChanged after a write.
int SaveTransaction(Database& db, BudgetTransaction& transaction, std::uint8_t budget);

// Deletes the row with that key.
void DeleteTransaction(Database& db, std::int32_t key);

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
