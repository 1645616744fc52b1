// A box's status glyphs copied from the kept images give the very pixels that stroking them in
// place gives, wherever the box stands to a fraction of a pixel and however the painter is moved;
// rows that would reach the box's outline are left to the caller.
#include "calendar/view/StatusGlyphPainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// A box as the week frame paints it: a black outline filled with the ground on a green grid,
// the glyphs clipped to the inside of the box. With `copy` they go through PaintStatusGlyphRow
// first and are stroked one by one only when it declines, as the week frame does.
QImage PaintBox(const std::vector<StatusGlyph>& glyphs, const QRectF& area, const QPointF& shift,
                double side, const QColor& ground, bool copy, bool& copied)
{
    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(192, 255, 192));
    QPainter p(&image);
    p.translate(shift);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(ground);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const QRectF inside = area.adjusted(1, 1, -1, -1);
    p.setClipRect(inside);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF first(area.left() + 2, area.top() + 3);
    copied = copy && PaintStatusGlyphRow(p, glyphs, first, side, ground, inside);
    if (!copied) {
        double x = first.x();
        for (const StatusGlyph& glyph : glyphs) {
            PaintStatusGlyph(p, glyph.Letter, glyph.Colour, QRectF(x, first.y(), side, side));
            x += side + 1;
        }
    }
    return image;
}

struct BoxCase {
    double Width;
    double Height;
    bool Copied; // a roomy box takes the copy; crowded ones may leave the row to the caller
};

} // namespace

TEST(StatusGlyphPainterTest, CopiedRowsMatchStrokedOnesToThePixel)
{
    const std::vector<std::vector<StatusGlyph>> rows = {
        StatusGlyphsOf(true, false, false, false), StatusGlyphsOf(false, true, false, false),
        StatusGlyphsOf(false, false, true, false), StatusGlyphsOf(false, false, false, true),
        StatusGlyphsOf(true, true, true, true),    StatusGlyphsOf(false, true, true, false)};
    const double fractions[] = {0, 0.2, 1.0 / 3, 0.5, 0.75, 0.9999};
    // The hour grid's translation is fractional too (rows scrolled behind the headers), and a
    // box far right or far down the grid has large coordinates: the image made for one box is
    // copied for another of the same fraction of a pixel.
    const QPointF shifts[] = {
        {0, 0}, {0, -37.4}, {0, 12.0666666666}, {-1000, -1650.45}, {-523, -311.3}};
    const QColor grounds[] = {Qt::white, QColor(255, 255, 0)};
    const BoxCase boxes[] = {{120, 40, true}, {7.6, 40, false}, {4, 40, false}, {90, 9.5, false}};
    for (const auto& glyphs : rows)
        for (const double side : {9.0, 11.0, 14.0})
            for (const double fx : fractions)
                for (const double fy : fractions)
                    for (const QPointF& shift : shifts)
                        for (const QColor& ground : grounds)
                            for (const BoxCase& box : boxes)
                                // The same fraction at two places: the second is copied from
                                // the image the first one made.
                                for (const double at : {3.0, 17.0}) {
                                    const QRectF area(at + fx - shift.x(),
                                                      20 + at / 2 + fy - shift.y(), box.Width,
                                                      box.Height);
                                    bool stroked = false;
                                    bool copied = false;
                                    const QImage expected =
                                        PaintBox(glyphs, area, shift, side, ground, false, stroked);
                                    const QImage actual =
                                        PaintBox(glyphs, area, shift, side, ground, true, copied);
                                    ASSERT_EQ(actual, expected)
                                        << glyphs.size() << " glyphs, side " << side << ", box "
                                        << box.Width << " x " << box.Height << " at " << fx << ", "
                                        << fy << ", shift " << shift.x() << ", " << shift.y();
                                    ASSERT_TRUE(copied || !box.Copied);
                                }
}

TEST(StatusGlyphPainterTest, ARowNearTheOutlineOrOnATurnedPainterIsLeftToTheCaller)
{
    // Nothing is painted then: the caller strokes what its clip lets through.
    const std::vector<StatusGlyph> glyphs = StatusGlyphsOf(true, true, false, false);
    struct Case {
        QRectF Plain;
        double Turn;
    };
    const Case cases[] = {
        {QRectF(11.5, 11, 18, 38), 0},  // narrower than two glyphs
        {QRectF(11, 11.3, 78, 10), 0},  // lower than a glyph
        {QRectF(11, 11, 78, 38), 10.0}, // turned
    };
    for (const Case& c : cases) {
        QImage image(120, 70, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const QImage before = image;
        QPainter p(&image);
        p.rotate(c.Turn);
        p.setClipRect(c.Plain);
        p.setRenderHint(QPainter::Antialiasing, true);
        EXPECT_FALSE(PaintStatusGlyphRow(p, glyphs, c.Plain.topLeft() + QPointF(1, 2), 11,
                                         Qt::white, c.Plain))
            << c.Plain.width() << " x " << c.Plain.height() << ", turned " << c.Turn;
        p.end();
        EXPECT_EQ(image, before);
    }
}
