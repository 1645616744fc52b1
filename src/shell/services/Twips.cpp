/*
 * Converts between twips and pixels by way of the logical DPI, separately across and down. Only
 * the conversion to pixels rounds. At 96 DPI a pixel is 1440 / 96 = 15 twips, at 144 DPI it is 10.
 */
#include "shell/services/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr double kFallbackDpi = 96.0;

double Dpi(const QWidget* widget, bool across)
{
    double dpi = 0;
    if (widget) {
        dpi = across ? widget->logicalDpiX() : widget->logicalDpiY();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    }
    // Covers a missing screen too; a DPI of 0 would make the callers divide by zero.
    return dpi > 0 ? dpi : kFallbackDpi;
}

// Absurd or undefined values are clamped so that a wild mouse coordinate cannot overflow.
int Round(double value)
{
    // Tested first, because std::clamp passes NaN through.
    if (std::isnan(value))
        return 0;
    constexpr double limit = 1e9;
    return static_cast<int>(std::lround(std::clamp(value, -limit, limit)));
}

} // namespace

double TwipsPerPixelX(const QWidget* widget)
{
    return TwipsPerInch / Dpi(widget, true);
}

double TwipsPerPixelY(const QWidget* widget)
{
    return TwipsPerInch / Dpi(widget, false);
}

int TwipsToPixelsX(double twips, const QWidget* widget)
{
    // At 96 DPI, 100 twips are 100 / 15 = 6.67, so 7 pixels.
    return Round(twips / TwipsPerPixelX(widget));
}

int TwipsToPixelsY(double twips, const QWidget* widget)
{
    return Round(twips / TwipsPerPixelY(widget));
}

double PixelsToTwipsX(int pixels, const QWidget* widget)
{
    return pixels * TwipsPerPixelX(widget);
}

double PixelsToTwipsY(int pixels, const QWidget* widget)
{
    return pixels * TwipsPerPixelY(widget);
}

} // namespace kv
