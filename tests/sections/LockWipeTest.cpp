// The lock (hiding private records) leaves no decrypted text of a private record in the
// program's memory: not in the record caches, not in the section window that showed it. Every
// text field of each section's field table carries a marker of its own; after the lock the whole
// writable memory of the process is searched for each marker, in UTF-16 and as bytes. Memory
// given back keeps its old bytes, so a text that was let go of without being overwritten is
// found as well as one still held.
#include "SectionSamples.h"
#include "WholeProgramFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/MonthList.h"
#include "budget/records/PaymentModes.h"
#include "budget/records/TransactionRows.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/OccurrenceQuery.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "platform/DateTime.h"
#include "records/StoreSearch.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "shell/window/StartupFlows.h"
#include "storage/DatabaseOpening.h"
#include "storage/PayloadCodec.h"
#include "storage/RecordFields.h"
#include "storage/Wipe.h"
#include "support/FreedTexts.h"
#include "support/Sanitizers.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <map>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#if KELVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace kv;
using namespace kvtest::samples;

namespace {

const QString kLockPassphrase = QStringLiteral("Seven quiet harbours at dusk");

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
int g_series = 0;

// A text no program text holds: a fixed prefix, the series, the section and the field.
void WriteMarker(int section, int field, char* out)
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
char16_t g_padding = u'p';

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

QString Marker(int section, int field)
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
std::vector<std::string> OfThisTest(const std::vector<std::string>& found)
{
    std::vector<std::string> own;
    for (const std::string& text : found) {
        if (text.size() >= 8 && text[7] == static_cast<char>('A' + g_series))
            own.push_back(text);
    }
    return own;
}

// The markers of one section among those of this test.
std::vector<std::string> OfSection(const std::vector<std::string>& found, int section)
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
void MarkTexts(const Table& table, R& record, int section, int& markers)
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

Marked AddMarkedMemo()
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

Marked AddMarkedTask()
{
    Marked m{TaskSectionCode};
    TaskRecord task;
    MarkTexts(TaskFields, task, m.code, m.markers);
    task.Private = true;
    EXPECT_EQ(SaveTask(Session().CurrentDatabase, task, Owner()).Message, 0);
    WipeFields(TaskFields, task);
    return m;
}

Marked AddMarkedConfidential()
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

Marked AddMarkedAppointment()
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

Marked AddMarkedContact()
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

class LockWipe : public kvtest::WholeProgramFixture {
protected:
    void StartProgram()
    {
        PrepareStart();
        auto& table = MainWindowSlots();
        table.VerifyPassphrase = [] { return true; };
        table.ShowModal = [](QDialog& dialog) {
            dialog.reject();
            return dialog.result();
        };
        // The first start offers the default database; Yes and a passphrase create and open it.
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {kLockPassphrase};
        ShowStarted();
    }

    // The window's first record shown as a user shows it: clicked in the list, which fills the
    // detail pane and the edit boxes, and hovered for its tool tip.
    static void ShowFirstRecord(QWidget* shown)
    {
        for (auto* list : shown->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model() || list->model()->rowCount() == 0)
                continue;
            const QModelIndex first = list->model()->index(0, 0);
            list->scrollTo(first);
            const QPoint at = list->visualRect(first).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            Settle();
            QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &hover);
            Settle();
        }
    }

    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

// What a section window showed of a private record goes with the window: the lock ends the
// window shown and opens the section anew, as a close ends it, and the new one shows only what
// may still be shown.
TEST_F(LockWipe, TheLockReplacesTheSectionWindowThatShowedPrivateRecords)
{
    g_series = 1;
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact};
    for (const auto& add : adds) {
        Session().ShowPrivate = true;
        window->HideShow();
        const Marked marked = add();
        SCOPED_TRACE(marked.code);
        SelectSection(marked.code);
        Settle();
        ASSERT_EQ(Session().CurrentSection, marked.code);
        const QPointer<QWidget> shown = window->CurrentSectionWindow();
        ASSERT_FALSE(shown.isNull());

        window->mnuViewShowPrivate_Click();
        Settle();
        EXPECT_FALSE(Session().ShowPrivate);
        EXPECT_TRUE(shown.isNull()) << "the window that showed the record is gone";
        EXPECT_EQ(Session().CurrentSection, marked.code);
        ASSERT_NE(window->CurrentSectionWindow(), nullptr);
        SelectSection(0);
        Settle();
    }
}

// Every record of every section read into the cache, as the search reads them, then the lock:
// no field of any record is left anywhere in memory, given back or not. A field the wipe misses
// stays in the memory the cache gave back.
TEST_F(LockWipe, TheLockWipesEveryFieldOfEveryCachedRecord)
{
    // The sanitizer's allocator and shadow memory are not what the search of memory reads; there
    // only the watch over what the lock gives back looks.
    constexpr bool kSearchMemory = !kSanitized;
    g_series = 2;
    // Memory given back stays where it was, on every thread's heap: a text freed without being
    // overwritten is still there to be found.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    std::optional<MemoryScan> scan;
    if (kSearchMemory)
        scan.emplace();
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact,
                                                       AddMarkedAppointment};
    std::vector<Marked> marked;
    Session().ShowPrivate = true;
    window->HideShow();
    for (const auto& add : adds)
        marked.push_back(add());
    for (const Marked& m : marked) {
        SectionModule* module = FindSectionModule(m.code);
        ASSERT_NE(module, nullptr);
        module->SearchRecords([](SearchCandidate& candidate) {
            WipeCandidate(candidate);
            return true;
        });
        if (!scan)
            continue;
        int held = 0;
        for (const int count : scan->Counts(m.code, m.markers))
            held += count > 0 ? 1 : 0;
        // After a search every section's cache holds every field: the whole records, or, for
        // the memos and the contacts, the texts the search looks in beside the lists' entries.
        EXPECT_EQ(held, m.markers) << "section " << m.code << ": the cache holds every field";
    }

    // What the lock lets go of is looked at as it goes: memory given back on the decrypting
    // threads is soon taken again, and a text freed unwiped there is gone before a search.
    std::optional<kvtest::FreedTextWatch> freed;
    if (kvtest::FreedTextWatch::Available())
        freed.emplace("zWpX");
    window->mnuViewShowPrivate_Click();
    Settle();
    if (freed) {
        EXPECT_EQ(OfThisTest(freed->Stop()), std::vector<std::string>())
            << "texts let go of unwiped";
    }
    ASSERT_FALSE(Session().ShowPrivate);
    for (const Marked& m : marked) {
        const std::vector<int> left = scan ? scan->Counts(m.code, m.markers) : std::vector<int>();
        for (std::size_t field = 0; field < left.size(); ++field)
            EXPECT_EQ(left[field], 0) << "section " << m.code << ", field " << field;
    }
}

// While private records are hidden, a section opened reads its rows, private ones included, to
// tell which it may show: what it read of those it leaves out is overwritten before it lets go.
TEST_F(LockWipe, ASectionOpenedAfterTheLockLetsGoOfNoPrivateTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    g_series = 3;
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    Session().ShowPrivate = true;
    window->HideShow();
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact,
                                                       AddMarkedAppointment};
    for (const auto& add : adds)
        add();
    window->mnuViewShowPrivate_Click();
    Settle();
    ASSERT_FALSE(Session().ShowPrivate);
    // The calendar shows the open tasks beside the days, so every section is opened once.
    for (const int section : {MemoSectionCode, TaskSectionCode, ConfidentialSectionCode,
                              ContactSectionCode, CalendarSectionCode}) {
        SCOPED_TRACE(section);
        kvtest::FreedTextWatch freed("zWpX");
        SelectSection(section);
        Settle();
        EXPECT_EQ(OfThisTest(freed.Stop()), std::vector<std::string>());
        SelectSection(0);
        Settle();
    }
}

// A section window that shows a private record (selected in its list, in its detail pane and
// edit boxes, in its tool tip) lets go of none of its texts unwiped at the lock: not what its
// controls held, not the copies Qt made of them for display, editing and layout, not what the
// window built to show them. The markers carry a character outside ASCII, so that saving them
// takes the ways that convert texts.
TEST_F(LockWipe, TheLockLetsGoOfNoTextOfTheRecordAWindowShowedUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    constexpr bool kHeldOnly = kSanitized;
    const MarkerSeries markers(4, u'\u00fc');
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    MemoryScan scan;
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact,
                                                       AddMarkedAppointment};
    for (const auto& add : adds) {
        Session().ShowPrivate = true;
        window->HideShow();
        const Marked marked = add();
        SCOPED_TRACE(marked.code);
        SelectSection(marked.code);
        Settle();
        QWidget* shown = window->CurrentSectionWindow();
        ASSERT_NE(shown, nullptr);
        ShowFirstRecord(shown);
        int held = 0;
        for (const int count : scan.Counts(marked.code, marked.markers))
            held += count > 0 ? 1 : 0;
        ASSERT_GT(held, 0) << "the record is read for the window";

        kvtest::FreedTextWatch freed("zWpX");
        window->mnuViewShowPrivate_Click();
        Settle();
        EXPECT_EQ(OfSection(freed.Stop(), marked.code), std::vector<std::string>());
        ASSERT_FALSE(Session().ShowPrivate);
        // Nothing holds a text of the record any more: not the caches, not the window's end,
        // not a share Qt kept of an entry it drew. Only the sanitizer tells a block held from
        // one given back, where Qt's relayouts while the record was shown may have left copies
        // that a later block happened not to cover.
        const std::vector<int> left =
            kHeldOnly ? scan.Counts(marked.code, marked.markers, true) : std::vector<int>();
        for (std::size_t field = 0; field < left.size(); ++field)
            EXPECT_EQ(left[field], 0) << "field " << field;
        SelectSection(0);
        Settle();
    }
}

namespace {

// Private transactions of today's month in the primary budget, every text marked; the
// description and the payee read like what a user types, the marker at their end. payMode: the
// pay mode id they carry.
Marked AddMarkedTransactions(int count, std::int16_t payMode = 0)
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

} // namespace

// The budget window stays open at the lock: it lists its month again without the private rows.
// Of the private rows it showed (listed, painted, selected, their whole texts in tool tips)
// nothing it or Qt kept for them stays held afterwards: not the rows, not the cells laid out for
// painting, not what the list's style or delegate kept of the cell drawn last, not the tool tip.
TEST_F(LockWipe, TheBudgetWindowHoldsNoTextOfThePrivateRowsItShowedAfterTheLock)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    constexpr bool kHeldOnly = kSanitized;
    const MarkerSeries markers(6, u'\u00df');
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    MemoryScan scan;
    Session().ShowPrivate = true;
    window->HideShow();
    // A public row stays listed: the list after the lock is painted with rows.
    {
        BudgetTransaction rent = InitTransaction(CurrentBudgetUser().Number, 0, Today());
        rent.Description = QStringLiteral("Miete Mai");
        rent.BizPartner = QStringLiteral("Hausverwaltung");
        rent.DCWB = TransactionKind::PublicDebit;
        rent.Amount = Currency{8000000};
        ASSERT_EQ(SaveTransaction(Session().CurrentDatabase, rent, PrimaryBudget), 0);
    }
    const Marked marked = AddMarkedTransactions(3);
    SelectSection(BudgetSectionCode);
    Settle();
    QWidget* shown = window->CurrentSectionWindow();
    ASSERT_NE(shown, nullptr);
    auto* list = shown->findChild<QTreeView*>(QStringLiteral("LV1"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 4);

    // Every row selected in turn, painted so, and its texts hovered: the cells are too narrow
    // for them, so the tips show them whole.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        for (const int column : {MonthColumn::Item, MonthColumn::BizPartner}) {
            const QModelIndex cell = list->model()->index(row, column);
            list->scrollTo(cell);
            const QPoint at = list->visualRect(cell).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            list->viewport()->repaint();
            Settle();
            QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &hover);
            Settle();
        }
    }
    ASSERT_TRUE(list->currentIndex().isValid());
    int held = 0;
    for (const int count : scan.Counts(marked.code, marked.markers))
        held += count > 0 ? 1 : 0;
    ASSERT_GT(held, 0) << "the rows are read for the window";

    kvtest::FreedTextWatch freed("zWpX");
    window->mnuViewShowPrivate_Click();
    Settle();
    EXPECT_EQ(OfSection(freed.Stop(), marked.code), std::vector<std::string>());
    ASSERT_FALSE(Session().ShowPrivate);
    ASSERT_EQ(window->CurrentSectionWindow(), shown) << "the budget window stays";
    EXPECT_EQ(list->model()->rowCount(), 1);
    list->viewport()->repaint();
    Settle();

    // The rows the list let go of are overwritten on a decrypt worker, which nobody waits for.
    const auto heldMarkers = [&] {
        int n = 0;
        for (const int count : scan.Counts(marked.code, marked.markers))
            n += count;
        return n;
    };
    const QDeadlineTimer bound(10000);
    while (kHeldOnly && heldMarkers() > 0 && !bound.hasExpired())
        QThread::msleep(20);
    const std::vector<int> left =
        kHeldOnly ? scan.Counts(marked.code, marked.markers, true) : std::vector<int>();
    for (std::size_t field = 0; field < left.size(); ++field)
        EXPECT_EQ(left[field], 0) << "field " << field;
    SelectSection(0);
    Settle();
}

namespace {

std::int32_t LastKeyOf(int section)
{
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT Max(fPK) FROM tt WHERE fSec=?"), dbOpenSnapshot, {DbValue(section)});
    return rs.Eof() ? 0 : static_cast<std::int32_t>(rs.Value(0).AsInteger());
}

// The texts of a record as the file holds them, read afresh.
QStringList StoredTexts(int section, std::int32_t key)
{
    Database& db = Session().CurrentDatabase;
    QStringList texts;
    const auto take = [&texts](std::vector<QString> read) {
        for (QString& text : read)
            texts << text;
    };
    switch (section) {
    case MemoSectionCode: {
        MemoRecord memo;
        if (LoadMemo(db, key, memo) == NoteLoad::Loaded)
            take(FieldTexts(MemoFields, memo));
        WipeFields(MemoFields, memo);
        break;
    }
    case TaskSectionCode: {
        TaskRecord task;
        if (LoadTask(db, key, task) == NoteLoad::Loaded)
            take(FieldTexts(TaskFields, task));
        WipeFields(TaskFields, task);
        break;
    }
    case ConfidentialSectionCode: {
        ConfidentialRecord record;
        if (LoadConfidential(db, key, record) == NoteLoad::Loaded)
            take(FieldTexts(ConfidentialFields, record));
        WipeFields(ConfidentialFields, record);
        break;
    }
    case CalendarSectionCode: {
        AppointmentRecord record;
        if (LoadAppointment(db, key, record) == AppointmentLoad::Loaded)
            take(FieldTexts(AppointmentFields, record));
        WipeAppointment(record);
        break;
    }
    case BudgetSectionCode: {
        BudgetTransaction transaction;
        if (LoadTransaction(db, key, transaction) == RecordLoad::Loaded)
            take(FieldTexts(TransactionFields, transaction));
        WipeTransaction(transaction);
        break;
    }
    case ContactSectionCode: {
        Contact contact;
        if (LoadContact(db, key, contact) == RecordLoad::Loaded) {
            texts << contact.FileAs;
            for (const QVariant& value : contact.Values)
                if (value.typeId() == QMetaType::QString)
                    texts << value.toString();
        }
        WipeContact(contact);
        break;
    }
    default:
        break;
    }
    return texts;
}

void WipeTexts(QStringList& texts)
{
    for (QString& text : texts)
        WipeString(text);
    texts.clear();
}

} // namespace

// While private records are hidden, the caches keep no text of a private record, though the
// sections read every row to tell which they may show; the check counts those rows as read; no
// way that writes a record takes one without its texts for the stored one; and shown again, the
// records read in full.
TEST_F(LockWipe, WhileHiddenTheCachesKeepNoPrivateTextAndNothingWritesOneBackEmpty)
{
    constexpr bool kSearchMemory = !kSanitized;
    g_series = 5;
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    Database& db = Session().CurrentDatabase;
    std::optional<MemoryScan> scan;
    if (kSearchMemory)
        scan.emplace();
    Session().ShowPrivate = true;
    window->HideShow();
    std::vector<Marked> marked;
    for (const auto& add : {AddMarkedMemo, AddMarkedTask, AddMarkedConfidential, AddMarkedContact,
                            AddMarkedAppointment})
        marked.push_back(add());
    constexpr std::int16_t kPrivatePayMode = 4;
    marked.push_back(AddMarkedTransactions(1, kPrivatePayMode));
    SelectSection(MemoSectionCode);
    Settle();

    window->mnuViewShowPrivate_Click();
    Settle();
    ASSERT_FALSE(Session().ShowPrivate);
    // Every section opened anew, and searched, reads all its rows, private ones too.
    for (const Marked& m : marked) {
        SelectSection(m.code);
        Settle();
        SectionModule* module = FindSectionModule(m.code);
        ASSERT_NE(module, nullptr);
        module->SearchRecords([](SearchCandidate& candidate) {
            WipeCandidate(candidate);
            return true;
        });
    }
    SelectSection(0);
    Settle();
    // A marker found is one the caches hold when it is gone once they are wiped.
    std::vector<std::pair<int, int>> found;
    for (const Marked& m : marked) {
        const std::vector<int> counts = scan ? scan->Counts(m.code, m.markers) : std::vector<int>();
        for (std::size_t field = 0; field < counts.size(); ++field)
            if (counts[field] > 0)
                found.emplace_back(m.code, static_cast<int>(field));
    }
    WipeRecordCache();
    std::map<int, std::vector<int>> afterWipe;
    for (const Marked& m : marked)
        if (scan)
            afterWipe[m.code] = scan->Counts(m.code, m.markers);
    for (const auto& [code, field] : found)
        EXPECT_GT(afterWipe[code][static_cast<std::size_t>(field)], 0)
            << "section " << code << ", field " << field << " was held by the record cache";

    EXPECT_EQ(CheckRecordPayloads(db), std::vector<UnreadableRows>());

    // The ways that write a record, taken while the private ones are hidden: each leaves the
    // texts of every private record as they were.
    std::map<int, std::int32_t> keys;
    std::map<int, QStringList> before;
    for (const Marked& m : marked) {
        keys[m.code] = LastKeyOf(m.code);
        before[m.code] = StoredTexts(m.code, keys[m.code]);
        ASSERT_FALSE(before[m.code].isEmpty()) << m.code;
        ASSERT_TRUE(
            std::any_of(before[m.code].cbegin(), before[m.code].cend(),
                        [&](const QString& text) { return text.endsWith(Marker(m.code, 0)); }))
            << m.code;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        std::function<void()> run;
    } paths[] = {
        {"a confidential record opened from its list and saved",
         [&] {
             ConfidentialRecord record;
             if (LoadCachedConfidential(db, 1, keys[ConfidentialSectionCode], record) ==
                 NoteLoad::Loaded)
                 SaveConfidential(db, record, Owner(), now);
             WipeConfidential(record);
         }},
        {"a memo gone to from a search hit and saved",
         [&] {
             std::optional<CachedRecord<MemoRecord>> row =
                 FindSearchHit(MemoCache(), db, keys[MemoSectionCode], MemoScope(-1));
             if (row) {
                 SaveMemo(db, row->Value, Owner(), now);
                 WipeMemo(row->Value);
             }
         }},
        {"a task completed",
         [&] {
             TaskRecord task;
             if (LoadTask(db, keys[TaskSectionCode], task) == NoteLoad::Loaded) {
                 task.Completed = true;
                 task.CompletionDate = QDate::currentDate();
                 SaveTask(db, task, Owner());
             }
             WipeTask(task);
         }},
        {"a task's priority changed",
         [&] {
             std::optional<CachedRecord<TaskRecord>> row = TaskCache().Find(keys[TaskSectionCode]);
             if (row) {
                 row->Value.Priority = 1;
                 SaveTask(db, row->Value, Owner());
                 WipeTask(row->Value);
             }
         }},
        {"an appointment shown as *** moved",
         [&] {
             AppointmentRecord shown;
             if (LoadAppointment(db, keys[CalendarSectionCode], shown) == AppointmentLoad::Loaded)
                 UpdateAppointmentTimes(db, keys[CalendarSectionCode], shown.Start + 30,
                                        shown.End + 30);
             WipeAppointment(shown);
             (void)QueryOccurrences(db, QDate::currentDate(), QDate::currentDate().addDays(1));
         }},
        {"the contacts' deleted categories taken off",
         [&] { RemoveDeletedCategories(db, Owner(), {}); }},
        {"every listed contact deleted", [&] { DeleteListedContacts(db, CategoryAllId, false); }},
        {"the budget's pay mode of a private transaction taken off",
         [&] { EXPECT_EQ(ClearPaymentModes(db, CurrentBudgetUser(), {kPrivatePayMode}), 1); }},
        {"the budget's month listed again with a public transaction saved",
         [&] {
             BudgetTransaction rent = InitTransaction(CurrentBudgetUser().Number, 0, Today());
             rent.Description = QStringLiteral("Miete");
             rent.DCWB = TransactionKind::PublicDebit;
             rent.Amount = Currency{500000};
             EXPECT_EQ(SaveTransaction(db, rent, PrimaryBudget), 0);
             WipeTransaction(rent);
             MonthQuery query;
             query.Budget = PrimaryBudget;
             query.ShownMonthDate = Today();
             MonthList month = QueryTransactions(db, query, nullptr);
             (void)month;
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        path.run();
        for (const Marked& m : marked) {
            QStringList after = StoredTexts(m.code, keys[m.code]);
            EXPECT_EQ(after, before[m.code]) << "section " << m.code;
            WipeTexts(after);
        }
    }

    // Shown again: every private record is read in full.
    window->mnuViewShowPrivate_Click();
    Settle();
    ASSERT_TRUE(Session().ShowPrivate);
    const auto cachedTexts = [&](int code) -> QStringList {
        QStringList texts;
        const auto take = [&texts](std::vector<QString> read) {
            for (QString& text : read)
                texts << text;
        };
        const std::int32_t key = keys[code];
        switch (code) {
        case MemoSectionCode:
            // The list keeps what it shows of a memo: the whole memo is read as the search
            // reads it.
            MemoCache().Sync(db, MemoScope(-1), Decoded::Whole);
            if (auto row = MemoCache().Find(key))
                take(FieldTexts(MemoFields, row->Value));
            break;
        case TaskSectionCode:
            if (auto row = FindSearchHit(TaskCache(), db, key, TaskScope(-1, true)))
                take(FieldTexts(TaskFields, row->Value));
            break;
        case ConfidentialSectionCode:
            if (auto row = FindSearchHit(ConfidentialCache(), db, key, RecordScope()))
                take(FieldTexts(ConfidentialFields, row->Value));
            break;
        case CalendarSectionCode:
            (void)QueryOccurrences(db, QDate::currentDate(), QDate::currentDate().addDays(1));
            if (auto row = AppointmentCache().Find(key))
                take(FieldTexts(AppointmentFields, row->Value));
            break;
        case BudgetSectionCode:
            BudgetCache().Sync(db, BudgetScope(-1));
            if (auto row = BudgetCache().Find(key))
                take(FieldTexts(TransactionFields, row->Value));
            break;
        case ContactSectionCode:
            for (const ContactListRow& row : ListContacts(db, CategoryAllId, true))
                if (row.Key == key)
                    texts << row.FileAs;
            break;
        default:
            break;
        }
        return texts;
    };
    for (const Marked& m : marked) {
        SCOPED_TRACE(m.code);
        QStringList cached = cachedTexts(m.code);
        if (m.code == ContactSectionCode)
            EXPECT_EQ(cached, QStringList{Marker(m.code, m.markers - 1)});
        else
            EXPECT_EQ(cached, before[m.code]);
        WipeTexts(cached);
        WipeTexts(before[m.code]);
    }
}

// The time-out with a private record's editor open, nothing changed in it: the editor goes with
// the rest, and while the time-out's message is up no text of the record is held anywhere: not
// by the editor's boxes, not by the window that opened it, not by the caches.
TEST_F(LockWipe, WhileTheTimeOutsMessageIsUpNoTextOfThePrivateRecordAnEditorShowedIsHeld)
{
    if (!kSanitized)
        GTEST_SKIP() << "only the sanitizer tells memory held from memory given back";
    const MarkerSeries markers(7, u'\u0151');
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    MemoryScan scan;
    struct Case {
        std::function<Marked()> add;
        const char* edit;
    };
    const Case cases[] = {{AddMarkedMemo, "mnuMemoEdit"}, {AddMarkedTask, "mnuTodoEdit"}};
    for (const Case& c : cases) {
        Session().ShowPrivate = true;
        window->HideShow();
        const Marked marked = c.add();
        SCOPED_TRACE(marked.code);
        SelectSection(marked.code);
        Settle();
        ShowFirstRecord(window->CurrentSectionWindow());

        // From the tick on, until the message is up: what is let go of must be overwritten, and
        // nothing may be held any more.
        std::unique_ptr<kvtest::FreedTextWatch> watch;
        std::vector<std::string> freed;
        std::vector<int> heldAtMessage;
        UiHooks().ShowMessage = [&](const QString&) {
            if (watch)
                freed = OfSection(watch->Stop(), marked.code);
            const std::vector<int> counts = scan.Counts(marked.code, marked.markers, true);
            heldAtMessage.insert(heldAtMessage.end(), counts.begin(), counts.end());
        };
        bool editorShown = false;
        MainWindowSlots().ShowModal = [&](QDialog& dialog) {
            QTimer::singleShot(0, &dialog, [&] {
                editorShown = dialog.isVisible();
                Session().UserSettings.IdleMinutes = 1;
                Session().UserSettings.IdleAction = 0;
                ShellState().IdleResetFlag = false;
                ShellState().LastActivityTick = SteadyMilliseconds() - 120000;
                watch = std::make_unique<kvtest::FreedTextWatch>("zWpX");
                window->Idle()->timerTimeout_Timer();
            });
            return dialog.exec();
        };
        window->findChild<QAction*>(QLatin1String(c.edit))->trigger();
        // The editor went as Cancel; the action follows once the window's code went on.
        window->Idle()->timerTimeout_Timer();
        watch.reset();
        Session().UserSettings.IdleMinutes = 0;
        EXPECT_TRUE(editorShown);
        EXPECT_FALSE(Session().ShowPrivate);
        EXPECT_EQ(freed, std::vector<std::string>()) << "let go of unwiped";
        ASSERT_EQ(heldAtMessage.size(), static_cast<std::size_t>(marked.markers))
            << "the message came once";
        EXPECT_EQ(heldAtMessage, std::vector<int>(heldAtMessage.size(), 0));
        UiHooks() = DefaultUiHooks();
        Settle();
        SelectSection(0);
        Settle();
    }
}
