// A restore cut off between putting the restored file in place and giving the replaced one its
// ".kvb" name: the next opening finishes or undoes it, from the files it finds, and says which;
// the file an earlier restore replaced stays either way.
#include "storage/RestoreLeftovers.h"

#include "KeyedDatabaseFixture.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseMaintenance.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

// Named: the tests of this folder are built as one unit.
namespace restoreleftovers {

void Put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

enum class Outcome { Undone, Finished, PutBack };

class RestoreLeftovers : public KeyedDatabaseTest {};

} // namespace restoreleftovers

using namespace restoreleftovers;

TEST_F(RestoreLeftovers, ARestoreCutOffIsFinishedOrUndoneAtTheNextOpening)
{
    const QString oldPath = NewFile(QStringLiteral("old.kvn"));
    ExecuteOn(oldPath, QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 1, ?)"),
              {ByteString(300, 'o')});
    const QByteArray database = FileBytes(oldPath);
    const QByteArray restored = FileBytes(NewFile(QStringLiteral("restored.kvn")));
    ASSERT_NE(database, restored);
    const QByteArray older("the database an earlier restore replaced");

    const QString path = folder.file(QStringLiteral("data.kvn"));
    const QString replaced = ReplacedDatabasePath(path);
    const QString second = replaced + QStringLiteral(".new");
    const struct {
        const char* name;
        std::function<void()> leave;
        Outcome outcome;
    } cases[] = {
        {"a second link to the database, the restored file not yet in place",
         [&] {
             Put(path, database);
             ASSERT_EQ(
                 ::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()),
                 0);
             Put(ExpandedBackupPath(path), restored);
         },
         Outcome::Undone},
        {"a copy of the database cut off on its way",
         [&] {
             Put(path, database);
             Put(second, database.left(database.size() / 2));
             Put(ExpandedBackupPath(path), restored);
         },
         Outcome::Undone},
        {"a whole copy of the database, the restored file not yet in place",
         [&] {
             Put(path, database);
             Put(second, database);
         },
         Outcome::Undone},
        {"the restored file in place",
         [&] {
             Put(path, restored);
             Put(second, database);
         },
         Outcome::Finished},
        {"the restored file in place, the second name numbered",
         [&] {
             Put(path, restored);
             Put(second + QStringLiteral("-2"), database);
         },
         Outcome::Finished},
        {"no database file at all", [&] { Put(second, database); }, Outcome::PutBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("data.*")}))
            QFile::remove(folder.file(name));
        Put(replaced, older);
        c.leave();
        shell.messages.clear();
        ResetStorageSession();
        Session().DbPath = path;

        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
        ASSERT_EQ(shell.messages.size(), 1u);
        const QString told = shell.messages[0].text;
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path))) << told.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("data.kvb.new*")}), QStringList());
        switch (c.outcome) {
        case Outcome::Undone:
        case Outcome::PutBack:
            EXPECT_TRUE(told.contains(QStringLiteral("has been undone"))) << told.toStdString();
            EXPECT_EQ(FileBytes(path), database);
            EXPECT_EQ(FileBytes(replaced), older);
            break;
        case Outcome::Finished: {
            // Kept beside the file an earlier restore replaced, never in its place.
            const QString kept = replaced + QStringLiteral("-2");
            EXPECT_TRUE(told.contains(QStringLiteral("has been finished"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(kept) + QLatin1Char('.')))
                << told.toStdString();
            EXPECT_EQ(FileBytes(path), restored);
            EXPECT_EQ(FileBytes(kept), database);
            EXPECT_EQ(FileBytes(replaced), older);
            break;
        }
        }

        // Settled once: the next opening finds nothing left to do.
        shell.messages.clear();
        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
        EXPECT_TRUE(shell.messages.empty());
    }
}
