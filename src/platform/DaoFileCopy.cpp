// The byte copy and the fingerprint of a database file. Both read the file through the engine's
// own handle on it, under a read lock of that connection: a descriptor of this program's own on
// the file would, once closed, drop every lock the process holds on it.
#include "platform/Cipher.h"
#include "platform/DaoInternal.h"
#include "platform/LargeBuffer.h"
#include "platform/Parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

constexpr sqlite3_int64 kPieceSize = 4 << 20;

// Closes a connection of its own at scope end.
struct OwnConnection {
    sqlite3* db = nullptr;
    ~OwnConnection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

// Runs a statement to its end; the engine's error is thrown.
void Run(sqlite3* db, const char* sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        dao::ThrowSqlite(db, rc);
}

// What ReadPieces read, besides the copy.
struct PiecesRead {
    FileFingerprint Fingerprint{};
    std::int64_t Size = 0;
    std::vector<std::uint64_t> Blocks; // with blocks asked for: the digest of each (write watch)
};

// Reads the main file of db piece by piece on every core, writes each piece to out (when it is
// a descriptor) at its own offset, and returns the fingerprint of what was read and, with
// blocks, the digest of every block of the write watch. The caller holds the connection's read
// lock.
PiecesRead ReadPieces(sqlite3_file* file, int out, const QString& what, bool blocks = false)
{
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < 0)
        throw DaoError(DaoErr::DiskError, what);

    const std::size_t pieces = static_cast<std::size_t>((size + kPieceSize - 1) / kPieceSize);
    static_assert(kPieceSize % dao::kWatchBlock == 0);
    PiecesRead read;
    read.Size = size;
    if (blocks)
        read.Blocks.resize(
            static_cast<std::size_t>((size + dao::kWatchBlock - 1) / dao::kWatchBlock));
    std::vector<std::array<std::uint8_t, Sha256Length>> digests(pieces);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{0};
    // No larger than the file, which is mostly smaller than a piece, and not cleared first: a
    // read fills what is used of it or fails.
    const auto room = static_cast<std::size_t>(std::min(kPieceSize, size));
    const auto work = [&] {
        // Taken from the system and given back to it: the heap would keep a reader's room for
        // the rest of the program, one more on every thread that ever read the file.
        const MappedBytes buffer(room);
        for (std::size_t piece = next++; piece < pieces && failure == 0; piece = next++) {
            const sqlite3_int64 offset = static_cast<sqlite3_int64>(piece) * kPieceSize;
            const int length = static_cast<int>(std::min(kPieceSize, size - offset));
            if (file->pMethods->xRead(file, buffer.Data(), length, offset) != SQLITE_OK) {
                failure = DaoErr::DiskError;
                return;
            }
            SHA2_BytesHash(digests[piece].data(), buffer.Data(), static_cast<std::size_t>(length));
            // Each piece fills blocks of its own.
            for (int at = 0; blocks && at < length; at += static_cast<int>(dao::kWatchBlock))
                read.Blocks[static_cast<std::size_t>((offset + at) / dao::kWatchBlock)] =
                    dao::BlockDigest(buffer.Data() + at,
                                     static_cast<std::size_t>(std::min<int>(
                                         static_cast<int>(dao::kWatchBlock), length - at)));
            for (int written = 0; out >= 0 && written < length;) {
                const ssize_t n =
                    ::pwrite(out, buffer.Data() + written,
                             static_cast<std::size_t>(length - written), offset + written);
                if (n <= 0) {
                    failure = n < 0 && errno == ENOSPC ? DaoErr::DiskFull : DaoErr::DiskError;
                    return;
                }
                written += static_cast<int>(n);
            }
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(pieces, static_cast<std::size_t>(UsableCpuCount()));
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (failure != 0)
        throw DaoError(failure, what);

    // The length first, so that a file and the same file with zero bytes added differ.
    std::vector<std::uint8_t> summary(8);
    for (int i = 0; i < 8; ++i)
        summary[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    for (const auto& digest : digests)
        summary.insert(summary.end(), digest.begin(), digest.end());
    SHA2_BytesHash(read.Fingerprint.data(), summary.data(), summary.size());
    return read;
}

PiecesRead ReadPieces(sqlite3* db, int out, const QString& what, bool blocks = false)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        throw DaoError(DaoErr::DiskError, what);
    return ReadPieces(file, out, what, blocks);
}

} // namespace

namespace dao {

FileFingerprint FingerprintOpenFile(sqlite3_file* file, const QString& what)
{
    return ReadPieces(file, -1, what).Fingerprint;
}

bool SyncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // The caller names the sync's failure, not the close's.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace dao

FileFingerprint Database::CopyFileTo(const QString& destination, bool watch)
{
    dao::Connection& c = conn();
    const QString source = c.path();
    const QFileInfo target(destination);
    if (destination.isEmpty() || !target.absoluteDir().exists())
        throw DaoError(DaoErr::PathNotFound, destination);
    if (target.exists() && target.canonicalFilePath() == source)
        throw DaoError(DaoErr::FileInUse, destination);

    const bool own = c.Level() == 0;
    if (own)
        c.Begin();
    const QString temporary = destination + QStringLiteral(".writing");
    int out = -1;
    try {
        // A read inside the transaction takes the read lock, which it keeps until the end.
        c.Exec("SELECT count(*) FROM sqlite_schema");
        for (const QString& file : {temporary, temporary + QStringLiteral("-journal")})
            if ((QFileInfo::exists(file) || QFileInfo(file).isSymLink()) && !QFile::remove(file))
                throw DaoError(DaoErr::CannotOpen, file);
        // A copy that would fill the disk writes nothing.
        if (!DBEngine::HasRoomFor(destination, QFileInfo(source).size()))
            throw DaoError(DaoErr::DiskFull, destination);
        // A fresh file of this program's own: never one that a link placed at the name leads to.
        out = ::open(QFile::encodeName(temporary).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0)
            throw DaoError(DaoErr::CannotOpen, temporary);
        PiecesRead read = ReadPieces(c.db(), out, source, watch);
        // Still under the read lock: nothing can have been written since the read.
        if (watch)
            dao::StartWatch(source, read.Size, std::move(read.Blocks));
        const FileFingerprint fingerprint = read.Fingerprint;
        const bool closed = ::close(out) == 0;
        out = -1;
        if (!closed)
            throw DaoError(DaoErr::DiskError, temporary);
        if (std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(destination).constData()) != 0)
            throw DaoError(DaoErr::DiskError,
                           destination + QStringLiteral(": ") + SystemErrorText(errno));
        if (own)
            c.Commit();
        return fingerprint;
    } catch (...) {
        if (out >= 0)
            ::close(out);
        QFile::remove(temporary);
        if (own)
            c.Rollback();
        throw;
    }
}

namespace DBEngine {

FileFingerprint FingerprintFile(const QString& path, bool watch)
{
    dao::CheckExistingFile(path);
    OwnConnection own;
    own.db = dao::OpenRaw(path, true);
    Run(own.db, "BEGIN");
    Run(own.db, "SELECT count(*) FROM sqlite_schema");
    PiecesRead read = ReadPieces(own.db, -1, path, watch);
    if (watch)
        dao::StartWatch(path, read.Size, std::move(read.Blocks));
    Run(own.db, "COMMIT");
    return read.Fingerprint;
}

std::optional<FileFingerprint> EndWatch(const QString& path)
{
    const auto expected = dao::TakeWatch(path);
    if (!expected)
        return std::nullopt;
    try {
        dao::CheckExistingFile(path);
        OwnConnection own;
        own.db = dao::OpenRaw(path, true);
        Run(own.db, "BEGIN");
        Run(own.db, "SELECT count(*) FROM sqlite_schema");
        const PiecesRead read = ReadPieces(own.db, -1, path, true);
        Run(own.db, "COMMIT");
        if (read.Size != expected->first || read.Blocks != expected->second)
            return std::nullopt;
        return read.Fingerprint;
    } catch (const DaoError&) {
        return std::nullopt;
    }
}

void DropWatch(const QString& path)
{
    dao::TakeWatch(path);
}

namespace {

// Whether a second link's refusal says only that the folder has no links: the copy serves.
bool LinksRefused(int error)
{
    return error != EEXIST && error != ENOENT && error != ENOTDIR && error != ENAMETOOLONG &&
           error != ELOOP && error != ENOSPC && error != EDQUOT;
}

} // namespace

bool RenameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second link fails on a name that is taken.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return true;
        const int error = errno;
        ::unlink(target.constData());
        errno = error;
        return false;
    }
    if (!LinksRefused(errno))
        return false;
    // Nor links (FAT, exFAT, many shares): the name is taken by an empty file of this
    // program's own, made exclusively, and the rename replaces only that.
    const int reserved =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (reserved < 0)
        return false;
    ::close(reserved);
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(target.constData());
    errno = error;
    return false;
}

namespace {

// Why keeping path as keptPath failed, as the error the caller's message names.
DaoError KeepingFailed(const QString& path, const QString& keptPath, int error)
{
    return DaoError(error == ENOSPC || error == EDQUOT ? DaoErr::DiskFull : DaoErr::DiskError,
                    QDir::toNativeSeparators(path) + QStringLiteral(" could not be kept as ") +
                        QDir::toNativeSeparators(keptPath) + QStringLiteral(": ") +
                        SystemErrorText(error));
}

// A whole copy of from at to, a name no file has: written under a name of its own, synced, and
// only then given its name, so that to never names a part of the file. The copy keeps the
// file's time of last change: it holds what the file held then. 0 or the errno of the failure.
int CopyWhole(const QString& from, const QString& to, qint64 roomAfter)
{
    const QString writing = to + QStringLiteral(".writing");
    const QByteArray part = QFile::encodeName(writing);
    ::unlink(part.constData());
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat source {};
    if (::fstat(in, &source) != 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    // A copy that would fill the disk, or leave no room for the step's next write, is not made.
    if (!HasRoomFor(to, static_cast<qint64>(source.st_size) + roomAfter)) {
        ::close(in);
        return ENOSPC;
    }
    const int out =
        ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n == 0 ? 0 : errno;
            break;
        }
        for (ssize_t done = 0; error == 0 && done < n;) {
            const ssize_t w =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                error = w < 0 ? errno : EIO;
            else
                done += w;
        }
        if (error != 0)
            break;
    }
    ::close(in);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0)
        error = errno;
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    // Never over a file that took the name meanwhile.
    if (error == 0 && !RenameWithoutReplacing(writing, to))
        error = errno;
    if (error != 0)
        ::unlink(part.constData());
    return error;
}

} // namespace

void KeepFileAs(const QString& path, const QString& keptPath, qint64 roomAfter)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(keptPath);
    if (::link(from.constData(), to.constData()) != 0) {
        const int refused = errno;
        if (!LinksRefused(refused))
            throw KeepingFailed(path, keptPath, refused);
        if (const int error = CopyWhole(path, keptPath, roomAfter); error != 0)
            throw KeepingFailed(path, keptPath, error);
    }
    if (!dao::SyncFolderOf(keptPath)) {
        const int error = errno;
        ::unlink(to.constData());
        throw KeepingFailed(path, keptPath, error);
    }
}

bool HasRoomFor(const QString& path, qint64 bytes)
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return true;
    const auto free = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
    // A file system's own pages and the journals of the step need some room of their own.
    constexpr qint64 kMargin = 64 << 10;
    return free >= bytes + bytes / 16 + kMargin;
}

bool SyncDatabaseFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace DBEngine
} // namespace kv
