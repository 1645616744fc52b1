#pragma once
// Which rows of a section one read of the record cache covers, and the statement that reads
// them: the clear columns of tt a section keeps with its rows and narrows by (ClearColumn,
// ClearValues), a scope's ranges over them (RecordScope), the same ranges as positions among a
// section's columns (ResolvedScope), and the SELECT that reads a scope (ScopeQuery) with the
// text columns it brings (RowTexts). Which scopes a section reads, and how a store keeps them
// current, is told in records/RecordStore.h.
//
// Threads: plain values, with no state shared between them. A scope is built and its rows read
// on the thread that syncs a store; a resolved scope is also matched on the decrypt workers.
#include "platform/ByteString.h"
#include "platform/Dao.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kv {

// The clear integer columns of table tt a section may keep with its rows and scope by.
enum class ClearColumn : std::uint8_t { fSub, fR1, fR2, fR3, fR4, fR5, fF1, fF2, fF3, fG1 };
// The column's name in SQL ("fSub").
QString ClearColumnName(ClearColumn column);

inline constexpr std::size_t MaxClearColumns = 6;
// The clear columns of one row, in the order the section listed them (the rest are 0).
// Booleans read as -1 and 0.
using ClearValues = std::array<std::int32_t, MaxClearColumns>;

// The stored bytes of a section's text columns of one row, in the order it listed them;
// nothing for Null.
inline constexpr std::size_t MaxTextColumns = 4;
using RowTexts = std::vector<std::optional<ByteString>>;

// Which rows of a section one read covers: every row whose clear columns lie in all of the
// scope's ranges. The empty scope is every row of the section.
class RecordScope {
public:
    struct Range {
        ClearColumn Column = ClearColumn::fSub;
        std::int64_t Low = 0; // both ends included
        std::int64_t High = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    static constexpr std::size_t MaxRanges = 4;

    // Narrows to the rows whose column lies from low to high; a second range of one column
    // replaces the first.
    RecordScope& Between(ClearColumn column, std::int64_t low, std::int64_t high);
    RecordScope& Equals(ClearColumn column, std::int64_t value)
    {
        return Between(column, value, value);
    }
    // Has the engine walk this column's index and keeps the other columns out of theirs: for a
    // range that is a small part of the section (a month of day numbers), or a column that
    // splits the section well (the budget number of a long period).
    RecordScope& WalkIndex(ClearColumn column);
    // Has the engine walk an index that begins with the section and goes on with these columns,
    // keeping the columns outside it out of theirs: for a scope the index pins down to its own
    // rows (one budget's month along section, budget and day).
    RecordScope& WalkSectionIndex(std::initializer_list<ClearColumn> columns);

    const Range* begin() const { return ranges_.data(); }
    const Range* end() const { return ranges_.data() + count_; }
    std::size_t size() const { return count_; }
    // Whether a walk was asked for, and which columns it leaves in their index.
    bool Steered() const { return steered_; }
    bool Walks(ClearColumn column) const { return (walked_ >> static_cast<int>(column)) & 1u; }
    bool WalksSection() const { return walksSection_; }

    // Whether this scope holds every row of other, so that a complete read of this scope is a
    // complete read of other.
    bool Covers(const RecordScope& other) const;

    friend bool operator==(const RecordScope& a, const RecordScope& b)
    {
        return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    std::array<Range, MaxRanges> ranges_{};
    std::size_t count_ = 0;
    bool steered_ = false;
    bool walksSection_ = false;
    std::uint16_t walked_ = 0; // a bit per ClearColumn
};

namespace detail {

// The position of a column among the section's clear columns; the program stops for a column
// the section does not keep (a scope that could never be answered).
std::size_t ColumnIndex(const std::vector<ClearColumn>& columns, ClearColumn column);

// A scope's ranges as positions among the section's clear columns.
struct ResolvedScope {
    struct Range {
        std::size_t Index;
        std::int64_t Low;
        std::int64_t High;
    };
    std::array<Range, RecordScope::MaxRanges> Ranges{};
    std::size_t Count = 0;
    bool Contains(const ClearValues& values) const
    {
        for (std::size_t i = 0; i < Count; ++i) {
            const std::int64_t v = values[Ranges[i].Index];
            if (v < Ranges[i].Low || v > Ranges[i].High)
                return false;
        }
        return true;
    }
};
ResolvedScope Resolve(const std::vector<ClearColumn>& columns, const RecordScope& scope);

// The statement that reads a scope: fPK, the clear columns in order, then fEtx.
struct ScopeQuery {
    QString Sql;
    DbParams Params;
};
ScopeQuery BuildScopeQuery(std::uint8_t section, const std::vector<ClearColumn>& columns,
                           const RecordScope& scope, const std::vector<QString>& texts = {});

// The text columns of the current row of a scope read, from column first on.
RowTexts ReadRowTexts(const RowStream& rs, int first, std::size_t count);
// The same into texts, whose strings are filled again where they are: a batch used again keeps
// the room its rows had.
void ReadRowTextsInto(const RowStream& rs, int first, std::size_t count, RowTexts& texts);

} // namespace detail

} // namespace kv
