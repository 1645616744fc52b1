#pragma once
// Inside of the recordset; no other folder includes this header.
//
// A recordset over one table's rows keeps row ids and reads each row by its id when it becomes
// current (a dynaset), or copies every row when it opens (a snapshot). A query that is more
// than one table's rows (GROUP BY, expressions) is copied too and cannot be changed.
// A dynaset without ORDER BY runs in row-id order and reads its ids only when it first moves,
// so that opening the whole table to find and change one row costs one indexed lookup.
#include "platform/DaoInternal.h"

#include <optional>

namespace kv::dao {

class RecordsetImpl {
public:
    static std::unique_ptr<RecordsetImpl> Open(std::shared_ptr<Connection> conn,
                                               bool readOnlyHandle, const QString& source, int type,
                                               const DbParams& params);
    ~RecordsetImpl();

    bool Updatable() const { return updatable_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    std::int64_t RecordCount();
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool FindFirst(const QString& criteria, const DbParams& params);
    bool NoMatch() const { return noMatch_; }
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    DbValue Value(int index);
    int IndexOf(const QString& column) const;
    void SetValue(int index, const DbValue& value);
    int FieldCount() const { return static_cast<int>(names_.size()); }
    QString FieldName(int index) const;

private:
    enum class Mode { Keyset, Copied };
    enum class EditMode { None, Edit, Add };

    RecordsetImpl() = default;
    // Reads the ids in recordset order; withRows, the rows too, as far as they are kept.
    void LoadKeys(bool withRows);
    // Packs a row of values read from a statement into the chunks.
    template <class Values> void KeepRow(const Values& values, std::size_t size);
    // The row at pos as read with the ids, while nothing has been written since.
    std::optional<std::string_view> KeptRow(std::size_t pos);
    void DropKeptRows();
    void EnsureLoaded();
    void Materialize(const std::string& sql, const DbParams& params, bool withRowids);
    // Makes row pos current (reads it); pos must be a valid index. A sequential move reads
    // the next rows in the same direction along with it.
    void SetCurrent(std::ptrdiff_t pos, int direction = 0);
    void ReadCurrent(int direction = 0);
    void Prefetch(std::ptrdiff_t from, int direction);
    void ForgetRow();
    // The value of visible column i of the current row.
    DbValue Decode(int i) const;
    std::optional<std::size_t> PositionOf(std::int64_t rowid);
    std::int64_t CurrentRowid() const;
    bool CurrentGone() const;
    // Throws unless there is a current row; reads it when its read was put off.
    void RequireRow();
    void ReadPending();
    // Where value i of the current row starts.
    std::size_t OffsetOf(std::size_t i) const;
    void Discard();
    std::size_t Count() const { return mode_ == Mode::Keyset ? keys_.size() : rowAt_.size(); }
    bool IsGone(std::size_t i) const { return mode_ == Mode::Keyset && gone_[i]; }

    std::shared_ptr<Connection> conn_;
    Mode mode_ = Mode::Keyset;
    bool updatable_ = false;
    std::shared_ptr<const TableSchema> table_; // null for a query copied without row ids
    std::vector<int> columnOfTable_;           // visible column -> table column
    std::vector<QString> names_;
    std::vector<int> types_;
    std::string where_; // translated WHERE condition, may be empty
    std::string order_; // "ORDER BY ..., rowid"
    bool rowidOrder_ = false;
    DbParams params_;
    std::string columnsSql_;

    // Keyset mode.
    bool loaded_ = false;
    std::vector<std::int64_t> keys_;
    std::vector<char> gone_; // deleted through this recordset
    std::vector<std::int64_t> addedBeforeLoad_;
    std::int64_t lazyRowid_ = 0; // the current row before the ids are read
    bool lazyGone_ = false;
    // Copied mode; in keyset mode the rows read with the ids (rowids_ their ids), valid while
    // the connection's data is as it was then.
    std::pair<std::int64_t, std::uint64_t> keptVersion_{-1, 0};
    std::size_t keptBytes_ = 0;
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    std::vector<Chunk> chunks_;           // every row's values, packed, one after the other
    std::vector<std::string_view> rowAt_; // each row in the chunks
    std::vector<std::int64_t> rowids_;
    // Position lookup for row ids in recordset order (built when needed).
    std::unordered_map<std::int64_t, std::size_t> positions_;
    bool positionsValid_ = false;

    std::ptrdiff_t pos_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool noMatch_ = false;
    // The current row, packed (in rows_, in fetched_ or in prefetched_), and where each of its
    // values starts, as far as found; values are decoded when asked for.
    std::string_view row_;
    mutable std::vector<std::uint32_t> offsets_;
    std::string fetched_;
    bool currentMissing_ = false; // the row was deleted by someone else
    bool rowPending_ = false;     // the current row is to be read when first looked at
    bool rowFromFind_ = false;    // the current row was read by a find, at rowReadAt_
    std::pair<std::int64_t, std::uint64_t> rowReadAt_{-1, 0};
    // Rows read ahead by sequential moves, valid while the connection's data is unchanged.
    std::unordered_map<std::int64_t, std::string> prefetched_;
    std::pair<std::int64_t, std::uint64_t> prefetchVersion_{-1, 0};
    // The connection's cached statement: a recordset opened to add one row reads its first row
    // with it, and preparing it anew each time cost as much as a quarter of a row's save.
    std::optional<Statement> fetchOne_;
    sqlite3_stmt* fetchMany_ = nullptr;

    EditMode edit_ = EditMode::None;
    std::vector<DbValue> buffer_; // by table column
    std::vector<char> dirty_;
    std::vector<char> decoded_; // by visible column: its value in buffer_ is read from the row
    std::int64_t editRowid_ = 0;
    std::int64_t newId_ = 0;
};

} // namespace kv::dao
