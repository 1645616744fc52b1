// Deleting from the calendar window in each scope, resizing an occurrence of a series, and
// changes that fail: each read back through the occurrence query.
#include "calendar/records/AppointmentDeletion.h"

#include "CalendarTestSupport.h"
#include "calendar/records/OccurrenceQuery.h"
#include "storage/DamagedFiles.h"
#include "storage/DateUnits.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

class AppointmentDeletionTest : public CalendarDatabaseTest {
protected:
    // The days on which the key has occurrences in a window, through the occurrence query.
    std::vector<QDate> DaysOf(std::int32_t key, const QDate& from, const QDate& to)
    {
        OccurrenceResult result = QueryOccurrences(db_, from, to);
        std::vector<QDate> days;
        for (const Occurrence& occurrence : result.Occurrences)
            if (occurrence.Key == key)
                days.push_back(MinuteBaseDate.addDays(DayOfMinuteCount(occurrence.Start)));
        WipeOccurrences(result);
        return days;
    }
    Recordset Row(std::int32_t key)
    {
        return db_.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                                 {DbValue(key)});
    }
    bool Exists(std::int32_t key) { return !Row(key).Eof(); }
    AppointmentRecord Read(std::int32_t key)
    {
        AppointmentRecord record;
        EXPECT_EQ(LoadAppointment(db_, key, record), AppointmentLoad::Loaded);
        return record;
    }
    static std::vector<QDate> Dates(const QDate& first, std::initializer_list<int> offsets)
    {
        std::vector<QDate> days;
        for (const int offset : offsets)
            days.push_back(first.addDays(offset));
        return days;
    }
};

// Wednesdays from 4 June 2008.
const QDate kFirst(2008, 6, 4);

} // namespace

TEST_F(AppointmentDeletionTest, EachScopeOnAWeeklySeries)
{
    SystemCalendarScope week(MondayFirstWeek());
    const ByteString weekly = Rule(RedoKind::Weekly, RedoEndMode::OnDate, WeekdayMaskBit(4), 1,
                                   kFirst, kFirst.addDays(35));
    const QDate to = kFirst.addDays(60);

    // This occurrence: the third Wednesday is left out; the rule is 2 bytes longer, fR2 stays.
    std::int32_t key = StoreSeries(weekly, 9);
    const auto lastDayColumn = Row(key).Value(QStringLiteral("fR2")).AsInteger();
    ASSERT_EQ(
        DeleteAppointmentInScope(db_, key, Minutes(kFirst.addDays(14), 9), DeleteScope::Current),
        AppointmentChange::Changed);
    EXPECT_EQ(DaysOf(key, kFirst, to), Dates(kFirst, {0, 7, 21, 28, 35}));
    EXPECT_EQ(Read(key).RedoString.size(), weekly.size() + 2);
    EXPECT_EQ(Row(key).Value(QStringLiteral("fR2")).AsInteger(), lastDayColumn);

    // This and later ones, from the second: only the first stays; fR2 and the rule's last day
    // hold the day before the chosen one.
    ASSERT_EQ(
        DeleteAppointmentInScope(db_, key, Minutes(kFirst.addDays(7), 9), DeleteScope::Future),
        AppointmentChange::Changed);
    EXPECT_EQ(DaysOf(key, kFirst.addDays(-7), to), Dates(kFirst, {0}));
    EXPECT_EQ(Row(key).Value(QStringLiteral("fR2")).AsInteger(),
              DateToDayNum(kFirst.addDays(6), DayColumnBaseDate));
    EXPECT_EQ(DecodeRedoString(Read(key).RedoString)->LastDay, RedoDayNumber(kFirst.addDays(6)));

    // This and later ones, from the first: the row goes.
    ASSERT_EQ(DeleteAppointmentInScope(db_, key, Minutes(kFirst, 9), DeleteScope::Future),
              AppointmentChange::Changed);
    EXPECT_FALSE(Exists(key));

    // The whole series, chosen on any occurrence.
    key = StoreSeries(weekly, 9);
    ASSERT_EQ(DeleteAppointmentInScope(db_, key, Minutes(kFirst.addDays(21), 9), DeleteScope::All),
              AppointmentChange::Changed);
    EXPECT_FALSE(Exists(key));
    EXPECT_TRUE(DaysOf(key, kFirst, to).empty());

    // A single appointment goes whole; a key that is gone changes nothing.
    const std::int32_t single = Store(Single(Minutes(kFirst, 10), Minutes(kFirst, 11)));
    EXPECT_EQ(DeleteAppointmentInScope(db_, single, Minutes(kFirst, 10), DeleteScope::All),
              AppointmentChange::Changed);
    EXPECT_EQ(DeleteAppointmentInScope(db_, single, Minutes(kFirst, 10), DeleteScope::All),
              AppointmentChange::NotFound);
}

TEST_F(AppointmentDeletionTest, ASeriesWithoutEndCutBeforeADay)
{
    SystemCalendarScope week(MondayFirstWeek());
    const std::int32_t key = StoreSeries(Rule(RedoKind::Daily, RedoEndMode::NoEnd, 0, 1, kFirst));
    const QDate cut(2008, 6, 12); // a Thursday
    ASSERT_EQ(DeleteAppointmentInScope(db_, key, Minutes(cut, 9), DeleteScope::Future),
              AppointmentChange::Changed);
    const RedoRule rule = *DecodeRedoString(Read(key).RedoString);
    EXPECT_EQ(rule.EndMode, RedoEndMode::OnDate);
    EXPECT_EQ(rule.LastDay, RedoDayNumber(cut.addDays(-1)));
    // The week that holds the cut day shows the days before it only; no later window shows any.
    EXPECT_EQ(DaysOf(key, QDate(2008, 6, 9), QDate(2008, 6, 15)),
              (std::vector<QDate>{QDate(2008, 6, 9), QDate(2008, 6, 10), QDate(2008, 6, 11)}));
    EXPECT_TRUE(DaysOf(key, cut, QDate(2030, 12, 31)).empty());
}

TEST_F(AppointmentDeletionTest, ResizingAnOccurrenceKeepsTheSeriesDays)
{
    SystemCalendarScope week(MondayFirstWeek());
    const std::int32_t key =
        StoreSeries(Rule(RedoKind::Daily, RedoEndMode::NoEnd, 0, 1, kFirst), 9);
    // The fourth occurrence's box grows to 10:30: every occurrence lasts 90 minutes, on its day.
    const QDate fourth = kFirst.addDays(3);
    ASSERT_EQ(ResizeOccurrence(db_, key, Minutes(fourth, 9), Minutes(fourth, 10, 30)),
              AppointmentChange::Changed);
    const AppointmentRecord record = Read(key);
    EXPECT_EQ(record.Start, Minutes(kFirst, 9));
    EXPECT_EQ(record.End, Minutes(kFirst, 10, 30));
    EXPECT_EQ(DaysOf(key, kFirst, fourth), Dates(kFirst, {0, 1, 2, 3}));
    EXPECT_EQ(Row(key).Value(QStringLiteral("AE")).AsInteger(), 3);
    // A single appointment simply takes the new end.
    const std::int32_t single = Store(Single(Minutes(fourth, 14), Minutes(fourth, 15)));
    ASSERT_EQ(ResizeOccurrence(db_, single, Minutes(fourth, 14), Minutes(fourth, 14, 30)),
              AppointmentChange::Changed);
    EXPECT_EQ(Read(single).End, Minutes(fourth, 14, 30));
}

TEST_F(AppointmentDeletionTest, AFailedChangeLeavesTheRowAsItWas)
{
    SystemCalendarScope week(MondayFirstWeek());
    const ByteString daily = Rule(RedoKind::Daily, RedoEndMode::NoEnd, 0, 1, kFirst);
    const std::int32_t series = StoreSeries(daily, 9);
    const std::int32_t other = Store(Single(Minutes(kFirst, 12), Minutes(kFirst, 13)));
    const auto snapshot = [&](std::int32_t key) {
        Recordset row = Row(key);
        return std::make_tuple(row.Value(QStringLiteral("fEtx")).AsBytes(),
                               row.Value(QStringLiteral("fR2")).AsInteger(),
                               row.Value(QStringLiteral("AE")).AsInteger());
    };

    // A refused statement: the change and the delete after a cut both fail, nothing is left
    // half done, and the cache shows the file as it is.
    const auto before = snapshot(series);
    EXPECT_EQ(DaysOf(series, kFirst, kFirst.addDays(2)).size(), 3u);
    RawSql(path_, "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON tt "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    RawSql(path_, "CREATE TRIGGER refuseDelete BEFORE DELETE ON tt "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    for (const int scope : {DeleteScope::Current, DeleteScope::Future, DeleteScope::All}) {
        for (const QDate& day : {kFirst, kFirst.addDays(1)})
            EXPECT_THROW(DeleteAppointmentInScope(db_, series, Minutes(day, 9), scope), DaoError)
                << scope;
        EXPECT_EQ(snapshot(series), before) << scope;
    }
    EXPECT_THROW(ResizeOccurrence(db_, series, Minutes(kFirst, 9), Minutes(kFirst, 11)), DaoError);
    EXPECT_EQ(snapshot(series), before);
    EXPECT_EQ(DaysOf(series, kFirst, kFirst.addDays(2)).size(), 3u);
    EXPECT_EQ(Read(series).End, Minutes(kFirst, 10));
    RawSql(path_, "DROP TRIGGER refuseUpdate;");
    RawSql(path_, "DROP TRIGGER refuseDelete;");

    // A series whose payload does not open for its key: refused, and the message says why.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {Row(other).Value(QStringLiteral("fEtx")), DbValue(series)});
    const auto damaged = snapshot(series);
    for (const int scope : {DeleteScope::Current, DeleteScope::Future}) {
        const AppointmentChange change =
            DeleteAppointmentInScope(db_, series, Minutes(kFirst.addDays(1), 9), scope);
        EXPECT_EQ(change, AppointmentChange::Unreadable);
        EXPECT_EQ(ChangeFailureMessage(change), UnstorableAppointmentMessage);
        EXPECT_EQ(snapshot(series), damaged);
    }
    EXPECT_EQ(ResizeOccurrence(db_, series, Minutes(kFirst, 9), Minutes(kFirst, 11)),
              AppointmentChange::Unreadable);
    EXPECT_EQ(UpdateAppointmentTimes(db_, series, Minutes(kFirst, 10), Minutes(kFirst, 11)),
              AppointmentChange::Unreadable);
    EXPECT_EQ(snapshot(series), damaged);
}

TEST_F(AppointmentDeletionTest, ADroppedItemBecomesASingleAppointment)
{
    std::int32_t key = 0;
    ASSERT_EQ(InsertDroppedAppointment(db_, 1, Minutes(kFirst, 10), Minutes(kFirst, 10, 30), false,
                                       QStringLiteral("Call the bank"), key),
              0);
    Recordset row = Row(key);
    EXPECT_EQ(row.Value(QStringLiteral("fSec")).AsInteger(), 12);
    EXPECT_LT(row.Value(QStringLiteral("fSub")).AsInteger(), 148);
    const AppointmentRecord record = Read(key);
    EXPECT_EQ(record.Subject, QStringLiteral("Call the bank"));
    EXPECT_EQ(record.Start, Minutes(kFirst, 10));
    EXPECT_EQ(record.End, Minutes(kFirst, 10, 30));
    EXPECT_FALSE(record.Private);
    EXPECT_FALSE(record.HasAlarm());
    EXPECT_EQ(DaysOf(key, kFirst, kFirst), (std::vector<QDate>{kFirst}));
}

TEST_F(AppointmentDeletionTest, AKeyOfAnotherSectionsRowIsNeverTouched)
{
    // A budget row whose key the window might hold (a stale or forged choice).
    db_.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx, fR2) VALUES (17, 200, ?, 5)"),
                {DbValue(ByteString("budget row"))});
    Recordset other =
        db_.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=17"), dbOpenSnapshot);
    const auto key = static_cast<std::int32_t>(other.Value(0).AsInteger());
    EXPECT_FALSE(IsRecurringAppointment(db_, key));
    for (const int scope : {DeleteScope::Current, DeleteScope::Future, DeleteScope::All})
        EXPECT_EQ(DeleteAppointmentInScope(db_, key, Minutes(kFirst, 9), scope),
                  AppointmentChange::NotFound)
            << scope;
    EXPECT_EQ(ResizeOccurrence(db_, key, Minutes(kFirst, 9), Minutes(kFirst, 10)),
              AppointmentChange::NotFound);
    EXPECT_EQ(UpdateAppointmentTimes(db_, key, Minutes(kFirst, 9), Minutes(kFirst, 10)),
              AppointmentChange::NotFound);
    Recordset row = Row(key);
    ASSERT_FALSE(row.Eof());
    EXPECT_EQ(row.Value(QStringLiteral("fEtx")).AsBytes(), "budget row");
    EXPECT_EQ(row.Value(QStringLiteral("fR2")).AsInteger(), 5);
    EXPECT_EQ(row.Value(QStringLiteral("fSec")).AsInteger(), 17);
}
