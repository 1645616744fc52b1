#include "storage/SafetyCopyOffer.h"

#include "platform/Dao.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/KeptCopyList.h"
#include "storage/RestoreLeftovers.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/SoundFiles.h"
#include "texts/FormTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unistd.h>

namespace kv {
namespace {

// The first section code of the sections' own records; the codes below are the program's.
constexpr std::uint8_t kFirstSection = 11;
// The key records and the user rows, without which no passphrase opens a file.
constexpr std::uint8_t kKeySection = 1;
constexpr std::uint8_t kUserSection = 2;

QString Records(std::int64_t n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

std::int64_t SectionRows(const RowsBySection& rows)
{
    std::int64_t n = 0;
    for (const auto& [section, count] : rows)
        if (section >= kFirstSection)
            n += count;
    return n;
}

// What `from` holds beyond `to`, by section ("Diary: 2, Memos: 1"); empty when nothing.
QString RowsMissing(const RowsBySection& from, const RowsBySection& to, std::int64_t& total)
{
    QStringList parts;
    total = 0;
    for (const auto& [section, count] : from) {
        const auto it = to.find(section);
        const std::int64_t missing = count - (it == to.end() ? 0 : it->second);
        if (missing <= 0)
            continue;
        total += missing;
        parts << (section >= kFirstSection ? SectionBarName(section)
                                           : QStringLiteral("program rows %1").arg(section)) +
                     QStringLiteral(": ") + QString::number(missing);
    }
    return parts.join(QStringLiteral(", "));
}

QString Moment(const QDateTime& when)
{
    return QLocale().toString(when, QLocale::ShortFormat);
}

// The menu entry of the window that puts a kept copy in the database's place.
QString RestoreMenuPath()
{
    QStringList path;
    for (const char* control : {"mnuTools", "mnuToolsDbUtilities", "mnuToolsDbUtilitiesRestore"})
        if (const std::optional<QString> caption = FormCaption("frmMDI", control))
            path << QString(*caption).remove(QLatin1Char('&'));
    return path.join(QStringLiteral(" > "));
}

// The copies kept beside the database other than `shown`, one line each, and where they can be
// put back; empty when there are none.
QString OtherKeptCopies(const QString& databasePath, const QString& shown)
{
    // The newest few by name; the window lists them all.
    constexpr int kNamed = 3;
    QStringList lines;
    int more = 0;
    for (const KeptCopy& copy : KeptCopies(databasePath)) {
        if (copy.Path == shown)
            continue;
        if (lines.size() == kNamed) {
            ++more;
            continue;
        }
        lines << QStringLiteral("- ") + QDir::toNativeSeparators(copy.Path) +
                     QStringLiteral(" of ") + Moment(copy.Made) + QStringLiteral(": ") +
                     DescribeKeptCopyKind(copy.Kind);
    }
    if (lines.isEmpty())
        return QString();
    if (more > 0)
        lines << (more == 1 ? QStringLiteral("- and 1 older copy")
                            : QStringLiteral("- and %1 older copies").arg(more));
    return QStringLiteral("\nAlso kept beside the database:\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n") + RestoreMenuPath() +
           QStringLiteral(" puts any of them in its place.");
}

// The question that puts copy in place of the file, with where the file would be kept, and tail
// (what No does) after it: No is the default, for the copy may lack what the file holds.
bool AskToPutCopyInPlace(const QString& head, const SoundSafetyCopy& copy, const QString& what,
                         const QString& keptPath, const QString& tail = QString())
{
    QString text = head + QStringLiteral("\n\n") + DescribeSafetyCopy(copy) +
                   QStringLiteral("\n\nPut a copy of it in the place of the ") + what +
                   QStringLiteral("? Whatever the ") + what +
                   QStringLiteral(" holds since that copy would be missing from it. The ") + what +
                   QStringLiteral(" is not deleted: it is kept as ") +
                   QDir::toNativeSeparators(keptPath) + QStringLiteral(".");
    if (!tail.isEmpty())
        text += QStringLiteral("\n\n") + tail;
    return Shell().ShowMessageWithDefault(text, MessageButtons::YesNo, MessageIcon::Exclamation,
                                          MessageAnswer::No) == MessageAnswer::Yes;
}

// Moves a file back to where it came from, with the journal that went with it; false when the
// file could not be moved.
bool MoveBack(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    const QString journal = from + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        std::rename(QFile::encodeName(journal).constData(),
                    QFile::encodeName(to + QStringLiteral("-journal")).constData());
    return true;
}

} // namespace

QString SectionBarName(std::uint8_t section)
{
    // Section codes by their button's place on the bar.
    static constexpr std::uint8_t kBar[] = {12, 15, 11, 14, 13, 16, 17};
    for (int item = 1; item <= static_cast<int>(std::size(kBar)); ++item)
        if (kBar[item - 1] == section)
            if (const auto name = FindFormText("frmMDI", {.control = "optSection", .item = item}))
                return name->trimmed();
    return QString::number(section);
}

std::optional<RowsBySection> CountRowsBySection(const QString& path)
{
    try {
        Database db = DBEngine::OpenDatabaseUnchecked(path, true);
        RowsBySection rows;
        {
            // A column no index holds makes the engine read the table itself: in a damaged
            // file an index may tell of rows the table no longer has, or hide some it has.
            RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fSec, fD2 FROM tt"));
            while (rs.Next())
                ++rows[static_cast<std::uint8_t>(rs.Integer(0))];
        }
        db.Close();
        return rows;
    } catch (const DaoError&) {
        return std::nullopt;
    }
}

bool HoldsOpeningRecords(const QString& path)
{
    try {
        Database db = DBEngine::OpenDatabaseUnchecked(path, true);
        bool key = false;
        bool user = false;
        {
            // The table itself, not an index that may know rows it lost.
            RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fSec, fSub, fD2 FROM tt"));
            while (rs.Next() && !(key && user)) {
                const std::int64_t section = rs.Integer(0);
                const std::int64_t sub = rs.Integer(1);
                key = key || (section == kKeySection && (sub == 1 || sub == 2));
                user = user || section == kUserSection;
            }
        }
        db.Close();
        return key && user;
    } catch (const DaoError&) {
        return false;
    }
}

QString DescribeRows(const RowsBySection& rows)
{
    QStringList sections;
    std::int64_t own = 0;
    for (const auto& [section, count] : rows) {
        if (section >= kFirstSection)
            sections << SectionBarName(section) + QStringLiteral(": ") + QString::number(count);
        else
            own += count;
    }
    QString text = Records(SectionRows(rows));
    if (!sections.isEmpty())
        text += QStringLiteral(" (") + sections.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text + QStringLiteral(" and %1 rows of the program's own").arg(own);
}

std::vector<KeptCopy> KeptCopies(const QString& databasePath)
{
    std::vector<KeptCopy> copies;
    if (databasePath.isEmpty())
        return copies;
    const QFileInfo database(databasePath);
    const QString name = QRegularExpression::escape(database.fileName());
    const struct {
        QString pattern;
        KeptCopyKind kind;
    } kinds[] = {
        {name + QStringLiteral("\\.bak"), KeptCopyKind::SafetyCopy},
        {name + QStringLiteral("\\.bak-sound(-\\d+)?"), KeptCopyKind::BeforeChange},
        {name + QStringLiteral("\\.before-repair\\.bak(-\\d+)?"), KeptCopyKind::BeforeRepair},
        {name + QStringLiteral("\\.changed(-\\d+)?"), KeptCopyKind::ChangedFile},
        {QRegularExpression::escape(QFileInfo(ReplacedDatabasePath(databasePath)).fileName()) +
             QStringLiteral("(-\\d+)?"),
         KeptCopyKind::ReplacedByRestore},
        {name + QStringLiteral("\\.damaged(-\\d+)?"), KeptCopyKind::DamagedFile},
        {name + QStringLiteral("\\.placing(\\.writing)?"), KeptCopyKind::PlacingLeftover},
        {QRegularExpression::escape(QFileInfo(ExpandedBackupPath(databasePath)).fileName()),
         KeptCopyKind::RestoreLeftover},
        {QRegularExpression::escape(QFileInfo(ReplacedDatabasePath(databasePath)).fileName()) +
             QStringLiteral("\\.new(-\\d+)?"),
         KeptCopyKind::ReplacedLeftover},
    };
    const QDir folder = database.absoluteDir();
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        for (const auto& kind : kinds) {
            const QRegularExpression whole(QRegularExpression::anchoredPattern(kind.pattern));
            if (!whole.match(file.fileName()).hasMatch())
                continue;
            if (file.absoluteFilePath() != database.absoluteFilePath())
                copies.push_back({folder.filePath(file.fileName()), kind.kind, file.lastModified(),
                                  file.size()});
            break;
        }
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const KeptCopy& a, const KeptCopy& b) { return a.Made > b.Made; });
    return copies;
}

QString DescribeKeptCopyKind(KeptCopyKind kind)
{
    switch (kind) {
    case KeptCopyKind::SafetyCopy:
        return QStringLiteral("the safety copy of the last opening");
    case KeptCopyKind::BeforeChange:
        return QStringLiteral("the safety copy kept when the file was found changed by "
                              "something other than Kelvane");
    case KeptCopyKind::BeforeRepair:
        return QStringLiteral("the safety copy kept by a repair, with rows the repair lost");
    case KeptCopyKind::ChangedFile:
        return QStringLiteral("the changed file a safety copy took the place of");
    case KeptCopyKind::ReplacedByRestore:
        return QStringLiteral("a database file a restore replaced");
    case KeptCopyKind::DamagedFile:
        return QStringLiteral("the damaged file a safety copy took the place of");
    case KeptCopyKind::PlacingLeftover:
        return QStringLiteral("a copy left on its way into the database's place by a step that "
                              "was cut off");
    case KeptCopyKind::RestoreLeftover:
        return QStringLiteral("an expanded backup a restore did not put in place (cancelled or "
                              "cut off)");
    case KeptCopyKind::ReplacedLeftover:
        return QStringLiteral("the database a restore that was cut off was putting aside");
    }
    return QString();
}

std::optional<SoundSafetyCopy> FindSoundSafetyCopy(const QString& databasePath, bool records)
{
    SafetyCopy::WaitForPlacing();
    for (const KeptCopy& kept : KeptCopies(databasePath)) {
        // Only what the program took as a safety copy, checked when it was made: a changed
        // file or a file a restore replaced is listed, never offered in the file's place.
        if (kept.Kind != KeptCopyKind::SafetyCopy && kept.Kind != KeptCopyKind::BeforeChange &&
            kept.Kind != KeptCopyKind::BeforeRepair)
            continue;
        if (DBEngine::CheckDatabase(kept.Path))
            continue;
        if (records) {
            try {
                Database db = DBEngine::OpenDatabase(kept.Path, true);
                const bool sound = RunRecordCheck(db).empty();
                db.Close();
                if (!sound)
                    continue;
            } catch (const DaoError&) {
                continue;
            }
        }
        const std::optional<RowsBySection> rows = CountRowsBySection(kept.Path);
        if (!rows || !HoldsOpeningRecords(kept.Path))
            continue;
        SoundSafetyCopy copy;
        copy.DatabasePath = databasePath;
        copy.Path = kept.Path;
        copy.Kind = kept.Kind;
        copy.Made = kept.Made;
        copy.Size = kept.Size;
        copy.Rows = *rows;
        return copy;
    }
    return std::nullopt;
}

QString DescribeSafetyCopy(const SoundSafetyCopy& copy)
{
    QString text = QStringLiteral("The safety copy ") + QDir::toNativeSeparators(copy.Path) +
                   QStringLiteral(" of ") + Moment(copy.Made) + QStringLiteral(" (") +
                   QLocale().formattedDataSize(copy.Size) +
                   QStringLiteral(") passed the check and holds ") + DescribeRows(copy.Rows) +
                   QLatin1Char('.');
    if (copy.Kind != KeptCopyKind::SafetyCopy)
        text += QStringLiteral(" It is ") + DescribeKeptCopyKind(copy.Kind) + QLatin1Char('.');
    return text + OtherKeptCopies(copy.DatabasePath, copy.Path);
}

QString DamagedFileKeptPath(const QString& databasePath)
{
    return FreeFileName(databasePath + QStringLiteral(".damaged"));
}

QString ChangedFileKeptPath(const QString& databasePath)
{
    return FreeFileName(databasePath + QStringLiteral(".changed"));
}

bool AskToPutSafetyCopyInPlace(const QString& damage, const SoundSafetyCopy& copy)
{
    return AskToPutCopyInPlace(damage, copy, QStringLiteral("damaged file"),
                               DamagedFileKeptPath(Session().DbPath));
}

QString PlacingPath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".placing");
}

int PutSafetyCopyInPlace(const QString& databasePath, const QString& copyPath,
                         const QString& keptPath, QString* failure)
{
    const auto failed = [failure](const DaoError& e) {
        if (failure)
            *failure = e.description();
        return e.number();
    };
    if (failure)
        failure->clear();
    SafetyCopy::WaitForPlacing();
    // A placing cut off before is finished or undone first: its copy is never written over.
    SettleInterruptedPlacing(databasePath);
    const QString placing = PlacingPath(databasePath);
    if (QFileInfo::exists(placing) || QFileInfo(placing).isSymLink())
        return failed(DaoError(DaoErr::DatabaseExists,
                               QDir::toNativeSeparators(placing) +
                                   QStringLiteral(" stands in the way: move it away first")));
    // A placing that would fill the disk writes nothing. The file itself is kept as a second
    // link, which takes no room, or where the folder has no links as a copy, which KeepFileAs
    // makes only when there is room for it and for this one.
    const qint64 size = QFileInfo(copyPath).size();
    if (!DBEngine::HasRoomFor(databasePath, size))
        return failed(DaoError(DaoErr::DiskFull, QDir::toNativeSeparators(databasePath)));
    // Each step leaves what the next start settles (SettleInterruptedPlacing), and no step
    // leaves a copy the user has only in a name the next start would remove: first the file at
    // the path is kept under its kept name, on the disk; then the copy is written whole beside
    // it; then the sound mark is set aside (the program puts the copy there: no change by
    // anything else for the next opening to name); and only then the copy takes the path's name.
    // The path never stands empty, and the copy itself stays where it is throughout.
    try {
        DBEngine::KeepFileAs(databasePath, keptPath, size);
    } catch (const DaoError& e) {
        return failed(e);
    }
    // The journal beside the file goes with it: it must never be played onto the copy.
    const QString journal = databasePath + QStringLiteral("-journal");
    const QString keptJournal = keptPath + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, keptJournal);
    const auto undo = [&] {
        QFile::remove(placing);
        if (QFileInfo::exists(keptJournal) && !QFileInfo::exists(journal))
            QFile::rename(keptJournal, journal);
        QFile::remove(keptPath);
        SyncFolderOf(databasePath);
    };
    try {
        DBEngine::BackupDatabase(copyPath, placing);
    } catch (const DaoError& e) {
        undo();
        return failed(e);
    }
    SoundMarkAsideWhileRewritten aside(databasePath);
    try {
        DBEngine::MoveDatabaseFileIntoPlace(placing, databasePath);
    } catch (const DaoError& e) {
        undo();
        return failed(e);
    }
    aside.Rewritten();
    return 0;
}

QString PlacingFailureText(const QString& copyPath, const QString& databasePath,
                           const QString& failure)
{
    return QStringLiteral("The safety copy ") + QDir::toNativeSeparators(copyPath) +
           QStringLiteral(" could not be put in the place of ") +
           QDir::toNativeSeparators(databasePath) + QStringLiteral(": ") + failure +
           QStringLiteral("\n\nThe file is as it was, and so is the safety copy.");
}

int OfferSafetyCopyThenRepair(const QString& damage, bool& copyInPlace, bool offerCopy)
{
    StorageSession& s = Session();
    copyInPlace = false;
    const QString path = s.DbPath;
    if (offerCopy && !path.isEmpty()) {
        if (const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(path, false)) {
            if (AskToPutSafetyCopyInPlace(damage, *copy)) {
                OfferToDeleteOldestKeptCopy(path, KeptCopyKind::DamagedFile);
                QString failure;
                const int placed =
                    PutSafetyCopyInPlace(path, copy->Path, DamagedFileKeptPath(path), &failure);
                if (placed != 0) {
                    ShowOkMessage(PlacingFailureText(copy->Path, path, failure));
                    s.DbPath.clear();
                    return placed;
                }
                copyInPlace = true;
                return TryOpenDatabaseFile(s.DbPath);
            }
        }
    }
    return OfferRepair(damage, &copyInPlace);
}

bool IsSafetyCopyInPlace(const SoundSafetyCopy& copy)
{
    return copy.Kind == KeptCopyKind::SafetyCopy &&
           copy.Path == SafetyCopy::BackupPath(copy.DatabasePath);
}

CopyOfferAnswer AskAboutChangedFile(const QString& databasePath,
                                    const std::optional<RowsBySection>& now)
{
    QString head = QStringLiteral("The database file\n") + QDir::toNativeSeparators(databasePath) +
                   QStringLiteral("\nis not as Kelvane left it when it last closed it: something "
                                  "other than Kelvane has changed it since (a sync tool, another "
                                  "program, the disk). A changed value that still reads cannot "
                                  "be told from your own entries.");
    if (now)
        head += QStringLiteral("\n\nThe file now holds ") + DescribeRows(*now) + QLatin1Char('.');
    CopyOfferAnswer answer;
    const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(databasePath, false);
    if (!copy) {
        Shell().ShowMessage(head + QStringLiteral("\n\nThere is no sound safety copy of it."),
                            MessageButtons::Ok, MessageIcon::Exclamation);
        return answer;
    }
    // What No does with the copy: it stays, beside the copy the opening takes of the file, in
    // place of the copy kept before, which the question names among the others.
    const bool inPlace = IsSafetyCopyInPlace(*copy);
    const QString keptAs = inPlace ? SafetyCopy::KeptPath(databasePath) : copy->Path;
    QString no = QStringLiteral("No opens the file as it is; the safety copy stays beside it as ") +
                 QDir::toNativeSeparators(keptAs);
    const QFileInfo older(keptAs);
    if (inPlace && older.exists())
        no += QStringLiteral(", in place of the older copy of ") + Moment(older.lastModified()) +
              QStringLiteral(" kept there");
    no += QStringLiteral(". Only a later No like this one replaces it.");
    answer.DeclinedSafetyCopy = !AskToPutCopyInPlace(head, *copy, QStringLiteral("changed file"),
                                                     ChangedFileKeptPath(databasePath), no);
    if (!answer.DeclinedSafetyCopy)
        answer.PutInPlace = copy;
    else if (!inPlace)
        answer.DeclinedSafetyCopy = false;
    return answer;
}

int RepairWithReport(const QString& path, bool reportFailure, bool* copyInPlace, QString* failure)
{
    if (failure)
        failure->clear();
    if (copyInPlace)
        *copyInPlace = false;
    // What the damaged file still shows, and the last sound copy, before the repair changes
    // anything beside it.
    const std::optional<RowsBySection> before = CountRowsBySection(path);
    const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(path, false);
    // The program puts the repaired file (or the copy) there: no change by anything else for the
    // next opening to name. A repair that changes nothing, or is undone, leaves the mark as it
    // was.
    SoundMarkAsideWhileRewritten aside(path);
    // A failed repair says so, with the file as it is now, and offers the sound copy again.
    const auto failed = [&](int code, const QString& what) {
        if (!reportFailure) {
            if (failure)
                *failure = QStringLiteral("The repair failed") + what;
            return code;
        }
        QString text = QStringLiteral("The repair of ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(" failed") + what;
        if (!copy) {
            ShowOkMessage(text + QStringLiteral("\n\nThere is no sound safety copy of it."));
            return code;
        }
        if (!AskToPutCopyInPlace(text, *copy, QStringLiteral("damaged file"),
                                 DamagedFileKeptPath(path)))
            return code;
        OfferToDeleteOldestKeptCopy(path, KeptCopyKind::DamagedFile);
        QString failure;
        const int placed =
            PutSafetyCopyInPlace(path, copy->Path, DamagedFileKeptPath(path), &failure);
        if (placed != 0) {
            ShowOkMessage(PlacingFailureText(copy->Path, path, failure));
            return placed;
        }
        aside.Rewritten();
        if (copyInPlace)
            *copyInPlace = true;
        return 0;
    };

    DBEngine::RepairResult result;
    try {
        result = DBEngine::RepairDatabase(path);
    } catch (const DaoError& e) {
        return failed(e.number(),
                      QStringLiteral(" (") +
                          (e.description().isEmpty() ? DaoErrorText(e.number()) : e.description()) +
                          QStringLiteral("). The file is as it was."));
    }
    if (!result.WasDamaged)
        return 0;
    // Without its key records and a user row no passphrase opens the file: such a repair has
    // failed, whatever else it kept, and so has one whose result does not even read.
    const std::optional<RowsBySection> after = CountRowsBySection(path);
    if (!after || !HoldsOpeningRecords(path)) {
        // The damaged file goes back in its place: a failed repair changes nothing.
        const bool back = MoveBack(result.DamagedCopy, path);
        return failed(DaoErr::NotADatabase,
                      (after ? QStringLiteral(": it could not keep the records that open the file "
                                              "(its keys and users).")
                             : QStringLiteral(": what it made of the file cannot be read.")) +
                          (back ? QStringLiteral(" The file is as it was.")
                                : QStringLiteral(" The damaged file is kept as ") +
                                      QDir::toNativeSeparators(result.DamagedCopy) +
                                      QLatin1Char('.')));
    }
    aside.Rewritten();
    QString text = QStringLiteral("The file was repaired; the damaged file is kept as ") +
                   QDir::toNativeSeparators(result.DamagedCopy) + QStringLiteral(".") +
                   QStringLiteral("\nThe repaired file holds ") + DescribeRows(*after) +
                   QLatin1Char('.');
    std::int64_t lost = 0;
    if (before) {
        const QString missing = RowsMissing(*before, *after, lost);
        text +=
            lost == 0
                ? QStringLiteral("\nThe repair kept every row the damaged file showed.")
                : QStringLiteral("\nThe repair lost %1 rows the damaged file showed (").arg(lost) +
                      missing + QStringLiteral(").");
    } else {
        text += QStringLiteral("\nHow many rows the damaged file held cannot be told: it could "
                               "not be read.");
    }
    if (copy) {
        std::int64_t lacking = 0;
        const QString missing = RowsMissing(copy->Rows, *after, lacking);
        text += QStringLiteral("\n\n") + DescribeSafetyCopy(*copy);
        // Only the ".bak" is ever replaced by a later safety copy; the copies kept under other
        // names stay where they are.
        if (lacking > 0 && copy->Kind == KeptCopyKind::SafetyCopy) {
            OfferToDeleteOldestKeptCopy(path, KeptCopyKind::BeforeRepair);
            // Never over a file that took the name meanwhile; on the disk before the next
            // safety copy may take the ".bak" name.
            const QString kept =
                MoveToFreeName(copy->Path, path + QStringLiteral(".before-repair.bak"));
            if (!kept.isEmpty()) {
                SyncFolderOf(path);
                text += QStringLiteral("\nIt holds rows the repaired file lacks") +
                        (missing.isEmpty() ? QString()
                                           : QStringLiteral(" (") + missing + QLatin1Char(')')) +
                        QStringLiteral(", so it is kept as ") + QDir::toNativeSeparators(kept) +
                        QStringLiteral(", where no later safety copy replaces it.");
            } else {
                text += QStringLiteral("\nIt holds rows the repaired file lacks.");
            }
        } else if (lacking > 0) {
            text += QStringLiteral("\nIt holds rows the repaired file lacks (") + missing +
                    QStringLiteral(").");
        }
    }
    ShowOkMessage(text);
    return 0;
}

} // namespace kv
