/*
 * Keeps a line edit numeric by judging each edit after it has happened. Track records the text,
 * selection and caret; when textEdited fires, Edited compares that earlier state with the new text
 * to find what was put in, then accepts it, swaps a character or goes back through Restore.
 * fixing_ is set while this code rewrites the box itself, so the signals this sets off neither
 * disturb the snapshot nor count as edits. The changed callback runs last, once the snapshot
 * matches the box again.
 */
#include "calendar/view/RedoNumberBox.h"

#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <climits>
#include <optional>

namespace kv {
namespace {

// Takes ASCII digits alone, so digits of other scripts fail. An empty text passes, which is why
// Number and Edited deal with empty ones first.
bool AllDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The value of a text of digits; nothing when it has more digits than 18.
std::optional<qint64> DigitsValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

RedoNumberBox::RedoNumberBox(QLineEdit* box, bool limit, std::function<void()> changed)
    : QObject(box), box_(box), limit_(limit), changed_(std::move(changed))
{
    Track();
    box->installEventFilter(this);
    // The text signals of an edit come before its caret and selection signals, so that at
    // textEdited the snapshot still holds the state before the edit.
    connect(box, &QLineEdit::textEdited, this, [this] { Edited(); });
    // Text written by code (the edit's own textChanged comes after textEdited and changes
    // nothing more).
    connect(box, &QLineEdit::textChanged, this, [this] {
        if (!fixing_)
            Track();
    });
    connect(box, &QLineEdit::cursorPositionChanged, this, [this] {
        if (!fixing_)
            Track();
    });
    connect(box, &QLineEdit::selectionChanged, this, [this] {
        if (!fixing_)
            Track();
    });
}

// White space at the ends is ignored; any other character that is not a digit makes the whole text
// read as 0, so "-5" gives 0.
std::int32_t RedoNumberBox::Number() const
{
    const QString text = box_->text().trimmed();
    if (text.isEmpty() || !AllDigits(text))
        return 0;
    const auto value = DigitsValue(text);
    if (!value || *value > INT32_MAX)
        return INT32_MAX;
    return static_cast<std::int32_t>(*value);
}

void RedoNumberBox::SetNumber(std::int32_t value)
{
    const QString text = QString::number(value);
    if (box_->text() != text) {
        fixing_ = true;
        box_->setText(text);
        fixing_ = false;
    }
    Track();
}

void RedoNumberBox::Track()
{
    before_.Text = box_->text();
    before_.SelectionStart = box_->selectionStart();
    before_.SelectionLength = static_cast<int>(box_->selectedText().size());
    before_.Cursor = box_->cursorPosition();
}

void RedoNumberBox::Restore(const Snapshot& state)
{
    fixing_ = true;
    box_->setText(state.Text);
    // setText dropped the selection and moved the caret to the end, so one of them has to be set
    // again.
    if (state.SelectionStart >= 0 && state.SelectionLength > 0)
        box_->setSelection(state.SelectionStart, state.SelectionLength);
    else
        box_->setCursorPosition(state.Cursor);
    fixing_ = false;
    Track();
}

bool RedoNumberBox::OverLimit(const QString& text) const
{
    if (!limit_ || text.isEmpty())
        return false;
    const auto value = DigitsValue(text);
    // 255 passes and 256 does not; a number too long to convert counts as over the limit.
    return !value || *value > 255;
}

void RedoNumberBox::Edited()
{
    if (fixing_)
        return;
    // A copy, so that the state to go back to stays put even if Track runs while a message is
    // shown.
    const Snapshot before = before_;
    const QString now = box_->text();
    // The stretch the edit replaced: the selection, or the caret's place.
    int from = before.Cursor;
    int to = before.Cursor;
    if (before.SelectionStart >= 0 && before.SelectionLength > 0) {
        from = before.SelectionStart;
        to = before.SelectionStart + before.SelectionLength;
    }
    const QString head = before.Text.left(from);
    const QString tail = before.Text.mid(to);
    QString inserted;
    if (now.size() >= head.size() + tail.size() && now.startsWith(head) && now.endsWith(tail)) {
        // With "12" and the caret after the 1, typing 5 gives "152": head "1" and tail "2" leave
        // "5" as the inserted part.
        inserted = now.mid(head.size(), now.size() - head.size() - tail.size());
    } else {
        // Not an edit of the tracked stretch: find it from the texts themselves.
        qsizetype prefix = 0;
        while (prefix < now.size() && prefix < before.Text.size() &&
               now[prefix] == before.Text[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // The suffix may not reach into the prefix, or repeated digits would count twice: "11"
        // turned into "111" has prefix 2, suffix 0 and one inserted "1".
        while (suffix < now.size() - prefix && suffix < before.Text.size() - prefix &&
               now[now.size() - 1 - suffix] == before.Text[before.Text.size() - 1 - suffix])
            ++suffix;
        from = static_cast<int>(prefix);
        to = static_cast<int>(before.Text.size() - suffix);
        inserted = now.mid(prefix, now.size() - prefix - suffix);
    }
    const bool wholeReplaced = from == 0 && to == before.Text.size();

    // A pure deletion is accepted whatever number remains, without the limit check.
    if (inserted.isEmpty()) {
        Track();
        changed_();
        return;
    }
    QString result = now;
    if (inserted.size() == 1) {
        QChar key = inserted.front();
        if (!AllDigits(QString(key))) {
            ShowOkMessage(GetMessageText(NotANumberMessage));
            key = QLatin1Char('1');
        }
        if (key == QLatin1Char('0') && wholeReplaced)
            key = QLatin1Char('1');
        // An x typed after "12" gives "121"; after "26" it gives "261", which the limit, when on,
        // then turns away with a second message.
        result = before.Text.left(from) + key + before.Text.mid(to);
    } else if (!AllDigits(inserted)) {
        ShowOkMessage(GetMessageText(NotANumberMessage));
        Restore(before);
        return;
    }
    if (OverLimit(result)) {
        ShowOkMessage(GetMessageText(OutOfRangeMessage));
        Restore(before);
        return;
    }
    if (result != now) {
        fixing_ = true;
        box_->setText(result);
        // Only the single-character case can make result differ from now, so the caret belongs one
        // place after from, not at the end where setText left it.
        box_->setCursorPosition(from + 1);
        fixing_ = false;
    }
    Track();
    changed_();
}

bool RedoNumberBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Backspace is a typed key like any other that is not a digit.
        if (key->key() == Qt::Key_Backspace && !box_->isReadOnly() &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ShowOkMessage(GetMessageText(NotANumberMessage));
            // insert replaces any selection and raises textEdited, so the 1 goes through Edited
            // and its limit check. Returning true then keeps the box from deleting as well.
            box_->insert(QStringLiteral("1"));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv
