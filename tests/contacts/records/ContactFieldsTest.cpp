/*
 * Checks how a contact's field values are packed into a payload, decoded again and erased from
 * memory. The tests share one set of values in which each field is filled according to its
 * declared type, so a field that is lost or misplaced can be named. Erasing has two steps whose
 * order matters: the texts are first overwritten in place, where they can still be inspected, and
 * then the contact is emptied. The last test feeds in payloads whose stored type differs from the
 * field's, and payloads that must be refused.
 */
#include "contacts/records/ContactLayout.h"
#include "contacts/records/ContactRecord.h"
#include "platform/DateTime.h"
#include "storage/PayloadCodec.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Every one of the 74 fields with a value of its own, typed as a decoded contact types it.
ContactValues EveryFieldFilled()
{
    // Dates, bytes and texts are derived from the field's index, so two swapped fields would not
    // compare equal. With 74 fields the byte values run no higher than 100 + 73 = 173, which still
    // fits a byte.
    ContactValues values;
    for (int i = 0; i < ContactField::Count; ++i) {
        QVariant& value = values[static_cast<std::size_t>(i)];
        switch (ContactFieldType(i)) {
        case TypeTag::Boolean:
            value = true;
            break;
        case TypeTag::Byte:
            value = 100 + i;
            break;
        case TypeTag::MinuteDate:
            value = MakeDateTime(QDate(1960, 1, 1).addDays(i), QTime(0, 0));
            break;
        default:
            value = QStringLiteral("secret %1 of field ").arg(i * 7919) + ContactFieldName(i);
        }
    }
    return values;
}

bool AllZero(const QString& text)
{
    // True for an empty text as well, so a caller must check separately that there is something in
    // it.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() == 0; });
}

} // namespace

TEST(ContactFields, EveryFieldRoundTrips)
{
    const ContactValues values = EveryFieldFilled();
    auto payload = BuildContactPayload(values);
    ASSERT_TRUE(payload.ok());
    ContactValues read;
    ASSERT_TRUE(DecodeContactPayload(payload.value(), read));
    for (int i = 0; i < ContactField::Count; ++i)
        EXPECT_EQ(read[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)])
            << ContactFieldName(i).toStdString();
}

TEST(ContactFields, EveryTextIsOverwritten)
{
    Contact contact;
    contact.Values = EveryFieldFilled();
    // Joined at run time so that the text owns its buffer. A QStringLiteral alone points to
    // constant data, and writing to it would change a fresh copy instead.
    contact.FileAs = QStringLiteral("Doe, ") + QStringLiteral("Jane");
    contact.CategoryIds = QStringLiteral("3 ") + QStringLiteral("4");
    ZeroContactValues(contact.Values);
    int texts = 0;
    for (int i = 0; i < ContactField::Count; ++i) {
        const QVariant& value = contact.Values[static_cast<std::size_t>(i)];
        if (value.typeId() != QMetaType::QString)
            continue;
        ++texts;
        // Overwriting keeps type and length: the value is still a text and not empty, but each
        // character is 0.
        const QString text = value.toString();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(AllZero(text))
            << ContactFieldName(i).toStdString() << " still holds " << text.toStdString();
    }
    // 74 fields less these six. The count catches values that the type check above would silently
    // skip.
    EXPECT_EQ(texts, 68); // every field but owner, private, priority, the two dates, ComDisplay

    WipeContact(contact);
    for (const QVariant& value : contact.Values)
        EXPECT_FALSE(value.isValid());
    EXPECT_TRUE(contact.FileAs.isEmpty());
    EXPECT_TRUE(contact.CategoryIds.isEmpty());
}

TEST(ContactFields, DetachedCopiesKeepTheirTexts)
{
    Contact contact;
    contact.Values = EveryFieldFilled();
    contact.FileAs = QStringLiteral("Doe, ") + QStringLiteral("Jane");
    // Copies of a QString normally share one buffer, so overwriting the original in place could
    // blank an ordinary copy too. The detached copy is therefore made first and read after both
    // wiping steps.
    const Contact copy = DetachedContact(contact);
    ZeroContactValues(contact.Values);
    WipeContact(contact);
    // Spouse is field 34, so its text carries the number 34 * 7919 = 269246.
    EXPECT_EQ(copy.Values[ContactField::Spouse].toString(),
              QStringLiteral("secret %1 of field Spouse").arg(34 * 7919));
    EXPECT_EQ(copy.FileAs, QStringLiteral("Doe, Jane"));
}

TEST(ContactFields, ValuesStoredUnderAnotherTypeReadAsTheirFieldTakesThem)
{
    struct Case {
        const char* what;
        ByteString payload;
        int field;
        QVariant expected;
    };
    const auto packed = [](const QVariant& value, std::uint8_t tag, int field) {
        return PackField(value, tag, static_cast<std::uint8_t>(field)).value();
    };
    // Each payload holds a single field. A value that converts is accepted, such as the number 42
    // for a name; one that does not fit leaves the field unset, so owner 300 is not cut down to a
    // byte. The raw bytes need an explicit length because they contain a zero.
    const Case cases[] = {
        {"a name as a number", packed(42, TypeTag::Long, ContactField::FirstName),
         ContactField::FirstName, QVariant(QStringLiteral("42"))},
        {"the owner as a text", packed(QStringLiteral("7"), TypeTag::Text, ContactField::Owner),
         ContactField::Owner, QVariant(7)},
        {"the owner out of range", packed(300, TypeTag::Long, ContactField::Owner),
         ContactField::Owner, QVariant()},
        {"the private flag as a byte", packed(1, TypeTag::Byte, ContactField::Private),
         ContactField::Private, QVariant(true)},
        {"a birthday as a date text",
         packed(QStringLiteral("1970-05-06"), TypeTag::Text, ContactField::Birthday),
         ContactField::Birthday, QVariant(MakeDateTime(QDate(1970, 5, 6)))},
        {"an empty text", ByteString("\x04\x0a\x00", 3), ContactField::FirstName, QVariant()},
        {"notes as a text", packed(QStringLiteral("n"), TypeTag::Text, ContactField::Notes),
         ContactField::Notes, QVariant(QStringLiteral("n"))},
    };
    for (const Case& c : cases) {
        ContactValues read;
        ASSERT_TRUE(DecodeContactPayload(c.payload, read)) << c.what;
        EXPECT_EQ(read[static_cast<std::size_t>(c.field)], c.expected) << c.what;
    }

    // A refused payload must leave the target as it was. Valid field numbers end at Count - 1, so
    // Count is the first one refused.
    ContactValues kept;
    kept[ContactField::LastName] = QStringLiteral("kept");
    EXPECT_FALSE(DecodeContactPayload(packed(1, TypeTag::Byte, ContactField::Count), kept));
    EXPECT_FALSE(DecodeContactPayload(ByteString("\x1d\x19\x01\x00\x00\x80", 6), kept));
    EXPECT_EQ(kept[ContactField::LastName].toString(), QStringLiteral("kept"));
}
