#pragma once
// The storage core's program-wide state, gathered in one place. Later parts of the core add
// the logged-in user, the settings and the passphrase state here.
#include "platform/Dao.h"

#include <QString>

namespace kv {

struct StorageSession {
    Database CurrentDatabase;  // the open database every section reads and writes through
    QString DbPath;            // full path of the open database file
    bool DatabaseOpen = false; // whether a database is open
    bool ShowPrivate = false;  // private records are shown in every list
};

// The one session of the running program.
StorageSession& Session();

} // namespace kv
