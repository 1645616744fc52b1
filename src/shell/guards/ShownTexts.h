#pragma once
// Overwriting what a window's controls show of its records when the window ends: the texts of
// list and tree entries with their tool tips, of line boxes and of labels. A control's text is a
// buffer shared with the copy taken of it; once the control lets go of it, that copy is its only
// holder and can be overwritten in place. The same goes for the copies Qt keeps for itself: a
// line box's display copy, a text box's document store and the text each laid-out block keeps,
// the entry an item view's delegate and style drew last, and the tool tip shown. A buffer still
// shared once the control has let go (a record's, a literal's) is never written to.
#include <QString>

class QAbstractItemView;
class QLineEdit;
class QTextDocument;
class QTextLayout;
class QWidget;

namespace kv {

// Every control under the widget, the widget included.
void WipeShownTexts(QWidget* root);

// An item view's delegate keeps the last value it drew, and the view's style the last entry it
// laid out, each sharing the model's text: the view gets a fresh delegate and the style lays out
// an empty entry, so that the model's own wipe finds its texts held by the model alone.
void ForgetDrawnItems(QAbstractItemView* view);

// For a view that stays, with its own delegate, as its rows go: the delegate reads a blank
// entry in place of the last one it drew, the style lays out an empty entry in place of the last
// one it kept, and the tool tip that showed an entry's whole text is overwritten, so that the
// rows' own wipe finds their texts held by the rows alone.
void ForgetShownEntries(QAbstractItemView* view);

// Hides the tool tip shown, overwriting its text: a tip shows what a window's entries and boxes
// hold.
void WipeShownToolTip();

// Shows the text in the line box, overwriting what it showed before (its text and the copy it
// drew) as it lets go of it.
void ReplaceLineText(QLineEdit* line, const QString& text);

// Empties a document, overwriting its store and the texts its laid-out blocks keep.
void WipeTextDocument(QTextDocument* document);

// Empties a layout made for a text and overwrites its text and the copy laid out from it.
void WipeTextLayout(QTextLayout& layout);

} // namespace kv
