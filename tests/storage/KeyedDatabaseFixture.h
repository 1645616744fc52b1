#pragma once
// Database files with keys, for the tests of everything that needs a keyed file before the open
// and create flows exist: a file made as a creation makes it (file, key records, first user,
// information row), and an existing one unlocked as an opening does.
#include "ScriptedShell.h"
#include "platform/Dao.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseInfo.h"
#include "storage/FieldCodec.h"
#include "storage/Hashes.h"
#include "storage/KeyRecords.h"
#include "storage/OpenFileDamage.h"
#include "storage/Session.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

namespace kvtest {

// The session as at program start: nothing open, no user, no secrets, the program not ending.
inline void ResetStorageSession()
{
    kv::StorageSession& s = kv::Session();
    s.CurrentDatabase.Close();
    kv::EndOpenFileDamage();
    kv::WipeOpeningSecrets();
    s.DbPath.clear();
    s.DatabaseOpen = false;
    s.LastUserName.clear();
    s.CurrentUser = kv::CurrentUserValues();
    s.UserOptions = kv::UserOptionsValues();
    s.UserSettings = kv::UserSettingsValues();
    s.ShowPrivate = false;
    s.OpenAttempts = 0;
    s.CreateAtDefaultPath = false;
    s.DatabaseInfo = kv::DatabaseInfoValues();
    s.UserFieldLabels = {};
    s.CurrentSection = 0;
    s.ProgramEnding = false;
    s.Closing = false;
    s.SoundMarkSetAside.clear();
}

// Both hashes of a passphrase, as an accepted entry leaves them.
inline void SetPassphrase(const QString& passphrase)
{
    kv::Session().PassphraseHash256.Assign(kv::HashString256(passphrase));
    kv::Session().PassphraseHash160.Assign(kv::HashString160(passphrase));
}

// A new keyed file at path, as a creation makes it: the file, its key records and first user
// "Admin", and its information row. The session keeps what the creation leaves (DbPath, the key
// material, CurrentUser, both hashes); no database is open. 0, or the failing step's code.
inline int CreateKeyedDatabase(const QString& path, const QString& passphrase)
{
    kv::Session().DbPath = path;
    SetPassphrase(passphrase);
    if (const int code = kv::CreateDatabaseFile(path))
        return code;
    if (const int code = kv::InitDatabaseKeys())
        return code;
    kv::Session().DatabaseInfo = kv::NewDatabaseInfo();
    return kv::SaveDatabaseInfo();
}

// Unlocks the file at path with the passphrase, as an opening does up to the information
// record. 0, or the failing step's code.
inline int UnlockDatabase(const QString& path, const QString& passphrase)
{
    kv::Session().DbPath = path;
    SetPassphrase(passphrase);
    if (const int code = kv::OpenAndUnlock())
        return code;
    return kv::LoadDatabaseInfo();
}

// The open state the sections see: CurrentDatabase on DbPath and DatabaseOpen set.
inline void OpenCurrentDatabase()
{
    kv::StorageSession& s = kv::Session();
    s.CurrentDatabase = kv::DBEngine::OpenDatabase(s.DbPath);
    s.DatabaseOpen = true;
}

// Writes through SQLite itself, around the engine, as damage from outside would.
inline void RawExecute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Runs a statement on the file at path through a connection of its own.
inline void ExecuteOn(const QString& path, const QString& sql, const kv::DbParams& params = {})
{
    kv::Database db = kv::DBEngine::OpenDatabase(path);
    db.Execute(sql, params);
    db.Close();
}

// The names of the indexes of tt in the file at path.
inline QStringList IndexesOf(const QString& path)
{
    kv::Database db = kv::DBEngine::OpenDatabase(path, true);
    const kv::TableDef table = db.GetTableDef(QStringLiteral("tt"));
    QStringList names;
    for (const kv::IndexDef& index : table.Indexes())
        names << index.Name;
    return names;
}

// The number of rows of tt that meet the condition.
inline std::int64_t CountRows(const QString& path, const QString& where,
                              const kv::DbParams& params = {})
{
    kv::Database db = kv::DBEngine::OpenDatabase(path);
    kv::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE ") + where,
                                        kv::dbOpenSnapshot, params);
    return rs.RecordCount();
}

// A session reset around every test, with a scripted shell installed and a folder for files.
class KeyedDatabaseTest : public testing::Test {
protected:
    KeyedDatabaseTest() { ResetStorageSession(); }
    ~KeyedDatabaseTest() override { ResetStorageSession(); }

    QString NewFile(const QString& name = QStringLiteral("data.kvn"))
    {
        const QString path = folder.file(name);
        EXPECT_EQ(CreateKeyedDatabase(path, passphrase), 0);
        return path;
    }

    const QString passphrase = QStringLiteral("Correct horse 9");
    TempFolder folder;
    ScriptedShell shell;
};

} // namespace kvtest
