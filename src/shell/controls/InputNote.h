#pragma once
// The note beside a box that could not read what was typed into it. The box keeps the text; the
// note names it and the form the box expects, in the manner of a tool tip that does not go away:
// it stays while the box holds that text, steps aside when the box gets the focus back, and lets
// every click through to what lies under it. It takes no focus, so keys go where the user put
// the focus.
#include <QString>

class QWidget;

namespace kv {

// "Cannot read “12a” as an amount." and, on a second line, what is expected; what is one of "an
// amount", "a date". A long text is cut short.
QString RefusedTextNote(const QString& typed, const QString& what, const QString& expected);

// Shows the note for a box, under it (or over it where the note would cover the control with the
// focus or leave the window), in place of any note the box had.
void ShowInputNote(QWidget* box, const QString& note);
// Takes the box's note away.
void HideInputNote(QWidget* box);
// The text of the note shown for a box; empty when none is shown.
QString ShownInputNote(const QWidget* box);
// The height of the band a window was grown by at its foot to hold a note; 0 when it holds
// none. A window that places its controls itself keeps them above the band.
int InputNoteBand(const QWidget* window);
// The notes of the window's boxes stand beside it on the screen, each a window of its own as a
// tool tip is: for a window that covers a control of another and keeps its place and size
// whatever note it shows. (A form with a scrolling body, shell/services/ScreenFit.h, keeps them
// by itself: its notes live in the body, whose foot a band lengthens.)
void ShowNotesBeside(QWidget* window);
// Whether the widget is the note of a box.
bool IsInputNote(const QWidget* widget);

} // namespace kv
