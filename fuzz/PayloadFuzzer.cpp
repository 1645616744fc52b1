// The payload decoder: every reader of a payload, on any bytes, and the budget transaction's
// decoder with the check that whatever it reads packs and reads back the same; the memo list's
// reader with the check that it reads what the whole memo reads, and lists it the same.
#include "FuzzSupport.h"
#include "budget/records/BudgetTransaction.h"
#include "notes/records/MemoRecord.h"
#include "storage/Currency.h"
#include "storage/PayloadCodec.h"

#include <QDate>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kv;

namespace {

// The seeds come from the program's own encoders, so fuzzing starts from well-formed payloads and
// mutates from there.
void WriteSeeds()
{
    BudgetTransaction t = InitTransaction(1, 3, QDate(2024, 2, 29));
    t.Amount = *ParseAmount(QStringLiteral("1234.5678"));
    t.DCWB = TransactionKind::PrivateDebit;
    t.Private = true;
    t.PayMode = 2;
    t.Description = QStringLiteral("Rent for the flat");
    t.BizPartner = QStringLiteral("Landlord");
    t.Note = QString(300, QLatin1Char('n')); // a text with the long length form
    kvfuzz::WriteSeed(QStringLiteral("transaction"), BuildTransactionPayload(t).value());
    // A contrast to the first seed: a negative amount, the last day of a year, and the remaining
    // fields as InitTransaction leaves them.
    BudgetTransaction plain = InitTransaction(0, -1, QDate(1999, 12, 31));
    plain.Amount = *ParseAmount(QStringLiteral("-0.01"));
    kvfuzz::WriteSeed(QStringLiteral("transaction-plain"), BuildTransactionPayload(plain).value());
    // A memo listed by its text's first line, blanks before it.
    MemoRecord memo;
    memo.Owner = 1;
    memo.Memo = QStringLiteral(" \t\u00A0 A first line longer than a list entry shows\r\nsecond");
    kvfuzz::WriteSeed(QStringLiteral("memo"), BuildMemoPayload(memo).value());

    // One field of every tag, and a tagged value.
    const struct {
        QVariant value;
        std::uint8_t tag;
    } fields[] = {
        {true, TypeTag::Boolean},
        {200, TypeTag::Byte},
        {-1234, TypeTag::Integer},
        {123456789, TypeTag::Long},
        {QVariant::fromValue(*ParseAmount(QStringLiteral("99.99"))), TypeTag::Currency},
        {1.5, TypeTag::Single},
        {-2.25e10, TypeTag::Double},
        {QDateTime(QDate(2001, 1, 1), QTime(12, 0)), TypeTag::Date},
        {QStringLiteral("text"), TypeTag::Text},
        {QString(300, QLatin1Char('m')), TypeTag::Memo},
        {QTime(18, 30), TypeTag::Time},
        {QDateTime(QDate(2020, 6, 1), QTime(8, 15)), TypeTag::MinuteDate},
    };
    ByteString all;
    std::uint8_t number = 0;
    // The twelve fields get the numbers 0 to 11 in table order, so the fixed lookups of 0, 1 and 5
    // in the target find the Boolean, the Byte and the Single.
    for (const auto& f : fields)
        all += PackField(f.value, f.tag, number++).value();
    kvfuzz::WriteSeed(QStringLiteral("every-tag"), all);
    kvfuzz::WriteSeed(QStringLiteral("tagged-long"),
                      PackField(7, TypeTag::Long, TaggedValueNumber).value());
}

KELVANE_FUZZ_SEEDS(WriteSeeds)

} // namespace

// Most results are discarded, because those calls are there to expose crashes and bad memory
// access. Only the memo comparison and the transaction round trip judge what was read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char*>(data), size);

    std::vector<QVariant> unsized;
    UnpackRecord(unsized, payload, false);
    // The flag is the same as in the call before, but the vector already has 30 slots instead of
    // none, so the reader meets both an empty and a prepared target.
    std::vector<QVariant> sized(30);
    UnpackRecord(sized, payload, false);
    std::vector<QVariant> sequential;
    UnpackRecord(sequential, payload, true);

    // The first byte also serves as a field number and a type tag, which lets the fuzzer reach any
    // value from 0 to 255. An empty input has no byte to read and uses 0.
    const std::uint8_t wanted = size > 0 ? data[0] : 0;
    for (std::uint8_t number : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{5}, wanted}) {
        const FieldInfo field = FindField(payload, number);
        // Replacement is tried only for a field that was found, once with a text, whatever type
        // the field had, and once with an invalid QVariant.
        if (field.Position > 0) {
            (void)ReplaceField(payload, QStringLiteral("a new value"), number);
            (void)ReplaceField(payload, QVariant(), number);
        }
    }
    (void)DecodeTaggedValue(payload);
    for (int tag : {TypeTag::Long, TypeTag::Double, TypeTag::MinuteDate, wanted})
        (void)DecodeTypedValue(payload, static_cast<std::uint8_t>(tag));
    for (int section : {11, 13, 17, 1})
        (void)IsPrivatePayload(payload, section);

    // Both decoders get the same columns, so a difference between them can only come from how they
    // read the payload.
    const MemoColumns columns{7, 1};
    const std::optional<MemoRecord> memo = DecodeMemo(columns, payload);
    const std::optional<MemoRecord> listed = DecodeListedMemo(columns, payload);
    // Both have to accept the payload or both refuse it. That is compared first, so listed is
    // known to hold a value when it is dereferenced. Only the list texts are compared, not the
    // whole records.
    if (memo.has_value() != listed.has_value() ||
        (memo && MemoListText(*memo) != MemoListText(*listed))) {
        std::fprintf(stderr, "the memo list reads a payload otherwise than the whole memo\n");
        std::abort();
    }

    BudgetTransaction read;
    if (DecodeTransactionPayload(payload, read)) {
        const auto packed = BuildTransactionPayload(read);
        // A transaction that cannot be packed is let through; the promise covers those that can.
        if (packed) {
            BudgetTransaction again;
            // The values are compared and not the bytes, so a payload may be packed differently
            // from the input as long as it decodes to an equal transaction.
            if (!DecodeTransactionPayload(packed.value(), again) || !(again == read)) {
                std::fprintf(stderr, "a decoded transaction does not read back the same\n");
                std::abort();
            }
        }
    }
    return 0;
}
