#include "storage/PassphraseChange.h"

#include "KeyedDatabaseFixture.h"
#include "storage/OwnedText.h"
#include "storage/SealedString.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"

#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

const QString kNewPassphrase = QStringLiteral("Battery staple 42");
const QString kUnchanged = QStringLiteral("Passphrase left unchanged.");

class PassphraseChange : public KeyedDatabaseTest {
protected:
    // A keyed file, open, as after an opening: the 160-bit hash is gone.
    QString OpenFile()
    {
        const QString path = NewFile();
        OpenCurrentDatabase();
        Session().PassphraseHash160.Wipe();
        return path;
    }

    // A memo row whose list text is an owned text; its record id.
    std::int32_t AddMemo(const QString& path, const QString& text)
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        rs.AddNew();
        rs.SetValue("fSec", 14);
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        rs.SetValue("fT1", EncodeOwnedText(id, text, 0, false));
        rs.Update();
        return id;
    }

    ByteString ColumnOfRow(const QString& path, std::int32_t pk, const char* column)
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs =
            db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot, {pk});
        return rs.Eof() ? ByteString() : rs.Value(QLatin1String(column)).AsBytes();
    }

    // Whether a passphrase logs a user in on the file, the session otherwise untouched.
    int LoginWith(const QString& path, const QString& text)
    {
        SecretBytes keep(ByteString(Session().PassphraseHash256.Bytes()));
        Session().DbPath = path;
        Session().PassphraseHash256.Assign(HashString256(text));
        const int code = LoginUser(false, false);
        Session().PassphraseHash256.Assign(ByteString(keep.Bytes()));
        return code;
    }
};

} // namespace

TEST_F(PassphraseChange, NewPassphraseOpensTheFileAndEveryRecordStillReads)
{
    const QString path = OpenFile();
    Session().UserSettings.IdleMinutes = 12;
    ByteString packed;
    ASSERT_EQ(SaveUserSettings(packed), 0);
    Session().UserOptions.Pin = QStringLiteral("4711");
    Session().UserOptions.PinApp = 8;
    ASSERT_EQ(SaveUserRecord(true), 0);
    const std::int32_t memo = AddMemo(path, QStringLiteral("Shopping list"));

    shell.entries = {passphrase, kNewPassphrase};
    EXPECT_TRUE(ChangeMasterPassphrase());

    EXPECT_TRUE(shell.messages.empty()) << "success shows nothing";
    ASSERT_EQ(shell.dialogs.size(), 2u);
    EXPECT_EQ(shell.dialogs[0].Prompt, QStringLiteral("Enter Passphrase"));
    EXPECT_EQ(shell.dialogs[1].Prompt, QStringLiteral("New Passphrase (minimum 8 characters):"));
    EXPECT_TRUE(shell.dialogs[1].Confirm);
    EXPECT_TRUE(shell.dialogs[1].CheckQuality);
    EXPECT_EQ(shell.dialogs[1].OnMismatchCancel, MismatchCancel::CancelsEntry);
    EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(kNewPassphrase));
    EXPECT_TRUE(Session().PassphraseHash160.empty());
    EXPECT_TRUE(Session().PassphraseText.isEmpty());

    // Still open: asking again takes the new passphrase only.
    shell.entries = {kNewPassphrase, passphrase};
    EXPECT_TRUE(VerifyPassphrase(false));
    EXPECT_FALSE(VerifyPassphrase(false));

    EXPECT_EQ(LoginWith(path, passphrase), WrongPassphraseCode);
    ResetStorageSession();
    ASSERT_EQ(UnlockDatabase(path, kNewPassphrase), 0);
    OpenCurrentDatabase();
    ASSERT_EQ(LoadUserSettings(), 0);
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 12);
    EXPECT_EQ(Session().UserOptions.Pin, QStringLiteral("4711"));
    EXPECT_EQ(Session().UserOptions.PinApp, 8);
    EXPECT_EQ(DecodeOwnedText(memo, ColumnOfRow(path, memo, "fT1"), false),
              QStringLiteral("Shopping list"));
}

TEST_F(PassphraseChange, FailedWriteKeepsTheOldPassphraseInTheFileAndInMemory)
{
    const QString path = OpenFile();
    const ByteString sealedKey = Session().CurrentUser.SealedKey;
    const ByteString verifier = Session().CurrentUser.Verifier;
    RawExecute(path, "CREATE TRIGGER no_user_update BEFORE UPDATE ON tt WHEN OLD.fSec=2 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const QByteArray before = FileBytes(path);

    shell.entries = {passphrase, kNewPassphrase};
    EXPECT_FALSE(ChangeMasterPassphrase());

    EXPECT_EQ(shell.messageTexts(), QStringList{kUnchanged});
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(passphrase));
    EXPECT_EQ(Session().CurrentUser.SealedKey, sealedKey);
    EXPECT_EQ(Session().CurrentUser.Verifier, verifier);
    EXPECT_TRUE(Session().PassphraseHash160.empty());

    // What memory holds is still the old passphrase's: a later save of the user (the
    // preferences' PIN options) keeps the file opening with it.
    RawExecute(path, "DROP TRIGGER no_user_update;");
    ASSERT_EQ(SaveUserRecord(true), 0);
    EXPECT_EQ(LoginWith(path, kNewPassphrase), WrongPassphraseCode);
    ResetStorageSession();
    EXPECT_EQ(UnlockDatabase(path, passphrase), 0);
}

TEST_F(PassphraseChange, RefusedOrCancelledStepsLeaveEverythingAsItWas)
{
    struct Case {
        const char* name;
        std::deque<std::optional<QString>> entries;
        QStringList messages;
        std::size_t dialogs;
    };
    const Case cases[] = {
        {"cancel at the current passphrase", {std::nullopt}, {}, 1},
        {"wrong current passphrase",
         {QStringLiteral("Wrong passphrase 1")},
         {QStringLiteral("Password not correct!")},
         1},
        {"cancel at the new passphrase", {passphrase, std::nullopt}, {kUnchanged}, 2},
    };
    const QString path = OpenFile();
    const QByteArray before = FileBytes(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.messages.clear();
        shell.dialogs.clear();
        shell.entries = c.entries;
        Session().PassphraseHash160.Assign(HashString160(passphrase));

        EXPECT_FALSE(ChangeMasterPassphrase());
        EXPECT_EQ(shell.messageTexts(), c.messages);
        EXPECT_EQ(shell.dialogs.size(), c.dialogs);
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(passphrase));
        EXPECT_TRUE(Session().PassphraseHash160.empty());
        EXPECT_EQ(FileBytes(path), before);
    }
    EXPECT_EQ(LoginWith(path, passphrase), 0);
}

// A user record whose sealed key opens no key record is damage, as the next opening would find
// it: named, and the passphrase is not sealed anew into the file.
TEST_F(PassphraseChange, SealedKeyThatDoesNotOpenAsksNoNewPassphrase)
{
    const QString path = OpenFile();
    Session().CurrentUser.SealedKey = EncryptStringAes(ByteString(43, 'k'), "another password");
    ASSERT_EQ(SaveUserRecord(true), 0);
    const QByteArray before = FileBytes(path);

    shell.entries = {passphrase, kNewPassphrase};
    EXPECT_FALSE(ChangeMasterPassphrase());
    ASSERT_EQ(shell.messages.size(), 1u);
    const QString text = shell.messages.front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The database file is damaged: its key records do "
                                               "not open with the key of your user record")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The passphrase is not changed in a damaged file.")))
        << text.toStdString();
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(shell.dialogs.size(), 1u);
    EXPECT_EQ(LoginWith(path, passphrase), 0);
}
