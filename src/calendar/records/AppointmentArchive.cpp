/*
 * Selects calendar rows by a cut-off day and removes them, with an optional copy into an archive
 * file. ConditionsOf turns the day into SQL conditions that both the count and the removal use, so
 * both select by the same rule. For each condition ArchiveAppointments collects the keys, compares
 * them with the archive, copies what is not there yet and deletes the rest, all inside one
 * transaction. The appointment cache follows only after that transaction has been committed.
 */
#include "calendar/records/AppointmentArchive.h"

#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"

#include <QLocale>
#include <QStringList>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kv {
namespace {

// One condition on the calendar rows, with its values bound.
struct RowCondition {
    // The question marks in Where and the values in Params must agree in number and order.
    QString Where;
    DbParams Params;
};

std::vector<RowCondition> ConditionsOf(const std::optional<QDate>& before)
{
    const DbValue section(static_cast<std::int64_t>(CalendarSectionCode));
    if (!before)
        return {{QStringLiteral("fSec=?"), {section}}};
    const ArchiveBounds bounds = ArchiveBoundsOf(*before);
    // The two conditions cannot overlap, so no row is counted or handled twice. With SingleLast at
    // 147, a row with fSub 148 falls under the first and one with 147 under the second.
    return {
        {QStringLiteral("fSec=? AND fSub>? AND fR2<?"),
         {section, DbValue(static_cast<std::int64_t>(AppointmentKindCode::SingleLast)),
          DbValue(static_cast<std::int64_t>(bounds.LastDayBelow))}},
        {QStringLiteral("fSec=? AND fSub<? AND fR3<=?"),
         {section, DbValue(static_cast<std::int64_t>(AppointmentKindCode::SingleLast) + 1),
          DbValue(static_cast<std::int64_t>(bounds.StartSlotAtMost))}},
    };
}

std::vector<std::int32_t> KeysWhere(Database& db, const RowCondition& condition)
{
    std::vector<std::int32_t> keys;
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE ") + condition.Where,
                                    dbOpenSnapshot, condition.Params);
    for (; !rs.Eof(); rs.MoveNext())
        keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
    return keys;
}

// Every column of the row with the key, by name; empty when there is none.
std::map<QString, DbValue> RowOf(Database& db, std::int32_t key)
{
    std::map<QString, DbValue> row;
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                                    {DbValue(static_cast<std::int64_t>(key))});
    if (rs.Eof())
        return row;
    // Lower-case names in a map make the comparison of two rows independent of column order and of
    // the case of the names in either file.
    for (int i = 0; i < rs.FieldCount(); ++i)
        row[rs.FieldName(i).toLower()] = rs.Value(i);
    return row;
}

// Which of the keys the archive file holds already: the same row (first) or another one under
// the key (second).
std::pair<std::set<std::int32_t>, std::set<std::int32_t>>
KeysInArchive(Database& db, const QString& archivePath, const std::vector<std::int32_t>& keys)
{
    std::pair<std::set<std::int32_t>, std::set<std::int32_t>> found;
    if (keys.empty())
        return found;
    // The archive's keys are read once up front, so full rows are fetched from both files only for
    // keys that occur in both.
    std::set<std::int32_t> archived;
    {
        // The inner block destroys the recordset and this database object before the caller's
        // INSERT writes to the same file.
        Database archive = DBEngine::OpenDatabase(archivePath, true);
        Recordset rs = archive.OpenRecordset(QStringLiteral("SELECT fPK FROM tt"), dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext())
            archived.insert(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
        for (const std::int32_t key : keys) {
            if (!archived.contains(key))
                continue;
            if (RowOf(archive, key) == RowOf(db, key))
                found.first.insert(key);
            else
                found.second.insert(key);
        }
    }
    return found;
}

// The condition with the keys left out.
RowCondition Without(const RowCondition& condition, const std::set<std::int32_t>& keys)
{
    // An empty list would give "NOT IN ()", so the condition is returned unchanged.
    if (keys.empty())
        return condition;
    QStringList numbers;
    for (const std::int32_t key : keys)
        numbers << QString::number(key);
    // With keys 5 and 9 the result reads "(...) AND fPK NOT IN (5,9)". The keys are written as
    // numbers and not bound, so Params still fits.
    return {QStringLiteral("(") + condition.Where + QStringLiteral(") AND fPK NOT IN (") +
                numbers.join(QLatin1Char(',')) + QLatin1Char(')'),
            condition.Params};
}

} // namespace

QString AppointmentNameText(Database& db, std::int32_t key)
{
    AppointmentRecord record;
    if (LoadAppointment(db, key, record) != AppointmentLoad::Loaded)
        return QString();
    const QString subject =
        record.Private && !Session().ShowPrivate ? QStringLiteral("***") : record.Subject.trimmed();
    // The start is a count of minutes from MinuteBaseDate: 1500 is day 1 and minute 60, so 01:00
    // on the day after the base date.
    const QDateTime start(MinuteBaseDate.addDays(DayOfMinuteCount(record.Start)),
                          QTime(0, 0).addSecs(MinuteOfDay(record.Start) * 60));
    const QString when = QLocale().toString(start, QLocale::ShortFormat);
    // Subject and start have been taken by now; nothing after this may read the record.
    WipeAppointment(record);
    return subject.isEmpty() ? when : subject + QStringLiteral(" (") + when + QLatin1Char(')');
}

// One bound is exclusive and the other inclusive, hence the subtraction. If midnight of the
// cut-off day is slot 288000, the bound is 287999 and an appointment starting at that midnight
// stays; a series whose last day is the cut-off day stays too.
ArchiveBounds ArchiveBoundsOf(const QDate& before)
{
    ArchiveBounds bounds;
    bounds.LastDayBelow = DateToDayNum(before, DayColumnBaseDate);
    bounds.StartSlotAtMost = DateToSlot5(before.startOfDay(), MinuteBaseDate) - 1;
    return bounds;
}

// Looks only at this database, so rows that ArchiveAppointments would keep because the archive
// differs are counted as well.
std::int64_t CountArchivedAppointments(Database& db, const std::optional<QDate>& before)
{
    std::int64_t count = 0;
    for (const RowCondition& condition : ConditionsOf(before))
        count += static_cast<std::int64_t>(KeysWhere(db, condition).size());
    return count;
}

ArchiveOutcome ArchiveAppointments(Database& db, const ArchiveRequest& request)
{
    ArchiveOutcome outcome;
    if (!request.ArchivePath.isEmpty() && IsSameFile(request.ArchivePath, db.Name())) {
        outcome.Error = DaoError(DaoErr::FileInUse, request.ArchivePath);
        return outcome;
    }
    // Declared outside the try block so that it outlives the transaction. The error return leaves
    // it without a Commit.
    AppointmentWriteGuard cache(AppointmentCache(), db);
    try {
        TransactionGuard transaction(db);
        // For example, with keys 1, 2 and 3, where the archive holds 1 unchanged and 2 with other
        // values: 3 is copied, 1 counts as already archived, 2 is kept, and 1 and 3 are deleted.
        for (const RowCondition& condition : ConditionsOf(request.Before)) {
            const std::vector<std::int32_t> keys = KeysWhere(db, condition);
            std::set<std::int32_t> kept;
            if (!request.ArchivePath.isEmpty()) {
                // Rows an archiving cut off between the two commits left in both files.
                const auto [same, differing] = KeysInArchive(db, request.ArchivePath, keys);
                std::set<std::int32_t> there = same;
                there.insert(differing.begin(), differing.end());
                // The archive's path travels as a value, never as part of the statement.
                const RowCondition copied = Without(condition, there);
                // The path comes first because its question mark stands before those of the
                // condition.
                DbParams params{DbValue(ByteString(request.ArchivePath.toUtf8().toStdString()))};
                params.insert(params.end(), copied.Params.begin(), copied.Params.end());
                outcome.Copied += db.Execute(
                    QStringLiteral("INSERT INTO tt IN ? SELECT * FROM tt WHERE ") + copied.Where,
                    params);
                outcome.AlreadyArchived += static_cast<std::int64_t>(same.size());
                outcome.KeptDiffering.insert(outcome.KeptDiffering.end(), differing.begin(),
                                             differing.end());
                // Only differing rows are spared; identical ones are deleted along with those just
                // copied.
                kept = differing;
            }
            for (const std::int32_t key : keys)
                if (!kept.contains(key))
                    cache.Erase(key);
            // Without an archive path kept is empty, and every row of the condition is deleted.
            const RowCondition deleted = Without(condition, kept);
            outcome.Deleted +=
                db.Execute(QStringLiteral("DELETE FROM tt WHERE ") + deleted.Where, deleted.Params);
        }
        transaction.Commit();
    } catch (const DaoError& error) {
        // An earlier pass may have added to these figures already, and the rollback has made them
        // untrue.
        outcome.Copied = 0;
        outcome.Deleted = 0;
        outcome.AlreadyArchived = 0;
        outcome.KeptDiffering.clear();
        outcome.Error = error;
        return outcome;
    }
    // Comes after the database commit, so the cache does not drop appointments that a rollback
    // would bring back.
    cache.Commit();
    return outcome;
}

} // namespace kv
