/*
 * Reads, checks, edits and expands the byte rule of an appointment series. Check is the gate: the
 * two editing functions change a rule only after it passes, and ExpandRedoDays hands back its
 * verdict before walking anything. The expansion cuts the series and the window to one range of
 * days, moves that range to epoch days for the civil arithmetic, and lets one walk per kind offer
 * candidate days to a DaySink. The walks may offer days outside the range, but must offer them in
 * ascending order, because the sink passes over the excluded days only once.
 */
#include "calendar/records/Recurrence.h"

#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/FloorDivision.h"

#include <algorithm>
#include <array>

namespace kv {
namespace {

// The expansion runs on plain day counts with the civil-calendar formulas below rather than on
// QDate, which would convert every candidate to and from a Julian day and a year, month and day.

// Days from 1970-01-01 to a year, month and day; a day beyond the month's end carries into the
// following month(s), as the rules want.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March, so a leap day is the last day of its year and the month
    // lengths before it are the same in every year.
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 first makes the truncating division round down for negative years, so yoe
    // stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<std::int64_t>(y - era * 400);
    // Days since 1 March. April 31 gives (153 * 1 + 2) / 5 + 30 = 61, and May 1 gives (153 * 2 +
    // 2) / 5 + 0 = 61: a day past the month's end needs no case of its own.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t Year;
    int Month; // 1..12
    int Day;   // 1..31
};

// The inverse of DaysFromCivil, but always with a real date: a day number made from April 31 comes
// back as May 1.
constexpr Civil CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::int64_t>(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of
    // the 400 years: for doe 146096 the sum is 146096 - 100 + 4 - 1 = 145999, which gives year
    // 399; without it the result would be 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year; the return line adds that year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// These hold the epoch, the carry out of a short month and the leap day in place at compile time;
// the monthly and yearly walks build on all three.
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2023, 4, 31) == DaysFromCivil(2023, 5, 1));
static_assert(CivilFromDays(DaysFromCivil(2000, 2, 29)).Day == 29);

// The Sunday-based weekday (1..7) of a day counted from 1970-01-01, a Thursday.
constexpr int SundayWeekdayOfEpochDay(std::int64_t z)
{
    // Day 0 gives Mod7(4) + 1 = 5, the Thursday.
    return Mod7(z + 4) + 1;
}

// Days from 1970-01-01 to MinuteBaseDate: rule day numbers plus this are epoch days.
std::int64_t BaseEpochDay()
{
    // Computed on the first call only. The language makes that initialization safe for concurrent
    // callers, which matters because ExpandOccurrences can run expansions on several workers.
    static const std::int64_t offset = QDate(1970, 1, 1).daysTo(MinuteBaseDate);
    return offset;
}

// Numbers months without a gap at the year's end, so stepping by an interval is a plain addition:
// December 2023 is 24287 and January 2024 is 24288.
constexpr std::int64_t MonthIndex(const Civil& c)
{
    return c.Year * 12 + (c.Month - 1);
}

// The epoch day of a day of the month with that index (year x 12 + month - 1); a day beyond
// the month's end carries into the following month.
std::int64_t DayOfMonthIndex(std::int64_t monthIndex, int day)
{
    // Rounds down for negative indexes too: -1 becomes year -1, month 12, so the month passed on
    // stays within 1..12.
    const std::int64_t year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    return DaysFromCivil(year, static_cast<int>(monthIndex - year * 12) + 1, day);
}

// The n-th (1..5, 5 the last) Sunday-based weekday of a month, as an epoch day.
std::int64_t NthWeekdayOfMonthIndex(std::int64_t monthIndex, int n, int weekday)
{
    const std::int64_t first = DayOfMonthIndex(monthIndex, 1);
    const std::int64_t nextFirst = DayOfMonthIndex(monthIndex + 1, 1);
    const int f = SundayWeekdayOfEpochDay(first);
    // For the last Monday of February 2023, the 1st is a Wednesday (f = 4): 5 days on is the 6th,
    // and 28 more is March 6. That is past the month, so one week back gives February 27. With n
    // at most 5, one step back is always enough.
    const std::int64_t candidate = first + Mod7(weekday + 7 - f) + std::int64_t{n - 1} * 7;
    return candidate >= nextFirst ? candidate - 7 : candidate;
}

// The caller makes sure that both bytes exist. Going through unsigned char keeps a byte above 127
// from spreading its sign into the high byte; FF FF reads as -1.
std::int16_t ReadDay(std::string_view redo, std::size_t at)
{
    const auto low = static_cast<unsigned char>(redo[at]);
    const auto high = static_cast<unsigned char>(redo[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Overwrites two bytes that must already be there. Day 300 (0x012C) is stored as 2C 01.
void WriteDay(ByteString& redo, std::size_t at, std::int16_t day)
{
    const auto bits = static_cast<std::uint16_t>(day);
    redo[at] = static_cast<char>(bits & 0xFF);
    redo[at + 1] = static_cast<char>(bits >> 8);
}

void AppendDay(ByteString& redo, std::int16_t day)
{
    redo.push_back('\0');
    redo.push_back('\0');
    WriteDay(redo, redo.size() - 2, day);
}

// Needs a non-empty string. A stored 254 reads as 1, a weekly rule without end.
int ByteOne(std::string_view redo)
{
    const int value = static_cast<unsigned char>(redo[0]);
    return value > 127 ? 255 - value : value;
}

// The fields the expansion reads, after every check.
struct CheckedRule {
    RedoCheck Check = RedoCheck::Invalid;
    int Kind = 0;
    int EndMode = 0;
    int First = 0;
    int Second = 0;
    int Interval = 1;
    int N = 0;
    int Weekday = 0;
};

// The order of the tests decides the answer: an empty string is NoRule, a short one is Invalid
// even if its first byte is 0, and only a string of proper length with a first byte of 0 is NoRule
// again.
CheckedRule Check(std::string_view redo)
{
    CheckedRule rule;
    if (redo.empty()) {
        rule.Check = RedoCheck::NoRule;
        return rule;
    }
    // Seven head bytes plus two per excluded day is always odd, so an even length means half a day
    // number.
    if (redo.size() < RedoHeadLength || redo.size() % 2 == 0)
        return rule;
    const int one = ByteOne(redo);
    if (one == 0) {
        rule.Check = RedoCheck::NoRule;
        return rule;
    }
    if (one > 23)
        return rule;
    // 17 splits into kind 1 and end mode 2. The limit of 23 above keeps the end mode within 0..2.
    rule.Kind = one % 8;
    rule.EndMode = one / 8;
    rule.First = static_cast<unsigned char>(redo[1]);
    rule.Second = static_cast<unsigned char>(redo[2]);
    // Used by the n-th weekday kinds only: 42 gives n = 5 and weekday 2, the last Monday. The two
    // top bits are dropped.
    rule.N = (rule.First % 64) / 8;
    rule.Weekday = rule.First % 8;
    bool valid = false;
    switch (rule.Kind) {
    case RedoKind::Weekly:
        rule.Interval = rule.Second;
        // Bit 0 stands for no weekday, so a mask with only that bit set would never produce a day.
        valid = (rule.First & 0xFE) != 0 && rule.Interval > 0;
        break;
    case RedoKind::Daily:
    case RedoKind::MonthlyDay:
        rule.Interval = rule.Second;
        valid = rule.Interval > 0;
        break;
    case RedoKind::Workdays:
        // The stored parameters are ignored and the fixed mask put in their place, which lets the
        // workday rule share the weekly walk with an interval of 1.
        rule.First = WorkdayMask;
        rule.Interval = 1;
        valid = true;
        break;
    case RedoKind::MonthlyNth:
        rule.Interval = rule.Second;
        valid = rule.Interval > 0 && rule.N >= 1 && rule.N <= 5 && rule.Weekday >= 1;
        break;
    case RedoKind::YearlyDate:
        // The day is not compared with the month's length: April 31 passes and is later carried to
        // May 1.
        valid = rule.First >= 1 && rule.First <= 31 && rule.Second >= 1 && rule.Second <= 12;
        break;
    case RedoKind::YearlyNth:
        valid = rule.N >= 1 && rule.N <= 5 && rule.Weekday >= 1 && rule.Second >= 1 &&
                rule.Second <= 12;
        break;
    default: // kind 0 with an end mode
        break;
    }
    rule.Check = valid ? RedoCheck::Valid : RedoCheck::Invalid;
    return rule;
}

// Collects the occurrences of one expansion: keeps the days inside [low, high] that are not
// excluded, in the ascending order the walks produce them.
class DaySink {
public:
    DaySink(std::int64_t low, std::int64_t high, std::int64_t offset, int timeOfDay,
            std::string_view redo, std::vector<std::int32_t>& starts)
        : low_(low), high_(high), offset_(offset), timeOfDay_(timeOfDay), starts_(starts)
    {
        // Relies on a rule that passed Check; with fewer than 7 bytes the unsigned subtraction
        // would wrap.
        const std::size_t count = (redo.size() - RedoHeadLength) / 2;
        if (count <= excludedStock_.size()) {
            for (std::size_t i = 0; i < count; ++i)
                excludedStock_[i] = ReadDay(redo, RedoHeadLength + 2 * i);
            excluded_ = excludedStock_.data();
        } else {
            excludedHeap_.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                excludedHeap_[i] = ReadDay(redo, RedoHeadLength + 2 * i);
            excluded_ = excludedHeap_.data();
        }
        excludedEnd_ = excluded_ + count;
        // The rule keeps excluded days in the order they were added, while Add needs them
        // ascending.
        std::sort(excluded_, excludedEnd_);
    }

    // day is an epoch day.
    void Add(std::int64_t day)
    {
        const std::int64_t ruleDay = day - offset_;
        if (ruleDay < low_ || ruleDay > high_)
            return;
        // The position only moves forward, so a day offered out of order could miss its exclusion.
        // It stays on a match, and duplicates of that day are passed over when a later day comes.
        while (excluded_ != excludedEnd_ && *excluded_ < ruleDay)
            ++excluded_;
        if (excluded_ != excludedEnd_ && *excluded_ == ruleDay)
            return;
        // Fits 32 bits because the range is held to 1000000 days: 1000000 * 1440 + 1439 is
        // 1440001439.
        starts_.push_back(static_cast<std::int32_t>(ruleDay * 1440 + timeOfDay_));
    }

private:
    std::int64_t low_;
    std::int64_t high_;
    std::int64_t offset_;
    std::int64_t timeOfDay_;
    std::vector<std::int32_t>& starts_;
    // Up to 16 excluded days are held here without a heap allocation; longer lists go to
    // excludedHeap_.
    std::array<std::int16_t, 16> excludedStock_{};
    std::vector<std::int16_t> excludedHeap_;
    // Both pointers lead into this object's own storage, so a copied sink would still point into
    // the one it was copied from.
    std::int16_t* excluded_ = nullptr;
    std::int16_t* excludedEnd_ = nullptr;
};

// Windows are held to the days whose minute counts fit 32 bits with room to spare.
constexpr std::int64_t kRuleDayLimit = 1000000;

} // namespace

std::int16_t RedoDayNumber(const QDate& date)
{
    return DateToDayNum(date, MinuteBaseDate);
}

QDate RedoDayDate(std::int32_t dayNumber)
{
    return MinuteBaseDate.addDays(dayNumber);
}

// Checks nothing. Extra bits of the kind and end mode are masked off, and an end mode of 3 would
// give a first byte of at least 24, which Check reports as Invalid.
ByteString EncodeRedoString(const RedoRule& rule)
{
    ByteString redo(RedoHeadLength, '\0');
    redo[0] = static_cast<char>((rule.Kind & 7) + 8 * (rule.EndMode & 3));
    redo[1] = static_cast<char>(rule.First);
    redo[2] = static_cast<char>(rule.Second);
    WriteDay(redo, 3, rule.FirstDay);
    WriteDay(redo, 5, rule.LastDay);
    for (const std::int16_t day : rule.ExcludedDays)
        AppendDay(redo, day);
    return redo;
}

// Looser than Check: it also splits rules that the expansion refuses, so a result here does not
// mean the rule is valid.
std::optional<RedoRule> DecodeRedoString(std::string_view redo)
{
    if (redo.size() < RedoHeadLength)
        return std::nullopt;
    RedoRule rule;
    const int one = ByteOne(redo);
    rule.Kind = one % 8;
    rule.EndMode = (one / 8) % 4;
    rule.First = static_cast<std::uint8_t>(redo[1]);
    rule.Second = static_cast<std::uint8_t>(redo[2]);
    rule.FirstDay = ReadDay(redo, 3);
    rule.LastDay = ReadDay(redo, 5);
    for (std::size_t at = RedoHeadLength; at + 1 < redo.size(); at += 2)
        rule.ExcludedDays.push_back(ReadDay(redo, at));
    return rule;
}

ByteString RedoHead(std::string_view redo)
{
    return ByteString(redo.substr(0, RedoHeadLength));
}

RedoCheck CheckRedoString(std::string_view redo)
{
    return Check(redo).Check;
}

// Two more bytes keep the length odd, so the rule stays valid. Neither duplicates nor days outside
// the series are turned away; DaySink copes with both.
bool AppendExcludedDay(ByteString& redo, std::int32_t dayNumber)
{
    if (CheckRedoString(redo) != RedoCheck::Valid || dayNumber < -32768 || dayNumber > 32767)
        return false;
    AppendDay(redo, static_cast<std::int16_t>(dayNumber));
    return true;
}

bool EndRedoOnDay(ByteString& redo, std::int32_t dayNumber)
{
    const CheckedRule rule = Check(redo);
    if (rule.Check != RedoCheck::Valid || dayNumber < -32768 || dayNumber > 32767)
        return false;
    // Without this the new last day would never be read. The byte is written afresh from the
    // decoded kind, so a stored 254 becomes 1 + 16 = 17. A rule that already has an end keeps its
    // mode.
    if (rule.EndMode == RedoEndMode::NoEnd)
        redo[0] = static_cast<char>(rule.Kind + 8 * RedoEndMode::OnDate);
    WriteDay(redo, 5, static_cast<std::int16_t>(dayNumber));
    return true;
}

RedoCheck ExpandRedoDays(const RedoWindow& window, int timeOfDay, std::string_view redo,
                         std::vector<std::int32_t>& starts)
{
    const CheckedRule rule = Check(redo);
    if (rule.Check != RedoCheck::Valid)
        return rule.Check;

    const std::int64_t firstDay = ReadDay(redo, 3);
    const std::int64_t lastDay =
        rule.EndMode == RedoEndMode::NoEnd ? kRuleDayLimit : std::int64_t{ReadDay(redo, 5)};
    // low is never before the series' first day, so the distances from the first day computed
    // below are not negative and their remainders can be used directly.
    const std::int64_t low = std::max({firstDay, std::int64_t{window.FirstDay}, -kRuleDayLimit});
    const std::int64_t high = std::min({lastDay, std::int64_t{window.LastDay}, kRuleDayLimit});
    // A valid rule with no day in the window is still Valid; ExpandOccurrences skips such a series
    // without counting it as left out.
    if (low > high)
        return RedoCheck::Valid;

    const std::int64_t offset = BaseEpochDay();
    DaySink sink(low, high, offset, MinuteOfDay(timeOfDay), redo, starts);
    const std::int64_t lowEpoch = low + offset;
    const std::int64_t highEpoch = high + offset;
    const std::int64_t firstEpoch = firstDay + offset;
    const int interval = rule.Interval;

    switch (rule.Kind) {
    case RedoKind::Weekly:
    case RedoKind::Workdays: {
        // Weeks begin on the system's first day of the week; the active weeks are the first
        // day's week and every interval-th week after it.
        const int firstWeekday =
            window.FirstWeekday >= 1 && window.FirstWeekday <= 7 ? window.FirstWeekday : 1;
        const auto weekStart = [firstWeekday](std::int64_t day) {
            return day - Mod7(SundayWeekdayOfEpochDay(day) - firstWeekday);
        };
        // Positions within the week, not weekdays, so that the days come out ascending. With weeks
        // from Monday and a mask of Sunday and Wednesday, they are 2 and 6.
        std::array<int, 7> offsets{};
        int offsetCount = 0;
        for (int position = 0; position < 7; ++position) {
            const int weekday = Mod7(firstWeekday - 1 + position) + 1;
            if (rule.First & WeekdayMaskBit(weekday))
                offsets[static_cast<std::size_t>(offsetCount++)] = position;
        }
        const std::int64_t anchor = weekStart(firstEpoch);
        const std::int64_t lowWeek = weekStart(lowEpoch);
        const std::int64_t weeks = (lowWeek - anchor) / 7;
        // Three weeks after the anchor with an interval of 2 gives (2 - 1) % 2 = 1, so the walk
        // starts in week 4. The outer remainder gives 0 when the low week is itself active.
        const std::int64_t skip = (interval - weeks % interval) % interval;
        for (std::int64_t week = lowWeek + skip * 7; week <= highEpoch;
             week += std::int64_t{interval} * 7)
            for (int k = 0; k < offsetCount; ++k)
                sink.Add(week + offsets[static_cast<std::size_t>(k)]);
        break;
    }
    case RedoKind::Daily: {
        // With every 3 days and a range that starts 7 days after the first day, behind is 1 and
        // the walk starts 2 days later, on day 9.
        const std::int64_t behind = (lowEpoch - firstEpoch) % interval;
        for (std::int64_t day = lowEpoch + (interval - behind) % interval; day <= highEpoch;
             day += interval)
            sink.Add(day);
        break;
    }
    case RedoKind::MonthlyDay: {
        // The day of the month is the first day's. The walk starts one month before the low
        // day's month, so that a day carried out of a short month into the window is not missed.
        const Civil first = CivilFromDays(firstEpoch);
        const std::int64_t anchor = MonthIndex(first);
        const std::int64_t from = MonthIndex(CivilFromDays(lowEpoch)) - 1;
        std::int64_t month = anchor;
        // Rounds up to a whole number of intervals from the anchor: 4 months on with an interval
        // of 3 gives (4 + 2) / 3 * 3 = 6.
        if (from > anchor)
            month = anchor + (from - anchor + interval - 1) / interval * interval;
        for (;; month += interval) {
            const std::int64_t day = DayOfMonthIndex(month, first.Day);
            if (day > highEpoch)
                break;
            sink.Add(day);
        }
        break;
    }
    case RedoKind::MonthlyNth: {
        const std::int64_t anchor = MonthIndex(CivilFromDays(firstEpoch));
        // No month of lead is needed here, because an n-th weekday never leaves its month.
        const std::int64_t from = MonthIndex(CivilFromDays(lowEpoch));
        std::int64_t month = anchor;
        if (from > anchor)
            month = anchor + (from - anchor + interval - 1) / interval * interval;
        for (;; month += interval) {
            const std::int64_t day = NthWeekdayOfMonthIndex(month, rule.N, rule.Weekday);
            if (day > highEpoch)
                break;
            sink.Add(day);
        }
        break;
    }
    case RedoKind::YearlyDate: {
        // One candidate per year is enough, starting in the low day's own year: December has 31
        // days, so no carried day crosses into the next year. The sink drops candidates before low
        // or after high.
        const std::int64_t lastYear = CivilFromDays(highEpoch).Year;
        for (std::int64_t year = CivilFromDays(lowEpoch).Year; year <= lastYear; ++year)
            sink.Add(DaysFromCivil(year, rule.Second, rule.First));
        break;
    }
    case RedoKind::YearlyNth: {
        const std::int64_t lastYear = CivilFromDays(highEpoch).Year;
        for (std::int64_t year = CivilFromDays(lowEpoch).Year; year <= lastYear; ++year)
            sink.Add(NthWeekdayOfMonthIndex(year * 12 + rule.Second - 1, rule.N, rule.Weekday));
        break;
    }
    default:
        break;
    }
    return RedoCheck::Valid;
}

RedoCheck ExpandRedo(const QDate& firstDay, const QDate& lastDay, int timeOfDay,
                     std::string_view redo, std::vector<std::int32_t>& starts)
{
    // Without a window nothing is appended, but the caller still learns whether the rule is valid.
    if (!firstDay.isValid() || !lastDay.isValid())
        return CheckRedoString(redo);
    const auto clamp = [](qint64 days) {
        return static_cast<std::int32_t>(std::clamp<qint64>(days, -kRuleDayLimit, kRuleDayLimit));
    };
    // Dates in reverse order give low > high in ExpandRedoDays, hence no starts.
    const RedoWindow window{clamp(MinuteBaseDate.daysTo(firstDay)),
                            clamp(MinuteBaseDate.daysTo(lastDay)), SystemFirstWeekday()};
    return ExpandRedoDays(window, timeOfDay, redo, starts);
}

} // namespace kv
