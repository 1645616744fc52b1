#pragma once
// Every window of the program inside the screen it opens on, whatever that screen's size: a
// window larger than the screen's available area (the screen less the panels the desktop keeps)
// opens at that area's size, and a window is placed so that its frame, title bar and edges lie
// inside it, in reach of the mouse. A form whose controls cannot shrink with its window keeps
// them in a scrolling body (ScrollingFormBody): on a large screen it shows as it would without,
// on a small one its controls scroll and its buttons stay in reach.
#include <QMargins>
#include <QRect>

class QWidget;

namespace kv {

// The frame the window system puts around a window: the widest seen on a shown window of the
// program, and never less than room for a title bar and borders, which is all there is to go by
// before the first window is shown.
QMargins WindowFrameEstimate();

// The window's inner rectangle (its client area, in screen coordinates) for one that asks for
// wanted, framed by frame, on a screen whose available area is available: no larger than the
// area leaves room for once the frame is counted, and moved by no more than it takes for the
// frame to lie inside the area.
QRect FitClientRect(const QRect& wanted, const QMargins& frame, const QRect& available);

// From now on every window the program shows (not menus, lists dropped down or tool tips) is
// fitted to its screen as it is shown: no larger than the screen leaves room for, and, where
// the program placed it itself, moved inside. The dialogs' own centring places the others.
void InstallScreenFit();

// Fits a window to the available area of its screen now, as the show does.
void FitWindowToScreen(QWidget* window);

// The body of a form whose controls need more room than a small screen has: the form's layout
// holds a scroll area that fills it, and the form's controls go into the widget returned, which
// the caller lays out as it would lay out the form. The form asks for the body's whole size;
// where the screen gives it less, the body scrolls.
QWidget* ScrollingFormBody(QWidget* form);
// The scrolling body (ScrollingFormBody) the widget lies in; nullptr for a widget of a form
// without one.
QWidget* ScrollingFormBodyOf(const QWidget* widget);

} // namespace kv
