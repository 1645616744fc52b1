#pragma once
// What the calendar's windows and the appointment editor's parts share: the minute counts of
// days and the editor's view of changes the program makes itself.
#include "shell/services/DialogState.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"

#include <QDate>
#include <cstdint>

namespace kv {

// The message for a weekly repeat without a ticked weekday.
inline constexpr int NoWeekdayMessage = 10;

// Whether the control's change is the program's own filling, not the user's input.
inline bool Programmatic()
{
    return DialogState().ProgrammaticChange;
}

// The minute count of a day's midnight.
inline std::int32_t MinutesOfDate(const QDate& date)
{
    return static_cast<std::int32_t>(MinuteBaseDate.daysTo(date) * 1440);
}

// The day a minute count falls on.
inline QDate DateOfMinutes(qint64 minutes)
{
    return MinuteBaseDate.addDays(DayOfMinuteCount(minutes));
}

} // namespace kv
