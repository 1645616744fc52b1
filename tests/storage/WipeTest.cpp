/*
 * Checks that secret material is overwritten before its memory is given up, for byte vectors, byte
 * strings and QStrings. Freed memory cannot be read afterwards, so heap buffers are inspected by
 * an allocator that looks at them just before release and records the result in two shared
 * counters. Short strings and QStrings are inspected in place through pointers taken beforehand.
 */
#include "storage/Wipe.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kv;

namespace {

// Records whether every buffer handed back was all zeros.
int nonZeroReleases = 0;
// Tests check this too, because a count of zero dirty buffers would also result if nothing had
// been released.
int releases = 0;

template <class T> struct CheckingAllocator {
    using value_type = T;
    CheckingAllocator() = default;
    // Containers may rebind the allocator to another element type. There is no state to carry
    // over, as the counters are global.
    template <class U> CheckingAllocator(const CheckingAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n)
    {
        ++releases;
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        // n is the whole allocated capacity, so leftovers beyond the container's size are caught
        // as well. The look has to come before the real release.
        if (std::any_of(bytes, bytes + n * sizeof(T), [](unsigned char b) { return b != 0; }))
            ++nonZeroReleases;
        std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const CheckingAllocator<U>&) const { return true; }
};

class Wipe : public testing::Test {
protected:
    // The tests expect exact counts, so each must start from zero.
    void SetUp() override { nonZeroReleases = releases = 0; }
};

} // namespace

TEST_F(Wipe, BytesAreZeroedIncludingSlackThenReleased)
{
    std::vector<unsigned char, CheckingAllocator<unsigned char>> material(270, 0xA5);
    material.resize(16); // the other 254 bytes still hold material
    WipeBytes(material);
    EXPECT_TRUE(material.empty());
    EXPECT_EQ(material.capacity(), 0u);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(nonZeroReleases, 0);

    // With the standard allocator only the emptied state can be observed.
    std::vector<unsigned char> plain(270, 1);
    WipeBytes(plain);
    EXPECT_TRUE(plain.empty());

    SecureBytes secure(32, 7);
    WipeBytes(secure);
    EXPECT_TRUE(secure.empty());
}

TEST_F(Wipe, ByteStringsAreZeroedLongAndShort)
{
    using CheckedString = std::basic_string<char, std::char_traits<char>, CheckingAllocator<char>>;
    CheckedString passphrase(64, 'p');
    // Shrinking keeps the heap buffer, so 60 old characters remain beyond the new terminator.
    passphrase.resize(3);
    WipeString(passphrase);
    EXPECT_TRUE(passphrase.empty());
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(nonZeroReleases, 0);

    // A short string lives inside the object itself.
    ByteString shortText = "secret";
    const char* inside = shortText.data();
    WipeString(shortText);
    EXPECT_TRUE(shortText.empty());
    // Confirms that the text is still held inside the object, so the bytes checked next are the
    // ones that held the secret.
    EXPECT_EQ(shortText.data(), inside);
    EXPECT_TRUE(std::all_of(inside, inside + 15, [](char c) { return c == 0; }));
}

TEST_F(Wipe, QStringIsOverwrittenInPlace)
{
    QString text = QStringLiteral("XXXXsecret passphrase");
    text.reserve(100);
    text.remove(0, 4); // leaves the four X before data()
    // Without free space in front, the check from the start of the allocation would prove nothing
    // about it.
    ASSERT_GT(text.data_ptr().freeSpaceAtBegin(), 0);
    const QChar* buffer = text.constData();
    const qsizetype size = text.size();
    ZeroInPlace(text);
    EXPECT_EQ(text.constData(), buffer);
    // ZeroInPlace keeps the length: the result is a string of null characters, not an empty one.
    EXPECT_EQ(text, QString(size, QChar(0)));
    const QString::DataPointer& d = text.data_ptr();
    const char16_t* start = d.data() - d.freeSpaceAtBegin();
    EXPECT_TRUE(
        std::all_of(start, start + d.constAllocatedCapacity(), [](char16_t c) { return c == 0; }));

    WipeString(text);
    EXPECT_TRUE(text.isEmpty());
}

// Zeroing a shared buffer would destroy the other copy's text, and a literal's characters lie in
// static storage the string does not own. In both cases the string just lets go.
TEST_F(Wipe, SharedOrStaticQStringIsOnlyReleased)
{
    QString text = QString::fromLatin1("shared secret");
    const QString other = text;
    WipeString(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(other, QStringLiteral("shared secret"));

    QString literal = QStringLiteral("static");
    WipeString(literal);
    EXPECT_TRUE(literal.isEmpty());
    EXPECT_EQ(QStringLiteral("static"), QString::fromLatin1("static"));

    QString null;
    WipeString(null);
    EXPECT_TRUE(null.isEmpty());
}

TEST_F(Wipe, SecureBytesZeroWhatTheyRelease)
{
    {
        // The wiping allocator sits on top of the checking one, so each buffer should already be
        // zeroed when it is checked.
        std::vector<unsigned char, WipingAllocator<unsigned char, CheckingAllocator<unsigned char>>>
            key(16, 0xEE);
        key.resize(200, 0xEE); // the old buffer goes back on the reallocation
        // Clearing keeps the capacity; the shrink after it is what releases the buffer.
        key.clear();
        key.shrink_to_fit();
        key.assign(40, 0xEE);
    }
    // One release each for the growth to 200, the shrink, and the end of the scope.
    EXPECT_EQ(releases, 3);
    EXPECT_EQ(nonZeroReleases, 0);
}

TEST_F(Wipe, WipeOnExitOverwritesThePlaintextOnReturnAndOnThrow)
{
    // A short string lives inside the object, so its old bytes can be looked at afterwards.
    ByteString plain = "payload";
    const char* inside = plain.data();
    const auto readAndReturnEarly = [&plain]() {
        WipeOnExit wipe(plain);
        // The size is evaluated before the guard's destructor runs, which is why 7 is returned
        // although the string ends up empty.
        return plain.size();
    };
    EXPECT_EQ(readAndReturnEarly(), 7u);
    EXPECT_TRUE(plain.empty());
    EXPECT_TRUE(std::all_of(inside, inside + 7, [](char c) { return c == 0; }));

    // The new text is short enough to stay inside the object, so the earlier pointer still
    // applies.
    plain = "payload";
    EXPECT_THROW(
        {
            WipeOnExit wipe(plain);
            throw std::runtime_error("decode failed");
        },
        std::runtime_error);
    EXPECT_TRUE(plain.empty());
    EXPECT_TRUE(std::all_of(inside, inside + 7, [](char c) { return c == 0; }));
}
