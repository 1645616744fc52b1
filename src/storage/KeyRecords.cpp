/*
 * Makes the key records of a new database file and, at a later opening, gets the key material back
 * from them. InitDatabaseKeys goes down the chain: it draws both secrets, proves the seal, then
 * writes the two key rows and the first user. OpenAndUnlock climbs it: the login, then the user's
 * sealed copy of the database key, then the key record or its backup. Both work on the shared
 * Session, need PassphraseHash256 set beforehand, and pass their error codes through Failed. The
 * remaining functions put the codes for damage into words.
 */
#include "storage/KeyRecords.h"

#include "storage/ColumnNoise.h"
#include "storage/FieldCodec.h"
#include "storage/Hashes.h"
#include "storage/Pin.h"
#include "storage/RandomValues.h"
#include "storage/SealedString.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

// These numbers must match the fSec and fSub values written below, as the rows are found again by
// them alone.
const QString kKeyRecord = QStringLiteral("fSec=1 And fSub=1");
const QString kKeyBackupRecord = QStringLiteral("fSec=1 And fSub=2");

// The failure of an opening or a creation leaves no secret of it behind. While another
// database is still open its key material is left alone.
int Failed(int code)
{
    // The code passes through unchanged, so an exit can be written as return Failed(code).
    if (!Session().DatabaseOpen)
        WipeOpeningSecrets();
    return code;
}

// Finds the row or adds it (AE 1), else edits it (AE Or 2).
void AddOrEdit(Recordset& rs, const QString& criteria)
{
    // Leaves the row open for editing: nothing is stored until the caller has set its columns and
    // called Update.
    if (rs.FindFirst(criteria)) {
        rs.Edit();
        // The other bits of AE are kept: 1 becomes 3, and 3 stays 3.
        rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
    } else {
        rs.AddNew();
        rs.SetValue("AE", 1);
    }
}

// Builds the user in the session only; the row reaches the file when InitDatabaseKeys calls
// SaveUserRecord.
void NewFirstUser(std::string_view databaseKey)
{
    StorageSession& s = Session();
    CurrentUserValues& user = s.CurrentUser;
    // Wiped first, because the assignment below need not clear the old bytes it replaces.
    WipeString(user.Verifier);
    WipeString(user.Options);
    user = CurrentUserValues();
    user.Number = 0;
    user.Verifier = HashString160(s.PassphraseHash256.View());
    user.SealedKey = EncryptStringAes(databaseKey, s.PassphraseHash256.View());
    user.IsAdministrator = true;
    user.SpareFlag = true;
    user.SpareLong = 0;
    user.Name = QStringLiteral("Admin");
    s.LastUserName = user.Name;
}

} // namespace

int InitDatabaseKeys()
{
    StorageSession& s = Session();
    SecretBytes databaseKey(RandomByteString(DatabaseKeyLength));
    SecretBytes material(RandomByteString(MasterKeyMaterialLength));
    // This one seal serves both rows: the key record stores it as it is, the backup stores it
    // sealed again, so both lead to the same material.
    const ByteString sealedMaterial = EncryptStringAes(material.View(), databaseKey.View());
    LoadMasterKeyMaterial(material.View());

    {
        // Runs before the file is opened for writing, so a seal that does not give back the same
        // bytes never becomes a key record.
        SecretBytes check(DecryptStringAes(sealedMaterial, databaseKey.View()));
        if (sealedMaterial.empty() || check.Bytes() != material.Bytes()) {
            ShowOkMessage(QStringLiteral("115: ") + GetMessageText(44));
            ShutdownProgram();
            return Failed(ProgramEndingCode);
        }
    }
    // Not needed after the comparison: the rows below are written from sealedMaterial.
    material.Wipe();

    NewFirstUser(databaseKey.View());
    // A new user has no stored options, so empty ones are unpacked and then packed again to give
    // the user record its value.
    const int optionsCode = UnpackUserOptions({});
    if (optionsCode != 0)
        return Failed(optionsCode);
    s.CurrentUser.Options = PackUserOptions();

    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);

        AddOrEdit(rs, kKeyRecord);
        rs.SetValue("fEtx", sealedMaterial);
        rs.SetValue("fSec", 1);
        rs.SetValue("fSub", 1);
        // The digest of the database key would only help an attacker; the backup recomputes it.
        FillUnusedColumns(rs, true, true, true, true, true, true, true);
        rs.Update();

        AddOrEdit(rs, kKeyBackupRecord);
        // The outer key comes from the database key itself, so the backup needs no further secret
        // to open.
        SecretBytes keyDigest(HashString256(databaseKey.View()));
        rs.SetValue("fEtx", EncryptStringAes(sealedMaterial, keyDigest.View()));
        rs.SetValue("fSec", 1);
        rs.SetValue("fSub", 2);
        FillUnusedColumns(rs, true, true, true, true, true, true, true);
        rs.Update();

        rs.Close();
        db.Close();
    } catch (const DaoError& e) {
        return Failed(e.number());
    }

    // False because the user has no row yet; ConvertPre24Database passes true for a row that
    // exists.
    const int userCode = SaveUserRecord(false);
    if (userCode != 0)
        return Failed(userCode);
    return 0;
}

int OpenAndUnlock(const std::function<int()>& damageFound)
{
    StorageSession& s = Session();
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs;
        try {
            rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        } catch (const DaoError& e) {
            // A table that cannot be opened is reported here; the outer handler only returns the
            // engine's number.
            ShowOkMessage(GetMessageText(83) + QStringLiteral("102\n") + e.description());
            return Failed(e.number());
        }

        // Must come before the key records are read: the sealed database key opened next belongs
        // to the user who logs in.
        const int loginCode = LoginUser(true, true);
        if (loginCode != 0)
            return Failed(loginCode);

        SecretBytes databaseKey(
            DecryptStringAes(s.CurrentUser.SealedKey, s.PassphraseHash256.View()));
        SecretBytes material;
        enum class Damage { None, Missing, Unreadable } damage = Damage::None;
        if (!rs.FindFirst(kKeyRecord)) {
            damage = Damage::Missing;
        } else {
            material.Assign(OpenKeyRecord(1, rs.Value("fEtx").AsBytes(), databaseKey.View()));
            if (material.empty())
                damage = Damage::Unreadable;
        }

        if (damage != Damage::None) {
            // An empty damageFound counts as no damage; calling it unchecked would throw.
            if (const int found = damageFound ? damageFound() : 0; found != 0)
                return Failed(found);
            if (!rs.FindFirst(kKeyBackupRecord))
                return Failed(KeyRecordsMissingCode);
            material.Assign(OpenKeyRecord(2, rs.Value("fEtx").AsBytes(), databaseKey.View()));
            if (material.empty())
                return Failed(KeyRecordsUnreadableCode);

            if (damage == Damage::Missing) {
                rs.AddNew();
                rs.SetValue("fSec", 1);
                rs.SetValue("fSub", 1);
                rs.SetValue("AE", 1);
            } else {
                // The search for the backup moved rs to that row. Without going back, the edit
                // would overwrite the backup with a key record's seal.
                rs.FindFirst(kKeyRecord);
                rs.Edit();
                rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
            }
            // Sealed afresh from the opened material, since the backup's own fEtx carries a second
            // seal that a key record must not have.
            rs.SetValue("fEtx", EncryptStringAes(material.View(), databaseKey.View()));
            rs.Update();
        }

        LoadMasterKeyMaterial(material.View());
        return 0;
    } catch (const DaoError& e) {
        return Failed(e.number());
    }
}

ByteString OpenKeyRecord(int sub, std::string_view sealed, std::string_view databaseKey)
{
    // Any sub other than 2 is read as a key record with a single seal.
    if (sub != 2)
        return DecryptStringAes(sealed, databaseKey);
    const SecretBytes keyDigest(HashString256(databaseKey));
    // The inner value is the key record's own seal, not a secret by itself.
    const ByteString inner = DecryptStringAes(sealed, keyDigest.View());
    return DecryptStringAes(inner, databaseKey);
}

QString OpeningRecordsDamageWords(int code)
{
    // A new damage code needs a case here: OpeningRecordsDamageText takes empty words to mean that
    // the code is no damage of these records.
    switch (code) {
    case NoUserRowCode:
        return QStringLiteral("it holds no user record");
    case KeyRecordsMissingCode:
        return QStringLiteral("its key records are missing");
    case KeyRecordsUnreadableCode:
        return QStringLiteral("its key records do not open with the key of your user record");
    default:
        return QString();
    }
}

QString OpeningRecordsDamageText(int code)
{
    const QString what = OpeningRecordsDamageWords(code);
    if (what.isEmpty())
        return QString();
    // KeyRecordsMissingCode, for example, gives "The database file is damaged: its key records are
    // missing, so the passphrase cannot unlock the records."
    return QStringLiteral("The database file is damaged: ") + what +
           (code == NoUserRowCode
                ? QStringLiteral(", so no passphrase can open it.")
                : QStringLiteral(", so the passphrase cannot unlock the records."));
}

} // namespace kv
