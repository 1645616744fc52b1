/*
 * Checks the compressed backup format from both ends. CompressFile writes one zlib stream and
 * behind it a trailer: the source path, its length in one byte, the byte 3 and the original size
 * in four bytes, lowest first. ExpandFile turns that back into the file, and ReadBackupTrailer
 * reads the trailer alone. Craft assembles the same layout by hand, so that single fields can be
 * made wrong. Many tests compare folder listings from before and after a call, which makes a
 * forgotten partial file visible; the last ones repeat this on a tiny disk and with a killed
 * process.
 */
#include "shell/services/CompressedBackup.h"

#include "shell/services/RestoreBackup.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace kv;
using kvtest::Hex;
using kvtest::TempFolder;
using kvtest::ToHex;

namespace {

// The size of the blocks the compression works in.
constexpr std::size_t kBlock = 256 * 1024;

// Returns void because ASSERT_ macros leave the function with a plain return. A failure here ends
// this helper only; the calling test goes on.
void WriteFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// A file that cannot be opened gives a text no test writes, so a comparison with real content
// fails and shows why. Two missing files would compare equal, so tests that compare files with
// each other first assert that both were made.
std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray all = file.readAll();
    return std::string(all.constData(), static_cast<std::size_t>(all.size()));
}

// Hidden entries are included so that leftovers with a leading dot are seen too. Sorting by name
// makes two listings comparable.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The C++ standard fixes the output of mt19937, so a size and seed give the same bytes in every
// run. Such data hardly compresses, which makes the size of a backup predictable.
std::string Random(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Database-like: 4 KiB pages, some random (encrypted rows), some repetitive (free pages,
// indexes with similar keys).
std::string PageMix(std::size_t n, unsigned seed)
{
    // Seeded, so a second call with the same arguments gives the expected content again and tests
    // need not keep a copy.
    std::mt19937 gen(seed);
    std::string out;
    out.reserve(n);
    while (out.size() < n) {
        // The last page is cut to what is missing, so the result has exactly n bytes, also for
        // sizes such as kBlock + 1.
        const std::size_t page = std::min<std::size_t>(4096, n - out.size());
        if (gen() % 3 == 0) {
            for (std::size_t i = 0; i < page; ++i)
                out.push_back(static_cast<char>(gen() & 0xFF));
        } else {
            // In these pages 8 of every 64 bytes vary with the position and the other 56 repeat
            // one value from 0 to 6, which leaves deflate long matches to find.
            const unsigned fill = gen() % 7;
            for (std::size_t i = 0; i < page; ++i)
                out.push_back(static_cast<char>(i % 64 < 8 ? (i * 31 + fill) & 0xFF : fill));
        }
    }
    return out;
}

std::string Compressible(std::size_t n)
{
    std::string out;
    out.reserve(n);
    // The rows repeat after 5000 numbers. The last one may run past n, which the resize behind the
    // loop cuts off.
    for (std::size_t i = 0; out.size() < n; ++i)
        out += "Row " + std::to_string(i % 5000) + ": budget;debit;groceries;\n";
    out.resize(n);
    return out;
}

std::string ZlibCompress(const std::string& data)
{
    // compressBound gives the largest size compress() can need. The call then overwrites length
    // with the real size, and the buffer is cut to it.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(data.data()),
                       static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// The buffer has exactly the expected size: a longer result fails for want of room, a shorter one
// is caught by the length comparison.
std::string ZlibUncompress(const std::string& stream, std::size_t size)
{
    std::string out(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK ||
        length != size)
        return "<not one zlib stream>";
    return out;
}

std::string Le32(std::uint32_t v)
{
    std::string out;
    // Lowest byte first: 20000 is 0x4E20 and becomes 20 4E 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    return out;
}

// A backup assembled by hand, so that every field can be made wrong on its own.
std::string Craft(const std::string& stream, const std::string& path, std::uint32_t size,
                  int lengthByte = -1, char marker = 3)
{
    // A negative lengthByte means the true length of the path. The trailer is thus the path plus
    // six bytes: one for the length, one for the marker, four for the size.
    return stream + path + static_cast<char>(lengthByte < 0 ? path.size() : lengthByte) + marker +
           Le32(size);
}

class CompressedBackupTest : public ::testing::Test {
protected:
    // GoogleTest creates the fixture anew for each test, so every test gets a TempFolder object of
    // its own.
    TempFolder tmp;

    // Writes data as a source file and compresses it; the backup's path.
    QString Backup(const std::string& data, const QString& name = QStringLiteral("mydata.kvn"))
    {
        // The backup lands next to the source as "mydata.kvn.kvz". CompressFile refuses an
        // existing destination, so a test that calls this twice under one name has to remove the
        // first backup in between.
        const QString source = tmp.file(name);
        WriteFile(source, data);
        const QString backup = tmp.file(name + QStringLiteral(".kvz"));
        const BackupResult result = CompressFile(source, backup);
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(result.ok()) << int(result.error);
        return backup;
    }
};

} // namespace

TEST_F(CompressedBackupTest, OneByteFileLayoutByteForByte)
{
    const QString source = tmp.file("a.kvn");
    WriteFile(source, "x");
    const QString backup = tmp.file("a.kvz");
    const BackupResult result = CompressFile(source, backup);
    ASSERT_TRUE(result.ok());

    // The stream for "x", then the full source path, its length, the marker 3 and the size 1 in
    // four bytes. Compared as hex so that a difference can be read.
    const std::string path = source.toStdString();
    const std::string expected =
        ZlibCompress("x") + path + char(path.size()) + '\x03' + Hex("01 00 00 00");
    EXPECT_EQ(ToHex(ReadFile(backup)), ToHex(expected));
    // After compressing, bytes counts the whole backup including the trailer; after expanding it
    // counts the expanded data.
    EXPECT_EQ(result.bytes, static_cast<qint64>(expected.size()));
    EXPECT_EQ(result.message, 0);
}

TEST_F(CompressedBackupTest, PathOf255BytesIsStoredAndALongerOneKeepsItsFileName)
{
    // The 1 is for the slash. With a folder of 8 characters folderLength is 9, the name gets 242
    // times "n" and ".kvn", and 9 + 242 + 4 makes 255.
    const qsizetype folderLength = tmp.path().size() + 1;
    const QString name255 = QString(255 - folderLength - 4, QLatin1Char('n')) + ".kvn";
    const QString source = tmp.file(name255);
    // The rest depends on hitting the limit exactly, so a miscounted path stops the test here.
    ASSERT_EQ(source.size(), 255);
    WriteFile(source, PageMix(10000, 1));

    const QString backup = tmp.file("long.kvz");
    ASSERT_TRUE(CompressFile(source, backup).ok());
    const std::string bytes = ReadFile(backup);
    // The length byte is sixth from the end, before the marker and the four size bytes. Without
    // the cast, 255 could come out as -1 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 6]), 255);
    // The path begins 255 + 6 = 261 bytes before the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 261, 255), source.toStdString());

    const BackupResult expanded = ExpandFile(backup, tmp.file("out.kvr"));
    ASSERT_TRUE(expanded.ok());
    EXPECT_EQ(expanded.backup.storedPath, source);
    EXPECT_EQ(ReadFile(tmp.file("out.kvr")), PageMix(10000, 1));

    // One character more and the length byte cannot count it: the backup is still made, with
    // the file name, all the restore takes from it.
    const QString name256 = "n" + name255;
    const QString source256 = tmp.file(name256);
    WriteFile(source256, "data");
    ASSERT_TRUE(CompressFile(source256, tmp.file("long256.kvz")).ok());
    const std::string bytes256 = ReadFile(tmp.file("long256.kvz"));
    // Only the name is expected in the trailer now, without its folder, and the length byte has to
    // count just that.
    const std::size_t stored = name256.size();
    EXPECT_EQ(static_cast<unsigned char>(bytes256[bytes256.size() - 6]), stored);
    EXPECT_EQ(bytes256.substr(bytes256.size() - 6 - stored, stored), name256.toStdString());
    const BackupResult back = ExpandFile(tmp.file("long256.kvz"), tmp.file("out256.kvr"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(ReadFile(tmp.file("out256.kvr")), "data");
}

TEST_F(CompressedBackupTest, PathIsStoredInWindows1252WhereItCanBe)
{
    // Both special characters exist in Windows-1252 as one byte each, E9 and 80; the euro sign is
    // one that Latin-1 does not have.
    const QString source = tmp.file(QString::fromUtf8("caf\u00e9\u20ac.kvn"));
    WriteFile(source, "budget");
    const QString backup = tmp.file("cafe.kvz");
    ASSERT_TRUE(CompressFile(source, backup).ok());
    const std::string bytes = ReadFile(backup);
    // Nine characters make nine bytes in the code page. In UTF-8 the same name would take twelve,
    // and this cut would start in the wrong place.
    const std::string name = bytes.substr(bytes.size() - 6 - 9, 9);
    EXPECT_EQ(ToHex(name), ToHex("caf\xE9\x80.kvn"));
    // Characters and stored bytes agree in number only because each character takes one byte,
    // provided the folder's path is plain ASCII.
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 6]), source.size());
    const BackupResult trailer = ReadBackupTrailer(backup);
    ASSERT_TRUE(trailer.ok());
    EXPECT_EQ(trailer.backup.storedPath, source);
}

// A path with characters the code page lacks is backed up all the same; the trailer keeps the
// file name when that fits, else the name with "_" for each character it cannot hold.
TEST_F(CompressedBackupTest, PathsOutsideWindows1252AreBackedUpWithWhatTheTrailerCanHold)
{
    struct Case {
        const char* folder; // under the test folder; "" for the test folder itself
        const char* name;
        const char* stored; // the trailer's path bytes, written out
    };
    // In the first row only the folder is outside the code page, so the name is kept whole. The
    // emoji takes two UTF-16 units but must give a single "_", and an accented letter that fits
    // stays beside one that does not.
    const Case cases[] = {
        {"\u0418\u0432\u0430\u043d", "mydata.kvn", "mydata.kvn"},
        {"", "\u03a9.kvn", "_.kvn"},
        {"\u0418\u0432\u0430\u043d", "\u03a9.kvn", "_.kvn"},
        {"", "\u6570\u636e.kvn", "__.kvn"},
        {"", "\U0001F600x.kvn", "_x.kvn"},
        {"", "caf\u00e9\u0100.kvn", "caf\xE9_.kvn"},
    };
    for (const Case& c : cases) {
        const QString folder = QString::fromUtf8(c.folder).isEmpty()
                                   ? tmp.path()
                                   : tmp.file(QString::fromUtf8(c.folder));
        QDir().mkpath(folder);
        const QString source = folder + "/" + QString::fromUtf8(c.name);
        SCOPED_TRACE(source.toStdString());
        WriteFile(source, PageMix(3000, 2));
        const QString backup = folder + "/b.kvz";
        // Several rows share a folder, and CompressFile refuses a destination that exists. The
        // expanded file needs no such step, because ExpandFile replaces it.
        QFile::remove(backup);
        const BackupResult made = CompressFile(source, backup);
        ASSERT_TRUE(made.ok());
        const std::string bytes = ReadFile(backup);
        // The expected texts are written as bytes, so strlen gives the stored length directly.
        const std::size_t length = std::strlen(c.stored);
        EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 6]), length);
        EXPECT_EQ(ToHex(bytes.substr(bytes.size() - 6 - length, length)), ToHex(c.stored));
        const QString out = folder + "/out.kvr";
        const BackupResult expanded = ExpandFile(backup, out);
        ASSERT_TRUE(expanded.ok());
        EXPECT_EQ(ReadFile(out), PageMix(3000, 2));
    }
}

// A file of one block is the very bytes of one compress() call. A larger one is compressed in
// blocks on several threads, and must still be one zlib stream that uncompress() expands whole,
// within a hair of compress()'s size. Sizes straddle the block and deflate's 32 KiB window.
TEST_F(CompressedBackupTest, StreamIsOneZlibStreamAndRoundTrips)
{
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"1 byte", "\x03"},
        {"100 bytes", Random(100, 2)},
        {"window+1", PageMix(32 * 1024 + 1, 3)},
        {"block-1", PageMix(kBlock - 1, 4)},
        {"block", Random(kBlock, 5)},
        {"block+1", PageMix(kBlock + 1, 6)},
        {"block+window+1: the last block's dictionary spans two blocks",
         PageMix(kBlock + 32 * 1024 + 1, 12)},
        {"3 blocks+17", Compressible(3 * kBlock + 17)},
        {"1 MiB random", Random(1024 * 1024, 7)},
        {"5 MiB compressible", Compressible(5 * 1024 * 1024)},
        {"3 MiB pages", PageMix(3 * 1024 * 1024, 8)},
        {"8 MiB zeros, near deflate's best ratio", std::string(8 * 1024 * 1024, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = tmp.file("db.kvn");
        const QString backup = tmp.file("db.kvz");
        const QString output = tmp.file("db.kvr");
        // The same names serve every row, so the previous backup has to go before the next one is
        // made.
        QFile::remove(backup);
        WriteFile(source, c.data);

        const BackupResult compressed = CompressFile(source, backup);
        ASSERT_TRUE(compressed.ok()) << int(compressed.error);
        const std::string bytes = ReadFile(backup);
        ASSERT_EQ(compressed.bytes, static_cast<qint64>(bytes.size()));
        // Taking the path's own length is right because it is short enough to be stored whole and
        // is expected to be ASCII, one byte per character.
        const std::size_t trailer = static_cast<std::size_t>(source.toStdString().size()) + 6;
        // Guards the subtraction that follows: the sizes are unsigned, so a file shorter than its
        // trailer would wrap to a huge length.
        ASSERT_GT(bytes.size(), trailer);
        const std::string stream = bytes.substr(0, bytes.size() - trailer);
        const std::string reference = ZlibCompress(c.data);
        if (c.data.size() <= kBlock) {
            // EXPECT_TRUE on the comparison, since EXPECT_EQ would print megabytes of binary data
            // on a failure.
            EXPECT_TRUE(stream == reference);
        } else {
            EXPECT_EQ(stream.substr(0, 2), reference.substr(0, 2)); // the same zlib header
            // Each block ends with an empty stored block and starts its code tables anew: a few
            // dozen bytes a block.
            const std::size_t blocks = (c.data.size() + kBlock - 1) / kBlock;
            // For 3 blocks + 17 bytes the rounding up gives 4 blocks, so the stream may exceed the
            // reference by one percent plus 4 * 32 = 128 bytes.
            EXPECT_LE(stream.size(), reference.size() + reference.size() / 100 + 32 * blocks);
        }
        // Feeds the joined blocks to plain zlib, which also compares the check value over all the
        // data. This shows that the parts form one stream and that the combined check value is
        // right.
        EXPECT_TRUE(ZlibUncompress(stream, c.data.size()) == c.data);
        EXPECT_EQ(bytes.substr(bytes.size() - 4), Le32(static_cast<std::uint32_t>(c.data.size())));

        const BackupResult expanded = ExpandFile(backup, output);
        ASSERT_TRUE(expanded.ok()) << int(expanded.error);
        EXPECT_EQ(expanded.bytes, static_cast<qint64>(c.data.size()));
        // streamSize leaves the trailer out, so it tells a reader how many bytes to hand to zlib.
        EXPECT_EQ(expanded.backup.streamSize, static_cast<qint64>(stream.size()));
        EXPECT_TRUE(ReadFile(output) == c.data);
    }
    // Just the source, the last backup and the last output remain: no row left a working file
    // behind.
    EXPECT_EQ(Entries(tmp.path()), QStringList({"db.kvn", "db.kvr", "db.kvz"}));
}

// The blocks may finish in any order on any number of threads; the file written must not
// depend on that. One CPU against all of them.
TEST_F(CompressedBackupTest, TheBackupIsTheSameOnOneCpuAndOnAll)
{
    // The odd rest makes 21 blocks, the last one short, which gives the threads enough work to
    // finish out of order.
    const std::string data = PageMix(20 * kBlock + 4321, 13);
    const QString source = tmp.file("db.kvn");
    WriteFile(source, data);
    {
        // Lives only in this inner block, so the limit to one CPU ends before the second backup is
        // made.
        const kvtest::ScopedOneCpu one;
        ASSERT_TRUE(one.ok());
        ASSERT_TRUE(CompressFile(source, tmp.file("one.kvz")).ok());
    }
    ASSERT_TRUE(CompressFile(source, tmp.file("all.kvz")).ok());
    EXPECT_TRUE(ReadFile(tmp.file("one.kvz")) == ReadFile(tmp.file("all.kvz")));
    // Equal files could still be equally wrong, so one of them is expanded and compared with the
    // source.
    ASSERT_TRUE(ExpandFile(tmp.file("all.kvz"), tmp.file("db.kvr")).ok());
    EXPECT_TRUE(ReadFile(tmp.file("db.kvr")) == data);
}

TEST_F(CompressedBackupTest, AnyZlibToolExpandsTheFirstCBytes)
{
    // The usual place is tried first and the search path only after that.
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed for this test";

    // One byte for the single-block case, and 700 KiB, which is 2.7 blocks and so makes three of
    // them.
    for (const std::string& data : {std::string("z"), PageMix(700 * 1024, 9)}) {
        const QString backup = Backup(data);
        const BackupResult trailer = ReadBackupTrailer(backup);
        ASSERT_TRUE(trailer.ok());
        QProcess proc;
        // The script cuts the file to streamSize bytes before it decompresses, so the trailer
        // never reaches zlib. It writes to stdout.buffer, since text output could alter the bytes.
        proc.start(python, {QStringLiteral("-c"),
                            QStringLiteral("import zlib,sys\n"
                                           "d=open(sys.argv[1],'rb').read()[:int(sys.argv[2])]\n"
                                           "sys.stdout.buffer.write(zlib.decompress(d))"),
                            backup, QString::number(trailer.backup.streamSize)});
        ASSERT_TRUE(proc.waitForFinished(60000));
        // A Python exception ends the process with a nonzero code, and its message is then shown
        // from standard error.
        ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        const QByteArray out = proc.readAllStandardOutput();
        EXPECT_TRUE(std::string(out.constData(), static_cast<std::size_t>(out.size())) == data);
        // Backup() uses the same name in the next round and needs it free.
        QFile::remove(backup);
    }
}

TEST_F(CompressedBackupTest, CompressRefusals)
{
    const QString empty = tmp.file("empty.kvn");
    WriteFile(empty, "");
    const QString data = tmp.file("data.kvn");
    WriteFile(data, "some bytes");
    const QString existing = tmp.file("existing.kvz");
    WriteFile(existing, "older backup");

    // Only the empty source carries a message number; the other refusals leave it at 0 and are
    // told apart by the error. The path with a trailing slash has no file name to store, and gets
    // that error even though the same folder without the slash counts as unreadable.
    struct Case {
        const char* what;
        QString source;
        QString destination;
        BackupError error;
        int message;
    } cases[] = {
        {"empty source", empty, tmp.file("e.kvz"), BackupError::EmptyFile, 133},
        {"missing source", tmp.file("nope.kvn"), tmp.file("n.kvz"), BackupError::SourceUnreadable,
         0},
        {"source path ends in /", tmp.path() + "/", tmp.file("f.kvz"), BackupError::PathNotStorable,
         0},
        {"source is a folder", tmp.path(), tmp.file("g.kvz"), BackupError::SourceUnreadable, 0},
        {"existing destination", data, existing, BackupError::DestinationExists, 0},
        {"destination folder missing", data, tmp.file("no/such/folder/d.kvz"),
         BackupError::DestinationUnwritable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, so that a refused call can be shown to leave neither a
        // destination nor a working file.
        const QStringList before = Entries(tmp.path());
        const BackupResult result = CompressFile(c.source, c.destination);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.bytes, 0);
        EXPECT_EQ(Entries(tmp.path()), before);
    }
    // The refusal must come before the destination is opened for writing, or the older backup
    // would already be emptied.
    EXPECT_EQ(ReadFile(existing), "older backup");
}

// A database may end with a 3 five bytes from its end; only an intact backup is refused as
// already compressed.
TEST_F(CompressedBackupTest, OnlyAnIntactBackupCountsAsAlreadyCompressed)
{
    // The six bytes read as a valid trailer: path length 5, marker 3, size 16. What stands before
    // them is no zlib stream, so the file has to be compressed like any other.
    const std::string looksLikeTrailer = PageMix(5000, 10) + Hex("05 03 10 00 00 00");
    const QString database = tmp.file("db.kvn");
    WriteFile(database, looksLikeTrailer);
    ASSERT_TRUE(CompressFile(database, tmp.file("db.kvz")).ok());
    ASSERT_TRUE(ExpandFile(tmp.file("db.kvz"), tmp.file("db.kvr")).ok());
    // The bytes that look like a trailer must survive the round trip as part of the data.
    EXPECT_TRUE(ReadFile(tmp.file("db.kvr")) == looksLikeTrailer);

    const QStringList before = Entries(tmp.path());
    const BackupResult again = CompressFile(tmp.file("db.kvz"), tmp.file("again.kvz"));
    EXPECT_EQ(again.error, BackupError::AlreadyCompressed);
    EXPECT_EQ(again.message, 130);
    EXPECT_EQ(Entries(tmp.path()), before);

    // A damaged backup is just data.
    std::string damaged = ReadFile(tmp.file("db.kvz"));
    // Byte 10 lies within the stream. XOR with a nonzero value is sure to change it, whatever it
    // was.
    damaged[10] = static_cast<char>(damaged[10] ^ 0x55);
    WriteFile(tmp.file("damaged.kvz"), damaged);
    EXPECT_TRUE(CompressFile(tmp.file("damaged.kvz"), tmp.file("damaged2.kvz")).ok());
}

TEST_F(CompressedBackupTest, BadBackupsAreRefusedAndNothingIsWritten)
{
    const std::string data = PageMix(20000, 11);
    const std::string stream = ZlibCompress(data);
    const std::string path = "C:\\Data\\mydata.kvn";
    const auto size = static_cast<std::uint32_t>(data.size());
    // Each derived sample differs from this one in a single place, so a refusal can be traced to
    // that place.
    const std::string good = Craft(stream, path, size);
    std::string flippedInside = good;
    // Flips one bit in the middle of the deflate data and leaves the trailer correct.
    flippedInside[stream.size() / 2] = static_cast<char>(flippedInside[stream.size() / 2] ^ 1);
    std::string flippedCheck = good;
    // The last byte of a zlib stream belongs to its Adler-32 check value. The data still expands
    // in full here, and only the final comparison can notice the change.
    flippedCheck[stream.size() - 1] = static_cast<char>(flippedCheck[stream.size() - 1] ^ 1);
    std::string badMarker = good;
    // The marker is fifth from the end, just before the four size bytes.
    badMarker[good.size() - 5] = 4;

    // NotABackup is expected where the trailer and the file's length settle it, DamagedStream
    // where the stream has to be expanded to find out. A size wrong by one shows only at the end.
    // The size 0x7FFFFFFF needs no expansion: deflate reaches about 1032 to 1, far too little for
    // 2 GiB from a stream of some 20 KB. The size 0xFFFFFFFF counts as negative because it is read
    // as a signed number.
    struct Case {
        const char* what;
        std::string bytes;
        BackupError error;
    } cases[] = {
        {"5 bytes", "\x78\x9C\x03\x00\x03", BackupError::NotABackup},
        {"only a trailer", Craft("", "a", 1), BackupError::NotABackup},
        {"foreign file", std::string("SQLite format 3") + std::string(1, '\0') + Random(3000, 12),
         BackupError::NotABackup},
        {"foreign file with a 3 in place", Random(3000, 13) + "abcd" + Hex("04 03 10 00 00 00"),
         BackupError::DamagedStream},
        {"marker wrong", badMarker, BackupError::NotABackup},
        {"length byte zero", Craft(stream, path, size, 0), BackupError::NotABackup},
        {"length longer than the file", Craft("", path, size, 255), BackupError::NotABackup},
        {"truncated stream", Craft(stream.substr(0, stream.size() - 7), path, size),
         BackupError::DamagedStream},
        {"stream cut in half", Craft(stream.substr(0, stream.size() / 2), path, size),
         BackupError::DamagedStream},
        {"flipped byte in the stream", flippedInside, BackupError::DamagedStream},
        {"flipped check value", flippedCheck, BackupError::DamagedStream},
        {"garbage after the stream", Craft(stream + "junk", path, size),
         BackupError::DamagedStream},
        {"two streams", Craft(stream + stream, path, size), BackupError::DamagedStream},
        {"size one too small", Craft(stream, path, size - 1), BackupError::DamagedStream},
        {"size one too large", Craft(stream, path, size + 1), BackupError::DamagedStream},
        {"size zero", Craft(stream, path, 0), BackupError::NotABackup},
        {"size negative", Craft(stream, path, 0xFFFFFFFFu), BackupError::NotABackup},
        {"size beyond any ratio", Craft(stream, path, 0x7FFFFFFFu), BackupError::NotABackup},
        {"stored path ends in a separator", Craft(stream, "C:\\Data\\", size),
         BackupError::NotABackup},
        {"stored path ends in /", Craft(stream, "/home/u/", size), BackupError::NotABackup},
        {"stored path is ..", Craft(stream, "..", size), BackupError::NotABackup},
        {"stored path ends in ..", Craft(stream, "C:\\Data\\..", size), BackupError::NotABackup},
        {"stored path ends in /.", Craft(stream, "/home/.", size), BackupError::NotABackup},
        {"stored path with NUL", Craft(stream, std::string("ab\0c", 4), size),
         BackupError::NotABackup},
        // Qt takes a name with a leading ":" for a resource path, outside every folder.
        {"stored name starts with :", Craft(stream, "C:\\Data\\:mydata.kvn", size),
         BackupError::NotABackup},
        {"stored path is :name", Craft(stream, ":mydata.kvn", size), BackupError::NotABackup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString backup = tmp.file("bad.kvz");
        // Truncates first, so a shorter row keeps no bytes of the longer one before it.
        WriteFile(backup, c.bytes);
        const QStringList before = Entries(tmp.path());

        const BackupResult result = ExpandFile(backup, tmp.file("out.kvr"));
        EXPECT_EQ(result.error, c.error);
        // Both kinds of refusal share one message number; the error alone tells them apart.
        EXPECT_EQ(result.message, 131);
        EXPECT_EQ(result.bytes, 0);
        // The listing was taken with the bad backup already in place, so equality means that
        // neither an output nor a working file was added.
        EXPECT_EQ(Entries(tmp.path()), before);
        EXPECT_EQ(ReadFile(backup), c.bytes);
        // Reading the trailer alone has to refuse these as well. For DamagedStream nothing is
        // asked of it, since that fault lies in the stream.
        if (c.error == BackupError::NotABackup) {
            EXPECT_EQ(ReadBackupTrailer(backup).message, 131);
        }
    }

    // The counter-check: the unaltered sample expands, so the rows above failed because of their
    // one change and not because Craft builds the layout wrongly.
    WriteFile(tmp.file("bad.kvz"), good);
    EXPECT_TRUE(ExpandFile(tmp.file("bad.kvz"), tmp.file("out.kvr")).ok());
    EXPECT_TRUE(ReadFile(tmp.file("out.kvr")) == data);
}

TEST_F(CompressedBackupTest, EmptyOrMissingBackup)
{
    WriteFile(tmp.file("empty.kvz"), "");
    const BackupResult empty = ExpandFile(tmp.file("empty.kvz"), tmp.file("out.kvr"));
    // Empty and missing files have different errors and different messages, 133 and 131.
    // CompressFile gives no message number for a missing source, while expanding does.
    EXPECT_EQ(empty.error, BackupError::EmptyFile);
    EXPECT_EQ(empty.message, 133);
    const BackupResult missing = ExpandFile(tmp.file("missing.kvz"), tmp.file("out.kvr"));
    EXPECT_EQ(missing.error, BackupError::SourceUnreadable);
    EXPECT_EQ(missing.message, 131);
    EXPECT_EQ(Entries(tmp.path()), QStringList({"empty.kvz"}));
}

// The stored path is information only: a crafted one cannot steer where the expansion writes.
TEST_F(CompressedBackupTest, StoredPathNeverDecidesWhereOutputGoes)
{
    const std::string data = "payload";
    const std::string path = "../../outside/evil.kvn";
    // The last argument is the size of "payload", 7 bytes, so the backup is valid in everything
    // but the odd path.
    WriteFile(tmp.file("crafted.kvz"), Craft(ZlibCompress(data), path, 7));
    // Two levels deep, so "../../outside" taken from the output's folder would end up in the test
    // folder, where the listing below would show it.
    QDir().mkpath(tmp.file("inner/deeper"));

    const BackupResult result = ExpandFile(tmp.file("crafted.kvz"), tmp.file("inner/deeper/x.kvr"));
    ASSERT_TRUE(result.ok());
    // The path is reported just as stored. Only ExpandedFileName reduces it to a bare name, and
    // using that name is up to the caller.
    EXPECT_EQ(result.backup.storedPath, QString::fromStdString(path));
    EXPECT_EQ(ExpandedFileName(result.backup.storedPath), QStringLiteral("evil.kvr"));
    EXPECT_EQ(ReadFile(tmp.file("inner/deeper/x.kvr")), data);
    EXPECT_EQ(Entries(tmp.path()), QStringList({"crafted.kvz", "inner"}));
    EXPECT_EQ(Entries(tmp.file("inner/deeper")), QStringList({"x.kvr"}));
}

TEST_F(CompressedBackupTest, ExistingLongerOutputIsReplacedWholeOrNotAtAll)
{
    // Much longer than the 14 bytes that replace it: writing over the old file in place without
    // shortening it would leave its tail, and the exact comparison at the end would fail.
    const std::string older = Random(100000, 14);
    const QString output = tmp.file("mydata.kvr");
    const QString backup = Backup("short database");

    std::string damaged = ReadFile(backup);
    // Byte 5 lies in the compressed data, behind the two bytes of the zlib header, so the trailer
    // still looks right and the fault appears only while expanding.
    damaged[5] = static_cast<char>(damaged[5] ^ 0x20);
    WriteFile(tmp.file("damaged.kvz"), damaged);
    WriteFile(output, older);
    const QStringList before = Entries(tmp.path());
    EXPECT_EQ(ExpandFile(tmp.file("damaged.kvz"), output).message, 131);
    // The older output must be whole after the failure, so it may be replaced only once the stream
    // has been checked to its end.
    EXPECT_TRUE(ReadFile(output) == older);
    EXPECT_EQ(Entries(tmp.path()), before);

    ASSERT_TRUE(ExpandFile(backup, output).ok());
    EXPECT_EQ(ReadFile(output), "short database");
    // The same listing as before, since the output existed already and no working file may stay
    // beside it.
    EXPECT_EQ(Entries(tmp.path()), before);
}

TEST_F(CompressedBackupTest, ExpandNeverOverwritesTheBackupItself)
{
    const QString backup = Backup("database");
    const std::string bytes = ReadFile(backup);
    // Source and output are the same file. The call has to fail before anything is replaced, or
    // the only copy would be lost.
    const BackupResult result = ExpandFile(backup, backup);
    EXPECT_EQ(result.message, 131);
    EXPECT_EQ(ReadFile(backup), bytes);

    EXPECT_EQ(ExpandFile(backup, tmp.file("no/such/folder/x.kvr")).error,
              BackupError::OutputUnwritable);
}

TEST(CompressedBackupNames, ExpandedFileName)
{
    // The part after the last "/" or "\" is taken, whichever comes later, and its last character
    // becomes "r": "mydata.kvn" gives "mydata.kvr" and "x" gives "r". A colon is no separator, so
    // "C:mydata.kvn" keeps its front, but a name that begins with one gives no result, as do an
    // empty name, "." and "..".
    const struct {
        QString stored;
        std::optional<QString> expected;
    } cases[] = {
        {"C:\\Data\\mydata.kvn", QString("mydata.kvr")},
        {"/home/u/mydata.kvn", QString("mydata.kvr")},
        {"mydata.kvn", QString("mydata.kvr")},
        {"a/b\\c.kvn", QString("c.kvr")},
        {"a\\b/c.kvn", QString("c.kvr")},
        {"my.home.kvn", QString("my.home.kvr")},
        {"x", QString("r")},
        {"../../evil.kvn", QString("evil.kvr")},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"C:\\Data\\", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {"a\\.", std::nullopt},
        {":mydata.kvn", std::nullopt},
        {"C:\\Data\\:x.kvn", std::nullopt},
        {"C:mydata.kvn", QString("C:mydata.kvr")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandedFileName(c.stored), c.expected) << c.stored.toStdString();
}

TEST(CompressedBackupNames, TitleStampAndUniqueName)
{
    // Given in UTC, so the expected digits do not depend on the time zone of the machine.
    const QDateTime stamp(QDate(2007, 12, 8), QTime(15, 30, 45), Qt::UTC);
    // The title ends at the first dot, so "my.home.kvn" gives "my". ExpandedFileName differs here
    // and keeps "my.home".
    EXPECT_EQ(BackupTitle("C:\\Data\\my.home.kvn"), "my");
    EXPECT_EQ(BackupTitle("/data/nodot"), "nodot");
    // Two digits each for year, month, day, hour, minute and second: 07 12 08 15 30 45. The next
    // case shows that single digits get a leading zero.
    EXPECT_EQ(BackupFileName("C:\\Data\\my.home.kvn", stamp), "my071208153045.kvz");
    EXPECT_EQ(
        BackupFileName("/srv/mydata.kvn", QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5), Qt::UTC)),
        "mydata310102030405.kvz");

    TempFolder tmp;
    const QString db = "/srv/mydata.kvn";
    // The plain name is used while it is free. After that a number goes in before the extension,
    // beginning with 2, and the first free one is taken.
    EXPECT_EQ(UniqueBackupPath(tmp.path(), db, stamp), tmp.file("mydata071208153045.kvz"));
    WriteFile(tmp.file("mydata071208153045.kvz"), "1");
    EXPECT_EQ(UniqueBackupPath(tmp.path(), db, stamp), tmp.file("mydata071208153045.2.kvz"));
    WriteFile(tmp.file("mydata071208153045.2.kvz"), "2");
    EXPECT_EQ(UniqueBackupPath(tmp.path(), db, stamp), tmp.file("mydata071208153045.3.kvz"));
}

using kvtest::OnSmallDisk;

// A restore into a folder whose disk is full names the full disk, not an unreadable backup, and
// leaves nothing behind there.
TEST(CompressedBackup, ExpandingOntoAFullDiskSaysSo)
{
    TempFolder tmp;
    std::mt19937 random(7);
    std::string data(512 * 1024, '\0');
    // Random bytes hardly shrink, so the 512 KiB cannot fit on the 64 KiB disk in any form.
    for (char& c : data)
        c = static_cast<char>(random());
    WriteFile(tmp.file("mydata.kvn"), data);
    // Made on the ordinary disk, so that only the expansion meets the full one. The trailer is
    // read here too, as the restore call takes it as an argument.
    ASSERT_TRUE(CompressFile(tmp.file("mydata.kvn"), tmp.file("mydata.kvz")).ok());
    const BackupResult trailer = ReadBackupTrailer(tmp.file("mydata.kvz"));
    ASSERT_TRUE(trailer.ok());
    const QString full = tmp.file("full");
    ASSERT_TRUE(QDir().mkpath(full));

    // The result says which step failed: 1 for the wrong error from ExpandFile, 2 for the restore
    // or its text, 3 for files left on the small disk, 0 for success. No value at all means that
    // the disk could not be set up.
    const std::optional<int> outcome = OnSmallDisk(full, 64 * 1024, [&] {
        const BackupResult expanded =
            ExpandFile(tmp.file("mydata.kvz"), full + QStringLiteral("/mydata.kvr"));
        if (expanded.error != BackupError::DiskFull)
            return 1;
        // The same situation one layer up: the restore must pass the cause on, both as its
        // DiskFull flag and in the words shown to the user.
        const ExpandedRestore restore =
            ExpandBackupForRestore(tmp.file("mydata.kvz"), trailer.backup, full, {});
        if (restore.ok() || !restore.DiskFull ||
            !restore.FailureText().startsWith(QStringLiteral("The disk is full")))
            return 2;
        if (!QDir(full).entryList(QDir::Files | QDir::Hidden).isEmpty())
            return 3;
        return 0;
    });
    // Skipped and not failed, since mounting depends on the machine. This must come before the
    // value is read below.
    if (!outcome)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*outcome, 0);
}

// A backup onto a full disk fails as unwritable while its threads are busy, leaves nothing of
// itself, and the earlier backup in that folder stays whole.
TEST(CompressedBackup, CompressingOntoAFullDiskLeavesNothingAndKeepsTheEarlierBackup)
{
    TempFolder tmp;
    // Eight blocks of random bytes stay near 2 MiB when compressed, so the 256 KiB disk fills up
    // while blocks are still to come.
    const std::string data = Random(2 * 1024 * 1024, 14);
    WriteFile(tmp.file("mydata.kvn"), data);
    WriteFile(tmp.file("small.kvn"), "a small database");
    const QString full = tmp.file("full");
    ASSERT_TRUE(QDir().mkpath(full));

    // The codes again name the step: 1 the small backup, 2 the error of the large one, 3 the
    // listing, 4 the earlier backup's content.
    const std::optional<int> outcome = OnSmallDisk(full, 256 * 1024, [&] {
        const QString earlier = full + QStringLiteral("/small1.kvz");
        if (!CompressFile(tmp.file("small.kvn"), earlier).ok())
            return 1;
        const std::string before = ReadFile(earlier);
        const BackupResult result =
            CompressFile(tmp.file("mydata.kvn"), full + QStringLiteral("/mydata2.kvz"));
        // A full disk is reported here as an unwritable destination, whereas expanding has an
        // error of its own for it.
        if (result.error != BackupError::DestinationUnwritable)
            return 2;
        // Compares the complete listing, hidden files included, so a working file under any name
        // would show.
        if (QDir(full).entryList(QDir::Files | QDir::Hidden) != QStringList{"small1.kvz"})
            return 3;
        // The earlier backup must have the same bytes and still expand. Its output goes to the
        // ordinary disk, as this one may have no room left.
        if (ReadFile(earlier) != before || !ExpandFile(earlier, tmp.file("small.kvr")).ok())
            return 4;
        return 0;
    });
    if (!outcome)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*outcome, 0);
}

// A backup killed while it writes never leaves a part of a file under a backup's name: the
// name holds a whole backup or nothing, and the database and the earlier backup are untouched.
TEST(CompressedBackup, AnInterruptedBackupLeavesTheDatabaseAndTheEarlierBackup)
{
    TempFolder tmp;
    // At 96 blocks the work should last long enough for the loop below to catch it in the middle.
    const std::string data = PageMix(24 * 1024 * 1024, 15);
    const QString source = tmp.file("mydata.kvn");
    WriteFile(source, data);
    const QString earlier = tmp.file("mydata1.kvz");
    ASSERT_TRUE(CompressFile(source, earlier).ok());
    const std::string earlierBytes = ReadFile(earlier);
    const QString target = tmp.file("mydata2.kvz");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit and not exit: the child is a copy of the test process and must not run the exit
    // handlers or flush the output buffers it inherited.
    if (child == 0)
        ::_exit(CompressFile(source, target).ok() ? 0 : 1);
    // Killed as soon as its file is being written (or when it is done, if that comes first).
    int status = 0;
    bool ended = false;
    // Looks about once a millisecond and gives up after 60000 rounds, so a child that hangs cannot
    // block the test for good.
    for (int waited = 0; !ended && waited < 60000; waited += 1) {
        // With WNOHANG the call returns 0 while the child runs and its process id once it has
        // ended, which also reaps it.
        ended = ::waitpid(child, &status, WNOHANG) == child;
        // The pattern asks for something behind "mydata2.kvz.", so it matches a working file and
        // not the finished backup.
        const QStringList writing =
            QDir(tmp.path()).entryList({QStringLiteral("mydata2.kvz.*")}, QDir::Files);
        if (!ended && !writing.isEmpty())
            break;
        ::usleep(1000);
    }
    // Only a child that has not been reaped may be killed and waited for. SIGKILL cannot be
    // caught, so no cleanup runs in it, and the blocking wait makes sure that the files no longer
    // change when they are checked.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }

    EXPECT_TRUE(ReadFile(source) == data);
    EXPECT_TRUE(ReadFile(earlier) == earlierBytes);
    ASSERT_TRUE(ExpandFile(earlier, tmp.file("earlier.kvr")).ok());
    EXPECT_TRUE(ReadFile(tmp.file("earlier.kvr")) == data);
    // Both outcomes are allowed: no file under the target's name, or a complete backup if the
    // child was quick enough. A file that is there has to expand to the whole database.
    if (QFileInfo::exists(target)) {
        ASSERT_TRUE(ExpandFile(target, tmp.file("target.kvr")).ok());
        EXPECT_TRUE(ReadFile(tmp.file("target.kvr")) == data);
    }
}
