// A contact's birthday and anniversary rows in the calendar: the exact columns, rule bytes and
// payload of the yearly row, its occurrences as the calendar's own query finds them, and the
// one transaction that writes the contact together with its rows.
#include "contacts/records/ContactCalendarRows.h"

#include "ContactFixture.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/OccurrenceQuery.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/PayloadCodec.h"

#include <algorithm>
#include <utility>

namespace {

using namespace kv;

// Adds calendar helpers to the contact fixture, which supplies the database, the key material and
// user number 1. Each test starts with a new file, so the rows of section 12 that it sees are the
// ones it wrote itself.
class ContactCalendarRowsTest : public kvtest::ContactFixture {
protected:
    // The keys of the calendar rows.
    std::vector<std::int32_t> CalendarKeys()
    {
        // Sorted by key, so two calls can be compared and a test can index the result. The section
        // filter keeps contact rows, which are section 11, out of the list.
        std::vector<std::int32_t> keys;
        Recordset rs = db_.OpenRecordset(
            QStringLiteral("SELECT fPK FROM tt WHERE fSec=12 ORDER BY fPK"), dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext())
            keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
        return keys;
    }

    // Hides the base class's AddRow(section, sub), so inside this class the name means a calendar
    // row made from a contact's date.
    std::int32_t AddRow(const QDate& date, const QString& subject = QStringLiteral("Ann"),
                        bool isPrivate = false)
    {
        // The call under test returns only a status, so the new row is found as the one key that
        // was not there before. The check is an EXPECT because gtest's ASSERT macros need a
        // function returning void; if no row was added the result is -1.
        const auto before = CalendarKeys();
        EXPECT_EQ(AddContactDateToCalendar(db_, {date, subject, isPrivate}), 0);
        for (const std::int32_t key : CalendarKeys())
            if (std::find(before.begin(), before.end(), key) == before.end())
                return key;
        return -1;
    }

    ByteString Decrypted(std::int32_t key, const char* column)
    {
        // The codec takes the row's key along with the bytes, so a column can only be read with
        // the key of the row it was stored in.
        return FieldCodec(key, FieldMode::DecryptBound, Column(key, column).AsBytes());
    }

    static std::int32_t Minutes(const QDate& date)
    {
        // Midnight at the start of the date, counted in minutes from the base date: one day later
        // is 1440 more. The product is formed in 64 bits before it is narrowed.
        return static_cast<std::int32_t>(MinuteBaseDate.daysTo(date) * 1440);
    }
};

TEST_F(ContactCalendarRowsTest, YearlyRowColumnsRuleAndPayloadFollowTheDate)
{
    struct Case {
        QDate Date;
        QDate SeriesStart; // the date moved into the calendar's years
        QDate SeriesEnd;   // the same day and month in 2075
    };
    // Dates before 1908 start in 1908 and dates after 2075 start in 2075, with day and month kept.
    // 2075 has no 29 February, so the series from 1904 ends on 1 March, and the one from 2080 both
    // starts and ends there.
    const Case cases[] = {
        {{1890, 5, 12}, {1908, 5, 12}, {2075, 5, 12}},
        {{1904, 2, 29}, {1908, 2, 29}, {2075, 3, 1}},
        {{2080, 7, 1}, {2075, 7, 1}, {2075, 7, 1}},
        {{1975, 12, 31}, {1975, 12, 31}, {2075, 12, 31}},
        {{2080, 2, 29}, {2075, 3, 1}, {2075, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Date.toString(Qt::ISODate).toStdString());
        const std::int32_t key = AddRow(c.Date, QStringLiteral("Smith, Ann (Birthday)"));
        const std::int32_t start = Minutes(c.SeriesStart);
        // Taken from the moved date, not the contact's own: 29 February 2080 becomes 1 March 2075,
        // so its month is 3 in both the fSub range and the rule.
        const int month = c.SeriesStart.month();

        EXPECT_EQ(Column(key, "fSec").AsInteger(), 12);
        const auto sub = Column(key, "fSub").AsInteger();
        // Each month owns four consecutive fSub values, and any of the four is accepted: January
        // has 148 to 151, May 164 to 167, December 192 to 195.
        EXPECT_GE(sub, 148 + 4 * (month - 1));
        EXPECT_LE(sub, 148 + 4 * (month - 1) + 3);
        EXPECT_EQ(Column(key, "fR1").AsInteger(), 0);
        // fR2 holds the last day and fR4 the first, each counted from its own base date, so the
        // two numbers cannot be compared directly. fR3 between them holds the start in units of
        // five minutes, 288 to a day.
        EXPECT_EQ(Column(key, "fR2").AsInteger(), DateToDayNum(c.SeriesEnd, DayColumnBaseDate));
        EXPECT_EQ(Column(key, "fR3").AsInteger(), start / 5);
        EXPECT_EQ(Column(key, "fR4").AsInteger(), DateToDayNum(c.SeriesStart, SeriesStartBaseDate));
        EXPECT_EQ(Column(key, "fG1").AsInteger(), 0);

        const std::int16_t first = RedoDayNumber(c.SeriesStart);
        const std::int16_t last = RedoDayNumber(c.SeriesEnd);
        // Seven bytes: the kind 6, day, month, then the first and last day numbers with the low
        // byte first. For 12 May 1890 they begin 6, 12, 5, followed by the numbers of 12 May 1908
        // and 12 May 2075.
        const ByteString rule{
            char(6),
            char(c.SeriesStart.day()),
            char(month),
            char(first & 0xFF),
            char((first >> 8) & 0xFF),
            char(last & 0xFF),
            char((last >> 8) & 0xFF),
        };
        // fT3 decrypts to the bare rule bytes, while fT1 and fT2 hold tagged values that need a
        // second decoding step.
        EXPECT_EQ(Decrypted(key, "fT3"), rule);
        EXPECT_EQ(DecodeTaggedValue(Decrypted(key, "fT1")).toInt(), start);
        EXPECT_EQ(DecodeTaggedValue(Decrypted(key, "fT2")).toInt(), 0);

        // Fields 0, 1, 2, 3, 4, 7 and 8 in this order, each under its layout's tag.
        const ByteString payload = Decrypted(key, "fEtx");
        std::vector<PayloadFieldView> fields;
        // An ASSERT, because the loop indexes the expected pairs by position and the check after
        // it reads fields[5]; both need exactly seven fields.
        ASSERT_EQ(SplitPayload(payload, fields), 7);
        const std::pair<int, int> expected[] = {{0, 2}, {1, 1},  {2, 4}, {3, 4},
                                                {4, 2}, {7, 10}, {8, 10}};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].Number, expected[i].first) << i;
            EXPECT_EQ(fields[i].Tag, expected[i].second) << i;
        }
        // Position 5 is field number 7, as field numbers 5 and 6 are not in the payload. It
        // repeats the rule stored in fT3, so a change to one copy has to reach the other.
        EXPECT_EQ(ByteString(fields[5].Value), rule);

        AppointmentRecord read;
        // Reads the row back through the calendar's own loader. A length of exactly 1440 minutes
        // from midnight must come out as an all-day entry, and the owner must be the session's
        // user although AddRow names none.
        ASSERT_EQ(LoadAppointment(db_, key, read), AppointmentLoad::Loaded);
        EXPECT_EQ(read.Owner, 1);
        EXPECT_FALSE(read.Private);
        EXPECT_EQ(read.Start, start);
        EXPECT_EQ(read.End, start + 1440);
        EXPECT_TRUE(read.IsAllDay());
        EXPECT_FALSE(read.HasAlarm());
        EXPECT_EQ(read.Subject, QStringLiteral("Smith, Ann (Birthday)"));
        EXPECT_TRUE(read.Location.isEmpty());
        EXPECT_TRUE(read.Notes.isEmpty());
    }
}

TEST_F(ContactCalendarRowsTest, OccurrenceQueryFindsTheRowsOnTheirDays)
{
    // All three series stay in the database for every window, so each expectation also shows that
    // the other two are absent.
    const std::int32_t may = AddRow({1890, 5, 12});
    const std::int32_t leap = AddRow({1904, 2, 29});
    const std::int32_t late = AddRow({2080, 7, 1});

    struct Window {
        QDate First, Last;
        std::vector<std::pair<std::int32_t, QDate>> Expected;
    };
    // Both ends of a window count, as the single day 12 May 2024 shows. The empty windows stop
    // just short of a series: the one from 1904 first occurs on 29 February 1908, a day after its
    // window closes, and the one from 2080 has nothing before 2075.
    const Window windows[] = {
        {{1908, 5, 1}, {1908, 5, 31}, {{may, {1908, 5, 12}}}},
        {{2024, 5, 12}, {2024, 5, 12}, {{may, {2024, 5, 12}}}},
        {{2024, 2, 1}, {2024, 3, 31}, {{leap, {2024, 2, 29}}}},
        // 29 February falls on 1 March in a year without it.
        {{2023, 2, 1}, {2023, 3, 31}, {{leap, {2023, 3, 1}}}},
        {{1907, 7, 3}, {1908, 2, 28}, {}},
        {{2075, 6, 1}, {2075, 7, 31}, {{late, {2075, 7, 1}}}},
        {{2074, 7, 1}, {2074, 7, 1}, {}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.First.toString(Qt::ISODate).toStdString());
        OccurrenceResult result = QueryOccurrences(db_, w.First, w.Last);
        std::vector<std::pair<std::int32_t, QDate>> got;
        for (const Occurrence& o : result.Occurrences)
            got.emplace_back(o.Key, MinuteBaseDate.addDays(o.Start / 1440));
        EXPECT_EQ(got, w.Expected);
        EXPECT_EQ(result.LeftOut, 0);
        WipeOccurrences(result);
    }
}

TEST_F(ContactCalendarRowsTest, SaveWritesTheContactAndItsRowsTogether)
{
    Contact c = NewContact();
    c.Values[ContactField::Private] = true;
    c.Values[ContactField::Birthday] = QDateTime(QDate(1970, 3, 4), QTime(0, 0));
    c.Values[ContactField::Anniversary] = QDateTime(QDate(1999, 9, 9), QTime(0, 0));
    const auto rows = ContactDateRows(c, true, true, true, true);
    ASSERT_EQ(rows.size(), 2u);

    ContactSaveResult result;
    ASSERT_EQ(SaveContactWithCalendarRows(db_, c, &kvtest::AtSignRule, rows, &result), 0);
    EXPECT_NE(c.Key, 0);
    EXPECT_EQ(result.Key, c.Key);
    auto keys = CalendarKeys();
    ASSERT_EQ(keys.size(), 2u);
    // Which of the two rows got the lower key is not assumed; the subject decides, and the records
    // are swapped if the anniversary came first.
    AppointmentRecord birthday, anniversary;
    ASSERT_EQ(LoadAppointment(db_, keys[0], birthday), AppointmentLoad::Loaded);
    ASSERT_EQ(LoadAppointment(db_, keys[1], anniversary), AppointmentLoad::Loaded);
    if (birthday.Subject.endsWith(QStringLiteral("(Anniversary)")))
        std::swap(birthday, anniversary);
    EXPECT_EQ(birthday.Subject, QStringLiteral("Smith, Ann (Birthday)"));
    EXPECT_EQ(anniversary.Subject, QStringLiteral("Smith, Ann (Anniversary)"));
    EXPECT_TRUE(birthday.Private);
    EXPECT_EQ(birthday.Start, Minutes({1970, 3, 4}));

    // A second save with a changed birthday adds a row; the earlier ones stay.
    c.Values[ContactField::Birthday] = QDateTime(QDate(1971, 3, 4), QTime(0, 0));
    // The second flag is now false, so only the birthday yields a row: two rows become three. The
    // contact has its key from the first save, so it is updated and section 11 still holds one
    // row.
    ASSERT_EQ(SaveContactWithCalendarRows(db_, c, &kvtest::AtSignRule,
                                          ContactDateRows(c, true, false, true, true)),
              0);
    EXPECT_EQ(CalendarKeys().size(), 3u);
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 1);
}

TEST_F(ContactCalendarRowsTest, NothingIsWrittenUnlessContactAndRowsAllSucceed)
{
    // The contact cannot be stored (an owner beyond a byte): no calendar row either.
    Contact bad = NewContact();
    bad.Values[ContactField::Owner] = 300;
    const std::vector<ContactDateRow> one{{QDate(1970, 3, 4), QStringLiteral("x"), false}};
    EXPECT_EQ(SaveContactWithCalendarRows(db_, bad, &kvtest::AtSignRule, one),
              -UpdateImpossibleMessage);
    // All rows equal the rows outside sections 11 and 12 only when those two sections are empty.
    EXPECT_EQ(Count(QStringLiteral("1=1")), Count(QStringLiteral("fSec<>11 AND fSec<>12")));

    // A row that cannot be written takes the new contact and the rows before it back.
    Contact c = NewContact();
    // The valid row comes first on purpose: it is written before the invalid date fails, so the
    // rollback has a contact and a calendar row to take back.
    const std::vector<ContactDateRow> broken{one[0], {QDate(), QStringLiteral("y"), false}};
    EXPECT_EQ(SaveContactWithCalendarRows(db_, c, &kvtest::AtSignRule, broken),
              -InvalidDateMessage);
    // The key must return to 0 with the rollback. Otherwise the save below, which uses the same
    // object, would not be that of a new contact.
    EXPECT_EQ(c.Key, 0);
    EXPECT_EQ(Count(QStringLiteral("fSec=11 OR fSec=12")), 0);

    // An edit keeps the row's earlier state and the contact its key.
    ASSERT_EQ(SaveContactWithCalendarRows(db_, c, &kvtest::AtSignRule, {}), 0);
    const std::int32_t key = c.Key;
    // The stored bytes are compared as they are, without decrypting them.
    const ByteString before = Column(key, "fEtx").AsBytes();
    c.FileAs = QStringLiteral("Changed");
    EXPECT_EQ(SaveContactWithCalendarRows(db_, c, &kvtest::AtSignRule, broken),
              -InvalidDateMessage);
    EXPECT_EQ(c.Key, key);
    EXPECT_EQ(Column(key, "fEtx").AsBytes(), before);
    EXPECT_EQ(Count(QStringLiteral("fSec=12")), 0);
}

} // namespace
