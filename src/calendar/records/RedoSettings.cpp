/*
 * Keeps the fields of a recurrence panel consistent with each other: the kind of rule, its
 * parameters, the series start, the end date and the number of occurrences. State is filled from
 * defaults or from a stored rule string, altered by the change handlers and turned back into a
 * string. The end mode decides whether the count or the end date is the given value, and the other
 * one is derived from it. Both directions pass through ComputeRedoEnd, which can also move the
 * series start onto a day of the rule. A handler therefore sets the end mode and its own field
 * first and recalculates last.
 */
#include "calendar/records/RedoSettings.h"

#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/Recurrence.h"
#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <algorithm>
#include <cstdint>

namespace kv {
namespace {

// The position (0..6) of a date's weekday in the system week; its system-based weekday is one
// more.
int SystemWeekdayPosition(const QDate& date)
{
    return SundayToSystemWeekday(SundayWeekday(date)) - 1;
}

// Sunday-based weekdays 2 to 6 are Monday to Friday. Each is converted to its place in the system
// week, because the flags are indexed that way: where the week begins on Monday, weekday 2 sets
// index 0.
WeekdayFlags WorkdayFlags()
{
    WeekdayFlags flags{};
    for (int sunday = 2; sunday <= 6; ++sunday)
        flags[static_cast<std::size_t>(SundayToSystemWeekday(sunday) - 1)] = 1;
    return flags;
}

// Clamps before narrowing, since a bare cast would wrap: with a high limit of 255, a value of 300
// is stored as 255 and not as 44.
std::uint8_t ParameterByte(int value, int low, int high)
{
    return static_cast<std::uint8_t>(std::clamp(value, low, high));
}

// The occurrence of a monthly-on-a-day or yearly-on-a-date series `months` months after its
// start, as the calendar draws it: a day beyond the month's end carries into the next month, so
// the 31st falls on 1 May after April and 29 February on 1 March in other years.
QDate CarriedMonths(const QDate& start, qint64 months)
{
    // AddMonthsCapped shortens a day to the length of the target month, so only the first of the
    // month is moved and the day is added afterwards. One month after 31 January is thus 1
    // February plus 30 days, which is 3 March in a common year.
    return AddMonthsCapped(QDate(start.year(), start.month(), 1), months).addDays(start.day() - 1);
}

// Both values are forced into range, and the weekday is stored Sunday-based so that the byte does
// not depend on the system's first day of the week. LoadRedoString reads the week back from bits 3
// to 5 and the weekday from the lowest three.
std::uint8_t NthParameter(int nthWeek, int systemWeekday)
{
    return NthWeekdayParameter(std::clamp(nthWeek, 1, 5),
                               SystemToSundayWeekday(std::clamp(systemWeekday, 1, 7)));
}

} // namespace

// The variant is added to the first kind of a pair, so the two kinds of a pair must keep adjacent
// numbers. A variant other than 1 counts as 0, and the weekly kind ignores it.
int RedoKindOf(int kindOption, int variantOption)
{
    const int variant = variantOption == 1 ? 1 : 0;
    switch (kindOption) {
    case RedoKindOption::Weekly:
        return RedoKind::Weekly;
    case RedoKindOption::Daily:
        return RedoKind::Daily + variant;
    case RedoKindOption::Monthly:
        return RedoKind::MonthlyDay + variant;
    case RedoKindOption::Yearly:
        return RedoKind::YearlyDate + variant;
    default:
        return RedoKind::None;
    }
}

// Together with VariantOptionOf this reverses RedoKindOf: kind 5 gives option 3 and variant 1. The
// tables follow the numeric order of the kinds and must change with it; a kind outside 0..7 gives
// 0.
int KindOptionOf(int kind)
{
    static constexpr int options[8] = {0, 1, 2, 2, 3, 3, 4, 4};
    return kind >= 0 && kind <= 7 ? options[kind] : 0;
}

int VariantOptionOf(int kind)
{
    static constexpr int variants[8] = {0, 0, 0, 1, 0, 1, 0, 1};
    return kind >= 0 && kind <= 7 ? variants[kind] : 0;
}

void RedoSettings::CallLayout()
{
    if (Layout)
        Layout();
}

// Besides returning the limited date, this shows a message whenever the limit applied, so it is
// more than a plain conversion. An invalid date passes through unchanged and without a message.
QDate RedoSettings::Clamped(const QDate& date) const
{
    if (!date.isValid())
        return date;
    const DateLimitResult limited = CheckDateLimit(MakeDateTime(date));
    if (limited.Limited)
        ShowOkMessage(DateLimitMessage());
    return limited.Date.date();
}

// Keeps the divisions by the interval away from zero. The stored interval itself is not corrected.
std::int32_t RedoSettings::IntervalOrOne() const
{
    return std::max(State.Interval, 1);
}

void RedoSettings::SyncRedoDefaults(int kindOption, int variantOption, const QDate& appointmentDate)
{
    RedoPanelState& s = State;
    s.KindOption = kindOption;
    s.VariantOption = variantOption;
    s.Kind = RedoKindOf(kindOption, variantOption);
    if (kindOption == RedoKindOption::None)
        return;
    // With these defaults a daily series starting on 1 June ends on 5 June, because the start is
    // the first of the five occurrences.
    s.Count = 5;
    s.Interval = 1;
    s.NthInterval = 1;
    s.AppointmentDate = appointmentDate;
    s.SeriesStart = appointmentDate;
    // Only the weekly and workday kinds read the flags. Flagging the appointment's own weekday
    // means the weekly calculation leaves the start where it is.
    if (s.Kind == RedoKind::Weekly) {
        s.Flags = {};
        s.Flags[static_cast<std::size_t>(SystemWeekdayPosition(appointmentDate))] = 1;
    } else if (s.Kind == RedoKind::Workdays) {
        s.Flags = WorkdayFlags();
    }
    if (kindOption == RedoKindOption::Monthly || kindOption == RedoKindOption::Yearly) {
        s.NthWeek = WeekOfMonth(appointmentDate);
        s.NthWeekday = SystemWeekdayPosition(appointmentDate) + 1;
        if (kindOption == RedoKindOption::Yearly)
            s.Month = appointmentDate.month();
    }
    // The mode has to be set before the recalculation, which would otherwise take the old end date
    // as given and overwrite the count.
    s.EndMode = RedoEndMode::AfterCount;
    RecalcRedoEnd();
    CallLayout();
}

// A rule that cannot be decoded leaves State untouched. The string holds a last day but no count,
// so the count is worked out at the end, once the parameters are in place.
void RedoSettings::LoadRedoString(std::string_view rule, const QDate& appointmentDate)
{
    const std::optional<RedoRule> read = DecodeRedoString(rule);
    if (!read)
        return;
    RedoPanelState& s = State;
    if (read->Kind == RedoKind::None && read->EndMode == RedoEndMode::NoEnd) {
        s.KindOption = RedoKindOption::None;
        s.Kind = RedoKind::None;
        return;
    }
    s.Kind = read->Kind;
    s.KindOption = KindOptionOf(s.Kind);
    s.VariantOption = VariantOptionOf(s.Kind);
    // A fourth end mode is no writer's; its last day is the one the panel can show.
    s.EndMode = std::min(read->EndMode, RedoEndMode::OnDate);
    s.SeriesStart = RedoDayDate(read->FirstDay);
    s.SeriesEnd = RedoDayDate(read->LastDay);
    s.AppointmentDate = appointmentDate;

    const int first = read->First;
    const int second = read->Second;
    // The byte holds the week in bits 3 to 5 and the Sunday-based weekday below it: 19 is 2 * 8 +
    // 3, the second Tuesday. A week outside 1..5 or a weekday of 0 is replaced by the
    // appointment's own.
    const auto nthFromByte = [&] {
        const int n = (first >> 3) & 7;
        const int weekday = first & 7;
        s.NthWeek = n >= 1 && n <= 5 ? n : WeekOfMonth(appointmentDate);
        s.NthWeekday = weekday >= 1 ? SundayToSystemWeekday(weekday)
                                    : SystemWeekdayPosition(appointmentDate) + 1;
    };
    // An interval of 0 is no writer's and would count nothing; the panel offers 1 at least.
    const std::int32_t interval = std::max(second, 1);
    // The meaning of the two parameter bytes depends on the kind: the second is an interval for
    // the weekly, daily and monthly kinds, but the month for the yearly n-th weekday.
    // BuildRedoString must write them the same way.
    switch (s.Kind) {
    case RedoKind::Weekly:
        s.Interval = interval;
        // The mask is kept by Sunday-based weekday and the flags by position in the system week,
        // so one stored rule ticks the right days whatever day the week begins on.
        for (int weekday = 1; weekday <= 7; ++weekday)
            s.Flags[static_cast<std::size_t>(SundayToSystemWeekday(weekday) - 1)] =
                (first & WeekdayMaskBit(weekday)) != 0 ? 1 : 0;
        break;
    case RedoKind::Daily:
        s.Interval = interval;
        break;
    case RedoKind::Workdays:
        s.Interval = 1;
        s.Flags = WorkdayFlags();
        break;
    case RedoKind::MonthlyDay:
        s.NthInterval = 1;
        s.Interval = interval;
        s.NthWeek = WeekOfMonth(appointmentDate);
        s.NthWeekday = SystemWeekdayPosition(appointmentDate) + 1;
        break;
    case RedoKind::MonthlyNth:
        s.Interval = 1;
        s.NthInterval = interval;
        nthFromByte();
        break;
    case RedoKind::YearlyDate:
        s.NthWeek = WeekOfMonth(appointmentDate);
        s.NthWeekday = SystemWeekdayPosition(appointmentDate) + 1;
        s.Month = appointmentDate.month();
        break;
    case RedoKind::YearlyNth:
        nthFromByte();
        s.Month = second >= 1 && second <= 12 ? second : appointmentDate.month();
        break;
    default:
        break;
    }
    // Runs after the switch because counting needs the flags, intervals and month set there. It
    // can also move the end onto an occurrence. A series without end keeps its stored last day and
    // skips this.
    if (s.EndMode == RedoEndMode::AfterCount || s.EndMode == RedoEndMode::OnDate)
        CalcRedoCountFromEnd();
    CallLayout();
}

// Writes State as it stands without recalculating, so the handlers must have brought start and end
// up to date. The count is not written; LoadRedoString derives it again from the last day.
ByteString RedoSettings::BuildRedoString() const
{
    const RedoPanelState& s = State;
    if (s.KindOption == RedoKindOption::None)
        return {};
    RedoRule rule;
    rule.Kind = s.Kind;
    rule.EndMode = s.EndMode;
    switch (s.Kind) {
    case RedoKind::Weekly: {
        int mask = 0;
        for (int position = 0; position < 7; ++position) {
            if (s.Flags[static_cast<std::size_t>(position)] == 1)
                mask |= WeekdayMaskBit(SystemToSundayWeekday(position + 1));
        }
        rule.First = static_cast<std::uint8_t>(mask);
        rule.Second = ParameterByte(s.Interval, 1, 255);
        break;
    }
    case RedoKind::Daily:
        rule.Second = ParameterByte(s.Interval, 1, 255);
        break;
    case RedoKind::Workdays:
        rule.First = WorkdayMask;
        break;
    case RedoKind::MonthlyDay:
        // The day comes from the appointment date, while the first day below comes from the series
        // start. SeriesStartChanged sets both to the same date for the monthly and yearly kinds.
        rule.First = static_cast<std::uint8_t>(s.AppointmentDate.day());
        rule.Second = ParameterByte(s.Interval, 1, 255);
        break;
    case RedoKind::MonthlyNth:
        rule.First = NthParameter(s.NthWeek, s.NthWeekday);
        rule.Second = ParameterByte(s.NthInterval, 1, 255);
        break;
    case RedoKind::YearlyDate:
        rule.First = static_cast<std::uint8_t>(s.AppointmentDate.day());
        rule.Second = static_cast<std::uint8_t>(s.AppointmentDate.month());
        break;
    case RedoKind::YearlyNth:
        rule.First = NthParameter(s.NthWeek, s.NthWeekday);
        rule.Second = ParameterByte(s.Month, 1, 12);
        break;
    default:
        break;
    }
    rule.FirstDay = RedoDayNumber(s.SeriesStart);
    rule.LastDay = RedoDayNumber(s.SeriesEnd);
    return EncodeRedoString(rule);
}

void RedoSettings::RedoEnd_Click(int endMode)
{
    RedoPanelState& s = State;
    s.EndMode = std::clamp(endMode, 0, 2);
    if (s.EndMode == RedoEndMode::NoEnd) {
        // This date marks an open end. The on-date branch below recognises it and does not offer
        // it as a real end.
        s.SeriesEnd = NoEndBaseDate;
    } else if (s.EndMode == RedoEndMode::AfterCount) {
        // A count above 10, such as one derived from a distant end date, falls back to 5; a count
        // of 10 is kept.
        if (s.Count > 10)
            s.Count = 5;
    } else {
        // Without a usable end date, the fifth occurrence is proposed. CalcRedoEndFromCount is
        // called directly because the mode is already on-date, and RecalcRedoEnd would count from
        // the missing end instead.
        if (!s.SeriesEnd.isValid() || s.SeriesEnd >= NoEndBaseDate) {
            s.Count = 5;
            CalcRedoEndFromCount();
        }
        if (s.SeriesEnd < s.SeriesStart)
            s.SeriesEnd = s.SeriesStart;
    }
    RecalcRedoEnd();
}

// Only the after-count mode treats the count as given; the other two modes start from the end
// date.
void RedoSettings::RecalcRedoEnd()
{
    if (State.EndMode == RedoEndMode::AfterCount)
        CalcRedoEndFromCount();
    else
        CalcRedoCountFromEnd();
    CallLayout();
}

void RedoSettings::CalcRedoEndFromCount()
{
    RedoPanelState& s = State;
    if (s.Count < 1) {
        s.SeriesEnd = s.SeriesStart;
        s.Count = 1;
        return;
    }
    // The returned count differs from the requested one when, for instance, the calendar's limit
    // cut the end short. The count that fits is then stored in place of the requested one.
    End end = ComputeRedoEnd();
    if (end.Count != s.Count) {
        s.SeriesEnd = end.Date;
        end = ComputeRedoEnd();
        s.Count = end.Count;
    }
    // ComputeRedoEnd may have moved the start onto the rule, as when a workday series starting on
    // Saturday moves to Monday. For the second variants the appointment date follows it.
    if (s.VariantOption == 1 && s.SeriesStart != s.AppointmentDate)
        s.AppointmentDate = s.SeriesStart;
    s.SeriesEnd = end.Date;
}

// Counts whole intervals between the two months, then adds one for the start itself. From 31
// January to 28 February there is one month step, but that occurrence carries to 3 March in a
// common year, so it is taken back and the count is 1. The result is never below 1.
std::int32_t RedoSettings::MonthlyCount(const QDate& end) const
{
    const QDate& start = State.SeriesStart;
    const qint64 interval = IntervalOrOne();
    const qint64 months = (qint64{end.year()} - start.year()) * 12 + (end.month() - start.month());
    qint64 steps = std::max<qint64>(months, 0) / interval;
    // An occurrence carried into the following month may lie beyond the end.
    while (steps > 0 && CarriedMonths(start, steps * interval) > end)
        --steps;
    return static_cast<std::int32_t>(std::clamp<qint64>(steps + 1, INT32_MIN, INT32_MAX));
}

// The last year counts only if its occurrence, with the day carried, is not after the end. From 29
// February to 28 February three years later, that occurrence falls on 1 March, so the count is 3
// and not 4. An end before the start can give 0 or less, which CalcRedoCountFromEnd raises to 1.
std::int32_t RedoSettings::YearlyCount(const QDate& end) const
{
    const QDate& start = State.SeriesStart;
    int years = end.year() - start.year();
    if (DateSerial(end.year(), start.month(), start.day()) > end)
        --years;
    return years + 1;
}

// Finds the date of the last occurrence from the start and the count, limits it, then counts again
// up to the limited date so that the returned pair agrees. It leaves SeriesEnd and Count to the
// caller, but may change SeriesStart, NthInterval and Month, which are passed on by reference.
RedoSettings::End RedoSettings::ComputeRedoEnd()
{
    RedoPanelState& s = State;
    // The start is occurrence one, so there is one step fewer than occurrences. The 64-bit type
    // keeps the product with the interval from overflowing.
    const qint64 steps = qint64{std::max(s.Count, 1)} - 1;
    End end;
    switch (s.Kind) {
    case RedoKind::Weekly:
    case RedoKind::Workdays: {
        const std::int32_t interval = s.Kind == RedoKind::Workdays ? 1 : IntervalOrOne();
        // Moves the start to its first flagged day, so the count below already begins there. For
        // Monday and Wednesday every second week from a Monday, in a week beginning on Monday, the
        // third occurrence is 14 days after the start.
        end.Date = Clamped(CalcWeeklyEndDate(s.SeriesStart, s.Count, interval, s.Flags));
        end.Count = CountWeeklyOccurrences(s.SeriesStart, end.Date, s.Flags, interval);
        break;
    }
    case RedoKind::Daily:
        end.Date = Clamped(AddDaysCapped(s.SeriesStart, steps * IntervalOrOne()));
        end.Count = static_cast<std::int32_t>(s.SeriesStart.daysTo(end.Date) / IntervalOrOne() + 1);
        break;
    case RedoKind::MonthlyDay: {
        // Beyond the calendar's limit the end stops there, as for the other kinds, and the count
        // is that of the months up to it.
        const QDate date = CarriedMonths(s.SeriesStart, steps * IntervalOrOne());
        end.Date = Clamped(date);
        end.Count = end.Date == date ? s.Count : MonthlyCount(end.Date);
        break;
    }
    case RedoKind::MonthlyNth: {
        int month = 0;
        // Asking for a count of 1 first puts the start on the rule's own weekday; the end is then
        // measured from that moved start. An interval below 1 is corrected in State by the same
        // call.
        s.SeriesStart = Clamped(CalcNthWeekdayEndDate(s.SeriesStart, s.NthWeek, s.NthWeekday, 1,
                                                      RedoUnit::Month, s.NthInterval, month));
        end.Date = Clamped(CalcNthWeekdayEndDate(s.SeriesStart, s.NthWeek, s.NthWeekday, s.Count,
                                                 RedoUnit::Month, s.NthInterval, month));
        end.Count = CountNthWeekdayOccurrences(s.SeriesStart, s.NthWeek, s.NthWeekday, end.Date,
                                               RedoUnit::Month, s.NthInterval);
        break;
    }
    case RedoKind::YearlyDate:
        end.Date = Clamped(CarriedMonths(s.SeriesStart, steps * 12));
        end.Count = YearlyCount(end.Date);
        break;
    case RedoKind::YearlyNth: {
        // The yearly rule has no interval of its own, but the function takes one by reference.
        // Month is passed from State, so a month outside 1..12 is replaced there too.
        std::int32_t interval = 1;
        s.SeriesStart = Clamped(CalcNthWeekdayEndDate(s.SeriesStart, s.NthWeek, s.NthWeekday, 1,
                                                      RedoUnit::Year, interval, s.Month));
        end.Date = Clamped(CalcNthWeekdayEndDate(s.SeriesStart, s.NthWeek, s.NthWeekday, s.Count,
                                                 RedoUnit::Year, interval, s.Month));
        end.Count = CountNthWeekdayOccurrences(s.SeriesStart, s.NthWeek, s.NthWeekday, end.Date,
                                               RedoUnit::Year, 1);
        break;
    }
    default:
        end.Date = s.SeriesStart;
        end.Count = s.Count;
        break;
    }
    return end;
}

// Counts the occurrences up to the end, then puts the end on the last of them. With a daily
// interval of 3 from 1 June, an end of 9 June gives 8 / 3 + 1 = 3 occurrences and becomes 7 June.
void RedoSettings::CalcRedoCountFromEnd()
{
    RedoPanelState& s = State;
    s.SeriesEnd = Clamped(s.SeriesEnd);
    if (s.SeriesEnd < s.SeriesStart)
        s.SeriesEnd = s.SeriesStart;
    // Saved after limiting and before counting, which may itself change the end. The recalculation
    // message below therefore concerns only a move caused by the rule.
    const QDate given = s.SeriesEnd;
    // An end on the start is one occurrence. When the start is no day of the rule (weekly on
    // Thursday from a Wednesday), that one occurrence is the rule's first day after it, found
    // below, and not nothing: a series of no occurrence would be stored and never shown.
    if (s.SeriesEnd == s.SeriesStart)
        s.Count = 1;
    else
        CountUpToEnd();
    // An end before the first occurrence counts none; the series holds its first at least.
    s.Count = std::max(s.Count, 1);
    const End end = ComputeRedoEnd();
    if (s.EndMode == RedoEndMode::NoEnd) {
        // A series without end keeps the end it is shown with: snapping it to an occurrence
        // would announce a recalculated end that the series does not have.
        s.SeriesEnd = given;
        s.Count = end.Count;
        return;
    }
    s.SeriesEnd = end.Date;
    s.Count = end.Count;
    if (s.SeriesEnd != given)
        ShowOkMessage(GetMessageText(RedoEndRecalculatedMessage));
}

// Sets the count for the current end and may yield 0, which the caller raises to 1. The weekly
// count can move the series start, and the n-th weekday kinds also put the end on the counted
// occurrence.
void RedoSettings::CountUpToEnd()
{
    RedoPanelState& s = State;
    switch (s.Kind) {
    case RedoKind::Weekly:
    case RedoKind::Workdays:
        s.Count = CountWeeklyOccurrences(s.SeriesStart, s.SeriesEnd, s.Flags,
                                         s.Kind == RedoKind::Workdays ? 1 : IntervalOrOne());
        break;
    case RedoKind::Daily:
        s.Count =
            static_cast<std::int32_t>(s.SeriesStart.daysTo(s.SeriesEnd) / IntervalOrOne() + 1);
        break;
    case RedoKind::MonthlyDay:
        s.Count = MonthlyCount(s.SeriesEnd);
        break;
    case RedoKind::MonthlyNth: {
        int month = 0;
        s.Count = CountNthWeekdayOccurrences(s.SeriesStart, s.NthWeek, s.NthWeekday, s.SeriesEnd,
                                             RedoUnit::Month, s.NthInterval);
        s.SeriesEnd = Clamped(CalcNthWeekdayEndDate(s.SeriesStart, s.NthWeek, s.NthWeekday, s.Count,
                                                    RedoUnit::Month, s.NthInterval, month));
        break;
    }
    case RedoKind::YearlyDate:
        s.Count = YearlyCount(s.SeriesEnd);
        break;
    case RedoKind::YearlyNth: {
        std::int32_t interval = 1;
        s.Count = CountNthWeekdayOccurrences(s.SeriesStart, s.NthWeek, s.NthWeekday, s.SeriesEnd,
                                             RedoUnit::Year, 1);
        // The yearly count includes an occurrence that falls after the end but in the same month,
        // so this can move the end later as well as earlier.
        s.SeriesEnd = Clamped(CalcNthWeekdayEndDate(s.SeriesStart, s.NthWeek, s.NthWeekday, s.Count,
                                                    RedoUnit::Year, interval, s.Month));
        break;
    }
    default:
        break;
    }
}

// Monthly and yearly rules take their pattern from the new start. A weekly rule keeps its flags,
// and the recalculation may move the start on to the next flagged day. In after-count mode the end
// moves along; otherwise the end is the given value and the count changes.
void RedoSettings::SeriesStartChanged(const QDate& date)
{
    RedoPanelState& s = State;
    s.SeriesStart = date;
    if (s.KindOption == RedoKindOption::Monthly || s.KindOption == RedoKindOption::Yearly) {
        s.NthWeek = WeekOfMonth(date);
        s.NthWeekday = SystemWeekdayPosition(date) + 1;
        s.AppointmentDate = date;
        if (s.KindOption == RedoKindOption::Yearly)
            s.Month = date.month();
    }
    RecalcRedoEnd();
}

// The mode is switched first; in after-count mode the recalculation would overwrite the chosen
// date.
void RedoSettings::SeriesEndChanged(const QDate& date)
{
    State.EndMode = RedoEndMode::OnDate;
    State.SeriesEnd = date;
    RecalcRedoEnd();
}

// Setting the mode first makes the count the given value, and a count below 1 becomes 1 in the
// recalculation.
void RedoSettings::CountChanged(std::int32_t count)
{
    State.EndMode = RedoEndMode::AfterCount;
    State.Count = count;
    RecalcRedoEnd();
}

// Tries the change on a copy, so a refused click leaves State as it was. Clearing the last flag is
// refused because a weekly rule without a flag has no occurrences; false tells the caller that
// nothing changed.
bool RedoSettings::WeekdayClicked(int position, bool ticked)
{
    if (position < 0 || position > 6)
        return false;
    WeekdayFlags flags = State.Flags;
    flags[static_cast<std::size_t>(position)] = ticked ? 1 : 0;
    if (std::none_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 1; }))
        return false;
    State.Flags = flags;
    RecalcRedoEnd();
    return true;
}

} // namespace kv
