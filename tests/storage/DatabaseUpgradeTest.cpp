// The version check at opening: refusals, the safety copy, the schema steps, the conversion of
// files older than 2.4 and the stamps, on files built in the layouts of those versions.
#include "storage/DatabaseUpgrade.h"

#include "KeyedDatabaseFixture.h"
#include "OldFileBuilder.h"
#include "storage/Categories.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseOpening.h"
#include "storage/Pin.h"
#include "storage/RandomValues.h"
#include "storage/SectionHooks.h"
#include "storage/UserSettings.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

// Every column of one row that files before 2.4 have, for comparing a row before and after.
std::vector<DbValue> WholeRow(const QString& path, std::int32_t id)
{
    Database db = DBEngine::OpenDatabase(path);
    // The columns are named one by one because the upgrade adds new ones to the table. With SELECT
    // * the row read after the upgrade would have more values than the one read before, and the
    // two could not compare equal.
    Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT fPK, fEtx, fSec, fSub, fR2, fR3, fR4, fR5, fF1, fF2, fF3, fT1, "
                       "fT2, fT3, fG1, AE FROM tt WHERE fPK=?"),
        dbOpenSnapshot, {id});
    std::vector<DbValue> values;
    // An id that is not in the table gives an empty vector, since Eof is tested before any value
    // is read.
    for (int i = 0; !rs.Eof() && i < rs.FieldCount(); ++i)
        values.push_back(rs.Value(i));
    return values;
}

// The column names as the table definition lists them. The tests tell an upgraded file from an old
// one by their number, 21 against 17, or by looking for fT5.
QStringList ColumnsOf(const QString& path)
{
    Database db = DBEngine::OpenDatabase(path, true);
    QStringList names;
    const TableDef table = db.GetTableDef(QStringLiteral("tt"));
    for (const FieldDef& field : table.Fields())
        names << field.Name;
    return names;
}

// Writes through SQLite itself, around the engine.
void ExecuteOnExistingFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of silently making an empty
    // database. The assertion leaves only this helper, so the calling test still runs on.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // An expectation, not an assertion, so that the connection below is closed even when the
    // statement fails. An open handle could keep the file locked for the opening under test.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

// Builds files in old layouts, opens them with the real opening code and reads the result back.
// NewOldFile makes the file and sets userId, AddPre24Records fills it and sets noiseRow, and Open
// runs the upgrade. Catalogue and Decoded read through the session, so they need an Open that
// succeeded. The hook for default budget names is replaced by one that counts its calls and can be
// told to fail.
class DatabaseUpgrade : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        // The call is counted before the result is chosen, so a forced failure counts too. With
        // budgetNamesResult at 0 the list is really written; with any other value that code is
        // returned and nothing is written.
        InstallCreateDefaultBudgetNames([this](std::int32_t userId) {
            ++budgetNameWrites;
            return budgetNamesResult ? budgetNamesResult : WriteDefaultBudgetNames(userId);
        });
    }
    // The installed function holds a pointer to this fixture, so it must be gone before the
    // fixture is destroyed.
    void TearDown() override { InstallCreateDefaultBudgetNames(nullptr); }

    // The default budget list of a user, as the budget manager writes it.
    static int WriteDefaultBudgetNames(std::int32_t userId)
    {
        // The text starts with the user's id bytes and the byte 17, then holds three entries of
        // four fields: number, name, 1 and 0. The byte 255 stands between fields and between
        // entries. The first entry is thus 0, 255, "Budget 1", 255, 1, 255, 0, and another 255
        // leads on to the second; none follows the last.
        ByteString text = RecordIdBytes(userId);
        text += static_cast<char>(17);
        const char separator = static_cast<char>(255);
        for (int n = 0; n < 3; ++n) {
            if (n > 0)
                text += separator;
            text += static_cast<char>(n);
            text += separator;
            text += "Budget " + std::to_string(n + 1);
            text += separator;
            text += '\x01';
            text += separator;
            // Added as a single char, so the zero byte really becomes part of the text. As a
            // string literal it would end at once and add nothing.
            text += '\x00';
        }
        try {
            Database db = DBEngine::OpenDatabase(Session().DbPath);
            // The user's earlier list goes first, so that running this again leaves one row and
            // not two.
            db.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=9 And fSub=17 And fR1=?"),
                       {userId});
            Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
            rs.AddNew();
            // The key has to be read between AddNew and Update, because the text is encrypted
            // bound to the id of the row that will hold it.
            const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
            rs.SetValue("fSec", 9);
            rs.SetValue("fSub", 17);
            rs.SetValue("fR1", userId);
            rs.SetValue("fEtx", FieldCodec(id, FieldMode::EncryptBound, std::string_view(text)));
            rs.Update();
            return 0;
        } catch (const DaoError& e) {
            // The hook reports by number, so a database error is handed back as its code rather
            // than thrown through the upgrade.
            return e.number();
        }
    }

    // Opens the file as a fresh program start would, with one correct passphrase waiting, and
    // returns the opening's code. Only the messages of earlier openings are cleared here:
    // budgetNameWrites and shell.shutdowns run on, so a test either counts across openings or
    // resets them itself.
    int Open(const QString& path)
    {
        CloseDatabase();
        ResetStorageSession();
        shell.messages.clear();
        Session().DbPath = path;
        shell.entries = {passphrase};
        return OpenDatabaseChecked();
    }

    QString Catalogue(int section, std::optional<int> budget = std::nullopt)
    {
        QString text;
        // A failed load is recorded as a test failure, but the text is returned all the same. The
        // budget number is given only for section 17, whose budgets each have a catalogue; other
        // sections leave it out.
        EXPECT_EQ(LoadCategories(section, budget, text), 0);
        return text;
    }

    // The first row of the condition, decoded in the bound form.
    ByteString Decoded(const QString& where, const char* column)
    {
        // The condition goes into the statement as it stands and no order is asked for, so it
        // should match a single row for the result to be definite.
        Recordset rs = Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE ") + where, dbOpenSnapshot);
        // A marker of its own keeps a missing row apart from a field that decodes to nothing,
        // which is what the tests expect of filler.
        if (rs.Eof())
            return "<no row>";
        return FieldCodec(static_cast<std::int32_t>(rs.Value("fPK").AsInteger()),
                          FieldMode::DecryptBound,
                          std::string_view(rs.Value(QLatin1String(column)).AsBytes()));
    }

    QString NewOldFile(const OldLayout& layout = OldLayout())
    {
        const QString path = folder.file(QStringLiteral("old.kvn"));
        userId = BuildOldFile(path, folder.file(QStringLiteral("scratch.kvn")), passphrase, layout);
        // The builder's scratch file is removed so that tests which list the whole folder find
        // just the database and what the opening left there.
        QFile::remove(folder.file(QStringLiteral("scratch.kvn")));
        return path;
    }

    // Budget rows, catalogues, settings, field names and PIN options of a file before 2.4.
    void AddPre24Records(const QString& path)
    {
        // The text and the amount are encoded unbound, as in those older files, while fT2 and fT3
        // get random blocks that stand for filler. The conversion must carry over the first two
        // and must not take the filler for text.
        auto transaction = [&](int sec, int sub, const std::string& text) {
            AddOldRow(path, {{"fSec", sec},
                             {"fSub", sub},
                             {"fEtx", Unbound(text)},
                             {"fT1", Unbound(text + " amount")},
                             {"fT2", RandomKeyBlocks(2)},
                             {"fT3", RandomKeyBlocks(1)}});
        };
        // Before the conversion the three budgets are sections 17, 18 and 19. The first row has
        // fSub 9, not 0, so the test shows that the conversion sets the budget number itself: 17/9
        // becomes 17/0, 18/0 becomes 17/1 and 19/0 becomes 17/2.
        transaction(17, 9, "budget 0 row");
        transaction(18, 0, "budget 1 row");
        transaction(19, 0, "budget 2 row");
        // Catalogues are rows of section 10 whose fSub names the section they belong to, so 17, 18
        // and 19 are those of the three budgets.
        auto catalogue = [&](int sub, const DbValue& etx) {
            AddOldRow(path, {{"fSec", 10}, {"fSub", sub}, {"fF1", true}, {"fEtx", etx}});
        };
        catalogue(17, Unbound("Food;1"));
        catalogue(18, Unbound("Rent;1;Car;2"));
        catalogue(19, Unbound("Trip;1"));
        catalogue(14, Unbound("Ideas;1"));
        // Random bytes in place of a text: a catalogue that cannot be decoded.
        catalogue(15, RandomKeyBlocks(4));

        // PackUserSettings takes no arguments and packs what the session holds, so the values are
        // set there first. Open resets the session, which means that the 12 and the 1 checked
        // later have come from the file.
        UserSettingsValues& settings = Session().UserSettings;
        settings.IdleMinutes = 12;
        settings.CatShow = 1;
        AddOldRow(path, {{"fSec", 5}, {"fSub", 1}, {"fEtx", Unbound(PackUserSettings())}});
        // Nine labels parted by the byte 0x11. The literal is cut into pieces because a hex escape
        // takes every hex digit that follows: "\x11B" in one piece would be read as the single
        // value 0x11B.
        AddOldRow(path, {{"fSec", 9},
                         {"fSub", 11},
                         {"fEtx", Unbound("A\x11"
                                          "B\x11"
                                          "C\x11"
                                          "D\x11"
                                          "E\x11"
                                          "F\x11"
                                          "G\x11"
                                          "H\x11"
                                          "I")}});
        Session().UserOptions.Pin = QStringLiteral("4321");
        Session().UserOptions.PinApp = 8;
        ExecuteOn(path, QStringLiteral("UPDATE tt SET fT2=? WHERE fSec=2"),
                  {Unbound(PackUserOptions())});
        // Every encrypted field of this row is random, so nothing in it can be decoded. Its id is
        // kept to compare the row before and after the upgrade.
        noiseRow = AddOldRow(path, {{"fSec", 14},
                                    {"fEtx", RandomKeyBlocks(5)},
                                    {"fT1", RandomKeyBlocks(2)},
                                    {"fT2", RandomKeyBlocks(1)},
                                    {"fT3", RandomKeyBlocks(3)},
                                    {"fG1", 3}});
        // A contact with category 7 in fG1, from which the upgrade has to fill the new column fT5
        // with the text "7".
        AddOldRow(path, {{"fSec", 11}, {"fG1", 7}, {"fEtx", Unbound("contact")}});
    }

    std::int32_t userId = 0;
    std::int32_t noiseRow = 0;
    int budgetNameWrites = 0;
    int budgetNamesResult = 0;
};

} // namespace

TEST_F(DatabaseUpgrade, Pre24FileIsConvertedWithItsBudgetsKeptApart)
{
    const QString path = NewOldFile();
    AddPre24Records(path);
    const std::vector<DbValue> noiseBefore = WholeRow(path, noiseRow);

    ASSERT_EQ(Open(path), 0);
    EXPECT_TRUE(shell.messages.empty());

    // The three budgets are budgets 0, 1 and 2 of section 17, each with its own catalogue.
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=18 Or fSec=19")), 0);
    const struct {
        int sub;
        const char* text;
        const char* catalogue;
    } budgets[] = {{0, "budget 0 row", "Food;1"},
                   {1, "budget 1 row", "Rent;1;Car;2"},
                   {2, "budget 2 row", "Trip;1"}};
    for (const auto& b : budgets) {
        const QString row = QStringLiteral("fSec=17 And fSub=%1").arg(b.sub);
        EXPECT_EQ(Decoded(row, "fEtx"), b.text);
        EXPECT_EQ(Decoded(row, "fT1"), std::string(b.text) + " amount");
        EXPECT_EQ(Decoded(row, "fT2"), "") << "filler stays filler";
        EXPECT_EQ(Catalogue(17, b.sub), QString::fromLatin1(b.catalogue));
    }
    EXPECT_EQ(Catalogue(14), QStringLiteral("Ideas;1"));
    EXPECT_EQ(Catalogue(15), QString());
    // The row itself is decoded as well, because the empty text returned just above does not show
    // what is stored. An empty catalogue is not an empty field: it still holds the user's id bytes
    // and the section, here 15.
    EXPECT_EQ(Decoded(QStringLiteral("fSec=10 And fSub=15"), "fEtx"),
              RecordIdBytes(userId) + static_cast<char>(15))
        << "an unreadable catalogue becomes the user's empty one";

    EXPECT_EQ(budgetNameWrites, 1);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=9 And fSub=17")), 1);
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 12);
    EXPECT_EQ(Session().UserSettings.CatShow, 1);
    ASSERT_EQ(LoadUserFieldNames(), 0);
    EXPECT_EQ(Session().UserFieldLabels[0], QStringLiteral("A"));
    EXPECT_EQ(Session().UserFieldLabels[8], QStringLiteral("I"));
    EXPECT_EQ(Session().UserOptions.Pin, QStringLiteral("4321"));
    EXPECT_EQ(Session().UserOptions.PinApp, 8);
    EXPECT_EQ(WholeRow(path, noiseRow), noiseBefore) << "a row of which nothing opens is left";
    EXPECT_EQ(Decoded(QStringLiteral("fSec=11"), "fEtx"), "contact");
    EXPECT_EQ(Session()
                  .CurrentDatabase
                  .OpenRecordset(QStringLiteral("SELECT fT5 FROM tt WHERE fSec=11"), dbOpenSnapshot)
                  .Value("fT5")
                  .AsBytes(),
              "7");

    // Stamped in both places, with the new columns; the safety copy is the file as it was.
    EXPECT_EQ(Session().CurrentDatabase.GetProperty(QStringLiteral("KvnVersion")).AsText(),
              QStringLiteral("002.005.0017"));
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, 5);
    // The 17 columns of the old layout and the four added by the upgrade: fT4, fD1, fD2 and fT5.
    EXPECT_EQ(ColumnsOf(path).size(), 21);
    // The copy's flush runs beside the open file; whatever reads the copy waits for it.
    SafetyCopy::WaitForPlacing();
    const QString bak = path + QStringLiteral(".bak");
    EXPECT_EQ(CountRows(bak, QStringLiteral("fSec=18")), 1);
    EXPECT_FALSE(ColumnsOf(bak).contains(QStringLiteral("fT5")));

    // The next opening converts nothing again.
    ASSERT_EQ(Open(path), 0);
    // Open does not reset the counter, so a second conversion would make it 2.
    EXPECT_EQ(budgetNameWrites, 1);
    EXPECT_EQ(Catalogue(17, 1), QStringLiteral("Rent;1;Car;2"));
    EXPECT_EQ(Decoded(QStringLiteral("fSec=17 And fSub=1"), "fEtx"), "budget 1 row");
    EXPECT_EQ(Session().UserOptions.Pin, QStringLiteral("4321"));
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 12);
}

TEST_F(DatabaseUpgrade, FailedConversionLeavesTheFileAsItWasAndRunsWholeNextTime)
{
    const QString path = NewOldFile();
    AddPre24Records(path);
    const QByteArray before = FileBytes(path);
    const QString bak = SafetyCopy::BackupPath(path);
    {
        QFile older(bak);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("the copy of an earlier opening");
    }

    // The conversion calls the hook for the default budget names, so an error from it stops the
    // upgrade after the login has already been at work on the file.
    budgetNamesResult = DaoErr::DiskError;
    EXPECT_EQ(Open(path), UpgradeFailedCode);
    EXPECT_EQ(shell.messageTexts(), QStringList{QStringLiteral("Database Conversion Error")});
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_EQ(FileBytes(path), before) << "login, information record and conversion undone";
    EXPECT_EQ(FileBytes(bak), QByteArray("the copy of an earlier opening"))
        << "a failed opening leaves the older copy";
    // The exact listing also rules out a leftover journal or a safety copy still waiting to be
    // placed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QFileInfo(path).fileName(), QFileInfo(bak).fileName()}));

    // The same file is used again, now with a working hook. Budgets 1 and 2 coming out right shows
    // that the failed attempt left nothing half converted behind.
    budgetNamesResult = 0;
    ASSERT_EQ(Open(path), 0);
    EXPECT_EQ(Catalogue(17, 1), QStringLiteral("Rent;1;Car;2"));
    EXPECT_EQ(Decoded(QStringLiteral("fSec=17 And fSub=2"), "fEtx"), "budget 2 row");
    EXPECT_EQ(Session().UserOptions.Pin, QStringLiteral("4321"));
}

TEST_F(DatabaseUpgrade, File24GetsTheNewColumnsAndItsSafetyCopy)
{
    // A file stamped 2.4 whose texts are already in the bound form. It lacks only the four newer
    // columns, so the upgrade has to add these without running the conversion.
    OldLayout layout;
    layout.kvnVersion = QStringLiteral("002.004.0003");
    layout.minor = 4;
    layout.unbound = false;
    layout.omittedColumns = {QStringLiteral("fT4"), QStringLiteral("fD1"), QStringLiteral("fD2"),
                             QStringLiteral("fT5")};
    const QString path = NewOldFile(layout);
    AddOldRow(path, {{"fSec", 11}, {"fG1", 7}});
    // Category 0 means there is no text to write: fT5 must stay Null and not become '0'.
    AddOldRow(path, {{"fSec", 11}, {"fG1", 0}});
    const QByteArray before = FileBytes(path);

    ASSERT_EQ(Open(path), 0);
    EXPECT_EQ(budgetNameWrites, 0) << "no conversion";
    EXPECT_EQ(ColumnsOf(path).size(), 21);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=11 And fT5='7'")), 1);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=11 And fT5 Is Null")), 1);
    EXPECT_EQ(Session().CurrentDatabase.GetProperty(QStringLiteral("KvnVersion")).AsText(),
              QStringLiteral("002.005.0017"));
    // Loaded again so that the version is read from the record in the file, not from what the
    // opening left in memory.
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, 5);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, 17);

    // Every index the file had, and the one for the budget's periods besides.
    EXPECT_EQ(IndexesOf(path).join(QLatin1Char(' ')),
              QStringLiteral("PrimaryKey fSec fSub fR1 fR2 fR3 fR4 fR5 fSec_fSub_fR3"));

    SafetyCopy::WaitForPlacing();
    const QString bak = path + QStringLiteral(".bak");
    ASSERT_TRUE(QFileInfo::exists(bak));
    EXPECT_EQ(ColumnsOf(bak).size(), 17);
    EXPECT_FALSE(IndexesOf(bak).contains(QStringLiteral("fSec_fSub_fR3")));
    EXPECT_EQ(CountRows(bak, QStringLiteral("fSec=11")), 2);
    EXPECT_NE(FileBytes(path), before);
}

TEST_F(DatabaseUpgrade, FileOlderThan23IsRefusedAndEveryFileStaysAsItWas)
{
    OldLayout layout;
    layout.infoHasVersion = false; // counts as 2.1
    const QString path = NewOldFile(layout);
    const QByteArray before = FileBytes(path);

    EXPECT_EQ(Open(path), ProgramEndingCode);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(
        QStringLiteral("Databases created with older versions of Kelvane are not compatible")));
    EXPECT_TRUE(shell.messages[0].text.contains(QStringLiteral("website!  We will notify you")));
    EXPECT_EQ(shell.webDocuments, QStringList{SupportWebPage()});
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_EQ(FileBytes(path), before) << "the login's rewrite of the user row is undone";
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".bak")))
        << "a refused opening leaves every file as it was";
    // The refusal comes before any conversion step, so the hook was never called.
    EXPECT_EQ(budgetNameWrites, 0);
}

TEST_F(DatabaseUpgrade, RefusedStampsStopTheOpeningAndUndoIt)
{
    const QString path = NewFile();
    CloseDatabase();
    // The trigger makes the version property impossible to update while the rest of the file stays
    // writable. RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so
    // it is the opening's own rollback that has to restore the file.
    ExecuteOnExistingFile(path, "CREATE TRIGGER refuse_stamp BEFORE UPDATE ON kvProperties "
                                "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END;");
    // Taken after the trigger was added, since the trigger belongs to the state the file must
    // return to.
    const QByteArray before = FileBytes(path);
    EXPECT_EQ(Open(path), ProgramEndingCode);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(GetMessageText(206) + QLatin1Char(' ')));
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_EQ(FileBytes(path), before);

    // Now the property can be stamped and only the information record, section 1 and sub 3,
    // refuses. The WHEN clause lets updates of other rows through, such as the login's rewrite of
    // the user row. This failure ends the opening with a code and a message but does not end the
    // program.
    ExecuteOnExistingFile(
        path, "DROP TRIGGER refuse_stamp; CREATE TRIGGER refuse_info BEFORE UPDATE ON tt "
              "WHEN old.fSec=1 AND old.fSub=3 BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const QByteArray before2 = FileBytes(path);
    // Open leaves this counter alone, and the first half of the test has raised it to 1.
    shell.shutdowns = 0;
    EXPECT_EQ(Open(path), UpgradeFailedCode);
    EXPECT_EQ(shell.messageTexts(), QStringList{QStringLiteral("Database Conversion Error")});
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_EQ(FileBytes(path), before2);
    EXPECT_FALSE(Session().DatabaseOpen);
}

TEST_F(DatabaseUpgrade, SafetyCopyWaitsUntilCommitted)
{
    const QString path = NewFile();
    const QString bak = SafetyCopy::BackupPath(path);
    {
        // This copy goes out of scope without a Commit, and the folder listing after the block
        // shows that its pending file went with it.
        SafetyCopy copy;
        ASSERT_TRUE(copy.Take(path));
        EXPECT_FALSE(QFileInfo::exists(bak));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.kvn")});
    SafetyCopy copy;
    ASSERT_TRUE(copy.Take(path));
    // Changed between Take and Commit, so the copy can contain the deleted row only if it was made
    // at Take.
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
    ASSERT_TRUE(copy.Commit());
    EXPECT_EQ(CountRows(bak, QStringLiteral("fSec=2")), 1) << "the file as it was when taken";
    // A file that does not exist cannot be taken, and the Commit that follows has nothing to put
    // in place.
    EXPECT_FALSE(copy.Take(folder.file(QStringLiteral("missing.kvn"))));
    EXPECT_FALSE(copy.Commit());

    // A copy that fails the engine's check never takes the place of the older one.
    const QByteArray sound = FileBytes(bak);
    ASSERT_TRUE(copy.Take(path));
    {
        QFile pending(SafetyCopy::PendingPath(path));
        // ReadWrite keeps the rest of the file, where WriteOnly would empty it. Only the bytes
        // from 8192 to 12287 are overwritten with zeros, and the length stays the same.
        ASSERT_TRUE(pending.open(QIODevice::ReadWrite));
        ASSERT_TRUE(pending.seek(2 * 4096));
        pending.write(QByteArray(4096, '\0'));
    }
    EXPECT_FALSE(copy.Commit());
    EXPECT_EQ(FileBytes(bak), sound);
    EXPECT_FALSE(QFileInfo::exists(SafetyCopy::PendingPath(path)));
}

// The opening's copy is made of the bytes its transaction reads; a copy that differs from them
// in any byte, even one that leaves every page sound, never replaces the older copy.
TEST_F(DatabaseUpgrade, ByteCopyThatDiffersFromTheFileIsNeverPutInPlace)
{
    const QString path = NewFile();
    const QString bak = SafetyCopy::BackupPath(path);
    // A text that is easy to find in the raw bytes, so that one case below can change a single
    // character of it.
    const QByteArray marker("copy-marker-0123456789");
    ExecuteOn(path, QStringLiteral("INSERT INTO tt (fSec, fSub, fT1) VALUES (17, 1, ?)"),
              {ByteString(marker.constData(), static_cast<std::size_t>(marker.size()))});

    // Takes a copy inside a transaction, lets spoil change its bytes and then commits it. The
    // result has three states: empty when the copy could not be taken or rewritten, otherwise what
    // Commit returned. A failure of the preparation therefore cannot pass for the false that the
    // cases expect.
    const auto takeAndSpoil = [&](const std::function<void(QByteArray&)>& spoil) {
        Database db = DBEngine::OpenDatabaseUnchecked(path);
        db.BeginTrans();
        SafetyCopy copy;
        const bool taken = copy.Take(db, path).has_value();
        // Nothing was written in this transaction; it only kept the file steady while it was
        // copied.
        db.Rollback();
        db.Close();
        if (!taken)
            return std::optional<bool>();
        QByteArray bytes = FileBytes(SafetyCopy::PendingPath(path));
        spoil(bytes);
        QFile pending(SafetyCopy::PendingPath(path));
        if (!pending.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            pending.write(bytes) != bytes.size())
            return std::optional<bool>();
        // Closing writes out what QFile still buffers, so that Commit sees the spoiled bytes in
        // full.
        pending.close();
        return std::optional<bool>(copy.Commit());
    };

    // The untouched copy goes first. It shows that this route succeeds when nothing is changed,
    // and it puts in place the older copy that the cases below must leave alone.
    EXPECT_EQ(takeAndSpoil([](QByteArray&) {}), std::optional<bool>(true));
    const QByteArray sound = FileBytes(bak);
    ASSERT_EQ(sound, FileBytes(path));
    // The first case keeps the length but destroys a page, the second changes the fourth character
    // of the marker from 'y' to 'X' and leaves the database structure intact, and the third drops
    // the last 4096 bytes. Only a comparison with the original bytes can catch the second.
    const struct {
        const char* name;
        std::function<void(QByteArray&)> spoil;
    } cases[] = {
        {"a page zeroed", [](QByteArray& b) { b.replace(2 * 4096, 4096, QByteArray(4096, '\0')); }},
        {"one byte of a stored text", [&](QByteArray& b) { b[b.indexOf(marker) + 3] = 'X'; }},
        {"cut short", [](QByteArray& b) { b.chop(4096); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(takeAndSpoil(c.spoil), std::optional<bool>(false)) << c.name;
        EXPECT_EQ(FileBytes(bak), sound) << c.name;
        EXPECT_FALSE(QFileInfo::exists(SafetyCopy::PendingPath(path))) << c.name;
    }
}
