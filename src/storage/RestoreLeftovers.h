#pragma once
// A restore puts the replaced database under a second name ("<name>.kvb.new") before the
// restored file takes its place, and renames that second name to "<name>.kvb" afterwards. A
// restore cut off in between leaves the second name behind; the next opening of the database
// finishes or undoes that restore.
#include <QString>

namespace kv {

// Finishes or undoes, for the database at databasePath, every restore that left its second
// name behind, and tells the user which. By the files there:
// - the second name holds what the database file holds (a second link to it, or a whole or
//   partial copy of it): the restored file never took the database's place; the second name
//   goes, and the database stays as it was (undone);
// - it holds another file: the restored file took the database's place, and the second name
//   holds the database it replaced; it becomes "<name>.kvb" (finished);
// - there is no database file: the second name is the database; it is put back (undone).
void SettleInterruptedRestore(const QString& databasePath);

// Finishes or undoes a copy's placing in the file's place (PutSafetyCopyInPlace) that was cut
// off, and tells the user which, naming the files. By the files there:
// - the whole copy waits beside the file (PlacingPath): the file was kept under its kept name
//   first (or is kept now), so the copy takes the path's name (finished);
// - only a part of the copy ("<PlacingPath>.writing"), or none: the file is still in its
//   place, and so is the kept copy the part was read from; the part goes, and so does the
//   second name the file had been given (undone).
// Where the folder has no links, the file was kept as a whole copy: a kept name with the
// file's very bytes counts as its second name where the placing left a trace of itself (the
// copy, its part, or the file's journal moved beside the kept name); without a trace such a
// copy stays, listed with the others.
// Nothing that may be the only copy of something is removed.
void SettleInterruptedPlacing(const QString& databasePath);

// Removes what keeping the file at databasePath under a second name (DBEngine::KeepFileAs,
// MoveToFreeName) left where the folder has no links and the step was cut off: the part of a
// whole copy ("<kept name>.writing"), whose file is still at its own name, and an empty file
// at a kept name, which only took that name for a rename that never came. Nothing holding a
// byte of anything is removed but such a part.
void SettleInterruptedKeeping(const QString& databasePath);

// Every leftover of an interrupted step on the file at databasePath, settled as the three above
// say; the start of every opening runs it before anything reads or writes the file.
void SettleInterruptedSteps(const QString& databasePath);

} // namespace kv
