/*
 * Gives line edits, rich and plain text edits and the edit parts of combo and spin boxes one
 * common set of operations. TextBoxOf turns a control into a reference with at most one pointer
 * set, and the other box functions branch on that pointer. The reference owns nothing and must not
 * be used after its control is gone. TypesText stands apart and judges a key event alone.
 */
#include "shell/services/TextBoxAccess.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace kv {

TextBoxRef TextBoxOf(QWidget* control, bool withSpinBoxes)
{
    TextBoxRef box;
    if (!control)
        return box;
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        // A spin box's own edit part gets the focus events of its spin box.
        if (!withSpinBoxes && qobject_cast<QAbstractSpinBox*>(line->parentWidget()))
            return box;
        box.line = line;
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        box.rich = rich;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        box.plain = plain;
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A drop-down that cannot be typed in leaves the reference empty.
        box.line = combo->isEditable() ? combo->lineEdit() : nullptr;
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control); spin && withSpinBoxes) {
        // QAbstractSpinBox keeps its lineEdit() protected, so the edit part is looked up as a
        // direct child.
        box.line = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return box;
}

bool IsReadOnly(const TextBoxRef& box)
{
    if (box.line)
        return box.line->isReadOnly();
    if (box.rich)
        return box.rich->isReadOnly();
    if (box.plain)
        return box.plain->isReadOnly();
    // An empty reference counts as read-only, so a caller that checks this first will not try to
    // write.
    return true;
}

bool ShowsTextInClear(const TextBoxRef& box)
{
    // Only line edits can mask their text; every echo mode but Normal counts as masked.
    return !box.line || box.line->echoMode() == QLineEdit::Normal;
}

bool HasSelection(const TextBoxRef& box)
{
    if (box.line)
        return box.line->hasSelectedText();
    if (box.rich)
        return box.rich->textCursor().hasSelection();
    if (box.plain)
        return box.plain->textCursor().hasSelection();
    return false;
}

QString SelectedText(const TextBoxRef& box)
{
    if (box.line)
        return box.line->selectedText();
    // The cursor's own selectedText() separates paragraphs with U+2029; going through the fragment
    // gives "\n" instead.
    if (box.rich)
        return box.rich->textCursor().selection().toPlainText();
    if (box.plain)
        return box.plain->textCursor().selection().toPlainText();
    return QString();
}

// Read-only boxes are changed as well, so a caller that must respect that has to ask IsReadOnly
// first.
void ReplaceSelection(const TextBoxRef& box, const QString& text)
{
    if (box.line) {
        box.line->insert(text);
    } else if (box.rich) {
        // textCursor() returns a copy; setting it back leaves the caret behind the inserted text
        // with nothing selected.
        QTextCursor cursor = box.rich->textCursor();
        cursor.insertText(text);
        box.rich->setTextCursor(cursor);
    } else if (box.plain) {
        QTextCursor cursor = box.plain->textCursor();
        cursor.insertText(text);
        box.plain->setTextCursor(cursor);
    }
}

bool TypesText(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Enter, Tab and Backspace carry control characters as their text and are turned away
        // here.
        if (!c.isPrint())
            return false;
    }
    // Shift is left out of the mask, so capitals count as typing.
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return !held || held == (Qt::ControlModifier | Qt::AltModifier);
}

} // namespace kv
