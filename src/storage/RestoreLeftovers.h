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

} // namespace kv
