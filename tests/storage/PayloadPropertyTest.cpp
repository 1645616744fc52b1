// Randomised checks of the payload codec: what is packed reads back through the slot texts,
// and no byte string, however damaged, makes the decoder read outside it.
#include "platform/DateTime.h"
#include "storage/Encodings.h"
#include "storage/PayloadCodec.h"
#include "storage/ValueConvert.h"
#include "support/TestSupport.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

using namespace kv;
using kvtest::ToHex;

namespace {

// Record picks from these tags with equal chance. A tag added here also needs a case in
// Generator::Value, whose default gives an invalid QVariant, and one in ExpectReadsBack, whose
// switch would otherwise skip the value check.
constexpr std::uint8_t kTags[] = {TypeTag::Boolean, TypeTag::Byte,     TypeTag::Integer,
                                  TypeTag::Long,    TypeTag::Currency, TypeTag::Single,
                                  TypeTag::Double,  TypeTag::Date,     TypeTag::Text,
                                  TypeTag::Memo,    TypeTag::Time,     TypeTag::MinuteDate};

// A drawn field beside its encoding: value is what reading must give back, bytes is what PackField
// returned. The field number is the first byte, and the value of a Single starts at offset 2.
struct PackedField {
    std::uint8_t number;
    std::uint8_t tag;
    QVariant value;
    ByteString bytes;
};

// Draws come from one seeded engine, so a failing round repeats on the next run. Adding or
// reordering a draw shifts every later one, and another standard library may turn the same seed
// into other records, as the distributions are not fixed by the standard.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    // Both bounds can be drawn, and low must not exceed high.
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    QString Text(int length)
    {
        QString text;
        text.reserve(length);
        for (int i = 0; i < length; ++i) {
            // Any byte but NUL, through the code page, so the bytes come back unchanged.
            text += QChar(ByteToChar(static_cast<unsigned char>(Int(1, 255))));
        }
        return text;
    }

    QDateTime Date(bool wholeMinutes)
    {
        // The latest day is 10 October 2071, so all dates lie after the OLE epoch of 30 December
        // 1899 and have positive serial numbers.
        const QDate day = QDate(1907, 7, 3).addDays(Int(0, 60000));
        const QTime time(Int(0, 23), Int(0, 59), wholeMinutes ? 0 : Int(0, 59));
        return MakeDateTime(day, time);
    }

    QVariant Value(std::uint8_t tag)
    {
        switch (tag) {
        case TypeTag::Boolean:
            return Int(0, 1) == 1;
        case TypeTag::Byte:
            return Int(0, 255);
        case TypeTag::Integer:
            return Int(-32768, 32767);
        case TypeTag::Long:
            return Int(-2147483647, 2147483647);
        case TypeTag::Currency:
            // The raw 64-bit amount stays within 2^62 on either side of zero, half of what qint64
            // can hold.
            return QVariant::fromValue(Currency{std::uniform_int_distribution<qint64>(
                -(qint64(1) << 62), qint64(1) << 62)(random_)});
        case TypeTag::Single:
            // The magnitude runs from 2^-90 to 2^121, inside the normal binary32 range, so nothing
            // overflows or turns to zero. The 30 fraction bits are more than the 23 that binary32
            // keeps, which is why ExpectReadsBack compares with the stored value and not with the
            // drawn one.
            return std::ldexp(1.0 + Int(0, 1 << 30) / double(1 << 30), Int(-90, 120)) *
                   (Int(0, 1) ? -1 : 1);
        // For example 123456789 with exponent 3 gives 123456.789, and the text of such a number
        // parses back to the same double.
        case TypeTag::Double:
            // At most 15 significant digits, like every number a user can type.
            return double(Int(-999999999, 999999999)) / std::pow(10.0, Int(0, 6));
        case TypeTag::Date:
            return Date(false);
        case TypeTag::Text:
        case TypeTag::Memo:
            // One text in four is long. The two ranges meet between 254 and 255, so both sides of
            // that length are drawn; an empty text is not.
            return Text(Int(0, 3) == 0 ? Int(255, 2000) : Int(1, 254));
        case TypeTag::Time:
            return QTime(Int(0, 23), Int(0, 59), Int(0, 59));
        case TypeTag::MinuteDate:
            return Date(true);
        default:
            return QVariant();
        }
    }

    // Numbers rise strictly, so no field occurs twice and the last one has the highest number. The
    // first pass always runs, so callers may use fields.back(). Twelve fields reach at most 3 + 11
    // * 20 = 223, which fits the one-byte number.
    std::vector<PackedField> Record()
    {
        std::vector<PackedField> fields;
        int number = Int(0, 3);
        const int count = Int(1, 12);
        for (int i = 0; i < count && number < 255; ++i) {
            PackedField f;
            f.number = static_cast<std::uint8_t>(number);
            f.tag = kTags[Int(0, std::size(kTags) - 1)];
            f.value = Value(f.tag);
            auto packed = PackField(f.value, f.tag, f.number);
            // EXPECT and not ASSERT, because an ASSERT can only return from a void function. After
            // a failed pack the field goes on with empty bytes.
            EXPECT_TRUE(packed.ok());
            f.bytes = packed.valueOr(ByteString());
            fields.push_back(f);
            number += Int(1, 20);
        }
        return fields;
    }

    // Handed out by reference, so raw draws made by a test and the draws of Record advance the
    // same sequence.
    std::mt19937_64& engine() { return random_; }

private:
    std::mt19937_64 random_;
};

// Fields follow each other with no header or separator, so the offset of a field is the sum of the
// sizes before it.
ByteString Join(const std::vector<PackedField>& fields)
{
    ByteString payload;
    for (const PackedField& f : fields)
        payload += f.bytes;
    return payload;
}

// Whether a slot text reads back as the packed value, by the readers' own parsers.
void ExpectReadsBack(const PackedField& f, const QString& text)
{
    const std::string context = "tag " + std::to_string(f.tag) + " text " + text.toStdString();
    switch (f.tag) {
    case TypeTag::Boolean:
        // Compared through ValueToBoolean, so the check does not depend on how the slot text
        // spells the two states.
        EXPECT_EQ(ValueToBoolean(text), f.value.toBool()) << context;
        break;
    case TypeTag::Byte:
    case TypeTag::Integer:
    case TypeTag::Long:
        EXPECT_EQ(text, QString::number(f.value.toInt())) << context;
        break;
    case TypeTag::Currency:
        EXPECT_EQ(ParseAmount(text), f.value.value<Currency>()) << context;
        break;
    case TypeTag::Single: {
        // The text holds the stored binary32 value to 15 digits.
        const double stored = TextToFloat(f.bytes.substr(2)).value();
        const auto parsed = ParseGeneralNumber(text);
        // This ASSERT leaves only ExpectReadsBack: the repacking check below is skipped for the
        // field, but the calling test goes on.
        ASSERT_TRUE(parsed) << context;
        // Rounding to 15 significant digits moves a value by at most 5e-15 of its size, so 1e-14
        // leaves room for the parse as well.
        EXPECT_NEAR(*parsed, stored, std::fabs(stored) * 1e-14) << context;
        break;
    }
    case TypeTag::Double:
        EXPECT_EQ(ParseGeneralNumber(text), f.value.toDouble()) << context;
        break;
    case TypeTag::Date: {
        const auto parsed = ParseGeneralNumber(text);
        ASSERT_TRUE(parsed) << context;
        // The text is a serial number, with whole days before the point and the time of day behind
        // it. It has to lead back to the drawn second exactly.
        EXPECT_EQ(FromOleDate(*parsed), f.value.toDateTime()) << context;
        break;
    }
    case TypeTag::Text:
    case TypeTag::Memo:
        EXPECT_EQ(text, f.value.toString()) << "tag " << int(f.tag);
        break;
    case TypeTag::Time: {
        const auto parsed = ParseGeneralNumber(text);
        ASSERT_TRUE(parsed) << context;
        // The text is a fraction of a day: 18:00 is 0.75, and 0.75 * 86400000 gives 64800000 ms.
        const int ms = f.value.toTime().msecsSinceStartOfDay();
        EXPECT_NEAR(*parsed * 86400000.0, ms, 10.0) << context; // binary32 keeps ~5 ms
        break;
    }
    case TypeTag::MinuteDate:
        EXPECT_EQ(ParseGeneralDate(text), f.value.toDateTime()) << context;
        break;
    }
    // Written again from its text, the field is the same bytes (a Single may come back one
    // unit lower: the encoder truncates and the 15-digit text can lie just below the value).
    const auto again = PackField(text, f.tag, f.number);
    ASSERT_TRUE(again.ok()) << context;
    if (f.tag == TypeTag::Single) {
        const double before = TextToFloat(f.bytes.substr(2)).value();
        const double after = TextToFloat(again.value().substr(2)).value();
        EXPECT_LE(std::fabs(after), std::fabs(before)) << context;
        // One unit in the last place of a binary32 is at most 2^-23 of the value, about 1.19e-7,
        // so this allows one step and not two.
        EXPECT_NEAR(after, before, std::fabs(before) * 1.2e-7) << context;
    } else if (f.tag != TypeTag::Date) {
        // A Date does not get this byte comparison; for it the check ends with the parsed value
        // above and a repack that succeeds.
        EXPECT_EQ(again.value(), f.bytes) << context;
    }
}

// The bytes in a heap block of exactly their size, so that AddressSanitizer sees any read
// past the end (a std::string's spare capacity would hide it).
class ExactBytes {
public:
    // Empty input still gets a block of one char, but size_ stays 0, so the view is empty with a
    // valid pointer. The bytes are copied; a view must not outlive this object.
    explicit ExactBytes(std::string_view bytes)
        : size_(bytes.size()), data_(new char[bytes.size() ? bytes.size() : 1])
    {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    std::string_view view() const { return std::string_view(data_.get(), size_); }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

// Runs the decoding functions over one input and asserts only what must hold for any bytes: sizes,
// counts and positions. A failed ASSERT returns from here alone, so the caller has to look at
// HasFatalFailure.
void DecodeEverything(std::string_view bytes, std::mt19937_64& random)
{
    const ExactBytes exact(bytes);
    const std::string_view payload = exact.view();

    std::vector<QVariant> unsized;
    const int count = UnpackRecord(unsized, payload, false);
    // A count of 0 reports a payload that could not be read to its end; otherwise it is the size
    // the vector grew to. Field numbers are one byte, so more than 256 slots cannot arise.
    ASSERT_TRUE(count == 0 || count == int(unsized.size()));
    ASSERT_LE(unsized.size(), 256u);

    // A vector that arrives with a size must keep it, even when the payload names field 30 or
    // higher. The last argument is drawn, so both of its settings meet a sized vector.
    std::vector<QVariant> sized(30);
    const int sizedCount = UnpackRecord(sized, payload, random() & 1);
    ASSERT_TRUE(sizedCount == 0 || sizedCount == 30);
    ASSERT_EQ(sized.size(), 30u);

    std::vector<QVariant> sequential;
    (void)UnpackRecord(sequential, payload, true);

    for (int n = 0; n < 4; ++n) {
        const auto number = static_cast<std::uint8_t>(random() % 256);
        const FieldInfo info = FindField(payload, number);
        ASSERT_LE(info.Position, qint64(payload.size()));
        // Position is the offset just behind the number byte, so a field that was found has at
        // least 1.
        if (info.Position > 0) {
            ASSERT_EQ(static_cast<unsigned char>(payload[info.Position - 1]), number);
            // With Position 1 and Length 4, for example, the payload must hold at least 6 bytes.
            ASSERT_LE(info.Position + 1 + info.Length, qint64(payload.size()));
            const auto replaced = ReplaceField(payload, QStringLiteral("1"), number);
            (void)replaced;
        }
    }
    (void)DecodeTaggedValue(payload);
    (void)IsPrivatePayload(payload, 12);
    // The first byte serves as the tag and the rest as the value; an empty payload has no byte to
    // take.
    if (!payload.empty())
        (void)DecodeTypedValue(payload.substr(1), static_cast<std::uint8_t>(payload[0]));
}

} // namespace

// Reads each record in three ways, into a growing vector, into a vector of 256 slots and field by
// field with FindField, and requires the same texts from all three.
TEST(PayloadProperties, PackedRecordsReadBack)
{
    Generator gen(0x6b656c76);
    for (int round = 0; round < 400; ++round) {
        const std::vector<PackedField> fields = gen.Record();
        const ByteString payload = Join(fields);

        std::vector<QVariant> slotTexts;
        const int count = UnpackRecord(slotTexts, payload, false);
        // Slots start at 0, so a highest field number of 9 means 10 slots.
        ASSERT_EQ(count, fields.back().number + 1) << ToHex(payload.substr(0, 64));

        std::vector<QVariant> sized(256);
        ASSERT_EQ(UnpackRecord(sized, payload, false), 256);

        // Expected FindField position. It starts at 1 because the number byte of the first field
        // comes first; if that field has 6 bytes, the second is expected at 7.
        std::size_t position = 1;
        std::size_t next = 0;
        for (std::size_t slot = 0; slot < slotTexts.size(); ++slot) {
            if (next < fields.size() && fields[next].number == slot) {
                const PackedField& f = fields[next];
                // Numbers and dates arrive as texts too, so the type is checked before toString
                // could convert something else.
                ASSERT_EQ(slotTexts[slot].typeId(), QMetaType::QString);
                const QString text = slotTexts[slot].toString();
                ExpectReadsBack(f, text);
                EXPECT_EQ(sized[slot].toString(), text);

                const FieldInfo info = FindField(payload, f.number);
                EXPECT_EQ(info.Tag, f.tag);
                EXPECT_EQ(info.Position, qint64(position));
                // FindField must give exactly 1 or 0 for a Boolean, so its value is not compared
                // with the slot text as for the other tags.
                if (f.tag == TypeTag::Boolean)
                    EXPECT_EQ(info.Value.toString(), f.value.toBool() ? "1" : "0");
                else
                    EXPECT_EQ(info.Value.toString(), text);
                position += f.bytes.size();
                ++next;
            } else {
                // A number the record skips leaves an invalid QVariant in the grown vector. In the
                // sized one toString yields an empty string for an invalid value and for an empty
                // text alike, so either passes.
                EXPECT_FALSE(slotTexts[slot].isValid()) << slot;
                EXPECT_EQ(sized[slot].toString(), "");
            }
        }
        // Catches fields that the walk over the slots never reached.
        EXPECT_EQ(next, fields.size());
    }
}

TEST(PayloadProperties, TruncatedPayloadsKeepWholeFields)
{
    Generator gen(42);
    for (int round = 0; round < 60; ++round) {
        const std::vector<PackedField> fields = gen.Record();
        const ByteString payload = Join(fields);
        std::vector<QVariant> full;
        ASSERT_GT(UnpackRecord(full, payload, false), 0);
        std::size_t boundary = 0;
        std::size_t whole = 0; // fields wholly inside the cut
        for (std::size_t cut = 2; cut < payload.size(); ++cut) {
            // Moves boundary to the end of the last field that fits in the cut. With fields of 6
            // and 8 bytes, cut 5 has no whole field, cut 6 ends on a boundary and gives 256, and
            // cut 7 gives 0 although the first slot is still filled.
            while (whole < fields.size() && boundary + fields[whole].bytes.size() <= cut)
                boundary += fields[whole++].bytes.size();
            const ExactBytes exact(std::string_view(payload).substr(0, cut));
            std::vector<QVariant> slotTexts(256);
            const int count = UnpackRecord(slotTexts, exact.view(), false);
            EXPECT_EQ(count, boundary == cut ? 256 : 0) << cut;
            for (std::size_t i = 0; i < whole; ++i)
                EXPECT_EQ(slotTexts[fields[i].number], full[fields[i].number]) << cut;
            if (boundary != cut) {
                // The index is in range: cut is smaller than the payload, so a cut off the
                // boundary always falls inside a field that is not yet counted.
                const FieldInfo info = FindField(exact.view(), fields[whole].number);
                EXPECT_EQ(info.Tag, UnreadablePayloadTag) << cut;
            }
        }
    }
}

TEST(PayloadProperties, DamagedBytesNeverBreakTheDecoder)
{
    Generator gen(7);
    auto& random = gen.engine();
    // Bytes biased towards the tags and length markers, so that damage reaches deep paths.
    const unsigned char interesting[] = {0,  1,  2,  3,  4,  5,  6,    7,    8,   9,
                                         10, 12, 22, 25, 32, 99, 0x80, 0xFE, 0xFF};
    // Half of the bytes come from the list above, the other half from the full range.
    auto randomByte = [&]() -> char {
        if (random() % 2)
            return static_cast<char>(interesting[random() % std::size(interesting)]);
        return static_cast<char>(random() % 256);
    };
    for (int round = 0; round < 20000; ++round) {
        ByteString bytes;
        switch (round % 3) {
        case 0: { // random bytes
            const std::size_t length = random() % 48;
            for (std::size_t i = 0; i < length; ++i)
                bytes.push_back(randomByte());
            break;
        }
        case 1: { // a valid record with a few bytes changed
            bytes = Join(gen.Record());
            // The limit is drawn again on each pass: the first change always happens, a fourth
            // never does.
            for (int k = 0; k < 1 + int(random() % 3) && !bytes.empty(); ++k)
                bytes[random() % bytes.size()] = randomByte();
            break;
        }
        default: { // a valid record cut anywhere, maybe with junk behind
            bytes = Join(gen.Record());
            // The modulus is size + 1, so both an empty string and the uncut record can come out.
            bytes.resize(random() % (bytes.size() + 1));
            if (random() % 2)
                bytes.push_back(randomByte());
            break;
        }
        }
        DecodeEverything(bytes, random);
        // Stops at the first input that broke an assertion and prints up to 80 of its bytes,
        // enough to rebuild a short case by hand.
        if (HasFatalFailure())
            FAIL() << "input " << ToHex(bytes.substr(0, 80));
    }
}

TEST(PayloadProperties, DecodersRunOnSeveralThreadsAtOnce)
{
    Generator gen(99);
    std::vector<ByteString> payloads;
    std::vector<std::vector<QVariant>> expected;
    for (int i = 0; i < 8; ++i) {
        payloads.push_back(Join(gen.Record()));
        expected.emplace_back();
        // The expected slots are decoded on one thread before the others start; from then on
        // payloads and expected are only read.
        ASSERT_GT(UnpackRecord(expected.back(), payloads.back(), false), 0);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                // The four threads start at payloads 0, 3, 6 and 1 and walk round all eight, so
                // the same payload is decoded by several threads.
                const std::size_t i = (t * 3 + round) % payloads.size();
                std::vector<QVariant> slotTexts;
                UnpackRecord(slotTexts, payloads[i], false);
                if (slotTexts != expected[i])
                    ++mismatches;
                const FieldInfo info = FindField(payloads[i], 0);
                // A record may have no field 0, which is fine here; only a payload reported as
                // unreadable counts as a mismatch.
                if (info.Tag == UnreadablePayloadTag)
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
