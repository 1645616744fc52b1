// Archiving and deleting old appointments on real files: which rows a cut-off day takes, the
// copy into the archive file, and failures that must leave both files exactly as they were.
#include "calendar/records/AppointmentArchive.h"

#include "CalendarTestSupport.h"
#include "calendar/records/OccurrenceQuery.h"
#include "platform/DaoErrors.h"

#include <QCryptographicHash>
#include <QFile>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

namespace {

QByteArray Sha256(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

std::set<std::int32_t> CalendarKeys(Database& db)
{
    std::set<std::int32_t> keys;
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=12"), dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext())
        keys.insert(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
    return keys;
}

class AppointmentArchiveTest : public CalendarDatabaseTest {
protected:
    // The cut-off day C and a row of every kind on either side of it.
    const QDate C{2009, 5, 10};
    struct Seeded {
        std::int32_t seriesEndedBefore, seriesEndingOnC, seriesAcross, endless;
        std::int32_t singleLastSlotBefore, singleAtMidnightOfC, singleLater;
        std::int32_t task;
    };

    Seeded Seed()
    {
        Seeded s{};
        const QDate d = C.addDays(-1);
        s.seriesEndedBefore = StoreSeries(Rule(RedoKind::Daily, 2, 0, 1, C.addDays(-20), d));
        s.seriesEndingOnC = StoreSeries(Rule(RedoKind::Daily, 2, 0, 1, C.addDays(-20), C));
        s.seriesAcross = StoreSeries(Rule(RedoKind::Daily, 2, 0, 1, C.addDays(-20), C.addDays(9)));
        s.endless = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, C.addDays(-400), C.addDays(-399)));
        s.singleLastSlotBefore = Store(Single(Minutes(d, 23, 55), Minutes(C, 0, 30)));
        s.singleAtMidnightOfC = Store(Single(Minutes(C), Minutes(C, 1)));
        s.singleLater = Store(Single(Minutes(C.addDays(30), 9), Minutes(C.addDays(30), 10)));
        // A row of another section never goes.
        db_.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fR2, fR3) VALUES (15, 1, 0, 0)"));
        Recordset rs =
            db_.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=15"), dbOpenSnapshot);
        s.task = static_cast<std::int32_t>(rs.Value(0).AsInteger());
        return s;
    }

    QString NewArchive()
    {
        const QString archive = ArchivePathOf(path_);
        EXPECT_EQ(CreateDatabaseFile(archive), 0);
        return archive;
    }
};

} // namespace

TEST_F(AppointmentArchiveTest, ACutOffDayTakesWhatEndsOrStartsBeforeIt)
{
    const Seeded s = Seed();
    const QString archivePath = NewArchive();

    const ArchiveOutcome outcome = ArchiveAppointments(db_, {C, archivePath});
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Error->description().toStdString();
    EXPECT_EQ(outcome.Copied, 2);
    EXPECT_EQ(outcome.Deleted, 2);

    const std::set<std::int32_t> gone{s.seriesEndedBefore, s.singleLastSlotBefore};
    const std::set<std::int32_t> kept{s.seriesEndingOnC, s.seriesAcross, s.endless,
                                      s.singleAtMidnightOfC, s.singleLater};
    EXPECT_EQ(CalendarKeys(db_), kept);
    Database archive = DBEngine::OpenDatabase(archivePath);
    EXPECT_EQ(CalendarKeys(archive), gone);
    // The archived rows are the rows as they were: they still open with their keys.
    AppointmentRecord read;
    EXPECT_EQ(LoadAppointment(archive, s.singleLastSlotBefore, read), AppointmentLoad::Loaded);
    EXPECT_EQ(read.Subject, QStringLiteral("Dentist"));
    EXPECT_EQ(
        archive.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=15"), dbOpenSnapshot)
            .RecordCount(),
        0);

    // The occurrence query no longer sees what went, although its rows were cached.
    const OccurrenceResult result = QueryOccurrences(db_, C.addDays(-3), C.addDays(1));
    for (const Occurrence& o : result.Occurrences)
        EXPECT_FALSE(gone.count(o.Key)) << o.Key;
}

// The count the questions name is what the removal then takes: a series once, whatever its
// occurrences, and no row of another section.
TEST_F(AppointmentArchiveTest, TheCountIsWhatTheRemovalTakes)
{
    EXPECT_EQ(CountArchivedAppointments(db_, C), 0);
    EXPECT_EQ(CountArchivedAppointments(db_, std::nullopt), 0);
    Seed();
    EXPECT_EQ(CountArchivedAppointments(db_, C), 2);
    EXPECT_EQ(CountArchivedAppointments(db_, C.addDays(1)), 4) << "the series ending on C and "
                                                                  "the single one at its midnight";
    EXPECT_EQ(CountArchivedAppointments(db_, std::nullopt), 7);
    EXPECT_EQ(ArchiveAppointments(db_, {C, QString()}).Deleted, 2);
    EXPECT_EQ(CountArchivedAppointments(db_, C), 0);
    EXPECT_EQ(CountArchivedAppointments(db_, std::nullopt), 5);
}

TEST_F(AppointmentArchiveTest, DeletingWithoutArchiveAndDeletingAll)
{
    const Seeded s = Seed();
    EXPECT_TRUE(ArchiveAppointments(db_, {C, QString()}).Succeeded());
    EXPECT_EQ(CalendarKeys(db_).size(), 5u);

    // Every appointment, copied into an archive that already holds rows: they are added.
    const QString archivePath = NewArchive();
    {
        Database archive = DBEngine::OpenDatabase(archivePath);
        archive.Execute(QStringLiteral("INSERT INTO tt (fSec) VALUES (12)"));
    }
    const ArchiveOutcome all = ArchiveAppointments(db_, {std::nullopt, archivePath});
    ASSERT_TRUE(all.Succeeded());
    EXPECT_EQ(all.Copied, 5);
    EXPECT_TRUE(CalendarKeys(db_).empty());
    Database archive = DBEngine::OpenDatabase(archivePath);
    EXPECT_EQ(CalendarKeys(archive).size(), 6u);
    EXPECT_EQ(db_.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=15"), dbOpenSnapshot)
                  .Value(0)
                  .AsInteger(),
              s.task);
}

TEST_F(AppointmentArchiveTest, AFailureHalfWayLeavesBothFilesByteForByte)
{
    const Seeded s = Seed();
    const QString archivePath = NewArchive();
    // The archive refuses single appointments: the series are copied and deleted first, then
    // the copy of the single rows fails.
    {
        sqlite3* archive = nullptr;
        ASSERT_EQ(sqlite3_open(archivePath.toUtf8().constData(), &archive), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(archive,
                               "CREATE TRIGGER refuse BEFORE INSERT ON tt WHEN NEW.fSub < 148 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(archive);
    }
    const QByteArray dbBefore = Sha256(path_);
    const QByteArray archiveBefore = Sha256(archivePath);

    const ArchiveOutcome outcome = ArchiveAppointments(db_, {C, archivePath});
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.Deleted, 0);

    EXPECT_EQ(Sha256(path_), dbBefore);
    EXPECT_EQ(Sha256(archivePath), archiveBefore);
    EXPECT_EQ(CalendarKeys(db_).size(), 7u);
    // The cache was not told of deletions that did not happen.
    const OccurrenceResult result = QueryOccurrences(db_, C.addDays(-1), C.addDays(-1));
    bool seriesSeen = false;
    for (const Occurrence& o : result.Occurrences)
        seriesSeen = seriesSeen || o.Key == s.seriesEndedBefore;
    EXPECT_TRUE(seriesSeen);
}

TEST_F(AppointmentArchiveTest, AnArchiveThatCannotTakeTheRowsChangesNothing)
{
    Seed();
    const QString archivePath = ArchivePathOf(path_);
    const auto unchanged = [&](const char* what) {
        const QByteArray dbBefore = Sha256(path_);
        const QByteArray archiveBefore = Sha256(archivePath);
        const ArchiveOutcome outcome = ArchiveAppointments(db_, {C, archivePath});
        EXPECT_FALSE(outcome.Succeeded()) << what;
        EXPECT_EQ(Sha256(path_), dbBefore) << what;
        EXPECT_EQ(Sha256(archivePath), archiveBefore) << what;
        return outcome.Error ? outcome.Error->number() : 0;
    };

    // Not a database.
    {
        QFile file(archivePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(unchanged("not a database"), DaoErr::NotADatabase);
    ASSERT_TRUE(QFile::remove(archivePath));

    // Locked by another program.
    ASSERT_EQ(CreateDatabaseFile(archivePath), 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(archivePath.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(unchanged("locked"), 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Read-only (the owner of every file ignores the mode).
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(archivePath, QFileDevice::ReadOwner));
        EXPECT_NE(unchanged("read-only"), 0);
    }

    // The database as its own archive is refused before anything runs.
    const ArchiveOutcome self = ArchiveAppointments(db_, {C, path_});
    ASSERT_FALSE(self.Succeeded());
    EXPECT_EQ(self.Error->number(), DaoErr::FileInUse);
    EXPECT_EQ(CalendarKeys(db_).size(), 7u);
}

// An archiving ended between its two commits (the archive file's, then the database's) leaves
// its rows in both files. The next archiving goes on: a row the archive holds the same to the
// byte counts as archived and leaves the database; one the archive holds with other values under
// its key stays in the database, named, and nothing of either is lost; the rest is archived.
TEST_F(AppointmentArchiveTest, ArchivingGoesOnAfterAnArchivingCutOffBetweenItsCommits)
{
    const Seeded s = Seed();
    const std::int32_t alsoBefore =
        Store(Single(Minutes(C.addDays(-5), 8), Minutes(C.addDays(-5), 9)));
    const QString archivePath = NewArchive();
    // As the cut-off left it: the archive's commit done, the database's not.
    db_.Execute(QStringLiteral("INSERT INTO tt IN ? SELECT * FROM tt WHERE fPK=? OR fPK=?"),
                {DbValue(ByteString(archivePath.toUtf8().toStdString())),
                 DbValue(static_cast<std::int64_t>(s.seriesEndedBefore)),
                 DbValue(static_cast<std::int64_t>(s.singleLastSlotBefore))});
    // One of the two changed since in the archive (another program, or a later edit).
    {
        Database archive = DBEngine::OpenDatabase(archivePath);
        archive.Execute(QStringLiteral("UPDATE tt SET fR5=fR5+1 WHERE fPK=?"),
                        {DbValue(static_cast<std::int64_t>(s.singleLastSlotBefore))});
    }
    const QByteArray differingInArchive = [&] {
        Database archive = DBEngine::OpenDatabase(archivePath);
        return QByteArray::fromStdString(
            archive
                .OpenRecordset(QStringLiteral("SELECT fEtx FROM tt WHERE fPK=?"), dbOpenSnapshot,
                               {DbValue(static_cast<std::int64_t>(s.singleLastSlotBefore))})
                .Value(0)
                .AsBytes());
    }();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const ArchiveOutcome outcome = ArchiveAppointments(db_, {C, archivePath});
        ASSERT_TRUE(outcome.Succeeded()) << outcome.Error->description().toStdString();
        EXPECT_EQ(outcome.Copied, run == 1 ? 1 : 0);
        EXPECT_EQ(outcome.AlreadyArchived, run == 1 ? 1 : 0);
        EXPECT_EQ(outcome.Deleted, run == 1 ? 2 : 0);
        EXPECT_EQ(outcome.KeptDiffering, std::vector<std::int32_t>{s.singleLastSlotBefore});
        EXPECT_EQ(CalendarKeys(db_),
                  (std::set<std::int32_t>{s.singleLastSlotBefore, s.seriesEndingOnC, s.seriesAcross,
                                          s.endless, s.singleAtMidnightOfC, s.singleLater}));
        Database archive = DBEngine::OpenDatabase(archivePath);
        EXPECT_EQ(
            CalendarKeys(archive),
            (std::set<std::int32_t>{s.seriesEndedBefore, s.singleLastSlotBefore, alsoBefore}));
        // Both of the differing rows stand as they were, each in its file.
        EXPECT_EQ(QByteArray::fromStdString(
                      archive
                          .OpenRecordset(
                              QStringLiteral("SELECT fEtx FROM tt WHERE fPK=?"), dbOpenSnapshot,
                              {DbValue(static_cast<std::int64_t>(s.singleLastSlotBefore))})
                          .Value(0)
                          .AsBytes()),
                  differingInArchive);
        AppointmentRecord read;
        EXPECT_EQ(LoadAppointment(db_, s.singleLastSlotBefore, read), AppointmentLoad::Loaded);
        EXPECT_EQ(LoadAppointment(archive, s.seriesEndedBefore, read), AppointmentLoad::Loaded);
    }
    // What the message names of the row left in the database: its subject and its start.
    EXPECT_TRUE(
        AppointmentNameText(db_, s.singleLastSlotBefore).startsWith(QStringLiteral("Dentist (")))
        << AppointmentNameText(db_, s.singleLastSlotBefore).toStdString();
    EXPECT_TRUE(AppointmentNameText(db_, s.seriesEndedBefore).isEmpty()) << "gone";
}
