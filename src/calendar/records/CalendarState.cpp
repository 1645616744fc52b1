/*
 * Keeps one program-wide set of calendar values, built at the first call, and tests dates against
 * the view and period it currently holds.
 */
#include "calendar/records/CalendarState.h"

#include "storage/DateUnits.h"

namespace kv {

CalendarStateValues& CalendarState()
{
    static CalendarStateValues state;
    return state;
}

bool IsOutsideShownPeriod(const QDateTime& date)
{
    const CalendarStateValues& state = CalendarState();
    return IsOutsideShownPeriod(date, state.CurrentView, state.ShownPeriodStart,
                                state.ShownPeriodEnd);
}

} // namespace kv
