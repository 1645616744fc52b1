#pragma once
// The copies of a database the program keeps beside it (KeptCopies), described for the user who
// chooses among them: what each holds, the time of the newest entry inside it, when it was put
// aside; and how many of each kind the program keeps before a step that adds one asks whether
// the oldest may go. A kept copy may hold the only copy of the user's own work, so none is
// deleted without the user's Yes.
#include "storage/SafetyCopyOffer.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// What a database file holds, read without a key and without writing: its rows by section, and
// the newest time a section's row inside records (each row keeps the time it was added).
struct DatabaseContents {
    // Nothing when the file does not read as a database (damaged, or cut off).
    std::optional<RowsBySection> Rows;
    // Invalid when the file cannot be read or no section's row records a time.
    QDateTime NewestEntry;
};
DatabaseContents ReadDatabaseContents(const QString& path);

struct KeptCopyDescription {
    KeptCopy Copy;
    // What the copy holds; nothing when it does not read as a database (damaged, or cut off).
    std::optional<RowsBySection> Rows;
    // The newest time a section's row inside records (each row keeps the time it was added);
    // invalid when the file cannot be read or no such row records one.
    QDateTime NewestEntry;
    // When the file took its kept name (the time its name or rights last changed).
    QDateTime PutAside;

    // The time the list orders by and shows: the newest entry inside, else the file's last write.
    QDateTime DataTime() const { return NewestEntry.isValid() ? NewestEntry : Copy.Made; }
};

// Reads the copy (only reading, without a key) for what it holds and its newest entry.
KeptCopyDescription DescribeKeptCopy(const KeptCopy& copy);

// Every copy kept beside the database at databasePath, described, the newest data first (the
// file's last write decides between equal times).
std::vector<KeptCopyDescription> DescribeKeptCopies(const QString& databasePath);

// What the copy holds ("12 records (Memos: 5, ...) and 4 rows of the program's own"), or that
// its contents are unknown because it does not read as a database. brief leaves out the rows of
// the program's own and the reason, for a list's column.
QString KeptCopyContents(const KeptCopyDescription& copy, bool brief = false);
// The same for rows read from any database file.
QString ContentsText(const std::optional<RowsBySection>& rows, bool brief = false);

// The tip of a kept copy's row in the list: its path, its kind in words, what it holds, the time
// of its newest entry, when it was put aside, its size.
QString KeptCopyTip(const KeptCopyDescription& copy);

// The copy at copyPath made ready to go back in its database's place, as an expanded backup is:
// copied whole to expandedPath and checked (CheckRestoredFile, with passphraseHash when not
// empty). A copy whose rows read but whose file does not pass the engine's check (a damaged file
// with a broken index) is repaired on its way, the copy itself staying as it is; note then says
// so. Code 0; an engine error's number; or the negative message number of the check. Nothing is
// left at expandedPath after a failure.
struct PreparedKeptCopy {
    int Code = 0;
    QString Note;
};
PreparedKeptCopy PrepareKeptCopyForRestore(const QString& copyPath, const QString& expandedPath,
                                           std::string_view passphraseHash);

// Before a step writes about `needed` bytes into folder: the message that the disk there has
// not that much free space, naming both amounts, for the step to show before it writes anything;
// empty when there is room (or the free space cannot be told). available stands in for the
// disk's free space where given.
QString NotEnoughSpaceText(const QString& folder, qint64 needed,
                           std::optional<qint64> available = std::nullopt);

// How many copies of a kind the program keeps beside a database before a step that adds another
// asks whether the oldest of them may go (the README states these numbers); 0 for the kinds a
// step replaces by name or the next start settles, which no step adds to.
int KeptCopyLimit(KeptCopyKind kind);

// The copies of kind beside databasePath, oldest data first.
std::vector<KeptCopyDescription> KeptCopiesOfKind(const QString& databasePath, KeptCopyKind kind);

// Before a step adds a copy of kind beside the database at databasePath: when KeptCopyLimit of
// them are there already, names the oldest, what it holds and its time, and asks whether it may
// be deleted, No (keep it) being the default and the answer of every way out. Deletes it on Yes.
// True when a copy was deleted.
bool OfferToDeleteOldestKeptCopy(const QString& databasePath, KeptCopyKind kind);

} // namespace kv
