#include "calendar/view/StatusGlyphPainter.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// What the pixels of a glyph row depend on: its letters and colours, its size, its ground and
// where its first square falls inside the image (the fraction of a device pixel, and the margin).
struct GlyphRowKey {
    // Each glyph's letter (high half) and colour (low half); a box has four glyphs at most, and
    // a row is looked up for every box painted, so the key is made without the heap.
    QVarLengthArray<quint64, 4> Letters;
    double Side = 0;
    double X = 0;
    double Y = 0;
    QRgb Background = 0;
    friend bool operator==(const GlyphRowKey&, const GlyphRowKey&) = default;
    friend size_t qHash(const GlyphRowKey& key, size_t seed = 0)
    {
        return qHashMulti(seed, key.Letters, key.Side, key.X, key.Y, key.Background);
    }
};

// The image is made larger than what is copied from it: the painter strokes a shape that lies
// wholly inside its device otherwise than one it has to clip, and the bounds it judges by are the
// shape's widened by its pen and miter.
constexpr int kRowImageMargin = 6;

QHash<GlyphRowKey, QImage>& GlyphRowImages()
{
    static QHash<GlyphRowKey, QImage> images;
    return images;
}

} // namespace

void PaintStatusGlyph(QPainter& p, QChar letter, const QColor& colour, const QRectF& r)
{
    p.save();
    QPen pen(colour, std::max(1.0, r.width() / 9));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double w = r.width();
    const double x = r.left();
    const double y = r.top();
    switch (letter.unicode()) {
    case 'A': { // alarm: a bell
        QPainterPath bell;
        bell.moveTo(x + w * 0.15, y + w * 0.75);
        bell.cubicTo(x + w * 0.3, y + w * 0.6, x + w * 0.2, y + w * 0.15, x + w * 0.5,
                     y + w * 0.12);
        bell.cubicTo(x + w * 0.8, y + w * 0.15, x + w * 0.7, y + w * 0.6, x + w * 0.85,
                     y + w * 0.75);
        bell.closeSubpath();
        p.setBrush(colour);
        p.drawPath(bell);
        p.drawEllipse(QPointF(x + w * 0.5, y + w * 0.88), w * 0.08, w * 0.08);
        break;
    }
    case 'B': { // private: a padlock
        p.drawArc(QRectF(x + w * 0.28, y + w * 0.08, w * 0.44, w * 0.5), 0, 180 * 16);
        p.drawLine(QPointF(x + w * 0.28, y + w * 0.33), QPointF(x + w * 0.28, y + w * 0.45));
        p.drawLine(QPointF(x + w * 0.72, y + w * 0.33), QPointF(x + w * 0.72, y + w * 0.45));
        p.setBrush(colour);
        p.drawRect(QRectF(x + w * 0.18, y + w * 0.45, w * 0.64, w * 0.45));
        break;
    }
    case 'C': { // recurring: a circling arrow
        const QRectF ring(x + w * 0.15, y + w * 0.15, w * 0.7, w * 0.7);
        p.drawArc(ring, 60 * 16, 280 * 16);
        const QPointF tip(x + w * 0.5 + std::cos(M_PI / 3) * w * 0.35,
                          y + w * 0.5 - std::sin(M_PI / 3) * w * 0.35);
        QPolygonF head;
        head << tip + QPointF(-w * 0.05, -w * 0.2) << tip + QPointF(w * 0.2, w * 0.02)
             << tip + QPointF(-w * 0.12, w * 0.14);
        p.setBrush(colour);
        p.drawPolygon(head);
        break;
    }
    default: { // notes: a written page
        p.drawRect(QRectF(x + w * 0.2, y + w * 0.08, w * 0.6, w * 0.84));
        for (double line : {0.32, 0.5, 0.68})
            p.drawLine(QPointF(x + w * 0.32, y + w * line), QPointF(x + w * 0.68, y + w * line));
        break;
    }
    }
    p.restore();
}

bool StatusGlyphCanReach(const QPainter& p, QChar letter, const QRectF& square, const QRectF& clip)
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxTranslate)
        return true;
    // Where each shape of PaintStatusGlyph lies in its square, as fractions of the side: left,
    // top, right, bottom.
    struct Extent {
        double Left, Top, Right, Bottom;
    };
    Extent extent{0, 0, 1, 1};
    switch (letter.unicode()) {
    case 'A':
        extent = {0.15, 0.12, 0.85, 0.96};
        break;
    case 'B':
        extent = {0.18, 0.08, 0.82, 0.9};
        break;
    case 'C':
        extent = {0.15, -0.01, 0.875, 0.85}; // the arrow's head reaches a little above the ring
        break;
    default:
        extent = {0.2, 0.08, 0.8, 0.92};
        break;
    }
    const double w = square.width();
    const double pen = std::max(1.0, w / 9);
    // A pen of one pixel is drawn as a hairline, whose antialiased edge spills onto the pixels
    // on either side of its centre; a wider one reaches half its width out. A little more takes
    // in the rounding of the rasteriser's coordinates.
    const double margin = (pen <= 1 ? 1.0 : pen / 2) + 1.0 / 16;
    const double left = square.left() + device.dx() + extent.Left * w - margin;
    const double right = square.left() + device.dx() + extent.Right * w + margin;
    const double top = square.top() + device.dy() + extent.Top * w - margin;
    const double bottom = square.top() + device.dy() + extent.Bottom * w + margin;
    // The pixels the shape can touch, and those whose centres the clip holds (a hair more on
    // either side than the rounding the painter clips with).
    const double slack = 1.0 / 64;
    const double clipLeft = std::ceil(clip.left() + device.dx() - 0.5 - slack);
    const double clipRight = std::floor(clip.right() + device.dx() - 0.5 + slack);
    const double clipTop = std::ceil(clip.top() + device.dy() - 0.5 - slack);
    const double clipBottom = std::floor(clip.bottom() + device.dy() - 0.5 + slack);
    return std::floor(left) <= clipRight && std::ceil(right) - 1 >= clipLeft &&
           std::floor(top) <= clipBottom && std::ceil(bottom) - 1 >= clipTop;
}

bool PaintStatusGlyphRow(QPainter& p, const std::vector<StatusGlyph>& glyphs, const QPointF& first,
                         double side, const QColor& background, const QRectF& plain)
{
    if (glyphs.empty())
        return true;
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxTranslate || side <= 0 || background.alpha() != 255)
        return false;
    // The image covers whole device pixels around the row, its pixels those the strokes give on
    // the ground. The strokes stay right of the squares' left edge and reach a little above
    // them (the arrow's head): the image starts at the pixel of that edge and one row higher.
    const double left = first.x() + device.dx();
    const double top = first.y() + device.dy();
    const double span = static_cast<double>(glyphs.size()) * (side + 1);
    const QRect area(
        QPoint(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)) - 1),
        QPoint(static_cast<int>(std::ceil(left + span)) + 1,
               static_cast<int>(std::ceil(top + side)) + 1));
    // What may be painted: the pixels the clip may let through, of which those that plain's
    // border could share with its surroundings (a rounding either way) must not be reached.
    QRect painted = area;
    if (p.hasClipping()) {
        const QRectF clip = device.mapRect(p.clipBoundingRect());
        painted &= QRect(QPoint(static_cast<int>(std::floor(clip.left())),
                                static_cast<int>(std::floor(clip.top()))),
                         QPoint(static_cast<int>(std::ceil(clip.right())) - 1,
                                static_cast<int>(std::ceil(clip.bottom())) - 1));
    }
    const QRectF ground = device.mapRect(plain);
    const QRect sure(QPoint(static_cast<int>(std::ceil(ground.left())),
                            static_cast<int>(std::ceil(ground.top()))),
                     QPoint(static_cast<int>(std::floor(ground.right())) - 1,
                            static_cast<int>(std::floor(ground.bottom())) - 1));
    if (painted.isEmpty())
        return true;
    if (!sure.contains(painted))
        return false;

    GlyphRowKey key;
    for (const StatusGlyph& glyph : glyphs) {
        key.Letters.append(static_cast<quint64>(glyph.Letter.unicode()) << 32 |
                           glyph.Colour.rgba());
    }
    key.Side = side;
    key.X = left - area.left() + kRowImageMargin;
    key.Y = top - area.top() + kRowImageMargin;
    key.Background = background.rgba();
    QHash<GlyphRowKey, QImage>& images = GlyphRowImages();
    auto it = images.constFind(key);
    if (it == images.cend()) {
        if (images.size() >= 1024)
            images.clear();
        QImage image(area.size() + QSize(2 * kRowImageMargin, 2 * kRowImageMargin),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing, true);
        ip.setTransform(QTransform::fromTranslate(device.dx() - area.left() + kRowImageMargin,
                                                  device.dy() - area.top() + kRowImageMargin));
        double x = first.x();
        for (const StatusGlyph& glyph : glyphs) {
            PaintStatusGlyph(ip, glyph.Letter, glyph.Colour, QRectF(x, first.y(), side, side));
            x += side + 1;
        }
        ip.end();
        it = images.insert(key, image);
    }
    // Copied pixel for pixel at its place on the device, whatever the painter's translation.
    p.save();
    p.setWorldTransform(QTransform());
    const QTransform redirection = p.deviceTransform();
    p.drawImage(area.topLeft() - QPoint(qRound(redirection.dx()), qRound(redirection.dy())), *it,
                QRect(QPoint(kRowImageMargin, kRowImageMargin), area.size()));
    p.restore();
    return true;
}

} // namespace kv
