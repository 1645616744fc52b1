/*
 * Paints the month grid from Layout, Dates and Entries and turns mouse, wheel and tooltip events
 * into cell and entry numbers for the window's handlers. Painting and hit testing share
 * DayLabelRect, DayListRect, EntryHeight and firstShown_, so a change to one side has to be
 * matched on the other. Entry texts are made on demand: TextOf builds the full text, ShownTextOf
 * fits it to the cell's width, and both keep their result in the entry. ClearEntries drops the
 * entries together with the selections, scroll positions and time texts that belong to them.
 */
#include "calendar/view/MonthView.h"

#include "calendar/view/TextFitting.h"
#include "shell/services/Twips.h"
#include "storage/DateUnits.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Entries are drawn in this font and EntryHeight measures it; the two must stay the same or the
// rows no longer match their text.
QFont CellFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

QFont HeaderFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

const QColor kHeaderText = WindowsColour(0xFF0000);

// Has to be the same mask as in MonthEntryText, since TextOf builds the same text by another
// route.
const QString& MaskedSubject()
{
    static const QString masked = QStringLiteral("***");
    return masked;
}

// What the painter would split into lines, expand (tabs) or measure with its trailing spaces
// is left to it.
bool IsPlainEntryText(const QString& text)
{
    return !text.isEmpty() && !text.back().isSpace() &&
           std::none_of(text.begin(), text.end(), [](QChar c) {
               return c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator ||
                      c == QChar::ParagraphSeparator;
           });
}

std::unique_ptr<QTextLayout> EntryLayout(const QPainter& painter, const QString& text)
{
    // The layout takes its font and direction from the painter at this moment, so a map of layouts
    // serves only one font and direction.
    auto layout = std::make_unique<QTextLayout>(text, painter.font());
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    layout->setTextOption(option);
    // Keeps the shaped glyphs past the layout: without them the draw shapes again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // A width no entry reaches keeps the whole text on this single line; whether it fits the cell
    // is decided by the callers.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

} // namespace

double EntryTextWidth(const QPainter& painter, const QString& text, EntryLayouts& layouts)
{
    if (!IsPlainEntryText(text))
        return painter.fontMetrics().horizontalAdvance(text);
    // Measured on the layout the draw then takes from the same map: the text is shaped once.
    std::unique_ptr<QTextLayout>& layout = layouts[text];
    if (!layout)
        layout = EntryLayout(painter, text);
    return layout->lineCount() == 1 ? layout->lineAt(0).naturalTextWidth()
                                    : painter.fontMetrics().horizontalAdvance(text);
}

// Draws the text on one line, vertically centred. With a map it reuses the layout EntryTextWidth
// left there; with null it shapes the text for this call alone. Text that is not plain, or is
// wider than the rectangle, goes to the painter and ends in an ellipsis.
void DrawEntryText(QPainter& painter, const QRect& rect, const QString& text, EntryLayouts* layouts)
{
    if (IsPlainEntryText(text)) {
        std::unique_ptr<QTextLayout> own;
        std::unique_ptr<QTextLayout>& layout = layouts ? (*layouts)[text] : own;
        if (!layout)
            layout = EntryLayout(painter, text);
        QTextLine line = layout->lineAt(0);
        if (layout->lineCount() == 1 && line.naturalTextWidth() <= rect.width()) {
            // Placed as the painter places one line in a rectangle: centred on the line's
            // unrounded height, and clipped to the rectangle when it reaches past it.
            const qreal height = line.ascent() + line.descent();
            const qreal top = rect.y() + (rect.height() - height) / 2;
            const bool clip =
                !QRectF(rect).contains(QRectF(rect.x(), top, line.naturalTextWidth(), height));
            if (clip) {
                painter.save();
                painter.setClipRect(rect, Qt::IntersectClip);
            }
            line.draw(&painter, QPointF(rect.x(), top));
            if (clip)
                painter.restore();
            return;
        }
    }
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

// Fills a cell and draws a one-pixel border inside its edge. Plain fills give the pixels a pen
// would, but only where logical pixels fall exactly on device pixels; a scaled or fractionally
// shifted painter takes the pen. That path leaves the border colour as the painter's pen, so
// callers set their own pen afterwards.
void FillCell(QPainter& painter, const QRect& rect, const QColor& back, const QColor& border)
{
    const QTransform& device = painter.deviceTransform();
    const bool unscaled = device.type() <= QTransform::TxTranslate &&
                          device.dx() == std::round(device.dx()) &&
                          device.dy() == std::round(device.dy());
    // A pen only two pixels across draws its two sides over each other.
    if (!unscaled || painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || rect.width() < 3 ||
        rect.height() < 3) {
        painter.fillRect(rect, back);
        painter.setPen(border);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the -1.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        return;
    }
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (back.alpha() == 255 && border.alpha() == 255) {
        // With opaque colours two fills are enough: the inside covers all of the border colour but
        // its edge.
        painter.fillRect(rect, border);
        painter.fillRect(inside, back);
        return;
    }
    painter.fillRect(rect, back);
    // The strips must not overlap, or a see-through border would be blended twice at the corners:
    // top and bottom take the corners, the sides only the inside's height.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), border);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), border);
    painter.fillRect(QRect(rect.left(), inside.top(), 1, inside.height()), border);
    painter.fillRect(QRect(rect.right(), inside.top(), 1, inside.height()), border);
}

MonthView::MonthView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("monFrame"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, WindowsColour(0x8000000Fu));
    setPalette(palette);
    setMouseTracking(true);
    // -1 means no entry chosen; 0 would be the first entry.
    Selected.fill(-1);
}

void MonthView::ClearEntries()
{
    for (auto& entries : Entries)
        entries.clear();
    Selected.fill(-1);
    // A position kept from a longer list could lie past the end of the next one and show it empty.
    firstShown_.fill(0);
    // Lets a changed time format reach the entries filled in next; nothing else here empties these
    // texts.
    timeTexts_.clear();
    update();
}

void MonthView::ClearSelections()
{
    Selected.fill(-1);
    update();
}

QRect MonthView::Pixels(const QRectF& twips) const
{
    // The edges are converted, not the sizes, so that neighbours meet without gaps from rounding.
    // At 15 twips a pixel, columns of 1500 put the first label at 40 to 141 and the next from 140:
    // they share one pixel column, and their borders coincide.
    const int left = TwipsToPixelsX(twips.left(), this);
    const int top = TwipsToPixelsY(twips.top(), this);
    return QRect(left, top, TwipsToPixelsX(twips.right(), this) - left,
                 TwipsToPixelsY(twips.bottom(), this) - top);
}

QRect MonthView::DayLabelRect(int index) const
{
    return Pixels(Layout.DayLabel[static_cast<std::size_t>(index)]);
}

QRect MonthView::DayListRect(int index) const
{
    return Pixels(Layout.DayList[static_cast<std::size_t>(index)]);
}

int MonthView::EntryHeight() const
{
    // Zero means not measured yet. The result is at least 1 because LinesShown, DayListAt,
    // paintEvent and wheelEvent divide by it.
    if (entryHeight_ == 0)
        entryHeight_ = std::max(1, QFontMetrics(CellFont()).height());
    return entryHeight_;
}

int MonthView::LinesShown(int index) const
{
    const int line = EntryHeight();
    // Counts a line cut off at the foot as well: a list 60 pixels high with lines of 13 gives (58
    // + 12) / 13 = 5, though only four show whole.
    return std::max(0, (DayListRect(index).height() - 2 + line - 1) / line);
}

const QString& MonthView::TimeText(std::int32_t minutes)
{
    // One slot for each minute of the day, made on first use. The vector is never resized while
    // filled, so TextOf can hold two of these references at once. FormatTime must be set, which
    // the callers check.
    if (timeTexts_.empty())
        timeTexts_.resize(1440);
    QString& time = timeTexts_[static_cast<std::size_t>(MinuteOfDay(minutes))];
    if (time.isNull())
        time = FormatTime(minutes);
    return time;
}

const QString& MonthView::TextOf(int index, int entry)
{
    MonthEntry& shown = Entries[static_cast<std::size_t>(index)][static_cast<std::size_t>(entry)];
    // Without FormatTime the text stays null and is tried again at the next call. Index and entry
    // are not checked here; they must name an existing entry.
    if (shown.Text.isNull() && FormatTime) {
        // The text MonthEntryText gives the entry's row, put together from what the entry keeps:
        // made through it, each entry shown cost a copy of its row and two calls through a
        // time function besides the time texts' own.
        const QString& subject = shown.Masked ? MaskedSubject() : shown.Subject;
        QString text;
        if (shown.AllDay) {
            text.reserve(4 + subject.size());
            text += QLatin1String("---");
        } else {
            const QString& start = TimeText(shown.Start);
            const QString& end = TimeText(shown.End);
            text.reserve(start.size() + end.size() + 2 + subject.size());
            text += start;
            text += QLatin1Char('-');
            text += end;
        }
        text += QLatin1Char(' ');
        text += subject;
        shown.Text = std::move(text);
    }
    return shown.Text;
}

QString MonthView::ShownTextOf(int index, int entry, int width,
                               const std::function<double(const QString&)>& measure)
{
    const QString& text = TextOf(index, entry);
    MonthEntry& shown = Entries[static_cast<std::size_t>(index)][static_cast<std::size_t>(entry)];
    // The fit is remembered by width alone, so measure has to use the same font every time. Shown
    // is cleared first: null then tells that the full text fits, or that there is no FormatTime to
    // shorten it with.
    if (shown.ShownWidth != width) {
        shown.ShownWidth = width;
        shown.Shown = QString();
        if (measure(text) > width && FormatTime) {
            EntryTimes times;
            if (shown.AllDay) {
                times.Range = QStringLiteral("---");
            } else {
                times.Start = TimeText(shown.Start);
                times.Range = times.Start + QLatin1Char('-') + TimeText(shown.End);
                times.Brief = FormatBriefTime ? FormatBriefTime(shown.Start) : times.Start;
            }
            shown.Shown = FitMonthEntry(times, shown.Masked ? MaskedSubject() : shown.Subject,
                                        width, measure);
        }
    }
    return shown.Shown.isNull() ? text : shown.Shown;
}

const std::array<QString, 7>& MonthView::ShownWeekdayNames() const
{
    const std::array<const std::array<QString, 7>*, 3> forms = {&WeekdayNames, &ShortWeekdayNames,
                                                                &NarrowWeekdayNames};
    const int width = Pixels(Layout.WeekdayHeader[0]).width();
    const std::array<std::array<QString, 7>, 3> names = {WeekdayNames, ShortWeekdayNames,
                                                         NarrowWeekdayNames};
    // The names are compared as well as the width, so setting new names needs no further call. The
    // same form serves all seven columns.
    if (width != measuredWidth_ || names != measuredNames_) {
        measuredWidth_ = width;
        measuredNames_ = names;
        const QFontMetrics metrics(HeaderFont(), this);
        const auto fit = [&](const std::array<QString, 7>& form) {
            return std::all_of(form.begin(), form.end(), [&](const QString& name) {
                return !name.isEmpty() && metrics.horizontalAdvance(name) <= width - 2;
            });
        };
        // A form the window did not give is passed over; the last one given stands when none
        // fits.
        fittingForm_ = 0;
        for (int form = 0; form < 3; ++form) {
            const std::array<QString, 7>& candidate = *forms[static_cast<std::size_t>(form)];
            if (candidate[0].isEmpty())
                continue;
            // Set before the test, so that the last form given remains when none fits.
            fittingForm_ = form;
            if (fit(candidate))
                break;
        }
    }
    return *forms[static_cast<std::size_t>(fittingForm_)];
}

int MonthView::DayLabelAt(const QPoint& point) const
{
    for (int i = 0; i < MonthCellCount; ++i)
        if (DayLabelRect(i).contains(point))
            return i;
    return -1;
}

int MonthView::DayListAt(const QPoint& point, int& entry) const
{
    entry = -1;
    // Neighbouring lists overlap by one line; the later one lies on top, as it is painted.
    for (int i = MonthCellCount - 1; i >= 0; --i) {
        const QRect list = DayListRect(i);
        if (!list.contains(point))
            continue;
        // The 1 is the list's top border. With the top at 100, lines of 13 and two entries
        // scrolled away, y = 127 gives 26 / 13 + 2 = 4.
        const int line =
            (point.y() - list.top() - 1) / EntryHeight() + firstShown_[static_cast<std::size_t>(i)];
        // Below the last entry the cell is still returned, with entry left at -1.
        if (line >= 0 && line < static_cast<int>(Entries[static_cast<std::size_t>(i)].size()))
            entry = line;
        return i;
    }
    return -1;
}

void MonthView::paintEvent(QPaintEvent* event)
{
    // The frame paints itself with its own painter, which has to be finished before p opens on the
    // same widget.
    QFrame::paintEvent(event);
    QPainter p(this);
    const QColor border = palette().color(QPalette::Dark);

    p.setFont(HeaderFont());
    p.setPen(kHeaderText);
    const std::array<QString, 7>& names = ShownWeekdayNames();
    for (int c = 0; c < 7; ++c) {
        // A name wider than its column even in its narrow form ends in "…" rather than run
        // into its neighbour.
        const QRect header = Pixels(Layout.WeekdayHeader[static_cast<std::size_t>(c)]);
        p.drawText(header, Qt::AlignCenter,
                   p.fontMetrics().elidedText(names[static_cast<std::size_t>(c)], Qt::ElideRight,
                                              header.width()));
    }
    for (int r = 0; r < 6; ++r) {
        // The label is wider than its column; its number stands in the column's middle.
        QRectF label = Layout.WeekLabel[static_cast<std::size_t>(r)];
        label.setWidth(MonthTwips::GridLeft);
        p.drawText(Pixels(label), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(Dates.WeekNumbers[static_cast<std::size_t>(r)]));
    }

    p.setFont(CellFont());
    // Lives for this one paint, in which measuring and drawing share it, as do cells with equal
    // texts. It is keyed by text only, so the painter must keep the cell font while it is in use.
    EntryLayouts layouts;
    const int line = EntryHeight();
    for (int i = 0; i < MonthCellCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const MonthCell& cell = Dates.Cells[k];
        const QRect list = DayListRect(i);
        FillCell(p, list, cell.ListBack, border);
        p.save();
        // Keeps a last line that is only partly visible off the border.
        p.setClipRect(list.adjusted(1, 1, -1, -1));
        const std::vector<MonthEntry>& entries = Entries[k];
        int y = list.top() + 1;
        for (std::size_t e = static_cast<std::size_t>(firstShown_[k]);
             e < entries.size() && y < list.bottom(); ++e, y += line) {
            const QRect row(list.left() + 1, y, list.width() - 2, line);
            if (static_cast<int>(e) == Selected[k]) {
                p.fillRect(row, palette().color(QPalette::Highlight));
                p.setPen(palette().color(QPalette::HighlightedText));
            } else {
                p.setPen(Qt::black);
            }
            const QRect room = row.adjusted(2, 0, -2, 0);
            DrawEntryText(
                p, room,
                ShownTextOf(i, static_cast<int>(e), room.width(),
                            [&](const QString& text) { return EntryTextWidth(p, text, layouts); }),
                &layouts);
        }
        // More entries than the list shows: a mark at its foot, as a scroll bar would tell.
        const int shown = std::max(0, (list.height() - 2) / line);
        // Counts whole lines, as wheelEvent does, so the mark goes out at the last scroll
        // position: with seven entries and room for four it shows at position 2 (5 > 4) but not at
        // 3.
        if (static_cast<int>(entries.size()) - firstShown_[k] > shown && shown > 0) {
            p.setPen(Qt::darkGray);
            p.drawText(list.adjusted(0, 0, -3, -1), Qt::AlignRight | Qt::AlignBottom,
                       QStringLiteral("\u25BE"));
        }
        p.restore();

        const QRect label = DayLabelRect(i);
        // Painted after the list because the label reaches over the list's top edge; the mouse
        // handlers likewise ask for labels first.
        FillCell(p, label, cell.LabelBack, border);
        p.setPen(cell.LabelText);
        p.drawText(label, Qt::AlignCenter, cell.Caption);
    }
}

void MonthView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    pressedLabel_ = DayLabelAt(point);
    if (pressedLabel_ >= 0) {
        event->accept();
        return;
    }
    int entry = -1;
    const int index = DayListAt(point, entry);
    if (index < 0)
        return;
    // Only a left press on an entry selects. Other buttons and empty space leave the selection,
    // and DayListMouseDown is told of them too, with -1 for no entry. It runs after the change, so
    // it finds Selected up to date.
    if (event->button() == Qt::LeftButton && entry >= 0) {
        Selected[static_cast<std::size_t>(index)] = entry;
        update();
    }
    if (DayListMouseDown)
        DayListMouseDown(index, event->button(), entry);
    event->accept();
}

void MonthView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = pressedLabel_;
    // Forgotten at every release, whatever the button, so a press on one label and a release on
    // another is no click. After a double click nothing is pressed, and its second release brings
    // no second click.
    pressedLabel_ = -1;
    if (pressed >= 0 && event->button() == Qt::LeftButton &&
        DayLabelAt(event->position().toPoint()) == pressed && DayLabelClick)
        DayLabelClick(pressed);
}

void MonthView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int label = DayLabelAt(point);
    if (label >= 0) {
        if (DayLabelDblClick)
            DayLabelDblClick(label);
        return;
    }
    int entry = -1;
    const int index = DayListAt(point, entry);
    // Only the cell is handed over, also for a double click on empty space; the entry chosen is
    // the one the earlier press left in Selected.
    if (index >= 0 && DayListDblClick)
        DayListDblClick(index);
}

void MonthView::wheelEvent(QWheelEvent* event)
{
    int entry = -1;
    const int index = DayListAt(event->position().toPoint(), entry);
    if (index < 0)
        return;
    const auto k = static_cast<std::size_t>(index);
    const int shown = std::max(1, (DayListRect(index).height() - 2) / EntryHeight());
    // Scrolling stops when the last entry stands on the last whole line: ten entries with room for
    // four allow positions 0 to 6. Each wheel step of 120 moves one entry, upwards when positive.
    const int last = std::max(0, static_cast<int>(Entries[k].size()) - shown);
    const int steps = event->angleDelta().y() / 120;
    firstShown_[k] = std::clamp(firstShown_[k] - steps, 0, last);
    update();
    event->accept();
}

bool MonthView::event(QEvent* event)
{
    // The cell font is measured at the screen's resolution.
    if (event->type() == QEvent::ScreenChangeInternal)
        entryHeight_ = 0;
    // The tip gives the full text even where the cell shows a shortened one; a masked entry stays
    // masked in it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int entry = -1;
        const int index = DayListAt(help->pos(), entry);
        // Over empty space the tip stays as it was.
        if (index >= 0 && entry >= 0)
            QToolTip::showText(help->globalPos(), TextOf(index, entry), this);
        return true;
    }
    return QFrame::event(event);
}

} // namespace kv
