#pragma once
// A text box takes no more than the file keeps of its text. A character typed into a full box is
// refused; a longer text put in at once (pasted, dropped, from an input method, set by code) is
// cut where the box is full, and a note under the box says how much of it was kept and how much
// left out. Nothing is cut without that word: Qt's own line box would cut a paste at its maximum
// length without one, so a limited box leaves that maximum far above its limit.
//
// The limit counts characters as the file stores them: one byte a character, and, where the text
// is stored with CR LF, two for a line break.
#include <QString>

class QWidget;

namespace kv {

enum class LineBreaks {
    One, // a line break is stored as one character
    Two, // stored as CR LF
};

// Limits a line box, a plain or rich text box, or an editable drop-down (its edit part). Setting
// a limit again replaces the one before. Does nothing for any other control.
void LimitText(QWidget* box, int limit, LineBreaks breaks = LineBreaks::One);

// The limit of a box (for a drop-down, of its edit part); 0 when it has none.
int TextLimitOf(const QWidget* box);

// The length of a box's text as its limit counts it; -1 for a control that holds no text.
qsizetype LimitedLength(const QWidget* box);

// The note for a text cut at the limit: of `offered` characters put in, `kept` were taken.
QString CutTextNote(qsizetype offered, qsizetype kept, int limit, LineBreaks breaks);
// The note for a character typed into a full box.
QString FullBoxNote(int limit, LineBreaks breaks);

} // namespace kv
