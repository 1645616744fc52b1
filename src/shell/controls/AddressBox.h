#pragma once
// The right click in an address or confidential box: the word under the caret (or the
// selection) is selected and classified, and the main window's pop-up menu "mnuAddressBoxRC"
// pops up with only the entries that fit it. Boxes are QLineEdit, QTextEdit or QPlainTextEdit;
// a line break is "\n" (a "\r\n" is taken as one break too).
#include <QString>

class QMenu;
class QWidget;

namespace kv {

// The kinds GetCaretTokenKind tells apart.
inline constexpr int TokenNone = 0;      // no selection at the call (the word is now selected)
inline constexpr int TokenEmail = 1;     // IsValidEmailText
inline constexpr int TokenWeb = 2;       // IsValidWebText
inline constexpr int TokenMultiLine = 3; // the selection spans lines
inline constexpr int TokenDigits = 4;    // digits and blanks only
inline constexpr int TokenPhone = 5;     // a phone number not beginning with "+"
inline constexpr int TokenOther = 6;     // a phone number beginning with "+", and anything else

// With a selection: a final line break is taken off the selection; a selection that still
// spans lines gives TokenMultiLine, an empty one TokenNone, any other its class. Without a
// selection: selects the word around the caret between the nearest ";", "," or control
// character on either side, leading blanks skipped, and gives TokenNone.
int GetCaretTokenKind(QWidget* box);

// The box's selected text; empty for a widget that is no text box.
QString SelectedBoxText(QWidget* box);

// Builds the pop-up menu into owner (the main window): "mnuAddressBoxRC" with the entries
// "mnuAddressBoxRCcopy", "mnuAddressBoxRCStripped", "mnuAddressBoxRCSendMail",
// "mnuAddressBoxRCDialPhone" and "mnuAddressBoxRCwww", captioned from the main window's form
// texts, all but the first hidden. The owner connects the entries to its handlers and registers
// the menu as MainWindowServices().AddressBoxMenu.
QMenu* BuildAddressBoxMenu(QWidget* owner);

// Shows the entries that fit a word of the kind: "Send Mail..." for TokenEmail, "Open
// Website..." for TokenWeb, "Dial..." for TokenDigits, TokenPhone and TokenOther, "Copy (no
// spaces)" for TokenDigits and TokenOther when the word has a blank, "Copy" always.
void PrepareAddressBoxMenu(QMenu* menu, int kind, const QString& word);

// GetCaretTokenKind, then DialogResult = the selected text; when that is not empty, the
// registered menu is prepared for it and popped up (UiHooks().PopupMenu).
void ShowAddressBoxMenu(QWidget* box);

} // namespace kv
