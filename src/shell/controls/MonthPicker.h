#pragma once
// A month chooser for section windows: the month's name and the year on a yellow strip between
// two arrow buttons. A click on the name or the year opens the list of months or of years; a
// choice there, or an arrow, chooses a month. Controls: the strip "picDate", the labels
// "lblMonth" and "lblYear", the arrows "cmdDateMove_0" (back) and "cmdDateMove_1" (on), and the
// lists "lstMonth" and "lstYear", which are made in the window that holds the strip so that they
// can open below it.
#include <QDate>
#include <QFrame>

class QLabel;
class QListWidget;
class QRect;

namespace kv {

class MonthPicker : public QFrame {
    Q_OBJECT
public:
    // listParent holds the lists (usually the strip's own window).
    explicit MonthPicker(QWidget* listParent, QWidget* parent = nullptr);

    // Fills the lists: the locale's month names, and the years from first to last.
    void SetYearRange(int first, int last);
    // Where the lists open, in listParent's coordinates.
    void PlaceLists(const QRect& months, const QRect& years);

    // The date whose month is shown: the day an arrow was pressed from, or the first of a month
    // chosen from a list.
    QDate Date() const { return date_; }
    // Shows the month of the date; no signal.
    void SetDate(const QDate& date);

signals:
    // A month was chosen: an arrow moves the shown date by a month, a list gives the first of
    // the chosen month.
    void dateChosen(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lblMonth_MouseDown();
    void lblYear_MouseDown();
    void lstMonth_Click();
    void lstYear_Click();
    void cmdDateMove_Click(int index);
    void Choose(const QDate& date);

    QDate date_;
    int firstYear_ = 1900;
    QLabel* lblMonth_ = nullptr;
    QLabel* lblYear_ = nullptr;
    QListWidget* lstMonth_ = nullptr;
    QListWidget* lstYear_ = nullptr;
};

} // namespace kv
