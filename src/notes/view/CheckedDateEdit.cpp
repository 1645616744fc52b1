/*
 * Joins a check box and a date box into one widget and separates changes made by code from changes
 * made by the user. The setters block the signals of the part they touch, so they do not reach
 * UserChange, which lays the parts out again before it calls Changed. A date that changes while
 * the date box has the focus is held back by typedPending_ until editingFinished or FinishTyping
 * reports it, whichever comes first.
 */
#include "notes/view/CheckedDateEdit.h"

#include "shell/services/Twips.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <algorithm>

namespace kv {
namespace {

constexpr int kCheckBoxTwips = 510;

} // namespace

CheckedDateEdit::CheckedDateEdit(QWidget* parent) : QWidget(parent)
{
    check_ = new QCheckBox(this);
    check_->setObjectName(QStringLiteral("chkDate"));
    date_ = new WholeDateEdit(this);
    date_->setObjectName(QStringLiteral("dtpDate"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    date_->setDate(QDate::currentDate());
    // clicked, unlike toggled, is not emitted by setChecked, so a tick set by code does not come
    // through here.
    connect(check_, &QCheckBox::clicked, this, [this] { UserChange(); });
    connect(date_, &QDateEdit::dateChanged, this, [this] {
        // A typed date counts when the user is done with it, not at every digit.
        if (date_->hasFocus())
            typedPending_ = true;
        else
            UserChange();
    });
    connect(date_, &QDateEdit::editingFinished, this, [this] {
        // editingFinished also comes when the box is left without a change, and the flag keeps
        // that from being reported.
        if (typedPending_) {
            typedPending_ = false;
            UserChange();
        }
    });
    SetWidthTwips(kCheckBoxTwips);
}

bool CheckedDateEdit::IsTicked() const
{
    return check_->isChecked();
}

QDate CheckedDateEdit::Date() const
{
    return date_->date();
}

void CheckedDateEdit::SetTicked(bool ticked)
{
    const QSignalBlocker quiet(check_);
    check_->setChecked(ticked);
    ArrangeParts();
}

void CheckedDateEdit::SetDate(const QDate& date)
{
    const QSignalBlocker quiet(date_);
    // A date set by code replaces a typed one still waiting, so that one is no longer to be
    // reported.
    typedPending_ = false;
    date_->setDate(date);
}

void CheckedDateEdit::SetRange(const QDate& earliest, const QDate& latest)
{
    // Narrowing the range can move the date into it, which must not count as a user's change.
    const QSignalBlocker quiet(date_);
    date_->setDateRange(earliest, latest);
}

void CheckedDateEdit::SetWidthTwips(int twips)
{
    widthTwips_ = twips;
    ArrangeParts();
}

bool CheckedDateEdit::FinishTyping()
{
    // The text is taken first: if that changes the date while the box has the focus, typedPending_
    // is set and reported just below.
    const bool taken = date_->TakeTyped();
    if (typedPending_) {
        typedPending_ = false;
        UserChange();
    }
    return taken;
}

void CheckedDateEdit::UserChange()
{
    ArrangeParts();
    if (Changed)
        Changed();
}

void CheckedDateEdit::ArrangeParts()
{
    const int height = std::max(check_->sizeHint().height(), date_->sizeHint().height());
    const int checkWidth = check_->sizeHint().width();
    const bool wide = widthTwips_ > kCheckBoxTwips;
    // The parts' size hints set a floor under the twips width: hints of 20 and 90 pixels keep the
    // wide form at 110 or more.
    const int least = wide ? checkWidth + date_->sizeHint().width() : checkWidth;
    const int width = std::max(TwipsToPixelsX(widthTwips_, this), least);
    resize(width, height);
    check_->setGeometry(0, 0, checkWidth, height);
    date_->setVisible(wide);
    date_->setEnabled(check_->isChecked());
    if (wide)
        date_->setGeometry(checkWidth, 0, std::max(width - checkWidth, 1), height);
}

} // namespace kv
