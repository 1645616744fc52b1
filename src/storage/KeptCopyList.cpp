/*
 * Describes the copies of a database file that are kept beside it, gets one ready for a restore
 * and offers to delete the oldest of a kind. A description comes from opening the copy:
 * ReadDatabaseContents counts the rows and looks for the newest entry, and DescribeKeptCopy adds
 * the file's own times. The lists, tips and questions are then worded from that description. A
 * copy that cannot be read is still listed, with Rows left without a value.
 */
#include "storage/KeptCopyList.h"

#include "platform/Dao.h"
#include "platform/DateTime.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QStringList>
#include <algorithm>

namespace kv {
namespace {

// The first section code of the sections' own records; the codes below are the program's.
constexpr std::int64_t kFirstSectionCode = 11;

QString ListedMoment(const QDateTime& when)
{
    return QLocale().toString(when, QLocale::ShortFormat);
}

QString ListedPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The newest time a row of a section was added to the file at path; invalid when none records
// one or the file cannot be read.
QDateTime NewestEntryOf(const QString& path)
{
    try {
        Database db = DBEngine::OpenDatabaseUnchecked(path, true);
        double newest = 0;
        // Tells the first time found from the starting 0: times before the OLE date base are
        // negative and would never exceed it.
        bool any = false;
        {
            // The table itself, not an index a damaged copy may have wrong; only the sections'
            // rows are the user's data, the program's own are as old as the file.
            RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fSec, fD1 FROM tt"));
            while (rs.Next()) {
                if (rs.Integer(0) < kFirstSectionCode || rs.IsNull(1))
                    continue;
                const double added = rs.Real(1);
                if (!any || added > newest)
                    newest = added;
                any = true;
            }
        }
        // The inner block has ended the row stream by now, so it is no longer open on the database
        // being closed.
        db.Close();
        return any ? FromOleDate(newest) : QDateTime();
    } catch (const DaoError&) {
        return QDateTime();
    }
}

// Orders by the time of the data and, where that is equal, by the file's last write. Both lists
// below sort with it, one of them with the arguments swapped.
bool OlderKeptData(const KeptCopyDescription& a, const KeptCopyDescription& b)
{
    if (a.DataTime() != b.DataTime())
        return a.DataTime() < b.DataTime();
    return a.Copy.Made < b.Copy.Made;
}

// The copies of a kind, as the bound question names them.
QString KindInPlural(KeptCopyKind kind)
{
    switch (kind) {
    case KeptCopyKind::ChangedFile:
        return QStringLiteral("changed files a safety copy took the place of");
    case KeptCopyKind::ReplacedByRestore:
        return QStringLiteral("database files restores replaced");
    case KeptCopyKind::DamagedFile:
        return QStringLiteral("damaged files a safety copy took the place of");
    case KeptCopyKind::BeforeRepair:
        return QStringLiteral("safety copies kept by repairs");
    default:
        return QStringLiteral("copies of this kind");
    }
}

// The menu entry of the window that lists the kept copies.
QString KeptCopyWindowPath()
{
    QStringList path;
    // An ampersand marks the access key in a caption, so "&Tools" is shown as "Tools". A control
    // without a caption is left out of the path.
    for (const char* control : {"mnuTools", "mnuToolsDbUtilities", "mnuToolsDbUtilitiesRestore"})
        if (const std::optional<QString> caption = FormCaption("frmMDI", control))
            path << QString(*caption).remove(QLatin1Char('&'));
    return path.join(QStringLiteral(" > "));
}

} // namespace

DatabaseContents ReadDatabaseContents(const QString& path)
{
    DatabaseContents contents;
    contents.Rows = CountRowsBySection(path);
    // Without a row count the file did not read as a database, so it is not opened again for its
    // newest entry.
    if (contents.Rows)
        contents.NewestEntry = NewestEntryOf(path);
    return contents;
}

KeptCopyDescription DescribeKeptCopy(const KeptCopy& copy)
{
    KeptCopyDescription described;
    described.Copy = copy;
    DatabaseContents contents = ReadDatabaseContents(copy.Path);
    described.Rows = std::move(contents.Rows);
    described.NewestEntry = contents.NewestEntry;
    // A rename normally leaves the last write time alone but counts as a change of metadata, so
    // this tells when the copy got its name. Other metadata changes, such as new permissions, move
    // it as well.
    described.PutAside = QFileInfo(copy.Path).metadataChangeTime();
    return described;
}

std::vector<KeptCopyDescription> DescribeKeptCopies(const QString& databasePath)
{
    // A copy the opening is still putting in place is read only once it is whole.
    SafetyCopy::WaitForPlacing();
    std::vector<KeptCopyDescription> list;
    for (const KeptCopy& copy : KeptCopies(databasePath))
        list.push_back(DescribeKeptCopy(copy));
    std::stable_sort(list.begin(), list.end(),
                     [](const KeptCopyDescription& a, const KeptCopyDescription& b) {
                         // Swapped arguments put the newest data first; copies that compare equal
                         // stay in the order KeptCopies gave.
                         return OlderKeptData(b, a);
                     });
    return list;
}

QString KeptCopyContents(const KeptCopyDescription& copy, bool brief)
{
    return ContentsText(copy.Rows, brief);
}

QString ContentsText(const std::optional<RowsBySection>& rows, bool brief)
{
    if (!rows)
        return brief ? QStringLiteral("contents unknown (damaged)")
                     : QStringLiteral("contents unknown: the file does not read as a database "
                                      "(damaged, or cut off while it was written)");
    QString text = DescribeRows(*rows);
    // The short form drops the last item: "4 days, 2 notes and 1 key" would become "4 days, 2
    // notes". This needs an " and " in what DescribeRows returns, as truncate takes the -1 of a
    // failed search as 0.
    if (brief)
        text.truncate(text.lastIndexOf(QStringLiteral(" and ")));
    return text;
}

// Expands the copy to expandedPath and checks it there; a repair, where one is tried, works on
// that expanded file. When a step fails, Code gets its error number and the expanded file is
// removed, except when both paths name the same file.
PreparedKeptCopy PrepareKeptCopyForRestore(const QString& copyPath, const QString& expandedPath,
                                           std::string_view passphraseHash)
{
    PreparedKeptCopy result;
    // The copy is read, never moved or changed: it stays the user's until deleted by choice.
    if (QFileInfo(copyPath).absoluteFilePath() == QFileInfo(expandedPath).absoluteFilePath()) {
        // This must come before the removal below, which would otherwise delete the copy itself.
        result.Code = DaoErr::FileInUse;
        return result;
    }
    QFile::remove(expandedPath);
    try {
        DBEngine::BackupDatabase(copyPath, expandedPath);
    } catch (const DaoError& e) {
        QFile::remove(expandedPath);
        result.Code = e.number();
        return result;
    }
    int check = CheckRestoredFile(expandedPath, passphraseHash);
    if (check != 0 && DBEngine::CheckDatabase(expandedPath)) {
        try {
            const DBEngine::RepairResult repair = DBEngine::RepairDatabase(expandedPath);
            if (repair.WasDamaged) {
                // What the repair kept aside is a copy of the copy, which stays as it is.
                QFile::remove(repair.DamagedCopy);
                // The first answer was for the file before its repair, so the check is made again.
                check = CheckRestoredFile(expandedPath, passphraseHash);
                const std::optional<RowsBySection> rows = CountRowsBySection(expandedPath);
                if (check == 0 && rows)
                    result.Note =
                        QStringLiteral("The copy does not pass the check as it is; the "
                                       "file to restore was repaired from it and holds ") +
                        DescribeRows(*rows) + QStringLiteral(". The copy itself stays as it is.");
            }
        } catch (const DaoError&) {
            // The first check's answer stands.
        }
    }
    // Here check is the first answer or, after a repair, the second. A file that fails is removed
    // so that no restore can pick it up.
    if (check != 0) {
        QFile::remove(expandedPath);
        result.Code = check;
    }
    return result;
}

QString KeptCopyTip(const KeptCopyDescription& copy)
{
    QStringList lines;
    lines << ListedPath(copy.Copy.Path);
    QString kind = DescribeKeptCopyKind(copy.Copy.Kind);
    // An empty text has no first character to put in upper case.
    if (!kind.isEmpty())
        kind[0] = kind[0].toUpper();
    lines << kind + QLatin1Char('.');
    lines << (copy.Rows ? QStringLiteral("Holds ") + KeptCopyContents(copy)
                        : QStringLiteral("Contents unknown: the file does not read as a database "
                                         "(damaged, or cut off while it was written)")) +
                 QLatin1Char('.');
    // A readable copy without dated entries says so; for an unreadable one the contents line has
    // already given the reason.
    if (copy.NewestEntry.isValid())
        lines << QStringLiteral("Newest entry inside: ") + ListedMoment(copy.NewestEntry) +
                     QLatin1Char('.');
    else if (copy.Rows)
        lines << QStringLiteral("No entry inside records its time.");
    lines << QStringLiteral("File last written: ") + ListedMoment(copy.Copy.Made) +
                 QLatin1Char('.');
    if (copy.PutAside.isValid())
        lines << QStringLiteral("Kept under this name since: ") + ListedMoment(copy.PutAside) +
                     QLatin1Char('.');
    lines << QStringLiteral("Size: ") + QLocale().formattedDataSize(copy.Copy.Size) +
                 QLatin1Char('.');
    return lines.join(QLatin1Char('\n'));
}

// An empty result means either that there is room or that it cannot be told, as with a disk that
// is not ready or a negative needed. The disk is asked only when the caller passes no figure of
// its own.
QString NotEnoughSpaceText(const QString& folder, qint64 needed, std::optional<qint64> available)
{
    // Room for the engine's journal and the folder's own entries beside the file itself.
    constexpr qint64 kMargin = qint64{1} << 20;
    if (!available) {
        const QStorageInfo disk(folder);
        if (!disk.isValid() || !disk.isReady() || disk.bytesAvailable() < 0)
            return QString();
        available = disk.bytesAvailable();
    }
    // For a needed of 5,000,000 the disk must have 5,000,000 + 1,048,576 = 6,048,576 bytes free,
    // so 6,000,000 gives the warning. The text names the sum, margin included.
    if (needed < 0 || *available >= needed + kMargin)
        return QString();
    const QLocale locale;
    return QStringLiteral("There is not enough free space on the disk of\n") + ListedPath(folder) +
           QStringLiteral("\nfor this step: it needs about ") +
           locale.formattedDataSize(needed + kMargin) + QStringLiteral(", and ") +
           locale.formattedDataSize(std::max<qint64>(*available, 0)) +
           QStringLiteral(" are free. Nothing has been written; free some space (the restore "
                          "window can delete kept copies you no longer need) and try again.");
}

// The number of copies of a kind from which the user is asked about the oldest; 0 means no
// question for that kind. It is not a cap, as a No keeps them all.
int KeptCopyLimit(KeptCopyKind kind)
{
    switch (kind) {
    case KeptCopyKind::ChangedFile:
    case KeptCopyKind::ReplacedByRestore:
    case KeptCopyKind::DamagedFile:
    case KeptCopyKind::BeforeRepair:
        return 3;
    default:
        return 0;
    }
}

std::vector<KeptCopyDescription> KeptCopiesOfKind(const QString& databasePath, KeptCopyKind kind)
{
    std::vector<KeptCopyDescription> list;
    // The kind is tested first because describing a copy opens it and counts its rows.
    for (const KeptCopy& copy : KeptCopies(databasePath))
        if (copy.Kind == kind)
            list.push_back(DescribeKeptCopy(copy));
    // Oldest data first, the reverse of DescribeKeptCopies, because OfferToDeleteOldestKeptCopy
    // takes the front of the list.
    std::stable_sort(list.begin(), list.end(), OlderKeptData);
    return list;
}

// Returns true only when a copy was deleted; false covers no question asked, a No and a failed
// deletion. With a limit of 3, two copies raise no question and three do.
bool OfferToDeleteOldestKeptCopy(const QString& databasePath, KeptCopyKind kind)
{
    const int limit = KeptCopyLimit(kind);
    if (limit <= 0 || databasePath.isEmpty())
        return false;
    const std::vector<KeptCopyDescription> copies = KeptCopiesOfKind(databasePath, kind);
    if (static_cast<int>(copies.size()) < limit)
        return false;
    // The list cannot be empty here: it holds at least limit copies, and limit is above 0.
    const KeptCopyDescription& oldest = copies.front();
    // The path is joined on and not passed through arg(), so a %1 in a folder name is not taken
    // for a place marker.
    QString text =
        QStringLiteral("Kelvane already keeps %1 %2 beside\n")
            .arg(copies.size())
            .arg(KindInPlural(kind)) +
        ListedPath(databasePath) +
        QStringLiteral("\nand this step keeps one more. It asks once %1 are kept.").arg(limit);
    text += QStringLiteral("\n\nThe oldest of them is\n") + ListedPath(oldest.Copy.Path) +
            QStringLiteral("\n") +
            (oldest.NewestEntry.isValid()
                 ? QStringLiteral("newest entry inside of ") + ListedMoment(oldest.NewestEntry)
                 : QStringLiteral("last written ") + ListedMoment(oldest.Copy.Made)) +
            QStringLiteral(", ") + QLocale().formattedDataSize(oldest.Copy.Size) +
            QStringLiteral(". It holds ") + KeptCopyContents(oldest) + QLatin1Char('.');
    text += QStringLiteral("\n\nDelete it? It may hold the only copy of entries made before it was "
                           "kept. No keeps it: ") +
            KeptCopyWindowPath() +
            QStringLiteral(" lists it and puts it back or deletes it whenever you choose.");
    // No is the preset answer, as a removed copy cannot be brought back from here.
    if (Shell().ShowMessageWithDefault(text, MessageButtons::YesNo, MessageIcon::Exclamation,
                                       MessageAnswer::No) != MessageAnswer::Yes)
        return false;
    if (QFile::remove(oldest.Copy.Path)) {
        // The journal goes only after its database file is gone, and the result is ignored because
        // there may be none.
        QFile::remove(oldest.Copy.Path + QStringLiteral("-journal"));
        return true;
    }
    ShowOkMessage(QStringLiteral("The file\n") + ListedPath(oldest.Copy.Path) +
                  QStringLiteral("\ncould not be deleted; it stays where it is."));
    return false;
}

} // namespace kv
