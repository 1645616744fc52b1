// Files that cannot be opened, or cannot be written once opened, are refused with a message that
// names what is wrong with them: never an engine error of a later step, a fatal error or the
// upgrade's bare "Database Conversion Error".
#include "KeyedDatabaseFixture.h"
#include "platform/Dao.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseOpening.h"
#include "storage/OpeningSteps.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

namespace {

void WriteRefusedBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void RefusalSqlOnNewFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

// What no message of a refusal may be made of: texts of the engine or of later steps that say
// nothing about the file.
void ExpectNoStrayText(const QString& text)
{
    for (const char* stray : {"Database Conversion Error", "Fatal Error", "Too few parameters",
                              "Item not found in this collection"})
        EXPECT_FALSE(text.contains(QLatin1String(stray))) << text.toStdString();
}

class OpeningRefusals : public KeyedDatabaseTest {
protected:
    ~OpeningRefusals() override { SetOpeningStepObserver(nullptr); }

    // The file closed and the session as a fresh start finds it.
    void StartAfresh(const QString& path)
    {
        CloseDatabase();
        ResetStorageSession();
        shell.messages.clear();
        Session().DbPath = path;
    }
};

} // namespace

// Each file is what the test-open at start or in the open dialog meets; the message names it.
TEST_F(OpeningRefusals, TheTestOpenNamesWhatIsWrongWithTheFile)
{
    const QString ours = NewFile();
    CloseDatabase();
    QByteArray newerVersion = FileBytes(ours);
    ASSERT_GT(newerVersion.size(), 100);
    newerVersion[18] = 3; // the header's file version for writing: 1 or 2 in every file made
    const QString people = folder.file(QStringLiteral("people.db"));
    RefusalSqlOnNewFile(people, "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
                                "INSERT INTO people (name) VALUES ('Ada');");
    const QString withTt = folder.file(QStringLiteral("tt.db"));
    RefusalSqlOnNewFile(withTt,
                        "CREATE TABLE tt (fPK INTEGER PRIMARY KEY, fSec INTEGER, note TEXT);"
                        "INSERT INTO tt (fSec, note) VALUES (3, 'not a key record');");

    const struct {
        const char* name;
        QByteArray bytes;
        const char* names; // what the message must say
    } cases[] = {
        {"one-byte.kvn", QByteArray(1, 'x'), "The file is too short to be a database: 1 byte."},
        {"another-program.kvn", FileBytes(people),
         "The file is a database of another program, not a Kelvane database."},
        {"another-program-tt.kvn", FileBytes(withTt),
         "The file is a database of another program, not a Kelvane database."},
        {"write-version-3.kvn", newerVersion,
         "The file's version is not supported: it was written in a database format (version 3) "
         "that Kelvane cannot change."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QLatin1String(c.name));
        WriteRefusedBytes(path, c.bytes);
        StartAfresh(path);
        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), NotThisProgramsFileCode);
        ASSERT_EQ(shell.messages.size(), 1u);
        // Named, with nothing offered.
        EXPECT_EQ(shell.messages[0].buttons, MessageButtons::Ok);
        const QString text = shell.messages[0].text;
        EXPECT_TRUE(text.contains(QLatin1String(c.names))) << text.toStdString();
        ExpectNoStrayText(text);
        EXPECT_TRUE(Session().DbPath.isEmpty());
        EXPECT_EQ(FileBytes(path), c.bytes);
    }
}

// Opened without the test-open (as a restored file is), a file of a version the engine cannot
// write still names its version when the upgrade's first write fails.
TEST_F(OpeningRefusals, AFileVersionTheEngineCannotWriteIsNamedAtTheUpgrade)
{
    const QString path = NewFile();
    CloseDatabase();
    QByteArray bytes = FileBytes(path);
    bytes[18] = 3;
    WriteRefusedBytes(path, bytes);
    StartAfresh(path);
    shell.entries = {passphrase};
    EXPECT_NE(OpenDatabaseChecked(), 0);
    EXPECT_FALSE(Session().DatabaseOpen);
    const QStringList texts = shell.messageTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("The file's version is not supported")))
        << texts.last().toStdString();
    ExpectNoStrayText(texts.join(QLatin1Char('\n')));
}

// Another program takes the file for writing while the opening runs: its upgrade cannot write
// and says why.
TEST_F(OpeningRefusals, AFileAnotherProgramIsWritingIsNamedAsInUse)
{
    const QString path = NewFile();
    StartAfresh(path);
    sqlite3* other = nullptr;
    SetOpeningStepObserver([&](const char* step) {
        if (other || std::string_view(step) != "information record")
            return;
        ASSERT_EQ(
            sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
    });
    shell.entries = {passphrase};
    const int code = OpenDatabaseChecked();
    SetOpeningStepObserver(nullptr);
    if (other) {
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
    }
    EXPECT_NE(code, 0);
    EXPECT_FALSE(Session().DatabaseOpen);
    const QStringList texts = shell.messageTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(
        QStringLiteral("The database file is in use by another program, which is writing to it:")))
        << texts.last().toStdString();
    EXPECT_TRUE(texts.last().contains(path));
    ExpectNoStrayText(texts.join(QLatin1Char('\n')));
}

// A database the user may read but not change: the file mounted read-only, or its folder (a
// read-only mount: even the system's administrator cannot write there). It opens with the word
// that changes cannot be saved, whether the program last closed it soundly or never saw it, and
// nothing is written to it. Each case runs in a child that sees the mount.
TEST_F(OpeningRefusals, AReadOnlyFileOrFolderOpensWithAWordThatChangesCannotBeSaved)
{
    constexpr int kCannotMount = 77;
    const struct {
        const char* name;
        bool folderReadOnly;
        bool closedSoundly;
    } cases[] = {
        {"a read-only folder", true, false},
        {"a read-only file the program closed soundly", false, true},
        {"a read-only file the program never opened", false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = folder.file(QStringLiteral("readonly%1").arg(index++));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString path = NewFile(QFileInfo(sub).fileName() + QStringLiteral("/data.kvn"));
        CloseDatabase();
        if (c.closedSoundly) {
            StartAfresh(path);
            shell.entries = {passphrase};
            ASSERT_EQ(OpenDatabaseChecked(), 0);
            CloseDatabase();
        }
        const QByteArray before = FileBytes(path);
        const QByteArray where = QFile::encodeName(c.folderReadOnly ? sub : path);
        // The file in a read-only folder is itself read-only to the system.
        const QString named =
            QStringLiteral("The database file\n") + path + QStringLiteral("\nis read-only");

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount("none", where.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                        nullptr) != 0)
                ::_exit(kCannotMount);
            StartAfresh(path);
            shell.entries = {passphrase};
            const int code = OpenDatabaseChecked();
            const QString text = shell.messageTexts().join(QLatin1Char('\n'));
            const bool told = code == 0 && Session().DatabaseOpen && text.contains(named) &&
                              text.contains(QStringLiteral("no change you make can be saved")) &&
                              !text.contains(QLatin1String("Database Conversion Error"));
            if (!told)
                fprintf(stderr, "code %d, messages: %s\n", code, qPrintable(text));
            CloseDatabase();
            ::_exit(told ? 0 : 1);
        }
        int status = 0;
        for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
            if (waited > 120000) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                FAIL() << "the opening did not end";
            }
            ::usleep(10000);
        }
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kCannotMount)
            GTEST_SKIP() << "no read-only mount can be made here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(FileBytes(path), before);
    }
}
