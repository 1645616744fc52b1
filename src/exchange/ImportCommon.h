#pragma once
// What the imports share: the numbers of the messages each of them shows, and the minute count
// a read date is stored as.
#include "storage/Encodings.h"

#include <QDateTime>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace kv {

inline constexpr int ImportErrorMessage = 103;
inline constexpr int RecordsImportedMessage = 104;
inline constexpr int StartImportingMessage = 169;
inline constexpr int NoRecordsMessage = 170;
inline constexpr int UnrecognizedFileMessage = 222;

inline constexpr std::int32_t MinutesPerDay = 1440;

// The stored minute count of a date; none for a date the calendar cannot hold.
inline std::optional<std::int32_t> MinutesOf(const QDateTime& date)
{
    const CodecResult<qint32> minutes = DateToMinutes(QVariant(date));
    if (!minutes)
        return std::nullopt;
    return minutes.value();
}

} // namespace kv
