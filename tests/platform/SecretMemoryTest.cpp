#include "platform/SecretMemory.h"

#include "platform/LargeBuffer.h"
#include "platform/SecretArena.h"
#include "platform/SecureBytes.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <random>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace kv;
using kvtest::MappingFlags;

namespace {

bool AllZero(const char* data, std::size_t size)
{
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

bool LeftOutOfDumps(const void* data)
{
    return MappingFlags(data).find(" dd ") != std::string::npos;
}

} // namespace

// Pieces of every size, from a byte to more than the largest shared size, come zero-filled and
// apart from each other, in pages left out of core files; given back and taken again they come
// zero-filled once more, and the pages of a large one go back with it.
TEST(SecretMemory, PiecesComeZeroFilledApartAndOutOfDumpsAndComeBackWiped)
{
    std::mt19937 random(20261218);
    std::vector<std::size_t> sizes = {1, 15, 16, 17, 32, 4096, 4097, 65536, 65537, 300000};
    for (int i = 0; i < 400; ++i)
        sizes.push_back(1 + random() % 9000);
    std::vector<std::size_t> mapped;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::pair<char*, std::size_t>> pieces;
        for (const std::size_t size : sizes) {
            auto* data = static_cast<char*>(TakeSecretRoom(size));
            ASSERT_NE(data, nullptr);
            ASSERT_TRUE(AllZero(data, size)) << size;
            std::memset(data, 'K', size);
            pieces.emplace_back(data, size);
        }
        std::vector<std::pair<char*, std::size_t>> sorted = pieces;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 1; i < sorted.size(); ++i)
            ASSERT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first);
        for (const auto& [data, size] : pieces) {
            EXPECT_TRUE(LeftOutOfDumps(data)) << size << MappingFlags(data);
            EXPECT_TRUE(std::all_of(data, data + size, [](char c) { return c == 'K'; }));
        }
        for (const auto& [data, size] : pieces)
            GiveBackSecretRoom(data, size);
        mapped.push_back(SecretRoomInUse().Mapped);
    }
    // The shared pages stay for the next secrets and serve them: the second round mapped
    // nothing more. The large piece's pages went with it.
    EXPECT_EQ(mapped[1], mapped[0]);
    const std::size_t after = mapped[1];
    std::vector<char*> again;
    for (int i = 0; i < 4; ++i)
        again.push_back(static_cast<char*>(TakeSecretRoom(300000)));
    EXPECT_EQ(SecretRoomInUse().Mapped - after, 4 * ((std::size_t{300000} + 4095) / 4096 * 4096));
    for (char* data : again)
        GiveBackSecretRoom(data, 300000);
    EXPECT_EQ(SecretRoomInUse().Mapped, after);
}

// Keys and material, the search texts and the working sets of the checks: every holder's memory
// is left out of core files.
TEST(SecretMemory, EveryHolderOfSecretsIsLeftOutOfCoreFiles)
{
    SecureBytes key(32, 0x5a);
    SecureBytes grown;
    for (int i = 0; i < 100000; ++i)
        grown.push_back(static_cast<unsigned char>(i));
    SecretPiece text(200);
    SecretPiece large(std::size_t{3} << 20);
    MappedBytes rows(std::size_t{1} << 20);
    std::vector<std::uint64_t, MappedAllocator<std::uint64_t>> working(kMappedFrom);
    const std::vector<std::pair<const char*, const void*>> holders = {
        {"a key", key.data()},
        {"a grown buffer", grown.data()},
        {"a search text", text.Data()},
        {"a large search text", large.Data()},
        {"the rows of a check", rows.Data()},
        {"a working set", working.data()},
    };
    for (const auto& [name, data] : holders)
        EXPECT_TRUE(LeftOutOfDumps(data)) << name << ":" << MappingFlags(data);
    // The heap is not: the flags are read from the right mapping.
    const std::vector<char> plain(100000);
    EXPECT_FALSE(LeftOutOfDumps(plain.data())) << MappingFlags(plain.data());
}

namespace {

// A fresh process (memory locks are not inherited by a fork): takes a key and a small piece,
// with no locked memory allowed when asked, and says whether they were locked and usable.
int TakeLockedSecrets(const QStringList& arguments)
{
    if (arguments.value(0) == QLatin1String("refused")) {
        // No right to lock past the limit either (the test may run as root).
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        if (syscall(SYS_capset, &header, none) != 0)
            return 10;
        rlimit limit{};
        if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0)
            return 10;
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_MEMLOCK, &limit) != 0)
            return 10;
    }
    SecureBytes key(48, 0x33);
    auto* piece = static_cast<char*>(TakeSecretRoom(700));
    const bool locked = MappingFlags(key.data()).find(" lo ") != std::string::npos &&
                        MappingFlags(piece).find(" lo ") != std::string::npos;
    const bool usable = key[47] == 0x33 && AllZero(piece, 700) && LeftOutOfDumps(piece) &&
                        LeftOutOfDumps(key.data());
    GiveBackSecretRoom(piece, 700);
    if (!usable)
        return 11;
    return locked ? 20 : 21;
}

const kvtest::ChildRegistration kLockedSecrets("take-locked-secrets", &TakeLockedSecrets);

int RunLockedSecrets(const char* mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                kvtest::ChildArguments("take-locked-secrets", {QLatin1String(mode)}));
    if (!child.waitForStarted(20000) || !child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(10000);
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

} // namespace

// Small secrets are locked in memory while the limit of locked memory allows; past it they are
// handed out all the same, unlocked.
TEST(SecretMemory, SmallSecretsAreLockedWhileTheLimitAllowsAndHandedOutPastIt)
{
    EXPECT_EQ(RunLockedSecrets("refused"), 21)
        << "10: limit not set, 11: not usable, 20: locked past the limit";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (std::size_t{1} << 20))
        GTEST_SKIP() << "the limit of locked memory here is " << limit.rlim_cur
                     << " bytes, too little to be sure of the locks";
    EXPECT_EQ(RunLockedSecrets("allowed"), 20) << "11: not usable, 21: not locked";
}
