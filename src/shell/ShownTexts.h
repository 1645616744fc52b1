#pragma once
// Overwriting what a window's controls show of its records when the window ends: the texts of
// list and tree entries with their tool tips, of line boxes and of labels. A control's text is a
// buffer shared with the copy taken of it; once the control lets go of it, that copy is its only
// holder and can be overwritten in place. What Qt copies for itself stays out of reach: a line
// box's display copy, the store and layouts of a text box's document (emptied and its undo
// steps dropped, no more).
class QWidget;

namespace kv {

// Every control under the widget, the widget included.
void WipeShownTexts(QWidget* root);

} // namespace kv
