#pragma once
// One view of the widgets that hold editable text (line edits, text edits, plain text edits, the
// edit part of combo boxes and spin boxes), for the code that types, copies, cuts and pastes into
// whichever of them has the focus.
#include <QString>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace kv {

struct TextBoxRef {
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    explicit operator bool() const { return line || rich || plain; }
};

// The text box of a control: the control itself, the edit part of an editable combo box, and
// with withSpinBoxes the edit part of a spin or date box. Empty for anything else.
TextBoxRef TextBoxOf(QWidget* control, bool withSpinBoxes);

bool IsReadOnly(const TextBoxRef& box);
// False for a masked line edit: its text must not leave it.
bool ShowsTextInClear(const TextBoxRef& box);
bool HasSelection(const TextBoxRef& box);
// The selected text, lines separated by "\n".
QString SelectedText(const TextBoxRef& box);
// Replaces the selection (or inserts at the caret) by text, as typing would.
void ReplaceSelection(const TextBoxRef& box, const QString& text);

// A key that types text: printable characters only, and no Ctrl, Alt or Meta held, except
// Ctrl+Alt together, which is how AltGr arrives on some systems.
bool TypesText(const QKeyEvent& key);

} // namespace kv
