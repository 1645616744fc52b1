#include "storage/RestoreLeftovers.h"

#include "storage/DatabaseFile.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/ShellServices.h"
#include "storage/SoundFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <sys/stat.h>

namespace kv {
namespace {

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether every byte of `part` stands at the same place in `whole` (so a copy of whole cut
// off on its way, or a whole one).
bool IsCopyOrPartOf(const QString& part, const QString& whole)
{
    QFile p(part);
    QFile w(whole);
    if (!p.open(QIODevice::ReadOnly) || !w.open(QIODevice::ReadOnly) || p.size() > w.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!p.atEnd()) {
        const QByteArray a = p.read(kChunk);
        if (a.isEmpty() || w.read(a.size()) != a)
            return false;
    }
    return true;
}

// On the disk once done: a power cut must not bring back what the settling put away.
bool Rename(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    SyncFolderOf(to);
    return true;
}

// The second names a restore of the database may have left: "<name>.kvb.new", numbered when
// that name was taken.
QStringList SecondNames(const QString& databasePath)
{
    const QFileInfo replaced(ReplacedDatabasePath(databasePath));
    const QString base = replaced.fileName() + QStringLiteral(".new");
    QStringList names;
    const QDir folder = replaced.absoluteDir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry == base) {
            names.prepend(folder.filePath(entry));
            continue;
        }
        if (!entry.startsWith(base + QLatin1Char('-')))
            continue;
        bool number = false;
        entry.mid(base.size() + 1).toInt(&number);
        if (number)
            names << folder.filePath(entry);
    }
    return names;
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The changed or damaged file's kept names beside databasePath (numbered where the name was
// taken): those a placing may have given the file before the copy took its place.
QStringList KeptNamesOfPlacing(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    const QRegularExpression kept(QStringLiteral("^") +
                                  QRegularExpression::escape(database.fileName()) +
                                  QStringLiteral("\\.(changed|damaged)(-[0-9]+)?$"));
    const QDir folder = database.absoluteDir();
    QStringList names;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (kept.match(entry).hasMatch())
            names << folder.filePath(entry);
    return names;
}

// The kept name a placing gave the file that is still a second link to the file at
// databasePath. Empty when there is none.
QString SecondLinkOfPlacing(const QString& databasePath)
{
    for (const QString& name : KeptNamesOfPlacing(databasePath))
        if (SameFile(name, databasePath))
            return name;
    return QString();
}

// Where the folder has no links: the kept name that holds the very bytes of the file at
// databasePath, the whole copy a placing kept it as; with withJournal only one the file's
// journal was moved beside. Empty when none does.
QString WholeCopyOfPlacing(const QString& databasePath, bool withJournal = false)
{
    const qint64 size = QFileInfo(databasePath).size();
    for (const QString& name : KeptNamesOfPlacing(databasePath))
        if (QFileInfo(name).size() == size &&
            (!withJournal || QFileInfo::exists(name + QStringLiteral("-journal"))) &&
            IsCopyOrPartOf(name, databasePath))
            return name;
    return QString();
}

} // namespace

void SettleInterruptedKeeping(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return;
    const QFileInfo database(databasePath);
    const QString name = QRegularExpression::escape(database.fileName());
    const QString replaced =
        QRegularExpression::escape(QFileInfo(ReplacedDatabasePath(databasePath)).fileName());
    // The parts of whole copies: their files stand under their own names still, for the step
    // that made them only goes on once the copy is whole and named.
    const QRegularExpression part(QRegularExpression::anchoredPattern(
        QStringLiteral("(") + name + QStringLiteral("\\.(changed|damaged)|") + replaced +
        QStringLiteral("\\.new)(-[0-9]+)?\\.writing")));
    const QDir folder = database.absoluteDir();
    bool removed = false;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (part.match(entry).hasMatch())
            removed = QFile::remove(folder.filePath(entry)) || removed;
    for (const KeptCopy& copy : KeptCopies(databasePath)) {
        const bool keptName =
            copy.Kind == KeptCopyKind::ChangedFile || copy.Kind == KeptCopyKind::DamagedFile ||
            copy.Kind == KeptCopyKind::ReplacedByRestore ||
            copy.Kind == KeptCopyKind::BeforeChange || copy.Kind == KeptCopyKind::BeforeRepair;
        if (keptName && QFileInfo(copy.Path).size() == 0 &&
            !QFileInfo::exists(copy.Path + QStringLiteral("-journal")))
            removed = QFile::remove(copy.Path) || removed;
    }
    if (removed)
        SyncFolderOf(databasePath);
}

void SettleInterruptedRestore(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return;
    SafetyCopy::WaitForPlacing();
    for (const QString& second : SecondNames(databasePath)) {
        if (!QFileInfo(databasePath).isFile()) {
            if (Rename(second, databasePath))
                ShowOkMessage(QStringLiteral("A restore of ") + Native(databasePath) +
                              QStringLiteral(" was cut off, and the database file was missing. "
                                             "The restore has been undone: the database it was "
                                             "to replace is back under its own name."));
            continue;
        }
        if (SameFile(second, databasePath) || IsCopyOrPartOf(second, databasePath)) {
            if (QFile::remove(second))
                ShowOkMessage(QStringLiteral("A restore of ") + Native(databasePath) +
                              QStringLiteral(" was cut off before the restored file took the "
                                             "database's place. It has been undone: the "
                                             "database is as it was before that restore; the "
                                             "backup can be restored again."));
            continue;
        }
        // The restored file is in place: the second name holds the database it replaced, kept
        // beside the files earlier restores replaced, never in their place.
        if (const QString kept = KeepReplacedDatabase(second, databasePath); !kept.isEmpty())
            ShowOkMessage(QStringLiteral("A restore of ") + Native(databasePath) +
                          QStringLiteral(" was cut off after the restored file had taken the "
                                         "database's place. It has been finished: the restored "
                                         "database is the one in use, and the one it replaced "
                                         "is kept as ") +
                          Native(kept) + QStringLiteral("."));
    }
}

} // namespace kv

namespace kv {

void SettleInterruptedPlacing(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return;
    SafetyCopy::WaitForPlacing();
    const QString placing = PlacingPath(databasePath);
    const QString part = placing + QStringLiteral(".writing");
    const QString journal = databasePath + QStringLiteral("-journal");
    QString kept = SecondLinkOfPlacing(databasePath);
    // Where the folder has no links, a whole copy of the same bytes is the second name only
    // where the placing left a trace of itself.
    if (kept.isEmpty() && (QFileInfo(placing).isFile() || QFileInfo::exists(part)))
        kept = WholeCopyOfPlacing(databasePath);
    if (kept.isEmpty() && !QFileInfo::exists(journal))
        kept = WholeCopyOfPlacing(databasePath, true);
    const QString head = QStringLiteral("Putting a safety copy in the place of ") +
                         Native(databasePath) + QStringLiteral(" was cut off");
    if (QFileInfo(placing).isFile()) {
        // The copy is whole: it only ever gets this name once written and synced.
        if (QFileInfo(databasePath).isFile() && kept.isEmpty()) {
            // Cut off where an earlier version left the file without a second name: the file
            // is kept before the copy takes its place.
            const QString name = ChangedFileKeptPath(databasePath);
            try {
                DBEngine::KeepFileAs(databasePath, name);
            } catch (const DaoError& e) {
                ShowOkMessage(head + QStringLiteral(". The whole copy waits beside it as ") +
                              Native(placing) +
                              QStringLiteral("; the file could not be kept under a second name (") +
                              e.description() + QStringLiteral("), so both stay as they are."));
                return;
            }
            kept = name;
        }
        if (!kept.isEmpty() && QFileInfo::exists(journal))
            QFile::rename(journal, kept + QStringLiteral("-journal"));
        // The program puts the copy there: no change by anything else for an opening to name.
        ForgetSound(databasePath);
        try {
            DBEngine::MoveDatabaseFileIntoPlace(placing, databasePath);
        } catch (const DaoError& e) {
            ShowOkMessage(head + QStringLiteral(". The whole copy waits beside it as ") +
                          Native(placing) + QStringLiteral(", but could not take its place (") +
                          e.description() + QStringLiteral("). Both files stay as they are."));
            return;
        }
        ShowOkMessage(head + QStringLiteral(" after the copy was whole. It has been finished: ") +
                      Native(databasePath) + QStringLiteral(" is the copy now") +
                      (kept.isEmpty() ? QStringLiteral(".")
                                      : QStringLiteral(", and the file it replaced is kept as ") +
                                            Native(kept) + QLatin1Char('.')));
        return;
    }
    if (!QFileInfo(databasePath).isFile())
        return;
    // Not whole: the file is still in its place, and the kept copy the part was read from
    // stands where it stood.
    const bool partLeft = QFileInfo::exists(part);
    if (partLeft) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
    if (!kept.isEmpty()) {
        const QString keptJournal = kept + QStringLiteral("-journal");
        if (QFileInfo::exists(keptJournal) && !QFileInfo::exists(journal))
            QFile::rename(keptJournal, journal);
        QFile::remove(kept);
    }
    if (!partLeft && kept.isEmpty())
        return;
    SyncFolderOf(databasePath);
    ShowOkMessage(head +
                  QStringLiteral(" before the copy was whole. It has been undone: the file "
                                 "is as it was") +
                  (partLeft ? QStringLiteral(", and the part of the copy (") + Native(part) +
                                  QStringLiteral(") is removed")
                            : QString()) +
                  (kept.isEmpty() ? QString()
                                  : QStringLiteral("; the second name it had been given (") +
                                        Native(kept) + QStringLiteral(") is removed")) +
                  QStringLiteral(". The safety copies stay where they were."));
}

void SettleInterruptedSteps(const QString& databasePath)
{
    SettleInterruptedKeeping(databasePath);
    SettleInterruptedPlacing(databasePath);
    SettleInterruptedRestore(databasePath);
}

} // namespace kv
