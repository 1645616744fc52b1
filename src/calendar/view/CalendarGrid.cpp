#include "calendar/view/CalendarGrid.h"

#include "calendar/view/BoxOutline.h"
#include "calendar/view/GridScrollBar.h"
#include "calendar/view/StatusGlyphPainter.h"
#include "calendar/view/TextFitting.h"
#include "calendar/view/frmCalendar.h"
#include "shell/guards/ShownTexts.h"
#include "shell/services/Twips.h"
#include "storage/Wipe.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

const QColor kHourFrameBack = WindowsColour(0xC0FFC0);
const QColor kDayFrameBack = WindowsColour(0xEAE3D0);
const QColor kOffHours = WindowsColour(0x80FF80);
const QColor kGridInk = WindowsColour(0x808000);
const QColor kLabelBack = WindowsColour(0xE0E0E0);
const QColor kWeekInk = WindowsColour(0xC00000);
const QColor kHourColumnBorder = WindowsColour(0x80000016u);
const QColor kStripe = WindowsColour(255);
const QColor kSelection = WindowsColour(0x80FFFF);
const QColor kHighlight = WindowsColour(0xFFFF);

// The window's button numbers: 1 left, 2 right, 4 middle; a held set adds them.
int ButtonNumber(Qt::MouseButtons buttons)
{
    int number = 0;
    if (buttons & Qt::LeftButton)
        number |= 1;
    if (buttons & Qt::RightButton)
        number |= 2;
    if (buttons & Qt::MiddleButton)
        number |= 4;
    return number;
}

QFont TahomaFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

CalendarGrid::CalendarGrid(frmCalendar& window, QWidget* parent) : QWidget(parent), window_(window)
{
    setObjectName(QStringLiteral("WeekFrame"));
    setFocusPolicy(Qt::StrongFocus);
    scroll_ = new GridScrollBar(this);
    scroll_->setObjectName(QStringLiteral("VScroll1"));
    scroll_->setMinimum(0);
    connect(scroll_, &QScrollBar::valueChanged, this,
            [this](int value) { window_.VScroll1_Change(value); });
    setMouseTracking(true); // the pointer shape of a highlighted box follows the pointer
    setAcceptDrops(true);   // tasks and contacts from the side lists
}

CalendarGrid::~CalendarGrid()
{
    // The laid-out subjects are copies of the appointments' texts, private ones among them.
    ForgetLayouts();
}

QFont CalendarGrid::HourLabelFont() const
{
    QFont hourFont = font();
    hourFont.setPointSizeF(13.5);
    // The grid was laid out for digits narrower than many fonts give; two of them cut off at
    // the label's edge read as another hour, so the font gives way instead.
    const double room = GridTwips::HourLabelWidth * PixelsPerTwipX();
    const auto widest = [&] {
        const QFontMetricsF metrics(hourFont, this);
        double width = 0;
        for (int hour = 0; hour < 24; ++hour)
            width = std::max(width, metrics.horizontalAdvance(window_.HLabel(hour)));
        return width;
    };
    for (double width = widest(); width > room && hourFont.pointSizeF() > 6; width = widest())
        hourFont.setPointSizeF(std::max(6.0, hourFont.pointSizeF() * room / width - 0.25));
    return hourFont;
}

double CalendarGrid::PixelsPerTwipX() const
{
    return 1.0 / TwipsPerPixelX(this);
}

double CalendarGrid::PixelsPerTwipY() const
{
    return 1.0 / TwipsPerPixelY(this);
}

void CalendarGrid::PlaceScrollBar()
{
    const CalendarGeometry& g = window_.Geometry();
    const int visibleRows = std::max(0, g.VisibleRows);
    const double height = visibleRows * GridTwips::RowHeight + g.AllDayStripHeight;
    scroll_->setGeometry(
        TwipsToPixelsX(g.GridWidth, this), TwipsToPixelsY(GridTwips::DayHeaderHeight, this),
        TwipsToPixelsX(GridTwips::ScrollBarWidth, this), TwipsToPixelsY(height, this));
}

int CalendarGrid::BoxAt(const QPoint& point, bool& allDay) const
{
    const double tx = point.x() / PixelsPerTwipX();
    const double ty = point.y() / PixelsPerTwipY();
    const CalendarGeometry& g = window_.Geometry();
    const auto hit = [&](const std::vector<AppointmentBox>& boxes, double y) {
        for (int k = static_cast<int>(boxes.size()) - 1; k >= 0; --k) {
            const AppointmentBox& box = boxes[static_cast<std::size_t>(k)];
            if (box.Visible && tx >= box.Place.Left && tx < box.Place.Left + box.Place.Width &&
                y >= box.Place.Top && y < box.Place.Top + box.Place.Height)
                return k;
        }
        return -1;
    };
    if (ty < g.GridTopOffset) {
        allDay = true;
        return hit(window_.appoD(), ty);
    }
    allDay = false;
    return hit(window_.appo(), ty - g.HourFrameTop());
}

void CalendarGrid::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        scroll_->setValue(scroll_->value() - steps * scroll_->singleStep());
    event->accept();
}

std::shared_ptr<QTextLayout> CalendarGrid::SubjectLayout(const QString& text, const QFont& font,
                                                         double width, double indent, double height,
                                                         QHash<QString, double>& widths) const
{
    // A box's text is fitted and shaped once for its size; a repaint, a scroll or another box
    // of the same text and size draws the lines already made.
    LayoutKey key{text, width, indent, height};
    if (const auto it = subjectLayouts_.constFind(key); it != subjectLayouts_.cend())
        return *it;
    if (subjectLayouts_.size() >= 8192)
        ForgetLayouts();
    const QFontMetricsF metrics(font, this);
    const double lineHeight = metrics.height();
    // As many whole lines as the box holds, and one at the least: a short box shows its
    // subject on one line.
    const int maxLines = std::max(1, static_cast<int>(std::floor(height / lineHeight)));
    // Fitting tries the same words and cut-short starts in box after box ("Meeting", "Mee…"):
    // each is shaped once a paint, where shaping every try was most of a busy week's first paint.
    const QStringList lines = WrapWithEllipsis(
        text, width - indent, width, maxLines, [&metrics, &widths](const QString& part) {
            auto it = widths.constFind(part);
            if (it == widths.cend())
                it = widths.insert(part, metrics.horizontalAdvance(part));
            return *it;
        });
    // Boxes whose subjects come to the same lines (the narrow boxes of a crowded day, each down
    // to its first letters and the ellipsis) draw one layout.
    LayoutKey shaped{lines.join(QChar(QChar::LineSeparator)), width, indent, 0};
    if (const auto it = lineLayouts_.constFind(shaped); it != lineLayouts_.cend()) {
        subjectLayouts_.insert(std::move(key), *it);
        return *it;
    }
    auto layout = std::make_shared<QTextLayout>(shaped.Text, font, this);
    // The glyphs shaped for the lines are kept with them, so that drawing does not shape the
    // text again.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    double lineTop = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        const double lineIndent = layout->lineCount() == 1 ? indent : 0;
        line.setLineWidth(std::max(1.0, width - lineIndent));
        line.setPosition(QPointF(lineIndent, lineTop));
        lineTop += line.height();
    }
    layout->endLayout();
    subjectLayouts_.insert(std::move(key), layout);
    lineLayouts_.insert(std::move(shaped), layout);
    return layout;
}

QStringList CalendarGrid::HeaderLines(int i) const
{
    const auto& headers = window_.DLabel();
    const DayHeader& header = headers[static_cast<std::size_t>(i)];
    if (!header.Date.isValid())
        return header.Caption.split(QLatin1Char('\n'));
    const CalendarGeometry& g = window_.Geometry();
    // The header's column less a margin at each side.
    const double width = (g.DayColumnWidth - GridTwips::DividerWidth) * PixelsPerTwipX() - 4;
    const int days = std::clamp(g.DaysShown, 1, 7);
    const QLocale locale;
    FittedHeaders& fitted = headerLines_;
    if (fitted.First != headers[0].Date || fitted.Days != days || fitted.Width != width ||
        fitted.Locale != locale.name()) {
        const QFontMetricsF metrics(TahomaFont(8.25), this);
        const auto measure = [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text);
        };
        int form = 0;
        for (int k = 0; k < days; ++k)
            form = std::max(form, DayHeaderForm(headers[static_cast<std::size_t>(k)].Date, width,
                                                locale, measure));
        fitted.First = headers[0].Date;
        fitted.Days = days;
        fitted.Width = width;
        fitted.Locale = locale.name();
        for (std::size_t k = 0; k < fitted.Lines.size(); ++k)
            fitted.Lines[k] = DayHeaderLinesOfForm(headers[k].Date, form, locale);
    }
    return fitted.Lines[static_cast<std::size_t>(i)];
}

void CalendarGrid::paintEvent(QPaintEvent* event)
{
    const CalendarGeometry& g = window_.Geometry();
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (g.DayColumnWidth <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    const double sx = PixelsPerTwipX();
    const double sy = PixelsPerTwipY();
    // Twips to pixels of this widget.
    const auto R = [&](double left, double top, double width, double height) {
        return QRectF(left * sx, top * sy, width * sx, height * sy);
    };
    const QFont boxFont = TahomaFont(8);
    const QFontMetricsF boxMetrics(boxFont, this);
    const double glyphSide = std::floor(boxMetrics.ascent());
    const double glyphGap = boxMetrics.horizontalAdvance(QStringLiteral("  "));
    // Boxes wholly outside the part being painted (rows scrolled away, a partial update) are
    // passed over; a pixel of margin takes in their outline.
    QRectF shown = QRectF(event->rect());
    // A timed box too short for a line of its text is drawn one line high: its subject reads
    // over the top of what follows it, which a later box paints over where one stands there.
    const double shortestBox = std::ceil(boxMetrics.height()) + 4;
    // The widths of what the boxes' fitting measured, for this paint only: they are pieces of
    // the subjects, overwritten when the paint ends.
    QHash<QString, double> measured;
    struct WipedAtEnd {
        QHash<QString, double>& pieces;
        ~WipedAtEnd()
        {
            for (auto it = pieces.begin(); it != pieces.end();) {
                QString piece = it.key();
                it = pieces.erase(it);
                WipeString(piece);
            }
        }
    } wipeMeasured{measured};
    const auto box = [&](const AppointmentBox& b, bool timed) {
        const QRectF stripe =
            R(b.Place.StripeLeft, b.Place.StripeTop, GridTwips::StripeWidth, b.Place.StripeHeight);
        QRectF area = R(b.Place.Left, b.Place.Top, b.Place.Width, b.Place.Height);
        if (timed && area.height() < shortestBox)
            area.setHeight(shortestBox);
        if (!area.adjusted(-1, -1, 1, 1).intersects(shown) &&
            !stripe.adjusted(-1, -1, 1, 1).intersects(shown))
            return;
        p.fillRect(stripe, kStripe);
        PaintBoxOutline(p, area.adjusted(0, 0, -1, -1), Qt::black,
                        b.Highlighted ? kHighlight : QColor(Qt::white));
        const QRectF inside = area.adjusted(1, 1, -1, -1);
        if (inside.width() <= 0 || inside.height() <= 0)
            return;
        // Glyphs, two blanks' room, then the subject, wrapped inside the box.
        double x = area.left() + 2;
        const double top = area.top() + 2;
        p.save();
        p.setClipRect(inside);
        // Stroking a glyph costs more than anything else in a box: one that cannot reach a
        // pixel of the clipped box (the margins take in its pen and the rounding of the clip)
        // is passed over. Narrow boxes of a crowded day clip most glyphs away, often all.
        const QRectF reach = inside.intersected(shown).adjusted(-2, -2, 2, 2);
        const double pen = std::max(1.0, glyphSide / 9);
        const auto shows = [&](const StatusGlyph& glyph, const QRectF& square) {
            return square.adjusted(-pen, -pen, pen, pen).intersects(reach) &&
                   StatusGlyphCanReach(p, glyph.Letter, square, inside);
        };
        bool anyShown = false;
        for (std::size_t i = 0; i < b.Glyphs.size() && !anyShown; ++i)
            anyShown = shows(b.Glyphs[i], QRectF(x + static_cast<double>(i) * (glyphSide + 1),
                                                 top + 1, glyphSide, glyphSide));
        const bool copied =
            !anyShown ||
            PaintStatusGlyphRow(p, b.Glyphs, QPointF(x, top + 1), glyphSide,
                                b.Highlighted ? kHighlight : QColor(Qt::white), inside);
        for (const StatusGlyph& glyph : b.Glyphs) {
            const QRectF square(x, top + 1, glyphSide, glyphSide);
            if (!copied && shows(glyph, square)) {
                // Glyphs are stroked smooth; the box's text is drawn as the painter was.
                p.setRenderHint(QPainter::Antialiasing, true);
                PaintStatusGlyph(p, glyph.Letter, glyph.Colour, square);
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            x += glyphSide + 1;
        }
        if (!b.Glyphs.empty())
            x += glyphGap;
        p.setPen(Qt::black);
        if (!b.Subject.isEmpty()) {
            // The first line starts after the glyphs; the rest use the box's whole width. The
            // lines carry their font: the painter's is not asked for.
            SubjectLayout(b.Subject, boxFont, area.width() - 4, x - area.left() - 2,
                          area.height() - 3, measured)
                ->draw(&p, QPointF(area.left() + 2, top));
        }
        p.restore();
    };

    // The hour grid, behind the headers.
    p.save();
    p.setClipRect(R(0, g.GridTopOffset, g.GridWidth, 1e7));
    p.translate(0, g.HourFrameTop() * sy);
    const double frameHeight = g.HourFrameHeight();
    p.fillRect(R(0, 0, g.GridWidth, frameHeight), kHourFrameBack);
    p.fillRect(R(0, 0, g.GridWidth, g.WorkdayStartRow * GridTwips::RowHeight), kOffHours);
    const double afterHeight = (g.RowCount() - g.WorkdayEndRow) * GridTwips::RowHeight;
    p.fillRect(R(0, frameHeight - afterHeight, g.GridWidth, afterHeight), kOffHours);
    p.fillRect(R(0, 0, GridTwips::TimeColumnWidth, frameHeight), kLabelBack);
    PaintBoxOutline(p, R(0, 0, GridTwips::TimeColumnWidth, frameHeight), kHourColumnBorder,
                    QColor());
    for (int i = 0; i < g.RowCount(); ++i) {
        const double y = std::round(i * GridTwips::RowHeight * sy);
        PaintLevelLine(p, QPointF(std::round(RowLineStart(i, g.RowsPerHour) * sx), y),
                       QPointF(g.GridWidth * sx, y), kGridInk);
    }
    p.setPen(QPen(kGridInk, 1));
    const QFont hourFont = HourLabelFont();
    const QFont markFont = TahomaFont(7);
    const int hourAlign = window_.ClockKind() == 0 ? Qt::AlignRight : Qt::AlignLeft;
    for (int hour = 0; hour < 24; ++hour) {
        const double top = hour * GridTwips::RowHeight * g.RowsPerHour;
        p.setFont(hourFont);
        p.drawText(R(GridTwips::HourLabelLeft, top, GridTwips::HourLabelWidth, 2 * 270),
                   hourAlign | Qt::AlignTop, window_.HLabel(hour));
        p.setFont(markFont);
        p.drawText(R(GridTwips::MinuteLabelLeft, top + GridTwips::MinuteLabelDrop,
                     GridTwips::MinuteLabelWidth, 255),
                   Qt::AlignRight | Qt::AlignTop, window_.NLabel(hour));
    }
    for (int i = 0; i < g.DaysShown && i < 7; ++i) {
        const QRectF divider = R(g.ColumnLeft(i), -15, GridTwips::DividerWidth, frameHeight + 30);
        p.fillRect(divider, kDayFrameBack);
        PaintBoxOutline(p, divider.adjusted(0, 0, -1, -1), kGridInk, QColor());
    }
    const auto label = [&](const SelectionLabel& l) {
        if (l.Visible)
            p.fillRect(R(l.Left, l.Top, l.Width, l.Height), kSelection);
    };
    label(window_.selArea());
    shown = shown.intersected(R(0, g.GridTopOffset, g.GridWidth, 1e7))
                .translated(0, -g.HourFrameTop() * sy);
    for (const AppointmentBox& b : window_.appo())
        if (b.Visible)
            box(b, true);
    shown = QRectF(event->rect());
    p.restore();

    // The headers and the all-day strip, in front.
    p.fillRect(R(0, 0, g.GridWidth, g.GridTopOffset), kDayFrameBack);
    const QFont headerFont = TahomaFont(8.25);
    p.setFont(headerFont);
    const auto& headers = window_.DLabel();
    for (int i = 0; i < 7; ++i) {
        if (!headers[static_cast<std::size_t>(i)].Visible)
            continue;
        const QRectF area =
            R(g.ColumnLeft(i) + GridTwips::DividerWidth, 0,
              g.DayColumnWidth - GridTwips::DividerWidth, GridTwips::DayHeaderHeight);
        p.fillRect(area, headers[static_cast<std::size_t>(i)].Back);
        p.setPen(Qt::white);
        p.drawText(area, Qt::AlignCenter, HeaderLines(i).join(QLatin1Char('\n')));
    }
    const QFont boldFont = TahomaFont(8.25, true);
    p.setFont(boldFont);
    const double lineTwips = QFontMetricsF(boldFont, this).height() / sy + 30;
    const QRectF week =
        R(0, (GridTwips::DayHeaderHeight - lineTwips) / 2, GridTwips::TimeColumnWidth, lineTwips);
    p.fillRect(week, kLabelBack);
    p.setPen(kWeekInk);
    p.drawText(week, Qt::AlignCenter, window_.weekNr());
    const QRectF allDayLabel =
        R(0, GridTwips::AllDayLabelTop, GridTwips::TimeColumnWidth, lineTwips);
    p.fillRect(allDayLabel, kLabelBack);
    p.setPen(kGridInk);
    p.drawText(allDayLabel, Qt::AlignCenter, QStringLiteral("00-24"));
    for (int i = 0; i < g.DaysShown && i < 7; ++i) {
        const QRectF divider =
            R(g.ColumnLeft(i), -15, GridTwips::DividerWidth, g.GridTopOffset + 30.0);
        p.fillRect(divider, kDayFrameBack);
        PaintBoxOutline(p, divider.adjusted(0, 0, -1, -1), kGridInk, QColor());
    }
    label(window_.selAreaD());
    for (const AppointmentBox& b : window_.appoD())
        if (b.Visible)
            box(b, false);

    // The outline of a dragged box follows the pointer.
    if (window_.Dragging()) {
        const auto& boxes = window_.DragSourceAllDay() ? window_.appoD() : window_.appo();
        const int index = window_.DragSourceIndex();
        if (index >= 0 && index < static_cast<int>(boxes.size())) {
            const BoxPlacement& place = boxes[static_cast<std::size_t>(index)].Place;
            const QPointF corner = window_.DragOutline();
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 2, Qt::DotLine));
            p.drawRect(R(corner.x(), corner.y(), place.Width, place.Height));
        }
    }
    ForgetUnshownLayouts();
}

void CalendarGrid::ForgetUnshownLayouts() const
{
    // A laid-out subject is a copy of an appointment's text: it goes when no box shows that
    // text any more, so a deleted or changed appointment's words do not stay behind here.
    if (subjectLayouts_.isEmpty() || prunedGeneration_ == window_.BoxGeneration())
        return;
    prunedGeneration_ = window_.BoxGeneration();
    QSet<QString> shown;
    for (const auto* boxes : {&window_.appo(), &window_.appoD()})
        for (const AppointmentBox& b : *boxes)
            if (b.Visible && !b.Subject.isEmpty())
                shown.insert(b.Subject);
    for (auto it = subjectLayouts_.begin(); it != subjectLayouts_.end();) {
        if (shown.contains(it.key().Text))
            ++it;
        else
            it = ForgetLayout(it);
    }
    ForgetLineLayouts(false);
}

CalendarGrid::SubjectLayouts::iterator CalendarGrid::ForgetLayout(SubjectLayouts::iterator at) const
{
    // The key's text may be a box's too; the box's end overwrites it then. The layout may be
    // drawn for other subjects cut to the same lines: it is overwritten when the last goes.
    QString text = at.key().Text;
    at = subjectLayouts_.erase(at);
    WipeString(text);
    return at;
}

void CalendarGrid::ForgetLineLayouts(bool all) const
{
    for (auto it = lineLayouts_.begin(); it != lineLayouts_.end();) {
        if (!all && it->use_count() > 1) {
            ++it;
            continue;
        }
        QString lines = it.key().Text;
        if (it.value())
            WipeTextLayout(*it.value());
        it = lineLayouts_.erase(it);
        WipeString(lines);
    }
}

void CalendarGrid::ForgetLayouts() const
{
    for (auto it = subjectLayouts_.begin(); it != subjectLayouts_.end();)
        it = ForgetLayout(it);
    ForgetLineLayouts(true);
}

QPointF CalendarGrid::ToTwips(const QPoint& pixels) const
{
    return QPointF(pixels.x() / PixelsPerTwipX(), pixels.y() / PixelsPerTwipY());
}

double CalendarGrid::HourY(double y) const
{
    return y - window_.Geometry().HourFrameTop();
}

CalendarGrid::Hit CalendarGrid::HitAt(const QPointF& t) const
{
    const CalendarGeometry& g = window_.Geometry();
    Hit hit;
    if (t.x() < 0 || t.x() >= g.GridWidth || t.y() < 0 || g.DayColumnWidth <= 0)
        return hit;
    const auto inside = [&](const SelectionLabel& l, double y) {
        return l.Visible && t.x() >= l.Left && t.x() < l.Left + l.Width && y >= l.Top &&
               y < l.Top + l.Height;
    };
    if (t.y() < GridTwips::DayHeaderHeight) {
        hit.target = t.x() >= GridTwips::TimeColumnWidth ? Target::Header : Target::DayFrame;
        return hit;
    }
    bool allDay = false;
    const int index = BoxAt(QPoint(static_cast<int>(t.x() * PixelsPerTwipX()),
                                   static_cast<int>(t.y() * PixelsPerTwipY())),
                            allDay);
    hit.allDay = t.y() < g.GridTopOffset;
    if (index >= 0) {
        hit.target = Target::Box;
        hit.box = index;
        hit.allDay = allDay;
    } else if (hit.allDay) {
        hit.target = inside(window_.selAreaD(), t.y()) ? Target::Label : Target::DayFrame;
    } else {
        hit.target = inside(window_.selArea(), HourY(t.y())) ? Target::Label : Target::HourFrame;
    }
    return hit;
}

void CalendarGrid::UpdateCursor(const Hit& hit)
{
    if (hit.target == Target::Box && !hit.allDay) {
        const auto& boxes = window_.appo();
        if (hit.box < static_cast<int>(boxes.size())) {
            switch (boxes[static_cast<std::size_t>(hit.box)].MousePointer) {
            case BoxPointer::SizeNorthSouth:
                setCursor(Qt::SizeVerCursor);
                return;
            case BoxPointer::Move:
                setCursor(Qt::SizeAllCursor);
                return;
            default:
                break;
            }
        }
    }
    unsetCursor();
}

void CalendarGrid::mousePressEvent(QMouseEvent* event)
{
    const QPointF t = ToTwips(event->position().toPoint());
    const int button = ButtonNumber(event->button());
    grab_ = HitAt(t);
    switch (grab_.target) {
    case Target::HourFrame:
        window_.HourFrame_MouseDown(button, t.x(), HourY(t.y()));
        break;
    case Target::DayFrame:
        window_.DayFrame_MouseDown(button, t.x(), t.y());
        break;
    case Target::Box: {
        const auto& boxes = grab_.allDay ? window_.appoD() : window_.appo();
        const BoxPlacement place = boxes[static_cast<std::size_t>(grab_.box)].Place;
        const double y = grab_.allDay ? t.y() : HourY(t.y());
        const Hit pressed = grab_;
        window_.appo_MouseDown(pressed.box, pressed.allDay, button, t.x() - place.Left,
                               y - place.Top);
        if (button != 1)
            grab_ = Hit(); // a pop-up menu has had the release
        break;
    }
    case Target::Label:
        window_.selArea_MouseDown(button, grab_.allDay);
        if (button != 1)
            grab_ = Hit();
        break;
    default:
        break;
    }
    event->accept();
}

void CalendarGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF t = ToTwips(event->position().toPoint());
    if (window_.Dragging()) {
        window_.DragOver(t.x(), t.y());
        event->accept();
        return;
    }
    const int buttons = ButtonNumber(event->buttons());
    Hit target = grab_;
    if (target.target == Target::None && buttons == 0)
        target = HitAt(t);
    switch (target.target) {
    case Target::HourFrame:
        window_.HourFrame_MouseMove(buttons, t.x(), HourY(t.y()));
        break;
    case Target::Box:
        if (!target.allDay && target.box < static_cast<int>(window_.appo().size())) {
            const BoxPlacement place = window_.appo()[static_cast<std::size_t>(target.box)].Place;
            window_.appo_MouseMove(target.box, buttons, t.x() - place.Left,
                                   HourY(t.y()) - place.Top);
        }
        break;
    default:
        break;
    }
    UpdateCursor(target);
    event->accept();
}

void CalendarGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF t = ToTwips(event->position().toPoint());
    const Hit pressed = grab_;
    grab_ = Hit();
    if (window_.Dragging()) {
        window_.DragDrop(t.x(), t.y(), rect().contains(event->position().toPoint()));
        event->accept();
        return;
    }
    const int button = ButtonNumber(event->button());
    switch (pressed.target) {
    case Target::HourFrame:
        window_.HourFrame_MouseUp(button);
        break;
    case Target::Header:
        window_.DLabel_MouseUp(t.x(), t.y());
        break;
    case Target::Box:
        if (button == 1) {
            const Hit released = HitAt(t);
            window_.appo_MouseUp(pressed.box, pressed.allDay,
                                 released.target == Target::Box && released.box == pressed.box &&
                                     released.allDay == pressed.allDay);
        }
        break;
    default:
        break;
    }
    event->accept();
}

void CalendarGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF t = ToTwips(event->position().toPoint());
    const Hit hit = HitAt(t);
    if (event->button() != Qt::LeftButton ||
        (hit.target != Target::Box && hit.target != Target::Label)) {
        mousePressEvent(event); // a second press like any other
        return;
    }
    grab_ = Hit(); // the release after a double click belongs to nothing
    if (hit.target == Target::Box)
        window_.appo_DblClick(hit.box, hit.allDay);
    else if (hit.allDay)
        window_.selAreaD_DblClick();
    else
        window_.selArea_DblClick();
    event->accept();
}

} // namespace kv

namespace kv {

void CalendarGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(CalendarItemMimeType)))
        event->acceptProposedAction();
}

void CalendarGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(CalendarItemMimeType)))
        event->acceptProposedAction();
}

void CalendarGrid::dropEvent(QDropEvent* event)
{
    const QByteArray data = event->mimeData()->data(QLatin1String(CalendarItemMimeType));
    const QList<QByteArray> parts = data.split(' ');
    bool sectionOk = false;
    bool keyOk = false;
    const int section = parts.size() == 2 ? parts[0].toInt(&sectionOk) : 0;
    const auto key = static_cast<std::int32_t>(parts.size() == 2 ? parts[1].toInt(&keyOk) : 0);
    const auto& itemText = window_.Links().DroppedItemText;
    if (!sectionOk || !keyOk || !itemText)
        return;
    const QPointF t = ToTwips(event->position().toPoint());
    if (window_.DropItem(itemText(section, key), t.x(), t.y()))
        event->acceptProposedAction();
}

} // namespace kv
