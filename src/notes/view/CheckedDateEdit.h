#pragma once
// A date picker with a check box: unticked means "no date". It is shown in two widths: narrow
// (only the check box shows) and wide (the check box and the date). Changes made by code never
// reach the change handler; the user's ticks, unticks and date changes do, a typed date once the
// user leaves the date box or presses Enter, a date chosen from the calendar or stepped with the
// mouse at once.
#include "shell/controls/WholeDateEdit.h"

#include <QDate>
#include <QWidget>
#include <functional>

class QCheckBox;

namespace kv {

class CheckedDateEdit : public QWidget {
public:
    explicit CheckedDateEdit(QWidget* parent = nullptr);

    bool IsTicked() const;
    QDate Date() const;
    // Silent: the change handler does not run.
    void SetTicked(bool ticked);
    void SetDate(const QDate& date);
    void SetRange(const QDate& earliest, const QDate& latest);

    // The width in twips; the date shows only when it is wider than the check box.
    void SetWidthTwips(int twips);
    int WidthTwips() const { return widthTwips_; }

    QCheckBox* CheckBox() const { return check_; }
    WholeDateEdit* DateBox() const { return date_; }

    // Takes a date still being typed, and runs the change handler for a typed date not yet
    // reported, for a command that reads the picker while the focus is in it. False when the
    // typed text named no date.
    bool FinishTyping();

    // The user ticked, unticked or changed the date.
    std::function<void()> Changed;

private:
    void UserChange();
    void ArrangeParts();

    QCheckBox* check_ = nullptr;
    WholeDateEdit* date_ = nullptr;
    int widthTwips_ = 510;
    bool typedPending_ = false;
};

} // namespace kv
