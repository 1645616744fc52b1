/*
 * Checks how Palm datebook, memo, to-do and address data, binary or tab-delimited, become
 * calendar, memo, task and contact records. The first tests hand single in-memory records or text
 * lines to the conversion functions and compare the fields of the result. The later ones go the
 * whole way: they build a file's bytes, let a scripted user interface offer that file to an import
 * function, and read the stored rows back through the section stores or straight from table tt.
 * Those tests share the fixture's ui and the session's database, so one test may run several
 * imports in a row, and what an earlier one stored counts in later checks unless it is deleted.
 */
#include "exchange/PalmRecordImports.h"

#include "PalmImportFixture.h"
#include "calendar/records/Recurrence.h"
#include "contacts/records/ContactStore.h"
#include "platform/DateTime.h"
#include "records/RecordRegistry.h"
#include "storage/BaseDates.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"
#include "storage/OwnedText.h"
#include "storage/UserFieldNames.h"
#include "support/StoredRows.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTimeZone>
#include <map>
#include <vector>

using namespace kv;
using namespace kvtest;
using namespace kvtest::palm;

namespace {

// With this zone the local wall time equals the UTC time in the file, so expected values can be
// written down unshifted. Tests of the shift itself use kPlusTwo or a system zone.
const QTimeZone kUtc(QByteArrayLiteral("UTC"));
const QTimeZone kPlusTwo(2 * 3600); // a fixed zone two hours east of UTC

// The count in this text is 0 even when records before the damaged one had been read, because a
// failed import keeps none of them. Damaged tab-delimited files end with a different message.
const QString kSectionFailedMessage =
    QStringLiteral("Error encountered during import procedure. 0 records imported.");

// Seconds since 1970-01-01 of a UTC time.
std::int32_t PalmTime(int y, int m, int d, int h = 0, int min = 0)
{
    // Qt::UTC keeps the result independent of the zone of the machine running the tests. The cast
    // holds for the dates used here, since a signed 32-bit count of seconds reaches into January
    // 2038.
    return static_cast<std::int32_t>(
        QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch());
}

// The minute number the calendar stores for a local wall time. Every day counts as 1440 minutes,
// so a day with a clock change is no shorter or longer: 14:00 is the day's first minute plus 840,
// whatever happened to the clocks that night.
std::int32_t PalmMinutes(const QDate& date, int h = 0, int min = 0)
{
    return static_cast<std::int32_t>(MinuteBaseDate.daysTo(date) * 1440 + h * 60 + min);
}

RedoRule RuleOf(const ByteString& redo)
{
    // A string that does not decode is recorded as a failure, and a default rule is returned so
    // that the caller can go on. ASSERT_TRUE is not possible here because it returns without a
    // value, which a function returning RedoRule does not allow.
    const auto rule = DecodeRedoString(redo);
    EXPECT_TRUE(rule.has_value());
    return rule.value_or(RedoRule());
}

// Builds a repeat that is switched on, with its Data left at the defaults. Callers set the part
// their brand needs, such as DayMask for brand 2 or DayNumber for brands 4 and 5. An endDate of 0
// stands for no end date.
PalmRepeatEvent Repeat(std::int32_t brand, std::int32_t interval, std::int32_t endDate = 0)
{
    PalmRepeatEvent r;
    r.RepeatFlag = 1;
    r.Brand = brand;
    r.Interval = interval;
    r.EndDate = endDate;
    return r;
}

// ---- Datebook ----

TEST(PalmDatebookRule, BrandsBecomeTheCalendarsKindsAndParameters)
{
    // A Monday, the 15th, in March. The first occurrence supplies what a repeat does not say
    // itself: the yearly case expects month 3 from this date although its Data says 9.
    const QDate first(2004, 3, 15);
    PalmRepeatEvent weekly = Repeat(2, 1);
    // The file counts weekday bits from Sunday as bit 0, so Monday and Friday give 2 + 32 = 34.
    // The calendar's mask sits one bit higher, which is why the table below expects 4 + 64 = 68.
    weekly.Data.DayMask = (1 << 1) | (1 << 5); // Monday and Friday
    PalmRepeatEvent lastSunday = Repeat(3, 1);
    // Index 4 is the last week of the month, not a fifth one. The day of the week stays at its
    // default, which this case takes as Sunday.
    lastSunday.Data.WeekIndex = 4;
    PalmRepeatEvent fifteenth = Repeat(4, 2);
    fifteenth.Data.DayNumber = 15;
    PalmRepeatEvent yearly = Repeat(5, 1);
    yearly.Data.DayNumber = 15;
    yearly.Data.Month = 9; // the rule takes the month of the first occurrence
    const std::int32_t june = PalmTime(2004, 6, 30, 12);

    // What first and second mean depends on the kind. A weekly rule has its day mask and interval
    // there, a monthly rule by day its day number and interval (15 and 2), a yearly rule its day
    // and month (15 and 3), and a daily rule 0 and its interval.
    struct Case {
        const char* what;
        PalmRepeatEvent repeat;
        int kind, endMode, first, second;
        QDate lastDay;
    };
    // A series without an end still has a last day. It gets end mode 0 and PalmLastSeriesDay, so
    // code that expands a rule has a day to stop at. A real end date gives end mode OnDate and the
    // day of that date.
    const Case cases[] = {
        {"daily every 3 days", Repeat(1, 3), RedoKind::Daily, 0, 0, 3, PalmLastSeriesDay},
        {"weekly on Monday and Friday", weekly, RedoKind::Weekly, 0, 68, 1, PalmLastSeriesDay},
        {"monthly on the last Sunday", lastSunday, RedoKind::MonthlyNth, 0, 41, 1,
         PalmLastSeriesDay},
        {"monthly on the 15th", fifteenth, RedoKind::MonthlyDay, 0, 15, 2, PalmLastSeriesDay},
        {"yearly", yearly, RedoKind::YearlyDate, 0, 15, 3, PalmLastSeriesDay},
        {"no end from 1,900,000,000", Repeat(1, 1, PalmNoEndDate), RedoKind::Daily, 0, 0, 1,
         PalmLastSeriesDay},
        {"an end date", Repeat(1, 1, june), RedoKind::Daily, RedoEndMode::OnDate, 0, 1,
         QDate(2004, 6, 30)},
        // All bits set reads as 0: the file's "none", not a series that ended in 1970.
        {"an end date of none", Repeat(1, 1, 0), RedoKind::Daily, 0, 0, 1, PalmLastSeriesDay},
    };
    for (const Case& c : cases) {
        const auto redo = PalmRedoString(c.repeat, first, kUtc);
        // Stops the test when there is no rule, since the lines below dereference the optional.
        ASSERT_TRUE(redo.has_value()) << c.what;
        // None of these rules needs anything after the fixed head, so the length is checked
        // exactly. CheckRedoString then judges the string as a whole, apart from what the decoder
        // makes of its single values.
        EXPECT_EQ(redo->size(), RedoHeadLength) << c.what;
        EXPECT_EQ(CheckRedoString(*redo), RedoCheck::Valid) << c.what;
        const RedoRule rule = RuleOf(*redo);
        EXPECT_EQ(rule.Kind, c.kind) << c.what;
        EXPECT_EQ(rule.EndMode, c.endMode) << c.what;
        EXPECT_EQ(rule.First, c.first) << c.what;
        EXPECT_EQ(rule.Second, c.second) << c.what;
        EXPECT_EQ(rule.FirstDay, RedoDayNumber(first)) << c.what;
        EXPECT_EQ(rule.LastDay, RedoDayNumber(c.lastDay)) << c.what;
    }
    // c1 carries the end mode: kind + 16 with an end date.
    EXPECT_EQ(static_cast<std::uint8_t>((*PalmRedoString(Repeat(4, 1, june), first, kUtc))[0]),
              4 + 16);
}

// An empty optional means there is no rule to store. The appointment itself is not lost by that:
// the import of a whole file below keeps such a record as a single appointment.
TEST(PalmDatebookRule, RepeatsTheCalendarCannotExpandHaveNoRule)
{
    const QDate first(2004, 3, 15);
    // A weekly repeat whose DayMask was never set names no weekday, so it has no day to fall on.
    PalmRepeatEvent noDays = Repeat(2, 1);
    // The interval has one byte in the rule, so 255 is the largest it can hold. 300 must be
    // refused, because cutting it to a byte would quietly give 300 - 256 = 44.
    PalmRepeatEvent bigInterval = Repeat(1, 300);
    PalmRepeatEvent none;
    const std::pair<const char*, PalmRepeatEvent> cases[] = {
        {"no repeat", none},
        {"brand 6 without its month", Repeat(6, 1)},
        {"an unknown brand", Repeat(9, 1)},
        {"an interval of 0", Repeat(1, 0)},
        {"an interval beyond a byte", bigInterval},
        {"a week without days", noDays},
    };
    for (const auto& [what, repeat] : cases)
        EXPECT_FALSE(PalmRedoString(repeat, first, kUtc).has_value()) << what;
}

// Each variant below copies the complete record r and changes a few fields, so a difference in the
// result comes from those fields. The variable a is reused, so every check concerns the conversion
// made last.
TEST(PalmDatebookAppointment, TimesLengthsAlarmsAndAbsentValues)
{
    PalmDatebookRecord r;
    // Noon UTC is 14:00 in kPlusTwo, the start expected below. The end is given as 5400 seconds
    // later, which are the 90 minutes checked there.
    r.StartTime = PalmTime(2004, 3, 15, 12);
    r.EndTime = r.StartTime + 5400;
    r.Description = QStringLiteral("Dentist");
    r.Note = QStringLiteral("Bring card");
    r.Private = true;
    r.AlarmSet = true;
    // The lead is a number and a unit. Unit 1 counts hours, so 2 gives the 120 minutes expected
    // below, and unit 2 counts days, so the untimed variant's 1 gives 1440.
    r.AlarmAdvance = 2;
    r.AlarmAdvanceUnit = 1;

    // The UTC start shifted to local time; the end 90 minutes after it.
    auto a = PalmDatebookAppointment(r, 3, kPlusTwo);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->Record.Start, PalmMinutes({2004, 3, 15}, 14));
    EXPECT_EQ(a->Record.End - a->Record.Start, 90);
    EXPECT_EQ(a->FirstStart, a->Record.Start);
    EXPECT_EQ(a->Record.Owner, 3);
    EXPECT_TRUE(a->Record.Private);
    EXPECT_EQ(a->Record.AllDay, 0);
    EXPECT_TRUE(a->Record.HasAlarm());
    EXPECT_EQ(a->Record.AlarmDelay, 120);
    EXPECT_EQ(a->Record.Subject, QStringLiteral("Dentist"));
    EXPECT_EQ(a->Record.Notes, QStringLiteral("Bring card"));
    EXPECT_TRUE(a->Record.Location.isEmpty());
    EXPECT_FALSE(a->Record.IsRecurring());

    // Untimed: marked all-day, the start kept, the end one day later.
    PalmDatebookRecord untimed = r;
    untimed.Untimed = true;
    untimed.AlarmAdvance = 1;
    untimed.AlarmAdvanceUnit = 2;
    a = PalmDatebookAppointment(untimed, 3, kPlusTwo);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->Record.AllDay, 1);
    // The time of day survives in an all-day appointment: the start is still 14:00, not midnight.
    // Only the mark and the length of 1440 minutes make it all-day, and the file's own end is not
    // used.
    EXPECT_EQ(a->Record.Start, PalmMinutes({2004, 3, 15}, 14));
    EXPECT_EQ(a->Record.End, a->Record.Start + 1440);
    EXPECT_EQ(a->Record.AlarmDelay, 1440);

    // A lead in an unknown unit stores no lead; the alarm mark stays.
    PalmDatebookRecord oddUnit = r;
    oddUnit.AlarmAdvanceUnit = 5;
    a = PalmDatebookAppointment(oddUnit, 3, kUtc);
    ASSERT_TRUE(a.has_value());
    // NumberFields has one bit for each numeric field that holds a value. A clear bit says that no
    // lead is stored at all, which differs from a stored lead of 0 minutes.
    EXPECT_EQ(a->Record.NumberFields & (1u << AppointmentField::AlarmDelay), 0u);
    EXPECT_TRUE(a->Record.HasAlarm());

    // An end of "none" leaves no length rather than one reaching back to 1970.
    PalmDatebookRecord noEnd = r;
    noEnd.EndTime = 0;
    a = PalmDatebookAppointment(noEnd, 3, kUtc);
    ASSERT_TRUE(a.has_value());
    // The length is 0 here. Taking the end of 0 literally would have put the end decades before
    // the start.
    EXPECT_EQ(a->Record.End, a->Record.Start);

    // A start of "none" cannot be placed.
    PalmDatebookRecord noStart = r;
    noStart.StartTime = 0;
    // No value comes back instead of an appointment on an invented day. The file import turns this
    // into a refused record, reported as having no start date.
    EXPECT_FALSE(PalmDatebookAppointment(noStart, 3, kUtc).has_value());

    // A yearly repeat takes the month of the local start, which the zone may move.
    PalmDatebookRecord newYear = r;
    // 23:00 UTC on 31 December is 01:00 on 1 January 2005 in kPlusTwo. The rule must therefore say
    // month 1 and begin in 2005. Taking month and day from the UTC time would give December 2004.
    newYear.StartTime = PalmTime(2004, 12, 31, 23);
    newYear.EndTime = newYear.StartTime + 3600;
    newYear.Repeat = Repeat(5, 1);
    newYear.Repeat.Data.DayNumber = 1;
    a = PalmDatebookAppointment(newYear, 3, kPlusTwo);
    ASSERT_TRUE(a.has_value());
    const RedoRule rule = RuleOf(a->Record.RedoString);
    EXPECT_EQ(rule.Second, 1);
    EXPECT_EQ(rule.FirstDay, RedoDayNumber(QDate(2005, 1, 1)));
}

// The program started in a zone with daylight saving: each UTC time lands on the local wall
// time of that instant, next to both changes of the year, the spring gap included.
TEST(PalmDatebookAppointment, TimesNearDaylightSavingChangesInTheSystemZone)
{
    // One instant given in UTC and the wall time it must show in the zone. The local date is
    // listed separately because it can be the day before, as for 02:30 UTC in New York, which is
    // 21:30 on the previous evening.
    struct Case {
        int y, m, d, h, min; // UTC
        QDate local;         // wall time in the zone
        int localH, localMin;
    };
    struct Zone {
        const char* id;
        std::vector<Case> cases;
    };
    const Zone zones[] = {
        // Clocks go from 02:00 to 03:00 on 31 March and from 03:00 back to 02:00 on 27
        // October, both at 01:00 UTC.
        {"Europe/Berlin",
         {{2024, 3, 31, 0, 30, {2024, 3, 31}, 1, 30},
          {2024, 3, 31, 1, 30, {2024, 3, 31}, 3, 30},
          {2024, 3, 31, 2, 30, {2024, 3, 31}, 4, 30},
          {2024, 10, 27, 0, 30, {2024, 10, 27}, 2, 30},
          {2024, 10, 27, 1, 30, {2024, 10, 27}, 2, 30},
          {2024, 10, 27, 2, 30, {2024, 10, 27}, 3, 30}}},
        // From 02:00 to 03:00 on 10 March at 07:00 UTC, from 02:00 back to 01:00 on 3
        // November at 06:00 UTC. 02:30 and 01:30 UTC are wall times inside the gap and the
        // repeated hour.
        {"America/New_York",
         {{2024, 3, 10, 2, 30, {2024, 3, 9}, 21, 30},
          {2024, 3, 10, 6, 30, {2024, 3, 10}, 1, 30},
          {2024, 3, 10, 7, 30, {2024, 3, 10}, 3, 30},
          {2024, 11, 3, 1, 30, {2024, 11, 2}, 21, 30},
          {2024, 11, 3, 5, 30, {2024, 11, 3}, 1, 30},
          {2024, 11, 3, 6, 30, {2024, 11, 3}, 1, 30}}},
    };
    for (const Zone& zone : zones) {
        // The conversion is given the system's zone below, so the zone of the running process has
        // to change first. The object is created anew for each zone and lives through that zone's
        // cases.
        ScopedTimeZone tz(zone.id);
        // Without this check a zone that did not take effect would let the cases run in the
        // machine's own zone and fail with misleading times.
        ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray(zone.id));
        for (const Case& c : zone.cases) {
            PalmDatebookRecord r;
            r.StartTime = PalmTime(c.y, c.m, c.d, c.h, c.min);
            r.EndTime = r.StartTime + 3600;
            // The series ends 48 hours after the start, and the end day is taken in the local zone
            // as well. A New York start at 02:30 UTC on 10 March ends at 02:30 UTC on 12 March,
            // which is the evening of 11 March there, two days after the local first day of 9
            // March.
            r.Repeat = Repeat(1, 1, r.StartTime + 2 * 86400);
            const QString what = QStringLiteral("%1 %2-%3-%4 %5:%6 UTC")
                                     .arg(QLatin1String(zone.id))
                                     .arg(c.y)
                                     .arg(c.m)
                                     .arg(c.d)
                                     .arg(c.h)
                                     .arg(c.min);
            const auto a = PalmDatebookAppointment(r, 1, QTimeZone::systemTimeZone());
            ASSERT_TRUE(a.has_value()) << what.toStdString();
            // Two instants may share one wall time. In Berlin 00:30 and 01:30 UTC on 27 October
            // both show 02:30, so both must give the same stored minute.
            EXPECT_EQ(a->Record.Start, PalmMinutes(c.local, c.localH, c.localMin))
                << what.toStdString();
            // The length comes from the elapsed seconds and not from two converted wall times. The
            // Berlin event from 00:30 to 01:30 UTC on 31 March runs from 01:30 to 03:30 on the
            // clock, which would make 120 minutes out of an hour.
            EXPECT_EQ(a->Record.End - a->Record.Start, 60) << what.toStdString();
            const RedoRule rule = RuleOf(a->Record.RedoString);
            EXPECT_EQ(rule.FirstDay, RedoDayNumber(c.local)) << what.toStdString();
            EXPECT_EQ(rule.LastDay, RedoDayNumber(c.local.addDays(2))) << what.toStdString();
        }
    }
}

// ---- Memo pad and to-do list ----

TEST(PalmMemo, SubjectAndTextFromTheFirstLine)
{
    // The change from a to b lies exactly at the 40-character limit of a subject, so a cut one
    // character too early or too late shows up in the comparison.
    const QString sixty = QString(40, QLatin1Char('a')) + QString(20, QLatin1Char('b'));
    struct Case {
        const char* what;
        QString text;
        QString subject;
        QString memo;
    };
    // When the text has a line break, the first line becomes the subject and the memo starts at
    // the line feed, with the carriage return dropped. Without a break the memo keeps the whole
    // text, even where the subject already shows all of it. Blanks around the first line are
    // trimmed from the subject.
    const Case cases[] = {
        {"a first line", QStringLiteral("Shopping\r\nmilk, eggs"), QStringLiteral("Shopping"),
         QStringLiteral("\nmilk, eggs")},
        {"no line break", QString(30, QLatin1Char('x')), QString(30, QLatin1Char('x')),
         QString(30, QLatin1Char('x'))},
        // The text goes on from the 41st character: nothing of the memo is lost.
        {"a first line of 60 characters", sixty + QStringLiteral("\r\nmore"),
         QString(40, QLatin1Char('a')), QString(20, QLatin1Char('b')) + QStringLiteral("\r\nmore")},
        {"no line break, longer than a subject", sixty, QString(40, QLatin1Char('a')), sixty},
        {"leading blanks", QStringLiteral("   Call Bob \r\nabout it"), QStringLiteral("Call Bob"),
         QStringLiteral("\nabout it")},
        {"empty", QString(), QString(), QString()},
    };
    // The day is passed to the conversion, so the result does not depend on the clock. Both memo
    // dates must be midnight of this day.
    const QDate today(2024, 5, 6);
    for (const Case& c : cases) {
        PalmMemoRecord r;
        r.Text = c.text;
        r.Private = true;
        const MemoRecord memo = PalmMemo(r, 4, today, 7);
        EXPECT_EQ(memo.Subject, c.subject) << c.what;
        EXPECT_EQ(memo.Memo, c.memo) << c.what;
        EXPECT_EQ(memo.Owner, std::optional<std::uint8_t>(4)) << c.what;
        EXPECT_TRUE(memo.Private) << c.what;
        EXPECT_EQ(memo.Category, 7) << c.what;
        EXPECT_EQ(memo.DateCreated, QDateTime(today, QTime(0, 0))) << c.what;
        EXPECT_EQ(memo.DateLastModified, QDateTime(today, QTime(0, 0))) << c.what;
    }
}

// The pure to-do conversions: five or more priority steps fold into three, a due date is either a
// plausible day or absent, and the completion date has to be derived.
TEST(PalmTodo, PrioritiesDueDatesAndCompletion)
{
    const std::pair<std::int32_t, int> priorities[] = {
        {0, TaskPriority::High}, // 0 is taken as the highest rather than ending the import
        {1, TaskPriority::High},   {2, TaskPriority::High}, {3, TaskPriority::Normal},
        {4, TaskPriority::Normal}, {5, TaskPriority::Low},  {8, TaskPriority::Low},
    };
    for (const auto& [palm, task] : priorities)
        EXPECT_EQ(PalmTaskPriority(palm), task) << palm;

    // This value lies 7202 seconds before midnight UTC at the end of 2031, so it still belongs to
    // 31 December. It is a real date although it is far off, unlike the constant on the next line.
    EXPECT_EQ(PalmDueDate(1956520798), QDate(2031, 12, 31));
    EXPECT_FALSE(PalmDueDate(PalmNoDueDate).has_value());
    EXPECT_FALSE(PalmDueDate(0).has_value()); // all bits set: none, not 1970-01-01
    EXPECT_FALSE(PalmDueDate(PalmTime(1975, 1, 1)).has_value()); // before the task dialog's days
    // A due date is a day and is read in UTC without a shift, unlike the times of the datebook.
    // One minute before midnight must not slip into 16 March, as it would in a zone east of UTC.
    EXPECT_EQ(PalmDueDate(PalmTime(2004, 3, 15, 23, 59)), QDate(2004, 3, 15)); // UTC day

    PalmTodoRecord r;
    r.Description = QStringLiteral("Taxes");
    r.DueDate = PalmTime(2004, 4, 15);
    r.Completed = true;
    r.Priority = 3;
    r.Private = true;
    TaskRecord task = PalmTask(r, 5);
    EXPECT_EQ(task.Subject, QStringLiteral("Taxes"));
    EXPECT_TRUE(task.HasDueDate);
    EXPECT_EQ(task.DueDate, QDate(2004, 4, 15));
    EXPECT_TRUE(task.Completed);
    // The to-do record has a mark for done but no day on which it was done, so the due date serves
    // as the completion date.
    EXPECT_EQ(task.CompletionDate, QDate(2004, 4, 15));
    EXPECT_EQ(task.Priority, TaskPriority::Normal);
    EXPECT_TRUE(task.Private);
    EXPECT_EQ(task.Category, 5);
    EXPECT_FALSE(task.HasNote);

    // A description longer than the list column holds is kept whole: the task's payload keeps
    // it, the list column its beginning.
    r.Description = QString(300, QLatin1Char('d'));
    r.Note = QStringLiteral("note");
    r.DueDate = PalmNoDueDate;
    // The record is still marked as completed, but its due date is now gone. This conversion
    // therefore shows the other branch: the completion date falls back to the date of ZeroDate().
    task = PalmTask(r, 0);
    EXPECT_EQ(task.Subject, r.Description);
    EXPECT_EQ(task.Note, QStringLiteral("note"));
    EXPECT_TRUE(task.HasNote);
    EXPECT_FALSE(task.HasDueDate);
    EXPECT_EQ(task.CompletionDate, ZeroDate().date());
}

// ---- Address book ----

QString ValueText(const Contact& c, int field)
{
    // A value that was never set reads as an empty string here, just like one set to empty text.
    // Checks that must tell the two apart ask Values for isNull() directly.
    return c.Values[static_cast<std::size_t>(field)].toString();
}

// A phone's label decides its contact field, whatever position it has in the record. The entries
// below use label 0 for business, 7 for mobile, 4 for e-mail, 3 for other and 1 for home.
TEST(PalmAddress, PhonesByLabelAndTheShownPhone)
{
    PalmAddressRecord r;
    r.RecordId = 42;
    r.LastName = QStringLiteral("Smith");
    r.FirstName = QStringLiteral("Ann");
    r.Phones[0] = {0, QStringLiteral("555-1")};
    r.Phones[1] = {7, QStringLiteral("555-2")};
    r.Phones[2] = {4, QStringLiteral("ann@example.org")};
    r.Phones[3] = {3, QStringLiteral("555-3")};
    r.Phones[4] = {1, QString()}; // empty: ignored whatever its label
    r.City = QStringLiteral("Springfield");
    r.Custom = {QStringLiteral("c1"), QString(), QString(), QStringLiteral("c4")};
    r.Private = true;
    r.Status = 1;

    auto c = PalmAddressContact(r, 9, 2, nullptr);
    ASSERT_TRUE(c.has_value());
    const Contact& contact = c->Record;
    EXPECT_EQ(ValueText(contact, ContactField::BusinessTelephoneNumber), QStringLiteral("555-1"));
    EXPECT_EQ(ValueText(contact, ContactField::MobileTelephoneNumber), QStringLiteral("555-2"));
    EXPECT_EQ(ValueText(contact, ContactField::Email1Address), QStringLiteral("ann@example.org"));
    EXPECT_EQ(ValueText(contact, ContactField::OtherTelephoneNumber), QStringLiteral("555-3"));
    EXPECT_TRUE(ValueText(contact, ContactField::HomeTelephoneNumber).isEmpty());
    EXPECT_EQ(ValueText(contact, ContactField::HomeAddressCity), QStringLiteral("Springfield"));
    EXPECT_EQ(ValueText(contact, ContactField::User1), QStringLiteral("c1"));
    EXPECT_EQ(ValueText(contact, ContactField::User4), QStringLiteral("c4"));
    EXPECT_TRUE(contact.Values[ContactField::Private].toBool());
    EXPECT_EQ(contact.Values[ContactField::Owner].toInt(), 2);
    EXPECT_EQ(contact.FileAs, QStringLiteral("Smith, Ann"));
    EXPECT_EQ(contact.CategoryIds, QStringLiteral("9"));
    // The record's number in the file travels beside the contact in Source. The import stores it
    // in column fR5, which the later tests use to match rows to records.
    EXPECT_EQ(c->Source.RecordNumber, 42);
    EXPECT_EQ(c->Source.AddedEdited, 1);

    // The shown phone: its text in the list, and the editor's slot of its field.
    struct Shown {
        // displayPhone counts the record's phones from 1, while comDisplay counts the places in
        // ComSort from 0. The two need not agree: the third phone is the e-mail address, which
        // sits in slot 4.
        std::int32_t displayPhone;
        QString info;
        QString comSort;
        int comDisplay;
    };
    // In the widened order the second code, 4, stands for Other, hence slot 1. In the last case
    // phone 5 is empty, so its number is read as a slot instead: the fifth slot has index 4, where
    // the default order keeps the e-mail address.
    const Shown shown[] = {
        {1, QStringLiteral("555-1  [Work]"), QLatin1String(DefaultComSortText), 0},
        {2, QStringLiteral("555-2  [Mobile]"), QLatin1String(DefaultComSortText), 2},
        {3, QStringLiteral("ann@example.org  [E-Mail]"), QLatin1String(DefaultComSortText), 4},
        // Other is not among the default slots: the order is widened to hold it.
        {4, QStringLiteral("555-3  [Other]"), QStringLiteral("0 4 5 10 2 7 13 16 18 19"), 1},
        // The shown entry has no phone: its number names the slot, whose value is listed.
        {5, QStringLiteral("ann@example.org  [E-Mail]"), QLatin1String(DefaultComSortText), 4},
    };
    for (const Shown& s : shown) {
        // Only the shown phone changes between the rounds. The category number is 0 this time,
        // which must leave CategoryIds empty and not store the text 0.
        r.DisplayPhone = s.displayPhone;
        c = PalmAddressContact(r, 0, 2, nullptr);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->Texts.InfoText, s.info) << s.displayPhone;
        EXPECT_EQ(ValueText(c->Record, ContactField::ComSort), s.comSort) << s.displayPhone;
        EXPECT_EQ(c->Record.Values[ContactField::ComDisplay].toInt(), s.comDisplay)
            << s.displayPhone;
        if (!s.info.isEmpty()) {
            // The list text is worked out a second time, now from the contact's stored values
            // alone. Both must agree, or the line shown after the import would change once the
            // contact is read back.
            EXPECT_EQ(ContactInfoText(c->Record.Values), s.info) << s.displayPhone;
        }
        EXPECT_TRUE(c->Record.CategoryIds.isEmpty());
    }
}

TEST(PalmAddress, FileAsStatusAndLabels)
{
    PalmAddressRecord r;
    r.RecordId = 17;
    // Without a name or company the record number gives the contact something to be listed under.
    // The steps below add a company and then a last name: each later one takes precedence, and a
    // last name alone gets no trailing comma.
    EXPECT_EQ(PalmAddressContact(r, 0, 1, nullptr)->Record.FileAs, QStringLiteral("Z 17"));
    r.Company = QStringLiteral("Acme");
    EXPECT_EQ(PalmAddressContact(r, 0, 1, nullptr)->Record.FileAs, QStringLiteral("Acme"));
    r.LastName = QStringLiteral("Smith");
    EXPECT_EQ(PalmAddressContact(r, 0, 1, nullptr)->Record.FileAs, QStringLiteral("Smith"));

    // The high bit 0x80 of the status moves to 8, while the low part stays. 0x85 is 0x80 + 5 and
    // gives 5 + 8 = 13, and 0xFF gives 15, the largest result here.
    const std::pair<std::int32_t, int> statuses[] = {{0, 0}, {5, 5}, {0x85, 5 + 8}, {0xFF, 15}};
    for (const auto& [status, ae] : statuses) {
        r.Status = status;
        EXPECT_EQ(PalmAddressContact(r, 0, 1, nullptr)->Source.AddedEdited, ae) << status;
    }
    // One more than a byte can hold. The conversion returns no contact, and in a file import such
    // a record ends the whole import, as the test of damaged files shows.
    r.Status = 256;
    EXPECT_FALSE(PalmAddressContact(r, 0, 1, nullptr).has_value());

    // The file names the first four labels only. With fewer than four lines the function returns
    // false and leaves the array as it was. With enough lines it fills places 0 to 3, a blank line
    // giving an empty label, and ignores the fifth line, so later labels stay.
    std::array<QString, UserFieldLabelCount> labels;
    labels[5] = QStringLiteral("kept");
    EXPECT_FALSE(SplitPalmCustomLabels(QStringLiteral("a\nb\nc"), labels));
    EXPECT_TRUE(labels[0].isEmpty());
    EXPECT_TRUE(SplitPalmCustomLabels(QStringLiteral("Birthday\nSpouse\n\nPet\nextra"), labels));
    EXPECT_EQ(labels[0], QStringLiteral("Birthday"));
    EXPECT_EQ(labels[1], QStringLiteral("Spouse"));
    EXPECT_TRUE(labels[2].isEmpty());
    EXPECT_EQ(labels[3], QStringLiteral("Pet"));
    EXPECT_TRUE(labels[4].isEmpty());
    EXPECT_EQ(labels[5], QStringLiteral("kept"));
}

// A line of the tab-delimited export with the columns given, the others empty.
QString TabLine(const std::map<int, QString>& columns)
{
    QStringList parts;
    // Columns that are not in the map still get their tab, because the reader accepts a line by
    // its exact number of columns. A column number outside the range would be dropped without
    // notice.
    for (int c = 0; c < PalmTabColumnCount; ++c)
        parts << (columns.count(c) ? columns.at(c) : QString());
    return parts.join(QLatin1Char('\t'));
}

PalmTextRules TestRules()
{
    // The importer takes its reading of dates and numbers from these callbacks, so the tests fix
    // both here and do not depend on the machine's regional settings. Month comes before day:
    // 3/5/1970 is 5 March.
    PalmTextRules rules;
    rules.ParseDate = [](const QString& text) -> std::optional<QDateTime> {
        const QDate date = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0));
    };
    // Decides whether a country column is really a number, such as the 49 used below, which must
    // not be stored as a country's name.
    rules.IsNumeric = [](const QString& text) {
        bool ok = false;
        text.trimmed().toDouble(&ok);
        return ok;
    };
    return rules;
}

TEST(PalmTabDelimited, LinesEndWithEitherBreakAndBlankLinesAreSkipped)
{
    const QString a = QStringLiteral("first line");
    const QString b = QStringLiteral("second line");
    EXPECT_EQ(PalmTabLines(a + "\r\n" + b + "\r\n"), (QStringList{a, b}));
    EXPECT_EQ(PalmTabLines(a + "\n" + b + "\n"), (QStringList{a, b}));
    // A control character 0x1A after the last record, once used to mark the end of a text file,
    // must not count as a further line.
    EXPECT_EQ(PalmTabLines(a + "\r\n" + b + "\r\n\x1A"), (QStringList{a, b}));
    EXPECT_EQ(PalmTabLines(a + "\r\n\r\n  \r\n" + b), (QStringList{a, b}));
    // Where records end with CR LF, a bare line feed is a line break inside a field.
    EXPECT_EQ(PalmTabLines(a + "\nmore\r\n" + b + "\n\r\n"), (QStringList{a + "\nmore", b + "\n"}));
    // This text has no CR LF, so every line feed ends a record. The same bare line feed stayed
    // inside the field in the case above, because CR LF elsewhere in the text had settled what
    // separates records.
    EXPECT_EQ(PalmTabLines(a + "\n\nmore\n"), (QStringList{a, QStringLiteral("more")}));
    EXPECT_TRUE(PalmTabLines(QString()).isEmpty());

    // Each kept line's number as an editor shows it: every line feed counts, blank lines and
    // the breaks inside a field too.
    const std::pair<QString, std::vector<qsizetype>> numbered[] = {
        {a + "\r\n\r\n  \r\n" + b, {1, 4}},
        {a + "\nmore\r\n" + b + "\n\r\n" + a, {1, 3, 5}},
        {a + "\n\nmore\n", {1, 3}},
        {"\r\n" + a + "\r\n", {2}},
    };
    for (const auto& [text, expected] : numbered) {
        std::vector<qsizetype> lines;
        PalmTabLines(text, &lines);
        EXPECT_EQ(lines, expected) << text.toStdString();
    }
}

TEST(PalmTabDelimited, ColumnsBecomeContactFields)
{
    // The catalogue holds names and numbers in turn, separated by semicolons. The conversion
    // receives it by reference and may append to it: Friends gets the next number, 2, and the
    // contact refers to that number.
    QString catalogue = QStringLiteral("Business;1");
    const PalmTextRules rules = TestRules();
    auto c = PalmTabContact(TabLine({{0, QStringLiteral("\"Smith\"")},
                                     {1, QStringLiteral("Ann")},
                                     {3, QStringLiteral("\"")},
                                     {5, QStringLiteral("555-7")},
                                     {7, QStringLiteral("555-8")},
                                     {19, QStringLiteral("1")},
                                     {20, QStringLiteral("Friends")},
                                     {27, QStringLiteral("49")},
                                     {32, QStringLiteral("France")},
                                     {34, QStringLiteral("3/5/1970")},
                                     {41, QStringLiteral("u9")}}),
                            1, catalogue, 6, rules);
    ASSERT_TRUE(c.has_value());
    const Contact& contact = c->Record;
    EXPECT_EQ(ValueText(contact, ContactField::LastName), QStringLiteral("Smith"));
    EXPECT_EQ(ValueText(contact, ContactField::FirstName), QStringLiteral("Ann"));
    EXPECT_TRUE(contact.Values[ContactField::CompanyName].isNull()); // a lone quote: empty
    EXPECT_EQ(ValueText(contact, ContactField::HomeTelephoneNumber), QStringLiteral("555-7"));
    EXPECT_EQ(ValueText(contact, ContactField::MobileTelephoneNumber), QStringLiteral("555-8"));
    EXPECT_TRUE(contact.Values[ContactField::Private].toBool());
    EXPECT_TRUE(contact.Values[ContactField::HomeAddressCountry].isNull()); // numeric: dropped
    EXPECT_EQ(ValueText(contact, ContactField::OtherAddressCountry), QStringLiteral("France"));
    EXPECT_EQ(contact.Values[ContactField::Birthday].toDateTime(),
              QDateTime(QDate(1970, 3, 5), QTime(0, 0)));
    EXPECT_EQ(ValueText(contact, ContactField::User9), QStringLiteral("u9"));
    EXPECT_EQ(contact.Values[ContactField::Owner].toInt(), 6);
    EXPECT_EQ(contact.FileAs, QStringLiteral("Smith, Ann"));
    // A new category joins the catalogue; the first filled communication field is shown, joined
    // with one blank.
    EXPECT_EQ(catalogue, QStringLiteral("Business;1;Friends;2"));
    EXPECT_EQ(contact.CategoryIds, QStringLiteral("2"));
    // The filled communication fields take the first slots, so that the list shows the first
    // of them now and after the contact is read back.
    EXPECT_EQ(ValueText(contact, ContactField::ComSort),
              QStringLiteral("2 5 0 7 10 13 16 18 19 20"));
    EXPECT_EQ(contact.Values[ContactField::ComDisplay].toInt(), 0);
    EXPECT_EQ(c->Texts.InfoText, QStringLiteral("555-7  [Home]"));
    EXPECT_EQ(ContactInfoText(contact.Values), c->Texts.InfoText);
    // The tab-delimited line has no status column, so there is nothing to carry over and the mark
    // is 0.
    EXPECT_EQ(c->Source.AddedEdited, 0);

    // Only the text 1 marks a contact as private. Any other text, even yes, leaves it public.
    const std::pair<QString, bool> privates[] = {
        {QStringLiteral("0"), false}, {QStringLiteral("yes"), false}, {QStringLiteral("1"), true}};
    for (const auto& [column, isPrivate] : privates) {
        c = PalmTabContact(TabLine({{19, column}, {20, QStringLiteral("UNFILED")}}), 7, catalogue,
                           6, rules);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->Record.Values[ContactField::Private].toBool(), isPrivate)
            << column.toStdString();
        EXPECT_TRUE(c->Record.CategoryIds.isEmpty());
        // The line has neither a name nor a company, so the number passed with it, 7, takes the
        // place that the record number has for binary records.
        EXPECT_EQ(c->Record.FileAs, QStringLiteral("Z 7"));
        EXPECT_TRUE(c->Texts.InfoText.isEmpty());
    }
    // An empty category column is Unfiled too, not a category without a name.
    c = PalmTabContact(TabLine({{0, QStringLiteral("X")}}), 1, catalogue, 6, rules);
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->Record.CategoryIds.isEmpty());
    // The catalogue is unchanged after four more contacts. UNFILED is recognised in capitals too,
    // and neither it nor an empty column adds an entry.
    EXPECT_EQ(catalogue, QStringLiteral("Business;1;Friends;2"));

    // The number of columns must match exactly. This line has one too many, and the next check
    // cuts off the first column to get one too few. Accepting either would shift values into the
    // wrong fields.
    EXPECT_FALSE(PalmTabContact(TabLine({}) + QStringLiteral("\textra"), 1, catalogue, 6, rules)
                     .has_value());
    EXPECT_FALSE(PalmTabContact(TabLine({}).section(QLatin1Char('\t'), 1), 1, catalogue, 6, rules)
                     .has_value());
}

// ---- Whole files into the sections ----

class PalmSectionImportTest : public PalmImportTest {
protected:
    void SetUp() override
    {
        // The base class comes first, so nothing it writes to the session can undo the setting
        // below. Several tests store private records and read them back.
        PalmImportTest::SetUp();
        Session().ShowPrivate = true;
    }

    Database& Db() { return Session().CurrentDatabase; }

    // The keys of a section's rows in the order of the source numbers they keep.
    std::vector<std::int32_t> Keys(int section)
    {
        std::vector<std::int32_t> keys;
        // Tests index the result by the order of records in their file, which works because they
        // hand out rising source numbers. fPK settles the order between rows with equal numbers.
        Recordset rs =
            Db().OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=? ORDER BY fR5, fPK"),
                               dbOpenSnapshot, {DbValue(section)});
        for (; !rs.Eof(); rs.MoveNext())
            keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
        return keys;
    }
    DbValue Column(std::int32_t key, const char* column)
    {
        // Reads the stored column itself, not a record rebuilt by a section store, so a test can
        // check how values were laid out in the row.
        return kvtest::StoredColumn(Db(), key, column);
    }
    void Choose(const std::string& bytes, const QString& name = QStringLiteral("palm.dat"))
    {
        // The import will be offered this file by the scripted interface. When a test replaces ui
        // with a new ScriptedImportUi to clear its messages, Choose has to come after that, since
        // the replacement drops the file too.
        ui.file = Write(bytes, name);
    }
};

// Each of the five records stands for a different outcome: a weekly series, a repeat without a
// usable rule, a daily series, a refusal and an all-day event. Their order matters, because a
// repeat read with the wrong length would spoil the record after it.
TEST_F(PalmSectionImportTest, DatebookRecordsBecomeAppointmentsWithTheirRules)
{
    std::vector<Appointment> records(5);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = static_cast<std::int32_t>(i + 1);
        records[i].start = PalmTime(2004, 3, 15, 9);
        records[i].end = records[i].start + 3600;
        records[i].description = "Event " + std::to_string(i + 1);
    }
    records[0].repeat.flag = 1; // weekly on Monday
    records[0].repeat.brand = 2;
    records[0].repeat.interval = 1;
    records[0].repeat.dayMask = 1 << 1;
    records[0].repeat.endDate = PalmTime(2004, 6, 28);
    // Brand 6 carries no data in the file; the record after it must still read true.
    records[1].repeat.flag = 0xFFFF;
    records[1].repeat.brand = 6;
    records[1].repeat.interval = 1;
    records[2].repeat.flag = 1; // daily, after a weekly with a day mask
    records[2].repeat.brand = 1;
    records[2].repeat.interval = 2;
    records[2].repeat.endDate = -1; // all bits set: no end
    records[3].start = -1;          // no start: left out and named
    records[4].untimed = true;
    records[4].isPrivate = true;
    records[4].category = 1;
    Choose(DatebookFile(records, Categories({{"Holidays", "Hol"}})).bytes);

    const PalmImportResult result = ImportPalmDatebook(ui, kUtc);
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    // The refused record is named by its place in the file and its description. It does not stop
    // the import, as record 5 after it is stored.
    EXPECT_EQ(ui.messages.last(), QStringLiteral("4 records imported.\n\n1 record not imported:\n"
                                                 "Record 4, \u201CEvent 4\u201D: it has no start "
                                                 "date."));
    // The calendar files no categories, but the file's are added to its catalogue.
    EXPECT_EQ(Catalogue(CalendarSectionCode), QStringLiteral("Holidays;1"));

    const auto keys = Keys(CalendarSectionCode);
    ASSERT_EQ(keys.size(), 4u);
    std::vector<std::int32_t> sources;
    for (std::int32_t key : keys)
        sources.push_back(static_cast<std::int32_t>(Column(key, "fR5").AsInteger()));
    // Number 4 is missing and the numbers after it are not closed up: a row keeps the number its
    // record had in the file. keys[3] below is therefore record 5.
    EXPECT_EQ(sources, (std::vector<std::int32_t>{1, 2, 3, 5}));

    AppointmentRecord r;
    AppointmentColumns columns;
    ASSERT_EQ(LoadAppointment(Db(), keys[0], r, &columns), AppointmentLoad::Loaded);
    EXPECT_TRUE(columns.IsRecurring());
    RedoRule rule = RuleOf(r.RedoString);
    EXPECT_EQ(rule.Kind, RedoKind::Weekly);
    // The file's mask for Monday is 1 << 1 = 2, and the calendar's mask is one bit higher, so 4 is
    // stored.
    EXPECT_EQ(rule.First, 4);
    EXPECT_EQ(rule.EndMode, RedoEndMode::OnDate);
    EXPECT_EQ(rule.LastDay, RedoDayNumber(QDate(2004, 6, 28)));
    EXPECT_EQ(r.Start, PalmMinutes({2004, 3, 15}, 9));
    EXPECT_EQ(r.End, PalmMinutes({2004, 3, 15}, 10));
    EXPECT_EQ(r.Subject, QStringLiteral("Event 1"));
    // For a series, column fR2 holds the last day, here the end of the repeat on 28 June, and not
    // the day of the first appointment on 15 March.
    EXPECT_EQ(Column(keys[0], "fR2").AsInteger(),
              DateToDayNum(QDate(2004, 6, 28), DayColumnBaseDate));
    EXPECT_EQ(Column(keys[0], "fG1").AsInteger(), 0);
    EXPECT_EQ(Column(keys[0], "AE").AsInteger(), 1);

    // Brand 6 has no rule the calendar can expand: its first occurrence stays, single.
    ASSERT_EQ(LoadAppointment(Db(), keys[1], r, &columns), AppointmentLoad::Loaded);
    EXPECT_FALSE(columns.IsRecurring());
    EXPECT_FALSE(r.IsRecurring());
    EXPECT_EQ(r.Subject, QStringLiteral("Event 2"));

    // Reading this record correctly also shows that the brand 6 record before it took up the right
    // number of bytes.
    ASSERT_EQ(LoadAppointment(Db(), keys[2], r, &columns), AppointmentLoad::Loaded);
    rule = RuleOf(r.RedoString);
    EXPECT_EQ(rule.Kind, RedoKind::Daily);
    EXPECT_EQ(rule.First, 0);
    EXPECT_EQ(rule.Second, 2);
    EXPECT_EQ(rule.EndMode, RedoEndMode::NoEnd);
    EXPECT_EQ(rule.LastDay, RedoDayNumber(PalmLastSeriesDay));
    EXPECT_EQ(r.Subject, QStringLiteral("Event 3"));

    ASSERT_EQ(LoadAppointment(Db(), keys[3], r, &columns), AppointmentLoad::Loaded);
    EXPECT_TRUE(r.IsAllDay());
    EXPECT_TRUE(r.Private);
    EXPECT_EQ(r.End - r.Start, 1440);
}

TEST_F(PalmSectionImportTest, MemosAndTodosLandInTheirSectionsWithMappedCategories)
{
    // The numbers differ on purpose. Personal is 2 here but 1 in the file built below, so a
    // category copied by number would land in Business. It has to be matched by name, and Travel,
    // which is new, becomes 3.
    ASSERT_EQ(SaveCategory(QStringLiteral("Business;1;Personal;2"), MemoSectionCode, 0), 0);
    const auto cats = Categories({{"Personal", "Pers"}, {"Travel", "Trv"}});
    Choose(MemoFile({{11, 0, 0, "Shopping\r\nmilk, eggs", false, 1},
                     {12, 0, 1, std::string(60, 'm'), true, 2},
                     {13, 0, 2, "unfiled", false, 0}},
                    cats)
               .bytes,
           QStringLiteral("memo.mpa"));
    // Counts calls of the refresh callback. It must run once for an import, not once for each
    // record, and the counter goes on to 2 with the to-do file.
    int refreshed = 0;
    PalmImportResult result = ImportPalmMemopad(ui, [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(Catalogue(MemoSectionCode), QStringLiteral("Business;1;Personal;2;Travel;3"));
    std::vector<std::int32_t> keys = Keys(MemoSectionCode);
    ASSERT_EQ(keys.size(), 3u);
    // The second memo has 60 characters without a line break, so its subject is cut to 40 while
    // the body keeps all 60. Category 0 means that the memo is in no category.
    const std::tuple<QString, QString, int, bool> memos[] = {
        {QStringLiteral("Shopping"), QStringLiteral("\nmilk, eggs"), 2, false},
        {QString(40, QLatin1Char('m')), QString(60, QLatin1Char('m')), 3, true},
        {QStringLiteral("unfiled"), QStringLiteral("unfiled"), 0, false},
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        MemoRecord memo;
        ASSERT_EQ(LoadMemo(Db(), keys[i], memo), NoteLoad::Loaded);
        EXPECT_EQ(memo.Subject, std::get<0>(memos[i])) << i;
        EXPECT_EQ(memo.Memo, std::get<1>(memos[i])) << i;
        EXPECT_EQ(memo.Category, std::get<2>(memos[i])) << i;
        EXPECT_EQ(memo.Private, std::get<3>(memos[i])) << i;
        EXPECT_EQ(memo.DateCreated.date(), Today()) << i;
        EXPECT_EQ(Column(keys[i], "fR5").AsInteger(), 11 + static_cast<int>(i)) << i;
    }
    // The window's list reads them through the section's store.
    EXPECT_EQ(ListMemos(Db(), -1).size(), 3u);

    // A fresh interface drops the messages of the memo import, so the last message checked below
    // can only come from the to-do import.
    ui = ScriptedImportUi();
    std::vector<Todo> todos(4);
    todos[0] = {21, 0, 0, "Taxes", PalmTime(2004, 4, 15), true, 1, false, 1, "receipts"};
    todos[1] = {22, 0, 1, "Call", -1, false, 0, true, 0, ""}; // priority 0, no due date
    // The due date is the late one from the conversion test. It must come through as 31 December
    // 2031 and not be mistaken for no due date, which the next to-do carries.
    todos[2] = {23, 0, 2, "Later", 1956520798, false, 5, false, 2, ""};
    todos[3] = {24, 0, 3, "Someday", PalmNoDueDate, false, 8, false, 0, ""};
    Choose(TodoFile(todos, cats).bytes, QStringLiteral("todo.tda"));
    result = ImportPalmTodo(ui, [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Palm Todo List imported successfully."));
    EXPECT_EQ(refreshed, 2);
    // The task section had no categories: both file categories are new there.
    EXPECT_EQ(Catalogue(TaskSectionCode), QStringLiteral("Personal;1;Travel;2"));
    keys = Keys(TaskSectionCode);
    ASSERT_EQ(keys.size(), 4u);
    struct Expected {
        QString subject;
        int priority;
        std::optional<QDate> due;
        bool completed;
        int category;
        bool hasNote;
    };
    const Expected expected[] = {
        {QStringLiteral("Taxes"), TaskPriority::High, QDate(2004, 4, 15), true, 1, true},
        {QStringLiteral("Call"), TaskPriority::High, std::nullopt, false, 0, false},
        {QStringLiteral("Later"), TaskPriority::Low, QDate(2031, 12, 31), false, 2, false},
        {QStringLiteral("Someday"), TaskPriority::Low, std::nullopt, false, 0, false},
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TaskRecord task;
        ASSERT_EQ(LoadTask(Db(), keys[i], task), NoteLoad::Loaded);
        const Expected& e = expected[i];
        EXPECT_EQ(task.Subject, e.subject) << i;
        EXPECT_EQ(task.Priority, e.priority) << i;
        EXPECT_EQ(task.HasDueDate, e.due.has_value()) << i;
        if (e.due) {
            EXPECT_EQ(task.DueDate, *e.due) << i;
        }
        EXPECT_EQ(task.Completed, e.completed) << i;
        EXPECT_EQ(task.Category, e.category) << i;
        EXPECT_EQ(task.HasNote, e.hasNote) << i;
    }
    TaskRecord taxes;
    ASSERT_EQ(LoadTask(Db(), keys[0], taxes), NoteLoad::Loaded);
    // The to-do was marked as done without a day, so its due date has been stored as the
    // completion date.
    EXPECT_EQ(taxes.CompletionDate, QDate(2004, 4, 15));
    EXPECT_EQ(taxes.Note, QStringLiteral("receipts"));
    EXPECT_EQ(ListTasks(Db(), -1, true).size(), 4u);
}

TEST_F(PalmSectionImportTest, BinaryAddressFileBecomesContacts)
{
    // Friends is already known under number 4, while the file lists it as its category 1. The
    // contact must end up with 4, and the catalogue must not get a second Friends.
    ASSERT_EQ(SaveCategory(QStringLiteral("Friends;4"), ContactSectionCode, 0), 0);
    Address ann;
    ann.id = 31;
    // The high bit becomes 8 and the low part stays 1, which gives the 1 + 8 expected in column
    // AE.
    ann.status = 0x81;
    ann.lastName = "Smith";
    ann.firstName = "Ann";
    ann.phones[0] = {0, "555-1"};
    ann.phones[1] = {7, "555-2"};
    ann.displayPhone = 2;
    ann.category = 1;
    ann.isPrivate = true;
    ann.custom[0] = "Spouse Bob";
    Address nameless;
    nameless.id = 32;
    nameless.phones[0] = {4, "x@example.org"};
    Choose(
        AddressFile({ann, nameless}, Categories({{"Friends", "Fr"}}), "Spouse\nPet\nCar\nShoe size")
            .bytes,
        QStringLiteral("address.aba"));
    int refreshed = 0;
    const PalmImportResult result = ImportPalmAddressbook(ui, TestRules(), [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Palm Address File imported successfully."));
    EXPECT_EQ(refreshed, 1);
    // The file's labels for the free fields replace those of the session. They come in the order
    // of the file's lines, so the fourth line is label 3.
    EXPECT_EQ(Session().UserFieldLabels[0], QStringLiteral("Spouse"));
    EXPECT_EQ(Session().UserFieldLabels[3], QStringLiteral("Shoe size"));
    EXPECT_EQ(Catalogue(ContactSectionCode), QStringLiteral("Friends;4"));

    const auto keys = Keys(ContactSectionCode);
    ASSERT_EQ(keys.size(), 2u);
    Contact contact;
    ASSERT_EQ(LoadContact(Db(), keys[0], contact), ContactLoadResult::Loaded);
    EXPECT_EQ(ValueText(contact, ContactField::BusinessTelephoneNumber), QStringLiteral("555-1"));
    EXPECT_EQ(ValueText(contact, ContactField::MobileTelephoneNumber), QStringLiteral("555-2"));
    EXPECT_EQ(ValueText(contact, ContactField::User1), QStringLiteral("Spouse Bob"));
    EXPECT_EQ(contact.CategoryIds, QStringLiteral("4"));
    EXPECT_EQ(Column(keys[0], "fG1").AsInteger(), 4);
    EXPECT_EQ(Column(keys[0], "fR5").AsInteger(), 31);
    EXPECT_EQ(Column(keys[0], "AE").AsInteger(), 1 + 8);
    // Reads the row directly to see what the list would take from the stored columns. The text has
    // to be there already, because the list shows it without loading the whole contact.
    Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"),
                                      dbOpenSnapshot, {DbValue(keys[0])});
    const ContactListRow row = ReadContactListRow(rs);
    EXPECT_EQ(row.FileAs, QStringLiteral("Smith, Ann"));
    EXPECT_EQ(row.InfoText, QStringLiteral("555-2  [Mobile]"));

    ASSERT_EQ(LoadContact(Db(), keys[1], contact), ContactLoadResult::Loaded);
    EXPECT_EQ(ValueText(contact, ContactField::Email1Address), QStringLiteral("x@example.org"));
    EXPECT_TRUE(contact.CategoryIds.isEmpty());
    Recordset rs2 = Db().OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"),
                                       dbOpenSnapshot, {DbValue(keys[1])});
    EXPECT_EQ(ReadContactListRow(rs2).FileAs, QStringLiteral("Z 32"));
}

TEST_F(PalmSectionImportTest, TabDelimitedFileWithLineFeedsAndABlankLine)
{
    const QString text = TabLine({{0, QStringLiteral("Smith")}, {20, QStringLiteral("Friends")}}) +
                         QStringLiteral("\n\n") +
                         TabLine({{1, QStringLiteral("Bob")}, {20, QStringLiteral("unfiled")}}) +
                         QStringLiteral("\n") + TabLine({{3, QStringLiteral("Acme")}}) +
                         QStringLiteral("\n\n");
    Choose(text.toStdString(), QStringLiteral("address.txt"));
    int refreshed = 0;
    const PalmImportResult result = ImportPalmAddressbook(ui, TestRules(), [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 3);
    EXPECT_EQ(refreshed, 1);
    // No question; the end message of the binary file's import.
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Palm Address File imported successfully.")});
    // The total counts the lines that hold a contact. The file also has blank lines, and counting
    // those would give a number above 3.
    EXPECT_EQ(ui.lastStatus, QStringLiteral("Importing Record 3/3"));
    EXPECT_EQ(Catalogue(ContactSectionCode), QStringLiteral("Friends;1"));
    EXPECT_EQ(Rows(ContactSectionCode), 3);
    // The category is stored twice: as a number in fG1 and as text in fT5. The check below covers
    // the other two contacts, one marked unfiled and one with an empty category column.
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=11 AND fG1=1 AND fT5='1'")), 1);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=11 AND AE=0 AND fG1=0")), 2);
}

TEST_F(PalmSectionImportTest, TabDelimitedNotesKeepTheirLineBreaks)
{
    // Palm Desktop ends its records with CR LF and leaves a note's line breaks bare.
    const QString text = TabLine({{0, QStringLiteral("Adams")}}) + QStringLiteral("\r\n") +
                         TabLine({{0, QStringLiteral("Baker")},
                                  {18, QStringLiteral("\"Call after 6\nnot on Sundays\n\"")},
                                  {41, QStringLiteral("u9")}}) +
                         QStringLiteral("\r\n") + TabLine({{0, QStringLiteral("Clark")}}) +
                         QStringLiteral("\r\n");
    Choose(text.toStdString(), QStringLiteral("address.txt"));
    const PalmImportResult result = ImportPalmAddressbook(ui, TestRules(), {});
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 3);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Palm Address File imported successfully.")});
    EXPECT_EQ(ui.lastStatus, QStringLiteral("Importing Record 3/3"));

    // The list is sorted by name, so Baker is the second row. The value in the last column, after
    // the note, shows that the line break inside the note did not cut the record short.
    const auto rows = ListContacts(Db(), -1, true);
    ASSERT_EQ(rows.size(), 3u);
    Contact baker;
    ASSERT_EQ(LoadContact(Db(), rows[1].Key, baker), ContactLoadResult::Loaded);
    EXPECT_EQ(ValueText(baker, ContactField::LastName), QStringLiteral("Baker"));
    EXPECT_EQ(ValueText(baker, ContactField::Notes),
              QStringLiteral("Call after 6\nnot on Sundays\n"));
    EXPECT_EQ(ValueText(baker, ContactField::User9), QStringLiteral("u9"));

    // A file of nothing but blank lines has no contact to report.
    ui = ScriptedImportUi();
    Choose(std::string(40, '\n'), QStringLiteral("empty.txt"));
    EXPECT_EQ(ImportPalmAddressbook(ui, TestRules(), {}).Outcome, PalmImportOutcome::NoRecords);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("File contains no records.")});
    // The rows of the first import are still there: a file without records neither adds nor
    // removes any.
    EXPECT_EQ(Rows(ContactSectionCode), 3);
}

// The address book reads its list lines back from the stored fields and the user's labels from
// the user's row when it is opened again: what the imports show must still be there.
TEST_F(PalmSectionImportTest, ListLinesAndLabelsOfImportsSurviveARestart)
{
    // Stores a fifth label, Nickname, before the import. An address file brings only four labels,
    // so this one has to outlast it and be found again at the end.
    ASSERT_EQ(SaveUserFieldNames(std::string("\x09\x11\x11\x11\x11Nickname\x11\x11\x11\x11")), 0);
    ASSERT_EQ(LoadUserFieldNames(), 0);
    Address twoWork;
    twoWork.id = 1;
    twoWork.lastName = "Two Work";
    twoWork.phones[0] = {0, "111"};
    twoWork.phones[1] = {0, "333"}; // the same label: it takes the first one's place
    // Phone 1 was 111, but 333 with the same label was written into the same field afterwards. The
    // shown phone follows the field, so the list is expected to show 333.
    twoWork.displayPhone = 1;
    Address other;
    other.id = 2;
    other.lastName = "Other";
    other.phones[0] = {1, "222"};
    other.phones[1] = {3, "444"}; // Other is none of the default slots
    other.displayPhone = 2;
    Choose(AddressFile({twoWork, other}, {}, "Hobby\nPet\n\nShoe size").bytes,
           QStringLiteral("address.aba"));
    ASSERT_EQ(ImportPalmAddressbook(ui, TestRules(), {}).Outcome, PalmImportOutcome::Imported);

    Choose(TabLine({{0, QStringLiteral("Home Only")}, {5, QStringLiteral("555-7")}}).toStdString() +
               "\r\n",
           QStringLiteral("address.txt"));
    ASSERT_EQ(ImportPalmAddressbook(ui, TestRules(), {}).Outcome, PalmImportOutcome::Imported);

    const std::map<QString, QString> expected{
        {QStringLiteral("Two Work"), QStringLiteral("333  [Work]")},
        {QStringLiteral("Other"), QStringLiteral("444  [Other]")},
        {QStringLiteral("Home Only"), QStringLiteral("555-7  [Home]")},
    };
    // Asks for the list afresh on each call, so the same comparison can be made before and after
    // the cache is emptied.
    const auto lines = [&] {
        std::map<QString, QString> shown;
        for (const ContactListRow& row : ListContacts(Db(), -1, true))
            shown[row.FileAs] = row.InfoText;
        return shown;
    };
    // fT2 as written, the list right after the imports, and the list read again from the rows.
    for (const std::int32_t key : Keys(ContactSectionCode)) {
        Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"),
                                          dbOpenSnapshot, {DbValue(key)});
        const ContactListRow row = ReadContactListRow(rs);
        EXPECT_EQ(row.InfoText, expected.at(row.FileAs)) << row.FileAs.toStdString();
    }
    EXPECT_EQ(lines(), expected);
    // Until here the list could come from records the import left in memory. Emptying the cache
    // forces it to be built from the stored rows, as it is when the program has been restarted.
    WipeRecordCache();
    EXPECT_EQ(lines(), expected);

    // Clears the session's labels so that the comparison below sees what was stored and not what
    // the import left in memory. The third label must come back empty, as the file had a blank
    // line there.
    Session().UserFieldLabels = {};
    ASSERT_EQ(LoadUserFieldNames(), 0);
    const std::array<QString, UserFieldLabelCount> labels{
        QStringLiteral("Hobby"), QStringLiteral("Pet"), QString(), QStringLiteral("Shoe size"),
        QStringLiteral("Nickname")};
    EXPECT_EQ(Session().UserFieldLabels, labels);
}

// Every column and field lands in its own contact field, each with a value of its own, so that
// two fields swapped anywhere show.
TEST_F(PalmSectionImportTest, EveryTabColumnFillsItsOwnField)
{
    // Every column gets a text naming its own number. Three columns need values of their kind
    // instead: 19 is the private mark, 20 the category and 34 the birthday. The country columns
    // keep their texts because c13, c27 and c32 are not numeric.
    std::map<int, QString> columns;
    for (int c = 0; c < PalmTabColumnCount; ++c)
        columns[c] = QStringLiteral("c%1").arg(c);
    columns[19] = QStringLiteral("1");
    columns[20] = QStringLiteral("Friends");
    columns[34] = QStringLiteral("3/5/1970");
    Choose((TabLine(columns) + QStringLiteral("\r\n")).toStdString(),
           QStringLiteral("address.txt"));
    ASSERT_EQ(ImportPalmAddressbook(ui, TestRules(), {}).Outcome, PalmImportOutcome::Imported);
    const auto keys = Keys(ContactSectionCode);
    ASSERT_EQ(keys.size(), 1u);
    Contact contact;
    ASSERT_EQ(LoadContact(Db(), keys[0], contact), ContactLoadResult::Loaded);

    const std::pair<int, int> texts[] = {
        {0, ContactField::LastName},
        {1, ContactField::FirstName},
        {2, ContactField::Title},
        {3, ContactField::CompanyName},
        {4, ContactField::BusinessTelephoneNumber},
        {5, ContactField::HomeTelephoneNumber},
        {6, ContactField::BusinessFaxNumber},
        {7, ContactField::MobileTelephoneNumber},
        {8, ContactField::Email1Address},
        {9, ContactField::BusinessAddressStreet},
        {10, ContactField::BusinessAddressCity},
        {11, ContactField::BusinessAddressState},
        {12, ContactField::BusinessAddressPostalCode},
        {13, ContactField::BusinessAddressCountry},
        {14, ContactField::User1},
        {15, ContactField::User2},
        {16, ContactField::User3},
        {17, ContactField::User4},
        {18, ContactField::Notes},
        {21, ContactField::PagerNumber},
        {22, ContactField::PrimaryTelephoneNumber},
        {23, ContactField::HomeAddressStreet},
        {24, ContactField::HomeAddressCity},
        {25, ContactField::HomeAddressState},
        {26, ContactField::HomeAddressPostalCode},
        {27, ContactField::HomeAddressCountry},
        {28, ContactField::OtherAddressStreet},
        {29, ContactField::OtherAddressCity},
        {30, ContactField::OtherAddressState},
        {31, ContactField::OtherAddressPostalCode},
        {32, ContactField::OtherAddressCountry},
        {33, ContactField::WebPage},
        {35, ContactField::Chat1},
        {36, ContactField::Chat2},
        {37, ContactField::User5},
        {38, ContactField::User6},
        {39, ContactField::User7},
        {40, ContactField::User8},
        {41, ContactField::User9},
    };
    for (const auto& [column, field] : texts)
        EXPECT_EQ(ValueText(contact, field), QStringLiteral("c%1").arg(column)) << column;
    EXPECT_TRUE(contact.Values[ContactField::Private].toBool());
    EXPECT_EQ(contact.Values[ContactField::Birthday].toDateTime().date(), QDate(1970, 3, 5));
    EXPECT_EQ(contact.CategoryIds, QStringLiteral("1"));
    EXPECT_EQ(Catalogue(ContactSectionCode), QStringLiteral("Friends;1"));
}

TEST_F(PalmSectionImportTest, EveryBinaryAddressFieldFillsItsOwnField)
{
    // Two records between them carry each of the eight phone labels.
    Address a;
    // A record has room for five phones, so the labels 0 to 4 go into this record and 5 to 7 into
    // the next.
    a.id = 7;
    a.lastName = "last";
    a.firstName = "first";
    a.title = "title";
    a.company = "company";
    a.phones[0] = {0, "label0"};
    a.phones[1] = {1, "label1"};
    a.phones[2] = {2, "label2"};
    a.phones[3] = {3, "label3"};
    a.phones[4] = {4, "label4@example.org"};
    a.address = "address";
    a.city = "city";
    a.state = "state";
    a.zip = "zip";
    a.country = "country";
    a.note = "note";
    a.isPrivate = true;
    a.category = 1;
    a.custom[0] = "custom1";
    a.custom[1] = "custom2";
    a.custom[2] = "custom3";
    a.custom[3] = "custom4";
    a.displayPhone = 3;
    Address b;
    b.id = 8;
    b.lastName = "b";
    b.phones[0] = {5, "label5"};
    b.phones[1] = {6, "label6"};
    b.phones[2] = {7, "label7"};
    Choose(AddressFile({a, b}, Categories({{"Friends", "Fr"}})).bytes,
           QStringLiteral("address.aba"));
    ASSERT_EQ(ImportPalmAddressbook(ui, TestRules(), {}).Outcome, PalmImportOutcome::Imported);
    const auto keys = Keys(ContactSectionCode);
    ASSERT_EQ(keys.size(), 2u);
    Contact first;
    Contact second;
    ASSERT_EQ(LoadContact(Db(), keys[0], first), ContactLoadResult::Loaded);
    ASSERT_EQ(LoadContact(Db(), keys[1], second), ContactLoadResult::Loaded);

    // The entries point to the two loaded contacts instead of copying them, so both must be loaded
    // before the table is used and outlive it.
    struct Case {
        const Contact* contact;
        int field;
        const char* value;
    };
    const Case cases[] = {
        {&first, ContactField::LastName, "last"},
        {&first, ContactField::FirstName, "first"},
        {&first, ContactField::Title, "title"},
        {&first, ContactField::CompanyName, "company"},
        {&first, ContactField::BusinessTelephoneNumber, "label0"},
        {&first, ContactField::HomeTelephoneNumber, "label1"},
        {&first, ContactField::BusinessFaxNumber, "label2"},
        {&first, ContactField::OtherTelephoneNumber, "label3"},
        {&first, ContactField::Email1Address, "label4@example.org"},
        {&second, ContactField::PrimaryTelephoneNumber, "label5"},
        {&second, ContactField::PagerNumber, "label6"},
        {&second, ContactField::MobileTelephoneNumber, "label7"},
        {&first, ContactField::HomeAddressStreet, "address"},
        {&first, ContactField::HomeAddressCity, "city"},
        {&first, ContactField::HomeAddressState, "state"},
        {&first, ContactField::HomeAddressPostalCode, "zip"},
        {&first, ContactField::HomeAddressCountry, "country"},
        {&first, ContactField::Notes, "note"},
        {&first, ContactField::User1, "custom1"},
        {&first, ContactField::User2, "custom2"},
        {&first, ContactField::User3, "custom3"},
        {&first, ContactField::User4, "custom4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueText(*c.contact, c.field), QLatin1String(c.value)) << c.value;
    EXPECT_TRUE(first.Values[ContactField::Private].toBool());
    EXPECT_FALSE(second.Values[ContactField::Private].toBool());
    EXPECT_EQ(first.CategoryIds, QStringLiteral("1"));
    EXPECT_EQ(first.Values[ContactField::ComDisplay].toInt(), 3); // Fax (work), the third phone
    EXPECT_EQ(Column(keys[0], "fR5").AsInteger(), 7);
}

TEST_F(PalmSectionImportTest, DatebookTimesInTheSystemZoneAroundTheSpringChange)
{
    // ImportPalmDatebook is called below without a zone and then uses the system's, so the zone
    // has to be in place before the import runs.
    ScopedTimeZone berlin("Europe/Berlin");
    std::vector<Appointment> records(2);
    records[0].id = 1;
    records[0].start = PalmTime(2024, 3, 31, 1, 30);
    records[1].id = 2;
    records[1].start = PalmTime(2024, 3, 31, 2, 30);
    for (Appointment& r : records)
        r.end = r.start + 1800;
    Choose(DatebookFile(records).bytes, QStringLiteral("datebook.dba"));
    ASSERT_EQ(ImportPalmDatebook(ui).Outcome, PalmImportOutcome::Imported);
    const auto keys = Keys(CalendarSectionCode);
    ASSERT_EQ(keys.size(), 2u);
    // Minutes after midnight on 31 March. Berlin is already on summer time at 01:30 UTC, so the
    // first event starts at 03:30, minute 210, and the second at 04:30, minute 270.
    const int expected[] = {3 * 60 + 30, 4 * 60 + 30};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        AppointmentRecord r;
        ASSERT_EQ(LoadAppointment(Db(), keys[i], r), AppointmentLoad::Loaded);
        EXPECT_EQ(r.Start, PalmMinutes({2024, 3, 31}) + expected[i]) << i;
        EXPECT_EQ(r.End - r.Start, 30) << i;
    }
}

// A damaged file of each kind shows its message and leaves nothing of it behind.
TEST_F(PalmSectionImportTest, DamagedFilesLeaveNothingHalfWritten)
{
    std::vector<Appointment> dates(3);
    // Records longer than the least a record takes, so that the cut file passes the header's
    // count check and fails in the record loop.
    for (std::size_t i = 0; i < dates.size(); ++i) {
        dates[i].id = static_cast<std::int32_t>(i + 1);
        dates[i].description = std::string(100, 'x');
    }
    const File datebook = DatebookFile(dates);
    Address badStatus;
    badStatus.lastName = "Late";
    // A status has to fit into one byte, so 300 is refused. The good record goes before it in the
    // file, which shows that a contact already converted is taken back too.
    badStatus.status = 300;
    Address good;
    good.lastName = "Fine";
    // A record left out for its length does not keep the records around it when the file
    // turns out damaged after it.
    Todo longNote;
    longNote.id = 2;
    // One character above the limit of 65000. On its own this would only leave the record out, but
    // here the file is also cut short after it, and the damage must win.
    longNote.note = std::string(65001, 'n');
    const File todos = TodoFile({Todo(), longNote, Todo()});
    const std::string tabText =
        (TabLine({{0, QStringLiteral("One")}, {20, QStringLiteral("New")}}) + "\r\n" +
         TabLine({{0, QStringLiteral("Two")}}) + "\r\n" +
         TabLine({{5, QStringLiteral("555-3")}}).section(QLatin1Char('\t'), 1) + "\r\n")
            .toStdString();

    // run holds the import to call and refers to ui and rules by reference. It therefore sees the
    // fresh ui assigned in the loop, and both must outlive the table.
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        int section;
        std::function<PalmImportResult()> run;
        QString message;
    };
    const auto rules = TestRules();
    // boundaries gives the offset where each record starts, followed by the end of the last.
    // boundaries[2] + 20 cuts into the third datebook record, and boundaries[3] - 1 takes the last
    // byte off the third to-do.
    const Case cases[] = {
        {"a datebook cut inside its third record",
         datebook.bytes.substr(0, datebook.boundaries[2] + 20), "datebook.dba", CalendarSectionCode,
         [&] { return ImportPalmDatebook(ui, kUtc); }, kSectionFailedMessage},
        {"an address status beyond a byte", AddressFile({good, badStatus}).bytes, "address.aba",
         ContactSectionCode, [&] { return ImportPalmAddressbook(ui, rules, {}); },
         kSectionFailedMessage},
        {"custom labels of three lines", AddressFile({good}, {}, "a\nb\nc").bytes, "address.aba",
         ContactSectionCode, [&] { return ImportPalmAddressbook(ui, rules, {}); },
         kSectionFailedMessage},
        {"a to-do beyond the section's limit, then a cut one",
         todos.bytes.substr(0, todos.boundaries[3] - 1), "todo.tda", TaskSectionCode,
         [&] { return ImportPalmTodo(ui, {}); }, kSectionFailedMessage},
        {"a tab line beyond the section's limit, then one of 41 columns",
         (TabLine({{0, QStringLiteral("Fine")}}) + "\r\n" +
          TabLine({{0, QStringLiteral("Long")}, {18, QString(65001, QLatin1Char('n'))}}) + "\r\n" +
          TabLine({{5, QStringLiteral("555-3")}}).section(QLatin1Char('\t'), 1) + "\r\n")
             .toStdString(),
         "address.txt", ContactSectionCode, [&] { return ImportPalmAddressbook(ui, rules, {}); },
         QStringLiteral("Unrecognized file format.")},
        {"a tab line of 41 columns", tabText, "address.txt", ContactSectionCode,
         [&] { return ImportPalmAddressbook(ui, rules, {}); },
         QStringLiteral("Unrecognized file format.")},
    };
    for (const Case& c : cases) {
        ui = ScriptedImportUi();
        Choose(c.bytes, QLatin1String(c.name));
        const PalmImportResult result = c.run();
        EXPECT_EQ(result.Outcome, PalmImportOutcome::Failed) << c.what;
        EXPECT_EQ(result.Stored, 0) << c.what;
        ASSERT_FALSE(ui.messages.isEmpty()) << c.what;
        EXPECT_EQ(ui.messages.last(), c.message) << c.what;
        // Records ahead of the damage had been read without trouble, yet no row of the section may
        // remain. The cases share one database, so this also guarantees that the next case starts
        // with an empty section.
        EXPECT_EQ(Rows(c.section), 0) << c.what;
    }
    // The tab import's new category went with its contacts.
    EXPECT_TRUE(Catalogue(ContactSectionCode).isEmpty());
    // The section stores hold nothing the rollback took back.
    EXPECT_TRUE(ListTasks(Db(), -1, true).empty());
}

// The end message of an import that stored two records and left one out, named by the line.
QString OneLeftOut(const QString& line)
{
    // The counts are fixed in the text, so this fits only imports of three records of which
    // exactly one is refused.
    return QStringLiteral("2 records imported.\n\n1 record not imported:\n") + line;
}

// Palm Desktop's tab export of three contacts whose middle one has a first name one character
// beyond what a payload field holds: the two others are stored, the middle one is named by its
// line, its name's beginning, the field and the limit, and nothing of it is kept (not even the
// category it would have added).
TEST_F(PalmSectionImportTest, TabFileStoresTheContactsThatFitAndNamesTheOneThatDoesNot)
{
    const QString longName(65001, QLatin1Char('f'));
    const QString text = TabLine({{0, QStringLiteral("Adams")}}) + QStringLiteral("\r\n") +
                         TabLine({{1, longName}, {20, QStringLiteral("Friends")}}) +
                         QStringLiteral("\r\n") + TabLine({{0, QStringLiteral("Clark")}}) +
                         QStringLiteral("\r\n");
    Choose(text.toStdString(), QStringLiteral("address.txt"));
    int refreshed = 0;
    const PalmImportResult result = ImportPalmAddressbook(ui, TestRules(), [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
    EXPECT_EQ(result.Stored, 2);
    EXPECT_EQ(result.Refused, 1);
    EXPECT_EQ(refreshed, 1);
    // The name is shortened for display: 39 characters and an ellipsis make 40. A name that fits,
    // such as Baker further down, is shown whole.
    EXPECT_EQ(ui.messages, QStringList{OneLeftOut(
                               QStringLiteral("Line 2, \u201C") + QString(39, QLatin1Char('f')) +
                               QStringLiteral("\u2026\u201D: the field \u201CFirst name\u201D is "
                                              "longer than 65000 characters."))});
    QStringList names;
    for (const std::int32_t key : Keys(ContactSectionCode)) {
        Contact contact;
        ASSERT_EQ(LoadContact(Db(), key, contact), ContactLoadResult::Loaded);
        names << ValueText(contact, ContactField::LastName);
        // Neither stored contact may have a first name. This would catch values of the refused
        // line that slipped into a neighbouring contact.
        EXPECT_TRUE(ValueText(contact, ContactField::FirstName).isEmpty());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Adams"), QStringLiteral("Clark")}));
    EXPECT_TRUE(Catalogue(ContactSectionCode).isEmpty());

    // The same with a note: the line is the one an editor shows, counting the line feeds inside
    // an earlier contact's note and a blank line.
    ui = ScriptedImportUi();
    const QString withNote =
        TabLine({{0, QStringLiteral("Dunn")}, {18, QStringLiteral("one\ntwo")}}) +
        QStringLiteral("\r\n\r\n") +
        TabLine({{0, QStringLiteral("Baker")}, {18, QString(65001, QLatin1Char('n'))}}) +
        QStringLiteral("\r\n") + TabLine({{0, QStringLiteral("Evans")}});
    Choose(withNote.toStdString(), QStringLiteral("address.txt"));
    EXPECT_EQ(ImportPalmAddressbook(ui, TestRules(), {}).Stored, 2);
    EXPECT_EQ(ui.messages, QStringList{OneLeftOut(QStringLiteral(
                               "Line 4, \u201CBaker\u201D: the field \u201CNote\u201D is longer "
                               "than 65000 characters."))});
    // Two contacts from each of the two files: the second import adds to the first and replaces
    // nothing.
    EXPECT_EQ(Rows(ContactSectionCode), 4);
}

// Three records with the ids 1 to 3, named "<prefix> 1" to "<prefix> 3".
template <class Record>
std::vector<Record> ThreeRecords(std::string Record::*name, const std::string& prefix)
{
    // The record types keep their name in different members, lastName for an address and
    // description for a to-do or an appointment, so the caller passes a pointer to the member.
    // Later checks work out the refused records as 3 minus the stored ones and rely on this count.
    std::vector<Record> records(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = static_cast<std::int32_t>(i + 1);
        records[i].*name = prefix + ' ' + std::to_string(i + 1);
    }
    return records;
}

// Every binary import leaves out what its section cannot keep and stores the records around
// it, in one pass: the records left out are named by their place, their name, the fields and
// the limit; what the section keeps whole is not left out.
TEST_F(PalmSectionImportTest, BinaryImportsStoreWhatFitsAndNameWhatDoesNot)
{
    const std::string tooLong(65001, 'x');
    const QString limit = QStringLiteral(" longer than 65000 characters.");
    const auto rules = TestRules();

    std::vector<Address> addresses = ThreeRecords(&Address::lastName, "Name");
    addresses[1].lastName = "Baker";
    std::vector<Address> noted = addresses;
    noted[1].note = tooLong;
    // The free fields are named by the file's own labels, which the import takes.
    std::vector<Address> custom = addresses;
    // Three free fields and the note are too long, four fields in all. The message names the first
    // three and sums up the rest as 1 more. The first free field stays empty, so its label Gift
    // must not appear.
    for (int k = 1; k < 4; ++k)
        custom[1].custom[k] = tooLong;
    custom[1].note = tooLong;

    std::vector<Memo> memos = {
        {1, 0, 0, "first", false, 0}, {2, 0, 0, "", false, 0}, {3, 0, 0, "third", false, 0}};
    std::vector<Memo> longMemo = memos;
    // The opening words and their blank are 13 characters, so the text has 65001, one too many. It
    // has no line break, so the whole text is the body. The message shows its first 40 characters:
    // those 13 and 27 times p.
    longMemo[1].text = "Packing list " + std::string(65001 - 13, 'p');
    // A first line of 35 characters: the memo's text is what follows it, 65000 characters.
    std::vector<Memo> fullMemo = memos;
    // The whole text has 35 + 2 + 64999 = 65036 characters and would be refused if it were
    // measured as it stands in the file. The body is the line feed and the 64999 characters after
    // it, exactly 65000, so the memo must be stored.
    fullMemo[1].text = std::string(35, 's') + "\r\n" + std::string(64999, 't');

    const std::vector<Todo> todos = ThreeRecords(&Todo::description, "Task");
    std::vector<Todo> longNote = todos;
    longNote[1].description = "Call Bob";
    longNote[1].note = tooLong;
    // The task would carry a description too long for it in front of its note: the file's
    // field is the one named.
    std::vector<Todo> longDescription = todos;
    longDescription[1].description = std::string(65001, 'd');

    const std::vector<Appointment> dates = ThreeRecords(&Appointment::description, "Event");
    std::vector<Appointment> longDate = dates;
    longDate[1].description = "Dentist";
    longDate[1].note = tooLong;
    std::vector<Appointment> noStart = dates;
    noStart[1].description = "Lunch";
    noStart[1].start = -1;

    // The same shape serves every section. Besides the message, a case lists the source numbers of
    // the rows expected, so leaving out the wrong record shows even when the counts are right.
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        int section;
        std::function<PalmImportResult()> run;
        QString message;
        std::vector<std::int32_t> stored; // the source numbers of the rows stored
    };
    // These run an import on the fixture's current ui, which the loop replaces before each call.
    // The datebook is given kUtc so that its result does not depend on the machine's zone.
    const auto address = [&] { return ImportPalmAddressbook(ui, rules, {}); };
    const auto memo = [&] { return ImportPalmMemopad(ui, {}); };
    const auto todo = [&] { return ImportPalmTodo(ui, {}); };
    const auto datebook = [&] { return ImportPalmDatebook(ui, kUtc); };
    const Case cases[] = {
        {"an address note",
         AddressFile(noted).bytes,
         "address.aba",
         ContactSectionCode,
         address,
         OneLeftOut(QStringLiteral("Record 2, \u201CBaker\u201D: the field \u201CNote\u201D is") +
                    limit),
         {1, 3}},
        {"three free fields and a note",
         AddressFile(custom, {}, "Gift\nShoe size\nPet\nCar").bytes,
         "address.aba",
         ContactSectionCode,
         address,
         OneLeftOut(QStringLiteral("Record 2, \u201CBaker\u201D: the fields \u201CShoe size\u201D, "
                                   "\u201CPet\u201D, \u201CCar\u201D and 1 more are") +
                    limit),
         {1, 3}},
        {"a memo",
         MemoFile(longMemo).bytes,
         "memo.mpa",
         MemoSectionCode,
         memo,
         OneLeftOut(QStringLiteral("Record 2, \u201CPacking list ") +
                    QString(27, QLatin1Char('p')) +
                    QStringLiteral("\u201D: the field \u201CBody\u201D is") + limit),
         {1, 3}},
        {"a memo whose text after its first line fits",
         MemoFile(fullMemo).bytes,
         "memo.mpa",
         MemoSectionCode,
         memo,
         QStringLiteral("Palm Memopads imported successfully."),
         {1, 2, 3}},
        {"a to-do note",
         TodoFile(longNote).bytes,
         "todo.tda",
         TaskSectionCode,
         todo,
         OneLeftOut(
             QStringLiteral("Record 2, \u201CCall Bob\u201D: the field \u201CNotes\u201D is") +
             limit),
         {1, 3}},
        {"a to-do description",
         TodoFile(longDescription).bytes,
         "todo.tda",
         TaskSectionCode,
         todo,
         OneLeftOut(QStringLiteral("Record 2, \u201C") + QString(39, QLatin1Char('d')) +
                    QStringLiteral("\u2026\u201D: the field \u201CDescription\u201D is") + limit),
         {1, 3}},
        {"an appointment note",
         DatebookFile(longDate).bytes,
         "datebook.dba",
         CalendarSectionCode,
         datebook,
         OneLeftOut(
             QStringLiteral("Record 2, \u201CDentist\u201D: the field \u201CNotes\u201D is") +
             limit),
         {1, 3}},
        {"an appointment without a start",
         DatebookFile(noStart).bytes,
         "datebook.dba",
         CalendarSectionCode,
         datebook,
         OneLeftOut(QStringLiteral("Record 2, \u201CLunch\u201D: it has no start date.")),
         {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui = ScriptedImportUi();
        Choose(c.bytes, QLatin1String(c.name));
        const PalmImportResult result = c.run();
        EXPECT_EQ(result.Outcome, PalmImportOutcome::Imported);
        EXPECT_EQ(result.Stored, static_cast<std::int64_t>(c.stored.size()));
        // Each file holds three records and each is either stored or refused, so the two counts
        // must add up to 3. For the memo that fits, the refused count is 0.
        EXPECT_EQ(result.Refused, 3 - static_cast<std::int64_t>(c.stored.size()));
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.last(), c.message);
        std::vector<std::int32_t> stored;
        for (const auto& [source, category] : RowIdsAndCategories(c.section))
            stored.push_back(source);
        EXPECT_EQ(stored, c.stored);
        // Several cases import into the same section and use the same source numbers. Without
        // removing the rows, the next case would find those of this one among its own.
        Db().Execute(QStringLiteral("DELETE FROM tt WHERE fSec=?"), {DbValue(c.section)});
    }
}

} // namespace
