/*
 * Checks how a keyed file's opening records in table tt are made, used, rebuilt and reported when
 * damaged. Rows with fSec=1 hold the key record (fSub 1), its backup (fSub 2) and the information
 * row (fSub 3), and the row with fSec=2 is the user. A typical test makes a file through the
 * fixture, which leaves its keys in the global session, and may then damage rows over a separate
 * connection. It resets the session before it unlocks, so that whatever is loaded afterwards must
 * have come from the file. Results are judged by return code, session state, scripted shell and
 * the file's rows or bytes.
 */
#include "KeyedDatabaseFixture.h"
#include "storage/Encodings.h"
#include "storage/Hashes.h"
#include "storage/SealedString.h"
#include "storage/Users.h"

#include <functional>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

// One row of tt held by value, so a record's state before an unlock can be compared with its state
// after.
struct Row {
    std::int64_t pk = 0;
    ByteString etx, t1, t2, t3;
    std::int64_t r1 = 0, ae = 0;
};

// Reads the first row that matches, over a connection of its own, and gives nullopt when there is
// none. Tests that dereference the result without a check rely on the row being there.
std::optional<Row> ReadRow(const QString& path, int sec, int sub)
{
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=? And fSub=?"),
                                    dbOpenSnapshot, {sec, sub});
    if (rs.Eof())
        return std::nullopt;
    Row row;
    row.pk = rs.Value("fPK").AsInteger();
    row.etx = rs.Value("fEtx").AsBytes();
    row.t1 = rs.Value("fT1").AsBytes();
    row.t2 = rs.Value("fT2").AsBytes();
    row.t3 = rs.Value("fT3").AsBytes();
    row.r1 = rs.Value("fR1").AsInteger();
    row.ae = rs.Value("AE").AsInteger();
    return row;
}

using KeyRecords = KeyedDatabaseTest;

} // namespace

TEST_F(KeyRecords, NewFileHasKeyRecordBackupAdminAndInformationRow)
{
    const QString path = NewFile();
    EXPECT_TRUE(MasterKeyLoaded());
    EXPECT_EQ(Session().CurrentUser.Name, QStringLiteral("Admin"));
    EXPECT_EQ(Session().LastUserName, QStringLiteral("Admin"));
    EXPECT_TRUE(Session().CurrentUser.IsAdministrator);
    EXPECT_EQ(Session().CurrentUser.Number, 0);

    const auto key = ReadRow(path, 1, 1);
    const auto backup = ReadRow(path, 1, 2);
    const auto info = ReadRow(path, 1, 3);
    // Stops the test here if a row is missing, because the lines below dereference the optionals.
    ASSERT_TRUE(key && backup && info);
    EXPECT_EQ(key->ae, 1);
    EXPECT_EQ(backup->ae, 1);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=2")), 1);
    // The condition True matches the whole table: three rows with fSec=1 and one user row make 4.
    EXPECT_EQ(CountRows(path, QStringLiteral("True")), 4);

    // The user row: its fPK is the user's id, its payload opens under the passphrase hash with
    // that id in front, and fT3 holds a verifier of 24 to 29 bytes.
    Database db = DBEngine::OpenDatabase(path);
    Recordset user =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=2"), dbOpenSnapshot);
    EXPECT_EQ(user.Value("fPK").AsInteger(), Session().CurrentUser.Id);
    EXPECT_EQ(user.Value("fSub").AsInteger(), 0);
    // Works without a new unlock because the creation leaves the passphrase hash in the session.
    const ByteString payload =
        DecryptStringAes(user.Value("fEtx").AsBytes(), Session().PassphraseHash256.View());
    // Guarantees that the four id bytes cut off below are all present.
    ASSERT_GT(payload.size(), 4u);
    // A failed conversion counts as 0 and so does not match a nonzero id.
    EXPECT_EQ(StringToLong(std::string_view(payload).substr(0, 4)).valueOr(0),
              Session().CurrentUser.Id);
    const std::size_t verifierLength = user.Value("fT3").AsBytes().size();
    EXPECT_GE(verifierLength, 24u);
    EXPECT_LE(verifierLength, 29u);
}

TEST_F(KeyRecords, KeyRecordKeepsNoDigestOfTheDatabaseKey)
{
    const QString path = NewFile();
    ASSERT_EQ(Session().CurrentUser.SealedKey.empty(), false);
    // The database key is recovered from the user's sealed copy, so that its digest can be
    // compared with what the key record stores.
    const ByteString databaseKey =
        DecryptStringAes(Session().CurrentUser.SealedKey, Session().PassphraseHash256.View());
    ASSERT_EQ(databaseKey.size(), std::size_t(DatabaseKeyLength));
    const auto key = ReadRow(path, 1, 1);
    ASSERT_TRUE(key);
    EXPECT_NE(key->t1, HashString256(databaseKey));
    EXPECT_TRUE(key->t1.size() == 8 || key->t1.size() == 16 || key->t1.size() == 24);
    EXPECT_FALSE(key->t2.empty());
    EXPECT_FALSE(key->t3.empty());
}

TEST_F(KeyRecords, TwoFilesWithTheSamePassphraseShareNoKey)
{
    const QString first = NewFile(QStringLiteral("a.kvn"));
    // Has to be copied before the second file is made, since that creation replaces CurrentUser.
    // The passphrase hash is the same for both files, so it opens either sealed key.
    const ByteString firstSealed = Session().CurrentUser.SealedKey;
    const QString second = NewFile(QStringLiteral("b.kvn"));
    const ByteString key1 = DecryptStringAes(firstSealed, Session().PassphraseHash256.View());
    const ByteString key2 =
        DecryptStringAes(Session().CurrentUser.SealedKey, Session().PassphraseHash256.View());
    EXPECT_NE(key1, key2);
    EXPECT_NE(ReadRow(first, 1, 1)->etx, ReadRow(second, 1, 1)->etx);
}

TEST_F(KeyRecords, UnlockLogsInByPassphraseAloneAndLoadsTheMaterial)
{
    const QString path = NewFile();
    // The id and the PIN are kept in locals because the reset clears both from the session.
    const std::int32_t userId = Session().CurrentUser.Id;
    const QString pin = Session().UserOptions.Pin;
    const QByteArray before = FileBytes(path);
    ResetStorageSession();

    ASSERT_EQ(UnlockDatabase(path, passphrase), 0);
    EXPECT_TRUE(MasterKeyLoaded());
    EXPECT_EQ(Session().CurrentUser.Id, userId);
    EXPECT_EQ(Session().CurrentUser.Name, QStringLiteral("Admin"));
    EXPECT_EQ(Session().UserOptions.Pin, pin);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_EQ(FileBytes(path), before) << "a healthy file is not written by the unlock";
}

TEST_F(KeyRecords, WrongPassphraseGives85AndLeavesTheFileAsItWas)
{
    const QString path = NewFile();
    const QByteArray before = FileBytes(path);
    ResetStorageSession();

    EXPECT_EQ(UnlockDatabase(path, QStringLiteral("Wrong horse 9")), -85);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_TRUE(Session().PassphraseHash256.empty()) << "a failed opening leaves no secret";
    // The unlock helper sets both hashes before it tries the file, so finding them empty shows
    // that the failed opening wiped them.
    EXPECT_TRUE(Session().PassphraseHash160.empty());
    EXPECT_TRUE(Session().UserOptions.Pin.isEmpty());
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(KeyRecords, DeletedKeyRecordIsRebuiltFromTheBackup)
{
    const QString path = NewFile();
    const auto original = ReadRow(path, 1, 1);
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub=1"));
    const QByteArray backupBefore = QByteArray::fromStdString(ReadRow(path, 1, 2)->etx);
    ResetStorageSession();

    ASSERT_EQ(UnlockDatabase(path, passphrase), 0);
    EXPECT_TRUE(MasterKeyLoaded());
    EXPECT_EQ(shell.shutdowns, 0);
    const auto rebuilt = ReadRow(path, 1, 1);
    ASSERT_TRUE(rebuilt);
    // A different fPK shows that a new row was inserted for the deleted one.
    EXPECT_NE(rebuilt->pk, original->pk);
    EXPECT_EQ(rebuilt->ae, 1);
    EXPECT_NE(rebuilt->etx, original->etx) << "a fresh seal";
    // Unlike the key record of a new file, whose fT2 and fT3 are filled, the rebuilt one carries
    // only the sealed fEtx.
    EXPECT_TRUE(rebuilt->t1.empty() && rebuilt->t2.empty() && rebuilt->t3.empty());
    EXPECT_EQ(QByteArray::fromStdString(ReadRow(path, 1, 2)->etx), backupBefore);

    // The next opening uses the rebuilt row: with the backup gone it still opens.
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub=2"));
    ResetStorageSession();
    EXPECT_EQ(UnlockDatabase(path, passphrase), 0);
    EXPECT_TRUE(MasterKeyLoaded());
}

TEST_F(KeyRecords, UnreadableKeyRecordIsResealedInPlace)
{
    const QString path = NewFile();
    const auto original = ReadRow(path, 1, 1);
    // Only the key record is spoiled; the backup stays readable. AE is set to 4 so that the
    // repair's effect on it shows.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=?, AE=4 WHERE fSec=1 And fSub=1"),
              {ByteString(48, 'x')});
    ResetStorageSession();

    ASSERT_EQ(UnlockDatabase(path, passphrase), 0);
    const auto resealed = ReadRow(path, 1, 1);
    ASSERT_TRUE(resealed);
    // The same fPK means the row was updated where it stood, not deleted and added again.
    EXPECT_EQ(resealed->pk, original->pk);
    // AE goes from the 4 written above to 6, whereas a newly inserted key record has 1.
    EXPECT_EQ(resealed->ae, 6);
    EXPECT_EQ(resealed->etx.size(), original->etx.size());
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=1 And fSub=1")), 1);
}

// A file without the records that open it (both key rows gone, a sealed key that opens neither,
// no user row) is damage for the opening to name, with the sound copy and the repair: the unlock
// gives its code, shows nothing, never ends the program, and writes nothing.
TEST_F(KeyRecords, MissingOpeningRecordsGiveTheirCodeWithNothingShownOrWritten)
{
    // Each damage function runs while the creating session is still loaded, which the second case
    // needs to save the user record. The last member is the middle part of the expected message.
    const struct {
        const char* name;
        std::function<void(const QString&)> damage;
        int code;
        const char* named;
    } cases[] = {
        {"both key rows gone",
         [](const QString& path) {
             // fSub<3 takes the key record and its backup but leaves the information row, fSub 3.
             ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub<3"));
         },
         KeyRecordsMissingCode, "its key records are missing"},
        {"a sealed key that opens neither key row",
         [](const QString& path) {
             // With the key record gone, the backup is the one key row left to try.
             ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub=1"));
             // The user's payload rewritten with a database key sealed under another password.
             Session().CurrentUser.SealedKey =
                 EncryptStringAes(ByteString(DatabaseKeyLength, 'k'), "another password");
             // A failed assertion here leaves the lambda only; the loop below still carries on
             // with the case.
             ASSERT_EQ(SaveUserRecord(true), 0);
         },
         KeyRecordsUnreadableCode, "its key records do not open with the key of your user record"},
        {"no user row",
         [](const QString& path) {
             ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
         },
         NoUserRowCode, "it holds no user record"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own: data0.kvn, data1.kvn, data2.kvn.
        const QString path = NewFile(QStringLiteral("data%1.kvn").arg(index++));
        c.damage(path);
        // Taken after the damage, so a difference later can only come from the unlock.
        const QByteArray before = FileBytes(path);
        ResetStorageSession();
        // The shell is shared by all the cases and the session reset does not touch it.
        shell.messages.clear();

        EXPECT_EQ(UnlockDatabase(path, passphrase), c.code);
        EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_FALSE(MasterKeyLoaded());
        EXPECT_TRUE(Session().PassphraseHash256.empty());
        EXPECT_TRUE(Session().CurrentUser.Options.empty());
        // For the missing user row the whole text reads "The database file is damaged: it holds no
        // user record, so no passphrase can open it."
        EXPECT_EQ(OpeningRecordsDamageText(c.code),
                  QStringLiteral("The database file is damaged: ") + QLatin1String(c.named) +
                      (c.code == NoUserRowCode
                           ? QStringLiteral(", so no passphrase can open it.")
                           : QStringLiteral(", so the passphrase cannot unlock the records.")));
    }
    // Codes outside the three cases, success included, get an empty text. The cast gives the list
    // a single element type.
    for (const int other : {0, WrongPassphraseCode, DamagedUserRowCode, int(DaoErr::NotADatabase)})
        EXPECT_TRUE(OpeningRecordsDamageText(other).isEmpty()) << other;
}

TEST_F(KeyRecords, FailedFirstUserSaveFailsTheCreation)
{
    // The steps are done by hand because NewFile expects success and leaves no gap for the
    // trigger. The file must be created first, so that tt exists when the trigger is attached.
    const QString path = folder.file(QStringLiteral("refuses-users.kvn"));
    ASSERT_EQ(CreateDatabaseFile(path), 0);
    // Aborts inserts of user rows alone; rows with another fSec still go in.
    RawExecute(path, "CREATE TRIGGER no_users BEFORE INSERT ON tt WHEN NEW.fSec=2 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Session().DbPath = path;
    SetPassphrase(passphrase);

    EXPECT_NE(InitDatabaseKeys(), 0);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=2")), 0);
    EXPECT_FALSE(MasterKeyLoaded()) << "a failed creation leaves no key material";
    EXPECT_TRUE(Session().PassphraseHash256.empty());
}

TEST_F(KeyRecords, MissingFileIsAnEngineErrorAndNoMessage)
{
    // The path is only composed, no file is made there, and the engine's own code must come back
    // unchanged.
    EXPECT_EQ(UnlockDatabase(folder.file(QStringLiteral("none.kvn")), passphrase),
              DaoErr::FileNotFound);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.shutdowns, 0);
}
