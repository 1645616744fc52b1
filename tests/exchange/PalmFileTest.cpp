/*
 * Tests the reading of Palm desktop files, from single values up to whole files, on bytes given as
 * hex or written by the PalmWriter helpers. Values and records are read through a PalmReader,
 * which keeps a position and the first error. After an error, further reads return empty values
 * and move nothing, so a test can read a whole record and look at the error once. Reads must
 * follow the order of the writes. The later tests cut files at every length and check the
 * signature test that tells the file kinds apart.
 */
#include "exchange/PalmFile.h"

#include "PalmFileWriter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>

using namespace kv;
using namespace kvtest;
using namespace kvtest::palm;

namespace {

// The view borrows the string's storage, so callers pass a named string that outlives the reader.
// A temporary would leave the reader with dangling bytes.
std::string_view View(const std::string& bytes)
{
    return bytes;
}

// Lets a failed comparison print a name instead of a number. The switch has no default, so a
// compiler can warn when an enumerator is added; "?" is left for values outside the enum.
const char* ErrorName(PalmError e)
{
    switch (e) {
    case PalmError::None:
        return "None";
    case PalmError::PastEnd:
        return "PastEnd";
    case PalmError::Overflow:
        return "Overflow";
    case PalmError::NoFields:
        return "NoFields";
    case PalmError::WrongVersion:
        return "WrongVersion";
    case PalmError::OutOfRange:
        return "OutOfRange";
    }
    return "?";
}

TEST(PalmPrimitives, Long)
{
    struct Case {
        const char* hex;
        std::int32_t value;
        PalmError error;
    };
    // A Long is four bytes, lowest first, so 78 56 34 12 is 0x12345678. Failed reads are expected
    // to return 0, which a caller can tell from a real 0 only by the reader's error.
    const Case cases[] = {
        {"01 00 00 00", 1, PalmError::None},
        {"78 56 34 12", 0x12345678, PalmError::None},
        {"FF FF FF 7F", std::numeric_limits<std::int32_t>::max(), PalmError::None},
        // A top byte of 255 reads as 0, whatever the rest.
        {"FF FF FF FF", 0, PalmError::None},
        {"00 00 00 FF", 0, PalmError::None},
        {"12 34 56 FF", 0, PalmError::None},
        // 128..254 overflow.
        {"00 00 00 80", 0, PalmError::Overflow},
        {"FF FF FF FE", 0, PalmError::Overflow},
        {"01 02 03", 0, PalmError::PastEnd},
    };
    for (const Case& c : cases) {
        const std::string bytes = Hex(c.hex);
        PalmReader reader(View(bytes));
        EXPECT_EQ(ReadPalmLong(reader), c.value) << c.hex;
        EXPECT_STREQ(ErrorName(reader.Error()), ErrorName(c.error)) << c.hex;
    }

    // A Short is two bytes, lowest first and unsigned: FF FF is 65535, with no special reading
    // like that of a Long. The third read finds nothing left and returns 0 with PastEnd.
    const std::string shortBytes = Hex("FF FF 34 12");
    PalmReader reader(View(shortBytes));
    EXPECT_EQ(ReadPalmShort(reader), 65535);
    EXPECT_EQ(ReadPalmShort(reader), 0x1234);
    EXPECT_EQ(ReadPalmShort(reader), 0);
    EXPECT_EQ(reader.Error(), PalmError::PastEnd);
}

TEST(PalmPrimitives, CStringAndChars)
{
    struct Case {
        std::string bytes;
        QString text;
        PalmError error;
        // The position expected after the read, also after a failure. Length bytes that were read
        // stay consumed: 05 41 42 stops at 1, behind the length. FF 2C stops at 1 too, because the
        // FF was read but the Short after it is incomplete.
        std::size_t end;
    };
    // 300 does not fit in one length byte, so it takes the long form: one marker byte, two length
    // bytes and 300 characters end at 303.
    const std::string long300(300, 'x');
    const Case cases[] = {
        {Hex("00 41"), QString(), PalmError::None, 1},
        {Hex("03 41 42 43 44"), QStringLiteral("ABC"), PalmError::None, 4},
        // 255 takes the length from the Short that follows: 300 is FF 2C 01.
        {Hex("FF 2C 01") + long300, QString::fromStdString(long300), PalmError::None, 303},
        {Hex("FF 03 00 61 62 63"), QStringLiteral("abc"), PalmError::None, 6},
        // Windows-1252: 80 is the euro sign, E9 e acute.
        {Hex("02 80 E9"), QStringLiteral("\u20ac\u00e9"), PalmError::None, 3},
        // Lengths past the end.
        {Hex("05 41 42"), QString(), PalmError::PastEnd, 1},
        {Hex("FF 2C"), QString(), PalmError::PastEnd, 1},
        {Hex("FF FF FF") + std::string(100, 'a'), QString(), PalmError::PastEnd, 3},
        {std::string(), QString(), PalmError::PastEnd, 0},
    };
    for (const Case& c : cases) {
        PalmReader reader(View(c.bytes));
        // Only the first four bytes label the case, which keeps the long strings out of the
        // output. For the empty input substr(0, 4) is valid and gives an empty label.
        EXPECT_EQ(ReadPalmCString(reader), c.text) << ToHex(c.bytes.substr(0, 4));
        EXPECT_EQ(reader.Error(), c.error) << ToHex(c.bytes.substr(0, 4));
        EXPECT_EQ(reader.Position(), c.end) << ToHex(c.bytes.substr(0, 4));
    }

    // The caller gives the length here. A count of 0 succeeds without moving. After "Pal" one byte
    // is left, so asking for two fails as a whole and does not return the "m".
    const std::string chars = "Palm";
    PalmReader reader(View(chars));
    EXPECT_EQ(ReadPalmChars(reader, 0), QString());
    EXPECT_EQ(ReadPalmChars(reader, 3), QStringLiteral("Pal"));
    EXPECT_EQ(ReadPalmChars(reader, 2), QString());
    EXPECT_EQ(reader.Error(), PalmError::PastEnd);
}

TEST(PalmPrimitives, VersionTag)
{
    // For 00 01 42 44 the last two bytes give "D" and "B", then 01 gives "1" and 00 gives "0". In
    // the last row 0C is 12 and 07 is 7, which makes "127" after the letters.
    const struct {
        const char* hex;
        const char* tag;
    } cases[] = {
        {"00 01 42 44", "DB10"},
        {"00 01 42 41", "AB10"},
        {"00 01 50 4D", "MP10"},
        {"00 01 44 54", "TD10"},
        // The last two bytes come first as characters, then the second and the first as
        // decimal numbers, however many digits they take.
        {"07 0C 43 44", "DC127"},
    };
    for (const auto& c : cases) {
        const std::string bytes = Hex(c.hex);
        PalmReader reader(View(bytes));
        EXPECT_EQ(ReadPalmVersionTag(reader), QLatin1String(c.tag)) << c.hex;
    }
}

TEST(PalmPrimitives, TypedFieldsSkipTheirTypeAndPadWords)
{
    PalmWriter w;
    // The fourth field is written as a Long and read back below as a bool. That puts a 2 where a
    // bool is expected, which BoolField(true) cannot do.
    w.LongField(-1).LongField(77).BoolField(true).LongField(2).StringField("note");
    PalmReader reader(w.Bytes());
    // -1 is FF FF FF FF, which reads as 0.
    EXPECT_EQ(ReadPalmLongField(reader), 0);
    EXPECT_EQ(ReadPalmLongField(reader), 77);
    EXPECT_TRUE(ReadPalmBoolField(reader));
    // Only the value 1 is true.
    EXPECT_FALSE(ReadPalmBoolField(reader));
    EXPECT_EQ(ReadPalmStringField(reader), QStringLiteral("note"));
    EXPECT_TRUE(reader.Ok());
    // With nothing left over, the type and pad words of all five fields must have been consumed
    // along with their values.
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(PalmPrimitives, AFailureSticksAndMovesNothing)
{
    // The first Long has a top byte of 128 and overflows. The second would read as 5 if the error
    // did not stick.
    const std::string bytes = Hex("00 00 00 80 05 00 00 00");
    PalmReader reader(View(bytes));
    EXPECT_EQ(ReadPalmLong(reader), 0);
    EXPECT_EQ(reader.Error(), PalmError::Overflow);
    // The test does not fix where an overflowing Long leaves the position, only that later reads
    // do not move it again.
    const std::size_t at = reader.Position();
    // The next Long would read fine, but nothing is read after a failure.
    EXPECT_EQ(ReadPalmLong(reader), 0);
    EXPECT_EQ(ReadPalmCString(reader), QString());
    EXPECT_EQ(reader.Position(), at);
    EXPECT_EQ(reader.Error(), PalmError::Overflow);

    // Counts are checked without overflowing: a count whose product with the item size wraps.
    PalmReader counts(View(bytes));
    // The count is 2^63, and twice that is 2^64, which wraps to 0 in 64 bits. A check that
    // multiplied first would find that 0 bytes fit.
    EXPECT_FALSE(counts.Fits(std::numeric_limits<std::uint64_t>::max() / 2 + 1, 2));
    EXPECT_EQ(counts.Error(), PalmError::PastEnd);
}

TEST(PalmRecords, MemoAndTodoFieldByField)
{
    PalmWriter w;
    WriteMemo(w, {7, 3, 2, "Shopping\r\nmilk", true, 2});
    WriteTodo(w, {9, 1, 4, "Call Ann", 1956520798, true, 5, true, 3, "after lunch"});
    PalmReader reader(w.Bytes());

    const PalmMemoRecord memo = ReadPalmMemoRecord(reader);
    EXPECT_EQ(memo.RecordId, 7);
    EXPECT_EQ(memo.Status, 3);
    EXPECT_EQ(memo.Position, 2);
    EXPECT_EQ(memo.Text, QStringLiteral("Shopping\r\nmilk"));
    EXPECT_TRUE(memo.Private);
    EXPECT_EQ(memo.Category, 2);

    const PalmTodoRecord todo = ReadPalmTodoRecord(reader);
    EXPECT_EQ(todo.RecordId, 9);
    EXPECT_EQ(todo.Status, 1);
    EXPECT_EQ(todo.Position, 4);
    EXPECT_EQ(todo.Description, QStringLiteral("Call Ann"));
    EXPECT_EQ(todo.DueDate, 1956520798);
    EXPECT_TRUE(todo.Completed);
    EXPECT_EQ(todo.Priority, 5);
    EXPECT_TRUE(todo.Private);
    EXPECT_EQ(todo.Category, 3);
    EXPECT_EQ(todo.Note, QStringLiteral("after lunch"));
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Remaining(), 0u);
}

// A valid address with its texts, phones and custom fields filled in: the phone labels lie within
// 0 to 7 and the display phone within 1 to 5. Tests that need a bad value change their own copy,
// so an error can only come from what they changed.
Address FullAddress()
{
    Address a;
    a.id = 42;
    a.status = 0x85;
    a.position = 6;
    a.lastName = "Smith";
    a.firstName = "Ann";
    a.title = "Dr";
    a.company = "Acme";
    a.phones[0] = {0, "555-1"};
    a.phones[1] = {7, "555-2"};
    a.phones[2] = {4, "ann@example.org"};
    // An empty phone still takes its place in the record with its label; the phones after it must
    // not move up.
    a.phones[3] = {3, ""};
    a.phones[4] = {5, "555-5"};
    a.address = "1 Main St";
    a.city = "Springfield";
    a.state = "IL";
    a.zip = "62701";
    a.country = "USA";
    a.note = "met at the fair";
    a.isPrivate = true;
    a.category = 1;
    a.custom[0] = "c1";
    a.custom[1] = "c2";
    a.custom[2] = "c3";
    a.custom[3] = "c4";
    a.displayPhone = 2;
    return a;
}

TEST(PalmRecords, AddressFieldByField)
{
    PalmWriter w;
    WriteAddress(w, FullAddress());
    PalmReader reader(w.Bytes());
    const PalmAddressRecord r = ReadPalmAddressRecord(reader);
    // Stops here on a failed read, since the fields after the failure would be empty and bury the
    // cause under mismatches.
    ASSERT_TRUE(reader.Ok()) << ErrorName(reader.Error());
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(r.RecordId, 42);
    EXPECT_EQ(r.Status, 0x85);
    EXPECT_EQ(r.Position, 6);
    EXPECT_EQ(r.LastName, QStringLiteral("Smith"));
    EXPECT_EQ(r.FirstName, QStringLiteral("Ann"));
    EXPECT_EQ(r.Title, QStringLiteral("Dr"));
    EXPECT_EQ(r.Company, QStringLiteral("Acme"));
    const std::pair<int, const char*> phones[] = {
        {0, "555-1"}, {7, "555-2"}, {4, "ann@example.org"}, {3, ""}, {5, "555-5"}};
    for (int i = 0; i < PalmPhoneCount; ++i) {
        EXPECT_EQ(r.Phones[i].PhoneLabel, phones[i].first) << i;
        EXPECT_EQ(r.Phones[i].Phone, QLatin1String(phones[i].second)) << i;
    }
    EXPECT_EQ(r.Address, QStringLiteral("1 Main St"));
    EXPECT_EQ(r.City, QStringLiteral("Springfield"));
    EXPECT_EQ(r.State, QStringLiteral("IL"));
    EXPECT_EQ(r.Zip, QStringLiteral("62701"));
    EXPECT_EQ(r.Country, QStringLiteral("USA"));
    EXPECT_EQ(r.Note, QStringLiteral("met at the fair"));
    EXPECT_TRUE(r.Private);
    EXPECT_EQ(r.Category, 1);
    for (int i = 0; i < PalmCustomFieldCount; ++i)
        EXPECT_EQ(r.Custom[i], QStringLiteral("c%1").arg(i + 1));
    EXPECT_EQ(r.DisplayPhone, 2);
}

TEST(PalmRecords, AddressLabelsAndDisplayPhoneAreRangeChecked)
{
    struct Case {
        const char* what;
        int phone;
        std::int32_t label;
        const char* number;
        std::int32_t display;
        PalmError error;
    };
    // Labels 0 to 7 are accepted, and a higher one is refused only if the phone has text. 40000 is
    // beyond 32767 and overflows before that rule matters, so it fails even on an empty phone. The
    // display phone counts from 1, so 5 is the last valid value and 0 is refused.
    const Case cases[] = {
        {"label 8 on a phone", 1, 8, "555", 1, PalmError::OutOfRange},
        {"label 9 on the last phone", 4, 9, "555", 1, PalmError::OutOfRange},
        {"label 8 on an empty phone", 1, 8, "", 1, PalmError::None},
        {"label beyond 16 bits", 0, 40000, "", 1, PalmError::Overflow},
        {"display phone 0", 0, 0, "555", 0, PalmError::OutOfRange},
        {"display phone 6", 0, 0, "555", 6, PalmError::OutOfRange},
        {"display phone 5", 0, 0, "555", 5, PalmError::None},
        // A Long of FF FF FF FF reads as 0, which is out of range for the display phone.
        {"display phone -1", 0, 0, "555", -1, PalmError::OutOfRange},
    };
    for (const Case& c : cases) {
        Address a = FullAddress();
        // Each row varies one thing: label rows use the valid display phone 1, and display rows
        // use the valid label 0.
        a.phones[c.phone] = {c.label, c.number};
        a.displayPhone = c.display;
        PalmWriter w;
        WriteAddress(w, a);
        PalmReader reader(w.Bytes());
        ReadPalmAddressRecord(reader);
        EXPECT_STREQ(ErrorName(reader.Error()), ErrorName(c.error)) << c.what;
    }
}

TEST(PalmRecords, DatebookRepeats)
{
    struct Case {
        const char* what;
        Repeat repeat;
        PalmRepeatEvent expected;
        bool classEntry;
    };
    // Fills in the data of every brand, whichever one is asked for. A value the brand does not use
    // must then come back as 0, which shows that it was neither stored nor read.
    auto repeat = [](std::uint16_t flag, std::int32_t brand) {
        Repeat r;
        r.flag = flag;
        r.brand = brand;
        r.interval = 2;
        r.endDate = 1900000000;
        r.firstDayOfWeek = 1;
        r.dayIndex = 3;
        r.dayMask = 0x22;
        r.weekIndex = 4;
        r.dayNumber = 15;
        r.month = 6;
        return r;
    };
    // With a flag of 0 the brand, interval, end date and first day of the week keep the values of
    // a new PalmRepeatEvent, because the file holds none of them.
    auto expected = [](std::int32_t flag, std::int32_t brand, PalmRepeatBrandData data) {
        PalmRepeatEvent e;
        e.RepeatFlag = flag;
        if (flag != 0) {
            e.Brand = brand;
            e.Interval = 2;
            e.EndDate = 1900000000;
            e.FirstDayOfWeek = 1;
        }
        e.Data = data;
        return e;
    };
    // Exceptions do not depend on the repeat flag, which is 0 here. The record keeps their number
    // and the last date only, so ten dates from 11 to 20 come back as 10 and 20.
    Repeat exceptions = repeat(0, 0);
    exceptions.exceptions = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    PalmRepeatEvent exceptionsExpected = expected(0, 0, {});
    exceptionsExpected.ExceptionCount = 10;
    exceptionsExpected.LastExceptionDate = 20;

    // The five numbers are DayIndex, DayMask, WeekIndex, DayNumber and Month. The brand decides
    // which of them are present: brand 3 uses the day index 3 and the week index 4, giving {3, 0,
    // 4, 0, 0}, while brand 5 uses the day number 15 and the month 6, giving {0, 0, 0, 15, 6}.
    const Case cases[] = {
        // No repeat: nothing after the flag, however the brand fields were set.
        {"none", repeat(0, 1), expected(0, 0, {}), false},
        {"ten exceptions keep the tenth", exceptions, exceptionsExpected, false},
        {"daily", repeat(1, 1), expected(1, 1, {3, 0, 0, 0, 0}), false},
        {"weekly", repeat(1, 2), expected(1, 2, {3, 0x22, 0, 0, 0}), false},
        {"monthly by weekday", repeat(1, 3), expected(1, 3, {3, 0, 4, 0, 0}), false},
        {"monthly on a date", repeat(1, 4), expected(1, 4, {0, 0, 0, 15, 0}), false},
        {"yearly on a date", repeat(1, 5), expected(1, 5, {0, 0, 0, 15, 6}), false},
        {"another brand carries no data", repeat(1, 6), expected(1, 6, {}), false},
        {"class entry before the brand", repeat(0xFFFF, 2), expected(0xFFFF, 2, {3, 0x22, 0, 0, 0}),
         true},
    };
    for (const Case& c : cases) {
        Appointment a;
        a.id = 5;
        a.start = 1000000000;
        a.end = 1000005400;
        a.description = "Dentist";
        a.note = "bring card";
        a.untimed = true;
        a.isPrivate = true;
        a.category = 2;
        a.alarm = true;
        a.alarmAdvance = 2;
        a.alarmUnit = 1;
        a.repeat = c.repeat;
        PalmWriter w;
        WriteAppointment(w, a);
        // Four bytes behind the record make its end visible. A read that goes too far eats into
        // them, and one that stops early leaves more than four.
        w.Raw("tail");
        PalmReader reader(w.Bytes());
        const PalmDatebookRecord r = ReadPalmDatebookRecord(reader);
        ASSERT_TRUE(reader.Ok()) << c.what << ": " << ErrorName(reader.Error());
        // The record ends exactly where the writer ended it.
        EXPECT_EQ(reader.Remaining(), 4u) << c.what;
        EXPECT_EQ(r.RecordId, 5);
        EXPECT_EQ(r.StartTime, 1000000000);
        EXPECT_EQ(r.EndTime, 1000005400);
        EXPECT_EQ(r.Description, QStringLiteral("Dentist"));
        // This is not the difference between the times, which is 5400. No assignment above sets
        // it, so the record carries a duration independent of its start and end.
        EXPECT_EQ(r.Duration, 60);
        EXPECT_EQ(r.Note, QStringLiteral("bring card"));
        EXPECT_TRUE(r.Untimed);
        EXPECT_TRUE(r.Private);
        EXPECT_EQ(r.Category, 2);
        EXPECT_TRUE(r.AlarmSet);
        EXPECT_EQ(r.AlarmAdvance, 2);
        EXPECT_EQ(r.AlarmAdvanceUnit, 1);

        const PalmRepeatEvent& e = r.Repeat;
        EXPECT_EQ(e.ExceptionCount, c.expected.ExceptionCount) << c.what;
        EXPECT_EQ(e.LastExceptionDate, c.expected.LastExceptionDate) << c.what;
        EXPECT_EQ(e.RepeatFlag, c.expected.RepeatFlag) << c.what;
        EXPECT_EQ(e.Brand, c.expected.Brand) << c.what;
        EXPECT_EQ(e.Interval, c.expected.Interval) << c.what;
        EXPECT_EQ(e.EndDate, c.expected.EndDate) << c.what;
        EXPECT_EQ(e.FirstDayOfWeek, c.expected.FirstDayOfWeek) << c.what;
        EXPECT_EQ(e.Data.DayIndex, c.expected.Data.DayIndex) << c.what;
        EXPECT_EQ(e.Data.DayMask, c.expected.Data.DayMask) << c.what;
        EXPECT_EQ(e.Data.WeekIndex, c.expected.Data.WeekIndex) << c.what;
        EXPECT_EQ(e.Data.DayNumber, c.expected.Data.DayNumber) << c.what;
        EXPECT_EQ(e.Data.Month, c.expected.Data.Month) << c.what;
        // Has to be an ASSERT, because the lines below dereference the optional.
        ASSERT_EQ(e.ClassEntry.has_value(), c.classEntry) << c.what;
        // Only the flag 0xFFFF brings a class entry. It stands between the flag and the brand, so
        // skipping it wrongly would also shift the brand and everything after it. The name length
        // 8 is that of "CDayName".
        if (c.classEntry) {
            EXPECT_EQ(e.ClassEntry->ClassVersion, 1);
            EXPECT_EQ(e.ClassEntry->ClassNameLength, 8);
            EXPECT_EQ(e.ClassEntry->ClassName, QStringLiteral("CDayName"));
        }
    }
}

TEST(PalmHeader, FieldByField)
{
    // Each category is given as index, id, dirty flag, long name and short name. The index and the
    // id differ, so a reader that swapped them would be caught.
    Header h = HeaderOf("AB10", {{1, 11, 0, "Business", "Bus"}, {2, 12, 1, " Travel ", "Trv"}});
    h.fileName = "C:\\Palm\\address.aba";
    h.tableText = "Birthday\nSpouse\nChildren\nPet";
    h.nextFree = 13;
    h.resourceId = 21;
    h.fieldsPerRow = 30;
    h.recordIdPos = 22;
    h.statusPos = 23;
    h.placementPos = 24;
    h.fieldCount = 30;
    // The record count is not stored but derived: 60 entries at 30 fields per record make 2
    // records.
    h.numEntries = 60;
    PalmWriter w;
    WriteHeader(w, h);
    // Reading the header fails if the rest of the bytes cannot hold the records it announces. Zero
    // bytes of the right length are enough, as no record is read in this test.
    w.Raw(std::string(2 * MinimumPalmRecordSize(PalmFileKind::Address), '\0'));
    PalmReader reader(w.Bytes());
    const PalmFileHeader r = ReadPalmFileHeader(reader, PalmFileKind::Address);
    ASSERT_TRUE(reader.Ok()) << ErrorName(reader.Error());
    EXPECT_EQ(r.VersionTag, QStringLiteral("AB10"));
    EXPECT_EQ(r.FileName, QStringLiteral("C:\\Palm\\address.aba"));
    EXPECT_EQ(r.TableText, QStringLiteral("Birthday\nSpouse\nChildren\nPet"));
    EXPECT_EQ(r.NextFreeCategoryId, 13);
    EXPECT_EQ(r.CategoryCount, 2);
    ASSERT_EQ(r.Categories.size(), 2u);
    EXPECT_EQ(r.Categories[1].Index, 2);
    EXPECT_EQ(r.Categories[1].Id, 12);
    EXPECT_EQ(r.Categories[1].DirtyFlag, 1);
    // The reader keeps the blanks as they are in the file; trimming is left to the category
    // mapping.
    EXPECT_EQ(r.Categories[1].LongName, QStringLiteral(" Travel "));
    EXPECT_EQ(r.Categories[1].ShortName, QStringLiteral("Trv"));
    EXPECT_EQ(r.ResourceId, 21);
    EXPECT_EQ(r.FieldsPerRow, 30);
    EXPECT_EQ(r.RecordIdPos, 22);
    EXPECT_EQ(r.StatusPos, 23);
    EXPECT_EQ(r.PlacementPos, 24);
    EXPECT_EQ(r.FieldCount, 30);
    EXPECT_EQ(r.NumEntries, 60);
    EXPECT_EQ(r.RecordCount, 2);
    // The header read checks the room for the records but consumes none of it, so the reader now
    // stands at the first record.
    EXPECT_EQ(reader.Remaining(), 2 * MinimumPalmRecordSize(PalmFileKind::Address));
}

// The header's count check relies on these sizes: one too large would refuse good files.
TEST(PalmHeader, MinimumRecordSizesAreThoseOfRecordsWithEmptyTexts)
{
    // The sizes are measured by writing default records, so a change to a record's layout in the
    // writer shows up here. Comparing for equality also catches a size that is too small, which
    // would weaken the count check.
    PalmWriter memo, todo, address, datebook;
    WriteMemo(memo, Memo());
    WriteTodo(todo, Todo());
    WriteAddress(address, Address());
    WriteAppointment(datebook, Appointment());
    EXPECT_EQ(MinimumPalmRecordSize(PalmFileKind::Memo), memo.Size());
    EXPECT_EQ(MinimumPalmRecordSize(PalmFileKind::Todo), todo.Size());
    EXPECT_EQ(MinimumPalmRecordSize(PalmFileKind::Address), address.Size());
    EXPECT_EQ(MinimumPalmRecordSize(PalmFileKind::Datebook), datebook.Size());
}

TEST(PalmHeader, RecordCountAndItsLimits)
{
    struct Case {
        std::int32_t numEntries;
        std::uint16_t fieldCount;
        std::int32_t recordCount;
        PalmError error;
    };
    // The count is the number of entries divided by the number of fields. 15 / 6 is 2.5 and goes
    // to 2, 21 / 6 is 3.5 and goes to 4, 16 / 6 is about 2.67 and goes to 3. A field count of 0
    // gets its own error instead of a division, and one above 32767 overflows. The last row has a
    // valid count but no room for that many records.
    const Case cases[] = {
        {12, 6, 2, PalmError::None},
        // Halves go to the even number; other fractions to the nearest.
        {15, 6, 2, PalmError::None},
        {21, 6, 4, PalmError::None},
        {16, 6, 3, PalmError::None},
        {14, 6, 2, PalmError::None},
        {0, 6, 0, PalmError::None},
        {-1, 6, 0, PalmError::None}, // FF FF FF FF reads as 0
        {12, 0, 0, PalmError::NoFields},
        {12, 32768, 0, PalmError::Overflow},
        {12, 65535, 0, PalmError::Overflow},
        {0x7FFFFFFF, 1, 0x7FFFFFFF, PalmError::PastEnd},
    };
    for (const Case& c : cases) {
        Header h = HeaderOf("MP10");
        h.fieldCount = c.fieldCount;
        // Writes at most ten schema words, even where the field count claims thousands. Rows with
        // 6 or fewer fields get exactly as many words as they claim.
        h.schemaWords = static_cast<std::uint16_t>(std::min<int>(c.fieldCount, 10));
        h.numEntries = c.numEntries;
        PalmWriter w;
        WriteHeader(w, h);
        // Room for four memos of the smallest size.
        w.Raw(std::string(4 * MinimumPalmRecordSize(PalmFileKind::Memo), '\0'));
        PalmReader reader(w.Bytes());
        if (c.fieldCount > 10) {
            // A FieldCount that fails must fail before its schema words are looked for.
            ReadPalmFileHeader(reader, PalmFileKind::Memo);
            // Ten words cannot satisfy a claim of 32768, so PastEnd in place of Overflow would
            // show that the words were looked for first.
            EXPECT_STREQ(ErrorName(reader.Error()), ErrorName(c.error)) << c.fieldCount;
            continue;
        }
        const PalmFileHeader r = ReadPalmFileHeader(reader, PalmFileKind::Memo);
        EXPECT_STREQ(ErrorName(reader.Error()), ErrorName(c.error))
            << c.numEntries << "/" << c.fieldCount;
        // The count is still in the header when only the room for the records is lacking. After
        // NoFields or Overflow none could be worked out, so it is not compared.
        if (c.error == PalmError::None || c.error == PalmError::PastEnd) {
            EXPECT_EQ(r.RecordCount, c.recordCount) << c.numEntries << "/" << c.fieldCount;
        }
    }
}

TEST(PalmHeader, RefusesAnotherKindAndCountsPastTheEnd)
{
    // Another kind's tag: nothing after the tag is read.
    {
        const File memo = MemoFile({{}});
        PalmReader reader(memo.bytes);
        ReadPalmFileHeader(reader, PalmFileKind::Todo);
        EXPECT_EQ(reader.Error(), PalmError::WrongVersion);
        // Four bytes are the version tag itself, which has to be read before it can be refused.
        EXPECT_EQ(reader.Position(), 4u);
    }
    struct Case {
        const char* what;
        Header header;
    };
    Header categories = HeaderOf("MP10");
    categories.categoryCount = 1000000;
    // A top byte of 127 is the highest that reads as an ordinary Long, so this value gets through
    // as a huge positive count. Refusing it is up to the check of the count against the bytes that
    // are left.
    Header negativeCategories = HeaderOf("MP10");
    negativeCategories.categoryCount = 0x7F000000;
    Header schema = HeaderOf("MP10");
    // 30000 is below 32768, so the field count itself is accepted and the read must fail on the
    // schema words, of which only three are written.
    schema.fieldCount = 30000;
    schema.schemaWords = 3;
    Header records = HeaderOf("MP10");
    records.numEntries = 6 * 5; // five memos, room for four
    Header overflowing = HeaderOf("MP10");
    overflowing.nextFree = static_cast<std::int32_t>(0x80000000u);
    const Case cases[] = {
        {"category count", categories},
        {"huge category count", negativeCategories},
        {"schema words", schema},
        {"record count", records},
        {"a Long with its top byte 128", overflowing},
    };
    for (const Case& c : cases) {
        PalmWriter w;
        WriteHeader(w, c.header);
        w.Raw(std::string(4 * MinimumPalmRecordSize(PalmFileKind::Memo), '\0'));
        PalmReader reader(w.Bytes());
        ReadPalmFileHeader(reader, PalmFileKind::Memo);
        // The cases break different rules, so only the failure is checked and not which error it
        // is.
        EXPECT_FALSE(reader.Ok()) << c.what;
    }
}

// Every kind's fixture reads whole to its last byte, and every shorter prefix of it fails:
// cut at a record boundary or inside any item, no prefix reads as a complete file.
TEST(PalmFiles, EveryPrefixOfAFileFails)
{
    // The three appointments take different paths through the datebook layout: a class entry with
    // exceptions and weekly data, a plain repeat with yearly data, and no repeat at all. Cuts
    // therefore fall inside each of these optional parts.
    Appointment weekly;
    weekly.description = "Team";
    weekly.repeat.flag = 0xFFFF;
    weekly.repeat.brand = 2;
    weekly.repeat.dayMask = 0x22;
    weekly.repeat.exceptions = {5, 6};
    Appointment yearly;
    yearly.id = 2;
    yearly.repeat.flag = 1;
    yearly.repeat.brand = 5;
    Appointment single;
    single.id = 3;
    // More than 254 characters force the three-byte length, so some cuts fall inside the length
    // itself.
    single.note = std::string(300, 'n');

    Address a = FullAddress();
    Address b;
    b.id = 2;
    b.company = "Acme";

    const std::vector<Category> cats = Categories({{"Business", "Bus"}, {"Travel", "Trv"}});
    const struct {
        PalmFileKind kind;
        File file;
    } files[] = {
        {PalmFileKind::Memo, MemoFile({{1, 0, 0, "a", false, 1}, {2, 0, 0, "", true, 2}}, cats)},
        {PalmFileKind::Todo, TodoFile({Todo(), {2, 0, 0, "x", 0, true, 2, false, 1, "n"}}, cats)},
        {PalmFileKind::Address, AddressFile({a, b}, cats)},
        {PalmFileKind::Datebook, DatebookFile({weekly, yearly, single}, cats)},
    };

    // Reads a header and then as many records as it announces. Returns the number of bytes left,
    // or npos on any failure, which no real remainder can equal. The number of records read whole
    // goes to *records in both cases.
    auto readAll = [](PalmFileKind kind, std::string_view bytes, std::size_t* records) {
        PalmReader reader(bytes);
        const PalmFileHeader header = ReadPalmFileHeader(reader, kind);
        *records = 0;
        // A failed header may still carry a positive record count, so the reader's state has to be
        // tested before the first record as well.
        for (std::int32_t i = 0; i < header.RecordCount && reader.Ok(); ++i) {
            switch (kind) {
            case PalmFileKind::Memo:
                ReadPalmMemoRecord(reader);
                break;
            case PalmFileKind::Todo:
                ReadPalmTodoRecord(reader);
                break;
            case PalmFileKind::Address:
                ReadPalmAddressRecord(reader);
                break;
            case PalmFileKind::Datebook:
                ReadPalmDatebookRecord(reader);
                break;
            }
            // The record that hits the end of the bytes is not counted; only those read completely
            // are.
            if (reader.Ok())
                ++*records;
        }
        return reader.Ok() ? reader.Remaining() : std::string::npos;
    };

    for (const auto& f : files) {
        const std::string& bytes = f.file.bytes;
        // The boundaries hold one offset more than there are records: element k is where the k-th
        // record ends, counting from 1, and element 0 comes before the first.
        const std::size_t recordCount = f.file.boundaries.size() - 1;
        std::size_t records = 0;
        EXPECT_EQ(readAll(f.kind, bytes, &records), 0u) << PalmVersionTag(f.kind).toStdString();
        EXPECT_EQ(records, recordCount);
        // Starts with no bytes at all and stops one short of the full size, which is the only
        // length that may read as complete.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const std::string prefix = bytes.substr(0, length);
            EXPECT_EQ(readAll(f.kind, prefix, &records), std::string::npos)
                << PalmVersionTag(f.kind).toStdString() << " cut at " << length;
            // The records before the cut still read.
            if (length >= f.file.boundaries[1] && records > 0) {
                // Counts the records that end at or before the cut. With boundaries 100, 150 and
                // 220 and a cut at 180, 150 is reached and 220 is not, so one record is whole.
                // Cuts with no record read are left out above, because the header already fails
                // when the rest is too short for all records at their smallest size.
                std::size_t whole = 0;
                while (whole + 1 < f.file.boundaries.size() &&
                       f.file.boundaries[whole + 1] <= length)
                    ++whole;
                EXPECT_EQ(records, whole)
                    << PalmVersionTag(f.kind).toStdString() << " cut at " << length;
            }
        }
    }
}

TEST(PalmSignature, CheckTable)
{
    // Pads the given bytes to 30, the shortest length that is tested for a signature. The filler
    // 0x11 keeps the padding apart from zero bytes.
    auto head = [](const char* hex, std::size_t length = 30) {
        std::string bytes = Hex(hex);
        bytes.resize(length, '\x11');
        return bytes;
    };
    const std::string v2 = head("BE BA FE CA 0F 50 61 6C 6D 53 47 20 44 61 74 61 62 61 73 65");
    struct Case {
        std::string bytes;
        int kind;
        int result;
        int message;
    };
    // A result of 0 is a refusal, and the message number gives the reason. The length is tested
    // first: 29 bytes give 221 even for the unknown kind 5, while 30 bytes with kind 5 are refused
    // with no message. Known signatures asked for as the wrong kind give 222, except for the memo
    // file asked for as an address book.
    const Case cases[] = {
        {head("00 01 42 44"), PalmCheckDatebook, 1, 0},
        {head("00 01 42 41"), PalmCheckAddress, PalmCheckAddressBinary, 0},
        {head("00 01 44 54"), PalmCheckTodo, 6, 0},
        {head("00 01 50 4D"), PalmCheckMemo, 8, 0},
        // A memo file asked for as an address book is taken for the text export, silently.
        {head("00 01 50 4D"), PalmCheckAddress, PalmCheckAddressText, 0},
        {head("00 01 50 4D"), PalmCheckTodo, 0, 222},
        {head("00 01 42 44"), PalmCheckMemo, 0, 222},
        {head("00 01 50 4D"), 5, 0, 0},
        // 29 bytes are refused before any signature; 30 are tested.
        {head("00 01 50 4D", 29), PalmCheckMemo, 0, 221},
        {head("00 01 50 4D", 29), 5, 0, 221},
        {v2, PalmCheckMemo, 0, 220},
        {v2, PalmCheckAddress, 0, 220},
        {v2, PalmCheckDatebook, 0, 220},
    };
    for (const Case& c : cases) {
        // The size is passed apart from the bytes, so a caller that holds only the head of a file
        // can still give its full length. Here the two agree.
        const PalmSignatureCheck check =
            CheckPalmSignature(c.bytes, static_cast<std::int64_t>(c.bytes.size()), c.kind);
        EXPECT_EQ(check.Result, c.result) << ToHex(c.bytes.substr(0, 4)) << " kind " << c.kind;
        EXPECT_EQ(check.Message, c.message) << ToHex(c.bytes.substr(0, 4)) << " kind " << c.kind;
    }

    // The file form reads only the head of the file.
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("memo.mpa"));
    const std::string file = head("00 01 50 4D", 5000);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.data(), static_cast<qint64>(file.size()));
    // Closing flushes the buffered bytes, so the check below finds the complete file on disk.
    out.close();
    EXPECT_EQ(CheckPalmSignature(path, PalmCheckMemo).Result, 8);
    // A missing file and, below, the path of a folder both give message 134: neither can be opened
    // and read as a file.
    EXPECT_EQ(CheckPalmSignature(folder.file(QStringLiteral("missing.mpa")), PalmCheckMemo).Message,
              134);
    EXPECT_EQ(CheckPalmSignature(folder.path(), PalmCheckMemo).Message, 134);

    // The signature text lists byte values in decimal: 80 and 77 are 50 and 4D in hex. Data
    // shorter than the signature does not match, and neither does a signature with an item that is
    // not a number, even if the bytes before it agree.
    EXPECT_TRUE(MatchFileSignature(QStringLiteral("0 1 80 77"), Hex("00 01 50 4D")));
    EXPECT_FALSE(MatchFileSignature(QStringLiteral("0 1 80 77"), Hex("00 01 50")));
    EXPECT_FALSE(MatchFileSignature(QStringLiteral("0 1 80 x"), Hex("00 01 50 4D")));
}

} // namespace
