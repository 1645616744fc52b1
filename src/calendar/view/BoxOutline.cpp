#include "calendar/view/BoxOutline.h"

#include <QPainter>
#include <cmath>

namespace kv {
namespace {

// The device pixel that the stroker puts a line at coordinate v in: it takes coordinates in
// 64ths of a pixel, cut towards zero, and draws a line without antialiasing in the pixel it
// falls in.
int StrokedPixel(double v)
{
    return static_cast<int>(std::floor(static_cast<double>(static_cast<int>(v * 64.)) / 64.));
}

// Whether filled rectangles give a stroke's pixels on this painter: it only moves, does not
// smooth edges, and each fill replaces what lies below as the stroke and the brush do. The
// coordinates stay where 64ths of a pixel fit an int; far outside the device the stroker clips
// its lines before it rounds them.
bool FillsAsStrokes(const QPainter& p, const QTransform& device, const QColor& ink,
                    const QColor& fill, std::initializer_list<double> coordinates)
{
    constexpr double kReach = 1 << 20;
    if (device.type() > QTransform::TxTranslate || p.testRenderHint(QPainter::Antialiasing) ||
        ink.alpha() != 255 || (fill.isValid() && fill.alpha() != 255) || p.opacity() < 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    for (const double v : coordinates)
        if (!(std::abs(v) < kReach))
            return false;
    return true;
}

// Fills the device pixels x0..x1 by y0..y1 (inclusive), given in the painter's coordinates less
// the device's move: filling maps them again and rounds them to whole pixels.
void FillCells(QPainter& p, const QPointF& shift, int x0, int y0, int x1, int y1,
               const QColor& colour)
{
    p.fillRect(QRectF(QPointF(x0, y0) - shift, QPointF(x1 + 1, y1 + 1) - shift), colour);
}

} // namespace

void PaintBoxOutline(QPainter& p, const QRectF& outline, const QColor& ink, const QColor& fill)
{
    const QTransform device = p.deviceTransform();
    const QRectF& r = outline;
    // The corners as the painter maps them (in its order of sums, so that a coordinate on a
    // pixel's edge rounds the same way).
    const double x0 = r.left() + device.dx();
    const double y0 = r.top() + device.dy();
    const double x1 = (r.left() + r.width()) + device.dx();
    const double y1 = (r.top() + r.height()) + device.dy();
    if (!(r.width() > 1) || !(r.height() > 1) ||
        !FillsAsStrokes(p, device, ink, fill, {x0, y0, x1, y1})) {
        const QPen pen = p.pen();
        const QBrush brush = p.brush();
        p.setPen(QPen(ink, 1));
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush());
        p.drawRect(outline);
        p.setPen(pen);
        p.setBrush(brush);
        return;
    }
    // The stroke runs through the pixels the corners fall in; the brush fills every pixel inside.
    const int left = StrokedPixel(x0);
    const int top = StrokedPixel(y0);
    const int right = StrokedPixel(x1);
    const int bottom = StrokedPixel(y1);
    const QPointF shift(device.dx(), device.dy());
    if (fill.isValid()) {
        FillCells(p, shift, left, top, right, bottom, ink);
        if (right - left >= 2 && bottom - top >= 2)
            FillCells(p, shift, left + 1, top + 1, right - 1, bottom - 1, fill);
        return;
    }
    FillCells(p, shift, left, top, right, top, ink);
    FillCells(p, shift, left, bottom, right, bottom, ink);
    if (bottom - top >= 2) {
        FillCells(p, shift, left, top + 1, left, bottom - 1, ink);
        FillCells(p, shift, right, top + 1, right, bottom - 1, ink);
    }
}

void PaintLevelLine(QPainter& p, const QPointF& from, const QPointF& to, const QColor& ink)
{
    const QTransform device = p.deviceTransform();
    const double x0 = from.x() + device.dx();
    const double x1 = to.x() + device.dx();
    const double y = from.y() + device.dy();
    if (from.y() != to.y() || !(to.x() - from.x() > 1) ||
        !FillsAsStrokes(p, device, ink, QColor(), {x0, x1, y})) {
        const QPen pen = p.pen();
        p.setPen(QPen(ink, 1));
        p.drawLine(from, to);
        p.setPen(pen);
        return;
    }
    // The line's square caps reach half a pixel past either end, which takes in the pixels its
    // ends fall in.
    const int row = StrokedPixel(y);
    FillCells(p, QPointF(device.dx(), device.dy()), StrokedPixel(x0), row, StrokedPixel(x1), row,
              ink);
}

} // namespace kv
