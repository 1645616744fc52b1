#pragma once
// Twips (1440 per inch) are the unit of window geometry and of the points the list helpers take.
// This is the one place where they become pixels: through the logical DPI of the widget's screen
// (the primary screen without a widget), so that a twip keeps its physical size at any scaling.
// The stored main-window geometry is the exception: it is written and read with a fixed 15 twips
// per pixel, whatever the screen.

class QWidget;

namespace kv {

inline constexpr int TwipsPerInch = 1440;
inline constexpr int StoredGeometryTwipsPerPixel = 15;

// Twips per pixel of the screen the widget is on, across and down.
double TwipsPerPixelX(const QWidget* widget = nullptr);
double TwipsPerPixelY(const QWidget* widget = nullptr);

// Twips to whole pixels, rounded to the nearest pixel (halves away from zero).
int TwipsToPixelsX(double twips, const QWidget* widget = nullptr);
int TwipsToPixelsY(double twips, const QWidget* widget = nullptr);

double PixelsToTwipsX(int pixels, const QWidget* widget = nullptr);
double PixelsToTwipsY(int pixels, const QWidget* widget = nullptr);

} // namespace kv
