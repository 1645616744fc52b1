/*
 * Checks what closing the database leaves behind in the file and in memory, with a shell that
 * records the calls made to the user interface. Closing an open file is expected to write the
 * settings, wipe the key material, disable the database controls and show the start screen; with
 * nothing open the file's bytes stay as they were. If rows the opening needs are gone, the close
 * must report the damage once, leave the file alone and still end the session. Further tests cover
 * which controls follow the open state and how repeated rows are purged.
 */
#include "storage/CloseDatabase.h"

#include "KeyedDatabaseFixture.h"
#include "platform/DateTime.h"
#include "storage/UserSettings.h"

#include <algorithm>

using namespace kv;
using namespace kvtest;

namespace {

using CloseDatabaseTest = KeyedDatabaseTest;

// The controls that EnableDatabaseUi switches together; mnuViewShowPrivate is left out because
// that call does not touch it. Tests look entries up with at(), which throws for a control that
// was not set, so an untouched one fails too.
const std::vector<DatabaseControl> kFirstColumn = {
    DatabaseControl::optSection,
    DatabaseControl::mnuFileCloseDB,
    DatabaseControl::mnuFileCloseSection,
    DatabaseControl::mnuEdit,
    DatabaseControl::mnuView,
    DatabaseControl::mnuToolsBackup,
    DatabaseControl::mnuToolsDbUtilitiesRepairCompact,
    DatabaseControl::mnuToolsPreferences,
    DatabaseControl::Lock,
    DatabaseControl::Find};

// Adds a section row with the given fT1 (Null when nullopt) and returns its key.
std::int64_t AddSectionRow(int section, const std::optional<ByteString>& t1)
{
    Recordset rs = Session().CurrentDatabase.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
    rs.AddNew();
    rs.SetValue("fSec", section);
    // Leaving the field unset keeps it Null, which the purge test needs as a case apart from an
    // empty value.
    if (t1)
        rs.SetValue("fT1", *t1);
    const std::int64_t pk = rs.Value("fPK").AsInteger();
    rs.Update();
    return pk;
}

// Keys come back in ascending order, so a test has to sort its own list of several keys before
// comparing.
std::vector<std::int64_t> SectionKeys(int section)
{
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT fPK FROM tt WHERE fSec=? ORDER BY fPK"), dbOpenSnapshot, {section});
    std::vector<std::int64_t> keys;
    for (; !rs.Eof(); rs.MoveNext())
        keys.push_back(rs.Value("fPK").AsInteger());
    return keys;
}

} // namespace

TEST_F(CloseDatabaseTest, CloseSavesWipesTheKeysAndShowsTheStartScreen)
{
    const QString path = NewFile();
    OpenCurrentDatabase();
    Session().ShowPrivate = true;
    Session().UserSettings.IdleMinutes = 12;
    const QByteArray before = FileBytes(path);

    EXPECT_EQ(CloseDatabase(), 0);
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_FALSE(Session().CurrentDatabase.IsOpen());
    EXPECT_NE(FileBytes(path), before) << "information and settings written";
    for (DatabaseControl control : kFirstColumn)
        EXPECT_FALSE(shell.enabled.at(control)) << static_cast<int>(control);
    EXPECT_EQ(shell.log, (QStringList{QStringLiteral("close-focused"), QStringLiteral("section:0"),
                                      QStringLiteral("start:   No database open|")}));
    // With a copy of the file, any one of these would open it; the tools that reopen without a
    // new login keep a copy of their own.
    EXPECT_TRUE(Session().PassphraseHash256.empty());
    EXPECT_TRUE(Session().CurrentUser.Verifier.empty());
    EXPECT_TRUE(Session().CurrentUser.SealedKey.empty());

    // What the close stored comes back at the next opening.
    ResetStorageSession();
    // The session was emptied first, so the value 12 can only come from the file. The keys are
    // gone as well, so the passphrase has to unlock the file before it is opened and the settings
    // are read.
    ASSERT_EQ(UnlockDatabase(path, passphrase), 0);
    OpenCurrentDatabase();
    ASSERT_EQ(LoadUserSettings(), 0);
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 12);
    EXPECT_EQ(Session().DatabaseInfo.LastOpened, MakeDateTime(Today()));
}

TEST_F(CloseDatabaseTest, CloseWithNoDatabaseOpenWritesNothing)
{
    const QString path = NewFile();
    const QByteArray before = FileBytes(path);
    ASSERT_FALSE(Session().DatabaseOpen);
    // The wipe, the start screen and the disabled controls are expected here too, so a caller need
    // not check first whether a database is open.
    EXPECT_EQ(CloseDatabase(), 0);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_EQ(shell.log.last(), QStringLiteral("start:   No database open|"));
    EXPECT_FALSE(shell.enabled.at(DatabaseControl::Find));
}

// Rows an opening needs, gone while the file was open, are damage: the close names it as the
// login would, writes nothing more into the file, ends no program and still closes.
TEST_F(CloseDatabaseTest, OpeningRecordsGoneWhileOpenAreNamedAndTheCloseFinishes)
{
    struct Case {
        const char* name;
        const char* removal;
        const char* named;
    };
    // The second case keeps the user row but adds 1000 to its key, so a search by section still
    // finds it while the key the session remembers does not; hence a message of its own.
    const Case cases[] = {
        {"user row removed", "DELETE * FROM tt WHERE fSec=2", "it holds no user record"},
        {"user row moved", "UPDATE tt SET fPK=fPK+1000 WHERE fSec=2",
         "your user record is no longer where this session found it"},
        {"key records removed", "DELETE * FROM tt WHERE fSec=1 And fSub<3",
         "its key records are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStorageSession();
        shell.messages.clear();
        shell.shutdowns = 0;
        const QString path = NewFile(QString::fromLatin1(c.name) + QStringLiteral(".kvn"));
        OpenCurrentDatabase();
        // This row stands for a saved record: it is written before the damage and must still be
        // there after the close, as the message promises.
        ExecuteOn(path, QStringLiteral("INSERT INTO tt (fSec, fSub) VALUES (13, 0)"));
        ExecuteOn(path, QString::fromLatin1(c.removal));
        // Taken after the removal, so a difference found later comes from the close and not from
        // the damage.
        const QByteArray damaged = FileBytes(path);
        int nested = -1;
        shell.duringShutdown = [&] { nested = CloseDatabase(); };

        // An error code does not mean that the session stays open: the keys, the flag and the
        // database handle are checked below as after an ordinary close.
        EXPECT_NE(CloseDatabase(), 0);
        EXPECT_EQ(shell.shutdowns, 0);
        ASSERT_EQ(shell.messages.size(), 1U);
        const QString text = shell.messages.front().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("The database file is damaged: ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.named))) << text.toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("every record you saved before the damage was found is in it")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Fatal Error"))) << text.toStdString();
        EXPECT_FALSE(MasterKeyLoaded());
        EXPECT_FALSE(Session().DatabaseOpen);
        EXPECT_FALSE(Session().CurrentDatabase.IsOpen());
        EXPECT_EQ(FileBytes(path), damaged) << "nothing more is written into a damaged file";
        Database db = DBEngine::OpenDatabase(path, true);
        EXPECT_FALSE(
            db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=13"), dbOpenSnapshot)
                .Eof());
    }
}

TEST_F(CloseDatabaseTest, DatabaseUiFollowsTheOpenStateAndShowPrivate)
{
    for (bool showPrivate : {false, true}) {
        Session().ShowPrivate = showPrivate;
        EnableDatabaseUi(true);
        // Lock is the exception: it needs both an open database and ShowPrivate.
        for (DatabaseControl control : kFirstColumn)
            EXPECT_EQ(shell.enabled.at(control),
                      control == DatabaseControl::Lock ? showPrivate : true);
        EXPECT_EQ(shell.enabled.count(DatabaseControl::mnuViewShowPrivate), 0u);
        EnableDatabaseUi(false);
        for (DatabaseControl control : kFirstColumn)
            EXPECT_FALSE(shell.enabled.at(control));
    }
}

TEST_F(CloseDatabaseTest, LockAndFindLeaveTheBudgetsOwnControlsAlone)
{
    Session().ShowPrivate = true;
    Session().CurrentSection = 14;
    // False disables Lock, Find and mnuEdit, but mnuViewShowPrivate comes out enabled here, so it
    // does not follow the argument.
    EnableLockAndFind(false);
    EXPECT_FALSE(shell.enabled.at(DatabaseControl::Lock));
    EXPECT_TRUE(shell.enabled.at(DatabaseControl::mnuViewShowPrivate));
    EXPECT_FALSE(shell.enabled.at(DatabaseControl::Find));
    EXPECT_FALSE(shell.enabled.at(DatabaseControl::mnuEdit));
    EXPECT_EQ(shell.enabled.count(DatabaseControl::optSection), 0u);

    // Cleared so that the counts of 0 below show what the second call leaves alone, not what the
    // first one had set.
    shell.enabled.clear();
    Session().CurrentSection = 17;
    EnableLockAndFind(true);
    EXPECT_EQ(shell.enabled.count(DatabaseControl::Lock), 0u);
    EXPECT_EQ(shell.enabled.count(DatabaseControl::mnuViewShowPrivate), 0u);
    EXPECT_TRUE(shell.enabled.at(DatabaseControl::Find));
    EXPECT_TRUE(shell.enabled.at(DatabaseControl::mnuToolsPreferences));
}

TEST_F(CloseDatabaseTest, PurgeKeepsTheFirstOfEachRepeatedValue)
{
    NewFile();
    OpenCurrentDatabase();
    const ByteString same = "same encrypted text";
    const std::vector<std::int64_t> three = {AddSectionRow(14, same), AddSectionRow(14, same),
                                             AddSectionRow(14, same)};
    const std::int64_t other = AddSectionRow(14, ByteString("other"));
    // The same value in another section is no duplicate, because values are compared within one
    // section.
    const std::int64_t inBudget = AddSectionRow(17, same);
    // Two Nulls, or two empty values, do not count as repeats of each other, so both pairs have to
    // survive.
    std::vector<std::int64_t> nulls = {AddSectionRow(15, std::nullopt),
                                       AddSectionRow(15, std::nullopt)};
    std::vector<std::int64_t> empties = {AddSectionRow(16, ByteString()),
                                         AddSectionRow(16, ByteString())};
    // Rows with fSec up to 10 include the key records, the user row and the category catalogues;
    // the purge must leave their number unchanged.
    const std::int64_t systemRows = CountRows(Session().DbPath, QStringLiteral("fSec<=10"));

    ASSERT_EQ(PurgeDuplicateRows(), 0);
    const std::vector<std::int64_t> memos = SectionKeys(14);
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_TRUE(std::find(memos.begin(), memos.end(), other) != memos.end());
    // Of the three, the first in the engine's order (fPK order) stays.
    const std::int64_t first = *std::min_element(three.begin(), three.end());
    EXPECT_TRUE(std::find(memos.begin(), memos.end(), first) != memos.end());
    EXPECT_EQ(SectionKeys(17), std::vector<std::int64_t>{inBudget});
    std::sort(nulls.begin(), nulls.end());
    std::sort(empties.begin(), empties.end());
    EXPECT_EQ(SectionKeys(15), nulls);
    EXPECT_EQ(SectionKeys(16), empties);
    EXPECT_EQ(CountRows(Session().DbPath, QStringLiteral("fSec<=10")), systemRows);
}

TEST_F(CloseDatabaseTest, PurgeOfAFileWithoutSectionRowsChangesNothing)
{
    const QString path = NewFile();
    OpenCurrentDatabase();
    const QByteArray before = FileBytes(path);
    EXPECT_EQ(PurgeDuplicateRows(), 0);
    // Comparing bytes and not rows also catches a write that changes no record.
    EXPECT_EQ(FileBytes(path), before);
}
