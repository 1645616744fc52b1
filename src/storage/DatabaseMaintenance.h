#pragma once
// The widget-free steps of backup, restore, repair and compaction: closing the open database
// and opening it again without asking for the passphrase, compacting and repairing the file in
// place, checking an expanded backup before it may replace anything, and putting it in place.
//
// Results: 0 on success; a positive number is an engine error's; a negative one a message
// number (-131 not a database, -85 the current passphrase does not open it).
#include "storage/Secrets.h"

#include <QString>
#include <string_view>

namespace kv {

inline constexpr int RestoreNotADatabaseCode = -131;
inline constexpr int RestoreWrongPassphraseCode = -85;

// The passphrase hash of the open database, taken before a close so that the file (or the
// file restored in its place) can be unlocked again without a new login. Holds nothing when no
// database is open. Wiped when it goes.
class HeldPassphrase {
public:
    HeldPassphrase();
    HeldPassphrase(const HeldPassphrase&) = delete;
    HeldPassphrase& operator=(const HeldPassphrase&) = delete;

    bool Held() const { return !hash_.empty(); }
    std::string_view Hash() const { return hash_.View(); }

private:
    SecretBytes hash_;
};

// Unlocks the file at DbPath with the held passphrase and sets the ordinary open state (the
// login, the key material, the information record, a version upgrade where one is due,
// CurrentDatabase, DatabaseOpen, the user's settings and the database controls), as an opening
// with the passphrase dialog would. A failure that comes from damage to the file brings the
// damaged-file question; after one repair the reopening runs again. Any failure leaves no
// database open and the opening's secrets wiped. The reopening reads no record, so the session
// is remembered as sound at its close (SoundFiles.h) only when the file was exactly as a sound
// session left it; otherwise the next opening checks it whole. 0; ProgramEndingCode; the
// failing step's code; -98 when nothing is held.
int ReopenDatabase(const HeldPassphrase& held);

// Compacts the closed file in place: the compacted copy is written beside it and renamed over
// it in one step, so a failure leaves the file as it was. 0 or the engine error's number;
// failure gets what failed, naming the file and the cause.
int CompactDatabaseFile(const QString& path, QString* failure = nullptr);

// Repairs the closed file (only when the check finds damage: the damaged original is kept
// beside it as "<path>.damaged", and what the repair kept and lost is told, RepairWithReport)
// and then compacts it in place. 0 or the engine error's number; failure gets what failed,
// naming the file and the cause, and what became of the file.
int RepairAndCompactDatabaseFile(const QString& path, QString* failure = nullptr);

// Whether name can only name a file directly inside a folder: not empty, not "." or "..",
// no "/", "\" or NUL, and no ":" at its start (Qt's sign of a resource path).
bool IsPlainFileName(const QString& name);

// The database path a backup restores to inside folder: the file name part of the stored
// path, with its last extension replaced by ".kvn", as an absolute path directly inside the
// folder. The empty text when the stored path gives no plain file name. Nothing of the stored
// path's folders is kept.
QString RestoredDatabasePath(const QString& folder, const QString& storedPath);

// The name an expanded backup waits under before it is checked: the database path with ".kvr"
// in place of ".kvn".
QString ExpandedBackupPath(const QString& databasePath);
// The name of the file a restore replaced: ".kvb" in place of ".kvn".
QString ReplacedDatabasePath(const QString& databasePath);
// The name the file a restore replaces now is kept under: ReplacedDatabasePath, numbered
// ("<name>.kvb-2", "-3" ...) when the file of an earlier restore is kept there already.
QString NextReplacedDatabasePath(const QString& databasePath);
// Keeps the file at from, the database a restore replaced, as NextReplacedDatabasePath of
// databasePath: the files earlier restores replaced stay, each until the user deletes it. The
// name taken; empty when the file could not be moved (it keeps its name then).
QString KeepReplacedDatabase(const QString& from, const QString& databasePath);

// Checks an expanded backup before it may take a database's place: it must open as a database
// with table tt and every page readable, and, when passphraseHash is not empty, a user row must
// open under that passphrase and lead to the key material. Reads only.
// 0; RestoreNotADatabaseCode; RestoreWrongPassphraseCode.
int CheckRestoredFile(const QString& expandedPath, std::string_view passphraseHash);

// Puts the checked, closed file expandedPath in the place of databasePath. The file there
// before (if any) is kept (KeepReplacedDatabase), never in the place of a file an earlier
// restore replaced; keptAs gets its name. When a step before the restored file is in place
// fails, everything is as it was. 0 or the engine error's number; failure gets the error's
// description, which names the file and the cause.
int PlaceRestoredFile(const QString& expandedPath, const QString& databasePath,
                      QString* keptAs = nullptr, QString* failure = nullptr);

} // namespace kv
