#pragma once
// Outlines and rules of the week frame, one pixel wide, painted as QPainter paints them with a
// one-pixel pen and no antialiasing, but by filling rectangles: stroking costs the week frame more
// than anything but its text, and every paint outlines hundreds of boxes and rules the rows of
// every hour.
#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kv {

// Paints the pixels that drawRect(outline) paints with a solid pen of `ink` and width 1 and a
// brush of `fill` (none when `fill` is not valid), antialiasing off. Where filled rectangles
// could differ from the stroke (a painter that does more than move, antialiasing on, colours or a
// composition that blend, or an outline one pixel wide or high or less, where the stroke's
// corners are drawn otherwise) it calls drawRect itself. Leaves the pen and brush as they were.
void PaintBoxOutline(QPainter& p, const QRectF& outline, const QColor& ink, const QColor& fill);

// Paints the pixels that drawLine(from, to) paints with a solid pen of `ink` and width 1 for a
// level line (from left to right, at one height), antialiasing off; on the same terms as
// PaintBoxOutline, and a line more than a pixel long, or it calls drawLine itself.
void PaintLevelLine(QPainter& p, const QPointF& from, const QPointF& to, const QColor& ink);

} // namespace kv
