#pragma once
// Records of every section with a marker in each of their texts, and a search of the process's
// memory for those markers: what the lock, the time-out and a window's end leave of a record in
// memory. Memory given back keeps its old bytes, so a text that was let go of without being
// overwritten is found as well as one still held; under AddressSanitizer only blocks still held
// are searched.
#include "SectionSamples.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/DiaryRecord.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "platform/DateTime.h"
#include "storage/RecordFields.h"
#include "storage/Wipe.h"
#include "support/Sanitizers.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#if KELVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace kvtest::marked {

using namespace kv;
using namespace kvtest::samples;

// Only the sanitizer tells a block still in use from one given back; without it a search of
// memory finds what was let go of too.
#if KELVANE_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kMarkerLength = 24;
constexpr int kMarkerPadding = 200;

// Each test marks its records with a series of its own: what one test left in memory is not
// the next one's.
inline int g_series = 0;

// A text no program text holds: a fixed prefix, the series, the section and the field.
inline void WriteMarker(int section, int field, char* out)
{
    std::memset(out, 'q', kMarkerLength);
    std::memcpy(out, "zWpX", 4);
    out[4] = static_cast<char>('A' + section - 11);
    out[5] = static_cast<char>('A' + field / 26);
    out[6] = static_cast<char>('a' + field % 26);
    out[7] = static_cast<char>('A' + g_series);
}

// The padding of the markers: with a character outside ASCII the texts take the ways that
// convert them rather than copy them byte for byte.
inline char16_t g_padding = u'p';

// A test's markers: their series, and a padding that goes back to the usual one at the end.
class MarkerSeries {
public:
    MarkerSeries(int series, char16_t padding)
    {
        g_series = series;
        g_padding = padding;
    }
    ~MarkerSeries() { g_padding = u'p'; }
    MarkerSeries(const MarkerSeries&) = delete;
    MarkerSeries& operator=(const MarkerSeries&) = delete;
};

inline QString Marker(int section, int field)
{
    char text[kMarkerLength];
    WriteMarker(section, field, text);
    // The marker ends a longer text: memory given back is soon taken again for texts of the
    // usual short lengths, and taken from its start.
    QString marker(kMarkerPadding + kMarkerLength, QChar(g_padding));
    for (int i = 0; i < kMarkerLength; ++i)
        marker[kMarkerPadding + i] = QLatin1Char(text[i]);
    OPENSSL_cleanse(text, sizeof text);
    return marker;
}

// The markers of this test's series among texts found: a block another test left its text in,
// unwiped, may be given back during this one.
inline std::vector<std::string> OfThisTest(const std::vector<std::string>& found)
{
    std::vector<std::string> own;
    for (const std::string& text : found) {
        if (text.size() >= 8 && text[7] == static_cast<char>('A' + g_series))
            own.push_back(text);
    }
    return own;
}

// The markers of one section among those of this test.
inline std::vector<std::string> OfSection(const std::vector<std::string>& found, int section)
{
    std::vector<std::string> own;
    for (const std::string& text : OfThisTest(found)) {
        if (text[4] == static_cast<char>('A' + section - 11))
            own.push_back(text);
    }
    return own;
}

// Searches the process's writable memory. The patterns and the read buffer live in a mapping of
// their own that the search leaves out, so it never finds its own copies.
class MemoryScan {
public:
    MemoryScan()
    {
        area_ = static_cast<char*>(
            mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~MemoryScan()
    {
        if (area_ != MAP_FAILED)
            munmap(area_, kSize);
    }
    MemoryScan(const MemoryScan&) = delete;
    MemoryScan& operator=(const MemoryScan&) = delete;

    // How often the marker of each field below fields stands in memory, as UTF-16 and as one
    // byte per character: all fields in one pass, as memory reads the same for each. The markers
    // are written straight into the excluded area: a copy of one anywhere else would be found.
    // Under AddressSanitizer only blocks still held are searched: memory given back waits in its
    // quarantine as it was, and the sanitizer's own huge mappings are left out. With describe,
    // the sanitizer tells of each block held where it was taken: the holder a wipe missed.
    std::vector<int> Counts(int section, int fields, bool describe = false)
    {
        describe_ = describe;
        std::vector<int> found(static_cast<std::size_t>(fields), 0);
        const std::size_t wideSize = 2 * kMarkerLength;
        const std::size_t narrowSize = kMarkerLength;
        if (area_ == MAP_FAILED ||
            static_cast<std::size_t>(fields) * (wideSize + narrowSize) > kPatternRoom)
            return std::vector<int>(found.size(), -1);
        char* wide = area_;
        char* narrow = area_ + static_cast<std::size_t>(fields) * wideSize;
        for (int field = 0; field < fields; ++field) {
            char* n = narrow + static_cast<std::size_t>(field) * narrowSize;
            char* w = wide + static_cast<std::size_t>(field) * wideSize;
            WriteMarker(section, field, n);
            for (int i = 0; i < kMarkerLength; ++i) {
                w[2 * i] = n[i];
                w[2 * i + 1] = 0;
            }
        }
        const Patterns patterns[] = {{wide, wideSize, 2, fields}, {narrow, narrowSize, 1, fields}};
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return std::vector<int>(found.size(), -1);
        const QList<QByteArray> lines = maps.readAll().split('\n');
        maps.close();
        const int mem = open("/proc/self/mem", O_RDONLY);
        if (mem < 0)
            return std::vector<int>(found.size(), -1);
        for (const QByteArray& line : lines) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2 || !parts[1].startsWith("rw"))
                continue;
            const QList<QByteArray> range = parts[0].split('-');
            const quintptr from = range[0].toULongLong(nullptr, 16);
            const quintptr to = range[1].toULongLong(nullptr, 16);
            if (kSanitized && to - from > kLargestSearched)
                continue;
            // The system may have joined the search's own area to a neighbouring mapping.
            const auto own = reinterpret_cast<quintptr>(area_);
            const quintptr ownEnd = own + kSize;
            if (from < ownEnd && own < to) {
                Search(mem, from, std::min(to, own), patterns, found);
                Search(mem, std::max(from, ownEnd), to, patterns, found);
            } else {
                Search(mem, from, to, patterns, found);
            }
        }
        close(mem);
        return found;
    }

private:
    // The markers of fields 0 .. count-1 in one form, each length bytes, one after the other.
    // step: bytes per character.
    struct Patterns {
        const char* first;
        std::size_t length;
        std::size_t step;
        int count;
    };

    void Search(int mem, quintptr from, quintptr to, const Patterns (&patterns)[2],
                std::vector<int>& found)
    {
        char* buffer = area_ + kPatternRoom;
        const std::size_t room = kSize - kPatternRoom;
        const std::size_t overlap = std::max(patterns[0].length, patterns[1].length);
        // Overlapping reads, so that no text is cut at a buffer's edge.
        for (quintptr at = from; at < to;) {
            const std::size_t want = std::min<std::size_t>(room, to - at);
            const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const auto size = static_cast<std::size_t>(got);
            for (const Patterns& p : patterns)
                Occurrences(buffer, size, at, p, found);
            if (size < want || at + size >= to)
                break;
            at += size - overlap;
        }
    }

    // data: what was read from the address at. Every marker starts with the same characters up
    // to its field's two, which tell which of the patterns a place can be.
    void Occurrences(const char* data, std::size_t size, quintptr at, const Patterns& patterns,
                     std::vector<int>& found) const
    {
        const std::size_t length = patterns.length;
        const std::size_t shared = 5 * patterns.step;
        const char* end = data + size;
        for (const char* p = data; static_cast<std::size_t>(end - p) >= length;) {
            const void* hit =
                memchr(p, patterns.first[0], static_cast<std::size_t>(end - p) - length + 1);
            if (!hit)
                break;
            p = static_cast<const char*>(hit);
            if (std::memcmp(p, patterns.first, shared) == 0) {
                const int field = (p[5 * patterns.step] - 'A') * 26 + (p[6 * patterns.step] - 'a');
                if (field >= 0 && field < patterns.count &&
                    std::memcmp(p, patterns.first + static_cast<std::size_t>(field) * length,
                                length) == 0 &&
                    Held(at + static_cast<quintptr>(p - data), length))
                    ++found[static_cast<std::size_t>(field)];
            }
            ++p;
        }
    }

    // Whether the bytes at the address are part of a block in use: always, but under the
    // sanitizer, which tells a block in use from one given back, and heap from stack.
    bool Held(quintptr address, std::size_t length) const
    {
#if KELVANE_ASAN
        void* at = reinterpret_cast<void*>(address);
        void* region = nullptr;
        std::size_t regionSize = 0;
        const char* kind = __asan_locate_address(at, nullptr, 0, &region, &regionSize);
        const bool held =
            kind && std::strcmp(kind, "heap") == 0 && !__asan_region_is_poisoned(at, length);
        if (held && describe_)
            __asan_describe_address(at);
        return held;
#else
        (void)address;
        (void)length;
        return true;
#endif
    }

    static constexpr quintptr kLargestSearched = quintptr(1) << 33;
    static constexpr std::size_t kPatternRoom = 64 * 1024;
    static constexpr std::size_t kSize = 4 * 1024 * 1024;
    char* area_ = static_cast<char*>(MAP_FAILED);
    bool describe_ = false;
};

// One marker per text field of the table, in the record and in the list of markers.
template <class Table, class R>
inline void MarkTexts(const Table& table, R& record, int section, int& markers)
{
    table.ForEach([&](const auto& field) {
        auto& value = field.Of(record);
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            value = Marker(section, markers++);
    });
}

// A section's record and how many of its fields carry markers (numbered from 0).
struct Marked {
    int code;
    int markers = 0;
};

inline Marked AddMarkedMemo()
{
    Marked m{MemoSectionCode};
    MemoRecord memo;
    MarkTexts(MemoFields, memo, m.code, m.markers);
    memo.Private = true;
    EXPECT_EQ(
        SaveMemo(Session().CurrentDatabase, memo, Owner(), QDateTime::currentDateTime()).Message,
        0);
    WipeFields(MemoFields, memo);
    return m;
}

inline Marked AddMarkedTask()
{
    Marked m{TaskSectionCode};
    TaskRecord task;
    MarkTexts(TaskFields, task, m.code, m.markers);
    task.Private = true;
    EXPECT_EQ(SaveTask(Session().CurrentDatabase, task, Owner()).Message, 0);
    WipeFields(TaskFields, task);
    return m;
}

inline Marked AddMarkedConfidential()
{
    Marked m{ConfidentialSectionCode};
    ConfidentialRecord record = NewConfidentialRecord(1, Owner());
    MarkTexts(ConfidentialFields, record, m.code, m.markers);
    record.Private = true;
    EXPECT_EQ(
        SaveConfidential(Session().CurrentDatabase, record, Owner(), QDateTime::currentDateTime())
            .Message,
        0);
    WipeFields(ConfidentialFields, record);
    return m;
}

inline Marked AddMarkedAppointment()
{
    Marked m{CalendarSectionCode};
    AppointmentRecord a;
    MarkTexts(AppointmentFields, a, m.code, m.markers);
    a.Owner = Owner();
    a.Private = true;
    a.Start = Minutes(QDateTime(QDate::currentDate(), QTime(9, 30)));
    a.End = a.Start + 60;
    EXPECT_EQ(SaveAppointment(Session().CurrentDatabase, a), 0);
    WipeFields(AppointmentFields, a);
    return m;
}

inline Marked AddMarkedContact()
{
    Marked m{ContactSectionCode};
    ContactLayout layout;
    EXPECT_TRUE(DefineContactFields(layout));
    Contact c;
    c.Values[ContactField::Owner] = Owner();
    c.Values[ContactField::Private] = true;
    for (std::size_t i = 0; i < layout.Types.size(); ++i) {
        const std::uint8_t tag = layout.Types[i];
        if (tag != TypeTag::Text && tag != TypeTag::Memo)
            continue;
        // The order of the communication slots and the id of an imported item: no text a user
        // types.
        if (i == ContactField::ComSort || i == ContactField::OutlookItemID)
            continue;
        c.Values[i] = Marker(m.code, m.markers++);
    }
    c.FileAs = Marker(m.code, m.markers++);
    EXPECT_EQ(SaveContact(Session().CurrentDatabase, c, nullptr), 0);
    WipeContact(c);
    return m;
}

// Today's diary entry, its text marked.
inline Marked AddMarkedDiaryEntry()
{
    Marked m{DiarySectionCode};
    QString text = Marker(m.code, m.markers++);
    EXPECT_EQ(
        SaveDiaryEntry(Session().CurrentDatabase, -1, Owner(), QDate::currentDate(), text).Message,
        0);
    WipeString(text);
    return m;
}

// Private transactions of today's month in the primary budget, every text marked; the
// description and the payee read like what a user types, the marker at their end. payMode: the
// pay mode id they carry.
inline Marked AddMarkedTransactions(int count, std::int16_t payMode = 0)
{
    Marked m{BudgetSectionCode};
    for (int i = 0; i < count; ++i) {
        BudgetTransaction t = InitTransaction(CurrentBudgetUser().Number, 0, Today());
        MarkTexts(TransactionFields, t, m.code, m.markers);
        t.Description.prepend(QStringLiteral("Zahnärztin Weiß, Rechnung "));
        t.BizPartner.prepend(QStringLiteral("Praxis Dr. Ørsted & Söhne "));
        t.DCWB = i % 2 == 0 ? TransactionKind::PrivateDebit : TransactionKind::PrivateCredit;
        t.Private = true;
        t.PayMode = payMode;
        t.Amount = Currency{(i + 1) * 12345};
        EXPECT_EQ(SaveTransaction(Session().CurrentDatabase, t, PrimaryBudget), 0);
        WipeTransaction(t);
    }
    return m;
}

} // namespace kvtest::marked
