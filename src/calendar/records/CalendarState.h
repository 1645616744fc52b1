#pragma once
// The calendar state that the calendar window shares with the appointment editor: which
// appointment is chosen, which time range is selected, and which view and period are shown.
// One place for the whole program; zero until the calendar window first writes it.
#include <QDate>
#include <QDateTime>
#include <cstdint>

namespace kv {

struct CalendarStateValues {
    // fPK of the appointment to open or delete, or of the one the window last wrote; -1 asks
    // the editor for a new appointment; 0 means none.
    std::int32_t SelectedAppointmentKey = 0;
    // Minute counts of the selected range (or of the occurrence chosen on a box); 0 when nothing
    // is selected. An all-day selection ends 1440 minutes after it starts.
    std::int32_t SelectionStart = 0;
    std::int32_t SelectionEnd = 0;
    bool SelectionAllDay = false;
    std::uint8_t CurrentView = 0; // CalendarView
    QDate ShownPeriodStart;       // first and last day of the period shown and loaded
    QDate ShownPeriodEnd;
};

CalendarStateValues& CalendarState();

// Whether a date lies outside the period the calendar window shows (CurrentView and the shown
// period of CalendarState()).
bool IsOutsideShownPeriod(const QDateTime& date);

} // namespace kv
