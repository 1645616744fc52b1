#pragma once
// The main window's place and size between runs: four values in pixels under "Startup\"
// ("MDI_Top", "MDI_Left", "MDI_Height", "MDI_Width"). A pixel here is Qt's device-independent
// pixel, which is the stored 15 twips.
#include <QList>
#include <QMargins>
#include <QRect>
#include <optional>

namespace kv {

inline constexpr int MainWindowMinimumHeight = 588;
// The minimum width depends on the section bar: wide while it shows its buttons.
inline constexpr int MainWindowMinimumWidthWithBar = 820;
inline constexpr int MainWindowMinimumWidthCollapsed = 745;
// The section bar counts as shown when it is wider than this.
inline constexpr int SectionBarShownTwips = 100;

struct StoredWindowGeometry {
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
};

// The four stored values; nothing when any of them is missing or not a whole number.
std::optional<StoredWindowGeometry> ReadStoredWindowGeometry();

// Writes the window's frame in the order top, left, height, width. Values beyond what the
// registry value holds are cut to its range.
void WriteStoredWindowGeometry(const QRect& geometry);

// The window's inner geometry at start: the stored one when it is whole, at least the minimum
// size, not larger than twice the screens together and showing a usable piece (100 x 50 pixels)
// on one of the screens; otherwise the minimum width and the minimum height, framed, centred on
// the primary screen. Either is then fitted to the screen it lies most on with its frame, title
// bar included: no larger than that screen leaves room for, and moved inside it. screens: the
// available areas of the screens, the primary first; frame: the window system's frame.
QRect ChooseWindowGeometry(const std::optional<StoredWindowGeometry>& stored, int minimumWidth,
                           const QList<QRect>& screens, const QMargins& frame);

} // namespace kv
