#pragma once
// What the opening does when it finds a database file damaged, or changed since the program
// last closed it soundly: the newest sound copy the program keeps beside it is offered first,
// with what it holds, and for damage only then the repair; a repair says what it kept and lost,
// counts as done only when its result holds the records that open the file, and never lets a
// later safety copy take the place of a copy that holds records the repaired file lacks.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kv {

// The name of a section as its button on the section bar shows it; the code where it has none.
QString SectionBarName(std::uint8_t section);

// Rows of tt by section code (fSec), as the file's clear column tells.
using RowsBySection = std::map<std::uint8_t, std::int64_t>;

// The rows of the file at path by section; nothing when the file or its table cannot be read.
// Reads only, without a key.
std::optional<RowsBySection> CountRowsBySection(const QString& path);

// Whether the file at path holds the records without which no passphrase opens it: a key record
// (or its backup) and a user row. Reads only, without a key; false when it cannot be read.
bool HoldsOpeningRecords(const QString& path);

// "40 records (Budget: 38, Diary: 2)", the rows of the program's own (users, keys, settings)
// counted apart.
QString DescribeRows(const RowsBySection& rows);

// The copies of a database file the program keeps beside it, by what made them.
enum class KeptCopyKind {
    SafetyCopy,        // "<file>.bak": the file as the last opening found it
    BeforeChange,      // "<file>.bak-sound": the safety copy an opening kept when it found the
                       // file changed since the program last closed it soundly
    BeforeRepair,      // "<file>.before-repair.bak": the safety copy kept by a repair that lost
                       // rows it holds
    ChangedFile,       // "<file>.changed": a changed file a sound copy took the place of
    ReplacedByRestore, // "<name>.kvb": a file a restore put aside
    DamagedFile,       // "<file>.damaged": a damaged file a safety copy took the place of
    // Left by a step that was cut off, until the next start settles it; may hold the only copy
    // of what it was made from.
    PlacingLeftover,  // "<file>.placing", "<file>.placing.writing": a copy on its way into place
    RestoreLeftover,  // "<name>.kvr": an expanded backup a restore did not put in place
    ReplacedLeftover, // "<name>.kvb.new": a file a restore was putting aside
};

struct KeptCopy {
    QString Path;
    KeptCopyKind Kind = KeptCopyKind::SafetyCopy;
    QDateTime Made;
    qint64 Size = 0;
};

// Every copy of the database at databasePath the program keeps beside it (each name above, and
// the numbered ones, "-2", "-3" ..., made where the name was taken), newest first.
std::vector<KeptCopy> KeptCopies(const QString& databasePath);

// What made a copy of that kind, in words ("the safety copy of the last opening").
QString DescribeKeptCopyKind(KeptCopyKind kind);

struct SoundSafetyCopy {
    QString DatabasePath; // the database it is a copy of
    QString Path;
    KeptCopyKind Kind = KeptCopyKind::SafetyCopy;
    QDateTime Made;
    qint64 Size = 0;
    RowsBySection Rows;
};

// The newest of the safety copies the program keeps beside the database at databasePath (the
// ".bak", the copy kept before a change, the copy kept before a repair) that is there and passes
// the engine's whole check; with records also every row of every section reads (the key
// material must be loaded).
std::optional<SoundSafetyCopy> FindSoundSafetyCopy(const QString& databasePath, bool records);

// "The safety copy <path> of <date> (<size>) passed the check and holds ...", and the other
// copies kept beside the database, with the window that puts any of them in its place.
QString DescribeSafetyCopy(const SoundSafetyCopy& copy);

// Where the damaged file at databasePath is kept when a copy takes its place.
QString DamagedFileKeptPath(const QString& databasePath);
// Where the changed file at databasePath is kept when a copy takes its place.
QString ChangedFileKeptPath(const QString& databasePath);

// Names the damage and the sound copy and asks whether the copy should take the damaged file's
// place; No, which changes nothing, is the default. True for Yes.
bool AskToPutSafetyCopyInPlace(const QString& damage, const SoundSafetyCopy& copy);

// The name a copy is finished under beside the database before it takes the file's place.
QString PlacingPath(const QString& databasePath);

// Keeps the closed file at databasePath as keptPath and puts a copy of copyPath in its place;
// the copy itself stays. The file is kept under its new name and the copy finished beside it
// (as PlacingPath) before the file's mark (SoundFiles.h) goes or its name changes, so the path
// never stands empty and a kill at any step leaves what the next start settles
// (SettleInterruptedPlacing). 0, or the error's number with the file as it was (DiskFull,
// before anything is written, when the disk has no room for the copy); failure gets the
// error's description, which names the file and the cause.
int PutSafetyCopyInPlace(const QString& databasePath, const QString& copyPath,
                         const QString& keptPath, QString* failure = nullptr);

// The message of a placing that failed (PutSafetyCopyInPlace's failure): the copy, the file,
// why, and that both are as they were.
QString PlacingFailureText(const QString& copyPath, const QString& databasePath,
                           const QString& failure);

// The damaged-file questions for the file at DbPath: with offerCopy and a sound safety copy,
// that copy first (PutSafetyCopyInPlace on Yes, copyInPlace set, then the test-open of the
// file); otherwise, or on No, the repair question (OfferRepair). The result as OfferRepair's.
int OfferSafetyCopyThenRepair(const QString& damage, bool& copyInPlace, bool offerCopy = true);

// What the user answered when a sound copy was offered in the file's place.
struct CopyOfferAnswer {
    // Yes: the copy to put in the file's place.
    std::optional<SoundSafetyCopy> PutInPlace;
    // No to the ".bak" itself, with the copy kept before (".bak-sound") named by the same
    // question: the ".bak" may take that one's place (SafetyCopy::SetCopyInPlaceAside).
    bool DeclinedSafetyCopy = false;
};

// The question of an opening that found the file at databasePath changed since the program last
// closed it soundly, by something else (a sync tool, another program, the disk): it says so,
// names the newest sound copy, its date and what it holds beside what the file holds now, and
// asks whether the copy should take the file's place, No (keep the file) being the default;
// it says where No keeps the copy, and which older kept copy that one replaces. Without a sound
// copy it only says so.
CopyOfferAnswer AskAboutChangedFile(const QString& databasePath,
                                    const std::optional<RowsBySection>& now);

// Whether copy is the ".bak" of its database, the copy an opening keeps aside as ".bak-sound" in
// place of the one kept there once the user has declined it.
bool IsSafetyCopyInPlace(const SoundSafetyCopy& copy);

// Repairs the closed file at path and tells the user what it kept and lost, against the rows
// the damaged file still showed or those of its sound safety copy. The repair counts as done
// only when its result opens and holds the records that open the file (HoldsOpeningRecords);
// otherwise the damaged file is put back in its place. A ".bak" that holds records the repaired
// file lacks is kept under a name of its own, which no later safety copy replaces. With
// reportFailure, a failed repair says so and offers the sound safety copy again, No being the
// default: Yes puts it in place (PutSafetyCopyInPlace) and gives 0 with copyInPlace set.
// Without reportFailure the caller tells of the failure, whose words (the file, the cause and
// what became of the file) failure gets. 0 or the error's number.
int RepairWithReport(const QString& path, bool reportFailure = true, bool* copyInPlace = nullptr,
                     QString* failure = nullptr);

} // namespace kv
