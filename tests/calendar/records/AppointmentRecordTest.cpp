/*
 * Saves, loads, moves, cuts short and deletes appointments in the table tt, then checks both the
 * record read back and the raw columns behind it. Calendar rows are those with fSec 12, and the
 * operations must leave other sections alone. A record has key -1 until a save succeeds; that key
 * then finds the row and also takes part in decrypting its columns, so a test has to save before
 * it can inspect. Two tests at the payload and state level work without a database.
 */
#include "CalendarTestSupport.h"
#include "calendar/records/CalendarState.h"
#include "platform/DateTime.h"
#include "records/RecordMessages.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/PayloadCodec.h"
#include "texts/MessageTable.h"

#include <gtest/gtest.h>
#include <set>

using namespace kv;
using namespace kvtest;

namespace {

class AppointmentRecordTest : public CalendarDatabaseTest {
protected:
    // Looks a row up by key alone, without a condition on fSec, so it can also show that rows of
    // other sections are unchanged.
    Recordset Row(std::int32_t key)
    {
        return db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                                 {DbValue(key)});
    }

    // The key serves twice, to find the row and to decrypt the column, because encrypted values
    // are bound to the key of their row.
    ByteString Decrypted(std::int32_t key, const char* column)
    {
        return FieldCodec(key, FieldMode::DecryptBound,
                          Row(key).Value(QLatin1String(column)).AsBytes());
    }
};

} // namespace

TEST_F(AppointmentRecordTest, ASingleRowCarriesItsMaskedColumnsAndElevenFieldPayload)
{
    // 10:07 is a multiple of neither 5 nor 6 minutes, so the divisions below have a remainder to
    // drop.
    AppointmentRecord record =
        Single(Minutes(QDate(2008, 6, 12), 10, 7), Minutes(QDate(2008, 6, 12), 11, 30));
    record.Private = true;
    record.Alarm = 1;
    record.AlarmDelay = 15;
    record.Location = QStringLiteral("Main street 5");
    record.Notes = QStringLiteral("Bring the card\r\nand the form");
    ASSERT_EQ(SaveAppointment(db_, record), 0);
    ASSERT_NE(record.Key, -1);

    Recordset row = Row(record.Key);
    EXPECT_EQ(row.Value(QStringLiteral("fSec")).AsInteger(), 12);
    // Single appointments stay at or below 147; the series codes tested further down begin above
    // that.
    EXPECT_LE(row.Value(QStringLiteral("fSub")).AsInteger(), 147);
    EXPECT_EQ(row.Value(QStringLiteral("fR1")).AsInteger(), 15);
    EXPECT_EQ(row.Value(QStringLiteral("fR3")).AsInteger(), record.Start / 5);
    // A single appointment puts the current day into fR4 and fR2, each counted from its own base
    // date, and not its own day in 2008. Code that filters by these columns can't use them to find
    // a single appointment's date.
    EXPECT_EQ(row.Value(QStringLiteral("fR4")).AsInteger(),
              DateToDayNum(Today(), SeriesStartBaseDate));
    EXPECT_EQ(row.Value(QStringLiteral("fR2")).AsInteger(),
              DateToDayNum(Today(), DayColumnBaseDate));
    // A new row starts with 1 in AE. The edit at the end of this test turns it into 1 | 2 = 3.
    EXPECT_EQ(row.Value(QStringLiteral("AE")).AsInteger(), 1);
    EXPECT_EQ(row.Value(QStringLiteral("fG1")).AsInteger(), 0);

    const ByteString ft1 = Decrypted(record.Key, "ft1");
    ASSERT_EQ(ft1.size(), 5u);
    // ft1 keeps the exact start minute, whereas fR3 above only has it in steps of five minutes.
    EXPECT_EQ(DecodeTaggedValue(ft1).toInt(), record.Start);
    // ft2 is the time of day in steps of six minutes: 10:07 is minute 607, and 607 / 6 gives 101.
    EXPECT_EQ(DecodeTaggedValue(Decrypted(record.Key, "ft2")).toInt(), (10 * 60 + 7) / 6);
    EXPECT_EQ(Decrypted(record.Key, "fT3").size(), 7u); // random bytes for a single one

    // The payload in the shared layout, field by field.
    AppointmentLayout layout;
    ASSERT_TRUE(DefineAppointmentLayout(layout));
    ASSERT_EQ(layout.FieldNames.size(), 11u);
    EXPECT_EQ(layout.FieldNames[7], QStringLiteral("ctlRedoString"));
    // The vector is sized before the call and indexed by field number, so a field absent from the
    // payload keeps its place as an empty value.
    std::vector<QVariant> values(11);
    ASSERT_EQ(UnpackRecord(values, Decrypted(record.Key, "fEtx"), false), 11);
    EXPECT_EQ(values[0].toString(), QStringLiteral("1"));
    EXPECT_EQ(values[1].toString(), QStringLiteral("True"));
    EXPECT_EQ(values[2].toInt(), record.Start);
    EXPECT_EQ(values[6].toString(), QStringLiteral("15"));
    EXPECT_EQ(values[7].toString(), QString()); // absent for a single appointment
    EXPECT_EQ(values[10].toString(), record.Notes);

    AppointmentRecord read;
    AppointmentColumns columns;
    ASSERT_EQ(LoadAppointment(db_, record.Key, read, &columns), AppointmentLoad::Loaded);
    // Compares the whole record, so a field that is written but not read back, or the reverse,
    // fails here even without a check of its own.
    EXPECT_EQ(read, record);
    EXPECT_FALSE(columns.IsRecurring());
    EXPECT_FALSE(IsRecurringAppointment(db_, record.Key));

    // An edit keeps the row and ORs 2 into AE.
    read.Subject = QStringLiteral("Dentist, moved");
    ASSERT_EQ(SaveAppointment(db_, read), 0);
    EXPECT_EQ(read.Key, record.Key);
    EXPECT_EQ(Row(record.Key).Value(QStringLiteral("AE")).AsInteger(), 3);
    EXPECT_EQ(Row(record.Key).RecordCount(), 1);
}

TEST_F(AppointmentRecordTest, KindCodesAndDayColumnsOfSeries)
{
    // Codes are checked as ranges because one kind of rule may be given any code within its range.
    struct Case {
        const char* name;
        ByteString redo;
        int lowestCode, highestCode;
    };
    const QDate first(2009, 3, 4), last(2011, 3, 4);
    // Yearly rules get four codes for each month: March begins at 156, and December, nine months
    // later, at 156 + 9 * 4 = 192. Weekly and monthly rules share the range from 196 to 255.
    const Case cases[] = {
        {"yearly on a date in March", Rule(RedoKind::YearlyDate, 2, 4, 3, first, last), 156, 159},
        {"yearly n-th weekday in December",
         Rule(RedoKind::YearlyNth, 2, NthWeekdayParameter(2, 3), 12, first, last), 192, 195},
        {"weekly", Rule(RedoKind::Weekly, 2, WeekdayMaskBit(4), 1, first, last), 196, 255},
        {"monthly", Rule(RedoKind::MonthlyDay, 1, 4, 1, first, last), 196, 255},
    };
    for (const Case& c : cases) {
        const std::int32_t key = StoreSeries(c.redo);
        Recordset row = Row(key);
        const auto code = row.Value(QStringLiteral("fSub")).AsInteger();
        EXPECT_GE(code, c.lowestCode) << c.name;
        EXPECT_LE(code, c.highestCode) << c.name;
        // Unlike a single appointment, a series stores its real first day in fR4 and its last day
        // in fR2.
        EXPECT_EQ(row.Value(QStringLiteral("fR4")).AsInteger(),
                  DateToDayNum(first, SeriesStartBaseDate));
        EXPECT_EQ(row.Value(QStringLiteral("fR2")).AsInteger(),
                  DateToDayNum(last, DayColumnBaseDate));
        // For a series fT3 holds the head of the rule, where a single appointment has seven random
        // bytes.
        EXPECT_EQ(Decrypted(key, "fT3"), RedoHead(c.redo)) << c.name;
        EXPECT_TRUE(IsRecurringAppointment(db_, key));
    }

    // Without end, fR2 holds a filler beyond every day the calendar can show, new at each save.
    const ByteString endless = Rule(RedoKind::Daily, 0, 0, 1, first, QDate(2009, 3, 5));
    std::set<std::int64_t> fillers;
    for (int i = 0; i < 8; ++i) {
        const auto filler = Row(StoreSeries(endless)).Value(QStringLiteral("fR2")).AsInteger();
        EXPECT_GE(filler, DateToDayNum(CalendarMaxDate, DayColumnBaseDate));
        // The upper bound is the largest signed 16-bit number.
        EXPECT_LE(filler, 32767);
        fillers.insert(filler);
    }
    // Random fillers may repeat, so eight saves need to give only two different values, not eight.
    EXPECT_GT(fillers.size(), 1u);
}

TEST_F(AppointmentRecordTest, FieldsAWriterLeavesOutStayOut)
{
    // A yearly all-day row without alarm fields, location or notes, as the birthday rows are.
    AppointmentRecord record = Single(Minutes(QDate(2008, 5, 12)), Minutes(QDate(2008, 5, 13)),
                                      QStringLiteral("Ann Smith (Birthday)"));
    record.AllDay = 1;
    // Clearing the two bits tells the writer to omit these number fields altogether, which is not
    // the same as writing them as 0.
    record.NumberFields &=
        ~((1u << AppointmentField::Alarm) | (1u << AppointmentField::AlarmDelay));
    record.RedoString =
        Rule(RedoKind::YearlyDate, 0, 12, 5, QDate(2008, 5, 12), QDate(2075, 5, 12));
    ASSERT_EQ(SaveAppointment(db_, record, record.Start), 0);

    const ByteString payload = Decrypted(record.Key, "fEtx");
    std::vector<PayloadFieldView> fields;
    // Seven of eleven remain: the two alarm fields are masked out, and the empty location and
    // notes are not written.
    ASSERT_EQ(SplitPayload(payload, fields), 7);
    std::vector<int> numbers;
    for (const PayloadFieldView& field : fields)
        numbers.push_back(field.Number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 7, 8}));

    // A move keeps them out.
    ASSERT_EQ(UpdateAppointmentTimes(db_, record.Key, record.Start + 1440, record.End + 1440),
              AppointmentChange::Changed);
    AppointmentRecord read;
    ASSERT_EQ(LoadAppointment(db_, record.Key, read), AppointmentLoad::Loaded);
    EXPECT_EQ(read.NumberFields, record.NumberFields);
    EXPECT_EQ(read.RedoString, record.RedoString);
}

TEST_F(AppointmentRecordTest, RulesAreStoredAsTheirBytes)
{
    // Every byte value survives, the five Windows-1252 leaves undefined included.
    ByteString redo = Rule(RedoKind::Daily, 2, 0, 1, QDate(1992, 1, 1), QDate(1992, 3, 31));
    // 0x7F80 tests a day number with both bytes in use. A conversion of the rule through text
    // could lose or replace such bytes.
    for (const int day : {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xFF, 0x7F80})
        ASSERT_TRUE(AppendExcludedDay(redo, static_cast<std::int16_t>(day)));
    AppointmentRecord record = Single(0, 60);
    record.RedoString = redo;
    ASSERT_EQ(SaveAppointment(db_, record, 0), 0);
    AppointmentRecord read;
    ASSERT_EQ(LoadAppointment(db_, record.Key, read), AppointmentLoad::Loaded);
    // Hexadecimal text makes a failure readable, since the rule is mostly unprintable bytes.
    EXPECT_EQ(ToHex(read.RedoString), ToHex(redo));
}

TEST_F(AppointmentRecordTest, RowsOfOtherSectionsAreNeverTouched)
{
    // The payload is plain text, so any rewrite by the calendar code would show in the final
    // comparison.
    db_.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (17, 1, 'budget row')"));
    Recordset other =
        db_.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=17"), dbOpenSnapshot);
    const auto otherKey = static_cast<std::int32_t>(other.Value(0).AsInteger());

    AppointmentRecord read;
    EXPECT_EQ(LoadAppointment(db_, otherKey, read), AppointmentLoad::NotFound);
    EXPECT_FALSE(IsRecurringAppointment(db_, otherKey));
    EXPECT_FALSE(DeleteAppointment(db_, otherKey));
    EXPECT_EQ(UpdateAppointmentTimes(db_, otherKey, 0, 60), AppointmentChange::NotFound);
    // A save under that key adds a calendar row of its own.
    AppointmentRecord record = Single(0, 60);
    // The key exists but not as a calendar row, so the save must not treat it as an edit. It
    // inserts instead and replaces the key in the record.
    record.Key = otherKey;
    ASSERT_EQ(SaveAppointment(db_, record), 0);
    EXPECT_NE(record.Key, otherKey);
    EXPECT_EQ(Row(otherKey).Value(QStringLiteral("fEtx")).AsBytes(), "budget row");
    EXPECT_EQ(Row(otherKey).Value(QStringLiteral("fSec")).AsInteger(), 17);
}

TEST_F(AppointmentRecordTest, RefusalsWriteNothing)
{
    AppointmentRecord record = Single(0, 60);
    record.RedoString = Rule(RedoKind::Daily, 0, 0, 0, QDate(2008, 1, 1)); // every 0 days
    // A refusal is returned as the negative message number, which keeps it apart from 0 for
    // success.
    EXPECT_EQ(SaveAppointment(db_, record), -UnstorableAppointmentMessage);
    record.RedoString = "\x02\x00\x01";
    EXPECT_EQ(SaveAppointment(db_, record), -UnstorableAppointmentMessage);
    // The rule is cleared first so that the missing key is the only reason left to refuse. Wiping
    // the key comes last because no save after it could succeed.
    record.RedoString.clear();
    WipeMasterKeyMaterial();
    EXPECT_EQ(SaveAppointment(db_, record), -NoValidKeyMessage);
    EXPECT_EQ(record.Key, -1);
    EXPECT_EQ(db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=12"), dbOpenSnapshot)
                  .RecordCount(),
              0);
}

// Times no view could show: an end before the start, a length of two billion minutes, a start
// or end outside the calendar's dates. Each is refused with its text and writes nothing; an
// appointment within the limits, or of no length, is stored.
TEST_F(AppointmentRecordTest, TimesTheCalendarCannotHoldAreRefused)
{
    // Limits are minutes counted from MinuteBaseDate. The upper one is the midnight after the last
    // day, hence the + 1, so that an appointment may fill that day to its end.
    const std::int32_t lowest =
        static_cast<std::int32_t>(1440 * MinuteBaseDate.daysTo(CalendarMinDate));
    const std::int32_t highest =
        static_cast<std::int32_t>(1440 * (MinuteBaseDate.daysTo(CalendarMaxDate) + 1));
    // The first four cases are refused and the last two sit exactly on the limits. 600 +
    // 2000000000 still fits in 32 bits, so the length is tested and not an overflow. Ending before
    // the start has a code and text of its own; the other refusals share message 49.
    const struct {
        const char* name;
        std::int32_t start;
        std::int32_t end;
        int refusal;
        QString text;
    } cases[] = {
        {"ends before it starts", 600, 540, EndsBeforeStartCode,
         QStringLiteral("The appointment ends before it starts.")},
        {"two billion minutes", 600, 600 + 2000000000, -InvalidDateMessage, GetMessageText(49)},
        {"starts before the lower limit", lowest - 1, lowest + 60, -InvalidDateMessage,
         GetMessageText(49)},
        {"ends after the upper limit", highest - 60, highest + 1, -InvalidDateMessage,
         GetMessageText(49)},
        {"the whole last day", highest - 1440, highest, 0, QString()},
        {"the first minute", lowest, lowest, 0, QString()},
    };
    // Counts the accepted cases, so the total after each save shows both that a refusal added
    // nothing and that a success added one row.
    std::int64_t rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppointmentRecord record = Single(c.start, c.end);
        EXPECT_EQ(SaveAppointment(db_, record), c.refusal);
        if (c.refusal == 0) {
            ++rows;
        } else {
            EXPECT_EQ(record.Key, -1);
            EXPECT_EQ(AppointmentRefusalText(c.refusal), c.text);
        }
        EXPECT_EQ(
            db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=12"), dbOpenSnapshot)
                .RecordCount(),
            rows);
    }
}

TEST_F(AppointmentRecordTest, APayloadCopiedFromAnotherRowDoesNotOpen)
{
    const std::int32_t a = Store(Single(0, 60, QStringLiteral("A")));
    const std::int32_t b = Store(Single(0, 60, QStringLiteral("B")));
    // The encrypted bytes are copied unchanged. They are intact, but were encrypted for the key of
    // row a, so they can't be opened under that of row b.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Row(a).Value(QStringLiteral("fEtx")), DbValue(b)});
    AppointmentRecord read;
    EXPECT_EQ(LoadAppointment(db_, b, read), AppointmentLoad::Unreadable);
    // A move has to read the old payload before it can write a new one, so it reports the same
    // failure as a load and does not overwrite what it couldn't read.
    EXPECT_EQ(UpdateAppointmentTimes(db_, b, 0, 90), AppointmentChange::Unreadable);
    EXPECT_EQ(LoadAppointment(db_, a, read), AppointmentLoad::Loaded);
}

TEST(AppointmentPayload, DamagedPayloadsDecodeToNothing)
{
    AppointmentRecord record;
    record.Start = 100;
    record.End = 160;
    record.Subject = QStringLiteral("Walk");
    const ByteString good = BuildAppointmentPayload(record);
    AppointmentColumns columns;
    // The key isn't part of the payload. The decoder takes it from the columns, which is why 42
    // comes back.
    columns.Key = 42;
    const auto decoded = DecodeAppointment(columns, good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Key, 42);
    EXPECT_EQ(decoded->Subject, record.Subject);

    struct Case {
        const char* name;
        ByteString payload;
    };
    // Payloads with zero bytes need an explicit length. A number is its field number, the tag 4
    // and four bytes, low byte first: 02 04 64 00 00 00 is a start of 100. The owner case holds 00
    // 01 00 00, which is 256, one more than a byte can take. Cutting two bytes off the good
    // payload leaves the subject shorter than its stated length.
    const Case cases[] = {
        {"empty", ""},
        {"the cipher's filler", "  "},
        {"cut short", good.substr(0, good.size() - 2)},
        {"without an end", ByteString("\x02\x04\x64\x00\x00\x00", 6)},
        {"a text in a number field", ByteString("\x02\x04\x64\x00\x00\x00\x03\x0A\x01x", 10)},
        {"a number in a text field", good + ByteString("\x08\x04\x01\x00\x00\x00", 6)},
        {"an owner beyond a byte", ByteString("\x00\x04\x00\x01\x00\x00", 6) + good},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeAppointment(columns, c.payload)) << c.name;
}

TEST_F(AppointmentRecordTest, SeriesChangesFromTheWindow)
{
    SystemCalendarScope week(MondayFirstWeek());
    const QDate first(2008, 6, 2);
    const std::int32_t key = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, first));
    // Reloads the row on every call, so the days come from the stored rule and not from a copy in
    // memory. It uses EXPECT_EQ because ASSERT_EQ can't be used in a function that returns a
    // value.
    const auto days = [&](const QDate& from, const QDate& to) {
        AppointmentRecord record;
        EXPECT_EQ(LoadAppointment(db_, key, record), AppointmentLoad::Loaded);
        return Expand(record.RedoString, from, to);
    };

    ASSERT_EQ(ExcludeOccurrence(db_, key, Day(2008, 6, 4)), AppointmentChange::Changed);
    EXPECT_EQ(days(first, QDate(2008, 6, 5)),
              (std::vector<QDate>{first, QDate(2008, 6, 3), QDate(2008, 6, 5)}));

    // Ending before the 6th: the series without end now ends on the 5th, in the rule and in fR2.
    ASSERT_EQ(EndSeriesBefore(db_, key, Day(2008, 6, 6)), AppointmentChange::Changed);
    EXPECT_TRUE(days(QDate(2008, 6, 6), QDate(2030, 1, 1)).empty());
    EXPECT_EQ(Row(key).Value(QStringLiteral("fR2")).AsInteger(),
              DateToDayNum(QDate(2008, 6, 5), DayColumnBaseDate));
    // Two changes have been made by now and AE is still 3, because 2 is ORed in and not added.
    EXPECT_EQ(Row(key).Value(QStringLiteral("AE")).AsInteger(), 3);

    // Ending before the first occurrence leaves nothing: the caller deletes the row.
    EXPECT_EQ(EndSeriesBefore(db_, key, Day(2008, 6, 2)), AppointmentChange::NothingLeft);
    // The successful delete proves that NothingLeft had left the row in place.
    EXPECT_TRUE(DeleteAppointment(db_, key));
    EXPECT_EQ(ExcludeOccurrence(db_, key, Day(2008, 6, 3)), AppointmentChange::NotFound);

    const std::int32_t single = Store(Single(0, 60));
    // An existing single appointment gives NotRecurring, which callers can tell from the NotFound
    // of a deleted row.
    EXPECT_EQ(ExcludeOccurrence(db_, single, 0), AppointmentChange::NotRecurring);
}

TEST_F(AppointmentRecordTest, MovingAndResizingABox)
{
    AppointmentRecord record =
        Single(Minutes(QDate(2008, 6, 12), 10), Minutes(QDate(2008, 6, 12), 11));
    ASSERT_EQ(SaveAppointment(db_, record), 0);
    // Kept in its encrypted form, so the comparison after the resize shows that the column was not
    // changed by a single byte.
    const ByteString ft1Before = Row(record.Key).Value(QStringLiteral("ft1")).AsBytes();

    // Resize: only the end.
    ASSERT_EQ(UpdateAppointmentTimes(db_, record.Key, std::nullopt, record.End + 30),
              AppointmentChange::Changed);
    AppointmentRecord read;
    ASSERT_EQ(LoadAppointment(db_, record.Key, read), AppointmentLoad::Loaded);
    EXPECT_EQ(read.Start, record.Start);
    EXPECT_EQ(read.End, record.End + 30);
    EXPECT_EQ(Row(record.Key).Value(QStringLiteral("ft1")).AsBytes(), ft1Before);

    // Move to the next day at 14:12: the start columns follow.
    const std::int32_t moved = Minutes(QDate(2008, 6, 13), 14, 12);
    ASSERT_EQ(UpdateAppointmentTimes(db_, record.Key, moved, moved + 90),
              AppointmentChange::Changed);
    Recordset row = Row(record.Key);
    // The columns derived from the start must change along with the payload, or they would
    // describe the old time. For 14:12, minute 852 of the day, ft2 becomes 852 / 6 = 142.
    EXPECT_EQ(row.Value(QStringLiteral("fR3")).AsInteger(), moved / 5);
    EXPECT_EQ(row.Value(QStringLiteral("AE")).AsInteger(), 3);
    EXPECT_EQ(DecodeTaggedValue(Decrypted(record.Key, "ft1")).toInt(), moved);
    EXPECT_EQ(DecodeTaggedValue(Decrypted(record.Key, "ft2")).toInt(), (14 * 60 + 12) / 6);
}

TEST(CalendarState, OutsideTheShownPeriodReadsTheState)
{
    // The state is shared and held by reference, so the test copies it first and puts it back at
    // the end. The checks between are EXPECTs, which don't leave early and skip the restore.
    CalendarStateValues& state = CalendarState();
    const CalendarStateValues saved = state;
    state.CurrentView = CalendarView::Week;
    state.ShownPeriodStart = QDate(2007, 12, 9);
    state.ShownPeriodEnd = QDate(2007, 12, 15);
    // The end day belongs to the period: the week runs from 9 to 15 December, and only the 16th is
    // outside.
    EXPECT_FALSE(IsOutsideShownPeriod(QDateTime(QDate(2007, 12, 15), QTime(0, 0), Qt::UTC)));
    EXPECT_TRUE(IsOutsideShownPeriod(QDateTime(QDate(2007, 12, 16), QTime(0, 0), Qt::UTC)));
    state = saved;
}
