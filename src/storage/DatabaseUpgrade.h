#pragma once
// The version check of every opening: a file of a newer program, or one older than 2.3, is
// refused; any other file gets its safety copy, the schema steps and, below 2.4, the
// conversion of older files, and is stamped with this program's version.
#include "platform/Dao.h"
#include "storage/SectionHooks.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// A copy of the database file taken before the opening changes anything in it. It waits
// beside the file as "<file>.bak-pending" until the opening has succeeded, upgrade included;
// only then does it become "<file>.bak", replacing an older copy. A refused or failed opening
// leaves the older copy as it was. A copy neither committed nor dropped is removed with the
// object.
class SafetyCopy {
public:
    SafetyCopy();
    ~SafetyCopy();
    SafetyCopy(const SafetyCopy&) = delete;
    SafetyCopy& operator=(const SafetyCopy&) = delete;

    // Copies the file at databasePath (a consistent copy through the engine); false, with
    // nothing taken, when the copy cannot be made. First removes the leftovers of interrupted
    // work on the file (RemoveLeftovers).
    bool Take(const QString& databasePath);
    // The same through the opening's own transaction on the file (Database::CopyFileTo): the
    // copy is the file that transaction starts from, read once for the copy and its
    // fingerprint, which it gives; nothing when the copy cannot be made.
    std::optional<FileFingerprint> Take(Database& db, const QString& databasePath);
    bool Taken() const { return !temporary_.isEmpty(); }
    // The deep check of the copy, which is the file as it was before this opening: every row
    // of every section decrypts and decodes (RunRecordCheck, with the key material loaded
    // now). The sections with unreadable rows; empty when all read. Runs once; later calls give
    // the first answer. A copy that cannot be read at all counts as not taken (dropped, empty).
    std::vector<UnreadableRows> CheckRecords();
    // Starts CheckRecords on threads of its own, so that the opening's other reads and its
    // upgrade, which stays in the opening's transaction, run beside it. Every other call on the
    // copy waits for it first; CheckRecords gives its answer. Needs the key material loaded,
    // and nothing may unload it until the answer is taken.
    void CheckRecordsBeside();
    // Takes result as the answer of CheckRecords: for a file whose records the opening has
    // converted, the check of the converted rows stands for the copy, whose older layout the
    // sections no longer read.
    void SetCheckResult(std::vector<UnreadableRows> result) { checked_ = std::move(result); }
    // Puts the copy in place as "<file>.bak" when every page of it passes the engine's check
    // and every row reads (CheckRecords); false when there is none, it fails either check or
    // it cannot be placed (it is then removed, and an older copy stays as it was).
    bool Commit();
    // Commit with the flush and move of the copy on a thread of their own, so that the first
    // fill of the opened file need not wait for the disk. The checks run here; false when
    // they fail. A failure of the flush or the move removes the copy and leaves an older one
    // as it was, as Commit does. Everything that reads, replaces or removes files beside the
    // database waits for it first (WaitForPlacing).
    bool CommitBeside();
    // Removes the copy.
    void Drop();

    // Waits until the copy CommitBeside put on its way is in place or has failed. Every later
    // copy, cleanup, close, compaction, repair and restore calls it first; the program's end
    // waits too.
    static void WaitForPlacing();
    // For tests: work run on the placing thread before the flush (none for an empty function).
    static void SetPlacingHook(std::function<void()> hook);

    // The name of the safety copy of a database file.
    static QString BackupPath(const QString& databasePath);
    // The name the copy waits under.
    static QString PendingPath(const QString& databasePath);
    // Removes what an interrupted opening, repair, compaction or restore of the file left
    // beside it: the waiting copy, the engine's temporary files, with their journals, and the
    // expanded backup of a restore ("<name>.kvr", ExpandedBackupPath). The journal of the
    // database file itself stays: it is what rolls back an interrupted write.
    static void RemoveLeftovers(const QString& databasePath);

    // The engine's error when the last Take failed, naming the file; nothing after a
    // successful one.
    const std::optional<DaoError>& TakeFailure() const { return takeFailure_; }

    // How the file stood, at this opening, against the bytes this program last closed soundly
    // (SoundFiles.h).
    enum class SinceSoundClose { NothingRemembered, Unchanged, Changed };
    // With Changed, the copy never takes the place of the one there, which was taken before the
    // file changed unseen: that one is first moved aside as KeptPath (SetCopyInPlaceAside), and
    // when it cannot be moved the new copy is not placed.
    void SetSinceSoundClose(SinceSoundClose since) { since_ = since; }
    SinceSoundClose Since() const { return since_; }
    // The name of the copy kept aside when the file was found not as a sound session left it.
    static QString KeptPath(const QString& databasePath);
    // With Changed, moves the copy in place ("<databasePath>.bak") aside as KeptPath, durably,
    // before the session may set the file's sound mark aside: a kill at any step then leaves that
    // mark or the copy kept, and the next opening can never take the changed file for a sound one
    // and replace the copy. replaceKept: the user was shown that copy and kept the file, and the
    // same question named the copy kept before, which it replaces; so at most two sound copies
    // stand beside the file, the ".bak" and the ".bak-sound". Otherwise it takes a free
    // numbered name and nothing kept goes. True when no copy stands in place any more (or with
    // another answer than Changed, when nothing was to be done); false when it could not be
    // moved, or when this opening has no copy to place (none could be made, or it was dropped):
    // the session must then keep the sound mark, and the copy there stays in place.
    bool SetCopyInPlaceAside(const QString& databasePath, bool replaceKept);

private:
    // Waits for the check CheckRecordsBeside started and takes its answer.
    void SettleCheck();

    QString databasePath_;
    QString temporary_;
    std::optional<std::vector<UnreadableRows>> checked_;
    std::optional<DaoError> takeFailure_;
    // The bytes the copy was made of, when Take read them itself.
    std::optional<FileFingerprint> fingerprint_;
    bool byteCopy_ = false;
    // The check started by CheckRecordsBeside, until SettleCheck takes its answer.
    struct BesideCheck;
    std::unique_ptr<BesideCheck> beside_;
    SinceSoundClose since_ = SinceSoundClose::NothingRemembered;
};

inline constexpr int UpgradeFailedCode = -1;

// Decides by Session().DatabaseInfo whether the file at DbPath may be used and brings it to
// this program's layout, through a connection of its own, after the login and
// LoadDatabaseInfo of an opening. Newer than this program (major.minor): message 94, the copy
// dropped, the program ended. Older than 2.3: the copy dropped, the refusal message, the
// support page, the program ended. Otherwise, in one transaction, the missing columns are
// added, contacts get their category text, a file older than 2.4 is converted, and the
// property KvnVersion and the information record are stamped; a failure of any of these undoes
// them all. 0 when the file is ready (the caller commits the copy once its opening is through);
// UpgradeFailedCode when a step failed (nothing of the upgrade stays in the file);
// ProgramEndingCode after a refusal or a fatal error (a failed property stamp shows message 206
// with the engine's error first). With knownSound (the file is byte for byte as a sound session
// left it, SoundFiles.h) and the file stamped with this program's version, revision included,
// nothing is written: that session's opening made every change the upgrade makes. Nor is
// anything written to a file of this version whose changes cannot be saved (ReadOnlyFileText):
// it is read as it is.
int UpdateDatabaseVersion(SafetyCopy& safetyCopy, bool knownSound = false);

// The message for the last run of UpdateDatabaseVersion that gave UpgradeFailedCode on the
// file at path: what kept it from writing (a read-only folder or file, another program writing
// to it, a file version the engine cannot change), else "Database Conversion Error".
QString UpgradeFailureText(const QString& path);

// The address of the page that a refused older file sends the user to.
QString SupportWebPage();

} // namespace kv
