// The editor's changes taken into a record, and the store that leaves nothing half-written.
#include "calendar/records/AppointmentEditing.h"

#include "CalendarTestSupport.h"
#include "platform/DaoErrors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

// The tests build a record, turn it into an edit that changes nothing, alter single fields and
// look at the count and the record that come back. The store test uses a second connection to make
// SQLite refuse writes.
class AppointmentEditingTest : public CalendarDatabaseTest {
protected:
    // Mirrors the record field by field, so applying the result unchanged must count 0 changes.
    // Only the head of the rule is taken: excluded days are not part of an edit and have to come
    // from the record that was read.
    static AppointmentEdit EditOf(const AppointmentRecord& r)
    {
        AppointmentEdit edit;
        edit.Owner = r.Owner;
        edit.Start = r.Start;
        edit.End = r.End;
        edit.AllDay = r.AllDay != 0;
        edit.Alarm = r.Alarm != 0;
        edit.AlarmLead = r.AlarmDelay;
        edit.Head = RedoHead(r.RedoString);
        edit.Private = r.Private;
        edit.Subject = r.Subject;
        edit.Location = r.Location;
        edit.Notes = r.Notes;
        return edit;
    }

    // Runs SQL over a second connection to the same database file, apart from db_ and its
    // transactions. It returns void because ASSERT_EQ leaves the function with a plain return. The
    // file has to exist already, since the open flags don't include creation.
    void RawSql(const char* sql)
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // The message is still null when the statement succeeded; sqlite3_free accepts that.
        sqlite3_free(error);
        sqlite3_close_v2(raw);
    }

    std::int64_t CalendarRows()
    {
        Recordset rs = db_.OpenRecordset(QStringLiteral("SELECT Count(*) FROM tt WHERE fSec=12"),
                                         dbOpenSnapshot);
        return rs.Value(0).AsInteger();
    }
};

} // namespace

TEST_F(AppointmentEditingTest, ChangesAreCountedFieldByField)
{
    AppointmentRecord read = Single(Minutes(QDate(2024, 5, 6), 9), Minutes(QDate(2024, 5, 6), 10));
    read.Key = 77;
    // The alarm, its lead and the location get values here so that switching off, changing or
    // clearing them below is a real difference.
    read.Alarm = 1;
    read.AlarmDelay = 15;
    read.Location = QStringLiteral("Room 4");
    const AppointmentEdit same = EditOf(read);

    AppointmentRecord result;
    EXPECT_EQ(ApplyAppointmentEdit(read, read.Key, same, result), 0);
    // Key -1 stands for an appointment not stored yet. It yields 1 although no field differs, so a
    // new one is not taken for an untouched one.
    EXPECT_EQ(ApplyAppointmentEdit(read, -1, same, result), 1) << "a new one always counts";
    EXPECT_EQ(result.Key, -1);

    // A plain function pointer is enough because none of the lambdas captures anything.
    struct Case {
        const char* name;
        void (*change)(AppointmentEdit&);
    };
    const Case cases[] = {
        {"subject", [](AppointmentEdit& e) { e.Subject += QLatin1Char('!'); }},
        {"location", [](AppointmentEdit& e) { e.Location.clear(); }},
        {"notes", [](AppointmentEdit& e) { e.Notes = QStringLiteral("bring the X-rays"); }},
        {"start", [](AppointmentEdit& e) { e.Start += 5; }},
        {"end", [](AppointmentEdit& e) { e.End += 5; }},
        {"all day", [](AppointmentEdit& e) { e.AllDay = true; }},
        {"alarm", [](AppointmentEdit& e) { e.Alarm = false; }},
        {"lead", [](AppointmentEdit& e) { e.AlarmLead = 30; }},
        {"private", [](AppointmentEdit& e) { e.Private = true; }},
        {"rule",
         [](AppointmentEdit& e) { e.Head = Rule(RedoKind::Daily, 0, 0, 1, QDate(2024, 5, 6)); }},
    };
    for (const Case& c : cases) {
        // Each case starts from the unchanged edit, so the expected count of 1 belongs to that one
        // field alone.
        AppointmentEdit edit = same;
        c.change(edit);
        EXPECT_EQ(ApplyAppointmentEdit(read, read.Key, edit, result), 1) << c.name;
        EXPECT_EQ(result.Key, 77) << c.name;
    }
    AppointmentEdit owner = same;
    owner.Owner = 9;
    // A different owner does not raise the count, yet it is still carried into the result. A
    // caller that goes by the count alone would miss it.
    EXPECT_EQ(ApplyAppointmentEdit(read, read.Key, owner, result), 0) << "the owner is no change";
    EXPECT_EQ(result.Owner, 9);

    // A record read without its alarm fields gets them once anything is written.
    read.NumberFields = AllNumberFields & ~(1u << AppointmentField::Alarm);
    AppointmentEdit subject = same;
    subject.Subject = QStringLiteral("Other");
    ApplyAppointmentEdit(read, read.Key, subject, result);
    EXPECT_EQ(result.NumberFields, AllNumberFields);
}

TEST_F(AppointmentEditingTest, ExcludedDaysStayUntilTheHeadChanges)
{
    const QDate first(2024, 5, 6);
    AppointmentRecord read = Single(Minutes(first, 9), Minutes(first, 10));
    read.Key = 5;
    // Ten daily occurrences from 6 to 15 May, with 8 and 10 May excluded.
    read.RedoString = Rule(RedoKind::Daily, RedoEndMode::AfterCount, 0, 1, first, first.addDays(9),
                           {first.addDays(2), first.addDays(4)});

    AppointmentEdit edit = EditOf(read);
    edit.Subject = QStringLiteral("Physio");
    AppointmentRecord result;
    ASSERT_EQ(ApplyAppointmentEdit(read, read.Key, edit, result), 1);
    // Only the subject differs, so the stored rule must come back whole, excluded days included,
    // although the edit holds just the head.
    EXPECT_EQ(result.RedoString, read.RedoString);

    // The step goes from 1 to 2 days and the last day from +9 to +18, which is again ten
    // occurrences. The count is 2 because the subject changed above still differs from the record.
    edit.Head = Rule(RedoKind::Daily, RedoEndMode::AfterCount, 0, 2, first, first.addDays(18));
    ASSERT_EQ(ApplyAppointmentEdit(read, read.Key, edit, result), 2);
    EXPECT_EQ(result.RedoString, edit.Head) << "a new head drops the stored days";

    edit.Head.clear();
    ASSERT_EQ(ApplyAppointmentEdit(read, read.Key, edit, result), 2);
    EXPECT_TRUE(result.RedoString.empty()) << "no recurrence any more";
}

TEST_F(AppointmentEditingTest, ARefusedStoreLeavesNothing)
{
    AppointmentRecord added = Single(Minutes(QDate(2024, 5, 6), 9), Minutes(QDate(2024, 5, 6), 10));
    // The trigger aborts inserts of calendar rows only, so the failure comes from inside the
    // store's own write.
    RawSql("CREATE TRIGGER refuse_insert BEFORE INSERT ON tt WHEN NEW.fSec = 12 "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(StoreEditedAppointment(db_, added, added.Start), DaoError);
    // The key must stay -1 after the throw. Otherwise the next attempt would look like an edit of
    // a row that doesn't exist.
    EXPECT_EQ(added.Key, -1);
    EXPECT_EQ(CalendarRows(), 0);
    RawSql("DROP TRIGGER refuse_insert");
    // The same record object is stored again, which shows that the failed attempt left it usable.
    ASSERT_EQ(StoreEditedAppointment(db_, added, added.Start), 0);
    EXPECT_NE(added.Key, -1);
    // Level 0 means the store has closed every transaction it opened; the same is checked after
    // the refused update.
    EXPECT_EQ(db_.TransactionLevel(), 0);

    AppointmentRecord changed = added;
    changed.Subject = QStringLiteral("Changed");
    RawSql("CREATE TRIGGER refuse_update BEFORE UPDATE ON tt WHEN OLD.fSec = 12 "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(StoreEditedAppointment(db_, changed, changed.Start), DaoError);
    AppointmentRecord stored;
    ASSERT_EQ(LoadAppointment(db_, added.Key, stored), AppointmentLoad::Loaded);
    // The row still has the subject from the first store, so nothing of the refused update reached
    // it.
    EXPECT_EQ(stored.Subject, QStringLiteral("Dentist"));
    EXPECT_EQ(db_.TransactionLevel(), 0);
}
