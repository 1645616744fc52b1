#include "shell/controls/WholeDateEdit.h"

#include "records/TypedDates.h"
#include "shell/controls/InputNote.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace kv {

WholeDateEdit::WholeDateEdit(QWidget* parent) : QDateEdit(parent)
{
    // A date counts once it is whole, not at every key.
    setKeyboardTracking(false);
    // A date picked from the pop-up or set by code replaces what was typed.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        typing_ = false;
        HideInputNote(this);
    });
}

QDate WholeDateEdit::ParseWholeDate(const QString& text)
{
    return DateFromTypedText(text);
}

void WholeDateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable =
        !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!typing_) {
        if (!printable || isReadOnly()) {
            QDateEdit::keyPressEvent(event);
            return;
        }
        typing_ = true;
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->clear();
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // A text the box cannot read stays as typed: no step from the date before, and no
        // default button of the dialog for a date that was not taken.
        if (TakeTyped())
            QDateEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    case Qt::Key_Escape:
        typing_ = false;
        HideInputNote(this);
        ShowDate();
        // Esc still closes the dialog.
        event->ignore();
        return;
    default:
        break;
    }
    // The text is the user's until it is taken: the box's own part-by-part editing must not
    // see it (it would move the caret to the part under it and reinterpret each key). The edit
    // part gets the key directly, not through the application: a key it leaves unused (a bare
    // Shift) would otherwise travel back up to this box and round again without end.
    const QSignalBlocker quiet(lineEdit());
    static_cast<QObject*>(lineEdit())->event(event);
}

void WholeDateEdit::focusOutEvent(QFocusEvent* event)
{
    const bool taken = TakeTyped();
    const QString kept = lineEdit()->text();
    QDateEdit::focusOutEvent(event);
    // The plain box shows its date again on leaving; a text it could not read stays.
    if (!taken)
        ShowText(kept);
}

void WholeDateEdit::focusInEvent(QFocusEvent* event)
{
    const QString kept = lineEdit()->text();
    QDateEdit::focusInEvent(event);
    if (typing_) {
        ShowText(kept);
        lineEdit()->selectAll();
    }
}

void WholeDateEdit::showEvent(QShowEvent* event)
{
    const QString kept = lineEdit()->text();
    QDateEdit::showEvent(event);
    if (typing_)
        ShowText(kept);
}

bool WholeDateEdit::focusNextPrevChild(bool next)
{
    // Tab leaves the box, as it leaves every other field; the plain box would step to its next
    // part and keep the focus, so that the text typed next replaced the date.
    TakeTyped();
    return QWidget::focusNextPrevChild(next);
}

QValidator::State WholeDateEdit::validate(QString& input, int& pos) const
{
    if (typing_)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

bool WholeDateEdit::TakeTyped()
{
    if (!typing_)
        return true;
    const QString text = lineEdit()->text();
    QDate typed = ParseWholeDate(text);
    if (typed.isValid() && clamped_)
        typed = std::clamp(typed, minimumDate(), maximumDate());
    if (!typed.isValid() || typed < minimumDate() || typed > maximumDate()) {
        ShowInputNote(this, RefusalNote());
        return false;
    }
    typing_ = false;
    HideInputNote(this);
    setDate(typed);
    ShowDate();
    return true;
}

QString WholeDateEdit::RefusalNote() const
{
    if (!typing_)
        return QString();
    const QString text = lineEdit()->text();
    const QDate typed = ParseWholeDate(text);
    if (typed.isValid()) {
        const QLocale locale;
        return QStringLiteral("Cannot take \u201c%1\u201d: the box takes dates from %2 to %3.")
            .arg(text.trimmed(), locale.toString(minimumDate(), displayFormat()),
                 locale.toString(maximumDate(), displayFormat()));
    }
    return RefusedTextNote(text, QStringLiteral("a date"), DateFormHint(date(), displayFormat()));
}

bool WholeDateEdit::TakeTypedIn(QWidget* form, QString* note)
{
    if (!form)
        return true;
    QList<QDateEdit*> boxes = form->findChildren<QDateEdit*>();
    if (auto* self = qobject_cast<QDateEdit*>(form))
        boxes.prepend(self);
    bool allTaken = true;
    for (QDateEdit* box : boxes) {
        auto* whole = dynamic_cast<WholeDateEdit*>(box);
        if (whole && !whole->TakeTyped() && allTaken) {
            allTaken = false;
            if (note)
                *note = whole->RefusalNote();
            whole->setFocus();
        }
    }
    return allTaken;
}

void WholeDateEdit::ShowText(const QString& text)
{
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(text);
}

void WholeDateEdit::ShowDate()
{
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(textFromDateTime(dateTime()));
    lineEdit()->selectAll();
}

QSize WholeDateEdit::sizeHint() const
{
    QSize hint = QDateEdit::sizeHint();
    hint.setWidth(std::max(hint.width(), WidthForDates()));
    return hint;
}

QSize WholeDateEdit::minimumSizeHint() const
{
    QSize hint = QDateEdit::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), WidthForDates()));
    return hint;
}

int WholeDateEdit::WidthForDates() const
{
    // Two-digit days and months, and every name of a month or weekday the format writes out.
    const QString format = displayFormat();
    QStringList samples = {text(), locale().toString(QDate(2000, 12, 28), format)};
    if (format.contains(QLatin1String("MMM")))
        for (int month = 1; month <= 12; ++month)
            samples << locale().toString(QDate(2000, month, 28), format);
    if (format.contains(QLatin1String("ddd")))
        for (int day = 0; day < 7; ++day)
            samples << locale().toString(QDate(2000, 12, 18).addDays(day), format);
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& sample : samples)
        widest = std::max(widest, metrics.horizontalAdvance(sample));
    // What the style leaves of a box for its text: its frame, arrows and margins.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const int probe = 400;
    option.rect = QRect(0, 0, probe, QDateEdit::sizeHint().height());
    const QRect field =
        style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    // The text box inside keeps a margin of 2 pixels on each side, the caret 2 more, and the
    // pop-up's drop-down a pixel or two of its own beside what the style says of its field.
    return widest + 8 + probe - field.width();
}

} // namespace kv
