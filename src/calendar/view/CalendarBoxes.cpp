/*
 * Turns the result of an occurrence query into boxes to paint, in three passes over one shared
 * table. FillOccurrenceTable copies the period's occurrences into rows and lists which are timed
 * and which all-day, AssignSlots numbers the overlapping ones, and ArrangeBoxes computes positions
 * in twips from rows and slots. The order matters: filling clears the table, and placing before
 * the slot pass would treat each row as alone in its column. The other functions need no table and
 * supply status letters and colours.
 */
#include "calendar/view/CalendarBoxes.h"

#include "storage/DateUnits.h"

#include <algorithm>
#include <map>

namespace kv {

void OccurrenceTable::Clear()
{
    Rows.clear();
    TimedBoxOccurrence.clear();
    AllDayBoxOccurrence.clear();
}

void FillOccurrenceTable(const OccurrenceResult& result, std::int32_t periodStart, int days,
                         OccurrenceTable& table)
{
    table.Clear();
    table.PeriodStartMinutes = periodStart;
    table.PeriodEndMinutes = periodStart + days * 1440;
    table.Rows.reserve(result.Occurrences.size());
    for (const Occurrence& occurrence : result.Occurrences) {
        // Only the start decides, so an occurrence that began before the period is dropped even
        // when it reaches into it.
        if (occurrence.Start < table.PeriodStartMinutes ||
            occurrence.Start >= table.PeriodEndMinutes)
            continue;
        const AppointmentRecord& record = result.RecordOf(occurrence);
        OccurrenceRow row;
        row.Key = occurrence.Key;
        row.AllDay = record.IsAllDay();
        // Both box lists refer to rows by this index, so rows must not be reordered or removed
        // once the table is filled.
        const int index = static_cast<int>(table.Rows.size());
        if (row.AllDay) {
            row.Start = occurrence.Start - MinuteOfDay(occurrence.Start);
            row.End = row.Start + 1440;
            table.AllDayBoxOccurrence.push_back(index);
        } else {
            row.Start = occurrence.Start;
            // The record's length is added to this occurrence's own start: a record from 600 to
            // 690 occurring at 10000 ends at 10090. The sum is made in 64 bits because it could
            // overflow 32.
            row.End = static_cast<std::int32_t>(std::clamp<qint64>(
                static_cast<qint64>(occurrence.Start) + record.End - record.Start, INT32_MIN,
                INT32_MAX));
            table.TimedBoxOccurrence.push_back(index);
        }
        row.Subject = record.Subject;
        row.Alarm = record.HasAlarm();
        row.Recurring = record.IsRecurring();
        row.HasNotes = !record.Notes.isEmpty();
        row.Private = record.Private;
        table.Rows.push_back(std::move(row));
    }
}

// Expects timed rows sorted by start, since a row counts as overlapping as soon as it starts
// before the latest end seen so far.
void AssignSlots(OccurrenceTable& table)
{
    std::vector<OccurrenceRow>& rows = table.Rows;
    // The timed rows of the current group of overlapping rows, in table order. All-day rows
    // never join it: their slots number the rows of their day, not columns of the hour grid.
    std::vector<std::size_t> group;
    std::int32_t clusterEnd = 0;
    // Latest end per column, indexed by slot; entry 0 is a placeholder because slots count from 1.
    std::vector<std::int32_t> columnEnd{0};
    std::map<qint64, int> allDayPerDay;
    // Groups of more than 255 rows stop counting there, as the byte slots they stand for.
    const auto toByte = [](int value) { return static_cast<std::uint8_t>(std::min(value, 255)); };

    for (std::size_t i = 0; i < rows.size(); ++i) {
        OccurrenceRow& row = rows[i];
        row.Slot = 1;
        row.SlotCount = 1;
        if (row.AllDay) {
            const qint64 day = (static_cast<qint64>(row.Start) - table.PeriodStartMinutes) / 1440;
            const int count = ++allDayPerDay[day];
            // For the third of three adjacent rows of a day, the row before has SlotCount 2, so
            // slot becomes 3 and the loop goes back two rows to give all three the new count.
            if (count > 1 && i > 0) {
                const int slot = rows[i - 1].SlotCount + 1;
                row.Slot = toByte(slot);
                for (std::size_t j = i - std::min<std::size_t>(i, slot - 1); j <= i; ++j)
                    rows[j].SlotCount = toByte(slot);
            }
            continue;
        }

        if (i == 0) {
            group = {i};
            columnEnd = {0, row.End};
        } else if (row.Start < clusterEnd) {
            const OccurrenceRow& previous = rows[i - 1];
            bool placed = false;
            // With rows 540 to 660 and 540 to 600 in columns 1 and 2, a row starting at 600 finds
            // column 1 taken until 660 but column 2 free, so it takes slot 2 and the count stays
            // 2.
            if (previous.SlotCount > 1 && !previous.AllDay) {
                // The first free column among those the group's earlier rows stand in.
                for (const std::size_t j : group) {
                    const OccurrenceRow& other = rows[j];
                    const std::size_t column = other.Slot;
                    if (column < columnEnd.size() && columnEnd[column] <= row.Start) {
                        row.Slot = other.Slot;
                        row.SlotCount = other.SlotCount;
                        columnEnd[column] = std::max(columnEnd[column], row.End);
                        placed = true;
                        break;
                    }
                }
            }
            // The row joins before the widening below, so that the loop there sets its SlotCount
            // along with the rest of the group.
            group.push_back(i);
            if (!placed && !(row.Start >= previous.End || previous.AllDay)) {
                const int slot = previous.SlotCount + 1;
                if (columnEnd.size() < static_cast<std::size_t>(slot) + 1)
                    columnEnd.resize(static_cast<std::size_t>(slot) + 1, 0);
                columnEnd[static_cast<std::size_t>(slot)] =
                    std::max(columnEnd[static_cast<std::size_t>(slot)], row.End);
                for (const std::size_t j : group)
                    rows[j].SlotCount = toByte(slot);
                row.Slot = toByte(slot);
            }
        } else {
            group = {i};
            columnEnd = {0, row.End};
        }
        // Only grows, so a long early row keeps the group open: after 540 to 720 and 560 to 600, a
        // row at 660 still belongs to it.
        if (row.End > clusterEnd)
            clusterEnd = row.End;
    }
}

void ArrangeBoxes(const OccurrenceTable& table, const CalendarGeometry& geometry,
                  std::vector<BoxPlacement>& timed, std::vector<BoxPlacement>& allDay)
{
    using namespace GridTwips;
    const auto place = [&](int index, BoxPlacement& box) {
        const OccurrenceRow& row = table.Rows[static_cast<std::size_t>(index)];
        const GridRect rect = geometry.MinutesToGridRect(row.Start, row.End, row.AllDay);
        const int count = std::max<int>(1, row.SlotCount);
        const int slot = std::max<int>(1, row.Slot);
        // The lower bound of 1 on count keeps this division valid. In a column 1278 twips wide
        // with two slots, each share is (1278 - 78) / 2 = 600, and slot 2 starts 660 twips from
        // the column's left edge.
        const double share = (rect.Width - BoxWidthMargin) / count;
        box.Row = index;
        box.StripeLeft = rect.Left;
        box.Left = rect.Left + StripeWidth + (slot - 1) * share;
        box.Width = share;
        box.Top = rect.Top;
        box.StripeTop = rect.Top + 15;
        if (row.AllDay) {
            box.StripeHeight = geometry.GridTopOffset - DayHeaderHeight;
            box.Height = box.StripeHeight;
        } else {
            // The stripe starts 15 twips below the box's top, so the extra 15 here let both end at
            // the same height.
            box.Height = rect.Height + 15;
            box.StripeHeight = rect.Height < 1 ? 0 : rect.Height;
        }
    };
    timed.assign(table.TimedBoxOccurrence.size(), {});
    for (std::size_t k = 0; k < timed.size(); ++k)
        place(table.TimedBoxOccurrence[k], timed[k]);
    allDay.assign(table.AllDayBoxOccurrence.size(), {});
    for (std::size_t k = 0; k < allDay.size(); ++k)
        place(table.AllDayBoxOccurrence[k], allDay[k]);
}

QColor WindowsColour(std::uint32_t value)
{
    // The high bit marks a system colour with its index in the low byte. These get fixed values,
    // whatever the desktop's palette, and an index not listed becomes mid grey.
    if (value & 0x80000000u) {
        switch (value & 0xFFu) {
        case 0x0B: // inactive border
            return QColor(212, 208, 200);
        case 0x0F: // button face
            return QColor(236, 233, 216);
        case 0x10: // button shadow
            return QColor(160, 160, 160);
        case 0x16: // 3-D light
            return QColor(227, 227, 227);
        default:
            return QColor(128, 128, 128);
        }
    }
    // Red sits in the lowest byte, so 255 is pure red and 0xFF0000 pure blue.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::vector<StatusGlyph> StatusGlyphsOf(bool alarm, bool isPrivate, bool recurring, bool notes)
{
    std::vector<StatusGlyph> glyphs;
    if (alarm)
        glyphs.push_back({QLatin1Char('A'), WindowsColour(255)});
    if (isPrivate)
        glyphs.push_back({QLatin1Char('B'), WindowsColour(255)});
    if (recurring)
        glyphs.push_back({QLatin1Char('C'), WindowsColour(0xFF0000)});
    if (notes)
        glyphs.push_back({QLatin1Char('G'), WindowsColour(0x80000010u)});
    return glyphs;
}

QString AddStatusGlyphs(const QString& subject, bool alarm, bool isPrivate, bool recurring,
                        bool notes)
{
    return AddStatusGlyphs(subject, StatusGlyphsOf(alarm, isPrivate, recurring, notes));
}

QString AddStatusGlyphs(const QString& subject, const std::vector<StatusGlyph>& glyphs)
{
    if (glyphs.empty())
        return subject;
    QString text;
    text.reserve(static_cast<qsizetype>(glyphs.size()) + 2 + subject.size());
    for (const StatusGlyph& glyph : glyphs)
        text += glyph.Letter;
    text += QLatin1String("  ");
    text += subject;
    return text;
}

} // namespace kv
