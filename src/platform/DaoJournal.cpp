// Journals left beside a database file. SQLite plays any hot journal it finds beside a file
// back into it, whatever file wrote it: a journal copied from another file, or one with a valid
// header and no pages, can overwrite pages or cut the file to nothing. Before a file is opened
// for the first time in the program, a journal beside it is played back only when it can be
// the journal of a write of this very file; any other is moved aside and kept, and the file
// opens as it is.
//
// The file is read through SQLite's own file layer: a descriptor of this program's own on it
// would, once closed, drop every lock the process holds on the file.
#include "platform/DaoInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <cerrno>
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

struct JournalRecord {
    QMutex mutex;
    std::map<QString, QString> setAside; // descriptions by canonical path
    DBEngine::SoundFileWitness witness;
};

JournalRecord& Record()
{
    static JournalRecord record;
    return record;
}

// The file in SQLite's file layer, read-only, for the life of the object.
class LayerFile {
public:
    explicit LayerFile(const QString& path)
    {
        vfs_ = sqlite3_vfs_find(nullptr);
        if (!vfs_)
            return;
        storage_.resize(static_cast<std::size_t>(vfs_->szOsFile));
        file_ = reinterpret_cast<sqlite3_file*>(storage_.data());
        // The file layer may look for parameters after the name's end.
        name_ = QFile::encodeName(path);
        name_.append(4, '\0');
        int flags = 0;
        if (vfs_->xOpen(vfs_, name_.constData(), file_, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                        &flags) != SQLITE_OK) {
            if (file_->pMethods)
                file_->pMethods->xClose(file_);
            file_ = nullptr;
        }
    }
    ~LayerFile()
    {
        if (file_)
            file_->pMethods->xClose(file_);
    }
    LayerFile(const LayerFile&) = delete;
    LayerFile& operator=(const LayerFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    sqlite3_file* File() const { return file_; }
    // Whether a connection of any process holds the file for writing: its journal is then
    // live, not left behind. The file layer also knows the locks of this process's connections.
    bool HeldForWriting() const
    {
        int reserved = 1;
        if (file_->pMethods->xCheckReservedLock(file_, &reserved) != SQLITE_OK)
            return true;
        return reserved != 0;
    }
    qint64 Size() const
    {
        sqlite3_int64 size = 0;
        if (file_->pMethods->xFileSize(file_, &size) != SQLITE_OK)
            return -1;
        return size;
    }
    QByteArray Read(qint64 offset, qint64 length) const
    {
        const qint64 size = Size();
        length = std::max<qint64>(0, std::min(length, size - offset));
        QByteArray bytes(length, '\0');
        if (length > 0 && file_->pMethods->xRead(file_, bytes.data(), static_cast<int>(length),
                                                 offset) != SQLITE_OK)
            return {};
        return bytes;
    }

private:
    sqlite3_vfs* vfs_ = nullptr;
    std::vector<char> storage_;
    sqlite3_file* file_ = nullptr;
    QByteArray name_;
};

} // namespace

QString ForeignJournalReason(const std::function<QByteArray(qint64, qint64)>& readFile,
                             qint64 fileSize, QIODevice& journal,
                             const std::function<bool()>& knownSound)
{
    const QByteArray head = journal.read(kJournalHeaderBytes);
    // Without the header's mark the engine plays nothing back.
    if (head.size() < kJournalHeaderBytes || std::memcmp(head.constData(), kJournalMagic, 8) != 0)
        return QString();
    const QByteArray fileHeader = readFile(0, kFileHeaderBytes);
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
    bool changes = firstSize != pages;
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
            const QByteArray now = readFile((qint64{page} - 1) * pageSize, pageSize);
            if (now != QByteArray::fromRawData(data, pageSize))
                changes = true;
            if (page != 1)
                continue;
            firstPage = true;
            if (std::memcmp(data, "SQLite format 3", 16) != 0 || PageSizeField(data) != pageSize)
                return QStringLiteral("its first page is not a first page of this file");
            // The size the page states must be the size the journal starts from.
            if (Be32(data + 92) == Be32(data + 24) && Be32(data + 28) != firstSize)
                return QStringLiteral("its first page states another size than its header");
            // Every write of the first page to the file counts the transaction once. Until it
            // has been written, the file's first page is the journal's to the byte; once it
            // has, the parts of the header that no write changes still agree.
            const std::uint32_t then = Be32(data + 24);
            const std::uint32_t counted = Be32(fileHeader.constData() + 24);
            if (counted == then) {
                if (now != QByteArray::fromRawData(data, pageSize))
                    return QStringLiteral("its first page is not the file's");
            } else if (counted != then + 1 || std::memcmp(data, fileHeader.constData(), 24) != 0 ||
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
    // A file as this program left it sound has had no write since: a journal that would change
    // it is left from something else.
    if (changes && knownSound())
        return QStringLiteral("the file is as this program left it, and the journal would "
                              "change it");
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
    if (Connection::IsOpen(CanonicalPath(path)))
        return;
    const LayerFile file(path);
    if (!file.IsOpen() || file.HeldForWriting())
        return;

    QString reason;
    QString leftover;
    if (hasWal) {
        // The files of this program are kept in rollback-journal mode: a log of writes ahead
        // of the file is never one of its own.
        reason = QStringLiteral("the file keeps no write-ahead log");
        leftover = wal;
    } else {
        QFile log(journal);
        if (!log.open(QIODevice::ReadOnly))
            return;
        DBEngine::SoundFileWitness witness;
        {
            JournalRecord& record = Record();
            const QMutexLocker lock(&record.mutex);
            witness = record.witness;
        }
        const auto knownSound = [&] {
            if (!witness)
                return false;
            try {
                return witness(path, FingerprintOpenFile(file.File(), path));
            } catch (const DaoError&) {
                return false;
            }
        };
        reason = ForeignJournalReason(
            [&](qint64 offset, qint64 length) { return file.Read(offset, length); }, file.Size(),
            log, knownSound);
        leftover = journal;
    }
    if (reason.isEmpty())
        return;
    // Never over a file that took the name meanwhile, and on the disk before the open goes on:
    // a journal back at its name after a power cut would be played into the file.
    QString kept;
    int error = 0;
    for (int n = 1; kept.isEmpty() && n < 1000; ++n) {
        const QString name =
            leftover + (n == 1 ? QStringLiteral(".foreign") : QStringLiteral(".foreign-%1").arg(n));
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        if (DBEngine::RenameWithoutReplacing(leftover, name))
            kept = name;
        else if ((error = errno) != EEXIST)
            break;
    }
    if (kept.isEmpty())
        throw DaoError(
            DaoErr::CannotOpen,
            QStringLiteral("A journal beside the file does not belong to it (") + reason +
                QStringLiteral(") and cannot be moved aside: ") + leftover +
                (error != 0 ? QStringLiteral(": ") + SystemErrorText(error) : QString()));
    SyncFolderOf(kept);
    const QString description =
        QStringLiteral("A journal beside the database file does not belong to it (") + reason +
        QStringLiteral("). It was not played back into the file and is kept as ") + kept +
        QStringLiteral(".");
    // The file itself is as it was: the open goes on, and the opening tells of the journal.
    JournalRecord& record = Record();
    const QMutexLocker lock(&record.mutex);
    record.setAside[CanonicalPath(path)] = description;
}

} // namespace kv::dao

namespace kv::DBEngine {

std::optional<QString> TakeJournalSetAside(const QString& path)
{
    dao::JournalRecord& record = dao::Record();
    const QMutexLocker lock(&record.mutex);
    const auto it = record.setAside.find(dao::CanonicalPath(path));
    if (it == record.setAside.end())
        return std::nullopt;
    QString description = it->second;
    record.setAside.erase(it);
    return description;
}

void SetSoundFileWitness(SoundFileWitness witness)
{
    dao::JournalRecord& record = dao::Record();
    const QMutexLocker lock(&record.mutex);
    record.witness = std::move(witness);
}

} // namespace kv::DBEngine
