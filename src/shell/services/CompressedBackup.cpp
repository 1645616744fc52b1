#include "shell/services/CompressedBackup.h"

#include "platform/Dao.h"
#include "platform/Parallel.h"
#include "storage/DatabaseMaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kv {
namespace {

constexpr qint64 kChunk = 256 * 1024;
constexpr unsigned char kMarker = 3;
constexpr qint64 kTrailerFixed = 6; // length byte, marker, four size bytes
constexpr qint64 kMaxPathBytes = 255;
constexpr qint64 kMaxSize = 0x7FFFFFFF;
// Deflate cannot do better than 1032:1 (a 258-byte match in two bits); a larger stored size
// is a lie that would only make the expansion write to disk for nothing.
constexpr qint64 kMaxRatio = 1032;

constexpr int kMessageAlreadyCompressed = 130;
constexpr int kMessageEmptyFile = 133;

BackupResult Failure(BackupError error, int message = 0)
{
    BackupResult result;
    result.error = error;
    result.message = message;
    return result;
}

// A raw deflate stream (no zlib header or check value) at zlib's default level, released on
// every way out; reset for each block it compresses.
class RawDeflater {
public:
    RawDeflater()
    {
        ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, kMemLevel,
                           Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~RawDeflater()
    {
        if (ok_)
            deflateEnd(&stream_);
    }
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;
    bool ok() const { return ok_; }
    z_stream* get() { return &stream_; }

private:
    // compress() uses deflateInit, whose memory level is this one.
    static constexpr int kMemLevel = 8;
    z_stream stream_{};
    bool ok_ = false;
};

class Inflater {
public:
    Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater()
    {
        if (ok_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

bool WriteAll(QFileDevice& out, const unsigned char* data, qint64 n)
{
    return out.write(reinterpret_cast<const char*>(data), n) == n;
}

// Reads exactly n bytes; a short read of a regular file means it changed or failed under us.
bool ReadAll(QFile& in, unsigned char* data, qint64 n)
{
    return in.read(reinterpret_cast<char*>(data), n) == n;
}

// The trailer of the open file, checked; the failure says why not.
BackupResult ReadTrailer(QFile& file)
{
    const qint64 size = file.size();
    if (size == 0)
        return Failure(BackupError::EmptyFile, kMessageEmptyFile);
    if (size < kTrailerFixed)
        return Failure(BackupError::NotABackup, BackupNotRecognizedMessage);

    const qint64 tailLength = std::min(size, kMaxPathBytes + kTrailerFixed);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailLength));
    if (!file.seek(size - tailLength) || !ReadAll(file, tail.data(), tailLength))
        return Failure(BackupError::SourceUnreadable, BackupNotRecognizedMessage);

    const std::size_t end = tail.size();
    const qint64 pathLength = tail[end - 6];
    if (tail[end - 5] != kMarker || pathLength == 0 || pathLength + kTrailerFixed > size)
        return Failure(BackupError::NotABackup, BackupNotRecognizedMessage);

    const std::uint32_t raw = std::uint32_t(tail[end - 4]) | std::uint32_t(tail[end - 3]) << 8 |
                              std::uint32_t(tail[end - 2]) << 16 |
                              std::uint32_t(tail[end - 1]) << 24;
    const qint64 uncompressedSize = static_cast<std::int32_t>(raw);
    const qint64 streamSize = size - pathLength - kTrailerFixed;
    if (uncompressedSize <= 0 || uncompressedSize > streamSize * kMaxRatio)
        return Failure(BackupError::NotABackup, BackupNotRecognizedMessage);

    const auto pathBegin = tail.begin() + static_cast<std::ptrdiff_t>(end - 6 - pathLength);
    ByteString pathBytes(pathBegin, pathBegin + static_cast<std::ptrdiff_t>(pathLength));
    QString storedPath = BytesToText(pathBytes);
    if (!ExpandedFileName(storedPath))
        return Failure(BackupError::NotABackup, BackupNotRecognizedMessage);

    BackupResult result;
    result.backup.fileSize = size;
    result.backup.streamSize = streamSize;
    result.backup.storedPathBytes = std::move(pathBytes);
    result.backup.storedPath = std::move(storedPath);
    result.backup.uncompressedSize = uncompressedSize;
    return result;
}

enum class InflateOutcome { Ok, Damaged, ReadFailed, SinkFailed };

// Expands the stream region of the open backup chunk by chunk into sink. Ok only when the stream
// ends exactly at the end of its region, its check value matches and it produced exactly
// expectedSize bytes; more than that is never produced.
InflateOutcome InflateStream(QFile& in, const CompressedBackupFile& backup,
                             const std::function<bool(const unsigned char*, qint64)>& sink)
{
    Inflater inflater;
    if (!inflater.ok() || !in.seek(0))
        return InflateOutcome::ReadFailed;
    z_stream* stream = inflater.get();
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    qint64 read = 0;
    qint64 produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (stream->avail_in == 0) {
            const qint64 want = std::min(kChunk, backup.streamSize - read);
            if (want == 0)
                return InflateOutcome::Damaged; // region ends inside the stream
            if (!ReadAll(in, input.data(), want))
                return InflateOutcome::ReadFailed;
            read += want;
            stream->next_in = input.data();
            stream->avail_in = static_cast<uInt>(want);
        }
        stream->next_out = output.data();
        stream->avail_out = static_cast<uInt>(kChunk);
        rc = inflate(stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return InflateOutcome::Damaged;
        if (rc == Z_BUF_ERROR && stream->avail_in != 0)
            return InflateOutcome::Damaged;
        const qint64 n = kChunk - stream->avail_out;
        produced += n;
        if (produced > backup.uncompressedSize)
            return InflateOutcome::Damaged;
        if (n > 0 && !sink(output.data(), n))
            return InflateOutcome::SinkFailed;
    }
    if (stream->avail_in != 0 || read != backup.streamSize || produced != backup.uncompressedSize)
        return InflateOutcome::Damaged;
    return InflateOutcome::Ok;
}

// The compression cuts the file into blocks and deflates them on as many threads as the
// process may use. Each block is deflated on its own with the 32 KiB before it as its
// dictionary, and every block but the last ends on a byte boundary without the final bit (a
// sync flush), so the blocks joined are one deflate stream; framed with zlib's header and the
// Adler-32 of the whole file they make one zlib stream that any reader expands. A file of one
// block gives exactly the bytes of compress(). The output depends on the bytes alone, never on
// the number of threads.
constexpr qint64 kDeflateBlock = 256 * 1024;
constexpr std::size_t kDeflateWindow = 32 * 1024;
// compress()'s zlib header: deflate with a 32 KiB window, default level.
constexpr unsigned char kZlibHeader[] = {0x78, 0x9C};

// One block on its way through the compression.
struct DeflateSlot {
    enum class State { Free, Queued, Done, Failed };
    std::vector<unsigned char> input; // the dictionary, then the block
    std::size_t dictionary = 0;
    std::vector<unsigned char> output;
    std::size_t outputSize = 0;
    uLong adler = 0; // of the block alone
    bool last = false;
    State state = State::Free;
};

// Deflates one block into its slot's output; false when zlib refuses.
bool DeflateBlock(RawDeflater& deflater, DeflateSlot& slot)
{
    z_stream* stream = deflater.get();
    if (deflateReset(stream) != Z_OK)
        return false;
    if (slot.dictionary > 0 &&
        deflateSetDictionary(stream, slot.input.data(), static_cast<uInt>(slot.dictionary)) != Z_OK)
        return false;
    const std::size_t length = slot.input.size() - slot.dictionary;
    unsigned char* const block = slot.input.data() + slot.dictionary;
    slot.adler = adler32(adler32(0, nullptr, 0), block, static_cast<uInt>(length));
    // The bound covers the block's worst case; the flush adds at most an empty stored block.
    slot.output.resize(deflateBound(stream, static_cast<uLong>(length)) + 16);
    stream->next_in = block;
    stream->avail_in = static_cast<uInt>(length);
    stream->next_out = slot.output.data();
    stream->avail_out = static_cast<uInt>(slot.output.size());
    const int rc = deflate(stream, slot.last ? Z_FINISH : Z_SYNC_FLUSH);
    // Everything must fit at once: the block is whole and the output sized for its worst case.
    if (stream->avail_in != 0 || stream->avail_out == 0 || rc != (slot.last ? Z_STREAM_END : Z_OK))
        return false;
    slot.outputSize = slot.output.size() - stream->avail_out;
    return true;
}

// Compresses the size bytes of in into out as one zlib stream; counts what it writes.
BackupError DeflateFile(QFile& in, qint64 size, QFileDevice& out, qint64& written)
{
    const qint64 blocks = (size + kDeflateBlock - 1) / kDeflateBlock;
    const int threads = static_cast<int>(std::min<qint64>(std::max(1, UsableCpuCount()), blocks));
    // Two blocks a thread keep every thread busy while the file is read and written in order;
    // the memory is bounded by them, never by the file.
    std::vector<DeflateSlot> ring(static_cast<std::size_t>(threads) * 2);
    std::mutex lock;
    std::condition_variable queuedOne, doneOne;
    qint64 queued = 0;
    qint64 taken = 0;
    bool stopping = false;
    bool workerFailed = false;

    const auto work = [&] {
        RawDeflater deflater;
        std::unique_lock guard(lock);
        for (;;) {
            queuedOne.wait(guard, [&] { return stopping || taken < queued; });
            if (stopping)
                return;
            DeflateSlot& slot = ring[static_cast<std::size_t>(taken++ % qint64(ring.size()))];
            guard.unlock();
            const bool ok = deflater.ok() && DeflateBlock(deflater, slot);
            guard.lock();
            slot.state = ok ? DeflateSlot::State::Done : DeflateSlot::State::Failed;
            workerFailed = workerFailed || !ok;
            doneOne.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    const auto stop = [&] {
        {
            const std::lock_guard guard(lock);
            stopping = true;
        }
        queuedOne.notify_all();
        pool.clear();
    };
    // However this ends, the threads stop before the slots they work on go.
    struct StopAtExit {
        const decltype(stop)& stopPool;
        ~StopAtExit() { stopPool(); }
    } stopAtExit{stop};
    pool.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);

    if (!WriteAll(out, kZlibHeader, sizeof kZlibHeader))
        return BackupError::DestinationUnwritable;
    written = sizeof kZlibHeader;
    std::vector<unsigned char> window;
    uLong adler = adler32(0, nullptr, 0);
    qint64 read = 0;
    qint64 next = 0;
    for (qint64 emitted = 0; emitted < blocks;) {
        if (next < blocks && next - emitted < qint64(ring.size())) {
            DeflateSlot& slot = ring[static_cast<std::size_t>(next % qint64(ring.size()))];
            const qint64 length = std::min(kDeflateBlock, size - read);
            slot.dictionary = window.size();
            slot.input.resize(window.size() + static_cast<std::size_t>(length));
            std::copy(window.begin(), window.end(), slot.input.begin());
            if (!ReadAll(in, slot.input.data() + slot.dictionary, length))
                return BackupError::SourceUnreadable;
            read += length;
            const std::size_t keep = std::min(kDeflateWindow, slot.input.size());
            window.assign(slot.input.end() - static_cast<std::ptrdiff_t>(keep), slot.input.end());
            slot.last = ++next == blocks;
            {
                const std::lock_guard guard(lock);
                slot.state = DeflateSlot::State::Queued;
                ++queued;
            }
            queuedOne.notify_one();
            continue;
        }
        DeflateSlot& slot = ring[static_cast<std::size_t>(emitted % qint64(ring.size()))];
        {
            std::unique_lock guard(lock);
            doneOne.wait(guard, [&] { return slot.state != DeflateSlot::State::Queued; });
            if (slot.state == DeflateSlot::State::Failed || workerFailed) {
                guard.unlock();
                return BackupError::CompressionFailed;
            }
        }
        if (!WriteAll(out, slot.output.data(), static_cast<qint64>(slot.outputSize)))
            return BackupError::DestinationUnwritable;
        written += static_cast<qint64>(slot.outputSize);
        adler = adler32_combine(adler, slot.adler,
                                static_cast<z_off_t>(slot.input.size() - slot.dictionary));
        {
            const std::lock_guard guard(lock);
            slot.state = DeflateSlot::State::Free;
        }
        ++emitted;
    }
    const unsigned char check[] = {
        static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
        static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
    if (!WriteAll(out, check, sizeof check))
        return BackupError::DestinationUnwritable;
    written += sizeof check;
    return BackupError::None;
}

// True only for a file whose trailer is valid and whose stream expands intact to the stored
// size; a database file that merely has a 3 five bytes from its end is not one.
bool IsIntactBackup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const BackupResult trailer = ReadTrailer(file);
    if (!trailer.ok())
        return false;
    return InflateStream(file, trailer.backup, [](const unsigned char*, qint64) { return true; }) ==
           InflateOutcome::Ok;
}

bool SyncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

bool SameExistingFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() &&
           first.canonicalFilePath() == second.canonicalFilePath();
}

// The text after the last "/" or "\".
QString FileNamePart(const QString& path)
{
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

std::optional<QString> ExpandedFileName(const QString& storedPath)
{
    const QString name = FileNamePart(storedPath);
    if (!IsPlainFileName(name))
        return std::nullopt;
    return name.chopped(1) + QLatin1Char('r');
}

QString BackupTitle(const QString& databasePath)
{
    const QString name = FileNamePart(databasePath);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString BackupFileName(const QString& databasePath, const QDateTime& stamp)
{
    return BackupTitle(databasePath) + stamp.toString(QStringLiteral("yyMMddHHmmss")) +
           QStringLiteral(".kvz");
}

QString UniqueBackupPath(const QString& folder, const QString& databasePath, const QDateTime& stamp)
{
    const QDir dir(folder);
    const QString base = BackupTitle(databasePath) + stamp.toString(QStringLiteral("yyMMddHHmmss"));
    const auto taken = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString path = dir.filePath(base + QStringLiteral(".kvz"));
    for (int n = 2; taken(path); ++n) {
        if (n > 9999)
            return QString();
        path = dir.filePath(base + QLatin1Char('.') + QString::number(n) + QStringLiteral(".kvz"));
    }
    return path;
}

std::optional<ByteString> StoredPathBytes(const QString& source)
{
    if (!ExpandedFileName(source))
        return std::nullopt;
    const auto storable = [](const QString& text) -> std::optional<ByteString> {
        ByteString bytes = TextToBytes(text);
        if (bytes.empty() || static_cast<qint64>(bytes.size()) > kMaxPathBytes ||
            BytesToText(bytes) != text)
            return std::nullopt;
        return bytes;
    };
    if (auto whole = storable(source))
        return whole;
    // The restore takes only the file name from the trailer, and the user chooses the folder:
    // a path the field cannot hold loses its folder, and a name it cannot hold keeps what the
    // code page has of it.
    const QString name = FileNamePart(source);
    if (auto plain = storable(name))
        return plain;
    QString kept;
    for (const char32_t c : name.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        kept += storable(one) ? one : QStringLiteral("_");
    }
    if (kept.size() > kMaxPathBytes)
        kept = kept.right(kMaxPathBytes);
    auto bytes = storable(kept);
    if (!bytes || !ExpandedFileName(kept))
        return std::nullopt;
    return bytes;
}

BackupResult CompressFile(const QString& source, const QString& destination)
{
    // What is stored must come back unchanged from its bytes, or the restore could not name
    // the expanded file.
    const std::optional<ByteString> stored = StoredPathBytes(source);
    if (!stored)
        return Failure(BackupError::PathNotStorable);
    const ByteString& pathBytes = *stored;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Failure(BackupError::SourceUnreadable);
    const qint64 size = in.size();
    if (size == 0)
        return Failure(BackupError::EmptyFile, kMessageEmptyFile);
    if (size > kMaxSize)
        return Failure(BackupError::SourceTooLarge);
    const QFileInfo target(destination);
    if (target.exists() || target.isSymLink())
        return Failure(BackupError::DestinationExists);
    if (IsIntactBackup(source))
        return Failure(BackupError::AlreadyCompressed, kMessageAlreadyCompressed);

    QTemporaryFile out(destination + QStringLiteral(".XXXXXX"));
    if (!out.open())
        return Failure(BackupError::DestinationUnwritable);
    qint64 written = 0;
    if (const BackupError error = DeflateFile(in, size, out, written); error != BackupError::None)
        return Failure(error);

    ByteString trailer = pathBytes;
    trailer.push_back(static_cast<char>(pathBytes.size()));
    trailer.push_back(static_cast<char>(kMarker));
    const auto value = static_cast<std::uint32_t>(size);
    for (int shift = 0; shift < 32; shift += 8)
        trailer.push_back(static_cast<char>((value >> shift) & 0xFF));
    if (out.write(trailer.data(), static_cast<qint64>(trailer.size())) !=
        static_cast<qint64>(trailer.size()))
        return Failure(BackupError::DestinationUnwritable);
    written += static_cast<qint64>(trailer.size());

    if (!SyncToDisk(out))
        return Failure(BackupError::DestinationUnwritable);
    // The move refuses to replace a file that appeared meanwhile.
    if (!out.rename(destination))
        return Failure(QFileInfo::exists(destination) ? BackupError::DestinationExists
                                                      : BackupError::DestinationUnwritable);
    out.setAutoRemove(false);

    BackupResult result;
    result.bytes = written;
    return result;
}

BackupResult ReadBackupTrailer(const QString& backupPath)
{
    QFile file(backupPath);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(BackupError::SourceUnreadable, BackupNotRecognizedMessage);
    return ReadTrailer(file);
}

BackupResult ExpandFile(const QString& backupPath, const QString& outputPath)
{
    QFile in(backupPath);
    if (!in.open(QIODevice::ReadOnly))
        return Failure(BackupError::SourceUnreadable, BackupNotRecognizedMessage);
    BackupResult result = ReadTrailer(in);
    if (!result.ok())
        return result;
    if (SameExistingFile(backupPath, outputPath))
        return Failure(BackupError::OutputUnwritable, BackupNotRecognizedMessage);
    // An expansion that would fill the disk writes nothing.
    if (!DBEngine::HasRoomFor(outputPath, result.backup.uncompressedSize))
        return Failure(BackupError::DiskFull);

    // QSaveFile writes beside the output and replaces it only on commit; the data is on disk
    // before the name changes, as the restore moves this file into the database's place.
    QSaveFile out(outputPath);
    // A write that failed for want of space says so: the backup itself is fine.
    int writeError = 0;
    const auto unwritable = [&out, &writeError] {
        const bool full = writeError == ENOSPC || writeError == EDQUOT ||
                          out.error() == QFileDevice::ResourceError;
        out.cancelWriting();
        return full ? Failure(BackupError::DiskFull)
                    : Failure(BackupError::OutputUnwritable, BackupNotRecognizedMessage);
    };
    if (!out.open(QIODevice::WriteOnly))
        return Failure(BackupError::OutputUnwritable, BackupNotRecognizedMessage);
    const InflateOutcome outcome =
        InflateStream(in, result.backup, [&out, &writeError](const unsigned char* data, qint64 n) {
            errno = 0;
            const bool written = WriteAll(out, data, n);
            writeError = written ? 0 : errno;
            return written;
        });
    if (outcome != InflateOutcome::Ok) {
        switch (outcome) {
        case InflateOutcome::ReadFailed:
            out.cancelWriting();
            return Failure(BackupError::SourceUnreadable, BackupNotRecognizedMessage);
        case InflateOutcome::SinkFailed:
            return unwritable();
        default:
            out.cancelWriting();
            return Failure(BackupError::DamagedStream, BackupNotRecognizedMessage);
        }
    }
    errno = 0;
    if (!SyncToDisk(out)) {
        writeError = errno;
        return unwritable();
    }
    if (!out.commit())
        return Failure(BackupError::OutputUnwritable, BackupNotRecognizedMessage);
    result.bytes = result.backup.uncompressedSize;
    return result;
}

} // namespace kv
