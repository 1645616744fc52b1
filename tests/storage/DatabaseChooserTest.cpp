// Test-opening a chosen file before the passphrase: damaged, truncated, locked, missing and
// foreign files, the repair offer and the open dialog.
#include "storage/DatabaseChooser.h"

#include "DamagedFiles.h"
#include "KeyedDatabaseFixture.h"
#include "platform/SystemLock.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseOpening.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Another program holding the file under an exclusive lock for the object's lifetime: the
// sqlite3 command-line program when there is one, else a connection of SQLite's own that the
// engine layer does not know.
class LockedByAnotherProgram {
public:
    explicit LockedByAnotherProgram(const QString& path)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (!program.isEmpty()) {
            process_.start(program, {path});
            if (process_.waitForStarted(10000)) {
                process_.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\n"
                               ".print locked\n");
                while (!output_.contains("locked") && process_.waitForReadyRead(10000))
                    output_ += process_.readAllStandardOutput();
                if (output_.contains("locked"))
                    return;
                process_.kill();
                process_.waitForFinished();
            }
        }
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    ~LockedByAnotherProgram()
    {
        if (raw_) {
            sqlite3_exec(raw_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(raw_);
        }
        if (process_.state() != QProcess::NotRunning) {
            process_.write("ROLLBACK;\n.quit\n");
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000))
                process_.kill();
        }
    }

private:
    QProcess process_;
    QByteArray output_;
    sqlite3* raw_ = nullptr;
};

// A new SQLite file of another program, made by SQLite itself.
void RawSqlOnNewFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

class DatabaseChooser : public KeyedDatabaseTest {
protected:
    QStringList FilesIn() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST_F(DatabaseChooser, HealthyMissingAndEmptyPaths)
{
    const QString path = NewFile();
    Session().DbPath = path;
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
    EXPECT_EQ(Session().DbPath, path);

    Session().DbPath = folder.file(QStringLiteral("missing.kvn"));
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), DaoErr::FileNotFound);
    EXPECT_TRUE(Session().DbPath.isEmpty());
    EXPECT_EQ(TryOpenDatabaseFile(QString()), -1);
    EXPECT_TRUE(shell.messages.empty());
}

// Files that plainly are no database of this program (words, a bare header, nothing, one byte,
// another program's database with a table of the same name) are named as such in an OK box,
// with nothing offered; a file that may be a damaged one of ours (cut short, a header of an
// unknown schema format) gets the damaged-file question, which asks. Each stays as it was, and
// nothing is refused as an engine or fatal error of a later step.
TEST_F(DatabaseChooser, FilesThatAreNotOursAreNamedAndOnlyDamagedOnesAreOfferedTheRepair)
{
    const QByteArray healthy = FileBytes(NewFile());
    QByteArray unknownFormat = healthy;
    unknownFormat[47] = 9; // the schema format number of the header, 1 to 4
    const QString foreign = folder.file(QStringLiteral("foreign.kvn"));
    RawSqlOnNewFile(foreign, "CREATE TABLE tt (id INTEGER PRIMARY KEY, name TEXT);"
                             "INSERT INTO tt (name) VALUES ('a row of another program');");
    const QString notOurs = QStringLiteral("\ncannot be opened as a Kelvane database. ");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* problem; // nothing: the damaged-file question
    } cases[] = {
        {"words.kvn", QByteArray("a letter to the bank, not a database").repeated(40),
         "The file is not a database at all."},
        {"header.kvn", healthy.left(60), "The file is too short to be a database: 60 bytes."},
        {"empty.kvn", QByteArray(), "The file is too short to be a database: 0 bytes."},
        {"one-byte.kvn", QByteArray(1, 'x'), "The file is too short to be a database: 1 byte."},
        {"foreign.kvn", FileBytes(foreign),
         "The file is a database of another program, not a Kelvane database."},
        {"half.kvn", healthy.left(healthy.size() / 2), nullptr},
        {"format9.kvn", unknownFormat, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QLatin1String(c.name));
        WriteBytes(path, c.bytes);
        shell.messages.clear();
        shell.answers = {MessageAnswer::No};
        Session().DbPath = path;
        const int code = TryOpenDatabaseFile(Session().DbPath);
        ASSERT_EQ(shell.messages.size(), 1u);
        const RecordedMessage& told = shell.messages[0];
        EXPECT_EQ(told.icon, MessageIcon::Exclamation);
        if (c.problem) {
            EXPECT_EQ(code, NotThisProgramsFileCode);
            EXPECT_EQ(told.buttons, MessageButtons::Ok);
            EXPECT_EQ(told.text, NotThisProgramsDatabaseText(path, QString::fromUtf8(c.problem)));
            EXPECT_TRUE(told.text.startsWith(QStringLiteral("The file\n") +
                                             QDir::toNativeSeparators(path) + notOurs +
                                             QString::fromUtf8(c.problem)))
                << told.text.toStdString();
            EXPECT_FALSE(told.text.contains(GetMessageText(46)));
        } else {
            EXPECT_EQ(code, DaoErr::NotADatabase);
            EXPECT_EQ(told.buttons, MessageButtons::YesNo);
            EXPECT_TRUE(told.text.startsWith(QDir::toNativeSeparators(path) + "\n\n"))
                << told.text.toStdString();
            EXPECT_TRUE(told.text.endsWith(QStringLiteral("\n\n") + DamagedFileQuestionEnd()));
        }
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_TRUE(Session().DbPath.isEmpty());
        EXPECT_EQ(FileBytes(path), c.bytes);
    }
}

// A file of ours that something wrote over, with its sound safety copy beside it: not refused
// as no database of ours, but offered that copy.
TEST_F(DatabaseChooser, AFileWrittenOverBesideItsSoundSafetyCopyIsOfferedTheCopy)
{
    const QString path = NewFile();
    ASSERT_TRUE(QFile::copy(path, path + QStringLiteral(".bak")));
    const QByteArray words = QByteArray("written over by another program\n").repeated(100);
    WriteBytes(path, words);
    Session().DbPath = path;
    shell.answers = {MessageAnswer::No, MessageAnswer::No};
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), DaoErr::NotADatabase);
    ASSERT_GE(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.contains(QDir::toNativeSeparators(path + ".bak")))
        << shell.messages[0].text.toStdString();
    EXPECT_EQ(FileBytes(path), words);
}

TEST_F(DatabaseChooser, DamagedFileIsReportedAs3049AndRepaired)
{
    const QString path = NewFile();
    const int root = IndexRootPage(path);
    ASSERT_GT(root, 1);
    QByteArray bytes = FileBytes(path);
    const int pageSize = 4096;
    ASSERT_GE(bytes.size(), root * pageSize);
    for (int i = 0; i < pageSize; ++i)
        bytes[(root - 1) * pageSize + i] = static_cast<char>((i * 37 + 11) & 0xff);
    WriteBytes(path, bytes);
    ResetStorageSession();

    // No: reported, nothing changed.
    Session().DbPath = path;
    shell.answers = {MessageAnswer::No};
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), DaoErr::NotADatabase);
    EXPECT_EQ(FileBytes(path), bytes);

    // Yes: repaired with the hourglass, then it opens and unlocks.
    Session().DbPath = path;
    shell.answers = {MessageAnswer::Yes};
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
    EXPECT_EQ(Session().DbPath, path);
    // Both questions, then the repair's report.
    EXPECT_EQ(shell.messages.size(), 3u);
    EXPECT_TRUE(shell.log.contains(QStringLiteral("pointer:busy")));
    EXPECT_EQ(FileBytes(path + QStringLiteral(".damaged")), bytes);
    shell.entries = {passphrase};
    EXPECT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(Session().DatabaseOpen);
}

// Damage the test-open cannot see, or a file opened without one (a restore): the opening meets
// it and asks the same question, writes nothing, and keeps the older safety copy.
TEST_F(DatabaseChooser, DamageMetWhileOpeningGetsTheDamagedFileQuestion)
{
    const QString pristinePath = NewFile(QStringLiteral("pristine.kvn"));
    Database made = DBEngine::OpenDatabase(pristinePath);
    for (int i = 0; i < 60; ++i)
        made.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (17, 1, ?)"),
                     {ByteString(200, static_cast<char>('a' + i % 26))});
    made.Close();
    const QByteArray pristine = FileBytes(pristinePath);
    QFile::remove(pristinePath);
    const QString path = folder.file(QStringLiteral("data.kvn"));
    const QString bak = path + QStringLiteral(".bak");

    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        // Found by the engine when the opening's connection checks every page.
        {"an index page zeroed",
         [&] {
             QByteArray bytes = pristine;
             const qsizetype root = IndexRootPage(path);
             bytes.replace((root - 1) * 4096, 4096, QByteArray(4096, '\0'));
             WriteBytes(path, bytes);
         }},
        // Sound pages: the login finds no user row that the passphrase opens.
        {"the indexes of fSec and fSub swapped", [&] { SwapIndexes(path, "fSec", "fSub"); }},
        // Sound pages: the information record's lookup meets a row that is not there.
        {"the information record gone from the table only",
         [&] { DeleteBehindTheIndexes(path, "fSec=1 AND fSub=3"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : FilesIn())
            QFile::remove(folder.file(name));
        WriteBytes(path, pristine);
        c.damage();
        WriteBytes(bak, QByteArray("the copy of an earlier opening"));
        const QByteArray damaged = FileBytes(path);

        // No: refused with the question, nothing written.
        ResetStorageSession();
        shell.messages.clear();
        Session().DbPath = path;
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        EXPECT_EQ(OpenDatabaseChecked(), DaoErr::NotADatabase);
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_TRUE(
            shell.messages[0].text.endsWith(QStringLiteral("\n\n") + DamagedFileQuestionEnd()));
        EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(shell.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_TRUE(Session().DbPath.isEmpty());
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_EQ(FileBytes(path), damaged);
        EXPECT_EQ(FileBytes(bak), QByteArray("the copy of an earlier opening"));
        EXPECT_EQ(FilesIn(),
                  (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.bak")}));

        // Yes: repaired, the passphrase asked again, opened whole.
        ResetStorageSession();
        shell.messages.clear();
        Session().DbPath = path;
        shell.entries = {passphrase, passphrase};
        shell.answers = {MessageAnswer::Yes};
        EXPECT_EQ(OpenDatabaseChecked(), 0);
        // The question, then the repair's report (the ".bak" there is no sound copy).
        ASSERT_EQ(shell.messages.size(), 2u);
        EXPECT_TRUE(shell.messages[1].text.contains(QStringLiteral("60 records (Budget: 60)")))
            << shell.messages[1].text.toStdString();
        EXPECT_TRUE(Session().DatabaseOpen);
        EXPECT_EQ(FileBytes(path + QStringLiteral(".damaged")), damaged);
        EXPECT_EQ(CountRows(path, QStringLiteral("fSec=17")), 60);
        EXPECT_FALSE(DBEngine::CheckDatabase(path).has_value());
        CloseDatabase();
    }
}

TEST_F(DatabaseChooser, WhatCannotBeRepairedEndsWithTheRepairsError)
{
    // The first page of a database of ours and nothing after it: damaged past repair.
    const QByteArray head = FileBytes(NewFile()).left(4096);
    const QString path = folder.file(QStringLiteral("head.kvn"));
    WriteBytes(path, head);
    Session().DbPath = path;
    shell.answers = {MessageAnswer::Yes};
    EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), DaoErr::NotADatabase);
    EXPECT_TRUE(Session().DbPath.isEmpty());
    EXPECT_EQ(FileBytes(path), head);
    // The question, then the repair's failure, which says there is no copy to go back to.
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_TRUE(shell.messages[0].text.endsWith(DamagedFileQuestionEnd()));
    EXPECT_TRUE(shell.messages[1].text.contains(QStringLiteral("no sound safety copy")));
}

TEST_F(DatabaseChooser, LockedFileIsReportedWithItsPathAndKept)
{
    const QString path = NewFile();
    ResetStorageSession();
    const QByteArray before = FileBytes(path);
    {
        LockedByAnotherProgram lock(path);
        Session().DbPath = path;
        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), DaoErr::Locked);
        EXPECT_EQ(Session().DbPath, path);
        EXPECT_EQ(shell.messageTexts(),
                  QStringList{path + QStringLiteral("\n\n") + DaoErrorText(DaoErr::Locked)});

        // Chosen in the open dialog: the lock message, then message 51.
        shell.messages.clear();
        shell.fileAnswer = path;
        EXPECT_EQ(OpenDatabaseDialog(), DaoErr::Locked);
        EXPECT_EQ(shell.messageTexts(),
                  (QStringList{path + QStringLiteral("\n\n") + DaoErrorText(DaoErr::Locked),
                               GetMessageText(51)}));
        EXPECT_EQ(Session().DbPath, path);
    }
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(DatabaseChooser, OpenDialog)
{
    const QString path = NewFile();
    ResetStorageSession();

    Session().DbPath = path;
    EXPECT_EQ(OpenDatabaseDialog(), FileDialogCancelledCode);
    EXPECT_TRUE(Session().DbPath.isEmpty());
    EXPECT_TRUE(shell.messages.empty());
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    const FileDialogRequest& request = shell.fileDialogs.front();
    EXPECT_FALSE(request.Save);
    EXPECT_TRUE(request.FileMustExist);
    EXPECT_EQ(request.Title, QStringLiteral("Open KVN Velmora"));
    EXPECT_EQ(request.Filter, QStringLiteral("Kelvane KVN (*.kvn)|*.kvn|All Files (*.*)|*.*"));

    shell.fileAnswer = path;
    EXPECT_EQ(OpenDatabaseDialog(), 0);
    EXPECT_EQ(Session().DbPath, path);

    shell.fileAnswer = folder.file(QStringLiteral("gone.kvn"));
    EXPECT_EQ(OpenDatabaseDialog(), DaoErr::FileNotFound);
    EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(51)});
    EXPECT_TRUE(Session().DbPath.isEmpty());
}

namespace {

// A file system without locks for the life of the object, as a share mounted without them.
int NoLocks(int, int)
{
    errno = ENOLCK;
    return -1;
}
struct NoLocksHere {
    NoLocksHere() { SetLockCallForTests(&NoLocks); }
    ~NoLocksHere() { SetLockCallForTests(nullptr); }
};

} // namespace

// Where the file cannot be locked, nothing keeps a second program out of it: the test-open, or an
// opening that had none (a restored file), says so before the passphrase and asks, No being the
// default. No leaves the file unopened and untouched; Yes opens it, and asks no more for it.
TEST_F(DatabaseChooser, AFileThatCannotBeLockedIsAskedAboutAndNotOpenedByDefault)
{
    const QString tested = NewFile(QStringLiteral("tested.kvn"));
    const QString restored = NewFile(QStringLiteral("restored.kvn"));
    ResetStorageSession();
    const NoLocksHere noLocks;
    const auto expectTheQuestion = [&](const QString& path) {
        ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
        const QString& text = shell.messages[0].text;
        EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_TRUE(text.startsWith(QStringLiteral("The database file\n") + path +
                                    QStringLiteral("\ncannot be locked")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Open it all the same?")));
        ASSERT_EQ(shell.defaultButtons.size(), 1u);
        EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    };

    for (const QString& path : {tested, restored}) {
        const bool testOpen = path == tested;
        SCOPED_TRACE(testOpen ? "test-open" : "opening without one");
        const QByteArray before = FileBytes(path);
        shell.messages.clear();
        shell.defaultButtons.clear();
        shell.dialogs.clear();
        Session().DbPath = path;
        shell.answers = {MessageAnswer::No};
        EXPECT_EQ(testOpen ? TryOpenDatabaseFile(Session().DbPath) : OpenDatabaseChecked(),
                  DaoErr::CannotLock);
        expectTheQuestion(path);
        EXPECT_TRUE(shell.dialogs.empty()) << "asked before the passphrase";
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_EQ(FileBytes(path), before);

        shell.messages.clear();
        shell.defaultButtons.clear();
        Session().DbPath = path;
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {passphrase};
        if (testOpen) {
            EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
        }
        EXPECT_EQ(OpenDatabaseChecked(), 0);
        expectTheQuestion(path);
        EXPECT_TRUE(Session().DatabaseOpen);
        CloseDatabase();
    }
}

// Something at the database path that is no file (a named pipe, a folder) is refused at once,
// with a message that names it; nothing opens it: the open of a named pipe waits for a writer
// for ever. Should anything wait on the pipe all the same, a writer comes after a bound and the
// test fails instead of hanging.
TEST_F(DatabaseChooser, WhatIsNoFileAtThePathIsRefusedAtOnceAndNamed)
{
    const QString pipe = folder.file(QStringLiteral("pipe.kvn"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString dir = folder.file(QStringLiteral("folder.kvn"));
    ASSERT_TRUE(QDir().mkpath(dir));

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> waitedOn{false};
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            return;
        waitedOn = true;
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });

    const struct {
        QString path;
        QString kind;
    } cases[] = {{pipe, QStringLiteral("a named pipe (FIFO)")}, {dir, QStringLiteral("a folder")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        shell.messages.clear();
        Session().DbPath = c.path;
        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), DaoErr::CannotOpen);
        EXPECT_TRUE(Session().DbPath.isEmpty());
        ASSERT_EQ(shell.messages.size(), 1u) << shell.messageTexts().join("\n").toStdString();
        EXPECT_TRUE(shell.messages[0].text.startsWith(
            QStringLiteral("The database path\n") + QDir::toNativeSeparators(c.path) +
            QStringLiteral("\nis ") + c.kind + QStringLiteral(", not a file.")))
            << shell.messages[0].text.toStdString();
        EXPECT_EQ(DBEngine::NotARegularFile(c.path), c.kind);
    }
    // Every other way the program opens or looks at a database path refuses it as well.
    EXPECT_FALSE(DBEngine::HeldByAnotherProgram(pipe));
    EXPECT_FALSE(DBEngine::LockUnavailable(pipe).has_value());
    for (const bool readOnly : {true, false}) {
        try {
            DBEngine::OpenDatabase(pipe, readOnly);
            ADD_FAILURE() << "opened";
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), DaoErr::CannotOpen);
            EXPECT_TRUE(e.description().contains(pipe)) << e.description().toStdString();
        }
    }
    EXPECT_THROW(DBEngine::FingerprintFile(pipe), DaoError);
    EXPECT_FALSE(DBEngine::NotARegularFile(folder.file(QStringLiteral("none.kvn"))).has_value());

    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    rescue.join();
    EXPECT_FALSE(waitedOn) << "something opened the pipe and waited on it";
}
