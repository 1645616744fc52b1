#pragma once
// The recurrence settings of the appointment being edited (RedoPanelState) and the operations
// that keep them consistent: the defaults of a newly chosen kind, the fill from a stored rule,
// the head of the rule built from them, the three end modes, and the series' last day and number
// of occurrences following each other. The editor's recurrence panel shows the state and passes
// the user's input into it; every input ends in RecalcRedoEnd, which recomputes and then asks
// the panel to redraw through the Layout hook.
//
// The panel's handlers return at once while code fills controls (ProgrammaticChange); that
// guard is the panel's, so these operations never look at it.
//
// Messages: a date beyond CalendarMaxDate is clamped with message 150 (DateLimitMessage), an end
// that snapped to the last occurrence gives message 386, both in OK boxes through the storage
// core's ShellServices.
#include "calendar/records/RecurrenceCounts.h"
#include "platform/ByteString.h"

#include <QDate>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kv {

// Kind options of the panel.
namespace RedoKindOption {
inline constexpr int None = 0;
inline constexpr int Weekly = 1;
inline constexpr int Daily = 2;
inline constexpr int Monthly = 3;
inline constexpr int Yearly = 4;
} // namespace RedoKindOption

inline constexpr int RedoEndRecalculatedMessage = 386;

struct RedoPanelState {
    int KindOption = 0;    // 0 None, 1 Weekly, 2 Daily, 3 Monthly, 4 Yearly
    int VariantOption = 0; // 0 the kind's first parameter row, 1 its second
    int Kind = 0;          // RedoKind, from the two options
    int EndMode = 0;       // RedoEndMode: 0 no end, 1 after Count occurrences, 2 until SeriesEnd
    QDate AppointmentDate; // the appointment's day as the panel knows it
    QDate SeriesStart;     // first and last day of the series
    QDate SeriesEnd;
    std::int32_t Count = 0;       // occurrences from SeriesStart to SeriesEnd
    std::int32_t Interval = 0;    // every N weeks, days or months (monthly on a day), 1..255
    std::int32_t NthInterval = 0; // every N months of the monthly n-th weekday rule, 1..255
    int NthWeekday = 0;           // 1..7 in the system week order
    int NthWeek = 0;              // 1..5, 5 the last
    int Month = 0;                // 1..12, of the yearly n-th weekday rule
    WeekdayFlags Flags{};         // by system week position

    friend bool operator==(const RedoPanelState&, const RedoPanelState&) = default;
};

// Kind from the two options, and back.
int RedoKindOf(int kindOption, int variantOption);
int KindOptionOf(int kind);
int VariantOptionOf(int kind);

class RedoSettings {
public:
    RedoPanelState State;
    // Writes the state into the panel; called where the settings end in a redraw.
    std::function<void()> Layout;

    // Restarts the settings for a newly chosen kind or variant from the appointment's day:
    // five occurrences, interval 1, ending after the count. Kind option 0 only sets the options.
    void SyncRedoDefaults(int kindOption, int variantOption, const QDate& appointmentDate);
    // Fills the state from a stored rule (excluded days are not read); a rule shorter than 7
    // bytes changes nothing, one whose byte 1 is 0 only sets kind and kind option to 0. Values no
    // writer stores (an interval of 0, n or a weekday or month out of range) are taken as the
    // nearest ones the panel offers.
    void LoadRedoString(std::string_view rule, const QDate& appointmentDate);
    // The 7-byte head of the rule, or empty for kind option 0.
    ByteString BuildRedoString() const;

    // The end-mode options (their visibility is the panel's).
    void RedoEnd_Click(int endMode);
    void RecalcRedoEnd();
    void CalcRedoEndFromCount();
    // The day of the Count-th occurrence from SeriesStart and the occurrences the series really
    // holds up to it; may move SeriesStart to the first occurrence.
    struct End {
        QDate Date;
        std::int32_t Count = 0;
    };
    End ComputeRedoEnd();
    void CalcRedoCountFromEnd();

    // The panel's inputs that are not options.
    // A series start picked: for the monthly and yearly kinds the appointment's day and the
    // n-th weekday follow it.
    void SeriesStartChanged(const QDate& date);
    // A series end picked: the series now ends on a date.
    void SeriesEndChanged(const QDate& date);
    // A number of occurrences typed: the series now ends after it.
    void CountChanged(std::int32_t count);
    // Weekday box i clicked into its new state. False, with nothing changed, when it was the
    // last ticked box (the panel ticks it again and says so).
    bool WeekdayClicked(int position, bool ticked);

private:
    QDate Clamped(const QDate& date) const;
    std::int32_t IntervalOrOne() const;
    // Count from the occurrences between SeriesStart and a later SeriesEnd, by kind.
    void CountUpToEnd();
    std::int32_t MonthlyCount(const QDate& end) const;
    std::int32_t YearlyCount(const QDate& end) const;
    void CallLayout();
};

} // namespace kv
