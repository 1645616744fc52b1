// A database file open in this program is refused to every other program that opens it through
// the engine, whatever session or folder that program started from; the refusal ends with the
// program that held the file, however it ended.
#include "DaoFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

using namespace kv;
using namespace kvtest;

namespace {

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

    // Killed, it leaves nothing behind that would keep the file from being opened.
    other.Kill();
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
