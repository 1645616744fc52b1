#include "storage/DatabaseMaintenance.h"

#include "platform/Dao.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseOpening.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/Hashes.h"
#include "storage/KeyRecords.h"
#include "storage/PayloadCodec.h"
#include "storage/ProgramVersion.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SealedString.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/SoundFiles.h"
#include "storage/Users.h"
#include "storage/Wipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

constexpr int kDialogCancelledCode = -98;

// Whether the closed file at path is, byte for byte, as a sound session left it. With watch,
// the read begins the watch of a session on the file (DBEngine::EndWatch).
bool KnownSoundNow(const QString& path, bool watch = false)
{
    try {
        return IsKnownSound(path, DBEngine::FingerprintFile(path, watch));
    } catch (const DaoError&) {
        return false;
    }
}

// Whether the session a reopening begins may be remembered as sound at its close. The reopening
// checks the file's pages but reads no record, so only a file exactly as a sound session left it
// (or its compaction, SoundFiles.h) qualifies: a file whose damage was named and kept, a
// repaired one or a restored backup is left for the next opening to check whole.
bool ReopenedSound(bool knownSound)
{
    if (knownSound)
        return true;
    // Copies left in the file do no harm; the purge runs all the same.
    PurgeDuplicateRows();
    return false;
}

int AbandonReopen(int code)
{
    if (!Session().DatabaseOpen)
        WipeOpeningSecrets();
    return code;
}

// A name beside path that no file has yet.
QString WithExtension(const QString& databasePath, const QString& extension)
{
    const QFileInfo info(databasePath);
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return info.dir().filePath(name + extension);
}

void WipeSlots(std::vector<QVariant>& slotValues)
{
    for (QVariant& slot : slotValues) {
        QString text = slot.toString();
        slot = QVariant();
        WipeString(text);
    }
}

// The sealed database key of the user row that the passphrase opens; empty when none does.
// Rows written before the record id was put in front of the payload are read both ways.
ByteString SealedKeyOpenedBy(Database& db, std::string_view hash)
{
    const SecretBytes verifier(HashString160(hash));
    Recordset rows =
        db.OpenRecordset(QStringLiteral("SELECT fEtx FROM tt WHERE fSec=2"), dbOpenSnapshot);
    std::vector<QVariant> fields;
    for (; !rows.Eof(); rows.MoveNext()) {
        SecretBytes payload(DecryptStringAes(rows.Value("fEtx").AsBytes(), hash));
        if (payload.empty())
            continue;
        for (std::size_t skip : {std::size_t{4}, std::size_t{0}}) {
            if (payload.size() <= skip)
                continue;
            fields.assign(UserPayloadFieldCount, QVariant(QString()));
            const int count =
                UnpackRecord(fields, std::string_view(payload.View()).substr(skip), false);
            if (count > 2 && TextToBytes(fields[1].toString()) == verifier.Bytes()) {
                ByteString sealed = TextToBytes(fields[2].toString());
                WipeSlots(fields);
                return sealed;
            }
            WipeSlots(fields);
        }
    }
    return {};
}

// Whether the database key opens the key material, from the key record or from its backup.
bool KeyMaterialOpens(Database& db, std::string_view databaseKey)
{
    Recordset keys = db.OpenRecordset(
        QStringLiteral("SELECT fSub, fEtx FROM tt WHERE fSec=1 And (fSub=1 Or fSub=2)"),
        dbOpenSnapshot);
    for (; !keys.Eof(); keys.MoveNext()) {
        const SecretBytes material(OpenKeyRecord(static_cast<int>(keys.Value("fSub").AsInteger()),
                                                 keys.Value("fEtx").AsBytes(), databaseKey));
        if (!material.empty())
            return true;
    }
    return false;
}

} // namespace

HeldPassphrase::HeldPassphrase()
{
    const StorageSession& s = Session();
    if (s.DatabaseOpen && !s.PassphraseHash256.empty())
        hash_.Assign(ByteString(s.PassphraseHash256.Bytes()));
}

namespace {

int ReopenOnce(const HeldPassphrase& held)
{
    StorageSession& s = Session();
    if (!held.Held())
        return kDialogCancelledCode;
    // A restored file may lie where the first opening of the run did not ask.
    if (!ConfirmOpeningWithoutLock(s.DbPath))
        return AbandonReopen(DaoErr::CannotLock);
    int code = 0;
    bool knownSound = false;
    // The handle that keeps the checked connection open up to the open state's own.
    Database checked;
    for (bool repaired = false;; repaired = true) {
        s.PassphraseHash256.Assign(ByteString(held.Hash()));
        // As at every opening, the whole file is checked before anything writes to it, unless
        // it is exactly as a sound session left it.
        knownSound = KnownSoundNow(s.DbPath, true);
        std::optional<DaoError> check;
        if (!knownSound)
            check = DBEngine::CheckDatabase(s.DbPath);
        if (!check) {
            try {
                checked = DBEngine::OpenDatabaseUnchecked(s.DbPath);
            } catch (const DaoError& e) {
                check = e;
            }
        }
        code = check ? check->number() : OpenAndUnlock();
        if (code == 0)
            code = LoadDatabaseInfo();
        const DatabaseInfoValues& info = s.DatabaseInfo;
        if (code == 0 && (info.VersionMajor != kProgramVersionMajor ||
                          info.VersionMinor != kProgramVersionMinor ||
                          info.VersionRevision != kProgramVersionRevision)) {
            SafetyCopy safetyCopy;
            safetyCopy.Take(s.DbPath);
            code = UpdateDatabaseVersion(safetyCopy);
            if (code == 0)
                safetyCopy.Commit();
        }
        if (code == ProgramEndingCode || ProgramEnding())
            return AbandonReopen(ProgramEndingCode);
        if (code == 0)
            break;
        checked.Close();
        // A damaged file gets the damaged-file question; one repair, then the reopening runs
        // again.
        if (const std::optional<QString> damage = DamageBehindFailure(code, s.DbPath)) {
            bool copyInPlace = false;
            code = OfferSafetyCopyThenRepair(*damage, copyInPlace);
            if (code == 0 && !repaired && !ProgramEnding())
                continue;
            return AbandonReopen(code);
        }
        if (code == UpgradeFailedCode)
            ShowOkMessage(QStringLiteral("Database Conversion Error"));
        return AbandonReopen(code);
    }
    s.PassphraseHash160.Wipe();
    code = AfterDatabaseOpen();
    if (code != 0)
        return AbandonReopen(code);
    s.OpenedSound = ReopenedSound(knownSound);
    // As at every opening: a crash of the session leaves nothing the next opening would take
    // for a change by something else.
    s.SoundMarkSetAside = SetSoundMarkAside(s.DbPath);
    return 0;
}

} // namespace

int ReopenDatabase(const HeldPassphrase& held)
{
    try {
        return ReopenOnce(held);
    } catch (const std::exception& e) {
        return OpeningFailedUnexpectedly(e);
    }
}

int CompactDatabaseFile(const QString& path, QString* failure)
{
    if (failure)
        failure->clear();
    SafetyCopy::WaitForPlacing();
    // The compacted file is written by the engine from the file's rows alone: from a file
    // known sound and purged it makes another.
    const bool knownSound = KnownSoundNow(path);
    SoundMarkAsideWhileRewritten aside(path);
    try {
        DBEngine::CompactDatabase(path);
        aside.Rewritten();
        // A file the program itself rewrote is no change by anything else.
        if (knownSound)
            RememberSound(path);
        return 0;
    } catch (const DaoError& e) {
        if (failure)
            *failure = QStringLiteral("The compaction failed (") + e.description() +
                       QStringLiteral("). The file is as it was.");
        return e.number();
    }
}

int RepairAndCompactDatabaseFile(const QString& path, QString* failure)
{
    SafetyCopy::WaitForPlacing();
    // The caller reports a failure; what a repair kept and lost is told here.
    if (const int code = RepairWithReport(path, false, nullptr, failure); code != 0)
        return code;
    return CompactDatabaseFile(path, failure);
}

bool IsPlainFileName(const QString& name)
{
    // A leading ":" makes Qt take the name for a resource path, which QDir::filePath hands
    // back unchanged, outside any folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.startsWith(QLatin1Char(':')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString RestoredDatabasePath(const QString& folder, const QString& storedPath)
{
    // Both separators count: the path may come from another system.
    QString name = storedPath;
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (folder.isEmpty() || !IsPlainFileName(name))
        return QString();
    name += QStringLiteral(".kvn");
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir(base).filePath(name);
    // The name alone decides nothing: the file must lie directly inside the folder.
    const QFileInfo target(path);
    if (target.absolutePath() != base || target.fileName() != name)
        return QString();
    return path;
}

QString ExpandedBackupPath(const QString& databasePath)
{
    return WithExtension(databasePath, QStringLiteral(".kvr"));
}

QString ReplacedDatabasePath(const QString& databasePath)
{
    return WithExtension(databasePath, QStringLiteral(".kvb"));
}

QString NextReplacedDatabasePath(const QString& databasePath)
{
    return FreeFileName(ReplacedDatabasePath(databasePath));
}

QString KeepReplacedDatabase(const QString& from, const QString& databasePath)
{
    // The kept file is the user's only copy of what it holds, as the database was.
    QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString kept = MoveToFreeName(from, ReplacedDatabasePath(databasePath));
    if (!kept.isEmpty())
        SyncFolderOf(kept);
    return kept;
}

int CheckRestoredFile(const QString& expandedPath, std::string_view passphraseHash)
{
    try {
        Database db = DBEngine::OpenDatabase(expandedPath, true);
        if (!db.TableNames().contains(QStringLiteral("tt"), Qt::CaseInsensitive))
            return RestoreNotADatabaseCode;
        // The table's rows must read; a file of another program with a table of that name
        // fails here.
        db.OpenRecordset(QStringLiteral("SELECT fPK, fSec, fSub, fEtx FROM tt WHERE fSec=1"),
                         dbOpenSnapshot);
        if (passphraseHash.empty())
            return 0;
        SecretBytes sealedKey(SealedKeyOpenedBy(db, passphraseHash));
        if (sealedKey.empty())
            return RestoreWrongPassphraseCode;
        const SecretBytes databaseKey(DecryptStringAes(sealedKey.View(), passphraseHash));
        if (databaseKey.empty() || !KeyMaterialOpens(db, databaseKey.View()))
            return RestoreWrongPassphraseCode;
        return 0;
    } catch (const DaoError&) {
        return RestoreNotADatabaseCode;
    }
}

int PlaceRestoredFile(const QString& expandedPath, const QString& databasePath, QString* keptAs,
                      QString* failure)
{
    SafetyCopy::WaitForPlacing();
    if (keptAs)
        keptAs->clear();
    if (failure)
        failure->clear();
    const auto failed = [failure](const DaoError& e) {
        if (failure)
            *failure = e.description();
        return e.number();
    };
    // The current file gets a second name first; the move below replaces only the name
    // databasePath, so the second name keeps the old contents.
    QString previous;
    if (QFileInfo::exists(databasePath)) {
        previous = FreeFileName(ReplacedDatabasePath(databasePath) + QStringLiteral(".new"));
        // On the disk before the mark goes or the name changes (a second link, or a whole copy).
        try {
            DBEngine::KeepFileAs(databasePath, previous);
        } catch (const DaoError& e) {
            return failed(e);
        }
    }
    // The program puts it there: no change by anything else for the next opening to name.
    SoundMarkAsideWhileRewritten aside(databasePath);
    try {
        DBEngine::ReplaceDatabaseFile(expandedPath, databasePath);
        aside.Rewritten();
    } catch (const DaoError& e) {
        if (!previous.isEmpty())
            QFile::remove(previous);
        return failed(e);
    }
    // The replaced file takes a name no earlier one has. Should that fail, it stays under its
    // second name, which the next opening settles (SettleInterruptedRestore).
    if (!previous.isEmpty()) {
        const QString kept = KeepReplacedDatabase(previous, databasePath);
        if (keptAs)
            *keptAs = kept.isEmpty() ? previous : kept;
    }
    return 0;
}

} // namespace kv
