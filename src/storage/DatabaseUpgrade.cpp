#include "storage/DatabaseUpgrade.h"

#include "platform/Dao.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/OldFileConversion.h"
#include "storage/ProgramVersion.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

const QString kMakerWebAddress = QStringLiteral("https://www.velmora.example/kelvane");

const char* const kSchemaSteps[] = {
    " ADD COLUMN fR1 LONG;",
    " ADD COLUMN fT4 TEXT(255), fD1 DATETIME, fD2 DATETIME;",
    " ADD COLUMN fT5 TEXT(255);",
};

QString TooOldText()
{
    return QStringLiteral("Databases created with older versions of Kelvane are not compatible "
                          "with the new database structure.\n\nWe are currently working on a "
                          "conversion module. Please contact the support team at the ") +
           kMakerWebAddress +
           QStringLiteral(" website!  We will notify you by email as soon as the module is "
                          "released.");
}

// Rolls back the transaction it began unless it was committed; unlike TransactionGuard it can
// also roll back early, before a message is shown.
class UpgradeTransaction {
public:
    explicit UpgradeTransaction(Database& db) : db_(db) { db_.BeginTrans(); }
    ~UpgradeTransaction() { Rollback(); }
    UpgradeTransaction(const UpgradeTransaction&) = delete;
    UpgradeTransaction& operator=(const UpgradeTransaction&) = delete;
    void Commit()
    {
        db_.CommitTrans();
        open_ = false;
    }
    void Rollback()
    {
        if (!open_)
            return;
        open_ = false;
        try {
            db_.Rollback();
        } catch (const DaoError&) {
        }
    }

private:
    Database& db_;
    bool open_ = true;
};

// The flush and move of the last committed copy, which runs beside the opened file's first fill.
struct CopyPlacing {
    std::mutex mutex;
    std::thread worker;
    std::function<void()> hook;
    // Whether the last copy got into place; read once the worker has been joined.
    bool placed = false;
    // The program's end must not leave the copy half moved, nor a thread running.
    ~CopyPlacing() { Join(); }
    void Join()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (worker.joinable())
            worker.join();
    }
};

CopyPlacing& Placing()
{
    static CopyPlacing placing;
    return placing;
}

// Moves the copy in place aside as the kept copy, in place of the one kept before (replaceKept)
// or under a free numbered name; true when there is none in place; false when it cannot be
// moved. The move reaches the disk before the caller goes on.
bool KeepCopyInPlace(const QString& databasePath, bool replaceKept)
{
    const QString copy = SafetyCopy::BackupPath(databasePath);
    if (!QFileInfo::exists(copy))
        return true;
    const QString kept = SafetyCopy::KeptPath(databasePath);
    const bool moved = replaceKept ? std::rename(QFile::encodeName(copy).constData(),
                                                 QFile::encodeName(kept).constData()) == 0
                                   : !MoveToFreeName(copy, kept).isEmpty();
    if (moved)
        SyncFolderOf(databasePath);
    return moved;
}

// Puts the finished copy in place of target, or removes it: an older copy stays whole either way.
bool PlaceCopy(const QString& finished, const QString& target)
{
    try {
        DBEngine::MoveDatabaseFileIntoPlace(finished, target);
        return true;
    } catch (const DaoError&) {
        QFile::remove(finished);
        return false;
    }
}

} // namespace

// The copy's record check on threads of their own: one reads the rows, one compares the copy's
// bytes with those the file gave, and the answer counts only when both got through. The copy
// is opened and closed on the thread that starts and settles the check, as the engine's
// handles are; the threads only read.
struct SafetyCopy::BesideCheck {
    Database copy;
    std::thread rowsWorker;
    std::thread bytesWorker;
    std::vector<UnreadableRows> result;
    bool rowsRead = false;
    bool sameBytes = false;
    ~BesideCheck()
    {
        for (std::thread* worker : {&rowsWorker, &bytesWorker})
            if (worker->joinable())
                worker->join();
    }
};

void SafetyCopy::WaitForPlacing()
{
    Placing().Join();
}

void SafetyCopy::SetPlacingHook(std::function<void()> hook)
{
    CopyPlacing& placing = Placing();
    placing.Join();
    const std::lock_guard<std::mutex> lock(placing.mutex);
    placing.hook = std::move(hook);
}

SafetyCopy::SafetyCopy() = default;

SafetyCopy::~SafetyCopy()
{
    Drop();
}

QString SafetyCopy::BackupPath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".bak");
}

QString SafetyCopy::KeptPath(const QString& databasePath)
{
    return BackupPath(databasePath) + QStringLiteral("-sound");
}

QString SafetyCopy::PendingPath(const QString& databasePath)
{
    return BackupPath(databasePath) + QStringLiteral("-pending");
}

void SafetyCopy::RemoveLeftovers(const QString& databasePath)
{
    // A copy on its way into place is no leftover.
    WaitForPlacing();
    const QString pending = PendingPath(databasePath);
    for (const QString& file : {pending, pending + QStringLiteral("-journal")})
        QFile::remove(file);
    DBEngine::RemoveTemporaryFiles(pending);
    DBEngine::RemoveTemporaryFiles(BackupPath(databasePath));
    DBEngine::RemoveTemporaryFiles(databasePath);
    // A backup expanded for a restore that never finished: a whole copy of a database, which
    // the backup itself still holds.
    const QString expanded = ExpandedBackupPath(databasePath);
    if (!IsSameFile(expanded, databasePath))
        QFile::remove(expanded);
}

bool SafetyCopy::Take(const QString& databasePath)
{
    Drop();
    takeFailure_.reset();
    // Nothing of this program is at work on the file now: what an interrupted opening, repair
    // or compaction left beside it is of no use any more.
    RemoveLeftovers(databasePath);
    const QString temporary = PendingPath(databasePath);
    try {
        DBEngine::BackupDatabase(databasePath, temporary);
    } catch (const DaoError& e) {
        takeFailure_ = e;
        return false;
    }
    databasePath_ = databasePath;
    temporary_ = temporary;
    fingerprint_.reset();
    byteCopy_ = false;
    return true;
}

std::vector<UnreadableRows> SafetyCopy::CheckRecords()
{
    SettleCheck();
    if (checked_)
        return *checked_;
    if (!Taken())
        return {};
    try {
        // A copy that went wrong on its way must not be checked in the file's place: one whose
        // bytes are those the file gave is the file, whose pages the opening checks whole;
        // any other has its own pages checked by the read-only open.
        const bool same = fingerprint_ && DBEngine::FingerprintFile(temporary_) == *fingerprint_;
        if (fingerprint_ && !same)
            throw DaoError(DaoErr::NotADatabase, temporary_);
        Database copy = same ? DBEngine::OpenDatabaseUnchecked(temporary_, true)
                             : DBEngine::OpenDatabase(temporary_, true);
        checked_ = RunRecordCheck(copy);
        copy.Close();
    } catch (const DaoError&) {
        Drop();
        return {};
    }
    return *checked_;
}

void SafetyCopy::CheckRecordsBeside()
{
    SettleCheck();
    if (checked_ || !Taken())
        return;
    auto check = std::make_unique<BesideCheck>();
    try {
        // Its rows are read while its bytes are compared with those the file gave; a copy that
        // went wrong on its way counts as not read whatever its rows gave. Without those bytes
        // the read-only open checks its pages first.
        check->copy = fingerprint_ ? DBEngine::OpenDatabaseUnchecked(temporary_, true)
                                   : DBEngine::OpenDatabase(temporary_, true);
    } catch (const DaoError&) {
        Drop();
        return;
    }
    BesideCheck* state = check.get();
    try {
        state->sameBytes = !fingerprint_;
        if (fingerprint_)
            state->bytesWorker =
                std::thread([state, temporary = temporary_, fingerprint = *fingerprint_] {
                    try {
                        state->sameBytes = DBEngine::FingerprintFile(temporary) == fingerprint;
                    } catch (const DaoError&) {
                    }
                });
        state->rowsWorker = std::thread([state] {
            try {
                state->result = RunRecordCheck(state->copy);
                state->rowsRead = true;
            } catch (const DaoError&) {
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: CheckRecords runs the check where it is asked for.
        check.reset();
        return;
    }
    beside_ = std::move(check);
}

void SafetyCopy::SettleCheck()
{
    if (!beside_)
        return;
    for (std::thread* worker : {&beside_->rowsWorker, &beside_->bytesWorker})
        if (worker->joinable())
            worker->join();
    const bool read = beside_->rowsRead && beside_->sameBytes;
    std::vector<UnreadableRows> result = std::move(beside_->result);
    beside_.reset();
    if (read)
        checked_ = std::move(result);
    else
        Drop();
}

std::optional<FileFingerprint> SafetyCopy::Take(Database& db, const QString& databasePath)
{
    Drop();
    takeFailure_.reset();
    RemoveLeftovers(databasePath);
    const QString temporary = PendingPath(databasePath);
    std::optional<FileFingerprint> fingerprint;
    try {
        fingerprint = db.CopyFileTo(temporary, true);
    } catch (const DaoError& e) {
        takeFailure_ = e;
        return std::nullopt;
    }
    databasePath_ = databasePath;
    temporary_ = temporary;
    fingerprint_ = fingerprint;
    byteCopy_ = true;
    return fingerprint;
}

bool SafetyCopy::Commit()
{
    if (!CommitBeside())
        return false;
    WaitForPlacing();
    return Placing().placed;
}

bool SafetyCopy::CommitBeside()
{
    if (!Taken())
        return false;
    // A copy must never take the place of an older one unless it is sound down to its records:
    // a damaged row would otherwise lose the last copy that still reads.
    if (!CheckRecords().empty() || !Taken()) {
        Drop();
        return false;
    }
    const QString temporary = temporary_;
    const QString target = BackupPath(databasePath_);
    temporary_.clear();
    try {
        DBEngine::CheckDatabaseFileReplaceable(temporary, target);
    } catch (const DaoError&) {
        QFile::remove(temporary);
        return false;
    }
    CopyPlacing& placing = Placing();
    placing.Join();
    const std::lock_guard<std::mutex> lock(placing.mutex);
    placing.placed = false;
    // The bytes of a file that changed unseen may be changed values that still read: their copy
    // must not take the place of the last copy of a file known sound. SetCopyInPlaceAside has
    // moved it before, unless it could not.
    if (since_ == SinceSoundClose::Changed && !KeepCopyInPlace(databasePath_, false)) {
        QFile::remove(temporary);
        return false;
    }
    const auto place = [&placing, temporary, target] {
        placing.placed = PlaceCopy(temporary, target);
    };
    try {
        placing.worker = std::thread([place, hook = placing.hook] {
            if (hook)
                hook();
            place();
        });
    } catch (const std::system_error&) {
        place();
    }
    return true;
}

bool SafetyCopy::SetCopyInPlaceAside(const QString& databasePath, bool replaceKept)
{
    if (since_ != SinceSoundClose::Changed)
        return true;
    // No copy of this opening will take the place of the one there (none could be made, or it
    // was dropped for damage): it stays where it is, under the mark that names the change.
    if (!Taken())
        return false;
    // A copy on its way into place from an earlier opening lands first.
    WaitForPlacing();
    return KeepCopyInPlace(databasePath, replaceKept);
}

void SafetyCopy::Drop()
{
    // The check may not read a copy that is gone.
    beside_.reset();
    checked_.reset();
    fingerprint_.reset();
    if (!Taken())
        return;
    QFile::remove(temporary_);
    temporary_.clear();
}

QString SupportWebPage()
{
    return kMakerWebAddress;
}

namespace {

std::optional<DaoError>& LastUpgradeError()
{
    static std::optional<DaoError> error;
    return error;
}

bool Writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

QString UpgradeFailureText(const QString& path)
{
    if (const QString problem = FileProblemText(path); !problem.isEmpty())
        return problem;
    const std::optional<DaoError>& error = LastUpgradeError();
    if (error) {
        switch (error->number()) {
        case DaoErr::Locked:
        case DaoErr::FileInUse:
            return QStringLiteral("The database file is in use by another program, which is "
                                  "writing to it:\n") +
                   path + QStringLiteral("\n\nClose that program, then open the file again.");
        case DaoErr::ReadOnly:
        case DaoErr::CannotOpen:
        case DaoErr::DiskError: {
            const QString folder = QFileInfo(path).absolutePath();
            if (!Writable(folder))
                return QStringLiteral("The folder of the database is read-only:\n") + folder +
                       QStringLiteral("\n\nKelvane writes beside the database while it opens "
                                      "it; copy the file to a folder you can write to.");
            if (!Writable(path))
                return QStringLiteral("The database file is read-only:\n") + path;
            break;
        }
        default:
            break;
        }
    }
    return QStringLiteral("Database Conversion Error");
}

int UpdateDatabaseVersion(SafetyCopy& safetyCopy, bool knownSound)
{
    LastUpgradeError().reset();
    StorageSession& s = Session();
    DatabaseInfoValues& info = s.DatabaseInfo;
    const QString program = VersionString(kProgramVersionMajor, kProgramVersionMinor, 0);
    const QString database = VersionString(info.VersionMajor, info.VersionMinor, 0);

    if (program < database) {
        safetyCopy.Drop();
        ShowOkMessage(GetMessageText(94));
        ShutdownProgram();
        return ProgramEndingCode;
    }
    // The session that left these bytes began with this very upgrade and wrote no row it
    // would change: contact rows are always saved with their category text. Writing the same
    // stamp again would only cost a pass over the contacts.
    // Only the indexes may still be missing: a file of this version made before them.
    const bool thisVersion = info.VersionMajor == kProgramVersionMajor &&
                             info.VersionMinor == kProgramVersionMinor &&
                             info.VersionRevision == kProgramVersionRevision;
    // A file whose changes cannot be saved is read as it is (the opening says so): at this
    // version nothing of the upgrade must be written for the sections to read it.
    if (thisVersion && !ReadOnlyFileText(s.DbPath).isEmpty())
        return 0;
    if (knownSound && thisVersion) {
        try {
            Database db = DBEngine::OpenDatabase(s.DbPath);
            UpgradeTransaction transaction(db);
            AddMissingTableIndexes(db);
            transaction.Commit();
            return 0;
        } catch (const DaoError& e) {
            LastUpgradeError() = e;
            return UpgradeFailedCode;
        }
    }

    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        if (database < VersionString(2, 3, 0)) {
            db.Close();
            safetyCopy.Drop();
            ShowOkMessage(TooOldText());
            Shell().OpenWebDocument(SupportWebPage());
            ShutdownProgram();
            return ProgramEndingCode;
        }

        UpgradeTransaction transaction(db);
        for (const char* step : kSchemaSteps) {
            // A file that has the columns refuses the statement; that is the normal case.
            try {
                db.Execute(QStringLiteral("ALTER TABLE tt") + QLatin1String(step));
            } catch (const DaoError&) {
            }
        }
        db.Execute(QStringLiteral(
            "UPDATE tt SET fT5=Format$(fG1) WHERE ((fSec=11) AND (fT5 Is Null) AND (fG1>0))"));
        AddMissingTableIndexes(db);

        if (database < VersionString(2, 4, 0)) {
            const int code = ConvertPre24Database(db);
            if (code == ProgramEndingCode || ProgramEnding())
                return ProgramEndingCode;
            if (code != 0)
                return UpgradeFailedCode;
        }

        const QString stamp =
            VersionString(kProgramVersionMajor, kProgramVersionMinor, kProgramVersionRevision);
        if (const auto error = SetDatabaseProperty(db, QStringLiteral("KvnVersion"),
                                                   DbValue::FromText(stamp), dbText)) {
            transaction.Rollback();
            ShowOkMessage(GetMessageText(206) + QLatin1Char(' ') +
                          QString::number(error->number()) + QLatin1Char('\n') +
                          error->description());
            ShutdownProgram();
            return ProgramEndingCode;
        }

        const DatabaseInfoValues previous = info;
        info.VersionMajor = kProgramVersionMajor;
        info.VersionMinor = kProgramVersionMinor;
        info.VersionRevision = kProgramVersionRevision;
        if (const int saved = SaveDatabaseInfo(); saved != 0) {
            if (saved > 0)
                LastUpgradeError() = DaoError(saved);
            // Without the stamp the file must not keep the rest either, or the next opening
            // would convert it a second time.
            info = previous;
            return UpgradeFailedCode;
        }
        transaction.Commit();
        return 0;
    } catch (const DaoError& e) {
        LastUpgradeError() = e;
        return UpgradeFailedCode;
    }
}

} // namespace kv
