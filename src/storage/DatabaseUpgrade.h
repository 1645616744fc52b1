#pragma once
// The version check of every opening: a file of a newer program, or one older than 2.3, is
// refused; any other file gets its safety copy, the schema steps and, below 2.4, the
// conversion of older files, and is stamped with this program's version.
#include <QString>

namespace kv {

// A copy of the database file taken before the opening changes anything in it. It waits under
// a temporary name beside the file until the version check has accepted the file; then it
// becomes "<file>.bak", replacing an older copy. A copy neither committed nor dropped is removed
// with the object.
class SafetyCopy {
public:
    SafetyCopy() = default;
    ~SafetyCopy();
    SafetyCopy(const SafetyCopy&) = delete;
    SafetyCopy& operator=(const SafetyCopy&) = delete;

    // Copies the file at databasePath (a consistent copy through the engine); false, with
    // nothing taken, when the copy cannot be made.
    bool Take(const QString& databasePath);
    bool Taken() const { return !temporary_.isEmpty(); }
    // Puts the copy in place as "<file>.bak"; false when there is none or it cannot be placed
    // (it is then removed).
    bool Commit();
    // Removes the copy.
    void Drop();

    // The name of the safety copy of a database file.
    static QString BackupPath(const QString& databasePath);

private:
    QString databasePath_;
    QString temporary_;
};

inline constexpr int UpgradeFailedCode = -1;

// Decides by Session().DatabaseInfo whether the file at DbPath may be used and brings it to
// this program's layout, through a connection of its own, after the login and
// LoadDatabaseInfo of an opening. Newer than this program (major.minor): message 94, the copy
// dropped, the program ended. Older than 2.3: the copy committed, the refusal message, the
// support page, the program ended. Otherwise the copy is committed and, in one transaction, the
// missing columns are added, contacts get their category text, a file older than 2.4 is
// converted, and the property KvnVersion and the information record are stamped; a failure of
// any of these undoes them all. 0 when the file is ready; UpgradeFailedCode when a step failed
// (nothing of the upgrade stays in the file); ProgramEndingCode after a refusal or a fatal
// error (a failed property stamp shows message 206 with the engine's error first).
int UpdateDatabaseVersion(SafetyCopy& safetyCopy);

// The address of the page that a refused older file sends the user to.
QString SupportWebPage();

} // namespace kv
