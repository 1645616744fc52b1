/*
 * Builds a benchmark database through the program's own create, save and close calls, so the file
 * holds what those calls write. MakeLargeDatabase puts the path into the shared session, creates
 * the database, has FillSections fill it and closes it again. FillSections takes the open database
 * and the current user from that same session, so it can run only after creation has succeeded. It
 * splits the requested count over seven sections and saves them all within one transaction,
 * counting failed saves.
 */
#include "LargeDatabase.h"

#include "BenchContacts.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/TransactionRows.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/DiaryRecord.h"
#include "contacts/records/ContactRecord.h"
#include "notes/records/ConfidentialRecord.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/TaskRecord.h"
#include "storage/BaseDates.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseOpening.h"

#include <algorithm>
#include <random>

namespace kvbench {
namespace {

using namespace kv;

// Records of every section, through their save functions, on the open database.
bool FillSections(long records)
{
    StorageSession& s = Session();
    Database& db = s.CurrentDatabase;
    const std::uint8_t owner = static_cast<std::uint8_t>(s.CurrentUser.Number);
    const QDateTime now(kBenchToday, QTime(9, 0));
    // The fixed seed gives the same draws on each run. All sections share this one generator, so
    // an extra draw in one loop changes the random values of every loop after it.
    std::mt19937 random(20161215);
    const QString words = QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing "
                                         "elit, sed do eiusmod tempor incididunt ut labore ");
    // Shares of the sections, in hundredths. The diary holds one entry a day, back from today,
    // and a day more than about a century back is refused: past that, the confidential records
    // take the rest.
    const long budget = records * 30 / 100, calendar = records * 20 / 100,
               contacts = records * 15 / 100, memos = records * 15 / 100,
               tasks = records * 10 / 100, diary = std::min(records * 5 / 100, 36500L);
    // Taking the remainder makes the seven counts add up to records despite the integer divisions.
    // For 1000 it is 50; for 1,000,000 the diary stops at 36,500 instead of 50,000 and 63,500 are
    // left here.
    const long confidential = records - budget - calendar - contacts - memos - tasks - diary;
    int failures = 0;
    db.BeginTrans();
    for (long i = 0; i < budget; ++i) {
        // The first 5000 transactions crowd into the 14 days ending on kBenchToday; the later ones
        // spread over 3650 days from the start of 2007.
        const QDate date = i < 5000 ? kBenchToday.addDays(-static_cast<int>(random() % 14))
                                    : QDate(2007, 1, 1).addDays(static_cast<int>(random() % 3650));
        BudgetTransaction t = InitTransaction(owner, static_cast<int>(random() % 51), date);
        t.DCWB = static_cast<std::int16_t>(random() % 4);
        t.Amount = Currency{static_cast<qint64>(1 + random() % 500000) * 100};
        t.Description = QStringLiteral("Item %1").arg(i);
        failures += SaveTransaction(db, t, static_cast<std::uint8_t>(i % 3)) != 0;
    }
    for (long i = 0; i < calendar; ++i) {
        const QDate day = QDate(2010, 1, 1).addDays(static_cast<int>(random() % 3650));
        AppointmentRecord record;
        record.Owner = owner;
        // Minutes since MinuteBaseDate: whole days at 1440, then a start from 7:00 (420) in steps
        // of five up to 19:25 (420 + 745), so the hour added below never crosses midnight.
        record.Start = static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440 + 420 +
                                                 5 * static_cast<int>(random() % 150));
        record.End = record.Start + 60;
        record.Subject = QStringLiteral("Meeting %1").arg(i);
        failures += SaveAppointment(db, record) != 0;
    }
    for (long i = 0; i < contacts; ++i) {
        Contact c;
        c.Values[ContactField::Owner] = owner;
        c.Values[ContactField::FirstName] = QStringLiteral("First%1").arg(i);
        c.Values[ContactField::LastName] = QStringLiteral("Last%1").arg(i);
        c.Values[ContactField::HomeAddressCity] = QStringLiteral("Springfield");
        c.Values[ContactField::Email1Address] = QStringLiteral("p%1@example.org").arg(i);
        // One arg call replaces both %1 markers: 7 gives "Last7, First7".
        c.FileAs = QStringLiteral("Last%1, First%1").arg(i);
        c.CategoryIds = QString::number(i % 20 + 1);
        failures += SaveContact(db, c, &BenchEmailOf) != 0;
    }
    for (long i = 0; i < memos; ++i) {
        MemoRecord memo = NewMemoDefaults(owner, static_cast<int>(random() % 11), now);
        memo.Subject = QStringLiteral("Memo %1").arg(i);
        const int length = 200 + static_cast<int>(random() % 1800);
        // Whole copies of words overshoot the drawn length of 200 to 1999 characters; the truncate
        // then cuts to it exactly.
        while (memo.Memo.size() < length)
            memo.Memo += words;
        memo.Memo.truncate(length);
        failures += SaveMemo(db, memo, owner, now).Message != 0;
    }
    for (long i = 0; i < tasks; ++i) {
        TaskRecord task = NewTaskDefaults(static_cast<int>(random() % 11));
        task.Subject = QStringLiteral("Task %1").arg(i);
        failures += SaveTask(db, task, owner).Message != 0;
    }
    for (long i = 0; i < diary; ++i)
        failures += SaveDiaryEntry(db, -1, owner, kBenchToday.addDays(-static_cast<int>(i)),
                                   QStringLiteral("Day %1: ").arg(i) + words)
                        .Message != 0;
    for (long i = 0; i < confidential; ++i) {
        ConfidentialRecord record = NewConfidentialRecord(1 + static_cast<int>(i % 16), owner);
        record.Fields[0] = QStringLiteral("Secret %1").arg(i);
        record.Notes = QStringLiteral("Notes of secret %1").arg(i);
        failures += SaveConfidential(db, record, owner, now).Message != 0;
    }
    // Commits even after failed saves: the rest stay in the file, and the result is false.
    db.CommitTrans();
    if (failures != 0)
        std::printf("open: %d records were not stored\n", failures);
    return failures == 0;
}

} // namespace

bool MakeLargeDatabase(const QString& path, long records)
{
    StorageSession& s = Session();
    s.DbPath = path;
    s.CreateAtDefaultPath = true;
    // A failed creation skips the fill, but CloseDatabase runs either way.
    const bool made = NewDatabase() == 0 && FillSections(records);
    CloseDatabase();
    return made;
}

} // namespace kvbench
