// Boxes outlined and rows ruled with filled rectangles give the very pixels that QPainter's
// drawRect and drawLine give with a one-pixel pen (and a brush, or none), wherever they stand to a
// fraction of a pixel, however the painter is moved and clipped; what those paint otherwise is
// left to them.
#include "calendar/view/BoxOutline.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kv;

namespace {

const QColor kGround(192, 255, 192);
const QColor kYellow(255, 255, 0);

struct Painting {
    QPointF Shift; // the painter's translation
    QRectF Clip;   // in the painter's coordinates; empty for none
    bool Antialiased = false;
};

// The box painted on a green ground by drawRect (`filled` false) or by PaintBoxOutline.
QImage PaintOutline(const QRectF& outline, const QColor& fill, const Painting& how, bool filled)
{
    QImage image(80, 70, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    QPainter p(&image);
    p.translate(how.Shift);
    if (!how.Clip.isEmpty())
        p.setClipRect(how.Clip);
    p.setRenderHint(QPainter::Antialiasing, how.Antialiased);
    if (filled) {
        PaintBoxOutline(p, outline, Qt::black, fill);
    } else {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush());
        p.drawRect(outline);
    }
    return image;
}

::testing::AssertionResult SamePixels(const QRectF& outline, const QColor& fill,
                                      const Painting& how)
{
    if (PaintOutline(outline, fill, how, true) == PaintOutline(outline, fill, how, false))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "outline " << outline.x() << "," << outline.y() << " " << outline.width() << "x"
           << outline.height() << " shifted " << how.Shift.x() << "," << how.Shift.y()
           << (how.Clip.isEmpty() ? "" : " clipped") << (how.Antialiased ? " antialiased" : "");
}

} // namespace

TEST(BoxOutlineTest, FilledOutlinesMatchStrokedOnesToThePixel)
{
    // Boxes stand at twips, fifteen to the pixel, their slots' shares of a day at any fraction;
    // the hour grid is moved by a fraction of a pixel as it scrolls. Corners that fall on a
    // pixel's edge exactly, or a hair either side of it after the painter's sums, round as the
    // stroker rounds them.
    const double starts[] = {10,        10 + 1.0 / 15, 10 + 7.0 / 15, 10.5, 10 + 14.0 / 15,
                             10.999999, 10 + 1.0 / 3,  11.2};
    const double sizes[] = {1.0 + 1.0 / 15, 1.5,           2, 2 + 1.0 / 3, 3, 3.7333333333,
                            8.6666666667,   17.7333333333, 23};
    const QPointF shifts[] = {
        {0, 0}, {0.3, 7.4}, {0, 12.0666666666}, {-0.4666666667, -1.9333333333}, {2.625, -0.3125}};
    for (const double x : starts)
        for (const double y : starts)
            for (const double w : sizes)
                for (const double h : sizes)
                    for (const QPointF& shift : shifts) {
                        const QRectF outline(x, y + 5, w, h);
                        ASSERT_TRUE(SamePixels(outline, Qt::white, {shift, {}}));
                        // A day column's divider: the outline alone.
                        ASSERT_TRUE(SamePixels(outline, QColor(), {shift, {}}));
                    }
}

TEST(BoxOutlineTest, ClippedHighlightedAndDeclinedBoxesMatchToo)
{
    struct Case {
        QRectF Outline;
        QColor Fill;
        Painting How;
    };
    const Case cases[] = {
        // A box cut by the edge of the part being painted, or by the headers above the grid.
        {{10.2, 8.4, 30.6, 40.1}, Qt::white, {{0, 3.6}, {20.5, 0, 50, 30.3}}},
        {{10.2, 8.4, 30.6, 40.1}, kYellow, {{0.5, -0.5}, {0, 20.25, 80, 70}}},
        {{10.2, -8.4, 30.6, 40.1}, QColor(), {{0, -0.6}, {0, 3.5, 80, 70}}},
        // The highlighted box.
        {{4.0666666667, 6.9333333333, 12.4, 9.0}, kYellow, {{0, 0.4}, {}}},
        // Left to drawRect: a box no more than a pixel wide or high, whose stroke turns at its
        // corners otherwise, and a painter that smooths its edges.
        {{10.3, 12, 0.6, 30}, Qt::white, {{0, 0.25}, {}}},
        {{10.3, 18, 27.4, 1.0}, Qt::white, {{0, 0}, {}}},
        {{17.5333333333, 16, 1.2, 1.0}, Qt::white, {{0.2, 0}, {}}},
        {{10.3, 12, 20.4, 30}, Qt::white, {{0, 0.25}, {}, true}},
        // Out of the image altogether.
        {{-40.5, 12, 20.4, 30}, Qt::white, {{0, 0}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SamePixels(c.Outline, c.Fill, c.How));
}

TEST(BoxOutlineTest, LeavesThePenAndBrushAsTheyWere)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QPen pen(Qt::red, 3, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::blue);
    for (const QRectF& outline : {QRectF(5.5, 5.5, 20, 20), QRectF(5.5, 5.5, 0.5, 20)}) {
        PaintBoxOutline(p, outline, Qt::black, Qt::white);
        EXPECT_EQ(p.pen(), pen);
        EXPECT_EQ(p.brush(), QBrush(Qt::blue));
    }
}

TEST(BoxOutlineTest, RuledRowsMatchStrokedLinesToThePixel)
{
    // A row's rule starts at a whole pixel and runs to the grid's right edge at any fraction;
    // the hour grid is moved by a fraction of a pixel and clipped below the headers.
    const auto paint = [](const QPointF& from, const QPointF& to, const QPointF& shift,
                          bool filled) {
        QImage image(90, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(kGround);
        QPainter p(&image);
        p.setClipRect(QRectF(0, 6.4, 90, 40));
        p.translate(shift);
        if (filled) {
            PaintLevelLine(p, from, to, QColor(0, 128, 128));
        } else {
            p.setPen(QPen(QColor(0, 128, 128), 1));
            p.drawLine(from, to);
        }
        return image;
    };
    const double ends[] = {10.5, 40, 40.0 + 1.0 / 15, 40.4666666667, 40.9999999, 75.7333333333};
    const double heights[] = {-3, 4, 6, 7, 12, 19, 33};
    const QPointF shifts[] = {{0, 0}, {0, 0.4}, {0, -0.9333333333}, {0.5, 12.0666666667}, {0, 2.5}};
    for (const double start : {0.0, 3.0, 9.0, 9.6})
        for (const double end : ends)
            for (const double y : heights)
                for (const QPointF& shift : shifts) {
                    const QPointF from(start, y);
                    const QPointF to(end, y);
                    EXPECT_EQ(paint(from, to, shift, true), paint(from, to, shift, false))
                        << start << "-" << end << " at " << y << " shifted " << shift.y();
                }
    // Not level, or not longer than a pixel: drawn by drawLine.
    EXPECT_EQ(paint({3, 10}, {40, 12.5}, {}, true), paint({3, 10}, {40, 12.5}, {}, false));
    EXPECT_EQ(paint({40, 10}, {3, 10}, {}, true), paint({40, 10}, {3, 10}, {}, false));
    EXPECT_EQ(paint({3.2, 10}, {4.1, 10}, {}, true), paint({3.2, 10}, {4.1, 10}, {}, false));
}
