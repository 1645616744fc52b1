// A restore cut off between putting the restored file in place and giving the replaced one its
// ".kvb" name: the next opening finishes or undoes it, from the files it finds, and says which;
// the file an earlier restore replaced stays either way.
#include "storage/RestoreLeftovers.h"

#include "KeyedDatabaseFixture.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SoundFiles.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

// Named: the tests of this folder are built as one unit.
namespace restoreleftovers {

// Writes through an existing file instead of replacing it: if the path is one of two hard links,
// both names show the new bytes. A failed ASSERT here leaves only this helper, not the test that
// called it.
void Put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Undone leaves the file that was at the path, Finished leaves the incoming one there and keeps
// the former beside it, and PutBack returns the database to a path that had no file.
enum class Outcome { Undone, Finished, PutBack };

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class RestoreLeftovers : public KeyedDatabaseTest {};

} // namespace restoreleftovers

using namespace restoreleftovers;

TEST_F(RestoreLeftovers, ARestoreCutOffIsFinishedOrUndoneAtTheNextOpening)
{
    const QString oldPath = NewFile(QStringLiteral("old.kvn"));
    // The extra row makes this file differ from the restored one, so that comparing bytes tells
    // which of the two ended up at the path.
    ExecuteOn(oldPath, QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 1, ?)"),
              {ByteString(300, 'o')});
    const QByteArray database = FileBytes(oldPath);
    const QByteArray restored = FileBytes(NewFile(QStringLiteral("restored.kvn")));
    ASSERT_NE(database, restored);
    // Not a database at all: it is only compared byte for byte, so a step that changed or replaced
    // it would show.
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
             // Written before the link is made, since both names then stand for one file and share
             // these bytes.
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
             // Half a copy is worth nothing, but the whole database is still at the path, so
             // undoing loses no data.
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
             // Here the second name holds the only copy of the former database in this folder
             // pattern, so the opening has to keep it under a lasting name rather than clear it
             // away as a leftover.
             Put(path, restored);
             Put(second, database);
         },
         Outcome::Finished},
        {"the restored file in place, the second name numbered",
         [&] {
             Put(path, restored);
             // The number stands after ".new", as when that name was already taken; the opening
             // must find this form as well.
             Put(second + QStringLiteral("-2"), database);
         },
         Outcome::Finished},
        {"no database file at all", [&] { Put(second, database); }, Outcome::PutBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case and its openings left, numbered names included. The source
        // files old.kvn and restored.kvn do not match the pattern, and their bytes are already in
        // memory.
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("data.*")}))
            QFile::remove(folder.file(name));
        // Takes the plain ".kvb" name in each case, so a finished restore has to pick another name
        // for the file it keeps.
        Put(replaced, older);
        c.leave();
        shell.messages.clear();
        ResetStorageSession();
        Session().DbPath = path;

        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
        // Must stop the test when it fails, because the next line reads the first message.
        ASSERT_EQ(shell.messages.size(), 1u);
        const QString told = shell.messages[0].text;
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path))) << told.toStdString();
        // The trailing star also covers the numbered leftovers such as "data.kvb.new-2".
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("data.kvb.new*")}), QStringList());
        switch (c.outcome) {
        // Both end with the former database at the path and the same wording; they differ in where
        // it was found, at the path itself or under the second name.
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
            // The full stop after the name makes sure the message gives exactly this name and not
            // a longer one that begins with it.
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

// A copy put in a file's place and cut off: the next opening finishes it when the copy was
// whole, or undoes it, names the files either way, and never removes what may be the only copy
// of something: the changed file, the copy, or a kept file of an earlier step.
TEST_F(RestoreLeftovers, APlacingCutOffIsFinishedOrUndoneAtTheNextOpening)
{
    const QString changedPath = NewFile(QStringLiteral("changed.kvn"));
    // As above, one added row keeps the changed file and the copy apart in byte comparisons.
    ExecuteOn(changedPath, QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 1, ?)"),
              {ByteString(300, 'c')});
    const QByteArray changed = FileBytes(changedPath);
    const QByteArray copy = FileBytes(NewFile(QStringLiteral("copy.kvn")));
    ASSERT_NE(changed, copy);
    const QByteArray earlier("a changed file an earlier placing kept");

    const QString path = folder.file(QStringLiteral("data.kvn"));
    const QString placing = PlacingPath(path);
    const QString keptAs = path + QStringLiteral(".changed");
    // Makes a hard link, so both names lead to one file and no bytes are copied. The ASSERT inside
    // ends only the lambda.
    const auto link = [](const QString& from, const QString& to) {
        ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()),
                  0);
    };
    const struct {
        const char* name;
        std::function<void()> leave;
        Outcome outcome;
        // Empty in two situations: the placing is undone, or there was no file at the path that
        // had to be moved aside.
        QString kept; // where the message says the changed file is kept (Finished)
    } cases[] = {
        {"the file kept under a second name, the copy whole beside it",
         [&] {
             Put(path, changed);
             // The changed file is reachable by a second name before anything replaces it, so
             // putting the copy at the path cannot lose it.
             link(path, keptAs);
             Put(placing, copy);
         },
         Outcome::Finished, keptAs},
        {"the file kept under a numbered second name, the copy whole beside it",
         [&] {
             Put(path, changed);
             // The plain name is taken by an earlier kept file, so the link gets "-2", and the
             // message must name that one.
             Put(keptAs, earlier);
             link(path, keptAs + QStringLiteral("-2"));
             Put(placing, copy);
         },
         Outcome::Finished, keptAs + QStringLiteral("-2")},
        {"the copy whole beside a file with no second name (an earlier version's order)",
         [&] {
             // Only the path leads to the changed file here, so finishing has to give it the kept
             // name before the copy takes its place.
             Put(path, changed);
             Put(placing, copy);
         },
         Outcome::Finished, keptAs},
        {"no file at the path, the copy whole",
         [&] {
             // The changed file already has its kept name and the path is free, so the copy only
             // needs to move in.
             Put(keptAs, changed);
             Put(placing, copy);
         },
         Outcome::Finished, QString()},
        {"the file kept under a second name, a part of the copy beside it",
         [&] {
             Put(path, changed);
             link(path, keptAs);
             // The ".writing" ending marks a copy still being written, which sets this half apart
             // from a whole copy under the plain placing name.
             Put(placing + QStringLiteral(".writing"), copy.left(copy.size() / 2));
         },
         Outcome::Undone, QString()},
        {"the file kept under a second name, nothing of the copy yet",
         [&] {
             Put(path, changed);
             link(path, keptAs);
         },
         Outcome::Undone, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("data.*")}))
            QFile::remove(folder.file(name));
        // Holds the same bytes as the copy being placed and must survive both outcomes, whatever
        // happens to the placing file.
        Put(SafetyCopy::BackupPath(path), copy);
        c.leave();
        shell.messages.clear();
        ResetStorageSession();
        Session().DbPath = path;

        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
        ASSERT_EQ(shell.messages.size(), 1u);
        const QString told = shell.messages[0].text;
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path))) << told.toStdString();
        // The pattern also matches "data.kvn.placing.writing", so a partial copy has to be gone
        // too.
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("data.kvn.placing*")}),
                  QStringList());
        EXPECT_EQ(FileBytes(SafetyCopy::BackupPath(path)), copy) << "the safety copy stays";
        if (c.outcome == Outcome::Finished) {
            EXPECT_TRUE(told.contains(QStringLiteral("has been finished"))) << told.toStdString();
            // With no file at the path there is nothing to keep; the changed file stays where
            // it was.
            if (!c.kept.isEmpty())
                EXPECT_TRUE(told.contains(QDir::toNativeSeparators(c.kept))) << told.toStdString();
            EXPECT_EQ(FileBytes(path), copy);
            // Where the message names no kept file, the changed one is still expected under the
            // plain kept name, where the case put it.
            EXPECT_EQ(FileBytes(c.kept.isEmpty() ? keptAs : c.kept), changed);
            EXPECT_FALSE(IsRemembered(path)) << "the copy is checked whole at its opening";
        } else {
            EXPECT_TRUE(told.contains(QStringLiteral("has been undone"))) << told.toStdString();
            EXPECT_EQ(FileBytes(path), changed);
            // In the undone cases this name is a hard link to the file at the path, so removing it
            // takes away a name and no data.
            EXPECT_FALSE(QFileInfo::exists(keptAs)) << "the second name of the same file goes";
        }
        // Among the cases, only the one with the numbered name sets up a "-2" file, and there the
        // plain name holds the earlier bytes.
        if (QFileInfo::exists(keptAs + QStringLiteral("-2")))
            EXPECT_EQ(FileBytes(keptAs), earlier) << "an earlier step's kept file stays";

        // Settled once: the next opening finds nothing left to do.
        shell.messages.clear();
        // Opens the same path without resetting the session, on the files as the first opening
        // left them.
        EXPECT_EQ(TryOpenDatabaseFile(Session().DbPath), 0);
        EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
    }
}
