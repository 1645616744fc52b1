// Journals left beside a database file. SQLite plays any hot journal it finds beside a file
// back into it, whatever file wrote it: a journal copied from another file, or one with a valid
// header and no pages, can overwrite pages or cut the file to nothing. Before a file is opened
// for the first time in the program, a journal beside it is played back only when it can be
// the journal of a write of this very file; any other is moved aside and kept.
#include "platform/DaoInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace kv::dao {
namespace {

constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr int kJournalHeaderBytes = 28;
constexpr int kFileHeaderBytes = 100;

std::uint32_t Be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) |
           std::uint32_t{u[3]};
}

std::uint32_t PageSizeField(const char* header)
{
    const auto* u = reinterpret_cast<const unsigned char*>(header);
    const std::uint32_t size = (std::uint32_t{u[16]} << 8) | u[17];
    return size == 1 ? 65536 : size;
}

bool PowerOfTwo(std::uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

struct SetAsideRecord {
    QMutex mutex;
    std::map<QString, QString> descriptions; // by canonical path
};

SetAsideRecord& Record()
{
    static SetAsideRecord record;
    return record;
}

// Whether a connection of any process holds the file for writing: its journal is then live,
// not left behind. Asked through SQLite's own file layer, which also knows the locks of the
// connections of this process.
bool HeldForWriting(const QString& path)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return true;
    std::vector<char> storage(static_cast<std::size_t>(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
    // The file layer may look for parameters after the name's end.
    QByteArray name = QFile::encodeName(path);
    name.append(4, '\0');
    int flags = 0;
    if (vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                   &flags) != SQLITE_OK) {
        if (file->pMethods)
            file->pMethods->xClose(file);
        return true;
    }
    int reserved = 1;
    if (file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK)
        reserved = 1;
    file->pMethods->xClose(file);
    return reserved != 0;
}

} // namespace

QString ForeignJournalReason(QIODevice& file, QIODevice& journal)
{
    const qint64 fileSize = file.size();
    const QByteArray fileHeader = file.read(kFileHeaderBytes);
    const QByteArray head = journal.read(kJournalHeaderBytes);
    // Without the header's mark the engine plays nothing back.
    if (head.size() < kJournalHeaderBytes || std::memcmp(head.constData(), kJournalMagic, 8) != 0)
        return QString();
    if (fileHeader.size() < kFileHeaderBytes ||
        std::memcmp(fileHeader.constData(), "SQLite format 3", 16) != 0)
        return QStringLiteral("the file beside it is no database");
    const std::uint32_t pageSize = PageSizeField(fileHeader.constData());
    const qint64 pages = fileSize / pageSize;
    const std::uint32_t firstSize = Be32(head.constData() + 16);
    const std::uint32_t sector = Be32(head.constData() + 20);
    if (Be32(head.constData() + 24) != pageSize)
        return QStringLiteral("its pages are of another size than the file's");
    if (!PowerOfTwo(sector) || sector < 32 || sector > 65536)
        return QStringLiteral("its header is not one the engine writes");
    if (firstSize == 0)
        return QStringLiteral("playing it back would empty the file");
    // A write of this program never makes the file smaller before it ends; a journal for a
    // larger file is another file's.
    if (firstSize > pages)
        return QStringLiteral("it was written for a file of another size");

    const qint64 recordBytes = 8 + qint64{pageSize};
    bool firstPage = false;
    qint64 offset = 0;
    for (bool first = true;; first = false) {
        QByteArray segment = head;
        if (!first) {
            if (!journal.seek(offset))
                break;
            segment = journal.read(kJournalHeaderBytes);
            if (segment.size() < kJournalHeaderBytes ||
                std::memcmp(segment.constData(), kJournalMagic, 8) != 0)
                break;
            if (Be32(segment.constData() + 24) != pageSize)
                return QStringLiteral("its pages are of another size than the file's");
        }
        const std::uint32_t declared = Be32(segment.constData() + 8);
        const std::uint32_t nonce = Be32(segment.constData() + 12);
        const qint64 start = offset + sector;
        const qint64 room = std::max<qint64>(0, (journal.size() - start) / recordBytes);
        const qint64 records =
            declared == 0xffffffffu ? room : std::min<qint64>(qint64{declared}, room);
        if (!journal.seek(start))
            break;
        bool stopped = false;
        for (qint64 i = 0; i < records; ++i) {
            const QByteArray record = journal.read(recordBytes);
            if (record.size() < recordBytes) {
                stopped = true;
                break;
            }
            const std::uint32_t page = Be32(record.constData());
            const char* data = record.constData() + 4;
            std::uint32_t sum = nonce;
            for (qint64 at = qint64{pageSize} - 200; at > 0; at -= 200)
                sum += static_cast<unsigned char>(data[at]);
            // The engine stops at the first record that fails its sum: nothing after it is
            // played back.
            if (page == 0 || sum != Be32(data + pageSize)) {
                stopped = true;
                break;
            }
            if (page > firstSize)
                return QStringLiteral("it holds pages the file did not have");
            if (page != 1)
                continue;
            firstPage = true;
            if (std::memcmp(data, "SQLite format 3", 16) != 0 || PageSizeField(data) != pageSize)
                return QStringLiteral("its first page is not a first page of this file");
            // The size the page states must be the size the journal starts from, and the file
            // has counted at most the one write the journal undoes since.
            if (Be32(data + 92) == Be32(data + 24) && Be32(data + 28) != firstSize)
                return QStringLiteral("its first page states another size than its header");
            // Every write of the first page to the file counts the transaction once. Until it
            // has been written, the file's first page is the journal's to the byte; once it
            // has, the header parts no write changes still agree.
            const std::uint32_t then = Be32(data + 24);
            const std::uint32_t now = Be32(fileHeader.constData() + 24);
            if (now == then) {
                if (!file.seek(0) || file.read(pageSize) != QByteArray(data, pageSize))
                    return QStringLiteral("its first page is not the file's");
            } else if (now != then + 1 || std::memcmp(data, fileHeader.constData(), 24) != 0 ||
                       std::memcmp(data + 44, fileHeader.constData() + 44, 48) != 0) {
                return QStringLiteral("its first page is of another file");
            }
        }
        if (stopped || declared == 0xffffffffu)
            break;
        const qint64 end = start + records * recordBytes;
        offset = ((end + sector - 1) / sector) * sector;
        if (offset <= start - sector || offset >= journal.size())
            break;
    }
    // A write that left the first page alone allocated no page: the file has its old size.
    if (!firstPage && firstSize != pages)
        return QStringLiteral("it would change the file's size without its first page");
    return QString();
}

void SetAsideForeignJournals(const QString& path)
{
    const QString journal = path + QStringLiteral("-journal");
    const QString wal = path + QStringLiteral("-wal");
    const QFileInfo journalInfo(journal);
    const QFileInfo walInfo(wal);
    const bool hasJournal = journalInfo.isFile() && journalInfo.size() > 0;
    const bool hasWal = walInfo.isFile() && walInfo.size() > 0;
    if (!hasJournal && !hasWal)
        return;
    if (Connection::IsOpen(CanonicalPath(path)) || HeldForWriting(path))
        return;

    QString reason;
    QString leftover;
    if (hasWal) {
        // The files of this program are kept in rollback-journal mode: a log of writes ahead
        // of the file is never one of its own.
        reason = QStringLiteral("the file keeps no write-ahead log");
        leftover = wal;
    } else {
        QFile file(path);
        QFile log(journal);
        if (!file.open(QIODevice::ReadOnly) || !log.open(QIODevice::ReadOnly))
            return;
        reason = ForeignJournalReason(file, log);
        leftover = journal;
    }
    if (reason.isEmpty())
        return;
    QString kept = leftover + QStringLiteral(".foreign");
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = leftover + QStringLiteral(".foreign-%1").arg(n);
    if (std::rename(QFile::encodeName(leftover).constData(), QFile::encodeName(kept).constData()) !=
        0)
        throw DaoError(DaoErr::CannotOpen,
                       QStringLiteral("A journal beside the file does not belong to it (") +
                           reason + QStringLiteral(") and cannot be moved aside: ") + leftover);
    const QString description =
        QStringLiteral("A journal beside the database file does not belong to it (") + reason +
        QStringLiteral("). It was not played back into the file and is kept as ") + kept +
        QStringLiteral(".");
    {
        SetAsideRecord& record = Record();
        const QMutexLocker lock(&record.mutex);
        record.descriptions[CanonicalPath(path)] = description;
    }
    throw DaoError(DaoErr::NotADatabase, description);
}

} // namespace kv::dao

namespace kv::DBEngine {

std::optional<QString> TakeJournalSetAside(const QString& path)
{
    dao::SetAsideRecord& record = dao::Record();
    const QMutexLocker lock(&record.mutex);
    const auto it = record.descriptions.find(dao::CanonicalPath(path));
    if (it == record.descriptions.end())
        return std::nullopt;
    QString description = it->second;
    record.descriptions.erase(it);
    return description;
}

} // namespace kv::DBEngine
