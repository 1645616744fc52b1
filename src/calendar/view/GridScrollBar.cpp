#include "calendar/view/GridScrollBar.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kv {
namespace {

// Everything of the bar that its picture depends on.
struct BarLook {
    QSize Size;
    qreal Ratio = 0;
    int State = 0;
    int Minimum = 0;
    int Maximum = 0;
    int Position = 0;
    int Value = 0;
    int PageStep = 0;
    int SingleStep = 0;
    int Orientation = 0;
    bool UpsideDown = false;
    int Direction = 0;
    qint64 Palette = 0;
    const QStyle* Style = nullptr;

    bool operator==(const BarLook&) const = default;
};

struct BarPicture {
    BarLook Look;
    QImage Image; // null: the look paints with see-through pixels and is painted each time
};

BarPicture& LastBarPicture()
{
    static BarPicture picture;
    return picture;
}

} // namespace

GridScrollBar::GridScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void GridScrollBar::paintEvent(QPaintEvent* event)
{
    // A bar pointed at, held or pressed on shows the part concerned; the scroll bar paints it.
    if (underMouse() || isSliderDown() || QApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    BarLook look;
    look.Size = size();
    look.Ratio = devicePixelRatioF();
    look.State = static_cast<int>(option.state);
    look.Minimum = option.minimum;
    look.Maximum = option.maximum;
    look.Position = option.sliderPosition;
    look.Value = option.sliderValue;
    look.PageStep = option.pageStep;
    look.SingleStep = option.singleStep;
    look.Orientation = option.orientation;
    look.UpsideDown = option.upsideDown;
    look.Direction = option.direction;
    look.Palette = option.palette.cacheKey();
    look.Style = style();
    BarPicture& picture = LastBarPicture();
    if (!(picture.Look == look)) {
        QImage image((QSizeF(size()) * look.Ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.Ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        }
        // Only a picture that covers every pixel looks the same on any ground; a style that
        // leaves some of the ground to show is painted each time.
        bool opaque = true;
        for (int y = 0; y < image.height() && opaque; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 255) {
                    opaque = false;
                    break;
                }
        }
        picture.Look = look;
        picture.Image = opaque ? image.convertToFormat(QImage::Format_RGB32) : QImage();
    }
    QPainter painter(this);
    if (picture.Image.isNull())
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    else
        painter.drawImage(0, 0, picture.Image);
}

} // namespace kv
