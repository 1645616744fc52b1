/*
 * Packs a file into a single backup file and expands it again. A backup is one zlib stream
 * followed by a trailer holding the source path, its length, a marker and the original size, so
 * reading starts from the end. CompressFile writes a temporary file beside the destination and
 * renames it once complete; ExpandFile checks the trailer, then inflates into a QSaveFile.
 * ReadTrailer and InflateStream also serve IsIntactBackup, by which CompressFile refuses a source
 * that is already a backup. Failures come back in the BackupResult.
 */
#include "shell/CompressedBackup.h"

#include "storage/DatabaseMaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <vector>
#include <zlib.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kv {
namespace {

// Size of the read buffers and of zlib's output buffers; it has to fit the uInt fields avail_in
// and avail_out.
constexpr qint64 kChunk = 256 * 1024;
constexpr unsigned char kMarker = 3;
constexpr qint64 kTrailerFixed = 6; // length byte, marker, four size bytes
// The path length is stored in one byte, so 255 is the most a trailer can describe.
constexpr qint64 kMaxPathBytes = 255;
// The size is stored in four bytes and read back as a signed 32-bit number; a larger one would
// return negative.
constexpr qint64 kMaxSize = 0x7FFFFFFF;
// Deflate cannot do better than 1032:1 (a 258-byte match in two bits); a larger stored size
// is a lie that would only make the expansion write to disk for nothing.
constexpr qint64 kMaxRatio = 1032;

constexpr int kMessageAlreadyCompressed = 130;
constexpr int kMessageNotRecognized = 131;
constexpr int kMessageEmptyFile = 133;

// A message of 0 means the error has no text of its own.
BackupResult Failure(BackupError error, int message = 0)
{
    BackupResult result;
    result.error = error;
    result.message = message;
    return result;
}

// The stream state is released on every way out.
class Deflater {
public:
    Deflater() { ok_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater()
    {
        if (ok_)
            deflateEnd(&stream_);
    }
    // Not copyable, because zlib's internal state points back to this very z_stream and two owners
    // would both end it.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }
    z_stream* get() { return &stream_; }

private:
    // Zeroed because deflateInit reads zalloc, zfree and opaque; null there selects zlib's own
    // allocator.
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
        return Failure(BackupError::NotABackup, kMessageNotRecognized);

    // The longest trailer is 255 + 6 = 261 bytes, so one read of the tail gets all of it; a
    // smaller file is read whole.
    const qint64 tailLength = std::min(size, kMaxPathBytes + kTrailerFixed);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailLength));
    if (!file.seek(size - tailLength) || !ReadAll(file, tail.data(), tailLength))
        return Failure(BackupError::SourceUnreadable, kMessageNotRecognized);

    const std::size_t end = tail.size();
    const qint64 pathLength = tail[end - 6];
    // CompressFile stores no empty path, so a length of 0 is refused. The last test keeps the path
    // inside the file, and with it pathBegin inside tail: a 20-byte file has room for a path of at
    // most 14 bytes.
    if (tail[end - 5] != kMarker || pathLength == 0 || pathLength + kTrailerFixed > size)
        return Failure(BackupError::NotABackup, kMessageNotRecognized);

    // Lowest byte first: A0 86 01 00 gives 0x000186A0, which is 100000. Each byte is widened
    // before its shift, so the top one does not run into the sign of an int.
    const std::uint32_t raw = std::uint32_t(tail[end - 4]) | std::uint32_t(tail[end - 3]) << 8 |
                              std::uint32_t(tail[end - 2]) << 16 |
                              std::uint32_t(tail[end - 1]) << 24;
    const qint64 uncompressedSize = static_cast<std::int32_t>(raw);
    const qint64 streamSize = size - pathLength - kTrailerFixed;
    // A raw value from 0x80000000 up has turned negative and is refused along with zero. The ratio
    // bounds the rest: a 10-byte stream can claim at most 10320 bytes, an empty one none.
    if (uncompressedSize <= 0 || uncompressedSize > streamSize * kMaxRatio)
        return Failure(BackupError::NotABackup, kMessageNotRecognized);

    const auto pathBegin = tail.begin() + static_cast<std::ptrdiff_t>(end - 6 - pathLength);
    ByteString pathBytes(pathBegin, pathBegin + static_cast<std::ptrdiff_t>(pathLength));
    QString storedPath = BytesToText(pathBytes);
    if (!ExpandedFileName(storedPath))
        return Failure(BackupError::NotABackup, kMessageNotRecognized);

    BackupResult result;
    result.backup.fileSize = size;
    result.backup.streamSize = streamSize;
    result.backup.storedPathBytes = std::move(pathBytes);
    result.backup.storedPath = std::move(storedPath);
    result.backup.uncompressedSize = uncompressedSize;
    return result;
}

// Says which side stopped the expansion, so that ExpandFile can report each with its own error.
// ReadFailed also covers zlib not starting and a failed seek; SinkFailed means the sink returned
// false.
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
            // Capped at what is left of the region, so the trailer is not fed to zlib.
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
        // With the input used up, Z_BUF_ERROR just asks for more and the next round reads it. With
        // input left and a whole empty output buffer, no progress means a broken stream.
        if (rc == Z_BUF_ERROR && stream->avail_in != 0)
            return InflateOutcome::Damaged;
        const qint64 n = kChunk - stream->avail_out;
        produced += n;
        // Tested before the sink is called, so the chunk that goes past the stored size does not
        // reach the output.
        if (produced > backup.uncompressedSize)
            return InflateOutcome::Damaged;
        if (n > 0 && !sink(output.data(), n))
            return InflateOutcome::SinkFailed;
    }
    // avail_in catches surplus bytes within the last chunk read, read catches those in chunks not
    // fetched yet.
    if (stream->avail_in != 0 || read != backup.streamSize || produced != backup.uncompressedSize)
        return InflateOutcome::Damaged;
    return InflateOutcome::Ok;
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
    // The sink drops the data; only the outcome counts. This costs a read of the whole stream, but
    // only for a file whose trailer has passed.
    return InflateStream(file, trailer.backup, [](const unsigned char*, qint64) { return true; }) ==
           InflateOutcome::Ok;
}

bool SyncToDisk(QFileDevice& file)
{
    // Qt's own buffer goes to the system first, since fsync covers only what the system has
    // received.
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
    // Two missing files both have an empty canonical path and would compare equal, hence the
    // exists tests. The canonical form sees through symbolic links and relative spellings.
    return first.exists() && second.exists() &&
           first.canonicalFilePath() == second.canonicalFilePath();
}

// The text after the last "/" or "\".
QString FileNamePart(const QString& path)
{
    // With neither separator both searches give -1 and the whole text is returned; a path ending
    // in one gives an empty name.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

// Drops the folders and swaps the last character of an accepted name for r: both Home.kvz and
// Home.kvr give Home.kvr.
std::optional<QString> ExpandedFileName(const QString& storedPath)
{
    const QString name = FileNamePart(storedPath);
    if (!IsPlainFileName(name))
        return std::nullopt;
    return name.chopped(1) + QLatin1Char('r');
}

// Cuts at the first dot, not the last: Home.old.kvr gives Home.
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

// After the plain name it tries the suffixes .2 to .9999 and returns an empty path when all are
// taken, which BackUpClosedDatabase treats as having no target. The name is not reserved, so
// CompressFile tests the destination again.
QString UniqueBackupPath(const QString& folder, const QString& databasePath, const QDateTime& stamp)
{
    const QDir dir(folder);
    const QString base = BackupTitle(databasePath) + stamp.toString(QStringLiteral("yyMMddHHmmss"));
    const auto taken = [](const QString& path) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so the link itself is asked
        // about too.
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

BackupResult CompressFile(const QString& source, const QString& destination)
{
    // The path must come back unchanged from its stored bytes, or the restore could not name
    // the expanded file.
    const ByteString pathBytes = TextToBytes(source);
    if (pathBytes.empty() || static_cast<qint64>(pathBytes.size()) > kMaxPathBytes ||
        BytesToText(pathBytes) != source || !ExpandedFileName(source))
        return Failure(BackupError::PathNotStorable);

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
    // The last of the checks, as it may expand the whole source. It opens the file for itself, so
    // in still stands at the start.
    if (IsIntactBackup(source))
        return Failure(BackupError::AlreadyCompressed, kMessageAlreadyCompressed);

    // Lies in the destination's folder, so the rename need not cross volumes. Until
    // setAutoRemove(false) below, every return deletes it.
    QTemporaryFile out(destination + QStringLiteral(".XXXXXX"));
    if (!out.open())
        return Failure(BackupError::DestinationUnwritable);
    Deflater deflater;
    if (!deflater.ok())
        return Failure(BackupError::CompressionFailed);

    // Fed in chunks with no flush until the last, deflate emits the same bytes as one
    // compress() call over the whole file.
    z_stream* stream = deflater.get();
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    qint64 read = 0;
    qint64 written = 0;
    int flush = Z_NO_FLUSH;
    int rc = Z_OK;
    do {
        const qint64 want = std::min(kChunk, size - read);
        // size was taken once at the start: a source that shrinks meanwhile fails here, and one
        // that grows is stored only up to size, so stream and trailer agree.
        if (!ReadAll(in, input.data(), want))
            return Failure(BackupError::SourceUnreadable);
        read += want;
        // Z_FINISH goes with the last chunk: 600000 bytes are fed as 262144, 262144 and 75712, and
        // the third one finishes the stream.
        flush = read == size ? Z_FINISH : Z_NO_FLUSH;
        stream->next_in = input.data();
        stream->avail_in = static_cast<uInt>(want);
        do {
            stream->next_out = output.data();
            stream->avail_out = static_cast<uInt>(kChunk);
            rc = deflate(stream, flush);
            // A completely filled output buffer may mean that more is waiting, so the inner loop
            // runs until one comes back with room. A Z_BUF_ERROR on such an extra call only says
            // that nothing was left, and is let through.
            if (rc == Z_STREAM_ERROR)
                return Failure(BackupError::CompressionFailed);
            const qint64 n = kChunk - stream->avail_out;
            if (!WriteAll(out, output.data(), n))
                return Failure(BackupError::DestinationUnwritable);
            written += n;
        } while (stream->avail_out == 0);
    } while (flush != Z_FINISH);
    if (rc != Z_STREAM_END)
        return Failure(BackupError::CompressionFailed);

    // ReadTrailer finds these fields by their distance from the end, so their order and sizes must
    // match it: path, length byte, marker, size. A 20-byte path makes a trailer of 26 bytes.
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
    // The object now carries the destination's name, and its destructor would delete the finished
    // backup.
    out.setAutoRemove(false);

    BackupResult result;
    result.bytes = written;
    return result;
}

BackupResult ReadBackupTrailer(const QString& backupPath)
{
    QFile file(backupPath);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(BackupError::SourceUnreadable, kMessageNotRecognized);
    return ReadTrailer(file);
}

BackupResult ExpandFile(const QString& backupPath, const QString& outputPath)
{
    QFile in(backupPath);
    if (!in.open(QIODevice::ReadOnly))
        return Failure(BackupError::SourceUnreadable, kMessageNotRecognized);
    BackupResult result = ReadTrailer(in);
    if (!result.ok())
        return result;
    // The commit would otherwise replace the backup with its own expanded contents.
    if (SameExistingFile(backupPath, outputPath))
        return Failure(BackupError::OutputUnwritable, kMessageNotRecognized);

    // QSaveFile writes beside the output and replaces it only on commit; the data is on disk
    // before the name changes, as the restore moves this file into the database's place.
    QSaveFile out(outputPath);
    // A write that failed for want of space says so: the backup itself is fine.
    int writeError = 0;
    const auto unwritable = [&out, &writeError] {
        // Worked out before cancelWriting, which can leave an error state of its own.
        const bool full = writeError == ENOSPC || writeError == EDQUOT ||
                          out.error() == QFileDevice::ResourceError;
        out.cancelWriting();
        return full ? Failure(BackupError::DiskFull)
                    : Failure(BackupError::OutputUnwritable, kMessageNotRecognized);
    };
    if (!out.open(QIODevice::WriteOnly))
        return Failure(BackupError::OutputUnwritable, kMessageNotRecognized);
    const InflateOutcome outcome =
        InflateStream(in, result.backup, [&out, &writeError](const unsigned char* data, qint64 n) {
            // Cleared first so that an older error is not taken for this one, and saved at once,
            // before another call can change it.
            errno = 0;
            const bool written = WriteAll(out, data, n);
            writeError = written ? 0 : errno;
            return written;
        });
    if (outcome != InflateOutcome::Ok) {
        switch (outcome) {
        case InflateOutcome::ReadFailed:
            out.cancelWriting();
            return Failure(BackupError::SourceUnreadable, kMessageNotRecognized);
        case InflateOutcome::SinkFailed:
            return unwritable();
        default:
            out.cancelWriting();
            return Failure(BackupError::DamagedStream, kMessageNotRecognized);
        }
    }
    errno = 0;
    if (!SyncToDisk(out)) {
        writeError = errno;
        return unwritable();
    }
    if (!out.commit())
        return Failure(BackupError::OutputUnwritable, kMessageNotRecognized);
    result.bytes = result.backup.uncompressedSize;
    return result;
}

} // namespace kv
