/*
 * Turns a scope, a few inclusive ranges over clear columns, into the two forms a read needs: a
 * SELECT with bound values, and ranges by position for matching rows already in memory. Both take
 * the section's column list, and its order is the contract: the SELECT returns the clear columns
 * in that order, and a resolved range indexes a row's values by it. Text columns come after fEtx
 * and are read back by position. A scope that breaks a limit or names a column the section does
 * not keep stops the program.
 */
#include "records/RecordScope.h"

#include <QtGlobal>
#include <algorithm>

namespace kv {

QString ClearColumnName(ClearColumn column)
{
    switch (column) {
    case ClearColumn::fSub:
        return QStringLiteral("fSub");
    case ClearColumn::fR1:
        return QStringLiteral("fR1");
    case ClearColumn::fR2:
        return QStringLiteral("fR2");
    case ClearColumn::fR3:
        return QStringLiteral("fR3");
    case ClearColumn::fR4:
        return QStringLiteral("fR4");
    case ClearColumn::fR5:
        return QStringLiteral("fR5");
    case ClearColumn::fF1:
        return QStringLiteral("fF1");
    case ClearColumn::fF2:
        return QStringLiteral("fF2");
    case ClearColumn::fF3:
        return QStringLiteral("fF3");
    case ClearColumn::fG1:
        return QStringLiteral("fG1");
    }
    return QString();
}

// A repeated column overwrites its range in place, so it takes no new slot and keeps its position
// in the statement. Only a fifth distinct column reaches the stop below.
RecordScope& RecordScope::Between(ClearColumn column, std::int64_t low, std::int64_t high)
{
    for (std::size_t i = 0; i < count_; ++i) {
        if (ranges_[i].Column == column) {
            ranges_[i] = {column, low, high};
            return *this;
        }
    }
    if (count_ == MaxRanges)
        qFatal("RecordScope: more than %d ranges", static_cast<int>(MaxRanges));
    ranges_[count_++] = {column, low, high};
    return *this;
}

// Each call replaces any earlier walk, the section's included. The column's enum position picks
// its bit: fR2 is 2, so walked_ becomes 4.
RecordScope& RecordScope::WalkIndex(ClearColumn column)
{
    steered_ = true;
    walksSection_ = false;
    walked_ = static_cast<std::uint16_t>(1u << static_cast<int>(column));
    return *this;
}

// An empty list leaves every range column out of its index, and only fSec stays usable.
RecordScope& RecordScope::WalkSectionIndex(std::initializer_list<ClearColumn> columns)
{
    steered_ = true;
    walksSection_ = true;
    walked_ = 0;
    for (ClearColumn column : columns)
        walked_ = static_cast<std::uint16_t>(walked_ | 1u << static_cast<int>(column));
    return *this;
}

// With fSub 1 to 10 here, a scope of fSub 3 to 5 and fR1 = 7 is covered; one of fR1 = 7 alone is
// not. A scope without ranges covers every other.
bool RecordScope::Covers(const RecordScope& other) const
{
    // Each of this scope's ranges must hold the other's range of that column; a column the
    // other does not narrow by would let it reach past this scope.
    for (const Range& mine : *this) {
        const Range* theirs = std::find_if(other.begin(), other.end(), [&](const Range& range) {
            return range.Column == mine.Column;
        });
        if (theirs == other.end() || theirs->Low < mine.Low || theirs->High > mine.High)
            return false;
    }
    return true;
}

namespace detail {

std::size_t ColumnIndex(const std::vector<ClearColumn>& columns, ClearColumn column)
{
    const auto it = std::find(columns.begin(), columns.end(), column);
    if (it == columns.end())
        qFatal("record cache: a scope by %s, which the section does not keep",
               qPrintable(ClearColumnName(column)));
    return static_cast<std::size_t>(it - columns.begin());
}

ResolvedScope Resolve(const std::vector<ClearColumn>& columns, const RecordScope& scope)
{
    ResolvedScope resolved;
    // Cannot overrun: both arrays hold MaxRanges entries.
    for (const RecordScope::Range& range : scope)
        resolved.Ranges[resolved.Count++] = {ColumnIndex(columns, range.Column), range.Low,
                                             range.High};
    return resolved;
}

// For section 3, columns fSub and fR1, and fR1 from 10 to 20 walked by its own index, the
// condition is "fSec+0=? And (fR1 Between ? And ?)" with parameters 3, 10, 20.
ScopeQuery BuildScopeQuery(std::uint8_t section, const std::vector<ClearColumn>& columns,
                           const RecordScope& scope, const std::vector<QString>& texts)
{
    if (columns.size() > MaxClearColumns)
        qFatal("record cache: more than %d clear columns", static_cast<int>(MaxClearColumns));
    if (texts.size() > MaxTextColumns)
        qFatal("record cache: more than %d text columns", static_cast<int>(MaxTextColumns));
    ScopeQuery query;
    query.Sql = QStringLiteral("SELECT fPK");
    for (ClearColumn column : columns)
        query.Sql += QStringLiteral(", ") + ClearColumnName(column);
    // Which index the engine walks is steered by keeping the other columns out of theirs
    // ("+0"): without a choice the engine takes its own.
    const auto name = [&](const QString& column, bool walked) {
        // Adding 0 keeps the integer's value but makes the term an expression, which a plain index
        // on the column cannot serve.
        return scope.Steered() && !walked ? column + QStringLiteral("+0") : column;
    };
    query.Sql += QStringLiteral(", fEtx");
    for (const QString& text : texts)
        query.Sql += QStringLiteral(", ") + text;
    query.Sql += QStringLiteral(" FROM tt WHERE ") +
                 name(QStringLiteral("fSec"), scope.WalksSection()) + QStringLiteral("=?");
    // Parameters are pushed in the order their question marks appear, so the section comes first.
    query.Params.push_back(DbValue(section));
    for (const RecordScope::Range& range : scope) {
        // Called only for its check; the position is not needed here.
        ColumnIndex(columns, range.Column);
        const QString column = name(ClearColumnName(range.Column), scope.Walks(range.Column));
        if (range.Low == range.High) {
            query.Sql += QStringLiteral(" And ") + column + QStringLiteral("=?");
            query.Params.push_back(DbValue(range.Low));
        } else {
            query.Sql += QStringLiteral(" And (") + column + QStringLiteral(" Between ? And ?)");
            query.Params.push_back(DbValue(range.Low));
            query.Params.push_back(DbValue(range.High));
        }
    }
    return query;
}

void ReadRowTextsInto(const RowStream& rs, int first, std::size_t count, RowTexts& texts)
{
    texts.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int column = first + static_cast<int>(i);
        // Null and an empty text stay distinct: Null leaves no value, an empty text an empty
        // string.
        if (rs.IsNull(column))
            texts[i].reset();
        else if (texts[i])
            texts[i]->assign(rs.Bytes(column));
        else
            texts[i].emplace(rs.Bytes(column));
    }
}

RowTexts ReadRowTexts(const RowStream& rs, int first, std::size_t count)
{
    RowTexts texts;
    ReadRowTextsInto(rs, first, count, texts);
    return texts;
}

} // namespace detail

} // namespace kv
