#pragma once
#include "platform/Dao.h"

#include <QString>

namespace kvbench {

// Prints the search's figures over every budget row of the open file db (lent to the session
// for the search and handed back): needle is looked for as the search window looks for it;
// each side runs runs times and their medians are compared; searchFirst times the search before
// the fill in each run.
void PrintSearchFigures(kv::Database& db, const QString& needle, int cores, int runs = 3,
                        bool searchFirst = false);

} // namespace kvbench
