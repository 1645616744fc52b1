/*
 * Pins down the byte form of record payloads, in which fields follow one another as a number byte,
 * a tag byte and the value. PackField and PackPayload write them, UnpackRecord spreads them over
 * slots as texts, and FindField and ReplaceField work on one field in place. DecodeTypedValue and
 * DecodeTaggedValue turn value bytes back into typed values. Most tests walk a table of cases,
 * with bytes given as hex text; many build their input with Pack, so a fault in PackField shows in
 * the reading tests too.
 */
#include "storage/PayloadCodec.h"

#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/Currency.h"
#include "storage/Wipe.h"
#include "support/FreedTexts.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// A failed packing is reported but does not stop the test: the caller goes on with an empty
// string, which adds no field to a payload under construction.
ByteString Pack(const QVariant& value, std::uint8_t tag, std::uint8_t number)
{
    auto field = PackField(value, tag, number);
    EXPECT_TRUE(field.ok()) << CodecErrorName(field.error());
    return field.valueOr(ByteString());
}

QString Repeat(QChar ch, int count)
{
    return QString(count, ch);
}

// An index past the end throws instead of reading stray memory. A slot with no value and a slot
// with an empty text both give "", so tests that must tell them apart also ask isValid().
QString SlotString(const std::vector<QVariant>& slotTexts, std::size_t i)
{
    return slotTexts.at(i).toString();
}

} // namespace

TEST(PackField, FieldBytes)
{
    const QDateTime base = MakeDateTime(MinuteBaseDate);
    // Numbers are stored low byte first. Text "abc" as field 2 is 02 0A 03 61 62 63: number, tag,
    // length, characters. Currency counts ten-thousandths, so -1.5 is -15000, or 68 C5 followed by
    // FF bytes. A MinuteDate counts minutes from the base date, so 90 minutes are 5A. A Time is
    // the fraction of a day without its date, so 06:00 is 0.25 on each of the dates used.
    struct Case {
        // Conversion follows the tag, not the type of the value. Unreadable text becomes zero for
        // MinuteDate, Single and Double, but is an error for the tags listed in the Failures test.
        // For Byte, 254.5 rounds to the even 254 and still fits.
        QVariant value;
        std::uint8_t tag;
        // TaggedValueNumber is no field number: with it the number byte is left out and the output
        // starts at the tag, as in 02 C8 for the Byte 200.
        std::uint8_t number;
        // An empty text here means that packing succeeds and writes nothing, as for null or empty
        // values and unknown tags.
        const char* bytes;
    } cases[] = {
        {QStringLiteral(""), TypeTag::Text, 1, ""},
        {QString(), TypeTag::Memo, 1, ""},
        {QVariant(), TypeTag::Long, 1, ""},
        {QDateTime(), TypeTag::MinuteDate, 1, ""},
        {false, TypeTag::Boolean, 1, "01 01 00"},
        {true, TypeTag::Boolean, 2, "02 01 01"},
        {QStringLiteral("False"), TypeTag::Boolean, 2, "02 01 00"},
        {-1, TypeTag::Boolean, 2, "02 01 01"},
        {7, TypeTag::Long, TaggedValueNumber, "04 07 00 00 00"},
        {0, TypeTag::Integer, 4, "04 03 00 00"}, // zero is a value
        {-1, TypeTag::Integer, 4, "04 03 FF FF"},
        {5, TypeTag::Byte, 0, "00 02 05"},
        {200, TypeTag::Byte, TaggedValueNumber, "02 C8"},
        {254.5, TypeTag::Byte, 0, "00 02 FE"},
        {base.addSecs(90 * 60), TypeTag::MinuteDate, 3, "03 19 5A 00 00 00"},
        {QStringLiteral("1992-01-01 01:30:00"), TypeTag::MinuteDate, 3, "03 19 5A 00 00 00"},
        {QStringLiteral("soon"), TypeTag::MinuteDate, 3, "03 19 00 00 00 00"},
        {QStringLiteral("abc"), TypeTag::Text, 2, "02 0A 03 61 62 63"},
        {QString(QChar(0x20AC)), TypeTag::Memo, 2, "02 0C 01 80"},
        {5, TypeTag::Text, 2, "02 0A 01 35"},
        {QVariant::fromValue(Currency{-15000}), TypeTag::Currency, 5,
         "05 05 68 C5 FF FF FF FF FF FF"},
        {QStringLiteral("-1.5"), TypeTag::Currency, 5, "05 05 68 C5 FF FF FF FF FF FF"},
        {-1.5, TypeTag::Currency, 5, "05 05 68 C5 FF FF FF FF FF FF"},
        {0.1, TypeTag::Single, 6, "06 06 CC CC CC 3D"},
        {QStringLiteral("abc"), TypeTag::Single, 6, "06 06 00 00 00 00"},
        {QStringLiteral("abc"), TypeTag::Double, 7, "07 07 00 00 00 00 00 00 00 00"},
        {-2.5, TypeTag::Double, 7, "07 07 00 00 00 00 00 00 04 C0"},
        {MakeDateTime(QDate(1899, 12, 31), QTime(12, 0)), TypeTag::Date, 8,
         "08 08 00 00 00 00 00 00 F8 3F"}, // day number 1.5
        {1.5, TypeTag::Date, 8, "08 08 00 00 00 00 00 00 F8 3F"},
        {QTime(6, 0), TypeTag::Time, 9, "09 16 00 00 80 3E"},
        {MakeDateTime(QDate(2024, 3, 1), QTime(6, 0)), TypeTag::Time, 9, "09 16 00 00 80 3E"},
        {MakeDateTime(QDate(1899, 12, 29), QTime(6, 0)), TypeTag::Time, 9, "09 16 00 00 80 3E"},
        {QTime(0, 0), TypeTag::Time, 9, "09 16 00 00 00 00"},
        {QStringLiteral("x"), 9, 1, ""}, // a tag outside the table writes nothing
        {QStringLiteral("x"), 0, 1, ""},
    };
    for (const auto& c : cases) {
        const auto field = PackField(c.value, c.tag, c.number);
        // Writing nothing must still count as success, so this holds for the rows with empty bytes
        // too. The assertion stops the test because a failed result has no value to compare.
        ASSERT_TRUE(field.ok()) << c.value.toString().toStdString() << " tag " << int(c.tag);
        EXPECT_EQ(ToHex(field.value()), c.bytes)
            << c.value.toString().toStdString() << " tag " << int(c.tag);
    }
}

TEST(PackField, Failures)
{
    struct Case {
        QVariant value;
        std::uint8_t tag;
        // The kind of error depends on the tag: a Byte out of range is InvalidArgument, while a
        // Long, Single, Currency or MinuteDate out of range is Overflow. 1 << 31 is one more than
        // a signed 32-bit number holds, and the year 9999 lies about 4.2 billion minutes after
        // 1992, also too far.
        CodecError error;
    } cases[] = {
        {256, TypeTag::Byte, CodecError::InvalidArgument},
        {-1, TypeTag::Byte, CodecError::InvalidArgument},
        {255.5, TypeTag::Byte, CodecError::InvalidArgument}, // rounds to 256
        {QStringLiteral("abc"), TypeTag::Byte, CodecError::TypeMismatch},
        {QStringLiteral("maybe"), TypeTag::Boolean, CodecError::TypeMismatch},
        {QStringLiteral("abc"), TypeTag::Integer, CodecError::TypeMismatch},
        {QStringLiteral("abc"), TypeTag::Long, CodecError::TypeMismatch},
        {QStringLiteral("abc"), TypeTag::Currency, CodecError::TypeMismatch},
        {QStringLiteral("abc"), TypeTag::Date, CodecError::TypeMismatch},
        {QStringLiteral("abc"), TypeTag::Time, CodecError::TypeMismatch},
        {qlonglong(1) << 31, TypeTag::Long, CodecError::Overflow},
        {1e40, TypeTag::Single, CodecError::Overflow},
        {1e300, TypeTag::Currency, CodecError::Overflow},
        {QDate(9999, 1, 1), TypeTag::MinuteDate, CodecError::Overflow},
    };
    for (const auto& c : cases) {
        const auto field = PackField(c.value, c.tag, 1);
        ASSERT_FALSE(field.ok()) << c.value.toString().toStdString() << " tag " << int(c.tag);
        EXPECT_EQ(field.error(), c.error)
            << c.value.toString().toStdString() << " tag " << int(c.tag);
    }
}

TEST(PackField, TextLengths)
{
    // Up to 254 the length takes one byte. From 255 on, FF announces a two-byte length, low byte
    // first: 300 is 0x012C, so FF 2C 01. Texts longer than 65000 characters are cut, so 70000
    // gives the same prefix as 65000, FF E8 FD.
    struct Case {
        int length;
        const char* prefix; // number, tag and length bytes
    } cases[] = {
        {1, "02 0A 01"},         {254, "02 0A FE"},         {255, "02 0A FF FF 00"},
        {300, "02 0A FF 2C 01"}, {65000, "02 0A FF E8 FD"}, {70000, "02 0A FF E8 FD"},
    };
    for (const auto& c : cases) {
        const ByteString field = Pack(Repeat(u'x', c.length), TypeTag::Text, 2);
        const ByteString prefix = Hex(c.prefix);
        // The checks below measure from the end of the prefix, so they would mean nothing after a
        // mismatch here.
        ASSERT_EQ(ToHex(field.substr(0, prefix.size())), c.prefix) << c.length;
        // With 70000 characters the field holds 5 prefix bytes and 65000 characters; the rest is
        // dropped without an error.
        EXPECT_EQ(field.size(), prefix.size() + std::min(c.length, MaxTextLength)) << c.length;
        EXPECT_EQ(field.find_first_not_of('x', prefix.size()), ByteString::npos);
    }
}

// A payload packed whole reads back slot for slot; empty values leave their slots empty, and
// the first value that cannot be packed fails the whole payload.
TEST(PackPayload, RoundTripsAndFailures)
{
    const QDateTime base = MakeDateTime(MinuteBaseDate);
    using T = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        // The index of a value is its field number, and the type at the same index is its tag.
        // Spare types are allowed, but a value without a type fails the payload.
        std::vector<QVariant> values;
        T types;
        // Three states: nothing for a payload that must fail, an empty list for one that packs to
        // no bytes, and otherwise the slot texts expected after reading.
        std::optional<std::vector<QString>> readBack; // nothing: packing fails
        // Looked at only in rows without readBack; the others leave the default standing.
        CodecError error = CodecError::InvalidArgument;
    } cases[] = {
        {"record of every common kind",
         {1, false, QStringLiteral("Subject"), QStringLiteral("two\nlines"), base.addSecs(90 * 60),
          0},
         T{TypeTag::Byte, TypeTag::Boolean, TypeTag::Text, TypeTag::Memo, TypeTag::MinuteDate,
           TypeTag::Long},
         std::vector<QString>{"1", "False", "Subject", "two\nlines", "1992-01-01 01:30:00", "0"}},
        {"empty values in between",
         {2, QVariant(), QString(), QStringLiteral("x")},
         T{TypeTag::Byte, TypeTag::Boolean, TypeTag::Text, TypeTag::Text},
         std::vector<QString>{"2", "", "", "x"}},
        {"more types than values", {5}, T{TypeTag::Byte, TypeTag::Text}, std::vector<QString>{"5"}},
        {"no values", {}, T{TypeTag::Byte}, std::vector<QString>{}},
        {"a byte out of range", {1, 256}, T{TypeTag::Byte, TypeTag::Byte}, std::nullopt},
        {"a flag that is none",
         {1, QStringLiteral("maybe")},
         T{TypeTag::Byte, TypeTag::Boolean},
         std::nullopt,
         CodecError::TypeMismatch},
        {"more values than types", {1, 2}, T{TypeTag::Byte}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CodecResult<ByteString> payload = PackPayload(c.values, c.types);
        if (!c.readBack) {
            ASSERT_FALSE(payload.ok());
            EXPECT_EQ(payload.error(), c.error);
            continue;
        }
        ASSERT_TRUE(payload.ok()) << CodecErrorName(payload.error());
        ByteString expected;
        // Packing the values one by one, each with its index as number, must give the same bytes:
        // a payload is its fields joined, with no header or separator.
        for (std::size_t i = 0; i < c.values.size(); ++i)
            expected += Pack(c.values[i], c.types[i], static_cast<std::uint8_t>(i));
        EXPECT_EQ(ToHex(payload.value()), ToHex(expected));
        // Sized beforehand, so that values which wrote no field still have a slot to read back as
        // empty text.
        std::vector<QVariant> read(c.values.size());
        // An empty payload makes UnpackRecord return 0, which the assertion below would take for a
        // failure, so this case ends here.
        if (c.readBack->empty()) {
            EXPECT_TRUE(payload.value().empty());
            continue;
        }
        ASSERT_GT(UnpackRecord(read, payload.value(), false), 0);
        for (std::size_t i = 0; i < c.readBack->size(); ++i)
            EXPECT_EQ(SlotString(read, i), (*c.readBack)[i]) << i;
    }
    // 256 values would need the numbers 0 to 255, one more than a payload takes, although each
    // value and type is fine by itself.
    EXPECT_EQ(PackPayload(std::vector<QVariant>(256, 1), T(256, TypeTag::Byte)).error(),
              CodecError::InvalidArgument);
}

TEST(UnpackRecord, LongTextsReadBackWhole)
{
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += QChar(u'a' + i % 26);
    const ByteString payload = Pack(7, TypeTag::Long, 1) + Pack(text, TypeTag::Memo, 2) +
                               Pack(QStringLiteral("after"), TypeTag::Text, 3);

    std::vector<QVariant> slotTexts;
    // The result is the number of slots: the highest field number, 3, plus one for slot 0, which
    // has no field here.
    ASSERT_EQ(UnpackRecord(slotTexts, payload, false), 4);
    EXPECT_EQ(SlotString(slotTexts, 2), text);
    EXPECT_EQ(SlotString(slotTexts, 3), "after");

    const FieldInfo found = FindField(payload, 2);
    EXPECT_EQ(found.Tag, TypeTag::Memo);
    EXPECT_EQ(found.Length, 40000);
    // Position is the offset of the tag byte, counted from 0. The Long before it takes 6 bytes, 0
    // to 5, so field 2 has its number at 6 and its tag at 7.
    EXPECT_EQ(found.Position, 7);
    EXPECT_EQ(found.Value.toString(), text);
    EXPECT_EQ(FindField(payload, 3).Value.toString(), "after");

    // Cut to 65000 characters on the way in.
    const ByteString huge = Pack(Repeat(u'y', 70000), TypeTag::Text, 0);
    // The result is 4, not 1, although the payload has only field 0: slotTexts still has its four
    // slots from the call above and so counts as sized.
    ASSERT_EQ(UnpackRecord(slotTexts, huge, false), 4);
    EXPECT_EQ(SlotString(slotTexts, 0), Repeat(u'y', 65000));
}

TEST(UnpackRecord, SizedAndUnsizedSlotArrays)
{
    const ByteString payload =
        Pack(3, TypeTag::Byte, 0) + Pack(QStringLiteral("five"), TypeTag::Text, 5);

    // An array that comes in empty grows to the highest field number plus one, here 5 + 1, and
    // slots without a field stay without a value.
    std::vector<QVariant> unsized;
    ASSERT_EQ(UnpackRecord(unsized, payload, false), 6);
    ASSERT_EQ(unsized.size(), 6u);
    EXPECT_EQ(SlotString(unsized, 0), "3");
    for (std::size_t i = 1; i <= 4; ++i)
        EXPECT_FALSE(unsized[i].isValid()) << i; // no value
    EXPECT_EQ(SlotString(unsized, 5), "five");

    // An array that comes in with slots keeps its size, and the result is that size. Old contents
    // must not survive: slots without a field become empty texts, not slots without a value.
    std::vector<QVariant> sized(30, QVariant(QStringLiteral("stale")));
    ASSERT_EQ(UnpackRecord(sized, payload, false), 30);
    ASSERT_EQ(sized.size(), 30u);
    EXPECT_EQ(SlotString(sized, 0), "3");
    EXPECT_EQ(SlotString(sized, 5), "five");
    for (std::size_t i : {1u, 4u, 6u, 29u}) {
        EXPECT_TRUE(sized[i].isValid()) << i;
        EXPECT_EQ(SlotString(sized, i), "") << i;
    }
}

TEST(UnpackRecord, PayloadsWithoutFields)
{
    const std::vector<QVariant> filled{QStringLiteral("a"), QStringLiteral("b")};

    std::vector<QVariant> slotTexts = filled;
    // An empty payload returns before the slots are cleared, unlike the payloads below, which also
    // return 0 but leave empty texts behind.
    EXPECT_EQ(UnpackRecord(slotTexts, "", false), 0);
    EXPECT_EQ(slotTexts, filled); // untouched

    // Two leading blanks mark the whole payload as blank: in the third one the bytes after them
    // would form a Byte field, yet they are not read. The last is a lone number byte without a
    // tag.
    for (const ByteString& blankish : {ByteString("  "), ByteString("            "),
                                       ByteString("  \x01\x02\x05"), ByteString("\x07")}) {
        slotTexts = filled;
        EXPECT_EQ(UnpackRecord(slotTexts, blankish, false), 0) << ToHex(blankish);
        EXPECT_EQ(slotTexts, std::vector<QVariant>(2, QVariant(QStringLiteral(""))))
            << ToHex(blankish);

        std::vector<QVariant> unsized;
        // With no slots to clear and no fields to store, the array must not grow.
        EXPECT_EQ(UnpackRecord(unsized, blankish, false), 0);
        EXPECT_TRUE(unsized.empty());
    }
}

TEST(UnpackRecord, UnreadablePayloadKeepsEarlierFields)
{
    // Two sound fields come before the damage, so each case shows what was stored before reading
    // stopped.
    const ByteString good =
        Pack(QStringLiteral("one"), TypeTag::Text, 1) + Pack(7, TypeTag::Long, 2);
    // Each tail breaks another rule: a Long with 2 of its 4 bytes, a text claiming 5 characters
    // with 2 left, a long length with 1 of its 2 bytes, a number without a tag, and a field
    // numbered past the last slot. The Long 00 00 00 80, -2147483648, is complete but counts as
    // unreadable.
    struct Case {
        const char* name;
        ByteString payload;
    } cases[] = {
        {"last field cut short", good + Hex("03 04 01 02")},
        {"text runs past the end", good + Hex("03 0A 05 61 62")},
        {"long length cut", good + Hex("03 0A FF 10")},
        {"missing tag byte", good + Hex("03")},
        {"field beyond the bounds", good + Pack(1, TypeTag::Byte, 40)},
        {"most negative Long", good + Hex("03 04 00 00 00 80")},
    };
    for (const auto& c : cases) {
        // 30 slots put field 40 out of bounds; an array that came in empty would have grown
        // instead.
        std::vector<QVariant> slotTexts(30);
        // A result of 0 therefore does not mean that the slots were left alone: fields read before
        // the damage stay in them.
        EXPECT_EQ(UnpackRecord(slotTexts, c.payload, false), 0) << c.name;
        EXPECT_EQ(SlotString(slotTexts, 1), "one") << c.name;
        EXPECT_EQ(SlotString(slotTexts, 2), "7") << c.name;
        EXPECT_EQ(SlotString(slotTexts, 3), "") << c.name;
    }
}

TEST(UnpackRecord, SlotTexts)
{
    const QDateTime base = MakeDateTime(MinuteBaseDate);
    // Slots show values as text. A Boolean is "True" for a byte of 07 as well as 01, and a Date or
    // Time is its day number, so 18:00 on 2000-01-01 reads 36526.75. A Single is printed with the
    // digits of its widened value. The minute count FF FF FF FF is -1, one minute before the base
    // date.
    struct Case {
        ByteString field;
        const char* text;
    } cases[] = {
        {Hex("00 01 01"), "True"},
        {Hex("00 01 07"), "True"},
        {Hex("00 01 00"), "False"},
        {Hex("00 02 C8"), "200"},
        {Hex("00 03 FF FF"), "-1"},
        {Hex("00 04 70 11 01 00"), "70000"},
        {Hex("00 05 68 C5 FF FF FF FF FF FF"), "-1.5"},
        {Hex("00 06 AB AA AA 3E"), "0.333333343267441"},
        {Hex("00 07 00 00 00 00 00 00 04 C0"), "-2.5"},
        {Pack(MakeDateTime(QDate(2000, 1, 1), QTime(18, 0)), TypeTag::Date, 0), "36526.75"},
        {Hex("00 16 00 00 80 3E"), "0.25"},
        {Pack(base.addSecs(90 * 60), TypeTag::MinuteDate, 0), "1992-01-01 01:30:00"},
        {Hex("00 19 FF FF FF FF"), "1991-12-31 23:59:00"},
        {Hex("00 0A 00"), ""},
        {Hex("00 0C 02 80 41"), "\xE2\x82\xAC"
                                "A"},
    };
    for (const auto& c : cases) {
        std::vector<QVariant> slotTexts;
        ASSERT_EQ(UnpackRecord(slotTexts, c.field, false), 1) << ToHex(c.field);
        // The type is checked apart from the text, because toString() would also turn a stored
        // number into the same characters.
        EXPECT_EQ(slotTexts[0].typeId(), QMetaType::QString);
        EXPECT_EQ(SlotString(slotTexts, 0), QString::fromUtf8(c.text)) << ToHex(c.field);
    }
}

TEST(UnpackRecord, UnknownTagsCarryNoValueBytes)
{
    // Field 1 with tag 9 is read as the empty text and field 2 starts right after its tag.
    const ByteString payload = Hex("01 09") + Pack(200, TypeTag::Byte, 2);
    std::vector<QVariant> slotTexts;
    ASSERT_EQ(UnpackRecord(slotTexts, payload, false), 3);
    EXPECT_FALSE(slotTexts[0].isValid());
    EXPECT_EQ(SlotString(slotTexts, 1), "");
    // Slot 1 is empty but valid, since its field was there; slot 0 had no field and has no value.
    // That is the only way to tell the two apart in an array that came in empty.
    EXPECT_TRUE(slotTexts[1].isValid());
    EXPECT_EQ(SlotString(slotTexts, 2), "200");
}

TEST(UnpackRecord, DuplicatesAndSequentialMode)
{
    // With the same number twice, the later field overwrites the earlier one, and the slot count
    // is still 4 + 1.
    const ByteString twice = Pack(QStringLiteral("first"), TypeTag::Text, 4) +
                             Pack(QStringLiteral("second"), TypeTag::Text, 4);
    std::vector<QVariant> slotTexts;
    ASSERT_EQ(UnpackRecord(slotTexts, twice, false), 5);
    EXPECT_EQ(SlotString(slotTexts, 4), "second");

    const ByteString sevens = Pack(QStringLiteral("a"), TypeTag::Text, 7) +
                              Pack(QStringLiteral("b"), TypeTag::Text, 7) +
                              Pack(12, TypeTag::Long, 7);
    // In sequential mode the field numbers are ignored: the three fields numbered 7 fill slots 0,
    // 1 and 2 in the order they come, and the result is 3.
    std::vector<QVariant> sequential;
    ASSERT_EQ(UnpackRecord(sequential, sevens, true), 3);
    EXPECT_EQ(SlotString(sequential, 0), "a");
    EXPECT_EQ(SlotString(sequential, 1), "b");
    EXPECT_EQ(SlotString(sequential, 2), "12");

    // The third field finds no slot in a sized array, so the result is 0, with the first two
    // already stored.
    std::vector<QVariant> tooSmall(2);
    EXPECT_EQ(UnpackRecord(tooSmall, sevens, true), 0);
    EXPECT_EQ(SlotString(tooSmall, 1), "b");

    // Numbers that do not ascend never shrink an unsized array.
    const ByteString descending = Pack(QStringLiteral("high"), TypeTag::Text, 9) +
                                  Pack(QStringLiteral("low"), TypeTag::Text, 2);
    std::vector<QVariant> grown;
    // Field 9 grows the array to 10 slots, and field 2 after it must neither cut it to 3 nor lose
    // slot 9.
    ASSERT_EQ(UnpackRecord(grown, descending, false), 10);
    EXPECT_EQ(SlotString(grown, 9), "high");
    EXPECT_EQ(SlotString(grown, 2), "low");
}

TEST(FindField, FoundFields)
{
    const ByteString payload = Pack(3, TypeTag::Byte, 0) + Pack(true, TypeTag::Boolean, 1) +
                               Pack(QTime(6, 0), TypeTag::Time, 2) +
                               Pack(QStringLiteral("memo"), TypeTag::Memo, 3) +
                               Pack(QVariant::fromValue(Currency{25}), TypeTag::Currency, 4);
    struct Case {
        std::uint8_t number;
        std::uint8_t tag;
        // Length counts the value alone, without the length byte of a text: "memo" is 4, although
        // its field takes 7 bytes and puts the tag of field 4 at 13 + 7 = 20.
        qint64 length;
        qint64 position;
        // Unlike the slot texts of UnpackRecord, a Boolean comes back here as the number 1 or 0,
        // not as "True" or "False".
        const char* value;
    } cases[] = {
        {0, TypeTag::Byte, 1, 1, "3"},     {1, TypeTag::Boolean, 1, 4, "1"},
        {2, TypeTag::Time, 4, 7, "0.25"}, // a Time field is 6 bytes; the next one is found
        {3, TypeTag::Memo, 4, 13, "memo"}, {4, TypeTag::Currency, 8, 20, "0.0025"},
    };
    for (const auto& c : cases) {
        const FieldInfo info = FindField(payload, c.number);
        EXPECT_EQ(info.Tag, c.tag) << int(c.number);
        EXPECT_EQ(info.Length, c.length) << int(c.number);
        EXPECT_EQ(info.Position, c.position) << int(c.number);
        EXPECT_EQ(info.Value.toString(), c.value) << int(c.number);
    }
    EXPECT_EQ(FindField(Pack(false, TypeTag::Boolean, 1), 1).Value.toString(), "0");

    // Tag 9 is unknown and has no value bytes, so the next field must start right after it, at 06;
    // otherwise field 6 would not be found below.
    const FieldInfo unknown = FindField(Hex("05 09 06 02 01"), 5);
    EXPECT_EQ(unknown.Tag, 9);
    EXPECT_EQ(unknown.Length, 0);
    EXPECT_EQ(unknown.Position, 1);
    EXPECT_EQ(unknown.Value.toString(), "");
    EXPECT_EQ(FindField(Hex("05 09 06 02 01"), 6).Value.toString(), "1");
}

TEST(FindField, MissingAndUnreadable)
{
    const ByteString payload =
        Pack(QStringLiteral("one"), TypeTag::Text, 1) + Pack(7, TypeTag::Long, 2);
    // Which failure is reported depends on where the walk breaks. A field that is not wanted and
    // runs past the end just ends the search as not found. A wanted value that is cut short or
    // cannot be read is unreadable, and so is a missing tag or length byte, whichever field was
    // asked for.
    struct Case {
        const char* name;
        ByteString payload;
        std::uint8_t number;
        std::uint8_t tag;
    } cases[] = {
        {"missing", payload, 9, FieldNotFoundTag},
        {"wanted value cut short", payload + Hex("03 04 01 02"), 3, UnreadablePayloadTag},
        {"other field cut short", payload + Hex("03 04 01 02"), 9, FieldNotFoundTag},
        {"text of another field past the end", payload + Hex("03 0A 09 41"), 9, FieldNotFoundTag},
        {"missing tag byte", payload + Hex("03"), 9, UnreadablePayloadTag},
        {"missing length byte", payload + Hex("03 0A"), 9, UnreadablePayloadTag},
        {"missing long length", payload + Hex("03 0C FF 01"), 9, UnreadablePayloadTag},
        {"one byte", Hex("01"), 1, UnreadablePayloadTag},
        {"value cannot be read", payload + Hex("03 04 00 00 00 80"), 3, UnreadablePayloadTag},
    };
    for (const auto& c : cases) {
        const FieldInfo info = FindField(c.payload, c.number);
        EXPECT_EQ(info.Tag, c.tag) << c.name;
        EXPECT_EQ(info.Position, 0) << c.name;
        EXPECT_EQ(info.Length, 0) << c.name;
        // After a failed search the value is a valid empty text, so only the tag tells a failure
        // from a field that was found empty.
        EXPECT_TRUE(info.Value.isValid()) << c.name;
        EXPECT_EQ(info.Value.toString(), "") << c.name;
    }

    // No bytes, or a single zero byte, count as no payload: there is no value at all and the tag
    // is 0. Another lone byte, such as 01 above, is unreadable instead.
    for (const ByteString& nothing : {ByteString(), ByteString(1, '\0')}) {
        const FieldInfo info = FindField(nothing, 0);
        EXPECT_FALSE(info.Value.isValid());
        EXPECT_EQ(info.Tag, 0);
        EXPECT_EQ(info.Position, 0);
    }

    // The cipher's blank filler is not special here: it reads as field 32 with tag 32.
    EXPECT_EQ(FindField("  ", 32).Tag, 32);
    // UnpackRecord treats the same two blanks as a payload without fields, so the two readers
    // differ here.
    EXPECT_EQ(FindField("  ", 1).Tag, FieldNotFoundTag);
}

TEST(ReplaceField, RewritesOneField)
{
    const ByteString head = Pack(QStringLiteral("head"), TypeTag::Text, 1);
    const ByteString tail =
        Pack(QStringLiteral("tail"), TypeTag::Text, 3) + Pack(9, TypeTag::Long, 4);
    const ByteString payload = head + Pack(5, TypeTag::Byte, 2) + tail;

    const auto byteChanged = ReplaceField(payload, 200, 2);
    ASSERT_TRUE(byteChanged.ok());
    ByteString expected = payload;
    // The value of a Byte field sits two bytes past its start, after number and tag. A replacement
    // of equal length changes that byte and nothing else.
    expected[head.size() + 2] = static_cast<char>(200);
    EXPECT_EQ(ToHex(byteChanged.value()), ToHex(expected));

    // 300 characters need the long length form, so the field grows in its prefix as well as its
    // text, and the fields after it must move along unharmed.
    const QString longer = QString(300, u'L');
    const auto textChanged = ReplaceField(payload, longer, 1);
    ASSERT_TRUE(textChanged.ok());
    EXPECT_EQ(textChanged.value(),
              Pack(longer, TypeTag::Text, 1) + Pack(5, TypeTag::Byte, 2) + tail);
    // And back from the long length form to the short one.
    EXPECT_EQ(ReplaceField(textChanged.value(), QStringLiteral("head"), 1).value(), payload);

    // An empty text or a null value packs to nothing, so replacing with it takes the whole field
    // out, number and tag included. Fields on both sides keep their bytes, also when the last one
    // goes.
    const auto removed = ReplaceField(payload, QStringLiteral(""), 3);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed.value(), head + Pack(5, TypeTag::Byte, 2) + Pack(9, TypeTag::Long, 4));
    EXPECT_EQ(ReplaceField(payload, QVariant(), 4).value(),
              head + Pack(5, TypeTag::Byte, 2) + Pack(QStringLiteral("tail"), TypeTag::Text, 3));
}

TEST(ReplaceField, Failures)
{
    // The new value is converted to the tag already in the payload: 300 does not fit the Byte in
    // field 2, and "x" is no number for the Long in field 4. A missing field is an error, not an
    // addition.
    const ByteString payload = Pack(5, TypeTag::Byte, 2) + Pack(9, TypeTag::Long, 4);
    EXPECT_EQ(ReplaceField(payload, 1, 3).error(), CodecError::InvalidArgument); // missing
    EXPECT_EQ(ReplaceField("", 1, 3).error(), CodecError::InvalidArgument);
    // Field 7 has its number but no tag, so there is no type to convert the new value to.
    EXPECT_EQ(ReplaceField(payload + Hex("07"), 1, 7).error(), CodecError::InvalidArgument);
    EXPECT_EQ(ReplaceField(payload, 300, 2).error(), CodecError::InvalidArgument);
    EXPECT_EQ(ReplaceField(payload, QStringLiteral("x"), 4).error(), CodecError::TypeMismatch);
    // A number byte 255 in a damaged payload is never rewritten as a tagged value.
    EXPECT_EQ(ReplaceField(Hex("FF 02 05"), 6, 255).error(), CodecError::InvalidArgument);
}

TEST(DecodeTypedValue, Values)
{
    EXPECT_FALSE(DecodeTypedValue("", TypeTag::Text).isValid());
    EXPECT_FALSE(DecodeTypedValue("", TypeTag::Long).isValid());
    EXPECT_EQ(DecodeTypedValue(Hex("41 80"), TypeTag::Text),
              QVariant(QString::fromUtf8("A\xE2\x82\xAC")));
    // Booleans decode to the numbers 0 and 1, and another byte gives no value, whereas
    // UnpackRecord reads 07 as "True".
    EXPECT_EQ(DecodeTypedValue(Hex("00"), TypeTag::Boolean), QVariant(0));
    EXPECT_EQ(DecodeTypedValue(Hex("01"), TypeTag::Boolean), QVariant(1));
    EXPECT_FALSE(DecodeTypedValue(Hex("02"), TypeTag::Boolean).isValid());
    EXPECT_EQ(DecodeTypedValue(Hex("C8"), TypeTag::Byte), QVariant(200));
    EXPECT_EQ(DecodeTypedValue(Hex("FF FF"), TypeTag::Integer), QVariant(-1));
    EXPECT_EQ(DecodeTypedValue(Hex("FF FF"), TypeTag::Long), QVariant(-1)); // 1 to 4 bytes
    // Too many bytes for a Long give 0, but the most negative Long gives no value, so a caller
    // cannot treat the two alike.
    EXPECT_EQ(DecodeTypedValue(Hex("01 02 03 04 05"), TypeTag::Long), QVariant(0));
    EXPECT_FALSE(DecodeTypedValue(Hex("00 00 00 80"), TypeTag::Long).isValid());
    EXPECT_EQ(DecodeTypedValue(Hex("68 C5 FF FF FF FF FF FF"), TypeTag::Currency),
              QVariant::fromValue(Currency{-15000}));
    // A Currency needs its 8 bytes; with 2 of them the result is a zero amount, not a missing
    // value.
    EXPECT_EQ(DecodeTypedValue(Hex("68 C5"), TypeTag::Currency), QVariant::fromValue(Currency{}));
    // The byte count, not the tag, decides the float form.
    EXPECT_EQ(DecodeTypedValue(Hex("00 00 80 3E"), TypeTag::Double), QVariant(0.25));
    EXPECT_EQ(DecodeTypedValue(Hex("00 00 00 00 00 00 F8 3F"), TypeTag::Single), QVariant(1.5));
    // Three bytes are neither a 4-byte nor an 8-byte float, so there is no value.
    EXPECT_FALSE(DecodeTypedValue(Hex("00 00 80"), TypeTag::Single).isValid());
    EXPECT_EQ(DecodeTypedValue(Hex("5A 00 00 00"), TypeTag::MinuteDate),
              QVariant(MakeDateTime(MinuteBaseDate, QTime(1, 30))));
    EXPECT_FALSE(DecodeTypedValue(Hex("00 00 00 80"), TypeTag::MinuteDate).isValid());
    EXPECT_FALSE(DecodeTypedValue(Hex("01"), 9).isValid());
}

TEST(DecodeTaggedValue, ColumnsOfSingleValues)
{
    // A tagged value starts at its tag, with no field number before it. A tag alone, without value
    // bytes, gives no value, as does an empty string.
    EXPECT_FALSE(DecodeTaggedValue("").isValid());
    EXPECT_FALSE(DecodeTaggedValue(Hex("04")).isValid());
    EXPECT_EQ(DecodeTaggedValue(Pack(200, TypeTag::Byte, TaggedValueNumber)), QVariant(200));
    EXPECT_EQ(DecodeTaggedValue(Pack(-70000, TypeTag::Long, TaggedValueNumber)), QVariant(-70000));
    EXPECT_EQ(DecodeTaggedValue(
                  Pack(QVariant::fromValue(Currency{123}), TypeTag::Currency, TaggedValueNumber)),
              QVariant::fromValue(Currency{123}));
}

TEST(IsPrivatePayload, BySection)
{
    // Field 1 is the one that decides. The third payload leaves it out, which must count as not
    // private.
    const ByteString privateFlag = Pack(3, TypeTag::Byte, 0) + Pack(true, TypeTag::Boolean, 1);
    const ByteString publicFlag = Pack(3, TypeTag::Byte, 0) + Pack(false, TypeTag::Boolean, 1);
    const ByteString noFlag =
        Pack(3, TypeTag::Byte, 0) + Pack(QStringLiteral("x"), TypeTag::Text, 2);
    // In these sections the flag in the payload decides, and a missing flag or an empty payload
    // means not private.
    for (int section : {11, 12, 14, 15, 16, 17, 20, 21, 22}) {
        EXPECT_TRUE(IsPrivatePayload(privateFlag, section)) << section;
        EXPECT_FALSE(IsPrivatePayload(publicFlag, section)) << section;
        EXPECT_FALSE(IsPrivatePayload(noFlag, section)) << section;
        EXPECT_FALSE(IsPrivatePayload("", section)) << section;
    }
    // Section 13 is private whatever the payload holds, even when it is empty.
    EXPECT_TRUE(IsPrivatePayload(noFlag, 13));
    EXPECT_TRUE(IsPrivatePayload("", 13));
    // Outside these sections the answer is false even with the flag set, so the section is weighed
    // before the payload.
    for (int section : {0, 1, 2, 9, 10, 18, 19, 23})
        EXPECT_FALSE(IsPrivatePayload(privateFlag, section)) << section;
}

TEST(IsFlagTrue, NegativeIsTrue)
{
    // Only negative numbers count as true. The 1 that DecodeTypedValue gives for a true Boolean is
    // false here, so the two forms cannot be exchanged.
    EXPECT_TRUE(IsFlagTrue(-1));
    EXPECT_TRUE(IsFlagTrue(-2));
    EXPECT_FALSE(IsFlagTrue(0));
    EXPECT_FALSE(IsFlagTrue(1));
}

// Packing lets go of no text unwiped: neither a buffer outgrown on the way, which held the fields
// packed so far, nor a copy of the packed bytes handed out in their place.
TEST(PackPayload, LetsGoOfNoTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    std::vector<QVariant> values;
    std::vector<std::uint8_t> types;
    // Twelve texts of more than 300 characters make the payload outgrow its buffer on the way, and
    // each starts with the marker that the watch looks for.
    for (int i = 0; i < 12; ++i) {
        values.emplace_back(QStringLiteral("zWpRpack") + QString::number(i) +
                            QString(300, QChar(u'\u00fc')));
        types.push_back(TypeTag::Memo);
    }
    const std::vector<std::pair<const char*, std::function<ByteString()>>> packers = {
        {"every field", [&] { return PackPayload(values, types).valueOr({}); }},
        {"one field", [&] { return PackField(values[0], TypeTag::Memo, 1).valueOr({}); }},
    };
    for (const auto& [name, pack] : packers) {
        SCOPED_TRACE(name);
        // The watch starts after the source texts are built and they live on past its end, so what
        // it finds was let go during packing.
        kvtest::FreedTextWatch watch("zWpRpack");
        ByteString packed = pack();
        EXPECT_FALSE(packed.empty());
        // The result still holds the marker, and wiping it is the caller's task, not that of the
        // packing code.
        WipeString(packed);
        EXPECT_EQ(watch.Stop(), std::vector<std::string>());
    }
}
