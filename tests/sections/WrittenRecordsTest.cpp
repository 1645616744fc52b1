// Every record the program writes itself reads back through the record check of an opening: a
// row any write path leaves must never be taken for damage.
#include "../exchange/PalmFileWriter.h"
#include "SectionSamples.h"
#include "budget/records/BudgetStore.h"
#include "calendar/records/AppointmentArchive.h"
#include "calendar/records/AppointmentDeletion.h"
#include "calendar/records/AppointmentStore.h"
#include "contacts/records/ContactCalendarRows.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "notes/view/NoteDialogFixture.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/SectionHooks.h"

#include <QAction>
#include <QFile>
#include <set>

using namespace kv;
using namespace kvtest;
using namespace kvtest::samples;
namespace palm = kvtest::palm;

namespace {

// Joins the note tests' folder, database and scripted shell with the registered sections and
// stores, so that one test can write through store functions as well as through the main window's
// menu entries.
class WrittenRecords : public NoteDialogTest {
protected:
    WrittenRecords()
    {
        // Modules left from an earlier test are cleared before this test registers its own set.
        // The user number is put into the session here, before the test body writes its first
        // record.
        ClearSectionModules();
        RegisterProgramSections();
        RegisterSectionStores();
        Session().CurrentUser.Number = kUser;
    }
    ~WrittenRecords() override
    {
        WipeRecordCache();
        ClearSectionModules();
        // The slot table outlives the fixture, so it is set back to a default one; a handler
        // installed during this test would otherwise still be called in the next.
        MainWindowSlots() = MainWindowSlotTable();
    }

    QString Write(const std::string& bytes, const char* name)
    {
        // The file is closed when out goes out of scope at the return, so its bytes are on disk
        // before the import opens it. A failed open is reported, but the path is still returned.
        const QString file = folder.file(QLatin1String(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return file;
    }

    // A section's Palm import as its Import menu entry runs it, the question answered with OK.
    void Import(frmMDI& main, int section, const char* entry, const QString& file)
    {
        main.optSection_ButtonClick(section);
        shell.fileAnswer = file;
        shell.answers = {MessageAnswer::Ok};
        // The answers must be scripted before the trigger, because trigger() runs the whole import
        // before it returns. The messages are cleared so that the two texts expected below belong
        // to this import and not to the one before.
        shell.messages.clear();
        auto* action = main.findChild<QAction*>(QLatin1String(entry));
        // A missing entry ends this helper but not the test: the caller goes on to the record
        // check and the next action.
        ASSERT_NE(action, nullptr) << entry;
        action->trigger();
        EXPECT_EQ(shell.messageTexts().size(), 2) << shell.messageTexts().join('\n').toStdString();
    }

    // Day numbers count from the same base date as the minute values. ExcludeOccurrence and
    // EndSeriesBefore take such days, while the moving, resizing and scoped deleting calls take
    // minutes.
    static std::int32_t Day(const QDate& date) { return DateToDayNum(date, MinuteBaseDate); }
    static Database& Db() { return Session().CurrentDatabase; }
};

// Seconds since 1970 with the hour read as UTC, so the file's bytes don't depend on the machine's
// time zone. 6 May 2024, 9:00 gives 1714986000. The 32-bit result holds for times up to January
// 2038.
std::int32_t ImportTime(int y, int m, int d, int h)
{
    return static_cast<std::int32_t>(
        QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC).toSecsSinceEpoch());
}

std::set<std::int64_t> CalendarKeys()
{
    std::set<std::int64_t> keys;
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT fPK FROM tt WHERE fSec=12"), dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext())
        keys.insert(rs.Value("fPK").AsInteger());
    return keys;
}

// A yearly series, as a contact's birthday writes it; its key.
std::int32_t AddBirthdaySeries()
{
    // The insert reports a status and no key, so the new row is found by comparing the keys before
    // and after: with 3 and 7 before and 3, 7 and 9 after, the result is 9. The text couldn't
    // identify it, since several series here are called "Birthday Ada". If no key is new, a
    // failure is recorded and -1 returned.
    const std::set<std::int64_t> before = CalendarKeys();
    EXPECT_EQ(AddContactDateToCalendar(Session().CurrentDatabase,
                                       {QDate(1980, 7, 14), QStringLiteral("Birthday Ada"), false}),
              0);
    for (const std::int64_t key : CalendarKeys())
        if (!before.contains(key))
            return static_cast<std::int32_t>(key);
    ADD_FAILURE() << "no series added";
    return -1;
}

} // namespace

// One fresh file, every write action of every section in turn; after each, every row of the
// file reads.
TEST_F(WrittenRecords, EveryRecordTheProgramWritesPassesTheRecordCheck)
{
    frmMDI main(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
    // The main window has to be loaded before the actions run, as the four Palm imports go through
    // its menu entries.
    ASSERT_TRUE(main.MDIForm_Load());
    AddSampleCategories();
    // The memo and to-do files carry this category table; the address and datebook files are
    // written without one.
    const auto palmCategories = palm::Categories({{"Errands", "Err"}});

    struct WriteAction {
        const char* name;
        std::function<void()> run;
    };
    // The actions share one file and run in this order, so each works on the rows its predecessors
    // left. Archiving comes last because it needs old appointments to copy, such as the one the
    // datebook import puts on 6 May 2024.
    const WriteAction actions[] = {
        {"a contact with its birthday and anniversary rows",
         [] {
             Contact c;
             c.Values[ContactField::Owner] = Owner();
             c.FileAs = QStringLiteral("Quill, Ada");
             c.Values[ContactField::Spouse] = QStringLiteral("Bertram");
             EXPECT_EQ(SaveContactWithCalendarRows(
                           Db(), c, &CheckEmailPattern,
                           {{QDate(1980, 7, 14), QStringLiteral("Birthday Ada"), false},
                            {QDate(2005, 9, 3), QStringLiteral("Anniversary Ada"), true}}),
                       0);
         }},
        {"contacts saved and one deleted",
         [] {
             AddContact();
             // The second contact is added just to be deleted, so the first stays behind for the
             // row count at the end.
             DeleteContact(Db(), AddContact());
         }},
        {"a single appointment, one moved, one resized",
         [] {
             const std::int32_t key = AddAppointment();
             const std::int32_t start = Minutes(QDateTime(QDate(2024, 5, 21), QTime(14, 0)));
             // The move gives both ends in minutes: 21 May 14:00 plus 90 ends at 15:30. The resize
             // below works on a second, fresh appointment, so neither change hides what the other
             // wrote.
             EXPECT_EQ(UpdateAppointmentTimes(Db(), key, start, start + 90),
                       AppointmentChange::Changed);
             EXPECT_EQ(ResizeOccurrence(Db(), AddAppointment(),
                                        Minutes(QDateTime(QDate(2024, 5, 20), QTime(9, 30))),
                                        Minutes(QDateTime(QDate(2024, 5, 20), QTime(11, 0)))),
                       AppointmentChange::Changed);
         }},
        {"a task dropped on the calendar",
         [] {
             std::int32_t key = -1;
             const std::int32_t start = Minutes(QDateTime(QDate(2024, 6, 3), QTime(8, 0)));
             EXPECT_EQ(InsertDroppedAppointment(Db(), Owner(), start, start + 60, false,
                                                QStringLiteral("Pay rent"), key),
                       0);
         }},
        {"an occurrence of a series deleted, and the rest of another",
         [] {
             // The first series loses two single days by different paths, 14 July 2024 by a scoped
             // delete in minutes and 14 July 2025 by a day number. The second exclusion therefore
             // meets a row that already holds one. Both dates are days on which the yearly series
             // falls.
             const std::int32_t first = AddBirthdaySeries();
             EXPECT_EQ(DeleteAppointmentInScope(Db(), first,
                                                Minutes(QDateTime(QDate(2024, 7, 14), QTime(0, 0))),
                                                DeleteScope::Current),
                       AppointmentChange::Changed);
             EXPECT_EQ(ExcludeOccurrence(Db(), first, Day(QDate(2025, 7, 14))),
                       AppointmentChange::Changed);
             // Ending a series is tried on one of its own, so that the row with excluded days and
             // the row with an early end are both in the file when the check runs.
             const std::int32_t second = AddBirthdaySeries();
             EXPECT_EQ(EndSeriesBefore(Db(), second, Day(QDate(2030, 7, 14))),
                       AppointmentChange::Changed);
         }},
        {"a diary day written, rewritten and emptied",
         [] {
             const std::int32_t key = AddDiaryEntry();
             EXPECT_EQ(SaveDiaryEntry(Db(), key, Owner(), QDate(2024, 3, 7),
                                      QStringLiteral("Walked back"))
                           .Message,
                       0);
             // Empty text is saved in two ways: over an existing entry by its key, and for another
             // day with the key -1, which names no entry. Both must report 0, and what they leave
             // must still read.
             EXPECT_EQ(SaveDiaryEntry(Db(), key, Owner(), QDate(2024, 3, 7), QString()).Message, 0);
             EXPECT_EQ(SaveDiaryEntry(Db(), -1, Owner(), QDate(2024, 3, 8), QString()).Message, 0);
         }},
        {"memos saved, edited and one deleted",
         [] {
             AddMemo();
             MemoRecord m;
             m.Subject = QStringLiteral("Empty");
             // The same record object is saved twice, first without any text and then with some,
             // so a memo with an empty body is written too.
             EXPECT_EQ(SaveMemo(Db(), m, Owner(), QDateTime::currentDateTime()).Message, 0);
             m.Memo = QStringLiteral("now with text");
             EXPECT_EQ(SaveMemo(Db(), m, Owner(), QDateTime::currentDateTime()).Message, 0);
             DeleteMemo(Db(), AddMemo());
         }},
        {"tasks saved, completed and given a priority",
         [] {
             AddTask(false, false);
             AddTask(true, true);
             TaskRecord t;
             t.Subject = QStringLiteral("Call the plumber");
             EXPECT_EQ(SaveTask(Db(), t, Owner()).Message, 0);
             // Completion, its date and the priority are set after a first save, so the same task
             // object is written once open and once completed.
             t.Completed = true;
             t.CompletionDate = QDate(2024, 6, 2);
             t.Priority = 5;
             EXPECT_EQ(SaveTask(Db(), t, Owner()).Message, 0);
         }},
        {"a confidential record of every kind",
         [] {
             // Kinds run from 1 up to and including the count. Even kinds are private, so kind 1
             // is open and kind 2 private, and both settings reach the file. A new record for each
             // kind keeps fields from carrying over.
             for (std::int16_t kind = 1; kind <= ConfidentialKindCount; ++kind) {
                 ConfidentialRecord r;
                 r.Kind = kind;
                 r.Fields[0] = QStringLiteral("Title %1").arg(kind);
                 r.Fields[1] = QStringLiteral("secret");
                 r.Private = kind % 2 == 0;
                 EXPECT_EQ(SaveConfidential(Db(), r, Owner(), QDateTime::currentDateTime()).Message,
                           0)
                     << kind;
             }
         }},
        {"budget transactions saved and edited", [] { AddBudgetTransaction(); }},
        {"the Palm memo pad imported",
         [&] {
             palm::Memo memo;
             memo.text = "Shopping\r\nmilk, eggs";
             memo.category = 1;
             Import(main, MemoSectionCode, "mnuMemoImportPalm",
                    Write(palm::MemoFile({memo}, palmCategories).bytes, "memo.mpa"));
         }},
        {"the Palm to-do list imported",
         [&] {
             palm::Todo todo;
             todo.description = "File taxes";
             todo.category = 1;
             Import(main, TaskSectionCode, "mnuTodoImportPalm",
                    Write(palm::TodoFile({todo}, palmCategories).bytes, "todo.tda"));
         }},
        {"the Palm address book imported",
         [&] {
             palm::Address address;
             address.lastName = "Smith";
             address.phones[0] = {0, "555-1"};
             Import(main, ContactSectionCode, "mnuAddressImportPalm",
                    Write(palm::AddressFile({address}).bytes, "address.aba"));
         }},
        {"the Palm datebook imported",
         [&] {
             palm::Appointment appointment;
             appointment.start = ImportTime(2024, 5, 6, 9);
             // Times in the file are seconds, so 3600 makes the appointment last from 9:00 to
             // 10:00.
             appointment.end = appointment.start + 3600;
             appointment.description = "Dentist";
             Import(main, CalendarSectionCode, "mnuCalendarImportPalm",
                    Write(palm::DatebookFile({appointment}).bytes, "datebook.dba"));
         }},
        {"old appointments archived",
         [&] {
             ArchiveRequest request;
             request.Before = QDate(2024, 5, 21);
             request.ArchivePath = CreateArchiveDatabase();
             // This leaves the lambda alone; the loop below still checks the file and goes on.
             ASSERT_FALSE(request.ArchivePath.isEmpty());
             const ArchiveOutcome outcome = ArchiveAppointments(Db(), request);
             EXPECT_TRUE(outcome.Succeeded());
             EXPECT_GT(outcome.Copied, 0);
             // The archive is a file of the same layout whose rows must read as well.
             Database archive = DBEngine::OpenDatabase(request.ArchivePath, true);
             EXPECT_TRUE(RunRecordCheck(archive).empty());
             archive.Close();
         }},
    };
    // The whole file is checked after each action, not just the new rows. A row that fails to read
    // keeps failing in later rounds, so the first action named in the output is the one that wrote
    // it.
    for (const WriteAction& action : actions) {
        SCOPED_TRACE(action.name);
        action.run();
        EXPECT_TRUE(RunRecordCheck(Db()).empty());
    }
    // An empty file would pass the check as well, so each section must have left at least one row.
    for (int section : {ContactSectionCode, CalendarSectionCode, DiarySectionCode, MemoSectionCode,
                        TaskSectionCode, ConfidentialSectionCode, BudgetSectionCode})
        EXPECT_GT(CountRows(path, QStringLiteral("fSec=?"), {section}), 0) << section;
}
