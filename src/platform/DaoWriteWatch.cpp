// The watch on a database file's bytes while a session has it open.
//
// Every connection of the program reaches its files through one file layer of ours, put in
// front of the system's as the engine's default: it passes every call on unchanged, and for a
// main database file that is watched it keeps, for each 512-byte block, a digest of the bytes
// the block must hold. A watch starts from a whole read of the file (the opening's copy, or a
// fingerprint), and every write and truncation of this program then replaces the digests of the
// blocks it touched. At the close the file is read again, as it is for its fingerprint anyway,
// and each block is compared with its digest: any difference is a byte that this program did not
// put there. That costs one digest per block read (next to the read itself) and one per block
// written, and no extra pass; timestamps would miss a change within their own granularity, or one
// made by a tool that sets them back. The engine writes a database file in whole pages, which are
// 512 bytes or a multiple of them, at offsets of whole pages; a write that is not (or one that
// fails, so that the disk holds who knows what) leaves the watch unable to vouch for the file.
#include "platform/DaoInternal.h"

#include <QFile>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace kv {
namespace {

struct FileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

std::optional<FileId> IdOf(const char* path)
{
    struct stat st {};
    if (!path || ::stat(path, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

struct Watch {
    std::int64_t Size = 0;
    std::vector<std::uint64_t> Blocks;
    bool Lost = false;
};

std::mutex& WatchLock()
{
    static std::mutex lock;
    return lock;
}

std::map<FileId, Watch>& Watches()
{
    static std::map<FileId, Watch> watches;
    return watches;
}

std::uint64_t ZeroBlockDigest()
{
    static const std::uint64_t digest = [] {
        const std::string zeros(dao::kWatchBlock, '\0');
        return dao::BlockDigest(zeros.data(), zeros.size());
    }();
    return digest;
}

void NoteWrite(const FileId& id, const void* data, int amount, sqlite3_int64 offset, bool ok)
{
    const std::lock_guard<std::mutex> guard(WatchLock());
    const auto it = Watches().find(id);
    if (it == Watches().end())
        return;
    Watch& watch = it->second;
    constexpr sqlite3_int64 block = dao::kWatchBlock;
    if (!ok || offset < 0 || offset % block != 0 || amount % block != 0) {
        watch.Lost = true;
        return;
    }
    const auto first = static_cast<std::size_t>(offset / block);
    const auto count = static_cast<std::size_t>(amount / block);
    // Blocks between the old end and a write beyond it read as zeros.
    if (watch.Blocks.size() < first + count)
        watch.Blocks.resize(first + count, ZeroBlockDigest());
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t i = 0; i < count; ++i)
        watch.Blocks[first + i] = dao::BlockDigest(bytes + i * block, block);
    watch.Size = std::max<std::int64_t>(watch.Size, offset + amount);
}

void NoteTruncate(const FileId& id, sqlite3_int64 size, bool ok)
{
    const std::lock_guard<std::mutex> guard(WatchLock());
    const auto it = Watches().find(id);
    if (it == Watches().end())
        return;
    Watch& watch = it->second;
    if (!ok || size < 0 || size % dao::kWatchBlock != 0) {
        watch.Lost = true;
        return;
    }
    if (size < watch.Size) {
        watch.Blocks.resize(static_cast<std::size_t>(size / dao::kWatchBlock));
        watch.Size = size;
    } else if (size > watch.Size) {
        // Growing by truncation leaves zeros, as a write beyond the end does.
        watch.Blocks.resize(static_cast<std::size_t>(size / dao::kWatchBlock), ZeroBlockDigest());
        watch.Size = size;
    }
}

// --- The file layer: a file of ours holds the system's file right behind it.

struct WatchedFile {
    sqlite3_file Base;
    sqlite3_file* Real;
    FileId Id;
    bool Main;
};

sqlite3_file* RealOf(sqlite3_file* file)
{
    return reinterpret_cast<WatchedFile*>(file)->Real;
}

int Close(sqlite3_file* file)
{
    sqlite3_file* real = RealOf(file);
    const int rc = real->pMethods->xClose(real);
    file->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xRead(real, out, amount, offset);
}
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    auto* watched = reinterpret_cast<WatchedFile*>(file);
    sqlite3_file* real = watched->Real;
    const int rc = real->pMethods->xWrite(real, data, amount, offset);
    if (watched->Main)
        NoteWrite(watched->Id, data, amount, offset, rc == SQLITE_OK);
    return rc;
}
int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    auto* watched = reinterpret_cast<WatchedFile*>(file);
    sqlite3_file* real = watched->Real;
    const int rc = real->pMethods->xTruncate(real, size);
    if (watched->Main)
        NoteTruncate(watched->Id, size, rc == SQLITE_OK);
    return rc;
}
int Sync(sqlite3_file* file, int flags)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xSync(real, flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xFileSize(real, size);
}
int Lock(sqlite3_file* file, int level)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xLock(real, level);
}
int Unlock(sqlite3_file* file, int level)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xUnlock(real, level);
}
int CheckReservedLock(sqlite3_file* file, int* out)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xCheckReservedLock(real, out);
}
int FileControl(sqlite3_file* file, int op, void* arg)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xFileControl(real, op, arg);
}
int SectorSize(sqlite3_file* file)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xSectorSize(real);
}
int DeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* real = RealOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    sqlite3_file* real = RealOf(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    sqlite3_file* real = RealOf(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return real->pMethods->xShmLock(real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = RealOf(file);
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier)
        real->pMethods->xShmBarrier(real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = RealOf(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmUnmap)
        return SQLITE_OK;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    sqlite3_file* real = RealOf(file);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xFetch) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return real->pMethods->xFetch(real, offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    sqlite3_file* real = RealOf(file);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xUnfetch)
        return SQLITE_OK;
    return real->pMethods->xUnfetch(real, offset, page);
}

const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* watched = reinterpret_cast<WatchedFile*>(file);
    watched->Real = reinterpret_cast<sqlite3_file*>(watched + 1);
    watched->Real->pMethods = nullptr;
    watched->Main = false;
    watched->Id = {};
    sqlite3_vfs* real = RealVfs(vfs);
    const int rc = real->xOpen(real, name, watched->Real, flags, outFlags);
    // The engine closes a file whose methods are set even when the open failed.
    file->pMethods = watched->Real->pMethods ? &kMethods : nullptr;
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) != 0)
        if (const std::optional<FileId> id = IdOf(name)) {
            watched->Id = *id;
            watched->Main = true;
        }
    return rc;
}
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name)
{
    return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
}
void DlError(sqlite3_vfs* vfs, int size, char* out)
{
    RealVfs(vfs)->xDlError(RealVfs(vfs), size, out);
}
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle)
{
    RealVfs(vfs)->xDlClose(RealVfs(vfs), handle);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out)
{
    return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds)
{
    return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out)
{
    return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* real = RealVfs(vfs);
    return real->xGetLastError ? real->xGetLastError(real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call)
{
    return RealVfs(vfs)->xSetSystemCall(RealVfs(vfs), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return RealVfs(vfs)->xGetSystemCall(RealVfs(vfs), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return RealVfs(vfs)->xNextSystemCall(RealVfs(vfs), name);
}

} // namespace

namespace dao {

std::uint64_t BlockDigest(const char* data, std::size_t size)
{
    return std::hash<std::string_view>{}(std::string_view(data, size));
}

void InstallWriteWatch()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real || real->iVersion < 3)
            return;
        static sqlite3_vfs vfs{};
        vfs.iVersion = 3;
        // Our file first, the system's right behind it, kept 8-byte aligned.
        constexpr int head = static_cast<int>((sizeof(WatchedFile) + 7) / 8 * 8);
        static_assert(head == sizeof(WatchedFile));
        vfs.szOsFile = head + real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = "kelvane-watch";
        vfs.pAppData = real;
        vfs.xOpen = Open;
        vfs.xDelete = Delete;
        vfs.xAccess = Access;
        vfs.xFullPathname = FullPathname;
        vfs.xDlOpen = DlOpen;
        vfs.xDlError = DlError;
        vfs.xDlSym = DlSym;
        vfs.xDlClose = DlClose;
        vfs.xRandomness = Randomness;
        vfs.xSleep = Sleep;
        vfs.xCurrentTime = CurrentTime;
        vfs.xGetLastError = GetLastError;
        vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        vfs.xSetSystemCall = SetSystemCall;
        vfs.xGetSystemCall = GetSystemCall;
        vfs.xNextSystemCall = NextSystemCall;
        sqlite3_vfs_register(&vfs, 1);
    });
}

void StartWatch(const QString& path, std::int64_t size, std::vector<std::uint64_t> blocks)
{
    const std::optional<FileId> id = IdOf(QFile::encodeName(path).constData());
    if (!id)
        return;
    const std::lock_guard<std::mutex> guard(WatchLock());
    Watch& watch = Watches()[*id];
    watch.Size = size;
    watch.Blocks = std::move(blocks);
    // A last block cut short cannot be followed through a write that fills it.
    watch.Lost = size % kWatchBlock != 0;
}

std::optional<std::pair<std::int64_t, std::vector<std::uint64_t>>> TakeWatch(const QString& path)
{
    const std::optional<FileId> id = IdOf(QFile::encodeName(path).constData());
    if (!id)
        return std::nullopt;
    const std::lock_guard<std::mutex> guard(WatchLock());
    const auto it = Watches().find(*id);
    if (it == Watches().end())
        return std::nullopt;
    Watch watch = std::move(it->second);
    Watches().erase(it);
    if (watch.Lost)
        return std::nullopt;
    return std::make_pair(watch.Size, std::move(watch.Blocks));
}

} // namespace dao
} // namespace kv
