#include "platform/DaoRecordset.h"

#include "platform/JetSql.h"
#include "platform/LargeBuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kv::dao {
namespace {

// Rows are kept packed, one string per row: a kind byte per value, then 8 bytes for a number,
// or a 4-byte length and the bytes.
//
// The values of one row of a statement, each asked of SQLite once: every call takes the
// connection's mutex, and a row is measured before it is copied.
class RowValues {
public:
    // Reads the values of columns first.. of the statement's current row; returns the bytes
    // they take packed.
    std::size_t Read(sqlite3_stmt* stmt, int first)
    {
        const int n = sqlite3_column_count(stmt);
        values_.resize(static_cast<std::size_t>(std::max(0, n - first)));
        std::size_t size = 0;
        for (int i = first; i < n; ++i) {
            Value& v = values_[static_cast<std::size_t>(i - first)];
            v.type = sqlite3_column_type(stmt, i);
            switch (v.type) {
            case SQLITE_INTEGER:
                v.integer = sqlite3_column_int64(stmt, i);
                size += 9;
                break;
            case SQLITE_FLOAT:
                v.real = sqlite3_column_double(stmt, i);
                size += 9;
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                // The blob first: asking for the blob of a text value keeps it as it is.
                v.bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                v.size = static_cast<std::uint32_t>(sqlite3_column_bytes(stmt, i));
                size += 5 + v.size;
                break;
            default:
                size += 1;
            }
        }
        return size;
    }

    // Writes the values read last to out, which has room for the size Read returned; returns
    // the end of what it wrote.
    char* Pack(char* out) const
    {
        for (const Value& v : values_) {
            switch (v.type) {
            case SQLITE_INTEGER:
                *out++ = static_cast<char>(DbValue::Kind::Integer);
                std::memcpy(out, &v.integer, sizeof v.integer);
                out += sizeof v.integer;
                break;
            case SQLITE_FLOAT:
                *out++ = static_cast<char>(DbValue::Kind::Double);
                std::memcpy(out, &v.real, sizeof v.real);
                out += sizeof v.real;
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                *out++ = static_cast<char>(DbValue::Kind::Bytes);
                std::memcpy(out, &v.size, sizeof v.size);
                out += sizeof v.size;
                if (v.size)
                    std::memcpy(out, v.bytes, v.size);
                out += v.size;
                break;
            default:
                *out++ = static_cast<char>(DbValue::Kind::Null);
            }
        }
        return out;
    }

private:
    struct Value {
        int type = SQLITE_NULL;
        std::int64_t integer = 0;
        double real = 0;
        const char* bytes = nullptr;
        std::uint32_t size = 0;
    };
    std::vector<Value> values_;
};

// Appends the values of columns first.. of the statement's current row to out.
void PackColumns(sqlite3_stmt* stmt, int first, std::string& out)
{
    // Kept from call to call: a save reads its one row through here, and the list of values
    // was an allocation of its own each time.
    thread_local RowValues values;
    const std::size_t at = out.size();
    out.resize(at + values.Read(stmt, first));
    values.Pack(out.data() + at);
}

std::size_t PackedSize(std::string_view in, std::size_t at)
{
    switch (static_cast<DbValue::Kind>(in[at])) {
    case DbValue::Kind::Integer:
    case DbValue::Kind::Double:
        return 9;
    case DbValue::Kind::Bytes: {
        std::uint32_t n;
        std::memcpy(&n, in.data() + at + 1, sizeof n);
        return 5 + n;
    }
    default:
        return 1;
    }
}

// Puts an owned statement back to its unused state at scope end.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// Rows read ahead by a sequential move.
constexpr int kReadAhead = 32;
// Copied rows are kept in chunks that double from the first size up to the last, so that the
// many recordsets of a row or two cost no large allocation and a whole section few of them.
// The large chunks are fresh memory, whose every small page stops the copy for a fault: a
// whole section took longer to fault in than to read. They ask for large pages, which the last
// size holds several of.
constexpr std::size_t kFirstChunkSize = 1 << 14;
constexpr std::size_t kChunkSize = std::size_t{8} << 20;
constexpr std::size_t kLargePagesFrom = std::size_t{4} << 20;
// A dynaset keeps the rows it reads with its ids up to this many bytes.
constexpr std::size_t kKeptRowBytes = std::size_t{16} << 20;

// Large chunks that copies let go of, kept up to a bound for the next copies: a list opened
// again and again copies its rows into memory already faulted in, where fresh memory cost more
// in faults than the copy itself. Copies on any thread share them.
class ChunkPool {
public:
    static constexpr std::size_t kFrom = std::size_t{1} << 20;

    static ChunkPool& Get()
    {
        // Never destroyed: recordsets may close after static destructors ran.
        static auto* pool = new ChunkPool;
        return *pool;
    }
    std::unique_ptr<char[]> Take(std::size_t size)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->first != size)
                continue;
            std::unique_ptr<char[]> chunk = std::move(it->second);
            free_.erase(it);
            kept_ -= size;
            return chunk;
        }
        return nullptr;
    }
    void Give(std::unique_ptr<char[]> chunk, std::size_t size)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (kept_ + size > kKeptBytes)
            return;
        free_.emplace_back(size, std::move(chunk));
        kept_ += size;
    }

private:
    static constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
    std::mutex lock_;
    std::vector<std::pair<std::size_t, std::unique_ptr<char[]>>> free_;
    std::size_t kept_ = 0;
};

DbValue Unpack(std::string_view in, std::size_t& at)
{
    const auto kind = static_cast<DbValue::Kind>(in[at++]);
    switch (kind) {
    case DbValue::Kind::Null:
        return DbValue();
    case DbValue::Kind::Integer: {
        std::int64_t n;
        std::memcpy(&n, in.data() + at, sizeof n);
        at += sizeof n;
        return DbValue(n);
    }
    case DbValue::Kind::Double: {
        double d;
        std::memcpy(&d, in.data() + at, sizeof d);
        at += sizeof d;
        return DbValue(d);
    }
    case DbValue::Kind::Bytes: {
        std::uint32_t n;
        std::memcpy(&n, in.data() + at, sizeof n);
        at += sizeof n;
        DbValue v(ByteString(in.substr(at, n)));
        at += n;
        return v;
    }
    }
    return DbValue();
}

bool IsNameToken(const jet::Token& t)
{
    return t.kind == jet::Token::Name || t.kind == jet::Token::QuotedName;
}

} // namespace

std::unique_ptr<RecordsetImpl> RecordsetImpl::Open(std::shared_ptr<Connection> conn,
                                                   bool readOnlyHandle, const QString& source,
                                                   int type, const DbParams& params)
{
    if (type != dbOpenDynaset && type != dbOpenSnapshot)
        throw DaoError(DaoErr::InvalidOperation, QStringLiteral("recordset type %1").arg(type));
    jet::Tokens tokens = jet::Tokenize(source);
    jet::StripTail(tokens);
    if (tokens.empty())
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("empty source"));

    std::unique_ptr<RecordsetImpl> rs(new RecordsetImpl);
    rs->conn_ = std::move(conn);
    Connection& c = *rs->conn_;

    std::optional<jet::SimpleSelect> query;
    if (tokens.size() == 1 && IsNameToken(tokens[0]))
        query = jet::SimpleSelect{tokens[0].text, {}, {}, {}};
    else
        query = jet::ParseSimpleSelect(tokens);

    if (!query) {
        if (!jet::IsWord(tokens[0], "SELECT"))
            throw DaoError(DaoErr::SyntaxError, source);
        rs->mode_ = Mode::Copied;
        rs->Materialize(jet::Translate(tokens), params, false);
    } else {
        rs->table_ = c.Schema(query->table);
        const TableSchema& table = *rs->table_;
        if (query->columns.empty()) {
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                rs->columnOfTable_.push_back(static_cast<int>(i));
        } else {
            for (const QString& name : query->columns) {
                const int k = table.Find(name);
                if (k < 0)
                    throw DaoError(DaoErr::TooFewParameters, name);
                rs->columnOfTable_.push_back(k);
            }
        }
        std::string columns = query->columns.empty() ? table.columnsSql : std::string();
        rs->names_.reserve(rs->columnOfTable_.size());
        rs->types_.reserve(rs->columnOfTable_.size());
        for (int k : rs->columnOfTable_) {
            const ColumnInfo& col = table.columns[static_cast<std::size_t>(k)];
            rs->names_.push_back(col.name);
            rs->types_.push_back(col.type);
            if (!query->columns.empty())
                columns += (columns.empty() ? "" : ", ") +
                           table.quotedColumns[static_cast<std::size_t>(k)];
        }
        const int wanted = jet::CountParams(query->where) + jet::CountParams(query->orderBy);
        if (wanted != static_cast<int>(params.size()))
            throw DaoError(
                DaoErr::TooFewParameters,
                QStringLiteral("%1 values expected, %2 given").arg(wanted).arg(params.size()));
        rs->params_ = params;
        if (!query->where.empty())
            rs->where_ = jet::Translate(query->where);
        rs->rowidOrder_ = query->orderBy.empty();
        rs->order_ = rs->rowidOrder_ ? "ORDER BY rowid"
                                     : "ORDER BY " + jet::Translate(query->orderBy) + ", rowid";
        const std::string from = " FROM " + table.quotedName;
        const std::string where = rs->where_.empty() ? "" : " WHERE " + rs->where_;
        rs->columnsSql_ = std::move(columns);
        const std::string& columnsSql = rs->columnsSql_;

        if (type == dbOpenSnapshot) {
            rs->mode_ = Mode::Copied;
            rs->Materialize("SELECT rowid, " + columnsSql + from + where + " " + rs->order_, params,
                            true);
        } else {
            rs->mode_ = Mode::Keyset;
            rs->updatable_ = !readOnlyHandle && !c.readOnly();
            if (rs->rowidOrder_) {
                Statement first =
                    c.Prepare("SELECT rowid" + from + where + " " + rs->order_ + " LIMIT 1");
                first.BindAll(params);
                if (first.Step()) {
                    rs->lazyRowid_ = first.Column(0).integer();
                    rs->bof_ = rs->eof_ = false;
                } else {
                    rs->loaded_ = true;
                }
            } else {
                rs->LoadKeys(true);
                rs->loaded_ = true;
            }
            if (!rs->loaded_) {
                rs->ReadCurrent();
                return rs;
            }
        }
    }
    if (rs->Count() > 0)
        rs->SetCurrent(0);
    return rs;
}

RecordsetImpl::~RecordsetImpl()
{
    DropKeptRows();
    Discard();
    fetchOne_.reset();
    sqlite3_finalize(fetchMany_);
}

void RecordsetImpl::Materialize(const std::string& sql, const DbParams& params, bool withRowids)
{
    Statement stmt = conn_->Prepare(sql);
    stmt.BindAll(params);
    const int first = withRowids ? 1 : 0;
    const int columns = stmt.ColumnCount();
    if (!withRowids) {
        for (int i = 0; i < columns; ++i) {
            const char* decl = sqlite3_column_decltype(stmt.get(), i);
            names_.push_back(QString::fromUtf8(sqlite3_column_name(stmt.get(), i)));
            types_.push_back(
                decl ? TypeFromDdlName(
                           QString::fromUtf8(decl).section(QLatin1Char('('), 0, 0).trimmed())
                     : 0);
        }
    }
    RowValues values;
    while (stmt.Step()) {
        if (withRowids)
            rowids_.push_back(sqlite3_column_int64(stmt.get(), 0));
        KeepRow(values, values.Read(stmt.get(), first));
    }
}

template <class Values> void RecordsetImpl::KeepRow(const Values& values, std::size_t size)
{
    // Rows go into chunks that are never moved once filled.
    if (chunks_.empty() || chunks_.back().size + size > chunks_.back().capacity) {
        const std::size_t next =
            chunks_.empty() ? kFirstChunkSize : std::min(kChunkSize, 2 * chunks_.back().capacity);
        Chunk& fresh = chunks_.emplace_back();
        fresh.capacity = std::max(next, size);
        if (fresh.capacity >= ChunkPool::kFrom)
            fresh.data = ChunkPool::Get().Take(fresh.capacity);
        if (!fresh.data) {
            // Left uninitialised: every byte is written before it is read.
            fresh.data.reset(new char[fresh.capacity]);
            if (fresh.capacity >= kLargePagesFrom)
                AdviseLargePages(fresh.data.get(), fresh.capacity);
        }
    }
    Chunk& chunk = chunks_.back();
    char* const at = chunk.data.get() + chunk.size;
    values.Pack(at);
    chunk.size += size;
    rowAt_.push_back(std::string_view(at, size));
    keptBytes_ += size;
}

void RecordsetImpl::LoadKeys(bool withRows)
{
    keys_.clear();
    DropKeptRows();
    const std::string from =
        " FROM " + table_->quotedName + (where_.empty() ? "" : " WHERE " + where_) + " " + order_;
    // The rows come with their ids, so that moving through them reads nothing more, as long as
    // they are few enough to keep and nothing is written meanwhile. Past that the ids alone are
    // read again, which may take an index without its table.
    if (withRows) {
        Statement stmt = conn_->Prepare("SELECT rowid, " + columnsSql_ + from);
        stmt.BindAll(params_);
        RowValues values;
        while (keptBytes_ <= kKeptRowBytes && stmt.Step()) {
            keys_.push_back(sqlite3_column_int64(stmt.get(), 0));
            rowids_.push_back(keys_.back());
            KeepRow(values, values.Read(stmt.get(), 1));
        }
        keptVersion_ = conn_->DataVersion();
        if (keptBytes_ <= kKeptRowBytes) {
            gone_.assign(keys_.size(), 0);
            positionsValid_ = false;
            return;
        }
    }
    keys_.clear();
    Statement stmt = conn_->Prepare("SELECT rowid" + from);
    stmt.BindAll(params_);
    while (stmt.Step())
        keys_.push_back(stmt.Column(0).integer());
    // Another connection may have written between the two reads.
    if (keys_.size() < rowids_.size() || !std::equal(rowids_.begin(), rowids_.end(), keys_.begin()))
        DropKeptRows();
    gone_.assign(keys_.size(), 0);
    positionsValid_ = false;
}

void RecordsetImpl::DropKeptRows()
{
    for (Chunk& chunk : chunks_)
        if (chunk.capacity >= ChunkPool::kFrom)
            ChunkPool::Get().Give(std::move(chunk.data), chunk.capacity);
    chunks_.clear();
    rowAt_.clear();
    rowids_.clear();
    keptBytes_ = 0;
}

std::optional<std::string_view> RecordsetImpl::KeptRow(std::size_t pos)
{
    if (pos >= rowids_.size() || rowids_[pos] != keys_[pos])
        return std::nullopt;
    if (keptVersion_ != conn_->DataVersion()) {
        DropKeptRows();
        return std::nullopt;
    }
    return rowAt_[pos];
}

void RecordsetImpl::EnsureLoaded()
{
    if (mode_ != Mode::Keyset || loaded_)
        return;
    // Only a row-id ordered recordset is read lazily, so its ids are sorted.
    LoadKeys(false);
    for (std::int64_t id : addedBeforeLoad_) {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), id);
        if (it == keys_.end() || *it != id) {
            gone_.insert(gone_.begin() + (it - keys_.begin()), 0);
            keys_.insert(it, id);
        }
    }
    addedBeforeLoad_.clear();
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), lazyRowid_);
    const auto idx = it - keys_.begin();
    if (it == keys_.end() || *it != lazyRowid_) {
        // The current row is gone: keep its place so that moving goes on from there.
        keys_.insert(it, lazyRowid_);
        gone_.insert(gone_.begin() + idx, 1);
    } else if (lazyGone_) {
        gone_[static_cast<std::size_t>(idx)] = 1;
    }
    pos_ = idx;
    loaded_ = true;
    positionsValid_ = false;
}

std::optional<std::size_t> RecordsetImpl::PositionOf(std::int64_t rowid)
{
    if (mode_ == Mode::Keyset && rowidOrder_) {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), rowid);
        if (it == keys_.end() || *it != rowid)
            return std::nullopt;
        return static_cast<std::size_t>(it - keys_.begin());
    }
    const std::vector<std::int64_t>& ids = mode_ == Mode::Keyset ? keys_ : rowids_;
    if (!positionsValid_) {
        positions_.clear();
        positions_.reserve(ids.size());
        // The first position of an id wins, as in recordset order.
        for (std::size_t i = ids.size(); i-- > 0;)
            positions_[ids[i]] = i;
        positionsValid_ = true;
    }
    const auto it = positions_.find(rowid);
    if (it == positions_.end())
        return std::nullopt;
    return it->second;
}

std::int64_t RecordsetImpl::CurrentRowid() const
{
    if (mode_ == Mode::Keyset)
        return loaded_ ? keys_[static_cast<std::size_t>(pos_)] : lazyRowid_;
    return rowids_.empty() ? 0 : rowids_[static_cast<std::size_t>(pos_)];
}

bool RecordsetImpl::CurrentGone() const
{
    if (mode_ != Mode::Keyset)
        return false;
    return loaded_ ? gone_[static_cast<std::size_t>(pos_)] != 0 : lazyGone_;
}

void RecordsetImpl::SetCurrent(std::ptrdiff_t pos, int direction)
{
    pos_ = pos;
    bof_ = eof_ = false;
    ReadCurrent(direction);
}

void RecordsetImpl::ForgetRow()
{
    row_ = {};
    offsets_.clear();
    currentMissing_ = false;
    rowPending_ = false;
    rowFromFind_ = false;
}

void RecordsetImpl::ReadCurrent(int direction)
{
    ForgetRow();
    if (mode_ == Mode::Copied) {
        row_ = rowAt_[static_cast<std::size_t>(pos_)];
    } else if (CurrentGone()) {
        return;
    } else if (const auto kept = loaded_ ? KeptRow(static_cast<std::size_t>(pos_))
                                         : std::optional<std::string_view>()) {
        row_ = *kept;
    } else if (loaded_ && direction != 0) {
        const std::int64_t rowid = CurrentRowid();
        auto it = prefetched_.find(rowid);
        if (it == prefetched_.end() || prefetchVersion_ != conn_->DataVersion()) {
            Prefetch(pos_, direction);
            it = prefetched_.find(rowid);
        }
        if (it == prefetched_.end()) {
            currentMissing_ = true;
            return;
        }
        row_ = it->second;
    } else {
        // Read when it is first looked at: the row a recordset opens on to add one, or the row
        // a save has just written, is mostly never read again.
        rowPending_ = true;
        return;
    }
    offsets_.clear();
}

void RecordsetImpl::ReadPending()
{
    rowPending_ = false;
    rowFromFind_ = false;
    if (!fetchOne_)
        fetchOne_.emplace(conn_->Prepare("SELECT " + columnsSql_ + " FROM " + table_->quotedName +
                                         " WHERE rowid=?"));
    sqlite3_stmt* const fetchOne = fetchOne_->get();
    ResetOnExit reset{fetchOne};
    sqlite3_bind_int64(fetchOne, 1, CurrentRowid());
    const int rc = sqlite3_step(fetchOne);
    if (rc == SQLITE_DONE) {
        currentMissing_ = true;
        return;
    }
    if (rc != SQLITE_ROW)
        conn_->Throw(rc);
    fetched_.clear();
    PackColumns(fetchOne, 0, fetched_);
    row_ = fetched_;
    offsets_.clear();
}

std::size_t RecordsetImpl::OffsetOf(std::size_t i) const
{
    // Found as far as asked only: a list mostly reads a column or two of a wide row.
    while (offsets_.size() <= i) {
        const std::size_t at =
            offsets_.empty() ? 0 : offsets_.back() + PackedSize(row_, offsets_.back());
        offsets_.push_back(static_cast<std::uint32_t>(at));
    }
    return offsets_[i];
}

void RecordsetImpl::Prefetch(std::ptrdiff_t from, int direction)
{
    if (!fetchMany_) {
        std::string marks;
        for (int k = 0; k < kReadAhead; ++k)
            marks += k ? ",?" : "?";
        fetchMany_ = conn_->PrepareOwned("SELECT rowid, " + columnsSql_ + " FROM " +
                                         table_->quotedName + " WHERE rowid IN (" + marks + ")");
    }
    prefetched_.clear();
    ResetOnExit reset{fetchMany_};
    int n = 0;
    for (std::ptrdiff_t i = from;
         i >= 0 && i < static_cast<std::ptrdiff_t>(keys_.size()) && n < kReadAhead; i += direction)
        if (!gone_[static_cast<std::size_t>(i)])
            sqlite3_bind_int64(fetchMany_, ++n, keys_[static_cast<std::size_t>(i)]);
    int rc;
    while ((rc = sqlite3_step(fetchMany_)) == SQLITE_ROW)
        PackColumns(fetchMany_, 1, prefetched_[sqlite3_column_int64(fetchMany_, 0)]);
    if (rc != SQLITE_DONE)
        conn_->Throw(rc);
    prefetchVersion_ = conn_->DataVersion();
}

DbValue RecordsetImpl::Decode(int i) const
{
    std::size_t at = OffsetOf(static_cast<std::size_t>(i));
    return CoerceOnRead(Unpack(row_, at), types_[static_cast<std::size_t>(i)]);
}

void RecordsetImpl::RequireRow()
{
    if (bof_ || eof_)
        throw DaoError(DaoErr::NoCurrentRecord);
    // A row read by a find is read again when anything may have changed it since.
    if (rowPending_ || (rowFromFind_ && rowReadAt_ != conn_->DataVersion()))
        ReadPending();
    if (CurrentGone() || currentMissing_ || row_.data() == nullptr)
        throw DaoError(DaoErr::RecordDeleted);
}

void RecordsetImpl::Discard()
{
    if (edit_ == EditMode::Add && table_ && table_->rowidColumn >= 0)
        conn_->ReleaseId(newId_);
    edit_ = EditMode::None;
    buffer_.clear();
    dirty_.clear();
    decoded_.clear();
}

std::int64_t RecordsetImpl::RecordCount()
{
    if (mode_ == Mode::Copied)
        return static_cast<std::int64_t>(rowAt_.size());
    EnsureLoaded();
    return static_cast<std::int64_t>(std::count(gone_.begin(), gone_.end(), 0));
}

void RecordsetImpl::MoveFirst()
{
    Discard();
    EnsureLoaded();
    for (std::size_t i = 0; i < Count(); ++i) {
        if (!IsGone(i)) {
            SetCurrent(static_cast<std::ptrdiff_t>(i), 1);
            return;
        }
    }
    throw DaoError(DaoErr::NoCurrentRecord);
}

void RecordsetImpl::MoveLast()
{
    Discard();
    EnsureLoaded();
    for (std::size_t i = Count(); i-- > 0;) {
        if (!IsGone(i)) {
            SetCurrent(static_cast<std::ptrdiff_t>(i), -1);
            return;
        }
    }
    throw DaoError(DaoErr::NoCurrentRecord);
}

void RecordsetImpl::MoveNext()
{
    Discard();
    if (eof_)
        throw DaoError(DaoErr::NoCurrentRecord);
    EnsureLoaded();
    auto i = static_cast<std::size_t>(pos_ + 1);
    while (i < Count() && IsGone(i))
        ++i;
    if (i >= Count()) {
        pos_ = static_cast<std::ptrdiff_t>(Count());
        eof_ = true;
        ForgetRow();
        return;
    }
    SetCurrent(static_cast<std::ptrdiff_t>(i), 1);
}

void RecordsetImpl::MovePrevious()
{
    Discard();
    if (bof_)
        throw DaoError(DaoErr::NoCurrentRecord);
    EnsureLoaded();
    std::ptrdiff_t i = pos_ - 1;
    while (i >= 0 && IsGone(static_cast<std::size_t>(i)))
        --i;
    if (i < 0) {
        pos_ = -1;
        bof_ = true;
        ForgetRow();
        return;
    }
    SetCurrent(i, -1);
}

bool RecordsetImpl::FindFirst(const QString& criteria, const DbParams& params)
{
    Discard();
    if (!table_)
        throw DaoError(DaoErr::NotSupported, QStringLiteral("FindFirst on a query result"));
    const Connection::Criteria& translated = conn_->TranslateCriteria(criteria);
    if (translated.params != static_cast<int>(params.size()))
        throw DaoError(DaoErr::TooFewParameters, criteria);
    // A find by the key, in a recordset whose ids are not read yet, reads its row along: the
    // key gives one row, and it is the row the caller goes on to read or edit.
    const bool lazy = mode_ == Mode::Keyset && !loaded_;
    const bool withRow = lazy && table_->rowidColumn >= 0 && !translated.keyName.isEmpty() &&
                         translated.keyName.compare(
                             table_->columns[static_cast<std::size_t>(table_->rowidColumn)].name,
                             Qt::CaseInsensitive) == 0;
    std::string sql = withRow ? "SELECT rowid, " + columnsSql_ : std::string("SELECT rowid");
    sql += " FROM ";
    sql += table_->quotedName;
    sql += " WHERE ";
    if (!where_.empty())
        sql += "(" + where_ + ") AND ";
    sql += "(";
    sql += translated.sql;
    sql += ") ";
    sql += order_;
    Statement stmt = conn_->Prepare(sql);
    if (sqlite3_bind_parameter_count(stmt.get()) !=
        static_cast<int>(params_.size() + params.size()))
        throw DaoError(DaoErr::TooFewParameters, criteria);
    for (std::size_t i = 0; i < params_.size(); ++i)
        stmt.Bind(static_cast<int>(i) + 1, params_[i]);
    for (std::size_t i = 0; i < params.size(); ++i)
        stmt.Bind(static_cast<int>(params_.size() + i) + 1, params[i]);
    while (stmt.Step()) {
        const std::int64_t rowid = sqlite3_column_int64(stmt.get(), 0);
        if (lazy) {
            lazyRowid_ = rowid;
            lazyGone_ = false;
            bof_ = eof_ = false;
            noMatch_ = false;
            if (!withRow) {
                ReadCurrent();
                return true;
            }
            ForgetRow();
            fetched_.clear();
            PackColumns(stmt.get(), 1, fetched_);
            row_ = fetched_;
            rowReadAt_ = conn_->DataVersion();
            rowFromFind_ = true;
            return true;
        }
        if (const auto p = PositionOf(rowid); p && !IsGone(*p)) {
            SetCurrent(static_cast<std::ptrdiff_t>(*p));
            noMatch_ = false;
            return true;
        }
    }
    noMatch_ = true;
    return false;
}

void RecordsetImpl::AddNew()
{
    if (!updatable_)
        throw DaoError(DaoErr::ReadOnly);
    Discard();
    const auto& columns = table_->columns;
    std::vector<DbValue> buffer;
    buffer.reserve(columns.size());
    for (const ColumnInfo& col : columns)
        buffer.push_back(col.rowidAlias ? DbValue() : EvaluateDefault(col));
    if (table_->rowidColumn >= 0) {
        newId_ = conn_->NewUniqueId(*table_);
        buffer[static_cast<std::size_t>(table_->rowidColumn)] = DbValue(newId_);
    }
    buffer_ = std::move(buffer);
    dirty_.assign(columns.size(), 1);
    edit_ = EditMode::Add;
}

void RecordsetImpl::Edit()
{
    if (!updatable_)
        throw DaoError(DaoErr::ReadOnly);
    Discard();
    RequireRow();
    // The buffer takes the row's values as they are read: a save mostly sets a column or two
    // and reads none. The row read stays put while the edit lasts: only a move, a find or the
    // end of the edit reads another.
    buffer_.assign(table_->columns.size(), DbValue());
    dirty_.assign(table_->columns.size(), 0);
    decoded_.assign(columnOfTable_.size(), 0);
    editRowid_ = CurrentRowid();
    edit_ = EditMode::Edit;
}

void RecordsetImpl::Update()
{
    if (edit_ == EditMode::None)
        throw DaoError(DaoErr::UpdateWithoutEdit);
    const auto& columns = table_->columns;
    const std::string& table = table_->quotedName;
    if (edit_ == EditMode::Add) {
        std::string names, marks;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            names += (k ? ", " : "") + table_->quotedColumns[k];
            marks += k ? ", ?" : "?";
        }
        {
            Statement stmt =
                conn_->Prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
            for (std::size_t k = 0; k < columns.size(); ++k)
                stmt.Bind(static_cast<int>(k) + 1, buffer_[k]);
            stmt.Step();
        }
        const std::int64_t rowid =
            table_->rowidColumn >= 0 ? newId_ : sqlite3_last_insert_rowid(conn_->db());
        Discard();
        if (!loaded_) {
            addedBeforeLoad_.push_back(rowid);
        } else if (rowidOrder_) {
            const auto it = std::lower_bound(keys_.begin(), keys_.end(), rowid);
            const auto idx = it - keys_.begin();
            gone_.insert(gone_.begin() + idx, 0);
            keys_.insert(it, rowid);
            if (idx <= pos_)
                ++pos_;
        } else {
            keys_.push_back(rowid);
            gone_.push_back(0);
            if (eof_)
                pos_ = static_cast<std::ptrdiff_t>(keys_.size());
            positionsValid_ = false;
        }
        return;
    }
    std::string sets;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (dirty_[k])
            sets += (sets.empty() ? "" : ", ") + table_->quotedColumns[k] + "=?";
    if (!sets.empty()) {
        Statement stmt = conn_->Prepare("UPDATE " + table + " SET " + sets + " WHERE rowid=?");
        int n = 0;
        for (std::size_t k = 0; k < columns.size(); ++k)
            if (dirty_[k])
                stmt.Bind(++n, buffer_[k]);
        stmt.Bind(++n, DbValue(editRowid_));
        stmt.Step();
        if (sqlite3_changes64(conn_->db()) == 0) {
            Discard();
            currentMissing_ = true;
            throw DaoError(DaoErr::RecordDeleted);
        }
    }
    Discard();
    ReadCurrent();
}

void RecordsetImpl::CancelUpdate()
{
    if (edit_ == EditMode::None)
        throw DaoError(DaoErr::UpdateWithoutEdit);
    Discard();
}

void RecordsetImpl::Delete()
{
    if (!updatable_)
        throw DaoError(DaoErr::ReadOnly);
    Discard();
    RequireRow();
    {
        Statement stmt = conn_->Prepare("DELETE FROM " + table_->quotedName + " WHERE rowid=?");
        stmt.Bind(1, DbValue(CurrentRowid()));
        stmt.Step();
    }
    ForgetRow();
    if (sqlite3_changes64(conn_->db()) == 0) {
        currentMissing_ = true;
        throw DaoError(DaoErr::RecordDeleted);
    }
    if (loaded_)
        gone_[static_cast<std::size_t>(pos_)] = 1;
    else
        lazyGone_ = true;
}

int RecordsetImpl::IndexOf(const QString& column) const
{
    // Callers mostly spell a name as it is stored, and an exact match costs a fraction of a
    // comparison that folds case, which a list makes for every row. It stands unless an earlier
    // name differs from it only in case; a table's names never do.
    for (std::size_t j = 0; j < names_.size(); ++j) {
        if (names_[j] != column)
            continue;
        if (!table_)
            for (std::size_t i = 0; i < j; ++i)
                if (names_[i].compare(column, Qt::CaseInsensitive) == 0)
                    return static_cast<int>(i);
        return static_cast<int>(j);
    }
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i].compare(column, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

DbValue RecordsetImpl::Value(int index)
{
    if (index < 0 || index >= FieldCount())
        throw DaoError(DaoErr::ItemNotFound, QString::number(index));
    if (edit_ != EditMode::None) {
        const auto i = static_cast<std::size_t>(index);
        const auto k = static_cast<std::size_t>(columnOfTable_[i]);
        if (edit_ == EditMode::Edit && !dirty_[k] && !decoded_[i]) {
            buffer_[k] = Decode(index);
            decoded_[i] = 1;
        }
        return buffer_[k];
    }
    RequireRow();
    return Decode(index);
}

void RecordsetImpl::SetValue(int index, const DbValue& value)
{
    if (edit_ == EditMode::None)
        throw DaoError(DaoErr::UpdateWithoutEdit);
    if (index < 0 || index >= FieldCount())
        throw DaoError(DaoErr::ItemNotFound, QString::number(index));
    const auto k = static_cast<std::size_t>(columnOfTable_[static_cast<std::size_t>(index)]);
    const ColumnInfo& col = table_->columns[k];
    if (col.rowidAlias || (col.attributes & dbAutoIncrField))
        throw DaoError(DaoErr::FieldNotUpdatable, col.name);
    buffer_[k] = CoerceForWrite(value, col);
    dirty_[k] = 1;
}

QString RecordsetImpl::FieldName(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw DaoError(DaoErr::ItemNotFound, QString::number(index));
    return names_[static_cast<std::size_t>(index)];
}

} // namespace kv::dao

// ---- the public recordset ----

namespace kv {

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::Recordset(std::unique_ptr<dao::RecordsetImpl> impl) : impl_(std::move(impl)) {}

dao::RecordsetImpl& Recordset::impl() const
{
    if (!impl_)
        throw DaoError(DaoErr::ObjectClosed);
    return *impl_;
}

void Recordset::Close()
{
    impl_.reset();
}

bool Recordset::Updatable() const
{
    return impl().Updatable();
}

bool Recordset::Eof() const
{
    return impl().Eof();
}

bool Recordset::Bof() const
{
    return impl().Bof();
}

std::int64_t Recordset::RecordCount()
{
    return impl().RecordCount();
}

void Recordset::MoveFirst()
{
    impl().MoveFirst();
}

void Recordset::MoveLast()
{
    impl().MoveLast();
}

void Recordset::MoveNext()
{
    impl().MoveNext();
}

void Recordset::MovePrevious()
{
    impl().MovePrevious();
}

bool Recordset::FindFirst(const QString& criteria, const DbParams& params)
{
    return impl().FindFirst(criteria, params);
}

bool Recordset::NoMatch() const
{
    return impl().NoMatch();
}

void Recordset::AddNew()
{
    impl().AddNew();
}

void Recordset::Edit()
{
    impl().Edit();
}

void Recordset::Update()
{
    impl().Update();
}

void Recordset::CancelUpdate()
{
    impl().CancelUpdate();
}

void Recordset::Delete()
{
    impl().Delete();
}

DbValue Recordset::Value(const QString& column) const
{
    const int index = impl().IndexOf(column);
    if (index < 0)
        throw DaoError(DaoErr::ItemNotFound, column);
    return impl_->Value(index);
}

DbValue Recordset::Value(int index) const
{
    return impl().Value(index);
}

void Recordset::SetValue(const QString& column, const DbValue& value)
{
    const int index = impl().IndexOf(column);
    if (index < 0)
        throw DaoError(DaoErr::ItemNotFound, column);
    impl_->SetValue(index, value);
}

int Recordset::FieldCount() const
{
    return impl().FieldCount();
}

QString Recordset::FieldName(int index) const
{
    return impl().FieldName(index);
}

} // namespace kv
