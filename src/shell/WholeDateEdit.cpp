#include "shell/WholeDateEdit.h"

#include "storage/SystemCalendar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStringList>

namespace kv {
namespace {

void AddFormatOnce(QStringList& formats, const QString& format)
{
    if (!format.isEmpty() && !formats.contains(format))
        formats << format;
}

// The forms a date may be typed in: the locale's short and long forms, each also without its
// weekday, with the short or the full month name, with one-digit days and months and with a
// four-digit year where the form has two.
QStringList TypedDateFormats()
{
    const QLocale locale;
    QStringList bases;
    for (const QString& format :
         {SystemCalendar().ShortDateFormat(), SystemCalendar().LongDateFormat(),
          locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat),
          locale.dateFormat(QLocale::NarrowFormat)})
        AddFormatOnce(bases, format);

    static const QRegularExpression leadingWeekday(QStringLiteral("^d{3,4}[,.]?\\s*"));
    static const QRegularExpression innerWeekday(QStringLiteral("[,.]?\\s*d{3,4}(?!d)"));
    QStringList formats;
    for (const QString& base : bases) {
        QStringList forms{base};
        QString withoutWeekday = base;
        withoutWeekday.remove(leadingWeekday).remove(innerWeekday);
        AddFormatOnce(forms, withoutWeekday.trimmed());
        QStringList months;
        for (const QString& form : forms) {
            AddFormatOnce(months, form);
            QString shortMonth = form;
            shortMonth.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
            AddFormatOnce(months, shortMonth);
            if (!form.contains(QStringLiteral("MMMM"))) {
                QString fullMonth = form;
                fullMonth.replace(QStringLiteral("MMM"), QStringLiteral("MMMM"));
                AddFormatOnce(months, fullMonth);
            }
        }
        for (const QString& form : months) {
            // A form with a two-digit year is tried after its four-digit one.
            if (!form.contains(QStringLiteral("yyyy")) && form.contains(QStringLiteral("yy"))) {
                QString fourDigits = form;
                AddFormatOnce(formats,
                              fourDigits.replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
            }
            AddFormatOnce(formats, form);
        }
    }
    // One-digit days and months in the numeric forms.
    const QStringList numeric = formats;
    for (QString form : numeric) {
        static const QRegularExpression twoDigitDay(QStringLiteral("(?<!d)dd(?!d)"));
        static const QRegularExpression twoDigitMonth(QStringLiteral("(?<!M)MM(?!M)"));
        AddFormatOnce(formats, form.replace(twoDigitDay, QStringLiteral("d"))
                                   .replace(twoDigitMonth, QStringLiteral("M")));
    }
    return formats;
}

} // namespace

WholeDateEdit::WholeDateEdit(QWidget* parent) : QDateEdit(parent)
{
    // A date counts once it is whole, not at every key.
    setKeyboardTracking(false);
    // A date picked from the pop-up or set by code replaces what was typed.
    connect(this, &QDateEdit::dateChanged, this, [this] { typing_ = false; });
}

QDate WholeDateEdit::ParseWholeDate(const QString& text)
{
    const QString typed = text.simplified();
    if (typed.isEmpty())
        return {};
    const QLocale locale;
    for (const QString& format : TypedDateFormats()) {
        QDate date = locale.toDate(typed, format);
        if (!date.isValid())
            continue;
        if (!format.contains(QStringLiteral("yyyy")) && format.contains(QStringLiteral("yy")) &&
            date.year() < 1950)
            date = date.addYears(100);
        return date;
    }
    return {};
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
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        TakeTyped();
        QDateEdit::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        typing_ = false;
        ShowDate();
        // Esc still closes the dialog.
        event->ignore();
        return;
    default:
        break;
    }
    // The text is the user's until it is taken: the box's own part-by-part editing must not
    // see it (it would move the caret to the part under it and reinterpret each key).
    const QSignalBlocker quiet(lineEdit());
    QApplication::sendEvent(lineEdit(), event);
}

void WholeDateEdit::focusOutEvent(QFocusEvent* event)
{
    if (typing_)
        TakeTyped();
    QDateEdit::focusOutEvent(event);
}

bool WholeDateEdit::focusNextPrevChild(bool next)
{
    if (!typing_)
        return QDateEdit::focusNextPrevChild(next);
    TakeTyped();
    return QWidget::focusNextPrevChild(next);
}

QValidator::State WholeDateEdit::validate(QString& input, int& pos) const
{
    if (typing_)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void WholeDateEdit::TakeTyped()
{
    typing_ = false;
    const QDate typed = ParseWholeDate(lineEdit()->text());
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate())
        setDate(typed);
    ShowDate();
}

void WholeDateEdit::ShowDate()
{
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(textFromDateTime(dateTime()));
    lineEdit()->selectAll();
}

} // namespace kv
