#pragma once
// The recurrence rule of an appointment series (RedoString) and its expansion into the
// occurrences that fall on the days of a window.
//
// A RedoString is a byte string of 7 + 2k bytes, handled as bytes from end to end (the payload
// stores it as a text field whose characters are these bytes):
//
//   byte 1      kind + 8 x end mode (writers store at most 23; readers take a value above 127
//               as 255 minus it); 0 means no recurrence
//   byte 2, 3   the kind's two parameters (RedoKind below)
//   bytes 4-5   first day of the series  } day numbers from MinuteBaseDate, 16-bit
//   bytes 6-7   last day of the series   } two's complement, low byte first
//   bytes 8...  excluded days, two bytes each, in the order they were added
//
// The expansion works in day numbers; an occurrence's start is its day number x 1440 plus the
// appointment's time of day. Every walk starts next to the window and stops at its end, so the
// cost follows the window's length and never the age of the series.
#include "platform/ByteString.h"

#include <QDate>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

namespace RedoKind {
inline constexpr int None = 0;
inline constexpr int Weekly =
    1; // byte 2: weekday mask (bit w for Sunday-based w), byte 3: every n weeks
inline constexpr int Daily = 2;    // byte 2: 0, byte 3: every n days
inline constexpr int Workdays = 3; // byte 2: 124 (Monday to Friday), byte 3: 0
inline constexpr int MonthlyDay =
    4; // byte 2: day of month (the first day's is used), byte 3: every n months
inline constexpr int MonthlyNth =
    5; // byte 2: weekday + 8 x n (n 5 the last), byte 3: every n months
inline constexpr int YearlyDate = 6; // byte 2: day of month, byte 3: month
inline constexpr int YearlyNth = 7;  // byte 2: weekday + 8 x n, byte 3: month
} // namespace RedoKind

namespace RedoEndMode {
inline constexpr int NoEnd = 0;      // the last day is not read
inline constexpr int AfterCount = 1; // the last day is that of the last occurrence
inline constexpr int OnDate = 2;
} // namespace RedoEndMode

inline constexpr std::size_t RedoHeadLength = 7;
// The weekday mask of the workday rule: Monday to Friday.
inline constexpr std::uint8_t WorkdayMask = 124;

// The bit of a Sunday-based weekday (1..7) in the weekly rule's mask.
constexpr std::uint8_t WeekdayMaskBit(int sundayWeekday)
{
    return static_cast<std::uint8_t>(1u << sundayWeekday);
}
// Byte 2 of the n-th weekday rules: Sunday-based weekday 1..7, n 1..5 (5 the last).
constexpr std::uint8_t NthWeekdayParameter(int n, int sundayWeekday)
{
    return static_cast<std::uint8_t>(sundayWeekday + 8 * n);
}

// A rule split into its fields. Day numbers count from MinuteBaseDate.
struct RedoRule {
    int Kind = RedoKind::None;
    int EndMode = RedoEndMode::NoEnd;
    std::uint8_t First = 0;  // byte 2
    std::uint8_t Second = 0; // byte 3
    std::int16_t FirstDay = 0;
    std::int16_t LastDay = 0;
    std::vector<std::int16_t> ExcludedDays;

    friend bool operator==(const RedoRule&, const RedoRule&) = default;
};

// The day number of a date inside a rule, and back.
std::int16_t RedoDayNumber(const QDate& date);
QDate RedoDayDate(std::int32_t dayNumber);

// The rule's bytes: 7 bytes, then 2 per excluded day. Kind and end mode go into byte 1 as they
// are (kind 0..7, end mode 0..2 make a byte of at most 23).
ByteString EncodeRedoString(const RedoRule& rule);
// The fields of a rule of at least 7 bytes (byte 1 above 127 taken as 255 minus it; a last odd
// byte is ignored); nothing for a shorter string. No other check: see CheckRedoString.
std::optional<RedoRule> DecodeRedoString(std::string_view redo);
// The first 7 bytes (the whole string when it is shorter).
ByteString RedoHead(std::string_view redo);

enum class RedoCheck {
    Valid,   // a rule the expansion reads
    NoRule,  // empty, or byte 1 is 0: a single appointment
    Invalid, // too short, an even length, an unknown byte 1, or parameters no writer stores
             // (an interval of 0, a weekly rule without weekday, n outside 1..5, a weekday
             // outside 1..7, a month outside 1..12, a day outside 1..31)
};
RedoCheck CheckRedoString(std::string_view redo);

// Appends an excluded day. False, with the rule unchanged, when it is not a valid rule or the
// day has no 16-bit day number.
bool AppendExcludedDay(ByteString& redo, std::int32_t dayNumber);
// Ends the series on the given day: bytes 6-7 take it, and a rule without end becomes one that
// ends on a date. Kind, parameters, first day and excluded days stay. False, with the rule
// unchanged, when it is not a valid rule or the day has no 16-bit day number.
bool EndRedoOnDay(ByteString& redo, std::int32_t dayNumber);

// The days of a window, as day numbers from MinuteBaseDate (any 32-bit values; the expansion
// keeps to the days a rule can name), and the first day of the week of the system's regional
// settings (Sunday-based), which starts the weeks of the weekly rules.
struct RedoWindow {
    std::int32_t FirstDay = 0;
    std::int32_t LastDay = 0;
    int FirstWeekday = 1;
};

// Appends to `starts`, in ascending order, the start of every occurrence of the rule on a day of
// the window: the day number x 1440 + timeOfDay (taken modulo 1440). Appends nothing for an
// empty or invalid rule (the result tells which). A day beyond the end of a shorter month is
// carried into the next month: a monthly rule on the 31st falls on the 1st after a 30-day month,
// and 29 February yearly on 1 March in other years.
RedoCheck ExpandRedoDays(const RedoWindow& window, int timeOfDay, std::string_view redo,
                         std::vector<std::int32_t>& starts);
// The same for a window given as dates (both days belong to it), with the weeks of the system's
// regional settings.
RedoCheck ExpandRedo(const QDate& firstDay, const QDate& lastDay, int timeOfDay,
                     std::string_view redo, std::vector<std::int32_t>& starts);

} // namespace kv
