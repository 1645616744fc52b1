// The imports from the mail program, driven through its in-memory stand-in: the recurrence
// mapping, the day split, the rows read back through the calendar's and the address book's own
// code, and the faults (a failing property, an item of another class, a folder that vanishes).
#include "exchange/OutlookImport.h"

#include "FakeOutlook.h"
#include "PalmImportFixture.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/Recurrence.h"
#include "contacts/records/ContactRecord.h"
#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "support/StoredRows.h"

#include <QLocale>

using namespace kv;
using namespace kvtest;

namespace {

// The shell's address rule stands in as: the trimmed text when it holds an "@".
QString AtSignRule(const QString& text)
{
    // Text without an "@" gives a null string, so "1" is no address, while " A@B " comes back as
    // "a@b".
    const QString trimmed = text.trimmed();
    return trimmed.contains(QLatin1Char('@')) ? trimmed.toLower() : QString();
}

// ---- Pure parts ----

ByteString Head(int c1, int c2, int c3, const QDate& first, const QDate& last)
{
    // The day numbers are 16 bits wide and go in low byte first, after the three rule bytes, which
    // makes seven bytes in all. Masking with 0xFF before the cast picks out one byte at a time.
    const std::int16_t f = RedoDayNumber(first);
    const std::int16_t l = RedoDayNumber(last);
    return ByteString{
        char(c1),       char(c2),           char(c3), char(f & 0xFF), char(f >> 8 & 0xFF),
        char(l & 0xFF), char(l >> 8 & 0xFF)};
}

TEST(OutlookRedoString, MapsEveryRecurrenceTypeOntoTheCalendarsRule)
{
    const QDate start(2024, 1, 8);
    const QDate end(2024, 3, 11);
    struct Case {
        const char* Name;
        int Type, Interval, Mask, Day, Month, Instance, Occurrences;
        bool NoEnd;
        // Empty for a pattern the rule cannot express: a type without a kind, an interval of 0, or
        // one of 300, which exceeds the 255 a byte can hold.
        std::optional<ByteString> Expected;
    };
    // The first byte adds the kind and the way the series ends: 0 without an end, 8 for the runs
    // of 3, 5 and 10, 16 for those of 20 and 30. For weekly rules the second byte is the weekday
    // mask doubled, (2 | 8) * 2 = 20. For n-th weekday rules it is n * 8 plus the weekday counted
    // from Sunday as 1: second Tuesday 2 * 8 + 3 = 19, last Friday 5 * 8 + 6 = 46. The third byte
    // is the interval, or the month in yearly rules.
    const Case cases[] = {
        // Monday and Wednesday every 2 weeks, 10 times: kind 1, end after a count.
        {"weekly", 1, 2, 2 | 8, 0, 0, 0, 10, false, Head(1 + 8, 20, 2, start, end)},
        {"weekly, 20 times", 1, 1, 2, 0, 0, 0, 20, false, Head(1 + 16, 4, 1, start, end)},
        {"daily, no end", 0, 3, 0, 0, 0, 0, 0, true, Head(2, 0, 3, start, {2050, 1, 1})},
        {"monthly on the 15th", 2, 3, 0, 15, 0, 0, 5, false, Head(4 + 8, 15, 3, start, end)},
        {"second Tuesday", 3, 1, 4, 0, 0, 2, 5, false, Head(5 + 8, 19, 1, start, end)},
        {"yearly on 2 March", 5, 1, 0, 2, 3, 0, 30, false, Head(6 + 16, 2, 3, start, end)},
        {"last Friday of November", 6, 1, 32, 0, 11, 5, 3, false, Head(7 + 8, 46, 11, start, end)},
        // Several weekdays for an n-th weekday rule: the first of them.
        {"first weekday of the month", 3, 1, 2 | 4 | 8 | 16 | 32, 0, 0, 1, 3, false,
         Head(5 + 8, 10, 1, start, end)},
        {"a type without a kind", 4, 1, 0, 0, 0, 0, 3, false, std::nullopt},
        {"an interval of 0", 0, 0, 0, 0, 0, 0, 3, false, std::nullopt},
        {"an interval beyond a byte", 0, 300, 0, 0, 0, 0, 3, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OutlookPattern p;
        p.RecurrenceType = c.Type;
        p.Interval = c.Interval;
        p.DayOfWeekMask = c.Mask;
        p.DayOfMonth = c.Day;
        p.MonthOfYear = c.Month;
        p.Instance = c.Instance;
        p.Occurrences = c.Occurrences;
        p.NoEndDate = c.NoEnd;
        p.PatternStartDate = start;
        // A series without an end carries a date in 4500 here, yet the daily case above wants
        // 2050-01-01 in its rule, so the mapping has to go by NoEndDate and must not copy
        // PatternEndDate.
        p.PatternEndDate = c.NoEnd ? QDate(4500, 8, 31) : end;
        EXPECT_EQ(OutlookRedoString(p), c.Expected);
    }
}

TEST(OutlookImportSplit, CutsSingleAppointmentsAtEveryMidnight)
{
    const std::int32_t day = 12000 * 1440; // a midnight
    struct Case {
        const char* Name;
        std::int32_t Start, End;
        std::vector<MinuteSpan> Pieces;
    };
    // A piece ends where the next begins, and an end on midnight opens no further, empty piece.
    // 22:00 to 02:00 is day + 1320 to day + 1560, cut at day + 1440. An end before the start is
    // raised to the start, which leaves one piece of no length. Before the base date the day must
    // be rounded down: -1500 / 1440 in plain integer division is -1, the following midnight would
    // come out as 0, and the cut at -1440 would be missed.
    const Case cases[] = {
        {"same day", day + 600, day + 660, {{day + 600, day + 660}}},
        {"22:00 to 02:00",
         day + 1320,
         day + 1560,
         {{day + 1320, day + 1440}, {day + 1440, day + 1560}}},
        {"three all-day days",
         day,
         day + 3 * 1440,
         {{day, day + 1440}, {day + 1440, day + 2880}, {day + 2880, day + 4320}}},
        {"ends at the midnight after", day + 600, day + 1440, {{day + 600, day + 1440}}},
        {"end before start", day + 600, day + 500, {{day + 600, day + 600}}},
        {"before the base date", -1440 - 60, -1440 + 60, {{-1500, -1440}, {-1440, -1380}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitAtMidnights(c.Start, c.End), c.Pieces);
    }
}

// ---- The imports on a database ----

QDateTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

std::int32_t Minutes(const QDateTime& date)
{
    // Whole calendar days times 1440 plus the minutes since midnight, so 09:00 adds 540. Counting
    // dates instead of elapsed time keeps a change to summer time out of the result, and the
    // integer division drops the seconds.
    return static_cast<std::int32_t>(MinuteBaseDate.daysTo(date.date()) * 1440 +
                                     date.time().msecsSinceStartOfDay() / 60000);
}

class OutlookImportTest : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process, so the old one is kept here and put
        // back in TearDown. With a fixed locale the tests do not depend on the settings of the
        // machine they run on.
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        NewFile();
        OpenCurrentDatabase();
        // With this off the texts of a private row decode as empty, as the contacts test shows
        // further down; the tests that read private rows back need it on.
        Session().ShowPrivate = true;
    }
    void TearDown() override { QLocale::setDefault(previousLocale_); }

    Database& Db() { return Session().CurrentDatabase; }

    // The keys of a section's rows in the order the import wrote them: by the source number it
    // keeps in fR5, then by start (keys themselves are random).
    std::vector<std::int32_t> Keys(int section)
    {
        std::vector<std::int32_t> keys;
        // The rows cut from one appointment share their fR5, so it takes the second sort key to
        // put them in order of time. The tests index the result by position and rely on this.
        Recordset rs =
            Db().OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=? ORDER BY fR5, fR3"),
                               dbOpenSnapshot, {DbValue(section)});
        for (; !rs.Eof(); rs.MoveNext())
            keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
        return keys;
    }
    DbValue Column(std::int32_t key, const char* column)
    {
        return kvtest::StoredColumn(Db(), key, column);
    }
    AppointmentRecord Appointment(std::int32_t key, AppointmentColumns* columns = nullptr)
    {
        AppointmentRecord record;
        // EXPECT records a failure and goes on, so after a failed load the caller still gets a
        // record to compare. The load failure is then the first message and the one to look at.
        EXPECT_EQ(LoadAppointment(Db(), key, record, columns), AppointmentLoad::Loaded);
        return record;
    }
    Contact ContactOf(std::int32_t key)
    {
        Contact contact;
        EXPECT_EQ(LoadContact(Db(), key, contact), ContactLoadResult::Loaded);
        return contact;
    }

    // An appointment item with the properties every test gives.
    static std::shared_ptr<FakeItem> AddAppointment(FakeFolder& folder, const QDateTime& start,
                                                    const QDateTime& end, const QString& subject)
    {
        // The caller gets the item back and can overwrite each of these values. A property not set
        // here, such as Location or Body, reads as an empty string and not as a failure.
        auto item = folder.Add(OutlookItemClass::Appointment);
        item->Set("Start", start).Set("End", end).Set("Subject", subject);
        item->Set("Sensitivity", 0).Set("AllDayEvent", false).Set("ReminderSet", false);
        item->Set("ReminderMinutesBeforeStart", 15).Set("RecurrenceState", 0);
        return item;
    }

    // NoEndDate is fixed to false, so the series built here have an end. The days are passed as
    // date-times at midnight and the clock times as bare QTime values, so endTime may lie before
    // startTime when an occurrence runs past midnight.
    static std::shared_ptr<FakePattern> Pattern(int type, int interval, int mask, int day,
                                                int month, int instance, int occurrences,
                                                const QDate& first, const QDate& last,
                                                QTime startTime, QTime endTime)
    {
        auto p = std::make_shared<FakePattern>();
        p->properties = {{"RecurrenceType", type},
                         {"Interval", interval},
                         {"DayOfWeekMask", mask},
                         {"DayOfMonth", day},
                         {"MonthOfYear", month},
                         {"Instance", instance},
                         {"NoEndDate", false},
                         {"Occurrences", occurrences},
                         {"PatternStartDate", QDateTime(first, QTime(0, 0))},
                         {"PatternEndDate", QDateTime(last, QTime(0, 0))},
                         {"StartTime", startTime},
                         {"EndTime", endTime}};
        return p;
    }

    // Held by a shared_ptr because FakeOutlook hands itself out through shared_from_this.
    std::shared_ptr<FakeOutlook> outlook = std::make_shared<FakeOutlook>();
    // Records what the import shows, a question with a leading "? ". With no answers scripted the
    // imports go ahead, so a test sets answers where it wants the question declined.
    ScriptedImportUi ui;
    QLocale previousLocale_;
};

// Four items give seven rows: the appointment over midnight makes two, each of the two series one,
// and the all-day event of three days three. The rows are then read back in source order and
// compared field by field.
TEST_F(OutlookImportTest, CalendarItemsBecomeAppointmentRows)
{
    FakeFolder& folder = *outlook->calendar;
    auto night = AddAppointment(folder, At(2024, 5, 6, 22), At(2024, 5, 7, 2),
                                QStringLiteral("Night shift"));
    night->Set("Sensitivity", 2).Set("ReminderSet", true).Set("Location", QStringLiteral("Lab"));
    night->Set("Body", QStringLiteral("Bring the keys")).Set("EntryID", QStringLiteral("E1"));
    night->Set("CreationTime", At(2024, 1, 2, 3, 4)).Set("LastModificationTime", At(2024, 2, 3));
    auto weekly =
        AddAppointment(folder, At(2024, 1, 8, 9), At(2024, 1, 8, 10), QStringLiteral("Standup"));
    weekly->Set("RecurrenceState", 1);
    weekly->pattern =
        Pattern(1, 2, 2 | 8, 0, 0, 0, 10, {2024, 1, 8}, {2024, 3, 11}, QTime(9, 0), QTime(10, 0));
    // A series whose occurrences run past midnight: one row, two hours long.
    auto late =
        AddAppointment(folder, At(2024, 2, 1, 23), At(2024, 2, 2, 1), QStringLiteral("Late"));
    late->Set("RecurrenceState", 1);
    // The clock times run backwards, 23:00 to 01:00, so the length has to wrap around midnight: 1
    // - 23 + 24 = 2 hours, the 120 minutes checked below. Being a series, the row is not cut at
    // midnight either.
    late->pattern =
        Pattern(5, 1, 0, 1, 2, 0, 3, {2024, 2, 1}, {2026, 2, 1}, QTime(23, 0), QTime(1, 0));
    auto holiday =
        AddAppointment(folder, At(2024, 7, 1), At(2024, 7, 4), QStringLiteral("Holiday"));
    holiday->Set("AllDayEvent", true).Set("Sensitivity", 1);
    // A personal item is private; a normal one is not.
    folder.folders.push_back(std::make_shared<FakeFolder>());
    // An item in a subfolder, which the calendar import must not look into: the number imported
    // stays at 4 and subfolderReads at 0.
    AddAppointment(*folder.folders.back(), At(2024, 1, 1), At(2024, 1, 1, 1), QStringLiteral("x"));

    const OutlookImportResult result = StartOutlookCalendarImport(*outlook, ui);
    EXPECT_EQ(result.Outcome, OutlookImportOutcome::Imported);
    EXPECT_EQ(result.Imported, 4);
    EXPECT_EQ(ui.messages, (QStringList{QStringLiteral("? 4 records found. Start importing?"),
                                        QStringLiteral("4 records imported.")}));
    // Progress counts source items and not rows, so it ends at 4/4 although seven rows are
    // written.
    EXPECT_EQ(ui.lastStatus, QStringLiteral("Importing Record 4/4"));
    EXPECT_EQ(folder.subfolderReads, 0);
    EXPECT_EQ(outlook->foldersAsked, std::vector<int>{OutlookCalendarFolder});

    const auto keys = Keys(CalendarSectionCode);
    ASSERT_EQ(keys.size(), 2u + 1u + 1u + 3u);

    // The night: two single rows with everything but the times in common.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        AppointmentColumns columns;
        const AppointmentRecord r = Appointment(keys[i], &columns);
        EXPECT_FALSE(columns.IsRecurring());
        EXPECT_EQ(r.Subject, QStringLiteral("Night shift"));
        EXPECT_EQ(r.Location, QStringLiteral("Lab"));
        EXPECT_EQ(r.Notes, QStringLiteral("Bring the keys"));
        EXPECT_TRUE(r.Private);
        EXPECT_TRUE(r.HasAlarm());
        EXPECT_EQ(r.AlarmDelay, 15);
        // Both halves keep the number of the item they came from, and with it the entry id and the
        // two times copied from that item.
        EXPECT_EQ(Column(keys[i], "fR5").AsInteger(), 1);
        EXPECT_EQ(Column(keys[i], "fT4").AsBytes(), ByteString("E1"));
        EXPECT_EQ(Column(keys[i], "fD1").AsDouble(), ToOleDate(At(2024, 1, 2, 3, 4)));
        EXPECT_EQ(Column(keys[i], "fD2").AsDouble(), ToOleDate(At(2024, 2, 3)));
        EXPECT_EQ(Column(keys[i], "AE").AsInteger(), 1);
    }
    EXPECT_EQ(Appointment(keys[0]).Start, Minutes(At(2024, 5, 6, 22)));
    EXPECT_EQ(Appointment(keys[0]).End, Minutes(At(2024, 5, 7)));
    EXPECT_EQ(Appointment(keys[1]).Start, Minutes(At(2024, 5, 7)));
    EXPECT_EQ(Appointment(keys[1]).End, Minutes(At(2024, 5, 7, 2)));

    AppointmentColumns columns;
    const AppointmentRecord standup = Appointment(keys[2], &columns);
    EXPECT_TRUE(columns.IsRecurring());
    EXPECT_FALSE(standup.Private);
    EXPECT_FALSE(standup.HasAlarm());
    EXPECT_EQ(standup.AlarmDelay, 15); // the lead is kept without the reminder
    // 9 is kind 1 plus 8 for an end after a count, 20 is the mask for Monday and Wednesday, 10,
    // doubled, and 2 is the interval in weeks.
    EXPECT_EQ(standup.RedoString, Head(9, 20, 2, {2024, 1, 8}, {2024, 3, 11}));
    EXPECT_EQ(standup.Start, Minutes(At(2024, 1, 8, 9)));
    EXPECT_EQ(standup.End, Minutes(At(2024, 1, 8, 10)));
    // The last day of the series goes into fR2 and the first into fR4, each counted from a base
    // date constant of its own, so the raw numbers of the two columns must not be compared with
    // each other.
    EXPECT_EQ(Column(keys[2], "fR2").AsInteger(),
              DateToDayNum(QDate(2024, 3, 11), DayColumnBaseDate));
    EXPECT_EQ(Column(keys[2], "fR4").AsInteger(),
              DateToDayNum(QDate(2024, 1, 8), SeriesStartBaseDate));

    const AppointmentRecord lateRow = Appointment(keys[3], &columns);
    EXPECT_EQ(lateRow.Start, Minutes(At(2024, 2, 1, 23)));
    EXPECT_EQ(lateRow.End - lateRow.Start, 120);
    // 148 + 4 * (2 - 1) is 152, and both sides are divided by 4, which gives 38. A KindCode from
    // 152 to 155 passes, so the remainder is left open here.
    EXPECT_EQ(columns.KindCode / 4, (148 + 4 * (2 - 1)) / 4); // the yearly code of February
    EXPECT_EQ(Column(keys[3], "fR5").AsInteger(), 3);

    // From 1 July 00:00 to 4 July 00:00 is three days, since the end is the midnight after the
    // last of them. The three rows share source number 4.
    for (int i = 0; i < 3; ++i) {
        const AppointmentRecord day = Appointment(keys[4 + i]);
        EXPECT_TRUE(day.IsAllDay());
        EXPECT_TRUE(day.Private);
        EXPECT_EQ(day.Start, Minutes(At(2024, 7, 1 + i)));
        EXPECT_EQ(day.End, day.Start + 1440);
        EXPECT_EQ(Column(keys[4 + i], "fR5").AsInteger(), 4);
    }
}

TEST_F(OutlookImportTest, CalendarFaultsNeverRepeatAnEarlierItem)
{
    FakeFolder& folder = *outlook->calendar;
    // The first item is filled with values that the later ones lack, so anything carried over from
    // one item to the next would show up in a later row.
    auto first =
        AddAppointment(folder, At(2024, 5, 6, 9), At(2024, 5, 6, 10), QStringLiteral("First"));
    first->Set("EntryID", QStringLiteral("E1")).Set("CreationTime", At(2020, 1, 1));
    first->Set("Location", QStringLiteral("Room 1"));
    // An item of another class, then one whose start cannot be read: passed over.
    folder.Add(OutlookItemClass::Contact)->Set("Subject", QStringLiteral("Not an appointment"));
    auto noStart =
        AddAppointment(folder, At(2024, 5, 8, 9), At(2024, 5, 8, 10), QStringLiteral("No start"));
    // The helper has given Start a value, but the failing set wins. Without a start the
    // appointment has no place in the calendar, so the item is refused and not stored with a
    // made-up time.
    noStart->failing = {"Start"};
    // Properties that fail leave their fields and columns empty.
    auto blank =
        AddAppointment(folder, At(2024, 5, 9, 9), At(2024, 5, 9, 10), QStringLiteral("Blank"));
    blank->failing = {"Location", "EntryID", "CreationTime", "Sensitivity", "ReminderSet"};
    // A series whose pattern cannot be read keeps its first occurrence.
    auto series =
        AddAppointment(folder, At(2024, 5, 10, 9), At(2024, 5, 10, 10), QStringLiteral("Series"));
    // RecurrenceState announces a series while the pattern stays null, so GetRecurrencePattern
    // fails and the item's own start and end are what is left to store.
    series->Set("RecurrenceState", 1);

    const OutlookImportResult result = StartOutlookCalendarImport(*outlook, ui);
    EXPECT_EQ(result.Outcome, OutlookImportOutcome::Imported);
    EXPECT_EQ(result.Imported, 3);
    // Two of five items are refused, yet the outcome above is still Imported: a fault in one
    // calendar item does not end the run.
    EXPECT_EQ(result.Skipped, 2);
    // The end message names the two passed over.
    EXPECT_EQ(ui.messages.last(),
              QStringLiteral("3 records imported.\n\n2 records not imported:\n"
                             "Item 2, \u201CNot an appointment\u201D: it is not an appointment.\n"
                             "Item 3, \u201CNo start\u201D: its start or end cannot be read."));
    const auto keys = Keys(CalendarSectionCode);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(Appointment(keys[0]).Subject, QStringLiteral("First"));

    AppointmentRecord b = Appointment(keys[1]);
    EXPECT_EQ(b.Subject, QStringLiteral("Blank"));
    EXPECT_TRUE(b.Location.isEmpty());
    EXPECT_EQ(b.NumberFields & (1u << AppointmentField::Private), 0);
    EXPECT_EQ(b.NumberFields & (1u << AppointmentField::Alarm), 0);
    EXPECT_TRUE(Column(keys[1], "fT4").IsNull());
    // The column keeps its default (the moment the row was added), not the first item's time.
    EXPECT_NE(Column(keys[1], "fD1").AsDouble(), ToOleDate(At(2020, 1, 1)));
    // The number counts source items, the refused ones included, so the second row carries 4 and
    // not 2.
    EXPECT_EQ(Column(keys[1], "fR5").AsInteger(), 4);

    const AppointmentRecord s = Appointment(keys[2]);
    EXPECT_FALSE(s.IsRecurring());
    EXPECT_EQ(s.Start, Minutes(At(2024, 5, 10, 9)));
}

// An appointment with a text longer than a payload field holds is left out and named; the
// items around it are stored whole.
TEST_F(OutlookImportTest, CalendarItemWithATextBeyondTheLimitIsNamedAndTheOthersStored)
{
    FakeFolder& folder = *outlook->calendar;
    AddAppointment(folder, At(2024, 5, 6, 9), At(2024, 5, 6, 10), QStringLiteral("Before"));
    auto longBody =
        AddAppointment(folder, At(2024, 5, 7, 9), At(2024, 5, 7, 10), QStringLiteral("Review"));
    // The body is set before the location, but the message names Location first. Both overlong
    // fields have to be reported, not just the first one met.
    longBody->Set("Body", QString(65001, QLatin1Char('b')));
    longBody->Set("Location", QString(65001, QLatin1Char('l')));
    // Exactly what a payload field holds is stored whole.
    AddAppointment(folder, At(2024, 5, 8, 9), At(2024, 5, 8, 10), QStringLiteral("After"))
        ->Set("Body", QString(65000, QLatin1Char('a')));

    const OutlookImportResult result = StartOutlookCalendarImport(*outlook, ui);
    EXPECT_EQ(result.Outcome, OutlookImportOutcome::Imported);
    EXPECT_EQ(result.Imported, 2);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(ui.messages.last(),
              QStringLiteral("2 records imported.\n\n1 record not imported:\n"
                             "Item 2, \u201CReview\u201D: the fields \u201CLocation\u201D and "
                             "\u201CNotes\u201D are longer than 65000 characters."));
    const auto keys = Keys(CalendarSectionCode);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(Appointment(keys[0]).Subject, QStringLiteral("Before"));
    const AppointmentRecord after = Appointment(keys[1]);
    EXPECT_EQ(after.Subject, QStringLiteral("After"));
    EXPECT_EQ(after.Notes, QString(65000, QLatin1Char('a')));
}

TEST_F(OutlookImportTest, CalendarFolderThatVanishesKeepsWhatWasWritten)
{
    FakeFolder& folder = *outlook->calendar;
    for (int i = 0; i < 5; ++i)
        AddAppointment(folder, At(2024, 5, 6 + i, 9), At(2024, 5, 6 + i, 10),
                       QStringLiteral("A%1").arg(i));
    // Two fetches work and the rest fail, while the folder still counts five items. A0 and A1 must
    // stay stored, and items 3 to 5 are listed by number alone, since no name can be read from an
    // item that was never delivered.
    folder.itemFetchesLeft = 2;
    const OutlookImportResult result = StartOutlookCalendarImport(*outlook, ui);
    EXPECT_EQ(result.Imported, 2);
    EXPECT_EQ(result.Skipped, 3);
    const auto keys = Keys(CalendarSectionCode);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(Appointment(keys[1]).Subject, QStringLiteral("A1"));
    EXPECT_EQ(ui.messages.last(), QStringLiteral("2 records imported.\n\n3 records not imported:\n"
                                                 "Item 3: it cannot be read.\n"
                                                 "Item 4: it cannot be read.\n"
                                                 "Item 5: it cannot be read."));
}

TEST_F(OutlookImportTest, CalendarEndsEarlyWithItsMessages)
{
    struct Case {
        const char* Name;
        // Brings one fault, or none, into a fresh program before the import starts. The messages
        // are compared as a whole list, so a message too many fails the case just as a missing one
        // does.
        std::function<void(FakeOutlook&)> Setup;
        std::deque<bool> Answers;
        OutlookImportOutcome Outcome;
        QStringList Messages;
    };
    const QString notInstalled = QStringLiteral("Outlook not installed.");
    const Case cases[] = {
        {"not installed",
         [](FakeOutlook& o) { o.installed = false; },
         {},
         OutlookImportOutcome::NotInstalled,
         {notInstalled}},
        {"does not start",
         [](FakeOutlook& o) { o.starts = false; },
         {},
         OutlookImportOutcome::NotInstalled,
         {notInstalled}},
        {"no folder",
         [](FakeOutlook& o) { o.folderFails = true; },
         {},
         OutlookImportOutcome::ImportError,
         {QStringLiteral("Import error")}},
        {"no count",
         [](FakeOutlook& o) { o.calendar->countFails = true; },
         {},
         OutlookImportOutcome::ImportError,
         {QStringLiteral("Import error")}},
        {"empty folder",
         [](FakeOutlook&) {},
         {},
         OutlookImportOutcome::NoRecords,
         {QStringLiteral("File contains no records.")}},
        {"cancelled",
         [](FakeOutlook& o) {
             // One item is needed to get as far as the question; an empty folder ends before it,
             // with a different message.
             AddAppointment(*o.calendar, At(2024, 1, 1, 9), At(2024, 1, 1, 10),
                            QStringLiteral("a"));
         },
         {false},
         OutlookImportOutcome::Declined,
         {QStringLiteral("? 1 records found. Start importing?")}},
    };
    // Each case has its own program and its own message log, but the database is the fixture's and
    // shared. The check for no rows therefore also covers the cases that ran before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto fake = std::make_shared<FakeOutlook>();
        c.Setup(*fake);
        ScriptedImportUi scripted;
        scripted.answers = c.Answers;
        EXPECT_EQ(StartOutlookCalendarImport(*fake, scripted).Outcome, c.Outcome);
        EXPECT_EQ(scripted.messages, c.Messages);
        EXPECT_TRUE(Keys(CalendarSectionCode).empty());
    }
}

// ---- Contacts ----

std::shared_ptr<FakeItem> AddContact(FakeFolder& folder, const QString& first, const QString& last)
{
    auto item = folder.Add(OutlookItemClass::Contact);
    item->Set("FirstName", first).Set("LastName", last).Set("Sensitivity", 0);
    item->Set("Importance", 1).Set("FileAs", last + QStringLiteral(", ") + first);
    // 4501-01-01 is the mail program's way of saying that a date is not set. An anniversary left
    // at it must come back as no value at all, not as a day in that year.
    item->Set("Birthday", At(4501, 1, 1)).Set("Anniversary", At(4501, 1, 1));
    return item;
}

// Seven contacts are spread over the top folder and its second subfolder, the first subfolder
// being empty. Three are checked closely: Anna with many fields filled, Bo with hardly any, and
// Eve, who is private and has more numbers than the order list can take.
TEST_F(OutlookImportTest, ContactsOfEveryFolderBecomeContactRows)
{
    // With Work already stored under id 3, the test sees both paths: a known name keeps its id,
    // and a new one gets the next, 4.
    ASSERT_EQ(SaveCategory(QStringLiteral("Work;3"), ContactSectionCode, 0), 0);
    FakeFolder& folder = *outlook->contacts;
    auto anna = AddContact(folder, QStringLiteral("Anna"), QStringLiteral("Berg"));
    anna->Set("MiddleName", QStringLiteral("J."))
        .Set("Email1Address", QStringLiteral("a@b.example"));
    // The control character has to be dropped, which turns the second name into "Family". Eve's
    // "family" must then find the same category, so names are matched without regard to case.
    anna->Set("Categories", QStringLiteral("Work; Fam\x01ily")).Set("Birthday", At(1970, 3, 4));
    anna->Set("Body", QStringLiteral("Notes\r\nmore")).Set("EntryID", QStringLiteral("C1"));
    anna->Set("Gender", 1).Set("Importance", 2).Set("CompanyName", QStringLiteral("Acme"));
    anna->Set("CreationTime", At(2023, 1, 2)).Set("LastModificationTime", At(2023, 4, 5));
    auto plain = AddContact(folder, QStringLiteral("Bo"), QStringLiteral("Cho"));
    // This word assigns no category: Bo ends with empty CategoryIds, and the catalogue gains no
    // entry for it.
    plain->Set("Categories", QStringLiteral("UNFILED"));
    auto sub = std::make_shared<FakeFolder>();
    // The empty folder in front makes sub number 2, which shows in the source numbers of its
    // contacts.
    folder.folders = {std::make_shared<FakeFolder>(), sub};
    for (int j = 0; j < 4; ++j)
        AddContact(*sub, QStringLiteral("P%1").arg(j), QStringLiteral("Q"));
    auto fifth = AddContact(*sub, QStringLiteral("Eve"), QStringLiteral("Five"));
    fifth->Set("Sensitivity", 3).Set("Categories", QStringLiteral("family"));
    // Twelve communication fields: the first nine filled offsets, then the first default one.
    const char* phones[] = {"BusinessTelephoneNumber",
                            "Business2TelephoneNumber",
                            "HomeTelephoneNumber",
                            "Home2TelephoneNumber",
                            "OtherTelephoneNumber",
                            "MobileTelephoneNumber",
                            "BusinessFaxNumber",
                            "HomeFaxNumber",
                            "OtherFaxNumber",
                            "Email2Address",
                            "WebPage",
                            "PagerNumber"};
    for (const char* name : phones)
        fifth->Set(name, QStringLiteral("1"));

    int refreshed = 0;
    const OutlookImportResult result =
        StartOutlookContactsImport(*outlook, ui, &AtSignRule, [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, OutlookImportOutcome::Imported);
    EXPECT_EQ(result.Imported, 7);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(ui.log.first(), QStringLiteral("busy"));
    EXPECT_EQ(ui.log.last(), QStringLiteral("ready"));
    EXPECT_EQ(ui.messages,
              (QStringList{QStringLiteral("? 7 records found. Start importing?"),
                           QStringLiteral("Outlook contacts imported successfully!")}));
    // The question counts the 7 contacts of the folders together, but progress starts again in
    // each folder, so the last status is that of the five in the second subfolder.
    EXPECT_EQ(ui.lastStatus, QStringLiteral("Importing Record 5/5"));

    // Family was new: it got the next id and both contacts that name it share it.
    QString catalogue;
    ASSERT_EQ(LoadCategories(ContactSectionCode, std::nullopt, catalogue), 0);
    EXPECT_EQ(catalogue, QStringLiteral("Work;3;Family;4"));

    const auto keys = Keys(ContactSectionCode);
    ASSERT_EQ(keys.size(), 7u);
    const Contact a = ContactOf(keys[0]);
    const auto value = [](const Contact& c, int field) {
        return c.Values[static_cast<std::size_t>(field)];
    };
    // The middle name is appended to the first name and also kept in a field of its own.
    EXPECT_EQ(value(a, ContactField::FirstName).toString(), QStringLiteral("Anna J."));
    EXPECT_EQ(value(a, ContactField::MiddleName).toString(), QStringLiteral("J."));
    EXPECT_EQ(value(a, ContactField::Priority).toInt(), 2);
    EXPECT_EQ(value(a, ContactField::Gender).toString(), QStringLiteral("1"));
    EXPECT_EQ(value(a, ContactField::Birthday).toDateTime(), At(1970, 3, 4));
    EXPECT_FALSE(value(a, ContactField::Anniversary).isValid());
    EXPECT_EQ(value(a, ContactField::Notes).toString(), QStringLiteral("Notes\r\nmore"));
    EXPECT_EQ(value(a, ContactField::OutlookItemID).toString(), QStringLiteral("C1"));
    // The one filled communication field, the e-mail address at offset 10, moves to the front. The
    // default order, seen whole in Bo's row below, follows without it, so the list keeps ten
    // entries and names none twice.
    EXPECT_EQ(value(a, ContactField::ComSort).toString(),
              QStringLiteral("10 0 2 5 7 13 16 18 19 20"));
    EXPECT_EQ(value(a, ContactField::ComDisplay).toInt(), 0);
    EXPECT_FALSE(value(a, ContactField::Private).toBool());
    EXPECT_EQ(a.FileAs, QStringLiteral("Berg, Anna"));
    EXPECT_EQ(a.CategoryIds, QStringLiteral("3 4"));
    // Of the two ids in "3 4" the first goes into fG1; a contact without a category, such as Bo,
    // has 0 there.
    EXPECT_EQ(Column(keys[0], "fG1").AsInteger(), 3);
    EXPECT_EQ(DecodeOwnedText(keys[0], Column(keys[0], "fT2"), true),
              QStringLiteral("a@b.example  [E-Mail]"));
    EXPECT_TRUE(Column(keys[0], "fF3").AsBool());
    EXPECT_EQ(Column(keys[0], "fT4").AsBytes(), ByteString("C1"));
    EXPECT_EQ(Column(keys[0], "fD1").AsDouble(), ToOleDate(At(2023, 1, 2)));
    EXPECT_EQ(Column(keys[0], "fR5").AsInteger(), 1);

    const Contact b = ContactOf(keys[1]);
    EXPECT_EQ(value(b, ContactField::ComSort).toString(),
              QStringLiteral("0 2 5 7 10 13 16 18 19 20"));
    EXPECT_TRUE(b.CategoryIds.isEmpty());
    EXPECT_EQ(Column(keys[1], "fG1").AsInteger(), 0);
    // An empty text is still stored as a value of EmptyOwnedTextLength bytes, so the size is what
    // tells it from a filled one, not a null column.
    EXPECT_EQ(Column(keys[1], "fT2").AsBytes().size(), std::size_t(EmptyOwnedTextLength));
    EXPECT_FALSE(Column(keys[1], "fF3").AsBool());

    // The fifth contact of the second subfolder.
    const Contact e = ContactOf(keys[6]);
    // Folder number times 32768 plus the place in the folder: 2 * 32768 + 5 = 65541. The top
    // folder counts as 0, which gives Anna the plain 1 and sorts its contacts ahead of those in
    // subfolders.
    EXPECT_EQ(Column(keys[6], "fR5").AsInteger(), 2 * 32768 + 5);
    EXPECT_EQ(e.CategoryIds, QStringLiteral("4"));
    // Nine places go to filled fields, 0 1 2 3 4 5 7 8 9. The tenth goes to offset 10, the first
    // of the default order not yet listed, although Eve has no such address; her remaining filled
    // fields are left out.
    EXPECT_EQ(value(e, ContactField::ComSort).toString(), QStringLiteral("0 1 2 3 4 5 7 8 9 10"));
    EXPECT_TRUE(value(e, ContactField::Private).toBool());
    // While private records are hidden, the same stored bytes decode to nothing. The flag is set
    // again before fT1 is read once more, which proves that the text was there all along.
    Session().ShowPrivate = false;
    for (const char* column : {"fT1", "fT2", "fT3"})
        EXPECT_TRUE(DecodeOwnedText(keys[6], Column(keys[6], column), true).isEmpty()) << column;
    Session().ShowPrivate = true;
    EXPECT_EQ(DecodeOwnedText(keys[6], Column(keys[6], "fT1"), true), QStringLiteral("Five, Eve"));
}

// A contact with a text longer than a payload field holds is left out with its categories and
// named by its folder and place; the contacts after it are stored.
TEST_F(OutlookImportTest, ContactWithATextBeyondTheLimitIsNamedAndTheOthersStored)
{
    FakeFolder& folder = *outlook->contacts;
    AddContact(folder, QStringLiteral("Ann"), QStringLiteral("One"));
    auto sub = std::make_shared<FakeFolder>();
    folder.folders = {sub};
    AddContact(*sub, QStringLiteral("Ben"), QStringLiteral("Two"));
    auto longBody = AddContact(*sub, QStringLiteral("Cy"), QStringLiteral("Three"));
    longBody->Set("Body", QString(65001, QLatin1Char('n')));
    // This name must not reach the catalogue. "Kept", on the contact after it, ends with id 1, so
    // the refused contact has not used up an id either.
    longBody->Set("Categories", QStringLiteral("Long ones"));
    AddContact(*sub, QStringLiteral("Di"), QStringLiteral("Four"))
        ->Set("Categories", QStringLiteral("Kept"));

    int refreshed = 0;
    const OutlookImportResult result =
        StartOutlookContactsImport(*outlook, ui, &AtSignRule, [&] { ++refreshed; });
    EXPECT_EQ(result.Outcome, OutlookImportOutcome::Imported);
    EXPECT_EQ(result.Imported, 3);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(refreshed, 1);
    // A refusal replaces the usual success text with the counted list. The place names the
    // subfolder as well, because item numbers start again in each folder.
    EXPECT_EQ(
        ui.messages.last(),
        QStringLiteral("3 records imported.\n\n1 record not imported:\n"
                       "Subfolder 1, item 2, \u201CThree, Cy\u201D: the field \u201CNote\u201D "
                       "is longer than 65000 characters."));
    QStringList names;
    for (const std::int32_t key : Keys(ContactSectionCode))
        names << ContactOf(key).FileAs;
    EXPECT_EQ(names, (QStringList{QStringLiteral("One, Ann"), QStringLiteral("Two, Ben"),
                                  QStringLiteral("Four, Di")}));
    QString catalogue;
    ASSERT_EQ(LoadCategories(ContactSectionCode, std::nullopt, catalogue), 0);
    EXPECT_EQ(catalogue, QStringLiteral("Kept;1"));
}

// Some faults end the contacts import where the calendar import passes over the item. The rows and
// categories written before the fault stay, the error's text is the last message, and the refresh
// and the ready sign still follow.
TEST_F(OutlookImportTest, ContactFaultsEndTheImportAndKeepWhatWasWritten)
{
    struct Case {
        const char* Name;
        std::function<void(FakeFolder&)> Fault;
        QString Message;
        std::size_t Rows;
    };
    // In each case the fault sits in the subfolder, behind two readable contacts in the top
    // folder, hence two rows.
    const Case cases[] = {
        {"a distribution list", [](FakeFolder& f) { f.Add(OutlookItemClass::Other); },
         QStringLiteral("Type mismatch"), 2},
        {"the first address refused",
         [](FakeFolder& f) {
             // A failing Email1Address is fatal and its own text becomes the message, whereas
             // CompanyName and LastName, which fail for Ben below, merely leave gaps in his row.
             AddContact(f, QStringLiteral("X"), QStringLiteral("Y"))->failing = {"Email1Address"};
         },
         QStringLiteral("Email1Address failed"), 2},
        {"the folder gone",
         [](FakeFolder& f) {
             AddContact(f, QStringLiteral("X"), QStringLiteral("Y"));
             // The counter belongs to the subfolder alone, so the contacts of the top folder are
             // read before the fault. Add does not use up fetches, so the folder can still be
             // filled after this.
             f.itemFetchesLeft = 0;
         },
         QStringLiteral("The folder was deleted."), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one database; without the delete, the rows written by one would be
        // counted in the next.
        ExecuteOn(Session().DbPath, QStringLiteral("DELETE FROM tt WHERE fSec=11 OR fSec=10"));
        auto fake = std::make_shared<FakeOutlook>();
        auto first = AddContact(*fake->contacts, QStringLiteral("Ann"), QStringLiteral("One"));
        first->Set("Categories", QStringLiteral("Friends"));
        first->Set("CompanyName", QStringLiteral("Acme"));
        auto second = AddContact(*fake->contacts, QStringLiteral("Ben"), QStringLiteral("Two"));
        // Ann, read just before him, has both fields filled, so a value left over from her would
        // show in Ben's row.
        second->failing = {"CompanyName", "LastName"};
        auto sub = std::make_shared<FakeFolder>();
        fake->contacts->folders = {sub};
        c.Fault(*sub);
        // Comes after the fault, so a third row would mean that the import had gone on reading.
        AddContact(*sub, QStringLiteral("Never"), QStringLiteral("Read"));

        ScriptedImportUi scripted;
        int refreshed = 0;
        const auto result =
            StartOutlookContactsImport(*fake, scripted, &AtSignRule, [&] { ++refreshed; });
        EXPECT_EQ(result.Outcome, OutlookImportOutcome::Failed);
        EXPECT_EQ(scripted.messages.last(), c.Message);
        EXPECT_FALSE(
            scripted.messages.contains(QStringLiteral("Outlook contacts imported successfully!")));
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(scripted.log.last(), QStringLiteral("ready"));
        const auto keys = Keys(ContactSectionCode);
        ASSERT_EQ(keys.size(), c.Rows);
        // A property that failed leaves its field empty, never the contact before's value.
        const Contact ben = ContactOf(keys[1]);
        EXPECT_FALSE(ben.Values[ContactField::CompanyName].isValid());
        EXPECT_FALSE(ben.Values[ContactField::LastName].isValid());
        EXPECT_EQ(ben.Values[ContactField::FirstName].toString(), QStringLiteral("Ben"));
        QString catalogue;
        ASSERT_EQ(LoadCategories(ContactSectionCode, std::nullopt, catalogue), 0);
        EXPECT_EQ(catalogue, QStringLiteral("Friends;1"));
    }
}

TEST_F(OutlookImportTest, ContactsEndEarlyWithTheirMessages)
{
    auto fake = std::make_shared<FakeOutlook>();
    // This check comes before the import does anything else: the log stays without a busy sign,
    // and the refresh does not run.
    fake->installed = false;
    int refreshed = 0;
    const auto refresh = [&] { ++refreshed; };
    EXPECT_EQ(StartOutlookContactsImport(*fake, ui, &AtSignRule, refresh).Outcome,
              OutlookImportOutcome::NotInstalled);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Outlook not installed.")});
    EXPECT_TRUE(ui.log.isEmpty());
    EXPECT_EQ(refreshed, 0);

    fake->installed = true;
    // Installed but not starting gives the same message, yet the import is already under way by
    // then, so busy and ready are logged as a pair and the refresh runs once.
    fake->starts = false;
    // A fresh log for each step, since the messages are compared as whole lists. The refresh
    // counter is not reset and runs on across the steps.
    ui = ScriptedImportUi();
    StartOutlookContactsImport(*fake, ui, &AtSignRule, refresh);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Outlook not installed.")});
    EXPECT_EQ(ui.log, (QStringList{QStringLiteral("busy"), QStringLiteral("ready")}));
    EXPECT_EQ(refreshed, 1);

    fake->starts = true;
    ui = ScriptedImportUi();
    StartOutlookContactsImport(*fake, ui, &AtSignRule, refresh);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("File contains no records.")});

    AddContact(*fake->contacts, QStringLiteral("A"), QStringLiteral("B"));
    ui = ScriptedImportUi();
    // Declining leaves the question as the sole message and must not write a contact row.
    ui.answers = {false};
    StartOutlookContactsImport(*fake, ui, &AtSignRule, refresh);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("? 1 records found. Start importing?")});
    EXPECT_TRUE(Keys(ContactSectionCode).empty());
}

} // namespace
