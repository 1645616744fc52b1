/*
 * Checks how a record is packed into bytes and read back through a table that ties field numbers
 * and type tags to its members. Two tables over one struct serve the tests: a full one, and a
 * short one with a required field. Packed and JoinParts build payloads field by field with the
 * general packer, as the expected output of PackFields or as input for UnpackFields. Several
 * reading tests preset members first, so that a member left alone can be told from one that was
 * reset. The last tests wipe, detach and compare records and collect their texts through the same
 * tables.
 */
#include "storage/RecordFields.h"

#include "platform/DateTime.h"
#include "storage/PayloadCodec.h"
#include "support/RecordFieldsCheck.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A record with a member of every kind a table maps.
struct Sample {
    // Optional, so that a value that does not fit a byte can read as absent and stay apart from a
    // stored 0.
    std::optional<std::uint8_t> Owner;
    bool Private = false;
    QString Subject;
    QDateTime Modified;
    QDate Paid;
    Currency Amount;
    std::int16_t Kind = 0;
    std::int32_t Minutes = 0;
    // The elements have field numbers of their own, 8 and 9, so one may be stored without the
    // other.
    std::array<QString, 2> Lines;
    // Raw bytes under the Text tag: 01 80 ff must come out as these three bytes, not as encoded
    // characters.
    ByteString Rule;
    QString Note;
    std::uint8_t Flags = 0;
};

// The numbers run from 0 to 12 without a gap, which makes 13 the first one beyond the table; a
// field added here moves that limit and the payload below that tests it.
constexpr auto SampleFields = Fields(
    Field{0, TypeTag::Byte, &Sample::Owner}, Field{1, TypeTag::Boolean, &Sample::Private},
    Field{2, TypeTag::Text, &Sample::Subject}, Field{3, TypeTag::MinuteDate, &Sample::Modified},
    Field{4, TypeTag::MinuteDate, &Sample::Paid}, Field{5, TypeTag::Currency, &Sample::Amount},
    Field{6, TypeTag::Integer, &Sample::Kind}, Field{7, TypeTag::Long, &Sample::Minutes},
    ElementField{8, TypeTag::Text, &Sample::Lines, 0},
    ElementField{9, TypeTag::Text, &Sample::Lines, 1}, Field{10, TypeTag::Text, &Sample::Rule},
    Field{11, TypeTag::Memo, &Sample::Note}, Field{12, TypeTag::Byte, &Sample::Flags});

// The same, where the kind must be there for the record to read.
constexpr auto StrictFields = Fields(Field{0, TypeTag::Byte, &Sample::Owner},
                                     Field{1, TypeTag::Integer, &Sample::Kind, FieldRule::Required},
                                     Field{2, TypeTag::Text, &Sample::Subject});

// A payload is its packed fields set one after another, with no count or separator between them,
// so plain joining gives a whole payload.
ByteString JoinParts(std::initializer_list<ByteString> parts)
{
    ByteString joined;
    for (const ByteString& part : parts)
        joined += part;
    return joined;
}

ByteString Packed(const QVariant& value, std::uint8_t tag, std::uint8_t number)
{
    // The result is taken unchecked, so callers must pass a value the tag can hold.
    return PackField(value, tag, number).value();
}

} // namespace

TEST(RecordFields, PacksTheBytesOfTheGeneralPacker)
{
    Sample s;
    s.Owner = 7;
    s.Private = true;
    s.Subject = QStringLiteral("Zürich ") + QString(300, QLatin1Char('x')); // a long length
    // Central European clocks skip from 02:00 to 03:00 on this day, so a detour through local time
    // could change the stored minutes.
    s.Modified = MakeDateTime(QDate(2024, 3, 31), QTime(2, 30));
    s.Paid = QDate(1850, 1, 1); // before the minute base
    s.Amount = Currency{-123456789};
    s.Kind = -2;
    s.Minutes = 2'000'000'000;
    s.Lines[1] = QStringLiteral("second");
    s.Rule = ByteString("\x01\x80\xff", 3);
    s.Note = QString(); // left out
    s.Flags = 255;
    // The parts stand in table order. Fields 8 and 11 have none because their texts are empty, and
    // Rule is spelled out as number 0a, tag 0a, length 3 and its three bytes.
    const ByteString expected = JoinParts({
        Packed(7, TypeTag::Byte, 0),
        Packed(true, TypeTag::Boolean, 1),
        Packed(s.Subject, TypeTag::Text, 2),
        Packed(s.Modified, TypeTag::MinuteDate, 3),
        Packed(MakeDateTime(s.Paid), TypeTag::MinuteDate, 4),
        Packed(QVariant::fromValue(s.Amount), TypeTag::Currency, 5),
        Packed(-2, TypeTag::Integer, 6),
        Packed(2'000'000'000, TypeTag::Long, 7),
        Packed(QStringLiteral("second"), TypeTag::Text, 9),
        ByteString("\x0a\x0a\x03\x01\x80\xff", 6),
        Packed(255, TypeTag::Byte, 12),
    });
    auto payload = PackFields(SampleFields, s);
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload.value(), expected);

    // Written out by hand: owner 7, private, subject "ab".
    Sample small;
    small.Owner = 7;
    small.Private = true;
    small.Subject = QStringLiteral("ab");
    // The strict table does not map Private, so that member adds no bytes. 00 02 07 is Owner, 01
    // 03 00 00 is the required Kind, written although it is 0, and 02 0a 02 starts Subject with
    // its length. The length 12 is passed because of the zero bytes, and "ab" is a literal of its
    // own because a and b would otherwise continue the hex escape.
    EXPECT_EQ(PackFields(StrictFields, small).value(),
              ByteString("\x00\x02\x07\x01\x03\x00\x00\x02\x0a\x02"
                         "ab",
                         12));
}

TEST(RecordFields, RefusesWhatTheFormCannotHold)
{
    Sample s;
    s.Paid = QDate(); // no day to store
    EXPECT_EQ(PackFields(SampleFields, s).error(), CodecError::OutOfRange);
    // Paid is made valid again so that the next error can only come from Modified.
    s.Paid = QDate(2000, 1, 1);
    // A signed 32-bit count of minutes spans about 4083 years on either side of its base.
    s.Modified = MakeDateTime(QDate(9999, 12, 31)); // beyond 32-bit minutes
    EXPECT_EQ(PackFields(SampleFields, s).error(), CodecError::Overflow);
    // An absent date-time is stored as day 0.
    s.Modified = QDateTime();
    Sample read;
    ASSERT_TRUE(UnpackFields(SampleFields, PackFields(SampleFields, s).value(), read));
    EXPECT_EQ(read.Modified, MakeDateTime(QDate(1899, 12, 30)));
}

TEST(RecordFields, ReadsEachFieldIntoItsMember)
{
    test::ExpectEveryFieldRoundTrips(SampleFields, Sample());
    // Fields the payload lacks read as "no value".
    Sample read;
    // Preset to show that a field missing from the payload clears its member instead of leaving
    // the old value.
    read.Note = QStringLiteral("old");
    ASSERT_TRUE(UnpackFields(SampleFields, Packed(QStringLiteral("x"), TypeTag::Text, 2), read));
    EXPECT_EQ(read.Subject, QStringLiteral("x"));
    EXPECT_FALSE(read.Owner.has_value());
    EXPECT_FALSE(read.Private);
    EXPECT_EQ(read.Modified, MakeDateTime(QDate(1899, 12, 30)));
    EXPECT_TRUE(read.Note.isEmpty());
}

TEST(RecordFields, ReadsValuesStoredUnderAnotherTagThroughTheirText)
{
    struct Case {
        const char* what;
        ByteString payload;
        std::optional<std::uint8_t> owner;
        bool isPrivate;
        QString subject;
        std::int16_t kind;
    };
    // What does not convert depends on the member: 300 is above 255, so the optional Owner becomes
    // empty, while 100000 is clamped to 32767 for Kind and 2.5 gives 0.
    const Case cases[] = {
        {"owner as a long", Packed(42, TypeTag::Long, 0), 42, false, {}, 0},
        {"owner out of byte range", Packed(300, TypeTag::Long, 0), std::nullopt, false, {}, 0},
        {"owner as a text", Packed(QStringLiteral("9"), TypeTag::Text, 0), 9, false, {}, 0},
        {"owner as a Boolean", Packed(true, TypeTag::Boolean, 0), std::nullopt, false, {}, 0},
        {"flag as a text",
         Packed(QStringLiteral("true"), TypeTag::Text, 1),
         std::nullopt,
         true,
         {},
         0},
        {"flag as a byte", Packed(1, TypeTag::Byte, 1), std::nullopt, true, {}, 0},
        {"subject as a number", Packed(-5, TypeTag::Long, 2), std::nullopt, false,
         QStringLiteral("-5"), 0},
        {"subject as a memo", Packed(QStringLiteral("m"), TypeTag::Memo, 2), std::nullopt, false,
         QStringLiteral("m"), 0},
        {"kind clamped", Packed(100000, TypeTag::Long, 6), std::nullopt, false, {}, 32767},
        {"kind as a fraction", Packed(2.5, TypeTag::Double, 6), std::nullopt, false, {}, 0},
        {"the later of two",
         JoinParts({Packed(QStringLiteral("a"), TypeTag::Text, 2),
                    Packed(QStringLiteral("b"), TypeTag::Text, 2)}),
         std::nullopt, false, QStringLiteral("b"), 0},
        {"unknown tag", ByteString("\x02\x09", 2), std::nullopt, false, {}, 0},
    };
    for (const Case& c : cases) {
        Sample read;
        // A value that cannot be used is no failure of the payload: the read succeeds and the
        // member gets its "no value".
        ASSERT_TRUE(UnpackFields(SampleFields, c.payload, read)) << c.what;
        EXPECT_EQ(read.Owner, c.owner) << c.what;
        EXPECT_EQ(read.Private, c.isPrivate) << c.what;
        EXPECT_EQ(read.Subject, c.subject) << c.what;
        EXPECT_EQ(read.Kind, c.kind) << c.what;
    }
}

TEST(RecordFields, UnreadablePayloadsLeaveTheRecordAsItWas)
{
    // A readable field in front of the broken part: if members were written while reading, Subject
    // would already be "ok" when the failure is met.
    const ByteString good = Packed(QStringLiteral("ok"), TypeTag::Text, 2);
    struct Case {
        const char* what;
        ByteString payload;
    };
    // Read low byte first, the long is -2147483648, the smallest 32-bit number, and the minute
    // date is one above it; both are refused although their bytes are complete.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", ByteString("\x02", 1)},
        {"the cipher's blanks", ByteString("  ")},
        {"a text cut short", good.substr(0, good.size() - 1)},
        {"a header cut short", good + ByteString("\x03", 1)},
        {"a number beyond the table", good + Packed(1, TypeTag::Byte, 13)},
        {"a long of no value", good + ByteString("\x07\x04\x00\x00\x00\x80", 6)},
        {"a minute date out of range", good + ByteString("\x03\x19\x01\x00\x00\x80", 6)},
    };
    for (const Case& c : cases) {
        Sample record;
        record.Subject = QStringLiteral("kept");
        record.Kind = 3;
        EXPECT_FALSE(UnpackFields(SampleFields, c.payload, record)) << c.what;
        EXPECT_EQ(record.Subject, QStringLiteral("kept")) << c.what;
        EXPECT_EQ(record.Kind, 3) << c.what;
    }

    // A required field that is missing or holds no whole number.
    Sample strict;
    strict.Subject = QStringLiteral("kept");
    EXPECT_FALSE(UnpackFields(StrictFields, good, strict));
    EXPECT_FALSE(
        UnpackFields(StrictFields, good + Packed(QStringLiteral("x"), TypeTag::Text, 1), strict));
    EXPECT_EQ(strict.Subject, QStringLiteral("kept"));
    // The payload has field 2 before field 1, so reading does not depend on table order.
    ASSERT_TRUE(UnpackFields(StrictFields, good + Packed(4, TypeTag::Integer, 1), strict));
    EXPECT_EQ(strict.Kind, 4);
    EXPECT_EQ(strict.Subject, QStringLiteral("ok"));
}

TEST(RecordFields, ReadsOnlyTheTableMembers)
{
    Sample record;
    record.Minutes = 77; // not in the strict table
    ASSERT_TRUE(UnpackFields(StrictFields, Packed(1, TypeTag::Integer, 1), record));
    EXPECT_EQ(record.Minutes, 77);
}

TEST(RecordFields, WipesEveryTextAndByteMember)
{
    test::ExpectEveryFieldOverwritten(SampleFields, Sample());
}

TEST(RecordFields, DetachedCopiesOwnTheirTexts)
{
    Sample record;
    test::FillEveryField(SampleFields, record);
    // A plain QString copy shares its buffer with the original, so zeroing that buffer in place
    // would wipe both records.
    Sample copy = DetachedFields(SampleFields, record);
    EXPECT_TRUE(SameFields(SampleFields, copy, record));
    ZeroFields(SampleFields, copy);
    // The numbers are 7919 times the field number (2 gives 15838, 9 gives 71271), so the text of
    // one field cannot pass for that of another.
    EXPECT_EQ(record.Subject, QStringLiteral("secret 15838 of field 2"));
    EXPECT_EQ(record.Lines[1], QStringLiteral("secret 71271 of field 9"));
    EXPECT_FALSE(SameFields(SampleFields, copy, record));
}

TEST(RecordFields, SearchTextsAreTheTextMembersInTableOrder)
{
    Sample record;
    record.Subject = QStringLiteral("s");
    record.Lines = {QStringLiteral("a"), QStringLiteral("b")};
    record.Note = QStringLiteral("n");
    EXPECT_EQ(FieldTexts(SampleFields, record),
              (std::vector<QString>{QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("b"),
                                    QStringLiteral("n")}));
}
