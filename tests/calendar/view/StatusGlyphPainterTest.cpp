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
// first and are stroked one by one only when it declines, as the week frame does. The box is
// painted into image (160 x 90), every pixel of which is filled first: the same two images serve
// every case.
void PaintBox(QImage& image, const std::vector<StatusGlyph>& glyphs, const QRectF& area,
              const QPointF& shift, double side, const QColor& ground, bool copy, bool& copied)
{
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
    // The week frame passes over glyphs its clip keeps out of sight, and a row of none of them.
    const auto shows = [&](const StatusGlyph& glyph, double x) {
        return !copy ||
               StatusGlyphCanReach(p, glyph.Letter, QRectF(x, first.y(), side, side), inside);
    };
    bool anyShown = false;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        anyShown = anyShown || shows(glyphs[i], first.x() + static_cast<double>(i) * (side + 1));
    copied = copy && (!anyShown || PaintStatusGlyphRow(p, glyphs, first, side, ground, inside));
    if (!copied) {
        double x = first.x();
        for (const StatusGlyph& glyph : glyphs) {
            if (shows(glyph, x))
                PaintStatusGlyph(p, glyph.Letter, glyph.Colour, QRectF(x, first.y(), side, side));
            x += side + 1;
        }
    }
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
    // The narrowest are the boxes of a day of two hundred overlapping appointments.
    const BoxCase boxes[] = {{120, 40, true},   {7.6, 40, false}, {4, 40, false},
                             {3.37, 40, false}, {90, 9.5, false}, {90, 4.2, false}};
    QImage expected(160, 90, QImage::Format_ARGB32_Premultiplied);
    QImage actual(160, 90, QImage::Format_ARGB32_Premultiplied);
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
                                    PaintBox(expected, glyphs, area, shift, side, ground, false,
                                             stroked);
                                    PaintBox(actual, glyphs, area, shift, side, ground, true,
                                             copied);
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

TEST(StatusGlyphPainterTest, AGlyphJudgedOutOfReachOfTheClipChangesNoPixel)
{
    // Each glyph stroked on a clear image through narrow clips beside, above, below and over it,
    // at fractions of a pixel and on a moved painter; wherever it is judged out of reach the
    // image stays clear. Sides of nine and less stroke a one-pixel pen, drawn as a hairline.
    const QPointF shifts[] = {{0, 0}, {0.5, -37.4}, {-11.3, 12.0666666666}};
    int judgedOut = 0;
    int judgedIn = 0;
    for (const char letter : {'A', 'B', 'C', 'G'})
        for (const double side : {6.0, 9.0, 10.0, 11.0, 14.0})
            for (const double fraction : {0.0, 0.13, 0.5, 0.77, 0.999})
                for (const QPointF& shift : shifts) {
                    const QRectF square(40 + fraction, 30 + fraction / 3, side, side);
                    for (double at = -4; at < side + 4; at += 0.37) {
                        const QRectF clips[] = {
                            QRectF(square.left() + at, square.top() - 5, 1.37, side + 10),
                            QRectF(square.left() - 5, square.top() + at, side + 10, 1.37)};
                        for (const QRectF& clip : clips) {
                            QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
                            image.fill(Qt::transparent);
                            QPainter p(&image);
                            p.translate(shift);
                            p.setClipRect(clip.translated(-shift));
                            p.setRenderHint(QPainter::Antialiasing, true);
                            const QRectF placed = square.translated(-shift);
                            if (StatusGlyphCanReach(p, QLatin1Char(letter), placed,
                                                    clip.translated(-shift))) {
                                ++judgedIn;
                                continue;
                            }
                            ++judgedOut;
                            PaintStatusGlyph(p, QLatin1Char(letter), Qt::blue, placed);
                            p.end();
                            QImage clear(image.size(), image.format());
                            clear.fill(Qt::transparent);
                            ASSERT_EQ(image, clear)
                                << letter << ", side " << side << ", fraction " << fraction
                                << ", clip " << clip.left() << ", " << clip.top() << " "
                                << clip.width() << " x " << clip.height() << ", shift " << shift.x()
                                << ", " << shift.y();
                        }
                    }
                }
    // Both answers occur: the clips were near enough to tell.
    EXPECT_GT(judgedOut, 1000);
    EXPECT_GT(judgedIn, 1000);
}

TEST(StatusGlyphPainterTest, TheFirstGlyphOfACrowdedDaysBoxIsOutOfReach)
{
    // A box 3.37 pixels wide: its inside, a pixel in from the outline, lets through the pixel
    // column 101 only (centre 101.5); the glyph square starts two pixels in, at 102, and the
    // bell's ink a pixel and a half further right less half its pen of 10 / 9.
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.translate(-60, 0);
    const QRectF inside(101, 11, 1.37, 38);
    EXPECT_FALSE(StatusGlyphCanReach(p, QLatin1Char('A'), QRectF(102, 12, 10, 10), inside));
    // The same glyph in a roomy box, and one whose square starts at the clip's column.
    EXPECT_TRUE(
        StatusGlyphCanReach(p, QLatin1Char('A'), QRectF(102, 12, 10, 10), QRectF(101, 11, 30, 38)));
    EXPECT_TRUE(StatusGlyphCanReach(p, QLatin1Char('A'), QRectF(100.5, 12, 10, 10), inside));
    // Below a box too low for it.
    EXPECT_FALSE(
        StatusGlyphCanReach(p, QLatin1Char('G'), QRectF(102, 12, 10, 10), QRectF(101, 5, 30, 6.2)));
    // A turning painter is never judged.
    p.rotate(5);
    EXPECT_TRUE(StatusGlyphCanReach(p, QLatin1Char('A'), QRectF(102, 12, 10, 10), inside));
}
