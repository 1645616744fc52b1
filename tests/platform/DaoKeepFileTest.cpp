// A file kept under a second name, and a file given a name no file has, on folders as file
// systems have them: with hard links, without (FAT, exFAT, many shares), and without a rename
// that refuses to replace either (some shares). Each run is a child traced at the calls that
// change files, whose log shows the folder's sync.
#include "DaoFixture.h"
#include "support/KillPoints.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

using namespace kv;
using namespace kvtest;

namespace {

constexpr Refused kEveryFolder[] = {Refused::Nothing, Refused::Links, Refused::LinksAndNoReplace};

ino_t InodeAt(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QStringList NamesInFolder(const TempFolder& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class DaoKeepFile : public ::testing::TestWithParam<Refused> {};

INSTANTIATE_TEST_SUITE_P(, DaoKeepFile, ::testing::ValuesIn(kEveryFolder),
                         [](const auto& info) { return RefusedName(info.param); });

} // namespace

// The kept name holds the file's bytes after the file is replaced, reaches the disk (the folder
// synced at once after the name is given), keeps the file's time of last change, and leaves
// nothing else behind; where the folder has links it is the same file, else a whole copy.
TEST_P(DaoKeepFile, TheKeptNameHoldsTheFileAndIsSyncedAtOnce)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("data.kvn"));
    const QString kept = dir.file(QStringLiteral("data.kvn.changed"));
    // Larger than one read of the copy, so that the copy goes round its loop.
    QByteArray bytes(3 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    WriteFile(path, bytes);
    const QDateTime written(QDate(2009, 3, 14), QTime(15, 9, 26), Qt::UTC);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }

    const std::optional<KilledRun> run = RunWhereRefused({GetParam(), dir.path()}, [&] {
        try {
            DBEngine::KeepFileAs(path, kept);
        } catch (const DaoError&) {
            return 1;
        }
        // What a step does next: another file takes the path's name.
        WriteFile(path + QStringLiteral(".new"), QByteArray("the copy put in place"));
        return std::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                           QFile::encodeName(path).constData()) == 0
                   ? 0
                   : 2;
    });
    if (!run)
        GTEST_SKIP() << "the child cannot be traced here";
    ASSERT_EQ(run->ExitCode, 0);
    EXPECT_EQ(FileBytes(kept), bytes);
    EXPECT_EQ(FileBytes(path), QByteArray("the copy put in place"));
    EXPECT_EQ(QFileInfo(kept).lastModified().toUTC(), written);
    EXPECT_EQ(NamesInFolder(dir),
              (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.changed")}));
    const std::optional<QString> unsynced =
        NameNotSyncedAtOnce(run->Log, [&](const QString& file) { return file == kept; });
    EXPECT_FALSE(unsynced) << "the folder is not synced at once after " << unsynced->toStdString();
    bool named = false;
    bool linked = false;
    for (const FileCall& call : run->Log) {
        named = named || (call.File == kept && !call.Call.startsWith(QLatin1String("open")));
        linked = linked || (call.File == kept && call.Call.startsWith(QLatin1String("link")));
    }
    EXPECT_TRUE(named) << "the kept name was never given by a rename or a link";
    EXPECT_EQ(linked, GetParam() == Refused::Nothing) << "a link where the folder has none";
}

// The second name is a link where links exist: no byte is copied.
TEST(DaoKeepFileLinks, WhereTheFolderHasLinksTheKeptNameIsTheSameFile)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("data.kvn"));
    const QString kept = dir.file(QStringLiteral("data.kvn.damaged"));
    WriteFile(path, QByteArray(5000, 'x'));
    DBEngine::KeepFileAs(path, kept);
    EXPECT_EQ(InodeAt(kept), InodeAt(path));
}

// No file that has the name is ever replaced: a file there stays as it was and the step says
// which names and why; nothing is left beside them.
TEST_P(DaoKeepFile, ANameThatIsTakenIsNeverReplaced)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("data.kvn"));
    const QString kept = dir.file(QStringLiteral("data.kvn.changed"));
    const QString other = dir.file(QStringLiteral("other"));
    const std::optional<KilledRun> run = RunWhereRefused({GetParam(), dir.path()}, [&] {
        WriteFile(path, QByteArray("the file"));
        WriteFile(kept, QByteArray("kept before"));
        WriteFile(other, QByteArray("another file"));
        try {
            DBEngine::KeepFileAs(path, kept);
            return 1;
        } catch (const DaoError& e) {
            if (!e.description().contains(QDir::toNativeSeparators(path)) ||
                !e.description().contains(QDir::toNativeSeparators(kept)) ||
                !e.description().contains(SystemErrorText(EEXIST)))
                return 2;
        }
        if (DBEngine::RenameWithoutReplacing(other, kept) || errno != EEXIST)
            return 3;
        return 0;
    });
    if (!run)
        GTEST_SKIP() << "the child cannot be traced here";
    EXPECT_EQ(run->ExitCode, 0);
    EXPECT_EQ(FileBytes(kept), QByteArray("kept before"));
    EXPECT_EQ(FileBytes(path), QByteArray("the file"));
    EXPECT_EQ(FileBytes(other), QByteArray("another file"));
    EXPECT_EQ(NamesInFolder(dir),
              (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.changed"),
                           QStringLiteral("other")}));
}

// A rename to a free name moves the file whole, on every folder.
TEST_P(DaoKeepFile, ARenameToAFreeNameMovesTheFile)
{
    TempFolder dir;
    const QString from = dir.file(QStringLiteral("data.kvn.bak"));
    const QString to = dir.file(QStringLiteral("data.kvn.bak-sound"));
    const std::optional<KilledRun> run = RunWhereRefused({GetParam(), dir.path()}, [&] {
        WriteFile(from, QByteArray("the copy"));
        return DBEngine::RenameWithoutReplacing(from, to) ? 0 : errno;
    });
    if (!run)
        GTEST_SKIP() << "the child cannot be traced here";
    EXPECT_EQ(run->ExitCode, 0);
    EXPECT_EQ(NamesInFolder(dir), QStringList{QStringLiteral("data.kvn.bak-sound")});
    EXPECT_EQ(FileBytes(to), QByteArray("the copy"));
}

// Without links the kept file is a copy that needs room: on a disk without room for it and for
// what the step writes next, none is made, and the failure names both files and the cause.
TEST(DaoKeepFileWithoutLinks, ACopyWithoutRoomIsNotMadeAndTheFailureSaysWhy)
{
    TempFolder outside;
    const QString small = outside.file(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    constexpr qint64 kFile = 256 << 10;
    const std::optional<int> outcome = OnSmallDisk(small, 768 << 10, [&] {
        if (!RefuseInThisProcess(Refused::Links))
            return 90;
        const QString path = small + QStringLiteral("/data.kvn");
        const QString kept = small + QStringLiteral("/data.kvn.changed");
        WriteFile(path, QByteArray(kFile, 'd'));
        // Room for the copy alone, not for the copy and as much again.
        try {
            DBEngine::KeepFileAs(path, kept, kFile);
            return 1;
        } catch (const DaoError& e) {
            if (e.number() != DaoErr::DiskFull)
                return 2;
            if (!e.description().contains(path) || !e.description().contains(kept) ||
                !e.description().contains(SystemErrorText(ENOSPC)))
                return 3;
        }
        if (QDir(small).entryList(QDir::Files | QDir::Hidden) != QStringList{"data.kvn"})
            return 4;
        // With the room it needs, the copy is made.
        DBEngine::KeepFileAs(path, kept);
        return FileBytes(kept) == FileBytes(path) ? 0 : 5;
    });
    if (!outcome)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*outcome, 0);
}
