#pragma once
// Inside of the recordset; no other folder includes this header.
//
// A recordset over one table's rows keeps row ids and reads each row by its id when it becomes
// current (a dynaset), or copies every row when it opens (a snapshot). A query that is more
// than one table's rows (GROUP BY, expressions) is copied too and cannot be changed.
// A dynaset without ORDER BY runs in row-id order and reads its ids only when it first moves,
// so that opening the whole table to find and change one row costs one indexed lookup.
#include "platform/DaoInternal.h"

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
    DbValue Value(int index) const;
    int IndexOf(const QString& column) const;
    void SetValue(int index, const DbValue& value);
    int FieldCount() const { return static_cast<int>(names_.size()); }
    QString FieldName(int index) const;

private:
    enum class Mode { Keyset, Copied };
    enum class EditMode { None, Edit, Add };

    RecordsetImpl() = default;
    void LoadKeys();
    void EnsureLoaded();
    void Materialize(const std::string& sql, const DbParams& params, bool withRowids);
    // Makes row pos current (reads it); pos must be a valid index.
    void SetCurrent(std::ptrdiff_t pos);
    void ReadCurrent();
    std::optional<std::size_t> PositionOf(std::int64_t rowid);
    std::int64_t CurrentRowid() const;
    bool CurrentGone() const;
    void RequireRow() const;
    void Discard();
    std::size_t Count() const { return mode_ == Mode::Keyset ? keys_.size() : rows_.size(); }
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
    std::string fetchSql_;

    // Keyset mode.
    bool loaded_ = false;
    std::vector<std::int64_t> keys_;
    std::vector<char> gone_; // deleted through this recordset
    std::vector<std::int64_t> addedBeforeLoad_;
    std::int64_t lazyRowid_ = 0; // the current row before the ids are read
    bool lazyGone_ = false;
    // Copied mode.
    std::vector<std::string> rows_; // each row's values, packed
    std::vector<std::int64_t> rowids_;
    // Position lookup for row ids in recordset order (built when needed).
    std::unordered_map<std::int64_t, std::size_t> positions_;
    bool positionsValid_ = false;

    std::ptrdiff_t pos_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool noMatch_ = false;
    std::vector<DbValue> current_;
    bool currentMissing_ = false; // the row was deleted by someone else

    EditMode edit_ = EditMode::None;
    std::vector<DbValue> buffer_; // by table column
    std::vector<char> dirty_;
    std::int64_t editRowid_ = 0;
    std::int64_t newId_ = 0;
};

} // namespace kv::dao
