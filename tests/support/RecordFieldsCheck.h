#pragma once
// Checks every record type runs over its field table: each field filled with a value of its own,
// then packed and read back, overwritten, and compared with the stored layout text. Walking the
// table means a field added to it is checked without a line more here.
#include "storage/FieldLayout.h"
#include "storage/RecordFields.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace kv::test {

// Gives each member of the table a value no other field has and that no default holds.
template <class Table, class R> void FillEveryField(const Table& table, R& record)
{
    table.ForEach([&record](const auto& field) {
        using M = typename std::decay_t<decltype(field)>::Value;
        auto& member = field.Of(record);
        const int n = field.Number;
        if constexpr (std::is_same_v<M, QString>) {
            // Built, not literal: a buffer of its own, as a decoded text has.
            member = QStringLiteral("secret %1 of field ").arg(n * 7919) + QString::number(n);
        } else if constexpr (std::is_same_v<M, ByteString>) {
            member = "rule " + std::to_string(n * 7919) + " of field " + std::to_string(n);
        } else if constexpr (std::is_same_v<M, bool>) {
            member = true;
        } else if constexpr (std::is_same_v<M, std::optional<std::uint8_t>>) {
            member = static_cast<std::uint8_t>(100 + n);
        } else if constexpr (std::is_same_v<M, QDateTime>) {
            member = QDateTime(QDate(2001, 1, 1).addDays(n), QTime(n % 24, n % 60), Qt::UTC);
        } else if constexpr (std::is_same_v<M, QDate>) {
            member = QDate(2002, 2, 2).addDays(n);
        } else if constexpr (std::is_same_v<M, Currency>) {
            member = Currency{(n + 1) * 12345};
        } else {
            member = static_cast<M>(100 + n);
        }
    });
}

// Every text and byte member of a filled record is overwritten with zeros in its own buffer,
// and wiping leaves a default record.
template <class Table, class R> void ExpectEveryFieldOverwritten(const Table& table, R record)
{
    FillEveryField(table, record);
    int secrets = 0;
    table.ForEach([&](const auto& field) {
        using M = typename std::decay_t<decltype(field)>::Value;
        if constexpr (std::is_same_v<M, QString> || std::is_same_v<M, ByteString>)
            ++secrets;
    });
    ZeroFields(table, record);
    table.ForEach([&](const auto& field) {
        using M = typename std::decay_t<decltype(field)>::Value;
        const auto& member = field.Of(record);
        if constexpr (std::is_same_v<M, QString>) {
            ASSERT_FALSE(member.isEmpty()) << "field " << int(field.Number);
            EXPECT_TRUE(
                std::all_of(member.begin(), member.end(), [](QChar c) { return c.unicode() == 0; }))
                << "field " << int(field.Number) << " still holds " << member.toStdString();
        } else if constexpr (std::is_same_v<M, ByteString>) {
            EXPECT_TRUE(std::all_of(member.begin(), member.end(), [](char c) { return c == 0; }))
                << "field " << int(field.Number) << " still holds " << member;
        }
    });
    EXPECT_GT(secrets, 0);
    WipeFields(table, record);
    EXPECT_TRUE(SameFields(table, record, R()));
}

// A record with every field filled reads back from its payload field for field.
template <class Table, class R> void ExpectEveryFieldRoundTrips(const Table& table, R record)
{
    FillEveryField(table, record);
    auto payload = PackFields(table, record);
    ASSERT_TRUE(payload.ok());
    R read;
    ASSERT_TRUE(UnpackFields(table, payload.value(), read));
    table.ForEach([&](const auto& field) {
        EXPECT_TRUE(field.Of(read) == field.Of(record)) << "field " << int(field.Number);
    });
}

// The table names the numbers and tags of the stored layout text, each number once.
template <class Table> void ExpectTableMatchesLayout(const Table& table, const char* layoutText)
{
    std::vector<QString> names;
    std::vector<std::uint8_t> tags;
    std::vector<QVariant> values;
    ASSERT_TRUE(ParseFieldLayout(QLatin1String(layoutText), names, tags, values));
    std::set<int> numbers;
    table.ForEach([&](const auto& field) {
        EXPECT_TRUE(numbers.insert(field.Number).second)
            << "field " << int(field.Number) << " twice";
        ASSERT_LT(field.Number, tags.size());
        EXPECT_EQ(field.Tag, tags[field.Number]) << "field " << int(field.Number);
    });
    EXPECT_EQ(numbers.size(), tags.size());
}

} // namespace kv::test
