#include "storage/DatabaseFile.h"

#include "storage/ProgramVersion.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kv {
namespace {

QString Padded(std::int64_t n, int width)
{
    const QString digits = QString::number(n < 0 ? -n : n).rightJustified(width, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

std::array<TableFieldEntry, kTableFieldCount> GetTableFieldList()
{
    const QString zero = QStringLiteral("0");
    return {{
        {QStringLiteral("fPK"), dbLong, QStringLiteral("GenUniqueID()"), dbAutoIncrField},
        {QStringLiteral("fEtx"), dbMemo, std::nullopt, std::nullopt},
        {QStringLiteral("fSec"), dbByte, zero, std::nullopt},
        {QStringLiteral("fSub"), dbByte, zero, std::nullopt},
        {QStringLiteral("fR1"), dbLong, zero, std::nullopt},
        {QStringLiteral("fR2"), dbLong, zero, std::nullopt},
        {QStringLiteral("fR3"), dbLong, zero, std::nullopt},
        {QStringLiteral("fR4"), dbLong, zero, std::nullopt},
        {QStringLiteral("fR5"), dbLong, zero, std::nullopt},
        {QStringLiteral("fF1"), dbBoolean, zero, std::nullopt},
        {QStringLiteral("fF2"), dbBoolean, zero, std::nullopt},
        {QStringLiteral("fF3"), dbBoolean, zero, std::nullopt},
        {QStringLiteral("fT1"), dbText, std::nullopt, std::nullopt},
        {QStringLiteral("fT2"), dbText, std::nullopt, std::nullopt},
        {QStringLiteral("fT3"), dbText, std::nullopt, std::nullopt},
        {QStringLiteral("fT4"), dbText, std::nullopt, std::nullopt},
        {QStringLiteral("fT5"), dbText, std::nullopt, std::nullopt},
        {QStringLiteral("fD1"), dbDate, QStringLiteral("Now()"), std::nullopt},
        {QStringLiteral("fD2"), dbDate, zero, std::nullopt},
        {QStringLiteral("fG1"), dbInteger, zero, std::nullopt},
        {QStringLiteral("AE"), dbInteger, QStringLiteral("1"), std::nullopt},
    }};
}

QString FreeFileName(const QString& path)
{
    QString name = path;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + QStringLiteral("-%1").arg(n);
    return name;
}

QString MoveToFreeName(const QString& from, const QString& base)
{
    // A name taken between the look and the move is passed over for the next one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = FreeFileName(base);
        if (DBEngine::RenameWithoutReplacing(from, name))
            return name;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

bool SyncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool HasProgramTable(const Database& db)
{
    // Files of versions before 2.4 lack the columns that every opening's upgrade adds.
    static const QStringList added = {QStringLiteral("fR1"), QStringLiteral("fT4"),
                                      QStringLiteral("fT5"), QStringLiteral("fD1"),
                                      QStringLiteral("fD2")};
    try {
        const TableDef table = db.GetTableDef(QStringLiteral("tt"));
        for (const TableFieldEntry& entry : GetTableFieldList()) {
            if (added.contains(entry.name))
                continue;
            const auto& fields = table.Fields();
            const bool present = std::any_of(fields.begin(), fields.end(), [&](const FieldDef& f) {
                return f.Name.compare(entry.name, Qt::CaseInsensitive) == 0;
            });
            if (!present)
                return false;
        }
        return true;
    } catch (const DaoError&) {
        return false;
    }
}

QString FileProblemText(const QString& path, bool hasProgramTable)
{
    // The smallest file of the engine is one page of 512 bytes, its header the first 100.
    constexpr qint64 kSmallestDatabase = 512;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    if (size < kSmallestDatabase)
        return size == 1
                   ? QStringLiteral("The file is too short to be a database: 1 byte.")
                   : QStringLiteral("The file is too short to be a database: %1 bytes.").arg(size);
    const QByteArray header = file.read(100);
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("The file is not a database at all.");
    // Bytes 18 and 19: the file versions for writing and reading, 1 or 2 for every file the
    // engine writes; a higher one leaves the file unreadable or unchangeable.
    const auto writeVersion = static_cast<unsigned char>(header.at(18));
    const auto readVersion = static_cast<unsigned char>(header.at(19));
    if (writeVersion < 1 || writeVersion > 2 || readVersion < 1 || readVersion > 2)
        return QStringLiteral("The file's version is not supported: it was written in a "
                              "database format (version %1) that Kelvane cannot change.")
            .arg(std::max(writeVersion, readVersion));
    if (!hasProgramTable)
        return QStringLiteral("The file is a database of another program, not a Kelvane "
                              "database.");
    return QString();
}

QString ReadOnlyFileText(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const auto writable = [](const QString& name) {
        return ::access(QFile::encodeName(name).constData(), W_OK) == 0;
    };
    QString what;
    if (!writable(path))
        what = QStringLiteral("The database file\n") + QDir::toNativeSeparators(path) +
               QStringLiteral("\nis read-only");
    else if (!writable(folder))
        what = QStringLiteral("The folder of the database file\n") +
               QDir::toNativeSeparators(folder) +
               QStringLiteral("\nis read-only, and Kelvane writes beside the file as it saves");
    else
        return QString();
    return what + QStringLiteral(": Kelvane shows what the file holds, but no change you make "
                                 "can be saved.\n\nTo work in it, close it, make it writable "
                                 "(or copy it to a folder you can write to) and open it again.");
}

std::optional<DaoError> SetDatabaseProperty(Database& db, const QString& name, const DbValue& value,
                                            int type)
{
    try {
        db.SetProperty(name, value);
        return std::nullopt;
    } catch (const DaoError& e) {
        if (e.number() != DaoErr::PropertyNotFound)
            return e;
    }
    try {
        db.CreateProperty(name, type, value);
        return std::nullopt;
    } catch (const DaoError& e) {
        return e;
    }
}

void CreateTableIndex(const QString& indexName, bool primary, bool unique,
                      const QString& columnName, TableDef& table)
{
    IndexDef index = table.CreateIndex(indexName);
    index.Primary = primary;
    index.Unique = unique;
    index.Fields.append(columnName);
    table.AppendIndex(index);
}

void AddMissingTableIndexes(Database& db)
{
    db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QLatin1String(kBudgetDayIndex) +
               QStringLiteral(" ON tt (fSec, fSub, fR3)"));
}

int CreateDatabaseFile(const QString& path)
{
    Database db;
    try {
        db = DBEngine::CreateDatabase(path);
    } catch (const DaoError& e) {
        return e.number();
    }
    // From here on the file is ours: a half-made one is removed rather than left to be
    // opened later as a database without its table.
    try {
        if (auto failure = SetDatabaseProperty(
                db, QStringLiteral("KvnVersion"),
                DbValue::FromText(FormatVersionText(kProgramVersionMajor, kProgramVersionMinor,
                                                    kProgramVersionRevision)),
                dbText))
            throw *failure;

        TableDef table = db.CreateTableDef(QStringLiteral("tt"));
        for (const TableFieldEntry& entry : GetTableFieldList()) {
            FieldDef field = table.CreateField(entry.name, entry.type);
            if (entry.attributes)
                field.Attributes = *entry.attributes;
            if (entry.type == dbText)
                field.AllowZeroLength = true;
            // SQLite fixes a column's default when the table is made, so it is part of the
            // definition rather than set on the stored table afterwards.
            if (entry.defaultValue)
                field.DefaultValue = *entry.defaultValue;
            table.AppendField(field);
        }
        CreateTableIndex(QStringLiteral("PrimaryKey"), true, true, QStringLiteral("fPK"), table);
        for (const char* column : {"fSec", "fSub", "fR1", "fR2", "fR3", "fR4", "fR5"})
            CreateTableIndex(QLatin1String(column), false, false, QLatin1String(column), table);
        IndexDef budgetDays = table.CreateIndex(QLatin1String(kBudgetDayIndex));
        budgetDays.Fields = {QStringLiteral("fSec"), QStringLiteral("fSub"), QStringLiteral("fR3")};
        table.AppendIndex(budgetDays);
        db.AppendTableDef(table);
        db.Refresh();
        db.Close();
    } catch (const DaoError& e) {
        db.Close();
        QFile::remove(path);
        return e.number();
    }
    return 0;
}

QString FormatVersionText(int major, int minor, int revision)
{
    return Padded(major, 3) + QLatin1Char('.') + Padded(minor, 3) + QLatin1Char('.') +
           Padded(revision, 4);
}

QString VersionString(std::int32_t major, std::int32_t minor, std::int32_t revision)
{
    return FormatVersionText(major, minor, revision);
}

QString ArchivePathOf(const QString& dbPath)
{
    const QString name = FileNameOfPath(dbPath, false);
    if (name.isEmpty())
        return QString();
    const QString archive =
        dbPath.left(dbPath.size() - name.size()) + name.left(name.size() - 1) + QLatin1Char('a');
    return IsSameFile(archive, dbPath) ? QString() : archive;
}

bool IsSameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.absoluteFilePath() == second.absoluteFilePath())
        return true;
    // A link beside the database under the archive's name would make them one file.
    const QString canonicalFirst = first.canonicalFilePath();
    return !canonicalFirst.isEmpty() && canonicalFirst == second.canonicalFilePath();
}

namespace {

// What keeps the file at path from being an archive of this program, in words; empty when it is
// one. A file an archiving cut off while making it, damage, or a file of something else.
QString ArchiveProblem(const QString& path)
{
    bool ours = false;
    try {
        Database archive = DBEngine::OpenDatabase(path, true);
        ours = HasProgramTable(archive);
        archive.Close();
    } catch (const DaoError& e) {
        const QString problem = FileProblemText(path);
        return problem.isEmpty() ? e.description() : problem;
    }
    if (const QString problem = FileProblemText(path, ours); !problem.isEmpty())
        return problem;
    if (const std::optional<DaoError> damage = DBEngine::CheckDatabase(path))
        return QStringLiteral("The file is damaged: ") + damage->description();
    return QString();
}

void ShowArchiveMessage(const QString& text)
{
    Shell().ShowMessage(text, MessageButtons::Ok, MessageIcon::Exclamation);
}

// Makes a new, empty archive file at archive, a name no file has: it is made whole under a name
// of its own, synced, and only then given the archive's name, never over a file that took that
// name meanwhile. 0 or the engine error's number, with nothing left at either name; cause gets
// the system's words for a failure of the file system.
int MakeArchiveFile(const QString& archive, const QString& databasePath, QString& cause)
{
    // An empty file of the layout is small; the rows that archiving copies into it are at most
    // those of the database.
    if (!DBEngine::HasRoomFor(archive, QFileInfo(databasePath).size()))
        return DaoErr::DiskFull;
    // What a cut-off making left under this name never holds a row: rows go into the archive
    // only once it has its own name.
    const QString making = archive + QStringLiteral(".making");
    for (const QString& file : {making, making + QStringLiteral("-journal")})
        if ((QFileInfo::exists(file) || QFileInfo(file).isSymLink()) && !QFile::remove(file))
            return DaoErr::CannotOpen;
    if (const int code = CreateDatabaseFile(making); code != 0)
        return code;
    if (!DBEngine::SyncDatabaseFile(making)) {
        cause = SystemErrorText(errno);
        QFile::remove(making);
        return DaoErr::DiskError;
    }
    if (!DBEngine::RenameWithoutReplacing(making, archive)) {
        const int error = errno;
        cause = SystemErrorText(error);
        QFile::remove(making);
        return error == EEXIST ? DaoErr::DatabaseExists : DaoErr::DiskError;
    }
    SyncFolderOf(archive);
    return 0;
}

} // namespace

QString CreateArchiveDatabase()
{
    const QString dbPath = Session().DbPath;
    if (dbPath.isEmpty())
        return QString();
    // Rows archived into the database itself and then deleted from it would be lost.
    const QString archive = ArchivePathOf(dbPath);
    if (archive.isEmpty()) {
        ShowArchiveMessage(QStringLiteral("The archive file would be the database itself: "
                                          "nothing was archived."));
        return QString();
    }
    const QFileInfo there(archive);
    if (there.exists() || there.isSymLink()) {
        if (const std::optional<QString> kind = DBEngine::NotARegularFile(archive)) {
            ShowArchiveMessage(QStringLiteral("The archive path\n") +
                               QDir::toNativeSeparators(archive) + QStringLiteral("\nis ") + *kind +
                               QStringLiteral(", not a file: nothing was archived. Move it away "
                                              "and archive again."));
            return QString();
        }
        const QString problem = ArchiveProblem(archive);
        if (problem.isEmpty())
            return archive;
        // Never written into, nor removed: it may hold rows archived before. It is kept aside
        // and a new archive is made in its place.
        const QString kept = MoveToFreeName(archive, archive + QStringLiteral(".damaged"));
        if (kept.isEmpty()) {
            ShowArchiveMessage(
                QStringLiteral("The archive file\n") + QDir::toNativeSeparators(archive) +
                QStringLiteral("\nis not an archive Kelvane can write to (") + problem +
                QStringLiteral(") and could not be moved aside: nothing was "
                               "archived. Move it away and archive again."));
            return QString();
        }
        SyncFolderOf(archive);
        ShowArchiveMessage(QStringLiteral("The archive file\n") +
                           QDir::toNativeSeparators(archive) +
                           QStringLiteral("\nis not a whole archive of Kelvane (") + problem +
                           QStringLiteral(" An archiving cut off while it made the file, or "
                                          "damage, leaves such a file.) It is kept as\n") +
                           QDir::toNativeSeparators(kept) +
                           QStringLiteral("\nand a new archive file is made in its place."));
    }
    QString cause;
    if (const int code = MakeArchiveFile(archive, dbPath, cause); code != 0) {
        QString text = GetMessageText(154) + QStringLiteral("\n\n") +
                       QDir::toNativeSeparators(archive) + QStringLiteral(": ") +
                       DaoErrorText(code);
        if (!cause.isEmpty())
            text += QStringLiteral(" (") + cause + QLatin1Char(')');
        if (code == DaoErr::DiskFull)
            text += QStringLiteral(" (the disk has no room for the appointments to archive; "
                                   "nothing was written)");
        Shell().ShowMessage(text, MessageButtons::Ok, MessageIcon::None);
        return QString();
    }
    return archive;
}

QString FileNameOfPath(const QString& path, bool folderWanted)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (folderWanted)
        return slash < 0 ? QString() : path.left(slash);
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace kv
