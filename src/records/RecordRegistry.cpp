#include "records/RecordRegistry.h"

#include "platform/Dao.h"
#include "platform/LargeBuffer.h"
#include "records/FillPipeline.h"
#include "storage/FieldCodec.h"
#include "storage/SectionHooks.h"
#include "storage/Wipe.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace kv {

namespace detail {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<RecordStoreBase>> stores;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

RecordStoreBase& AddRecordStore(std::unique_ptr<RecordStoreBase> store)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& known : registry.stores)
        if (known->Section() == store->Section())
            qFatal("record cache: a second store for section %d", store->Section());
    if (registry.stores.empty()) {
        RegisterSectionCacheWipe("record cache", &WipeRecordCache);
        InstallRecordCheck(&CheckRecordPayloads);
    }
    registry.stores.push_back(std::move(store));
    return *registry.stores.back();
}

} // namespace detail

void WipeRecordCache()
{
    detail::Registry& registry = detail::TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& store : registry.stores)
        store->Wipe();
}

namespace {

// Nearly all of a value's decrypt is the setup of its key, and a file holds far more values than
// there are keys (65,536): the deep check decrypts the values of one key together, so that each
// key is set up once for all of them. For that it holds the rows it has read, with their payloads
// as the file stores them (encrypted, so nothing to wipe), up to about this much; past it, what
// is held is checked on the workers while the next rows are read.
constexpr std::size_t kCheckWindowBytes = std::size_t{64} << 20;
// Values decrypted by one task on a worker.
constexpr std::size_t kCheckRun = 256;

using Stores = std::vector<const detail::RecordStoreBase*>;

// The page cache of the check's read, in KiB: enough for the table's current page and the
// overflow pages of a long memo.
constexpr int kCheckPageCacheKiB = 512;

// Payloads are kept in pieces of about this size.
constexpr std::size_t kCheckPieceBytes = std::size_t{1} << 20;

struct CheckRow {
    std::string_view Payload;
    std::int32_t Key = 0;
    ClearValues Columns{};
    std::uint16_t KeyIndex = 0;
    std::uint8_t Store = 0;
};

// What a window holds goes back to the system with it (platform/LargeBuffer.h): kept by the
// heap, the tens of megabytes a check of a large file held stayed with the program after it.
struct CheckWindow {
    // The payloads one after another; a piece never moves, so the rows' views stay where they
    // point.
    std::vector<MappedBytes> Pieces;
    std::size_t PieceUsed = 0;
    std::vector<CheckRow, MappedAllocator<CheckRow>> Rows;
    std::size_t Held = 0;
    std::string_view Keep(std::string_view payload)
    {
        if (Pieces.empty() || Pieces.back().Size() - PieceUsed < payload.size()) {
            Pieces.emplace_back(std::max(kCheckPieceBytes, payload.size()));
            PieceUsed = 0;
        }
        char* at = Pieces.back().Data() + PieceUsed;
        if (!payload.empty())
            std::memcpy(at, payload.data(), payload.size());
        PieceUsed += payload.size();
        Held += payload.size() + sizeof(CheckRow);
        return std::string_view(at, payload.size());
    }
};

// The keys of the rows that did not read, store by store.
struct Unread {
    std::mutex Lock;
    std::vector<std::vector<std::int32_t>> Keys;
};

// Decrypts and decodes every row of the window on the decrypt workers, the rows of a key index
// next to each other.
void CheckWindowRows(const CheckWindow& window, const Stores& stores, Unread& unread)
{
    const std::size_t n = window.Rows.size();
    // A counting sort by key index: two passes over the rows, where a comparison sort of a
    // million rows would keep the workers waiting.
    std::vector<std::size_t, MappedAllocator<std::size_t>> start(std::size_t{1} << 16 | 1, 0);
    for (const CheckRow& row : window.Rows)
        ++start[std::size_t{row.KeyIndex} + 1];
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<std::size_t, MappedAllocator<std::size_t>> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[start[window.Rows[i].KeyIndex]++] = i;
    const std::size_t runs = (n + kCheckRun - 1) / kCheckRun;
    ForEachOnDecryptPool(
        runs,
        [&](std::size_t run) {
            const std::size_t begin = run * kCheckRun;
            const std::size_t end = std::min(n, begin + kCheckRun);
            std::vector<StoredField> values;
            values.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const CheckRow& row = window.Rows[order[i]];
                values.push_back({row.Key, row.Payload});
            }
            std::vector<ByteString> plain = FieldCodecBatch(FieldMode::DecryptBound, values);
            std::vector<const CheckRow*> failed;
            for (std::size_t i = begin; i < end; ++i) {
                const CheckRow& row = window.Rows[order[i]];
                ByteString& clear = plain[i - begin];
                const bool reads = !clear.empty() &&
                                   stores[row.Store]->PayloadDecodes(row.Key, row.Columns, clear);
                WipeString(clear);
                if (!reads)
                    failed.push_back(&row);
            }
            if (failed.empty())
                return;
            const std::lock_guard guard(unread.Lock);
            for (const CheckRow* row : failed)
                unread.Keys[row->Store].push_back(row->Key);
        },
        1);
}

// The window being checked while the next one is read.
class WindowCheck {
public:
    WindowCheck(const Stores& stores, Unread& unread) : stores_(stores), unread_(unread) {}
    ~WindowCheck()
    {
        if (thread_.joinable())
            thread_.join();
    }
    WindowCheck(const WindowCheck&) = delete;
    WindowCheck& operator=(const WindowCheck&) = delete;

    // Waits for the window before, then checks this one beside the caller; without a thread to
    // spare, the caller checks it.
    void Start(CheckWindow window)
    {
        Wait();
        window_ = std::move(window);
        try {
            thread_ = std::thread([this] {
                try {
                    CheckWindowRows(window_, stores_, unread_);
                } catch (...) {
                    failure_ = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            CheckWindowRows(window_, stores_, unread_);
        }
    }
    // Waits for the window being checked; what it threw passes.
    void Wait()
    {
        if (thread_.joinable())
            thread_.join();
        window_ = CheckWindow();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    const Stores& stores_;
    Unread& unread_;
    CheckWindow window_;
    std::thread thread_;
    std::exception_ptr failure_;
};

} // namespace

namespace detail {

std::vector<UnreadableRows> CheckRecordPayloadsInWindows(Database& db, std::size_t windowBytes)
{
    std::vector<UnreadableRows> found;
    if (!MasterKeyLoaded())
        return found;
    Stores stores;
    {
        detail::Registry& registry = detail::TheRegistry();
        std::lock_guard guard(registry.lock);
        for (const auto& store : registry.stores)
            stores.push_back(store.get());
    }
    std::sort(stores.begin(), stores.end(),
              [](const auto* a, const auto* b) { return a->Section() < b->Section(); });
    Unread unread;
    unread.Keys.resize(stores.size());
    // One walk of the table in its own order reads every section at once: walked section by
    // section through the index of sections, every row costs a seek of its own, and the read
    // took several times as long. It reads every clear column any section decodes with.
    constexpr int kClearColumnCount = static_cast<int>(ClearColumn::fG1) + 1; // the last one
    QString sql = QStringLiteral("SELECT fPK, fSec");
    for (int c = 0; c < kClearColumnCount; ++c)
        sql += QStringLiteral(", ") + ClearColumnName(static_cast<ClearColumn>(c));
    sql += QStringLiteral(", fEtx FROM tt");
    constexpr int kPayloadColumn = 2 + kClearColumnCount;
    std::array<int, 256> storeOf;
    storeOf.fill(-1);
    for (std::size_t s = 0; s < stores.size(); ++s)
        storeOf[stores[s]->Section()] = static_cast<int>(s);
    {
        // Every page is read once: the connection's cache of the usual size would only fill
        // with pages read no more, and the thread that read them would keep their memory.
        // The size is set back when the check ends, however it ends.
        struct SmallPageCache {
            Database& db;
            int kept;
            explicit SmallPageCache(Database& d) : db(d), kept(d.PageCacheKiB())
            {
                db.SetPageCacheKiB(kCheckPageCacheKiB);
            }
            ~SmallPageCache()
            {
                try {
                    db.SetPageCacheKiB(kept);
                } catch (const DaoError&) {
                }
            }
        } smallCache(db);
        WindowCheck checking(stores, unread);
        CheckWindow window;
        RowStream rs = db.OpenRowStream(sql, {});
        while (rs.Next()) {
            if (rs.IsNull(1))
                continue;
            const std::int64_t section = rs.Integer(1);
            if (section < 0 || section > 255 || storeOf[static_cast<std::size_t>(section)] < 0)
                continue;
            const int s = storeOf[static_cast<std::size_t>(section)];
            const std::string_view payload = rs.Bytes(kPayloadColumn);
            CheckRow row;
            row.Payload = window.Keep(payload);
            row.Key = static_cast<std::int32_t>(rs.Integer(0));
            const std::vector<ClearColumn>& columns =
                stores[static_cast<std::size_t>(s)]->ClearColumns();
            for (std::size_t c = 0; c < columns.size(); ++c)
                row.Columns[c] =
                    static_cast<std::int32_t>(rs.Integer(2 + static_cast<int>(columns[c])));
            if (payload.size() >= 2)
                row.KeyIndex =
                    static_cast<std::uint16_t>(static_cast<unsigned char>(payload[0]) << 8 |
                                               static_cast<unsigned char>(payload[1]));
            row.Store = static_cast<std::uint8_t>(s);
            window.Rows.push_back(row);
            if (window.Held >= windowBytes)
                checking.Start(std::exchange(window, CheckWindow()));
        }
        rs = RowStream();
        checking.Wait();
        CheckWindowRows(window, stores, unread);
    }
    for (std::size_t s = 0; s < stores.size(); ++s) {
        if (unread.Keys[s].empty())
            continue;
        if (const std::size_t count = stores[s]->CountDamaged(db, unread.Keys[s]))
            found.push_back({stores[s]->Section(), count});
    }
    return found;
}

} // namespace detail

std::vector<UnreadableRows> CheckRecordPayloads(Database& db)
{
    return detail::CheckRecordPayloadsInWindows(db, kCheckWindowBytes);
}

} // namespace kv
