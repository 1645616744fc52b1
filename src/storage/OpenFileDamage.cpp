#include "storage/OpenFileDamage.h"

#include "platform/Dao.h"
#include "storage/FieldCodec.h"
#include "storage/Hashes.h"
#include "storage/KeyRecords.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SealedString.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "storage/Users.h"

#include <QDir>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv {
namespace {

constexpr std::int64_t kKeyRecordSection = 1;
constexpr std::int64_t kUserRowSection = 2;

// A row of the system records or of the users, as the table holds it.
struct SystemRow {
    std::int64_t Key = 0;
    std::int64_t Section = 0;
    std::int64_t Sub = 0;
    ByteString Sealed; // fEtx; kept for the key records and the session's user row only
};

// The system and user rows, read from the table itself in its own order: an index at odds with
// the table may know rows the table lost, or lead to rows other than those it names.
std::vector<SystemRow> SystemRowsOfTheTable(Database& db, std::int32_t userId)
{
    std::vector<SystemRow> rows;
    RowStream rs = db.OpenRowStream(
        QStringLiteral("SELECT fPK, fSec, fSub, fEtx FROM tt NOT INDEXED WHERE fSec<3"));
    while (rs.Next()) {
        SystemRow row{rs.Integer(0), rs.Integer(1), rs.Integer(2), {}};
        if (row.Section == kKeyRecordSection || row.Key == userId)
            row.Sealed = ByteString(rs.Bytes(3));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Whether the indexes the writers find every row by lead to the rows the table holds. The
// program's own writes keep them so; only a commit of another connection to the file can undo
// that. They are read whole when one came since the session last knew them to agree (the
// opening's check of the whole file, or the last time here). False when they are at odds with
// the table; true when they agree or cannot be read (the caller's own read then tells of that).
bool IndexesAgree(Database& db)
{
    StorageSession& s = Session();
    const std::int64_t version = db.DataVersion().FileVersion;
    if (version >= 0 && version == s.IndexesAgreeAt)
        return true;
    const std::optional<DaoError> fault = db.CheckIndexes(QStringLiteral("tt"));
    if (!fault) {
        s.IndexesAgreeAt = version;
        return true;
    }
    return fault->number() != DaoErr::NotADatabase;
}

// Whether the session's user row opens with the session's passphrase and carries its own key,
// as the login needs it.
bool OwnUserRowOpens(const SystemRow& row)
{
    const StorageSession& s = Session();
    const SecretBytes payload(DecryptStringAes(row.Sealed, s.PassphraseHash256.View()));
    return payload.View().substr(0, 4) == RecordIdBytes(s.CurrentUser.Id);
}

// Whether the key records give the session's key material as an opening gets it: from the key
// record, or else from its backup, which the opening then rebuilds the key record from.
int KeyRecordsDamage(const std::vector<SystemRow>& rows)
{
    const StorageSession& s = Session();
    const SecretBytes databaseKey(
        DecryptStringAes(s.CurrentUser.SealedKey, s.PassphraseHash256.View()));
    bool any = false;
    for (const std::int64_t sub : {1, 2}) {
        for (const SystemRow& row : rows) {
            if (row.Section != kKeyRecordSection || row.Sub != sub)
                continue;
            any = true;
            const SecretBytes material(
                OpenKeyRecord(static_cast<int>(sub), row.Sealed, databaseKey.View()));
            if (IsMasterKeyMaterial(material.View()))
                return 0;
        }
    }
    return any ? KeyRecordsUnreadableCode : KeyRecordsMissingCode;
}

QString DamageWords(int code)
{
    switch (code) {
    case DamagedUserRowCode:
        return QStringLiteral("your user record is no longer where this session found it, or no "
                              "longer opens with your passphrase");
    case IndexAtOddsCode:
        return QStringLiteral("the index its records are found by no longer agrees with its "
                              "table");
    default:
        return OpeningRecordsDamageWords(code);
    }
}

} // namespace

int FindOpenFileDamage()
{
    StorageSession& s = Session();
    if (!s.CurrentDatabase.IsOpen())
        return 0;
    try {
        const std::vector<SystemRow> rows =
            SystemRowsOfTheTable(s.CurrentDatabase, s.CurrentUser.Id);
        const auto own = std::find_if(rows.begin(), rows.end(), [&s](const SystemRow& row) {
            return row.Section == kUserRowSection && row.Key == s.CurrentUser.Id;
        });
        if (std::none_of(rows.begin(), rows.end(),
                         [](const SystemRow& row) { return row.Section == kUserRowSection; }))
            return NoUserRowCode;
        // Without the passphrase hash the user record was opened with, or without the key
        // material, there is nothing to open the rows with: the session cannot tell, and names
        // nothing of it.
        const bool keysHeld = !s.PassphraseHash256.empty() && MasterKeyLoaded() &&
                              SecretBytes(HashString160(s.PassphraseHash256.View())).View() ==
                                  std::string_view(s.CurrentUser.Verifier);
        if (own == rows.end() || (keysHeld && !OwnUserRowOpens(*own)))
            return DamagedUserRowCode;
        if (keysHeld) {
            if (const int keys = KeyRecordsDamage(rows); keys != 0)
                return keys;
        } else if (std::none_of(rows.begin(), rows.end(), [](const SystemRow& row) {
                       return row.Section == kKeyRecordSection && (row.Sub == 1 || row.Sub == 2);
                   })) {
            return KeyRecordsMissingCode;
        }
        return IndexesAgree(s.CurrentDatabase) ? 0 : IndexAtOddsCode;
    } catch (const DaoError&) {
        return 0;
    }
}

QString OpenFileDamageText(int code, DamageMoment moment)
{
    if (code == 0)
        return QString();
    QString text;
    if (code == DamagedUserRowCode || code == IndexAtOddsCode)
        text = QStringLiteral("The database file is damaged: ") + DamageWords(code) +
               (code == IndexAtOddsCode
                    ? QStringLiteral(", so records would be read and written in the wrong places.")
                    : QStringLiteral(", so the passphrase cannot open the file as it is."));
    else
        text = OpeningRecordsDamageText(code);
    if (text.isEmpty())
        text = QStringLiteral("The database file is damaged.");
    const QString path = QDir::toNativeSeparators(Session().DbPath);
    text += QStringLiteral("\n\nSomething other than Kelvane has changed ") + path +
            QStringLiteral(" while it was open.");
    const QString nothingMore = QStringLiteral(" Nothing more is written into the file: what you "
                                               "change from now on is not saved.");
    switch (moment) {
    case DamageMoment::Unlock:
        text += QStringLiteral(" Your passphrase is the one this database was opened with, "
                               "so your records stay shown.") +
                nothingMore;
        break;
    case DamageMoment::WrongUnlock:
        text += QStringLiteral(" The passphrase you typed is not the one this database was "
                               "opened with.") +
                nothingMore;
        break;
    case DamageMoment::Settings:
        text += QStringLiteral(" Your settings could not be saved.") + nothingMore;
        break;
    case DamageMoment::Backup:
        text += QStringLiteral(" No backup is made of it: a backup begins by rewriting the "
                               "file, and nothing more is written into it.");
        break;
    case DamageMoment::Close:
        text += QStringLiteral(" The file is closed; every record you saved before the damage "
                               "was found is in it. Nothing more was written into it, the "
                               "settings of this session included.");
        break;
    }
    text += moment == DamageMoment::Close
                ? QStringLiteral("\n\nIt does not open as it is: the next opening names this "
                                 "damage again")
                : QStringLiteral("\n\nOnce closed, the file does not open as it is: the next "
                                 "opening names this damage again");
    if (const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(Session().DbPath, false))
        text += QStringLiteral(" and offers the sound copy in its place, keeping the damaged "
                               "file beside it.\n\n") +
                DescribeSafetyCopy(*copy);
    else
        text += QStringLiteral(". There is no sound safety copy of it.");
    return text;
}

void NameOpenFileDamage(int code, const QString& text)
{
    StorageSession& s = Session();
    // Refused before the message shows: nothing may write while the user reads it.
    if (s.NamedDamage == 0 && code != 0) {
        s.NamedDamage = code;
        s.NamedDamageFile = s.DbPath;
        DBEngine::RefuseWrites(s.DbPath, QStringLiteral("it was found damaged while it was "
                                                        "open: ") +
                                             DamageWords(code));
    }
    Shell().ShowMessage(text, MessageButtons::Ok, MessageIcon::Exclamation);
}

int NamedOpenFileDamage()
{
    return Session().NamedDamage;
}

QString NotSavedText(const QString& what)
{
    const StorageSession& s = Session();
    QString text = what + QStringLiteral(" could not be saved: nothing more is written into ") +
                   QDir::toNativeSeparators(s.DbPath) +
                   QStringLiteral(", which was found damaged while it was open");
    if (const QString words = DamageWords(s.NamedDamage); !words.isEmpty())
        text += QStringLiteral(" (") + words + QLatin1Char(')');
    return text + QStringLiteral(". Close the database: the next opening names the damage "
                                 "again and offers what can be done.");
}

void TellNotSavedOnce(const QString& what)
{
    StorageSession& s = Session();
    if (s.NotSavedTold.contains(what))
        return;
    s.NotSavedTold.append(what);
    Shell().ShowMessage(NotSavedText(what), MessageButtons::Ok, MessageIcon::Exclamation);
}

void EndOpenFileDamage()
{
    StorageSession& s = Session();
    if (s.NamedDamage != 0)
        DBEngine::AllowWrites(s.NamedDamageFile);
    s.NamedDamage = 0;
    s.NamedDamageFile.clear();
    s.IndexesAgreeAt = -1;
    s.NotSavedTold.clear();
}

} // namespace kv
