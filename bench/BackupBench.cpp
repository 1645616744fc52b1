#include "BackupBench.h"

#include "shell/CompressedBackup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvbench {
namespace {

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs work in a child process so that its peak resident size is its own.
Run InChild(const std::function<bool()>& work)
{
    Run run;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// gzip with its standard output sent to a file.
bool Gzip(const std::vector<std::string>& args, const QString& output)
{
    const int fd =
        ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
        return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("gzip"));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("gzip", argv.data());
    return false;
}

std::uint64_t Next(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A file shaped like an encrypted database: 4 KiB pages, some wholly encrypted rows, some
// half full with zeroed free space, some index pages with sorted, similar keys.
bool MakeDatabaseLike(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::uint64_t state = 1992;
    std::vector<unsigned char> page(4096);
    std::uint32_t key = 0;
    for (qint64 written = 0; written < bytes; written += 4096) {
        const unsigned kind = Next(state) % 10;
        std::memset(page.data(), 0, page.size());
        page[0] = static_cast<unsigned char>(kind < 4 ? 13 : kind < 7 ? 5 : 10);
        if (kind < 4) {
            for (std::size_t i = 8; i + 8 <= page.size(); i += 8) {
                const std::uint64_t r = Next(state);
                std::memcpy(&page[i], &r, 8);
            }
        } else if (kind < 7) {
            const std::size_t used = 512 + Next(state) % 2048;
            for (std::size_t i = page.size() - used; i + 8 <= page.size(); i += 8) {
                const std::uint64_t r = Next(state);
                std::memcpy(&page[i], &r, 8);
            }
        } else {
            for (std::size_t i = 8; i + 16 <= page.size(); i += 16) {
                key += 1 + Next(state) % 3;
                std::memcpy(&page[i], &key, 4);
                std::memcpy(&page[i + 4], "fPK\0fSec", 8);
            }
        }
        const qint64 n = std::min<qint64>(4096, bytes - written);
        if (file.write(reinterpret_cast<const char*>(page.data()), n) != n)
            return false;
    }
    return true;
}

bool SameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    while (!first.atEnd())
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    return true;
}

void Print(const char* what, const Run& ours, const char* other, const Run& theirs)
{
    const double ratio = theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0;
    std::printf("  %-8s kelvane %7.3f s  %-8s %7.3f s  ratio %.2f  peak RSS %.1f MiB "
                "(%s %.1f MiB)\n",
                what, ours.seconds, other, theirs.seconds, ratio, ours.peakMiB, other,
                theirs.peakMiB);
}

} // namespace

int RunBackupBench(int argc, char** argv)
{
    qint64 mib = 200;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--backup-mb=", 12) == 0)
            mib = std::atoll(argv[i] + 12);
    if (mib <= 0)
        return 0;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString database = dir.filePath(QStringLiteral("bench.kvn"));
    const QString backup = dir.filePath(QStringLiteral("bench.kvz"));
    const QString restored = dir.filePath(QStringLiteral("bench.kvr"));
    const QString gz = dir.filePath(QStringLiteral("bench.gz"));
    const QString gunzipped = dir.filePath(QStringLiteral("bench.gunzip"));
    if (!MakeDatabaseLike(database, mib * 1024 * 1024))
        return 1;
    SameContent(database, database); // warms the page cache for both contestants

    std::printf("backup: %lld MiB database-like file (target: within 1.2x of gzip's time, "
                "peak memory well under twice the file size)\n",
                static_cast<long long>(mib));
    const Run idle = InChild([] { return true; });
    const Run compress = InChild([&] { return kv::CompressFile(database, backup).ok(); });
    const Run gzip = InChild([&] {
        return Gzip({"-6", "-c", QFile::encodeName(database).toStdString()}, gz);
    });
    const Run expand = InChild([&] { return kv::ExpandFile(backup, restored).ok(); });
    const Run gunzip = InChild([&] {
        return Gzip({"-d", "-c", QFile::encodeName(gz).toStdString()}, gunzipped);
    });
    if (!compress.ok || !expand.ok || !SameContent(database, restored)) {
        std::printf("  FAILED: the backup did not round-trip\n");
        return 1;
    }

    Print("backup", compress, "gzip -6", gzip);
    Print("restore", expand, "gzip -d", gunzip);
    Run ours{true, compress.seconds + expand.seconds, std::max(compress.peakMiB, expand.peakMiB)};
    Run theirs{gzip.ok && gunzip.ok, gzip.seconds + gunzip.seconds,
               std::max(gzip.peakMiB, gunzip.peakMiB)};
    Print("both", ours, "gzip", theirs);
    std::printf("  sizes: database %lld, .kvz %lld, .gz %lld bytes; idle child peak RSS %.1f MiB\n",
                static_cast<long long>(QFile(database).size()),
                static_cast<long long>(QFile(backup).size()),
                static_cast<long long>(QFile(gz).size()), idle.peakMiB);
    // Peak memory against the file and against gzip; the idle child's own size is the floor
    // every forked child starts from.
    const double fileMiB = static_cast<double>(QFile(database).size()) / (1024.0 * 1024.0);
    std::printf("  peak memory: backup %.3f, restore %.3f of the file size (target well under 2); "
                "ratio to gzip %.2f / %.2f\n",
                compress.peakMiB / fileMiB, expand.peakMiB / fileMiB,
                gzip.peakMiB > 0 ? compress.peakMiB / gzip.peakMiB : 0.0,
                gunzip.peakMiB > 0 ? expand.peakMiB / gunzip.peakMiB : 0.0);
    if (!theirs.ok)
        std::printf("  (gzip failed or is missing: its figures are not comparable)\n");
    return 0;
}

} // namespace kvbench

#include "BenchRegistry.h"

KELVANE_BENCH("backup", kvbench::RunBackupBench);
