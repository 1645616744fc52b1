// A database file open in this program is refused to every other program that opens it through
// the engine, whatever session or folder that program started from; the refusal ends with the
// program that held the file, however it ended.
#include "DaoFixture.h"
#include "platform/SystemLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

namespace {

// The second process: opens the file through the engine, as another running Kelvane has it
// open ("read" for the read-only open of a test-open), says so, and holds it until its input
// ends or a time has passed.
int HoldDatabase(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return 2;
    try {
        Database held = DBEngine::OpenDatabase(arguments[0], arguments[1] == QLatin1String("read"));
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char byte = 0;
        while (::poll(&input, 1, 120000) > 0 && ::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    } catch (const DaoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
const ChildRegistration kHolder("hold-database", &HoldDatabase);

// This test program's second process holding the file through the engine; Started() false when
// it could not get that far.
class HeldByTheProgramElsewhere {
public:
    HeldByTheProgramElsewhere(const QString& path, const char* mode)
    {
        process_.start(QCoreApplication::applicationFilePath(),
                       ChildArguments("hold-database", {path, QLatin1String(mode)}));
        if (!process_.waitForStarted(20000))
            return;
        QByteArray said;
        while (!said.contains("held") && process_.waitForReadyRead(60000))
            said += process_.readAllStandardOutput();
        started_ = said.contains("held");
    }
    ~HeldByTheProgramElsewhere() { Kill(); }
    HeldByTheProgramElsewhere(const HeldByTheProgramElsewhere&) = delete;
    HeldByTheProgramElsewhere& operator=(const HeldByTheProgramElsewhere&) = delete;

    bool Started() const { return started_; }
    QByteArray Errors() { return process_.readAllStandardError(); }
    void Kill()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(20000);
        }
    }

private:
    QProcess process_;
    bool started_ = false;
};

// A file system without locks, for the life of the object: every lock call fails as a share
// mounted without them fails.
int NoLocks(int, int)
{
    errno = ENOLCK;
    return -1;
}
struct NoLocksHere {
    NoLocksHere() { SetLockCallForTests(&NoLocks); }
    ~NoLocksHere() { SetLockCallForTests(nullptr); }
};

// Another process holding the system's lock on the file, as another instance holds it while it
// has the file open; empty when the lock tool is missing. The shell opens the file, the lock
// tool locks that open file and ends, and the shell becomes the sleeping holder: once it is
// killed no other process shares the open file, so the lock is gone when it is. (A lock tool
// that forks its command shares the open file with the child until the child closes it, which a
// loaded machine may leave for later.)
class OtherProcessHolding {
public:
    explicit OtherProcessHolding(const QString& path)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("flock"));
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        if (tool.isEmpty() || shell.isEmpty())
            return;
        process_.start(shell, {QStringLiteral("-c"),
                               QStringLiteral("exec 9<>\"$1\" && \"$2\" -x 9 && exec sleep 120"),
                               QStringLiteral("sh"), path, tool});
        if (!process_.waitForStarted(10000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!DBEngine::HeldByAnotherProgram(path) && waited.elapsed() < 10000)
            QThread::msleep(10);
        started_ = DBEngine::HeldByAnotherProgram(path);
    }
    ~OtherProcessHolding() { Kill(); }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;

    bool Started() const { return started_; }
    // The holder dies without letting go of anything itself.
    void Kill()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

private:
    QProcess process_;
    bool started_ = false;
};

} // namespace

TEST(DaoFileLock, AFileOpenInAnotherProgramIsRefusedUntilThatProgramIsGone)
{
    TempFolder dir;
    const QString path = dir.file("shared.kvn");
    {
        Database db = NewSampleDatabase(path);
        AddRow(db, 14, 1, "a row");
    }
    const QByteArray before = FileBytes(path);
    EXPECT_FALSE(DBEngine::HeldByAnotherProgram(path));

    OtherProcessHolding other(path);
    if (!other.Started())
        GTEST_SKIP() << "no lock tool to stand for another program";
    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path), DaoErr::Locked);
    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path, true), DaoErr::Locked);
    EXPECT_DAO_ERROR(DBEngine::OpenDatabaseUnchecked(path), DaoErr::Locked);
    EXPECT_EQ(FileBytes(path), before);

    // Killed, it leaves nothing behind that would keep the file from being opened. The lock
    // tool the shell started shares the shell's handle and may still be ending as the shell is
    // gone, so the lock is given a bounded while to go with it.
    other.Kill();
    QElapsedTimer released;
    released.start();
    while (DBEngine::HeldByAnotherProgram(path) && released.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_FALSE(DBEngine::HeldByAnotherProgram(path));
    Database db = DBEngine::OpenDatabase(path);
    EXPECT_TRUE(db.IsOpen());
}

TEST(DaoFileLock, TheProgramsOwnHandlesShareTheLockAndTheLastOneLetsGo)
{
    TempFolder dir;
    const QString path = dir.file("mine.kvn");
    NewSampleDatabase(path).Close();
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (tool.isEmpty())
        GTEST_SKIP() << "no lock tool to stand for another program";
    // Whether another process could take the file's lock now (exit 0) or finds it held (1).
    const auto otherCanLock = [&] {
        return QProcess::execute(tool, {QStringLiteral("-n"), QStringLiteral("-x"), path,
                                        QStringLiteral("true")}) == 0;
    };

    {
        Database writer = DBEngine::OpenDatabase(path);
        Database reader = DBEngine::OpenDatabase(path, true);
        Database unchecked = DBEngine::OpenDatabaseUnchecked(path);
        EXPECT_TRUE(writer.IsOpen() && reader.IsOpen() && unchecked.IsOpen());
        EXPECT_FALSE(DBEngine::HeldByAnotherProgram(path)) << "this program's own lock";
        EXPECT_FALSE(otherCanLock());
        writer.Close();
        unchecked.Close();
        EXPECT_FALSE(otherCanLock()) << "one handle still open";
    }
    EXPECT_TRUE(otherCanLock());
}

// Another running program holds the file through the engine's own open, read-write or the
// read-only test-open: every open here is refused until that program is gone. Two shared locks
// would let both programs in.
TEST(DaoFileLock, TheProgramsOwnOpenInAnotherProcessKeepsEveryOpenHereOut)
{
    TempFolder dir;
    const QString path = dir.file("shared.kvn");
    {
        Database db = NewSampleDatabase(path);
        AddRow(db, 14, 1, "a row");
    }
    const QByteArray before = FileBytes(path);
    for (const char* mode : {"write", "read"}) {
        SCOPED_TRACE(mode);
        HeldByTheProgramElsewhere other(path, mode);
        ASSERT_TRUE(other.Started()) << other.Errors().toStdString();
        EXPECT_TRUE(DBEngine::HeldByAnotherProgram(path));
        EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path), DaoErr::Locked);
        EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path, true), DaoErr::Locked);
        EXPECT_DAO_ERROR(DBEngine::OpenDatabaseUnchecked(path), DaoErr::Locked);
        EXPECT_FALSE(DBEngine::LockUnavailable(path).has_value());
        EXPECT_EQ(FileBytes(path), before);

        other.Kill();
        EXPECT_FALSE(DBEngine::HeldByAnotherProgram(path));
        Database db = DBEngine::OpenDatabase(path);
        EXPECT_TRUE(db.IsOpen());
    }
}

// Where the file system offers no locks, the engine says why and opens without one (the
// opening asks the user first); a file it can lock says nothing.
TEST(DaoFileLock, AFileSystemWithoutLocksIsNamedAndTheFileStillOpens)
{
    TempFolder dir;
    const QString path = dir.file("share.kvn");
    NewSampleDatabase(path).Close();
    EXPECT_FALSE(DBEngine::LockUnavailable(path).has_value());
    {
        const NoLocksHere noLocks;
        const std::optional<QString> reason = DBEngine::LockUnavailable(path);
        ASSERT_TRUE(reason.has_value());
        EXPECT_FALSE(reason->isEmpty());
        EXPECT_FALSE(DBEngine::HeldByAnotherProgram(path));
        Database db = DBEngine::OpenDatabase(path);
        EXPECT_TRUE(db.IsOpen());
        // Open here: it is not opened once more to ask, which would let go of the engine's
        // own locks on it.
        EXPECT_FALSE(DBEngine::LockUnavailable(path).has_value());
    }
}

// The lock itself: exclusive per open file, let go with it, and a file system's refusal told
// apart from another holder.
TEST(SystemLock, OneOpenFileHoldsTheLockAndARefusalIsNoHolder)
{
    TempFolder dir;
    const QString path = dir.file("lock");
    WriteFile(path, "x");
    const QByteArray name = QFile::encodeName(path);
    const int first = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    const int second = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(TryExclusiveLock(first), LockAnswer::Taken);
    EXPECT_EQ(TryExclusiveLock(second), LockAnswer::HeldElsewhere);
    // A shared lock would not keep a second holder of its own kind out either.
    EXPECT_NE(::flock(second, LOCK_SH | LOCK_NB), 0);
    ReleaseLock(first);
    {
        const NoLocksHere noLocks;
        QString reason;
        EXPECT_EQ(TryExclusiveLock(second, &reason), LockAnswer::Unsupported);
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_EQ(TryExclusiveLock(second), LockAnswer::Taken);
    ::close(first);
    ::close(second);
}
