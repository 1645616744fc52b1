#include "storage/Users.h"

#include "storage/ColumnNoise.h"
#include "storage/DatabaseFile.h"
#include "storage/Encodings.h"
#include "storage/Hashes.h"
#include "storage/OpenFileDamage.h"
#include "storage/PassphraseEntry.h"
#include "storage/PassphraseVerifier.h"
#include "storage/PayloadCodec.h"
#include "storage/Pin.h"
#include "storage/ProgramVersion.h"
#include "storage/SealedString.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <optional>
#include <vector>

namespace kv {
namespace {

const QString kUserRowsQuery =
    QStringLiteral("SELECT * FROM tt WHERE fSec=2 WITH OWNERACCESS OPTION;");

template <typename T> T SlotWholeNumber(const QVariant& slot, T fallback)
{
    return ParseWholeNumber<T>(slot.toString()).value_or(fallback);
}

bool SlotFlag(const QVariant& slot)
{
    return ValueToBoolean(slot).value_or(false);
}

// Files written before 2.4 keep the user payload without the record id in front. The first
// login that opens such a row adds it and stamps the file with this program's version.
void AddRecordIdToOldPayload(Database& db, Recordset& rs, ByteString& payload)
{
    try {
        if (db.GetProperty(QStringLiteral("KvnVersion")).AsText() >= VersionString(2, 4, 0))
            return;
        ByteString withId = RecordIdBytes(static_cast<std::int32_t>(rs.Value("fPK").AsInteger()));
        withId += payload;
        WipeString(payload);
        payload = std::move(withId);
        rs.Edit();
        rs.SetValue("fEtx", EncryptStringAes(payload, Session().PassphraseHash256.View()));
        rs.Update();
        db.SetProperty(QStringLiteral("KvnVersion"),
                       DbValue::FromText(VersionString(kProgramVersionMajor, kProgramVersionMinor,
                                                       kProgramVersionRevision)));
    } catch (const DaoError&) {
        // The row stays as it was; it is converted at a later login.
    }
}

// The verifier block of a passphrase hash without its random tail.
ByteString VerifierWithoutTail(std::string_view passphraseHash256)
{
    ByteString verifier = MakePassphraseVerifier(passphraseHash256);
    verifier.resize(std::min(verifier.size(), VerifierBlockLength));
    return verifier;
}

// Whether the typed passphrase is the one the open session logged in with: the check of an
// unlock whose user row is gone from the file.
bool MatchesSessionPassphrase(const QString& typed)
{
    const SecretBytes hash(HashString256(typed));
    const std::string_view held = Session().PassphraseHash256.View();
    return !held.empty() && hash.View() == held;
}

} // namespace

int LoginUser(bool loadUser, bool loadOptions)
{
    StorageSession& s = Session();
    const std::string_view hash = s.PassphraseHash256.View();
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(kUserRowsQuery, dbOpenDynaset);
        if (rs.Eof())
            return NoUserRowCode;

        const SecretBytes expected(HashString160(hash));
        const SecretBytes block(VerifierWithoutTail(hash));
        std::vector<QVariant> fields(UserPayloadFieldCount);
        bool found = false;
        // A row whose verifier takes the passphrase but whose payload does not open is damaged:
        // the passphrase is right, and telling the user otherwise would hide the damage.
        bool verifierMatched = false;
        for (; !rs.Eof(); rs.MoveNext()) {
            WipeFieldTexts(fields);
            fields.assign(UserPayloadFieldCount, QVariant(QString()));
            ByteString payload = DecryptStringAes(rs.Value("fEtx").AsBytes(), hash);
            if (!payload.empty())
                AddRecordIdToOldPayload(db, rs, payload);
            if (payload.size() > 4) {
                s.CurrentUser.Id = StringToLong(std::string_view(payload).substr(0, 4)).valueOr(0);
                payload.erase(0, 4);
            }
            const int count = UnpackRecord(fields, payload, false);
            WipeString(payload);
            if (count > 0 && TextToBytes(fields[1].toString()) == expected.Bytes()) {
                found = true;
                break;
            }
            const ByteString stored = rs.Value("fT3").AsBytes();
            if (stored.size() >= VerifierBlockLength &&
                std::string_view(stored).substr(0, VerifierBlockLength) == block.View())
                verifierMatched = true;
        }
        if (!found) {
            WipeFieldTexts(fields);
            return verifierMatched ? DamagedUserRowCode : WrongPassphraseCode;
        }

        CurrentUserValues& user = s.CurrentUser;
        if (loadUser) {
            // A payload copied from another row: the row is not what it claims to be.
            if (rs.Value("fPK").AsInteger() != user.Id) {
                WipeFieldTexts(fields);
                return DamagedUserRowCode;
            }
            user.Number = SlotWholeNumber<std::uint8_t>(fields[0], 0);
            WipeString(user.Verifier);
            user.Verifier = TextToBytes(fields[1].toString());
            user.SealedKey = TextToBytes(fields[2].toString());
            user.IsAdministrator = SlotFlag(fields[3]);
            user.SpareFlag = SlotFlag(fields[4]);
            user.SpareLong = SlotWholeNumber<std::int32_t>(fields[5], 0);
            user.Name = fields[6].toString();
        }
        if (loadOptions) {
            WipeString(user.Options);
            user.Options = TextToBytes(fields[7].toString());
            // Options that need a new PIN but get no passphrase for it stay as they were; the
            // login itself stands.
            UnpackUserOptions(user.Options);
        }
        WipeFieldTexts(fields);
        if (ProgramEnding())
            return ProgramEndingCode;

        if (loadUser) {
            ByteString block = VerifierWithoutTail(hash);
            ByteString stored = rs.Value("fT3").AsBytes();
            // Only whole verifier blocks count; erase, unlike resize, can only shorten.
            stored.erase(stored.size() - stored.size() % VerifierBlockLength);
            if (stored != block) {
                rs.Edit();
                rs.SetValue("fT3", MakePassphraseVerifier(hash));
                rs.SetValue("AE", 2);
                rs.Update();
            }
            WipeString(block);
        }
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

ByteString PackUserRecord()
{
    CurrentUserValues& user = Session().CurrentUser;
    WipeString(user.Options);
    user.Options = PackUserOptions();

    ByteString packed;
    packed += PackField(int(user.Number), TypeTag::Byte, 0).valueOr({});
    packed += PackField(BytesToText(user.Verifier), TypeTag::Text, 1).valueOr({});
    packed += PackField(BytesToText(user.SealedKey), TypeTag::Text, 2).valueOr({});
    packed += PackField(user.IsAdministrator, TypeTag::Boolean, 3).valueOr({});
    packed += PackField(user.SpareFlag, TypeTag::Boolean, 4).valueOr({});
    packed += PackField(user.SpareLong, TypeTag::Long, 5).valueOr({});
    packed += PackField(user.Name, TypeTag::Text, 6).valueOr({});
    packed += PackField(BytesToText(user.Options), TypeTag::Memo, 7).valueOr({});
    return packed;
}

int SaveUserRecord(bool keepVerifier)
{
    StorageSession& s = Session();
    CurrentUserValues& user = s.CurrentUser;
    const std::int32_t previousId = user.Id;
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        TransactionGuard transaction(db);
        if (!rs.FindFirst(QStringLiteral("fPK=?"), {user.Id})) {
            rs.AddNew();
            rs.SetValue("fSec", 2);
            rs.SetValue("fSub", int(user.Number));
            user.Id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
            rs.SetValue("AE", 1);
        } else {
            rs.Edit();
            rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
        }
        ByteString plain = RecordIdBytes(user.Id);
        ByteString payload = PackUserRecord();
        plain += payload;
        WipeString(payload);
        rs.SetValue("fEtx", EncryptStringAes(plain, s.PassphraseHash256.View()));
        WipeString(plain);
        if (!keepVerifier)
            rs.SetValue("fT3", MakePassphraseVerifier(s.PassphraseHash256.View()));
        FillUnusedColumns(rs, false, false, false, true, true, true, true);
        rs.Update();
        transaction.Commit();
        rs.Close();
        return 0;
    } catch (const DaoError& e) {
        user.Id = previousId;
        return e.number();
    }
}

bool VerifyPassphrase(bool keepHash)
{
    StorageSession& s = Session();
    // Whether the entry matches the verifier of the user's row; the hash of a match is kept in
    // PassphraseHash256 when asked for.
    const auto matches = [&s, keepHash](const QString& entry) {
        if (entry.size() < MinimumPassphraseLength)
            return false;
        ByteString stored;
        try {
            Recordset rs = s.CurrentDatabase.OpenRecordset(
                QStringLiteral("SELECT * FROM tt WHERE fSec=2 And fPK=? WITH OWNERACCESS OPTION;"),
                dbOpenSnapshot, {s.CurrentUser.Id});
            if (!rs.Eof())
                stored = rs.Value("fT3").AsBytes();
        } catch (const DaoError&) {
            stored.clear();
        }
        if (stored.size() > VerifierBlockLength)
            stored.resize(VerifierBlockLength);
        ByteString hash = HashString256(entry);
        ByteString block = VerifierWithoutTail(hash);
        const bool matched = !stored.empty() && block == stored;
        if (matched && keepHash)
            s.PassphraseHash256.Assign(std::move(hash));
        WipeString(stored);
        WipeString(hash);
        WipeString(block);
        return matched;
    };
    const auto refuse = [] {
        ShowOkMessage(GetMessageText(85));
        ShowStandBy();
    };
    // A wrong entry is said over the dialog, which stays open for the next try: the user need
    // not start again from the menu. Rows something else removed, moved or changed while the
    // database was open are damage, never a wrong passphrase: the entry is then taken as it is,
    // and the damage named once the dialog is closed. Damage named earlier in the session is
    // named again: the file still takes nothing more.
    std::optional<bool> checked;
    int damage = 0;
    const auto damageNow = [&damage] {
        damage = FindOpenFileDamage();
        if (damage == 0)
            damage = NamedOpenFileDamage();
        return damage;
    };
    bool entryChecked = false;
    const int code =
        ShowPassphraseDialog(false, MismatchCancel::EndsProgram, [&](const QString& entry) {
            entryChecked = true;
            if (damageNow() != 0) {
                checked.reset();
                return true;
            }
            checked = matches(entry);
            if (!*checked)
                refuse();
            return *checked;
        });
    if (code == PassphraseCancelledCode || code == ProgramEndingCode)
        return false;

    if (code == 0) {
        if (!entryChecked)
            damageNow();
        if (damage != 0) {
            const bool matched = MatchesSessionPassphrase(s.PassphraseText.Text());
            s.PassphraseText.Wipe();
            QString text = OpenFileDamageText(damage, matched ? DamageMoment::Unlock
                                                              : DamageMoment::WrongUnlock);
            // Nothing new is sealed into a damaged file: the passphrase stays as it is.
            if (keepHash && matched)
                text += QStringLiteral("\n\nThe passphrase is not changed in a damaged file.");
            NameOpenFileDamage(damage, text);
            if (keepHash)
                return false;
            if (!matched)
                refuse();
            return matched;
        }
    }

    bool matched = false;
    if (code == 0)
        matched = checked ? *checked : matches(s.PassphraseText.Text());
    s.PassphraseText.Wipe();
    if (!matched)
        refuse();
    return matched;
}

} // namespace kv
