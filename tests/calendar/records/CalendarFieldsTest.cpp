/*
 * Checks that the field tables of appointments and diary entries match their layout texts, that
 * filled records survive encoding and decoding, and that wiping returns them to their default
 * state. Appointments go through their own decoder, diary entries through the shared round trip.
 */
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/DiaryRecord.h"
#include "support/RecordFieldsCheck.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(CalendarFields, AppointmentTableCoversEveryField)
{
    test::ExpectTableMatchesLayout(AppointmentFields, AppointmentLayoutText);
    test::ExpectEveryFieldOverwritten(AppointmentFields, AppointmentRecord());
    // Read back by the appointment's own reader, which keeps which number fields it had.
    AppointmentRecord record;
    test::FillEveryField(AppointmentFields, record);
    // The payload doesn't carry the key, so the same 12 goes in through the columns for the
    // records to compare equal.
    record.Key = 12;
    const std::optional<AppointmentRecord> read =
        DecodeAppointment(AppointmentColumns{12}, BuildAppointmentPayload(record));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, record);
    WipeAppointment(record);
    EXPECT_EQ(record, AppointmentRecord());
}

TEST(CalendarFields, AppointmentNumberFieldsLeftOutAreNotWritten)
{
    AppointmentRecord record;
    record.Start = 60;
    record.End = 120;
    record.Subject = QStringLiteral("Ab");
    record.NumberFields = (1u << AppointmentField::Start) | (1u << AppointmentField::End);
    // Two numbers of 6 bytes and a text of 3 + 2 make 17. "Ab" is a separate literal because A and
    // b are hex digits and would extend the escape \x02.
    EXPECT_EQ(BuildAppointmentPayload(record),
              ByteString("\x02\x04\x3c\x00\x00\x00\x03\x04\x78\x00\x00\x00\x08\x0a\x02"
                         "Ab",
                         17));
}

TEST(CalendarFields, DiaryTableCoversEveryField)
{
    test::ExpectTableMatchesLayout(DiaryFields, DiaryLayoutText);
    test::ExpectEveryFieldRoundTrips(DiaryFields, DiaryEntry());
    test::ExpectEveryFieldOverwritten(DiaryFields, DiaryEntry());
    DiaryEntry entry;
    test::FillEveryField(DiaryFields, entry);
    WipeDiaryEntry(entry);
    EXPECT_EQ(entry, DiaryEntry());
}
