#include "shell/WholeDateEdit.h"

#include "storage/SystemCalendar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <array>

namespace kv {
namespace {

enum class Part { Day, Month, Year };

// The order of day, month and year in the locale's short date form: 26/02/2027, 2/26/27 or
// 2027. 02. 26.
std::array<Part, 3> LocaleOrder()
{
    const QString format = SystemCalendar().ShortDateFormat();
    std::array<std::pair<qsizetype, Part>, 3> found{
        {{format.indexOf(QLatin1Char('d')), Part::Day},
         {format.indexOf(QLatin1Char('M')), Part::Month},
         {format.indexOf(QLatin1Char('y')), Part::Year}}};
    for (auto& [position, part] : found) {
        if (position < 0)
            return {Part::Day, Part::Month, Part::Year};
    }
    std::sort(found.begin(), found.end());
    return {found[0].second, found[1].second, found[2].second};
}

QString Folded(QString word)
{
    word.remove(QLatin1Char('.'));
    return word.toCaseFolded();
}

// The words a date may hold besides its month: the weekday names and the fixed words of the
// locale's long form (such as "de" in "26 de febrero de 2027").
QStringList IgnoredWords(const QLocale& locale, const QLocale& english)
{
    QStringList words;
    for (const QLocale& names : {locale, english}) {
        for (int day = 1; day <= 7; ++day) {
            for (const auto kind : {QLocale::LongFormat, QLocale::ShortFormat}) {
                words << Folded(names.dayName(day, kind));
                words << Folded(names.standaloneDayName(day, kind));
            }
        }
    }
    static const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
    for (const QString& format :
         {locale.dateFormat(QLocale::LongFormat), SystemCalendar().LongDateFormat()}) {
        for (const QRegularExpressionMatch& literal : quoted.globalMatch(format))
            for (const QString& word :
                 literal.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                words << Folded(word);
    }
    return words;
}

// The month a word names, in the locale's language or in English, by its full or short name or
// (with beginnings) by a beginning of a name of three letters or more that fits one month only;
// 0 for none.
int MonthOfWord(const QString& word, const QLocale& locale, const QLocale& english,
                bool withBeginnings)
{
    const QString typed = Folded(word);
    if (typed.isEmpty())
        return 0;
    int byBeginning = 0;
    int beginnings = 0;
    for (int month = 1; month <= 12; ++month) {
        bool begins = false;
        for (const QLocale& names : {locale, english}) {
            for (const QString& name : {names.monthName(month, QLocale::LongFormat),
                                        names.monthName(month, QLocale::ShortFormat),
                                        names.standaloneMonthName(month, QLocale::LongFormat),
                                        names.standaloneMonthName(month, QLocale::ShortFormat)}) {
                const QString folded = Folded(name);
                if (folded == typed)
                    return month;
                if (withBeginnings && typed.size() >= 3 && folded.startsWith(typed))
                    begins = true;
            }
        }
        if (begins) {
            byBeginning = month;
            ++beginnings;
        }
    }
    return beginnings == 1 ? byBeginning : 0;
}

// A year as typed: two digits or fewer mean 1950 to 2049.
int FullYear(const QString& digits)
{
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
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
    const QLocale locale;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The text in numbers and words; everything else (blanks, dots, commas, slashes, dashes)
    // only separates them.
    QStringList numbers;
    QStringList words;
    QString token;
    bool inNumber = false;
    const auto endToken = [&] {
        if (!token.isEmpty())
            (inNumber ? numbers : words) << token;
        token.clear();
    };
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digit || c.isLetter()) {
            if (!token.isEmpty() && digit != inNumber)
                endToken();
            inNumber = digit;
            token += c;
        } else {
            endToken();
        }
    }
    endToken();

    int month = 0;
    if (!words.isEmpty()) {
        const QStringList ignored = IgnoredWords(locale, english);
        for (const QString& word : words) {
            // A month's own name wins over a weekday's that is spelt the same ("mar." is
            // Tuesday and "mars" March in French); a mere beginning does not.
            int named = MonthOfWord(word, locale, english, false);
            if (named == 0 && ignored.contains(Folded(word)))
                continue;
            if (named == 0)
                named = MonthOfWord(word, locale, english, true);
            if (named == 0 || month != 0)
                return {};
            month = named;
        }
    }
    for (const QString& number : numbers) {
        if (number.size() > 4)
            return {};
    }

    std::array<Part, 3> order = LocaleOrder();
    int day = 0;
    int year = 0;
    if (month != 0) {
        // A named month leaves the day and the year: the one of three or four digits is the
        // year, else they stand in the locale's order.
        if (numbers.size() != 2)
            return {};
        const auto dayFirst = std::find(order.begin(), order.end(), Part::Day) <
                              std::find(order.begin(), order.end(), Part::Year);
        int dayAt = dayFirst ? 0 : 1;
        if (numbers[0].size() > 2)
            dayAt = 1;
        else if (numbers[1].size() > 2)
            dayAt = 0;
        day = numbers[dayAt].toInt();
        year = FullYear(numbers[1 - dayAt]);
    } else {
        if (numbers.size() != 3)
            return {};
        // A four-digit first number is a year whatever the locale's order: 2027-02-26.
        if (numbers[0].size() > 2)
            order = {Part::Year, Part::Month, Part::Day};
        for (std::size_t i = 0; i < order.size(); ++i) {
            const QString& number = numbers[static_cast<qsizetype>(i)];
            switch (order[i]) {
            case Part::Day:
                day = number.toInt();
                break;
            case Part::Month:
                month = number.toInt();
                break;
            case Part::Year:
                year = FullYear(number);
                break;
            }
        }
    }
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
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
    // see it (it would move the caret to the part under it and reinterpret each key). The edit
    // part gets the key directly, not through the application: a key it leaves unused (a bare
    // Shift) would otherwise travel back up to this box and round again without end.
    const QSignalBlocker quiet(lineEdit());
    static_cast<QObject*>(lineEdit())->event(event);
}

void WholeDateEdit::focusOutEvent(QFocusEvent* event)
{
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

bool WholeDateEdit::TakeTyped()
{
    if (!typing_)
        return true;
    typing_ = false;
    QDate typed = ParseWholeDate(lineEdit()->text());
    if (typed.isValid() && clamped_)
        typed = std::clamp(typed, minimumDate(), maximumDate());
    const bool taken = typed.isValid() && typed >= minimumDate() && typed <= maximumDate();
    if (taken)
        setDate(typed);
    ShowDate();
    return taken;
}

bool WholeDateEdit::TakeTypedIn(QWidget* form)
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
            whole->setFocus();
        }
    }
    return allTaken;
}

void WholeDateEdit::ShowDate()
{
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(textFromDateTime(dateTime()));
    lineEdit()->selectAll();
}

} // namespace kv
