#pragma once
// The version check of every opening: a file of a newer program, or one older than 2.3, is
// refused; any other file gets its safety copy, the schema steps and, below 2.4, the
// conversion of older files, and is stamped with this program's version.
#include "platform/Dao.h"

#include <QString>
#include <optional>

namespace kv {

// A copy of the database file taken before the opening changes anything in it. It waits
// beside the file as "<file>.bak-pending" until the opening has succeeded, upgrade included;
// only then does it become "<file>.bak", replacing an older copy. A refused or failed opening
// leaves the older copy as it was. A copy neither committed nor dropped is removed with the
// object.
class SafetyCopy {
public:
    SafetyCopy() = default;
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
    // Puts the copy in place as "<file>.bak" when it is sound: a byte copy made by the second
    // Take holds exactly the bytes it fingerprinted, any other copy must pass the engine's check
    // of every page. False when there is none, it fails the check or it cannot be placed (it is
    // then removed, and an older copy stays).
    bool Commit();
    // Removes the copy.
    void Drop();

    // The name of the safety copy of a database file.
    static QString BackupPath(const QString& databasePath);
    // The name the copy waits under.
    static QString PendingPath(const QString& databasePath);
    // Removes what an interrupted opening, repair or compaction of the file left beside it:
    // the waiting copy and the engine's temporary files, with their journals. The journal of
    // the database file itself stays: it is what rolls back an interrupted write.
    static void RemoveLeftovers(const QString& databasePath);

private:
    QString databasePath_;
    QString temporary_;
    bool byteCopy_ = false;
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
// with the engine's error first).
int UpdateDatabaseVersion(SafetyCopy& safetyCopy);

// The address of the page that a refused older file sends the user to.
QString SupportWebPage();

} // namespace kv
