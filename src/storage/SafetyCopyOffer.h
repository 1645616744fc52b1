#pragma once
// What the opening does when it finds a database file damaged: the last sound safety copy
// ("<file>.bak") is offered first, with what it holds, and only then the repair; a repair says
// what it kept and lost, and never lets a later safety copy take the place of a ".bak" that
// holds records the repaired file lacks.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace kv {

// The name of a section as its button on the section bar shows it; the code where it has none.
QString SectionBarName(std::uint8_t section);

// Rows of tt by section code (fSec), as the file's clear column tells.
using RowsBySection = std::map<std::uint8_t, std::int64_t>;

// The rows of the file at path by section; nothing when the file or its table cannot be read.
// Reads only, without a key.
std::optional<RowsBySection> CountRowsBySection(const QString& path);

// "40 records (Budget: 38, Diary: 2)", the rows of the program's own (users, keys, settings)
// counted apart.
QString DescribeRows(const RowsBySection& rows);

struct SoundSafetyCopy {
    QString Path;
    QDateTime Made;
    qint64 Size = 0;
    RowsBySection Rows;
};

// The safety copy of the database at databasePath when it is there and passes the engine's whole
// check; with records also every row of every section reads (the key material must be loaded).
std::optional<SoundSafetyCopy> FindSoundSafetyCopy(const QString& databasePath, bool records);

// "The safety copy <path> of <date> (<size>) passed the check and holds ...".
QString DescribeSafetyCopy(const SoundSafetyCopy& copy);

// Where the damaged file at databasePath is kept when a copy takes its place.
QString DamagedFileKeptPath(const QString& databasePath);

// Names the damage and the sound copy and asks whether the copy should take the damaged file's
// place; No, which changes nothing, is the default. True for Yes.
bool AskToPutSafetyCopyInPlace(const QString& damage, const SoundSafetyCopy& copy);

// Moves the closed file at databasePath aside (DamagedFileKeptPath) and puts a copy of its
// safety copy in its place; the safety copy itself stays. 0, or the error's number with the
// file back in its place.
int PutSafetyCopyInPlace(const QString& databasePath);

// The damaged-file questions for the file at DbPath: with offerCopy and a sound safety copy,
// that copy first (PutSafetyCopyInPlace on Yes, copyInPlace set, then the test-open of the
// file); otherwise, or on No, the repair question (OfferRepair). The result as OfferRepair's.
int OfferSafetyCopyThenRepair(const QString& damage, bool& copyInPlace, bool offerCopy = true);

// Repairs the closed file at path and tells the user what it kept and lost, against the rows
// the damaged file still showed or those of its sound safety copy. A ".bak" that holds records
// the repaired file lacks is kept under a name of its own, which no later safety copy replaces.
// A failed repair names the sound safety copy as the way back, unless reportFailure is false
// (the caller tells of it). 0 or the error's number.
int RepairWithReport(const QString& path, bool reportFailure = true);

// Where a ".bak" holding records a repair lost is kept.
QString SafetyCopyKeptAtRepairPath(const QString& databasePath);

} // namespace kv
