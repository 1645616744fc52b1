#pragma once
// The month frame of the calendar window: the weekday header, the week numbers and the 42 day
// cells of MonthGrid.h painted in one widget. Each cell behaves as a day-number label over a
// list of entries (one selected entry at most, scrolled with the wheel); the window handles
// what a click, a press or a double click means, through the callbacks below.
#include "calendar/view/MonthGrid.h"

#include <QFrame>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QTextLayout;

namespace kv {

// Draws an entry's text on one line in rect, cut short with an ellipsis where it does not fit,
// at the left and centred in height: what the painter draws for drawText(rect, AlignLeft |
// AlignVCenter, elidedText(text, ElideRight, width)), pixel for pixel. A text that fits, as
// nearly every entry's does, is shaped once rather than once to measure it and again to draw it:
// those two shapings were most of a busy month's first paint.
//
// A recurring appointment shows the same text on several days of a month: given layouts, the
// text is laid out on its first draw and that layout drawn again wherever it recurs. The layouts
// hold for one painter font and layout direction, as in one paint of the month.
using EntryLayouts = std::unordered_map<QString, std::unique_ptr<QTextLayout>>;
void DrawEntryText(QPainter& painter, const QRect& rect, const QString& text,
                   EntryLayouts* layouts = nullptr);
// The width an entry's text takes on one line in the painter's font, measured on the layout that
// DrawEntryText then draws from layouts.
double EntryTextWidth(const QPainter& painter, const QString& text, EntryLayouts& layouts);

// Fills rect with back and outlines it in border: what fillRect(rect, back) and then drawRect
// (rect less one pixel at its right and foot) with a one-pixel pen of border give, pixel for
// pixel. On an unscaled painter the outline is four filled edges (or, both colours opaque, the
// whole rect in border under its inside in back); the pen's stroker cost more than all the
// month's fills together. Otherwise (scaled, smoothed, too small to have an inside) the pen
// draws it.
void FillCell(QPainter& painter, const QRect& rect, const QColor& back, const QColor& border);

class MonthView : public QFrame {
public:
    explicit MonthView(QWidget* parent = nullptr);

    // --- What the window writes.
    MonthLayout Layout;
    MonthDates Dates;
    std::array<QString, 7> WeekdayNames;
    // Shown in place of WeekdayNames while one of those is wider than its column, and the
    // narrow names in place of these while one of them is.
    std::array<QString, 7> ShortWeekdayNames;
    std::array<QString, 7> NarrowWeekdayNames;
    // The names the header shows at its present width: the longest form whose names all fit.
    const std::array<QString, 7>& ShownWeekdayNames() const;
    // The entries of each day list, in the order they were added.
    std::array<std::vector<MonthEntry>, MonthCellCount> Entries;
    // The time of day of an entry's text, and its briefest form where a cell is narrow.
    std::function<QString(std::int32_t minutes)> FormatTime;
    std::function<QString(std::int32_t minutes)> FormatBriefTime;
    // The selected entry of each list, -1 for none.
    std::array<int, MonthCellCount> Selected{};

    void ClearEntries();
    void ClearSelections();

    // --- What the window hears. index is the cell; entry the entry under the pointer or -1.
    std::function<void(int index)> DayLabelClick;
    std::function<void(int index)> DayLabelDblClick;
    std::function<void(int index, Qt::MouseButton button, int entry)> DayListMouseDown;
    std::function<void(int index)> DayListDblClick;

    // --- Hit tests, pixels of this widget.
    // The cell whose day label lies at the point, or -1.
    int DayLabelAt(const QPoint& point) const;
    // The cell whose list lies at the point, or -1; entry gets the entry under it or -1.
    int DayListAt(const QPoint& point, int& entry) const;
    // Where a cell's label and list stand, pixels.
    QRect DayLabelRect(int index) const;
    QRect DayListRect(int index) const;
    // The height of one entry line, pixels.
    int EntryHeight() const;
    // The entry lines a cell's list shows at once, the one cut off at its foot counted.
    int LinesShown(int index) const;
    // An entry's text, made now if it has not been yet.
    const QString& TextOf(int index, int entry);
    // What a cell width pixels wide shows of an entry: its text, or a shorter form of it that
    // keeps the subject in sight (TextFitting.h) where the text does not fit. measure gives the
    // width of a text in the cell's font.
    QString ShownTextOf(int index, int entry, int width,
                        const std::function<double(const QString&)>& measure);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect Pixels(const QRectF& twips) const;
    // FormatTime's text for the minute of the day of minutes, formatted once per window.
    const QString& TimeText(std::int32_t minutes);

    std::array<int, MonthCellCount> firstShown_{}; // the first entry line of each list
    int pressedLabel_ = -1;
    // The entry line's height, measured once: the layout and the paint ask for it per cell.
    mutable int entryHeight_ = 0;
    // The time texts of the entries made so far, by minute of the day: a month's entries start
    // and end on few minutes, and formatting a time cost more than the rest of the entry's text.
    std::vector<QString> timeTexts_;
    // The form of the weekday names that fits (0 long, 1 short, 2 narrow), for the names and
    // header width last measured.
    mutable std::array<std::array<QString, 7>, 3> measuredNames_;
    mutable int measuredWidth_ = -1;
    mutable int fittingForm_ = 0;
};

} // namespace kv
