#include "storage/RestoreLeftovers.h"

#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/ShellServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

bool Rename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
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

} // namespace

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
