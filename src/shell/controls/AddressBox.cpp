/*
 * Handles the right click in a text box: finds the word or selection, classifies it, stores it as
 * DialogResult and pops up a menu with the fitting entries. ReadBox and SelectInBox hide the
 * differences between the three box types, so the rest works with plain text, a start and a
 * length. GetCaretTokenKind may change the box's selection, so the selected text has to be read
 * after it. The menu is built once and its entries are shown or hidden for each click.
 */
#include "shell/controls/AddressBox.h"

#include "shell/services/AddressText.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/UiHooks.h"
#include "texts/FormTexts.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <optional>

namespace kv {
namespace {

struct BoxText {
    QString text;
    int start = 0;  // selection start, or the caret when nothing is selected
    int length = 0; // selection length
};

// Gives nothing for a widget of another type, which callers take as "no text box". Start and
// length count UTF-16 units, as QString does, so they can index the text directly.
std::optional<BoxText> ReadBox(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        const bool selected = line->hasSelectedText();
        return BoxText{line->text(), selected ? line->selectionStart() : line->cursorPosition(),
                       selected ? static_cast<int>(line->selectedText().size()) : 0};
    }
    QTextCursor cursor;
    QString text;
    if (auto* edit = qobject_cast<QTextEdit*>(box)) {
        cursor = edit->textCursor();
        text = edit->toPlainText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        cursor = plain->textCursor();
        text = plain->toPlainText();
    } else {
        return std::nullopt;
    }
    const int start = cursor.selectionStart();
    return BoxText{text, start, cursor.selectionEnd() - start};
}

void SelectInBox(QWidget* box, int start, int length)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setSelection(start, length);
        return;
    }
    // textCursor() returns a copy, so moving it changes nothing on screen until setTextCursor
    // hands it back. The anchor stays at the start and the caret ends up behind the last
    // character.
    auto select = [&](QTextCursor cursor) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        return cursor;
    };
    if (auto* edit = qobject_cast<QTextEdit*>(box))
        edit->setTextCursor(select(edit->textCursor()));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->setTextCursor(select(plain->textCursor()));
}

// A blank is no stop, so a number or name written with blanks stays one word.
bool IsWordStop(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char(',') || c.unicode() < 32;
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

// The order decides: a word that passes several checks gets the kind of the first. Each check
// starts from a fresh copy, so a change one makes to its argument cannot reach the next.
int Classify(const QString& word)
{
    QString test = word;
    if (IsValidEmailText(test))
        return TokenEmail;
    test = word;
    if (IsValidWebText(test))
        return TokenWeb;
    test = word;
    if (IsAlphaNumText(test))
        return TokenDigits;
    test = word;
    if (IsValidPhoneText(test))
        return test.startsWith(QLatin1Char('+')) ? TokenOther : TokenPhone;
    return TokenOther;
}

// Finds the entry by object name among the menu's children; a name that is not there is passed
// over.
void SetEntryVisible(QMenu* menu, const char* name, bool visible)
{
    if (auto* action = menu->findChild<QAction*>(QLatin1String(name)))
        action->setVisible(visible);
}

} // namespace

int GetCaretTokenKind(QWidget* box)
{
    const auto state = ReadBox(box);
    if (!state)
        return TokenNone;
    const QString& text = state->text;

    if (state->length > 0) {
        int length = state->length;
        QString selection = text.mid(state->start, length);
        // One break is taken off, no more: "ab\r\n" shrinks from 4 to 2, while "ab\n\n" keeps a
        // break and counts as several lines. A selection of a single break ends up empty.
        if (selection.endsWith(QLatin1String("\r\n")))
            length -= 2;
        else if (!selection.isEmpty() && IsLineBreak(selection.back()))
            length -= 1;
        if (length != state->length) {
            // The box is reselected too, so that SelectedBoxText later returns the same text that
            // is classified here.
            SelectInBox(box, state->start, length);
            selection.truncate(length);
        }
        for (const QChar c : selection) {
            if (IsLineBreak(c))
                return TokenMultiLine;
        }
        if (selection.isEmpty())
            return TokenNone;
        return Classify(selection);
    }

    // In "ab; cd ef, g" with the caret at 5, start moves back to 3 and end forward to 9. Skipping
    // the blank puts start at 4, so "cd ef" is selected. Blanks at the end of a word stay.
    const int caret = std::clamp(state->start, 0, static_cast<int>(text.size()));
    int start = caret;
    while (start > 0 && !IsWordStop(text[start - 1]))
        --start;
    int end = caret;
    while (end < text.size() && !IsWordStop(text[end]))
        ++end;
    while (start < end && text[start] == QLatin1Char(' '))
        ++start;
    SelectInBox(box, start, end - start);
    // The word is selected but not classified; a further call finds it as a selection and does
    // classify it.
    return TokenNone;
}

QString SelectedBoxText(QWidget* box)
{
    const auto state = ReadBox(box);
    if (!state)
        return QString();
    return state->text.mid(state->start, state->length);
}

// The owner deletes the menu, and the menu its entries. The entries must stay children of the menu
// under these object names, because SetEntryVisible looks them up that way. A caption missing from
// the form texts is replaced by the entry's name.
QMenu* BuildAddressBoxMenu(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("mnuAddressBoxRC"));
    const char* const names[] = {"mnuAddressBoxRCcopy", "mnuAddressBoxRCStripped",
                                 "mnuAddressBoxRCSendMail", "mnuAddressBoxRCDialPhone",
                                 "mnuAddressBoxRCwww"};
    for (const char* name : names) {
        auto* action = new QAction(menu);
        action->setObjectName(QLatin1String(name));
        action->setText(FormCaption("frmMDI", name).value_or(QLatin1String(name)));
        // Compares pointers, not characters; this works because name is taken from the same array.
        action->setVisible(name == names[0]);
        menu->addAction(action);
    }
    return menu;
}

void PrepareAddressBoxMenu(QMenu* menu, int kind, const QString& word)
{
    if (!menu)
        return;
    const bool hasBlank = word.contains(QLatin1Char(' '));
    // TokenNone and TokenMultiLine fit none of the conditions and leave just the copy entry. A
    // TokenDigits word "12 34" gets copy, dial and the copy without blanks.
    const bool dial = kind == TokenDigits || kind == TokenPhone || kind == TokenOther;
    SetEntryVisible(menu, "mnuAddressBoxRCSendMail", kind == TokenEmail);
    SetEntryVisible(menu, "mnuAddressBoxRCwww", kind == TokenWeb);
    SetEntryVisible(menu, "mnuAddressBoxRCDialPhone", dial);
    SetEntryVisible(menu, "mnuAddressBoxRCStripped",
                    hasBlank && (kind == TokenDigits || kind == TokenOther));
    SetEntryVisible(menu, "mnuAddressBoxRCcopy", true);
}

void ShowAddressBoxMenu(QWidget* box)
{
    const int kind = GetCaretTokenKind(box);
    const QString selected = SelectedBoxText(box);
    // Set even when the text is empty, so a result from an earlier click does not linger, and
    // before the menu opens, since the default hook returns only after it has closed.
    DialogState().DialogResult = selected;
    if (selected.isEmpty())
        return;
    QMenu* menu = MainWindowServices().AddressBoxMenu;
    if (!menu)
        return;
    PrepareAddressBoxMenu(menu, kind, selected);
    if (UiHooks().PopupMenu)
        UiHooks().PopupMenu(menu);
}

} // namespace kv
