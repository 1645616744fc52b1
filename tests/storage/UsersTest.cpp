#include "storage/Users.h"

#include "KeyedDatabaseFixture.h"
#include "storage/Encodings.h"
#include "storage/PassphraseVerifier.h"
#include "storage/ProgramVersion.h"
#include "storage/SealedString.h"
#include "storage/UserFieldNames.h"
#include "texts/MessageTable.h"

using namespace kv;
using namespace kvtest;

namespace {

using Users = KeyedDatabaseTest;

ByteString ColumnOfRow(const QString& path, std::int64_t pk, const char* column)
{
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot, {pk});
    return rs.Eof() ? ByteString() : rs.Value(QLatin1String(column)).AsBytes();
}

void SetColumnOfRow(const QString& path, std::int64_t pk, const char* column, const DbValue& v)
{
    ExecuteOn(path, QStringLiteral("UPDATE tt SET %1=? WHERE fPK=?").arg(QLatin1String(column)),
              {v, pk});
}

// A second user row sealed under its own passphrase, as a copy of the current user's.
std::int32_t AddSecondUser(const QString& otherPassphrase, const QString& name)
{
    StorageSession& s = Session();
    SecretBytes keep(ByteString(s.PassphraseHash256.Bytes()));
    SetPassphrase(otherPassphrase);
    s.CurrentUser.Id = 0;
    s.CurrentUser.Number = 1;
    s.CurrentUser.Name = name;
    s.CurrentUser.Verifier = HashString160(s.PassphraseHash256.View());
    EXPECT_EQ(SaveUserRecord(false), 0);
    const std::int32_t id = s.CurrentUser.Id;
    s.PassphraseHash256.Assign(ByteString(keep.Bytes()));
    return id;
}

} // namespace

TEST_F(Users, EachPassphraseLogsInItsOwnUser)
{
    const QString path = NewFile();
    const std::int32_t adminId = Session().CurrentUser.Id;
    const std::int32_t otherId = AddSecondUser(QStringLiteral("Second user 22"), "Clerk");
    ASSERT_NE(otherId, adminId);

    SetPassphrase(QStringLiteral("Second user 22"));
    ASSERT_EQ(LoginUser(true, true), 0);
    EXPECT_EQ(Session().CurrentUser.Id, otherId);
    EXPECT_EQ(Session().CurrentUser.Name, QStringLiteral("Clerk"));
    EXPECT_EQ(Session().CurrentUser.Number, 1);

    SetPassphrase(passphrase);
    ASSERT_EQ(LoginUser(true, true), 0);
    EXPECT_EQ(Session().CurrentUser.Id, adminId);
    EXPECT_EQ(Session().CurrentUser.Name, QStringLiteral("Admin"));
}

// A payload that opens but carries another row's id is a damaged user row, for the opening to
// name; nothing ends the program here.
TEST_F(Users, PayloadCopiedFromAnotherRowIsADamagedUserRow)
{
    const QString path = NewFile();
    const std::int32_t adminId = Session().CurrentUser.Id;
    const ByteString sealed = ColumnOfRow(path, adminId, "fEtx");
    // A row in front of the real one (lower fPK order is not guaranteed, so the real row goes).
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fPK=?"), {adminId});
    ExecuteOn(path, QStringLiteral("INSERT INTO tt (fPK, fSec, fSub, fEtx) VALUES (?, 2, 0, ?)"),
              {adminId + 1, sealed});

    EXPECT_EQ(LoginUser(true, true), DamagedUserRowCode);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.shutdowns, 0);
}

TEST_F(Users, StaleVerifierIsRefreshedAtLoginAndThenAccepted)
{
    const QString path = NewFile();
    const std::int32_t id = Session().CurrentUser.Id;
    SetColumnOfRow(path, id, "fT3", ByteString(24, 'x'));

    ASSERT_EQ(LoginUser(true, true), 0);
    const ByteString refreshed = ColumnOfRow(path, id, "fT3");
    EXPECT_TRUE(VerifierMatches(Session().PassphraseHash256.View(), refreshed));
    EXPECT_EQ(ColumnOfRow(path, id, "AE"), "2");

    OpenCurrentDatabase();
    shell.entries = {passphrase};
    EXPECT_TRUE(VerifyPassphrase(false));
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(Users, VerifierIsComparedOnWholeBlocksOfTwentyFour)
{
    const QString path = NewFile();
    const std::int32_t id = Session().CurrentUser.Id;
    ByteString block = MakePassphraseVerifier(Session().PassphraseHash256.View()).substr(0, 24);

    // Five random tail bytes: the first 24 decide, nothing is rewritten.
    SetColumnOfRow(path, id, "fT3", block + "12345");
    SetColumnOfRow(path, id, "AE", 1);
    ASSERT_EQ(LoginUser(true, false), 0);
    EXPECT_EQ(ColumnOfRow(path, id, "fT3"), block + "12345");

    // Two whole blocks are not the verifier.
    SetColumnOfRow(path, id, "fT3", block + block);
    ASSERT_EQ(LoginUser(true, false), 0);
    EXPECT_NE(ColumnOfRow(path, id, "fT3"), block + block);
}

TEST_F(Users, VerifyPassphraseTable)
{
    NewFile();
    OpenCurrentDatabase();
    const ByteString hash(Session().PassphraseHash256.Bytes());

    struct Case {
        std::optional<QString> entry;
        bool keepHash;
        bool result;
        bool message85;
    };
    const Case cases[] = {
        {passphrase, false, true, false},
        {passphrase, true, true, false},
        {QStringLiteral("Wrong horse 9"), false, false, true},
        {QStringLiteral("Wrong horse 9"), true, false, true}, // the hash stays
        {QStringLiteral("short"), true, false, true},
        {std::nullopt, true, false, false},
    };
    for (const Case& c : cases) {
        shell.messages.clear();
        shell.log.clear();
        shell.entries = {c.entry};
        EXPECT_EQ(VerifyPassphrase(c.keepHash), c.result)
            << c.entry.value_or("cancel").toStdString();
        EXPECT_EQ(Session().PassphraseHash256.Bytes(), hash);
        EXPECT_TRUE(Session().PassphraseText.isEmpty());
        EXPECT_EQ(shell.messageTexts(), c.message85
                                            ? QStringList{QStringLiteral("Password not correct!")}
                                            : QStringList());
        EXPECT_EQ(shell.log.contains(QStringLiteral("timerPW")), c.message85);
        ASSERT_EQ(shell.dialogs.empty(), false);
        EXPECT_EQ(shell.dialogs.back().Prompt, QStringLiteral("Enter Passphrase"));
    }
}

// A wrong entry is refused inside the dialog, which stays open: the next entry, typed in the same
// window, is taken; each wrong one says so and pauses.
TEST_F(Users, VerifyPassphraseLetsTheUserTryAgainInTheSameDialog)
{
    NewFile();
    OpenCurrentDatabase();
    shell.messages.clear();
    shell.log.clear();
    shell.dialogs.clear();
    shell.entries = {QStringLiteral("Wrong horse 9"), QStringLiteral("Wrong horse 10"), passphrase};
    EXPECT_TRUE(VerifyPassphrase(false));
    EXPECT_EQ(shell.dialogs.size(), 1u);
    EXPECT_EQ(shell.refusedInDialog, 2);
    EXPECT_EQ(shell.messageTexts(), QStringList({QStringLiteral("Password not correct!"),
                                                 QStringLiteral("Password not correct!")}));
    EXPECT_EQ(shell.log.count(QStringLiteral("timerPW")), 2);
    EXPECT_TRUE(Session().PassphraseText.isEmpty());

    // Cancel after a wrong entry: no more than the one message.
    shell.messages.clear();
    shell.dialogs.clear();
    shell.entries = {QStringLiteral("Wrong horse 9"), std::nullopt};
    EXPECT_FALSE(VerifyPassphrase(false));
    EXPECT_EQ(shell.dialogs.size(), 1u);
    EXPECT_EQ(shell.messageTexts(), QStringList{QStringLiteral("Password not correct!")});
}

TEST_F(Users, VerifyPassphraseWithKeepHashTakesTheNewHashOnlyOnAMatch)
{
    NewFile();
    OpenCurrentDatabase();
    // The held hash is stale (as after a change in progress); the typed one matches the row.
    Session().PassphraseHash256.Assign(ByteString(32, 's'));
    shell.entries = {passphrase};
    EXPECT_TRUE(VerifyPassphrase(true));
    EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(passphrase));
}

TEST_F(Users, SaveForADeletedRowAddsANewRowUnderTheNewId)
{
    const QString path = NewFile();
    const std::int32_t oldId = Session().CurrentUser.Id;
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));

    ASSERT_EQ(SaveUserRecord(false), 0);
    const std::int32_t newId = Session().CurrentUser.Id;
    EXPECT_NE(newId, oldId);
    const ByteString payload =
        DecryptStringAes(ColumnOfRow(path, newId, "fEtx"), Session().PassphraseHash256.View());
    EXPECT_EQ(payload.substr(0, 4), RecordIdBytes(newId));
    EXPECT_EQ(LoginUser(true, true), 0);
    EXPECT_EQ(Session().CurrentUser.Id, newId);
}

TEST_F(Users, OldUserRowGetsItsIdAtTheFirstRightLogin)
{
    const QString path = NewFile();
    const std::int32_t id = Session().CurrentUser.Id;
    // The row as a file before 2.4 kept it: the payload without the id in front.
    const ByteString payload = PackUserRecord();
    SetColumnOfRow(path, id, "fEtx", EncryptStringAes(payload, Session().PassphraseHash256.View()));
    {
        Database db = DBEngine::OpenDatabase(path);
        db.SetProperty(QStringLiteral("KvnVersion"), DbValue::FromText(VersionString(2, 3, 5)));
    }
    const QByteArray before = FileBytes(path);

    SetPassphrase(QStringLiteral("Wrong horse 9"));
    EXPECT_EQ(LoginUser(true, true), WrongPassphraseCode);
    EXPECT_EQ(FileBytes(path), before);

    SetPassphrase(passphrase);
    Session().CurrentUser.Id = 0;
    ASSERT_EQ(LoginUser(true, true), 0);
    EXPECT_EQ(Session().CurrentUser.Id, id);
    const ByteString converted =
        DecryptStringAes(ColumnOfRow(path, id, "fEtx"), Session().PassphraseHash256.View());
    EXPECT_EQ(converted, RecordIdBytes(id) + payload);
    Database db = DBEngine::OpenDatabase(path);
    EXPECT_EQ(db.GetProperty(QStringLiteral("KvnVersion")).AsText(),
              VersionString(kProgramVersionMajor, kProgramVersionMinor, kProgramVersionRevision));
}

// Something other than the program removes or moves the rows an opening needs while the
// database is open (locked): the unlock names that damage as the login would, the passphrase the
// session opened with still unlocks, a wrong one is told as wrong, and no passphrase is sealed
// anew into the damaged file.
TEST_F(Users, UnlockWithOpeningRecordsGoneNamesTheDamage)
{
    struct Case {
        const char* name;
        const char* removal;
        const char* named;
        bool rightPassphrase;
        bool keepHash;
        bool unlocks;
    };
    const char* noUser = "it holds no user record";
    const Case cases[] = {
        {"user row removed", "DELETE * FROM tt WHERE fSec=2", noUser, true, false, true},
        {"user row removed, wrong entry", "DELETE * FROM tt WHERE fSec=2", noUser, false, false,
         false},
        {"user row removed, passphrase change", "DELETE * FROM tt WHERE fSec=2", noUser, true, true,
         false},
        {"user row moved", "UPDATE tt SET fPK=fPK+1000 WHERE fSec=2",
         "your user record is no longer where this session found it", true, false, true},
        {"key records removed", "DELETE * FROM tt WHERE fSec=1 And fSub<3",
         "its key records are missing", true, false, true},
    };
    const QString notCorrect = GetMessageText(85);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStorageSession();
        shell.messages.clear();
        shell.shutdowns = 0;
        const QString path = NewFile(QString::fromLatin1(c.name) + QStringLiteral(".kvn"));
        OpenCurrentDatabase();
        ExecuteOn(path, QString::fromLatin1(c.removal));
        const QByteArray damaged = FileBytes(path);
        const ByteString held(Session().PassphraseHash256.Bytes());
        shell.entries.push_back(c.rightPassphrase ? passphrase
                                                  : QStringLiteral("Another phrase 7"));

        EXPECT_EQ(VerifyPassphrase(c.keepHash), c.unlocks);
        ASSERT_FALSE(shell.messages.empty());
        const QString text = shell.messages.front().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("The database file is damaged: ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.named))) << text.toStdString();
        EXPECT_EQ(shell.messageTexts().contains(notCorrect), !c.rightPassphrase);
        EXPECT_EQ(text.contains(QStringLiteral("The passphrase is not changed")),
                  c.keepHash && c.rightPassphrase);
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_EQ(Session().PassphraseHash256.Bytes(), held);
        EXPECT_EQ(FileBytes(path), damaged);
        Session().CurrentDatabase.Close();
    }
}

// With the rows in place the unlock is as before: no damage named, a wrong entry is wrong.
TEST_F(Users, UnlockOfASoundFileNamesNoDamage)
{
    NewFile();
    OpenCurrentDatabase();
    shell.entries.push_back(passphrase);
    EXPECT_TRUE(VerifyPassphrase(false));
    EXPECT_TRUE(shell.messages.empty());
    shell.entries.push_back(QStringLiteral("Another phrase 7"));
    EXPECT_FALSE(VerifyPassphrase(false));
    EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(85)});
}
