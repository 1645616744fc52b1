#include "storage/KeptCopyList.h"

#include "DamagedFiles.h"
#include "KeyedDatabaseFixture.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

using namespace kv;
using namespace kvtest;

namespace {

constexpr int kMemoSection = 14;

class KeptCopyListTest : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        path = NewFile();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Adds a memo row to the file at file, added at the given time.
    static void AddMemo(const QString& file, const QDateTime& added)
    {
        ExecuteOn(file,
                  QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx, fD1) VALUES (?, 0, ?, ?)"),
                  {DbValue(kMemoSection), ByteString(40, 'm'), DbValue(ToOleDate(added))});
    }
    // The file's last write set to when.
    static void SetWritten(const QString& file, const QDateTime& when)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    static QStringList Names(const std::vector<KeptCopyDescription>& list)
    {
        QStringList names;
        for (const KeptCopyDescription& copy : list)
            names << QFileInfo(copy.Copy.Path).fileName();
        return names;
    }

    QString path;
    const QDateTime day = MakeDateTime(QDate(2026, 3, 2), QTime(9, 30));
};

} // namespace

// The list puts the copy with the newest data first, whatever the file's own time says: a file a
// restore replaced holding five memos, two of them newer, goes above a later-written one holding
// three older memos. Each copy tells what it holds and the time of its newest entry.
TEST_F(KeptCopyListTest, NewestDataFirstNotTheNewestFileTime)
{
    for (int i = 0; i < 3; ++i)
        AddMemo(path, day.addDays(i));
    const QString older = folder.file(QStringLiteral("data.kvb-6"));
    ASSERT_TRUE(QFile::copy(path, older));
    AddMemo(path, day.addDays(10));
    AddMemo(path, day.addDays(11));
    const QString newer = folder.file(QStringLiteral("data.kvb-5"));
    ASSERT_TRUE(QFile::copy(path, newer));
    // The file of older data was written last, as when a restore closes it later.
    SetWritten(newer, day.addDays(20));
    SetWritten(older, day.addDays(30));

    const std::vector<KeptCopyDescription> list = DescribeKeptCopies(path);
    ASSERT_EQ(Names(list),
              (QStringList{QStringLiteral("data.kvb-5"), QStringLiteral("data.kvb-6")}));
    EXPECT_EQ(list[0].NewestEntry, day.addDays(11));
    EXPECT_EQ(list[1].NewestEntry, day.addDays(2));
    EXPECT_EQ(list[0].Rows->at(kMemoSection), 5);
    EXPECT_EQ(list[1].Rows->at(kMemoSection), 3);
    EXPECT_EQ(KeptCopyContents(list[0], true), QStringLiteral("5 records (Memo: 5)"));
    EXPECT_EQ(KeptCopyContents(list[1], true), QStringLiteral("3 records (Memo: 3)"));

    // The tips tell the two apart by what they hold and by their newest entry.
    const QString tip5 = KeptCopyTip(list[0]);
    const QString tip6 = KeptCopyTip(list[1]);
    EXPECT_NE(tip5, tip6);
    for (const QString& part :
         {QDir::toNativeSeparators(newer), QStringLiteral("A database file a restore replaced."),
          QStringLiteral("Holds 5 records (Memo: 5) and "),
          QStringLiteral("Newest entry inside: ") +
              QLocale().toString(day.addDays(11), QLocale::ShortFormat),
          QStringLiteral("Size: ")})
        EXPECT_TRUE(tip5.contains(part)) << part.toStdString() << "\nin\n" << tip5.toStdString();
}

// A copy that does not read as a database (damaged, or cut off on its way) is listed all the
// same, with its size and its file's time, and "contents unknown"; each kind reads apart.
TEST_F(KeptCopyListTest, CopiesThatDoNotReadAreListedWithTheirSizeAndTime)
{
    struct Case {
        const char* name;
        KeptCopyKind kind;
    };
    const Case cases[] = {
        {"data.kvn.damaged", KeptCopyKind::DamagedFile},
        {"data.kvn.placing.writing", KeptCopyKind::PlacingLeftover},
        {"data.kvr", KeptCopyKind::RestoreLeftover},
    };
    QStringList tips;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.file(QLatin1String(c.name));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3000, 'x'));
        }
        SetWritten(file, day);
        const KeptCopyDescription copy = DescribeKeptCopy({file, c.kind, day, 3000});
        EXPECT_FALSE(copy.Rows);
        EXPECT_FALSE(copy.NewestEntry.isValid());
        EXPECT_EQ(copy.DataTime(), day);
        EXPECT_EQ(KeptCopyContents(copy, true), QStringLiteral("contents unknown (damaged)"));
        const QString tip = KeptCopyTip(copy);
        EXPECT_TRUE(tip.contains(QStringLiteral("Contents unknown"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QLocale().formattedDataSize(3000))) << tip.toStdString();
        tips << tip.section(QLatin1Char('\n'), 1, 1);
    }
    tips.removeDuplicates();
    EXPECT_EQ(tips.size(), 3) << "each kind has words of its own";
    EXPECT_EQ(DescribeKeptCopies(path).size(), 3U);
}

// At the number the program keeps of a kind, a step that adds one asks whether the oldest may go:
// the question names it, its time and what it holds, No is the default and keeps it, and only Yes
// deletes, the oldest alone. Below that number nothing is asked.
TEST_F(KeptCopyListTest, TheOldestOfAKindGoesOnlyOnTheUsersYes)
{
    const int limit = KeptCopyLimit(KeptCopyKind::ChangedFile);
    ASSERT_EQ(limit, 3);
    const QString names[] = {QStringLiteral("data.kvn.changed-3"),
                             QStringLiteral("data.kvn.changed"),
                             QStringLiteral("data.kvn.changed-2")};
    // The oldest data is in the file written last.
    for (int i = 0; i < 3; ++i) {
        AddMemo(path, day.addDays(i));
        ASSERT_TRUE(QFile::copy(path, folder.file(names[i])));
        SetWritten(folder.file(names[i]), day.addDays(10 - i));
    }
    const QString oldest = folder.file(names[0]);
    ASSERT_EQ(KeptCopiesOfKind(path, KeptCopyKind::ChangedFile).size(), 3U);

    // Below the number: no question.
    QFile::rename(folder.file(names[2]), folder.file(QStringLiteral("aside")));
    EXPECT_FALSE(OfferToDeleteOldestKeptCopy(path, KeptCopyKind::ChangedFile));
    EXPECT_TRUE(shell.messages.empty());
    QFile::rename(folder.file(QStringLiteral("aside")), folder.file(names[2]));

    // No, and every way out that answers No, keeps all three.
    shell.answers = {MessageAnswer::No};
    EXPECT_FALSE(OfferToDeleteOldestKeptCopy(path, KeptCopyKind::ChangedFile));
    ASSERT_EQ(shell.messages.size(), 1U);
    const QString question = shell.messages[0].text;
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo);
    ASSERT_EQ(shell.defaultButtons.size(), 1U);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    for (const QString& part :
         {QStringLiteral("already keeps 3 changed files"),
          QStringLiteral("The oldest of them is\n") + QDir::toNativeSeparators(oldest),
          QStringLiteral("newest entry inside of ") + QLocale().toString(day, QLocale::ShortFormat),
          QStringLiteral("It holds 1 record (Memo: 1)"), QStringLiteral("Delete it?")})
        EXPECT_TRUE(question.contains(part)) << part.toStdString() << "\nin\n"
                                             << question.toStdString();
    EXPECT_TRUE(QFileInfo::exists(oldest));
    EXPECT_EQ(KeptCopiesOfKind(path, KeptCopyKind::ChangedFile).size(), 3U);

    shell.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(OfferToDeleteOldestKeptCopy(path, KeptCopyKind::ChangedFile));
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_TRUE(QFileInfo::exists(folder.file(names[1])));
    EXPECT_TRUE(QFileInfo::exists(folder.file(names[2])));
    EXPECT_TRUE(QFileInfo::exists(path));

    // Kinds a step replaces by name, or the next start settles, are never asked about.
    for (KeptCopyKind kind : {KeptCopyKind::SafetyCopy, KeptCopyKind::BeforeChange,
                              KeptCopyKind::PlacingLeftover, KeptCopyKind::RestoreLeftover})
        EXPECT_EQ(KeptCopyLimit(kind), 0);
}

// A damaged copy whose rows all read (its index broken) goes back through a repair of its own
// copy: the file to restore passes the check and holds every row; the kept copy stays as it is.
TEST_F(KeptCopyListTest, ADamagedCopyWithABrokenIndexIsPreparedForTheRestore)
{
    for (int i = 0; i < 4; ++i)
        AddMemo(path, day.addDays(i));
    const QString damaged = folder.file(QStringLiteral("data.kvn.damaged"));
    ASSERT_TRUE(QFile::copy(path, damaged));
    RedeclareIndex(damaged, "fSec", "fSec + 100");
    ASSERT_TRUE(DBEngine::CheckDatabase(damaged)) << "the fixture is damaged";
    const QByteArray before = FileBytes(damaged);
    const QString expanded = folder.file(QStringLiteral("data.kvr"));

    const PreparedKeptCopy prepared =
        PrepareKeptCopyForRestore(damaged, expanded, Session().PassphraseHash256.View());
    ASSERT_EQ(prepared.Code, 0);
    EXPECT_TRUE(prepared.Note.contains(QStringLiteral("holds 4 records (Memo: 4)")))
        << prepared.Note.toStdString();
    EXPECT_FALSE(DBEngine::CheckDatabase(expanded));
    EXPECT_EQ(FileBytes(damaged), before);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("data.kvr*")}, QDir::Files),
              QStringList{QStringLiteral("data.kvr")});

    // A copy that does not read at all leaves nothing behind.
    QFile::remove(expanded);
    const QString garbage = folder.file(QStringLiteral("data.kvn.damaged-2"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'z'));
    }
    EXPECT_NE(PrepareKeptCopyForRestore(garbage, expanded, {}).Code, 0);
    EXPECT_FALSE(QFileInfo::exists(expanded));
}

// A step that would fill the disk says so before it writes, naming what it needs and what is
// free; with room, or a size the disk cannot be asked about, nothing is said.
TEST_F(KeptCopyListTest, AStepThatWouldFillTheDiskSaysSoFirst)
{
    const qint64 mib = qint64{1} << 20;
    const QString full = NotEnoughSpaceText(folder.path(), 5 * mib, 2 * mib);
    for (const QString& part :
         {QStringLiteral("not enough free space"), QDir::toNativeSeparators(folder.path()),
          QStringLiteral("needs about ") + QLocale().formattedDataSize(6 * mib),
          QLocale().formattedDataSize(2 * mib) + QStringLiteral(" are free"),
          QStringLiteral("Nothing has been written")})
        EXPECT_TRUE(full.contains(part)) << part.toStdString() << "\nin\n" << full.toStdString();
    EXPECT_TRUE(NotEnoughSpaceText(folder.path(), 5 * mib, 7 * mib).isEmpty());
    // The real disk: no test folder holds an exabyte, and every one holds a byte.
    EXPECT_FALSE(NotEnoughSpaceText(folder.path(), qint64{1} << 60).isEmpty());
    EXPECT_TRUE(NotEnoughSpaceText(folder.path(), 1).isEmpty());
}
