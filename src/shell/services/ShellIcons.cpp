/*
 * Paints the icons of the toolbar, the sections and the program in code, without image files. The
 * lookup functions at the end choose a picture by number and pass it to Draw, which sets up the
 * painter, runs the picture and wraps the result as an icon. Pictures share the painter's state
 * and don't restore it, so each sets its pen and brush before drawing, and later shapes cover
 * earlier ones. Nothing is cached: each lookup that finds a picture paints it anew.
 */
#include "shell/services/ShellIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace kv {
namespace {

// Pictures are drawn on a 32 x 32 grid and rendered at twice that size, so they stay sharp on
// scaled screens and when a button shows them larger.
constexpr int kGrid = 32;
constexpr int kScale = 2;

// Runs paint at once, before returning, so a picture may capture the caller's locals by reference.
// The pixmap is 64 x 64, and the scaling puts grid point (16, 16) at pixel (32, 32).
QIcon Draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(kGrid * kScale, kGrid * kScale);
    // A new pixmap's content is undefined; without this the area around the picture would not be
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(kScale, kScale);
    paint(painter);
    // Painting must be over before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// The width is in grid units and scales with the picture: 1.6 becomes 3.2 pixels.
QPen Outline(const QColor& color, double width = 1.6)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A calendar sheet with a coloured head and a text on it.
void CalendarSheet(QPainter& p, const QColor& head, const QString& text)
{
    const QRectF sheet(4, 5, 24, 23);
    p.setPen(Outline(head.darker(150)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(sheet, 3, 3);
    p.setBrush(head);
    // The head covers the top 7 units of the sheet, so the text is centred in the 16 units left
    // below it, from 12 to 28.
    p.drawRoundedRect(QRectF(4, 5, 24, 7), 3, 3);
    p.setPen(Outline(QColor(70, 70, 70), 2));
    p.drawLine(QPointF(10, 3), QPointF(10, 8));
    p.drawLine(QPointF(22, 3), QPointF(22, 8));
    QFont font(QStringLiteral("Sans Serif"));
    // Two digits such as "31" get the smaller size to fit the sheet. An empty text draws nothing
    // and leaves the sheet free for other shapes.
    font.setPixelSize(text.size() > 1 ? 11 : 13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRectF(4, 12, 24, 16), Qt::AlignCenter, text);
}

void ExitPicture(QPainter& p)
{
    p.setPen(Outline(QColor(90, 60, 30)));
    p.setBrush(QColor(176, 120, 64));
    p.drawRect(QRectF(5, 4, 14, 24));
    p.setBrush(QColor(230, 200, 120));
    p.drawEllipse(QPointF(16, 17), 1.3, 1.3);
    QPainterPath arrow;
    arrow.moveTo(17, 13.5);
    arrow.lineTo(23, 13.5);
    arrow.lineTo(23, 9.5);
    arrow.lineTo(30, 16);
    arrow.lineTo(23, 22.5);
    arrow.lineTo(23, 18.5);
    arrow.lineTo(17, 18.5);
    arrow.closeSubpath();
    p.setPen(Outline(QColor(150, 20, 20), 1.2));
    p.setBrush(QColor(220, 50, 40));
    p.drawPath(arrow);
}

void LockPicture(QPainter& p)
{
    p.setPen(Outline(QColor(90, 90, 100), 3));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 0 to 180 *
    // 16 is the upper half. It ends at height 12, where the two straight legs take over; the body,
    // drawn later from 14 down, hides their ends.
    p.drawArc(QRectF(9, 4, 14, 16), 0, 180 * 16);
    p.drawLine(QPointF(9, 12), QPointF(9, 15));
    p.drawLine(QPointF(23, 12), QPointF(23, 15));
    p.setPen(Outline(QColor(150, 100, 10)));
    p.setBrush(QColor(235, 180, 40));
    p.drawRoundedRect(QRectF(5, 14, 22, 15), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 60, 10));
    p.drawEllipse(QPointF(16, 20), 2.2, 2.2);
    p.drawRect(QRectF(15, 20, 2, 5));
}

void FindPicture(QPainter& p)
{
    p.setPen(Outline(QColor(60, 60, 70), 4));
    // The handle comes first so that the lens covers its rounded inner end, which starts right at
    // the rim.
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
    p.setPen(Outline(QColor(60, 60, 70), 2.2));
    p.setBrush(QColor(190, 225, 250));
    p.drawEllipse(QPointF(13, 13), 8.5, 8.5);
    p.setPen(Outline(Qt::white, 1.5));
    // From 100 to 170 degrees: a glint at the upper left of the glass.
    p.drawArc(QRectF(8, 8, 10, 10), 100 * 16, 70 * 16);
}

// Fills the lower right corner, from 17 to 31 both ways. Call it last, since it has to lie over
// the picture it marks.
void PlusBadge(QPainter& p)
{
    p.setPen(Outline(QColor(20, 110, 30), 1));
    p.setBrush(QColor(60, 170, 60));
    p.drawEllipse(QPointF(24, 24), 7, 7);
    p.setPen(Outline(Qt::white, 2.4));
    p.drawLine(QPointF(24, 20), QPointF(24, 28));
    p.drawLine(QPointF(20, 24), QPointF(28, 24));
}

void NewAppointmentPicture(QPainter& p)
{
    CalendarSheet(p, QColor(80, 130, 210), QString());
    p.setPen(Outline(QColor(120, 140, 170), 1.4));
    // Three lines, at 15, 19 and 23. They stop at 18, where the badge begins.
    for (int y = 15; y <= 24; y += 4)
        p.drawLine(QPointF(8, y), QPointF(18, y));
    PlusBadge(p);
}

void NewAlldayPicture(QPainter& p)
{
    CalendarSheet(p, QColor(80, 130, 210), QString());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 170, 50));
    // The right end of the bar reaches under the badge, which is drawn over it.
    p.drawRoundedRect(QRectF(7, 14, 18, 5), 2, 2);
    PlusBadge(p);
}

void HomePicture(QPainter& p)
{
    QPainterPath roof;
    roof.moveTo(3, 16);
    roof.lineTo(16, 4);
    roof.lineTo(29, 16);
    p.setPen(Outline(QColor(150, 40, 30), 3));
    // drawPath fills even an open path, so with a brush the roof would become a solid triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(roof);
    p.setPen(Outline(QColor(120, 90, 50)));
    p.setBrush(QColor(245, 230, 190));
    p.drawRect(QRectF(7, 15, 18, 13));
    p.setBrush(QColor(120, 80, 40));
    p.drawRect(QRectF(14, 20, 5, 8));
}

void TasksPicture(QPainter& p)
{
    p.setPen(Outline(QColor(90, 90, 100)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 3, 22, 26), 2, 2);
    for (int row = 0; row < 3; ++row) {
        // Rows start at 8, 15 and 22. The first two get a tick that sticks out above its box; the
        // last box stays empty.
        const double y = 8 + row * 7;
        p.setPen(Outline(QColor(110, 110, 120), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, y, 5, 5));
        p.drawLine(QPointF(16, y + 2.5), QPointF(24, y + 2.5));
        if (row < 2) {
            p.setPen(Outline(QColor(30, 150, 40), 2));
            p.drawPolyline(
                QPolygonF({QPointF(8.5, y + 2.5), QPointF(10.5, y + 4.5), QPointF(14.5, y - 1)}));
        }
    }
}

void ContactsPicture(QPainter& p)
{
    p.setPen(Outline(QColor(60, 90, 140)));
    p.setBrush(QColor(120, 160, 220));
    p.drawEllipse(QPointF(16, 10), 6, 6);
    QPainterPath body;
    body.moveTo(5, 29);
    // Both control points lie at 18, but the curve only rises to 20.75 at its middle, which leaves
    // a gap below the head ending at 16.
    body.cubicTo(5, 18, 27, 18, 27, 29);
    body.closeSubpath();
    p.drawPath(body);
}

void MemoPicture(QPainter& p)
{
    QPainterPath note;
    note.moveTo(5, 4);
    note.lineTo(27, 4);
    note.lineTo(27, 21);
    note.lineTo(20, 28);
    note.lineTo(5, 28);
    note.closeSubpath();
    p.setPen(Outline(QColor(170, 150, 40)));
    p.setBrush(QColor(255, 238, 120));
    p.drawPath(note);
    p.setBrush(QColor(230, 205, 80));
    // The turned-down corner: its long side is the slanting edge that the outline above cuts off.
    p.drawPolygon(QPolygonF({QPointF(27, 21), QPointF(20, 21), QPointF(20, 28)}));
    p.setPen(Outline(QColor(150, 130, 60), 1.2));
    for (int y = 10; y <= 19; y += 4)
        p.drawLine(QPointF(9, y), QPointF(23, y));
}

void DiaryPicture(QPainter& p)
{
    p.setPen(Outline(QColor(90, 40, 40)));
    p.setBrush(QColor(160, 60, 60));
    p.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
    p.setBrush(QColor(245, 240, 225));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(23, 5, 3, 22));
    p.setPen(Outline(QColor(230, 190, 80), 1.4));
    p.drawRect(QRectF(10, 8, 10, 6));
    p.setPen(Outline(QColor(240, 80, 90), 2));
    // The ribbon runs past the cover's lower edge at 29, so its end hangs out.
    p.drawLine(QPointF(18, 3), QPointF(18, 31));
}

void ConfidentialPicture(QPainter& p)
{
    p.setPen(Outline(QColor(140, 100, 10)));
    p.setBrush(QColor(235, 190, 60));
    p.drawEllipse(QPointF(10, 12), 7, 7);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8.5, 10.5), 2, 2);
    // Back to gold after the white hole, or the shaft would be filled white.
    p.setBrush(QColor(235, 190, 60));
    QPainterPath shaft;
    shaft.moveTo(14, 16);
    shaft.lineTo(27, 29);
    shaft.lineTo(29, 27);
    shaft.lineTo(16, 14);
    // The path is left open on purpose of shape: the fill closes it, but no line is drawn across
    // the end where the shaft meets the bow.
    p.drawPath(shaft);
    p.drawLine(QPointF(23, 25), QPointF(20, 28));
    p.drawLine(QPointF(26, 28), QPointF(24, 30));
}

void BudgetPicture(QPainter& p)
{
    const QColor gold(230, 180, 40);
    for (int i = 0; i < 3; ++i) {
        // Coins are stacked from the bottom up, at 24, 19 and 14, each overlapping the one below
        // by one unit. The banknote follows and covers their right edges.
        const double y = 24 - i * 5;
        p.setPen(Outline(gold.darker(160)));
        p.setBrush(gold);
        p.drawEllipse(QRectF(4, y - 3, 15, 6));
    }
    p.setPen(Outline(QColor(40, 110, 50)));
    p.setBrush(QColor(110, 190, 110));
    p.drawRoundedRect(QRectF(15, 5, 14, 20), 2, 2);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(20, 70, 30));
    p.drawText(QRectF(15, 5, 14, 20), Qt::AlignCenter, QStringLiteral("$"));
}

} // namespace

// The order is tied to ToolbarImage: the key at index i belongs to picture i + 1, so "kiFind" at
// index 2 is picture 3. Change both together.
QStringList ToolbarImageKeys()
{
    return {
        QStringLiteral("kiExit"),     QStringLiteral("kiLock"),     QStringLiteral("kiFind"),
        QStringLiteral("kiBlue01"),   QStringLiteral("kiBlue05"),   QStringLiteral("kiBlue07"),
        QStringLiteral("kiBlue31"),   QStringLiteral("kiRed01"),    QStringLiteral("kiRed05"),
        QStringLiteral("kiRed07"),    QStringLiteral("kiRed31"),    QStringLiteral("kiYellow01"),
        QStringLiteral("kiYellow05"), QStringLiteral("kiYellow07"), QStringLiteral("kiYellow31"),
        QStringLiteral("kiNewApp"),   QStringLiteral("kiNewAllday")};
}

// Numbers start at 1. 4 to 15 are calendar sheets, four day counts for each of three colours; a
// number outside 1 to 17 gives a null icon.
QIcon ToolbarImage(int n)
{
    static const QColor viewColours[] = {QColor(70, 120, 215), QColor(215, 55, 45),
                                         QColor(240, 200, 40)};
    static const char* const viewDays[] = {"1", "5", "7", "31"};
    switch (n) {
    case 1:
        return Draw(ExitPicture);
    case 2:
        return Draw(LockPicture);
    case 3:
        return Draw(FindPicture);
    case 16:
        return Draw(NewAppointmentPicture);
    case 17:
        return Draw(NewAlldayPicture);
    default:
        break;
    }
    // Keeps the two array indexes below in range.
    if (n < 4 || n > 15)
        return QIcon();
    // For n = 10, 6 / 4 = 1 picks red and 6 % 4 = 2 picks "7", which matches the tenth key,
    // "kiRed07".
    const QColor colour = viewColours[(n - 4) / 4];
    const QString days = QLatin1String(viewDays[(n - 4) % 4]);
    return Draw([&](QPainter& p) { CalendarSheet(p, colour, days); });
}

// A code without a picture, such as 1 to 10, gives a null icon. The "12" on the calendar is fixed
// text, not today's date.
QIcon SectionImage(int code)
{
    switch (code) {
    case 0:
        return Draw(HomePicture);
    case 11:
        return Draw(ContactsPicture);
    case 12:
        return Draw(
            [](QPainter& p) { CalendarSheet(p, QColor(70, 120, 215), QStringLiteral("12")); });
    case 13:
        return Draw(DiaryPicture);
    case 14:
        return Draw(MemoPicture);
    case 15:
        return Draw(TasksPicture);
    case 16:
        return Draw(ConfidentialPicture);
    case 17:
        return Draw(BudgetPicture);
    default:
        return QIcon();
    }
}

QIcon ProgramIcon()
{
    return Draw([](QPainter& p) {
        DiaryPicture(p);
        p.save();
        // Shrinks the lock and moves it to the lower right of the book: its body, 5 to 27 across,
        // lands at about 14.8 to 26.9. Its line widths shrink as well.
        p.translate(12, 12);
        p.scale(0.55, 0.55);
        LockPicture(p);
        p.restore();
    });
}

} // namespace kv
