#pragma once
// The calendar window's loaded occurrences and their boxes, without a screen: the occurrence
// table built from the occurrence query, the slot pass that numbers overlapping boxes, the
// placement of every box in twips, and the status glyphs in front of a box's text.
#include "calendar/records/OccurrenceQuery.h"
#include "calendar/view/CalendarGeometry.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

// One loaded occurrence (a row of the window's occurrence table).
struct OccurrenceRow {
    std::int32_t Key = 0;   // fPK
    std::int32_t Start = 0; // minutes; for all-day rows the start of the day
    std::int32_t End = 0;
    bool AllDay = false;
    QString Subject; // empty subjects are replaced when the boxes are drawn
    bool Alarm = false;
    bool Recurring = false;
    bool HasNotes = false;
    bool Private = false;
    std::uint8_t Slot = 1; // position within its overlap group (1 = leftmost)
    std::uint8_t SlotCount = 1;
};

struct OccurrenceTable {
    std::vector<OccurrenceRow> Rows;
    std::vector<int> TimedBoxOccurrence;  // box k of the hour grid shows row TimedBoxOccurrence[k]
    std::vector<int> AllDayBoxOccurrence; // box k of the all-day strip likewise
    std::int32_t PeriodStartMinutes = 0;
    std::int32_t PeriodEndMinutes = 0; // the first minute after the period

    void Clear();
};

// Fills the table from a query's result for the period that starts at periodStart minutes and
// spans days days. Occurrences outside the period are passed over. An all-day occurrence covers
// its first day only; a timed one keeps its stored length, also past midnight.
void FillOccurrenceTable(const OccurrenceResult& result, std::int32_t periodStart, int days,
                         OccurrenceTable& table);

// The slot pass over the rows in table order: overlapping timed rows get columns side by side,
// the all-day rows of one day are numbered together.
void AssignSlots(OccurrenceTable& table);

// A box with its stripe, where it stands (twips; timed boxes in the hour grid's coordinates,
// all-day boxes in the header frame's).
struct BoxPlacement {
    int Row = 0; // the table row
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    double StripeLeft = 0;
    double StripeTop = 0;
    double StripeHeight = 0;
};
// Places every timed and every all-day box of the table in the columns of the geometry.
void ArrangeBoxes(const OccurrenceTable& table, const CalendarGeometry& geometry,
                  std::vector<BoxPlacement>& timed, std::vector<BoxPlacement>& allDay);

// The status glyphs, in their order: alarm "A", private "B", recurring "C", notes "G".
struct StatusGlyph {
    QChar Letter;
    QColor Colour;
};
std::vector<StatusGlyph> StatusGlyphsOf(bool alarm, bool isPrivate, bool recurring, bool notes);
// A box's plain text: the glyph letters, two blanks and the subject; the subject alone when no
// flag is set.
QString AddStatusGlyphs(const QString& subject, bool alarm, bool isPrivate, bool recurring,
                        bool notes);
// The same from the glyphs of StatusGlyphsOf.
QString AddStatusGlyphs(const QString& subject, const std::vector<StatusGlyph>& glyphs);

// A Windows colour value &HBBGGRR (or a system colour &H800000nn) as a colour.
QColor WindowsColour(std::uint32_t value);

} // namespace kv
