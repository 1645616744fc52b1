#include "storage/SafetyCopyOffer.h"

#include "platform/Dao.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <cstdio>
#include <iterator>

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

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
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

std::optional<SoundSafetyCopy> FindSoundSafetyCopy(const QString& databasePath, bool records)
{
    SafetyCopy::WaitForPlacing();
    SoundSafetyCopy copy;
    copy.Path = SafetyCopy::BackupPath(databasePath);
    const QFileInfo info(copy.Path);
    if (!info.isFile() || DBEngine::CheckDatabase(copy.Path))
        return std::nullopt;
    copy.Made = info.lastModified();
    copy.Size = info.size();
    if (records) {
        try {
            Database db = DBEngine::OpenDatabase(copy.Path, true);
            const bool sound = RunRecordCheck(db).empty();
            db.Close();
            if (!sound)
                return std::nullopt;
        } catch (const DaoError&) {
            return std::nullopt;
        }
    }
    const std::optional<RowsBySection> rows = CountRowsBySection(copy.Path);
    if (!rows)
        return std::nullopt;
    copy.Rows = *rows;
    return copy;
}

QString DescribeSafetyCopy(const SoundSafetyCopy& copy)
{
    return QStringLiteral("The safety copy ") + Native(copy.Path) + QStringLiteral(" of ") +
           QLocale().toString(copy.Made, QLocale::ShortFormat) + QStringLiteral(" (") +
           QLocale().formattedDataSize(copy.Size) +
           QStringLiteral(") passed the check and holds ") + DescribeRows(copy.Rows) +
           QLatin1Char('.');
}

QString DamagedFileKeptPath(const QString& databasePath)
{
    return FreeFileName(databasePath + QStringLiteral(".damaged"));
}

bool AskToPutSafetyCopyInPlace(const QString& damage, const SoundSafetyCopy& copy)
{
    const QString kept = DamagedFileKeptPath(Session().DbPath);
    const QString text = damage + QStringLiteral("\n\n") + DescribeSafetyCopy(copy) +
                         QStringLiteral("\n\nPut a copy of it in the place of the damaged file? "
                                        "Whatever the damaged file holds since that copy would "
                                        "be missing from it. The damaged file is not deleted: it "
                                        "is kept as ") +
                         Native(kept) + QStringLiteral(".");
    return Shell().ShowMessageWithDefault(text, MessageButtons::YesNo, MessageIcon::Exclamation,
                                          MessageAnswer::No) == MessageAnswer::Yes;
}

int PutSafetyCopyInPlace(const QString& databasePath)
{
    SafetyCopy::WaitForPlacing();
    const QString kept = DamagedFileKeptPath(databasePath);
    if (!QFile::rename(databasePath, kept))
        return DaoErr::DiskError;
    // The journal beside the damaged file goes with it: it must never be played onto the copy.
    const QString journal = databasePath + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, kept + QStringLiteral("-journal"));
    try {
        DBEngine::BackupDatabase(SafetyCopy::BackupPath(databasePath), databasePath);
    } catch (const DaoError& e) {
        QFile::remove(databasePath);
        QFile::rename(kept, databasePath);
        if (QFileInfo::exists(kept + QStringLiteral("-journal")))
            QFile::rename(kept + QStringLiteral("-journal"), journal);
        return e.number();
    }
    return 0;
}

int OfferSafetyCopyThenRepair(const QString& damage, bool& copyInPlace, bool offerCopy)
{
    StorageSession& s = Session();
    copyInPlace = false;
    const QString path = s.DbPath;
    // Told once; the damage description already names the journal kept aside.
    DBEngine::TakeJournalSetAside(path);
    if (offerCopy && !path.isEmpty()) {
        if (const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(path, false)) {
            if (AskToPutSafetyCopyInPlace(damage, *copy)) {
                const int placed = PutSafetyCopyInPlace(path);
                if (placed != 0) {
                    ShowOkMessage(QStringLiteral("The safety copy could not be put in place (") +
                                  DaoErrorText(placed) +
                                  QStringLiteral("). The damaged file is as it was."));
                    s.DbPath.clear();
                    return placed;
                }
                copyInPlace = true;
                return TryOpenDatabaseFile(s.DbPath);
            }
        }
    }
    return OfferRepair(damage);
}

QString SafetyCopyKeptAtRepairPath(const QString& databasePath)
{
    return FreeFileName(databasePath + QStringLiteral(".before-repair.bak"));
}

int RepairWithReport(const QString& path, bool reportFailure)
{
    // What the damaged file still shows, and the last sound copy, before the repair changes
    // anything beside it.
    const std::optional<RowsBySection> before = CountRowsBySection(path);
    const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(path, false);
    DBEngine::RepairResult result;
    try {
        result = DBEngine::RepairDatabase(path);
    } catch (const DaoError& e) {
        if (!reportFailure)
            return e.number();
        QString text = QStringLiteral("The repair of ") + Native(path) +
                       QStringLiteral(" failed (") +
                       (e.description().isEmpty() ? DaoErrorText(e.number()) : e.description()) +
                       QStringLiteral("). The file is as it was.");
        if (copy)
            text += QStringLiteral("\n\n") + DescribeSafetyCopy(*copy) +
                    QStringLiteral(" It is the way back: put it in the file's place (a copy of "
                                   "it under the file's name) to go on from it.");
        else
            text += QStringLiteral("\n\nThere is no sound safety copy of it.");
        ShowOkMessage(text);
        return e.number();
    }
    if (!result.WasDamaged)
        return 0;
    const std::optional<RowsBySection> after = CountRowsBySection(path);
    // Without its key records and a user row no passphrase opens the file: such a repair has
    // failed, whatever else it kept.
    if (after && (!after->count(kKeySection) || !after->count(kUserSection))) {
        // The damaged file goes back in its place: a failed repair changes nothing.
        const QString journal = result.DamagedCopy + QStringLiteral("-journal");
        const bool back = std::rename(QFile::encodeName(result.DamagedCopy).constData(),
                                      QFile::encodeName(path).constData()) == 0;
        if (back && QFileInfo::exists(journal))
            std::rename(QFile::encodeName(journal).constData(),
                        QFile::encodeName(path + QStringLiteral("-journal")).constData());
        if (!reportFailure)
            return DaoErr::NotADatabase;
        QString text = QStringLiteral("The repair of ") + Native(path) +
                       QStringLiteral(" could not keep the records that open the file (its keys "
                                      "and users).") +
                       (back ? QStringLiteral(" The file is as it was.")
                             : QStringLiteral(" The damaged file is kept as ") +
                                   Native(result.DamagedCopy) + QLatin1Char('.'));
        text += copy ? QStringLiteral("\n\n") + DescribeSafetyCopy(*copy) +
                           QStringLiteral(" It is the way back: put it in the file's place (a "
                                          "copy of it under the file's name) to go on from it.")
                     : QStringLiteral("\n\nThere is no sound safety copy of it.");
        ShowOkMessage(text);
        return DaoErr::NotADatabase;
    }
    QString text = QStringLiteral("The file was repaired; the damaged file is kept as ") +
                   Native(result.DamagedCopy) + QStringLiteral(".");
    if (after)
        text +=
            QStringLiteral("\nThe repaired file holds ") + DescribeRows(*after) + QLatin1Char('.');
    std::int64_t lost = 0;
    if (before && after) {
        const QString missing = RowsMissing(*before, *after, lost);
        text +=
            lost == 0
                ? QStringLiteral("\nThe repair kept every row the damaged file showed.")
                : QStringLiteral("\nThe repair lost %1 rows the damaged file showed (").arg(lost) +
                      missing + QStringLiteral(").");
    } else if (!before) {
        text += QStringLiteral("\nHow many rows the damaged file held cannot be told: it could "
                               "not be read.");
    }
    if (copy) {
        std::int64_t lacking = 0;
        const QString missing = after ? RowsMissing(copy->Rows, *after, lacking) : QString();
        text += QStringLiteral("\n\n") + DescribeSafetyCopy(*copy);
        if (!after || lacking > 0) {
            // The safety copy of the next opening must not take its place.
            const QString kept = SafetyCopyKeptAtRepairPath(path);
            if (std::rename(QFile::encodeName(copy->Path).constData(),
                            QFile::encodeName(kept).constData()) == 0)
                text += QStringLiteral("\nIt holds rows the repaired file lacks") +
                        (missing.isEmpty() ? QString()
                                           : QStringLiteral(" (") + missing + QLatin1Char(')')) +
                        QStringLiteral(", so it is kept as ") + Native(kept) +
                        QStringLiteral(", where no later safety copy replaces it.");
            else
                text += QStringLiteral("\nIt holds rows the repaired file lacks.");
        }
    }
    ShowOkMessage(text);
    return 0;
}

} // namespace kv
