/*
 * Does the window work that forms share, with or without a main window: each call into it goes
 * through a slot that is first tested for being filled. Typed dates and amounts are offered to the
 * locale's reading first, and the code here deals with what that refuses. Status texts share one
 * panel record, so that a passing notice can cover the standing comment and a timer can bring it
 * back. SetBusy sets an empty comment, which also ends such a notice.
 */
#include "shell/services/FormHelpers.h"

#include "platform/DateTime.h"
#include "shell/services/DialogState.h"
#include "shell/services/LocaleParsing.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/ShellState.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <array>

namespace kv {
namespace {

// Whether the wait cursor is ours on the application's cursor stack.
bool busyCursorShown = false;

// Must run from January to December: ParseDateText takes the entry at month - 1.
const std::array<QString, 12> kEnglishMonths = {
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
    QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
    QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
    QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};

// The field must not be null. A widget of another kind answers through its "text" property;
// without one the result is empty, which CheckDateField accepts.
QString FieldText(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        return edit->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return plain->toPlainText();
    return field->property("text").toString();
}

// A whole number written with digits only, after an optional sign.
std::optional<int> WholeNumber(const QString& text)
{
    // The flag tells a typed 0 from a failure: an empty text, other characters or a number too
    // large for an int all give nothing.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// The date of year, month and day as the system builds it: days beyond the month's end run on
// into the following months, day 0 and below run back; years below 100 follow the window.
std::optional<QDate> BuildDate(int year, int month, int day)
{
    if (year < 0 || year > 9999)
        return std::nullopt;
    if (year < 100)
        year = TwoDigitYear(year);
    // Counting from the first of the month lets the day overrun: February 31, 2004 is February 1
    // plus 30 days, so March 2. Day 0 of March 2004 is February 29.
    const QDate date = QDate(year, month, 1).addDays(static_cast<qint64>(day) - 1);
    // Checked again after the addition, since the days can carry the date out of the range:
    // December 32, 9999 is refused here.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    return date;
}

} // namespace

void ApplyFormFont(QWidget* form)
{
    if (!form)
        return;
    // findChildren goes down through all levels but leaves out the form itself, so the form is
    // added.
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.prepend(form);
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        if (font.family().compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) != 0)
            continue;
        // The family is changed on a copy of the widget's font, so size and weight stay.
        font.setFamily(QStringLiteral("Tahoma"));
        widget->setFont(font);
    }
}

void SetBusy(QWidget* form, bool busy)
{
    ShellState().IdleResetFlag = busy;
    // The flag keeps the cursor stack balanced: two busy calls in a row push one wait cursor, and
    // one call with false takes it off. Busy states therefore do not nest; the first call with
    // false ends them.
    if (busy && !busyCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyCursorShown = true;
    } else if (!busy && busyCursorShown) {
        QApplication::restoreOverrideCursor();
        busyCursorShown = false;
    }
    if (QWidget* main = MainWindowServices().MainWindow)
        main->setEnabled(!busy);
    if (form)
        form->setEnabled(!busy);
    SetStatusComment(QString());
}

void PaintShownWindows()
{
    // repaint draws before it returns, where update would wait for the event loop.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
}

void ShowTextEditorAt(QWidget* control, bool withSubject, double dLeft, double dTop)
{
    auto& services = MainWindowServices();
    if (!control || (services.TextEditorShown && services.TextEditorShown()))
        return;
    // The control's position is in pixels and the offsets are in twips, so the sum is made in
    // twips and turned back into pixels for the editor.
    const double leftTwips = PixelsToTwipsX(control->x(), control) + dLeft;
    const double topTwips = PixelsToTwipsY(control->y(), control) + dTop - (withSubject ? 360 : 0);
    auto& dialog = DialogState();
    // Set before the editor is shown: it runs modally, so a value set after the call would come
    // too late.
    dialog.TextEditorTarget = control;
    if (!withSubject)
        dialog.TextEditorSubject.clear();
    if (services.ShowTextEditor)
        services.ShowTextEditor(
            QPoint(TwipsToPixelsX(leftTwips, control), TwipsToPixelsY(topTwips, control)),
            withSubject);
}

void ShowComboDropDown(QComboBox* combo, bool open)
{
    if (!combo)
        return;
    if (open)
        combo->showPopup();
    else
        combo->hidePopup();
}

int CheckDateField(QWidget* field)
{
    if (!field || qobject_cast<QDateTimeEdit*>(field))
        return 0;
    const QString text = FieldText(field);
    // A text of blanks alone is not empty here and denotes no date, so it is refused.
    if (text.isEmpty() || SystemDateFromText(text))
        return 0;
    // The field is refused with -1 even when no message hook is set.
    if (UiHooks().ShowMessage)
        UiHooks().ShowMessage(GetMessageText(49));
    return -1;
}

QString FormatAmount(const QVariant& value)
{
    // What is not numeric counts as 0, so "abc" gives the same text as an amount of zero.
    double number = NumericValue(value).value_or(0.0);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(number, 'f', 2);
    // A negative amount that rounds to nothing is shown as plain zero.
    if (number < 0 && locale.toDouble(text) == 0.0)
        text = locale.toString(0.0, 'f', 2);
    return text;
}

std::optional<QDateTime> ParseDateText(QString& text)
{
    // The text is left untouched when the system can read it; the month names are tried only after
    // that.
    if (auto date = SystemDateFromText(text))
        return date;

    const QLocale locale;
    for (int month = 1; month <= 12; ++month) {
        const QString own = locale.monthName(month, QLocale::LongFormat);
        if (own.isEmpty() || !text.startsWith(own, Qt::CaseInsensitive))
            continue;
        // This changes the caller's text, and it stays changed even if no date comes out. Under a
        // German locale "März 5, 2004" becomes "March 5, 2004", which the loop below can read.
        text.replace(own, kEnglishMonths[month - 1], Qt::CaseInsensitive);
        break;
    }

    for (int month = 1; month <= 12; ++month) {
        const QString& english = kEnglishMonths[month - 1];
        if (!text.startsWith(english, Qt::CaseInsensitive))
            continue;
        QString rest = text;
        rest.remove(english, Qt::CaseInsensitive);
        // Blanks go first, so "March 5, 2004" leaves "5,2004", and the parts around the comma are
        // the day 5 and the year 2004.
        rest.remove(QLatin1Char(' '));
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            return std::nullopt;
        const auto day = WholeNumber(rest.left(comma));
        const auto year = WholeNumber(rest.mid(comma + 1));
        if (!day || !year)
            return std::nullopt;
        // BuildDate lets days run over, so "March 32, 2004" comes out as April 1, 2004, and a year
        // typed as 04 means 2004.
        const auto date = BuildDate(*year, month, *day);
        if (!date)
            return std::nullopt;
        return MakeDateTime(*date);
    }
    return std::nullopt;
}

QString StripNonNumeric(const QString& text)
{
    // "1e3" is a number to the locale, but it is cleaned all the same and becomes "13", because
    // the letter is not among the characters kept.
    if (SystemNumberFromText(text) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return text;
    const QChar separator = DialogState().DecimalSeparatorChar;
    const QString group = QLocale().groupSeparator();
    const bool blankGroups = !group.isEmpty() && group.front().isSpace();
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // The locale's own digits are digits too (٣ in ar_EG, ৩ in bn_BD).
        if (c.isDigit() || c == separator || c == QLatin1Char('.') || c == QLatin1Char(',') ||
            group.contains(c) || (blankGroups && c == QLatin1Char(' ')))
            kept.append(c);
    }
    return kept;
}

void NormalizeAmountBox(QLineEdit* box)
{
    if (!box)
        return;
    // A text that is already a number is left as it stands, caret and selection included, so
    // that Home, Ctrl+A and a selection made by Tab keep working.
    const QString kept = StripNonNumeric(box->text());
    // Cleaning a cleaned text changes nothing, so a change handler that calls this again after
    // setText ends here.
    if (kept == box->text())
        return;
    box->setText(kept);
    box->deselect();
    box->setCursorPosition(static_cast<int>(box->text().size()));
}

namespace {

// The standing comment is kept apart from the remark, whose own text is not stored: the timer
// needs only what to put back.
struct StatusPanel {
    QString standing;    // the comment set last
    bool remark = false; // a passing remark covers it
};

StatusPanel& Panel()
{
    static StatusPanel panel;
    return panel;
}

// Without a main window nothing is written, but the callers have already updated the panel record.
void WriteStatusComment(const QString& text)
{
    if (MainWindowServices().StatusComment)
        MainWindowServices().StatusComment(text);
}

} // namespace

void SetStatusComment(const QString& text)
{
    Panel().standing = text;
    // A timer still running from an earlier notice is not stopped; with this flag down its timeout
    // does nothing, so the new comment stays.
    Panel().remark = false;
    WriteStatusComment(text);
}

QTimer* StatusNoticeTimer()
{
    // The timer belongs to the application object and is deleted with it. The QPointer then turns
    // null, and the next call makes a new timer instead of using a dead one.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setObjectName(QStringLiteral("timerStatusNotice"));
        timer->setSingleShot(true);
        timer->setInterval(StatusNoticeMilliseconds);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (!Panel().remark)
                return;
            Panel().remark = false;
            WriteStatusComment(Panel().standing);
        });
    }
    return timer;
}

void ShowStatusNotice(const QString& text)
{
    // The standing comment is left alone, so a second notice cannot replace the text that returns
    // at the end.
    Panel().remark = true;
    WriteStatusComment(text);
    // Starting a running timer restarts it, so a second remark gets the full interval.
    StatusNoticeTimer()->start();
}

} // namespace kv
