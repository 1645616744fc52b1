#pragma once
// The pop-up date picker: a small modal window with one month as a grid of 42 day cells, the
// month and year as labels that open drop lists, "<" and ">" for the neighbouring months, and
// "today", "no date" and "X". It takes the date of the box it serves and hands back the date
// picked, no date, or, after "X" (or any other way out), the date it was given.
//
// Cells are labels "D_0" to "D_41", row by row from the first day of the week of the user's
// locale; the shown month's days are black, the neighbours' grey; today's cell has a frame and
// the shown date's cell a filled background.
#include <QDate>
#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {

class frmPopUpCalendar : public QDialog {
public:
    using Clock = std::function<QDate()>;

    // pickerDate: the date to start from; an invalid date is the zero date ("no date"), for
    // which the picker opens at today's month. today: the clock (Today when empty).
    explicit frmPopUpCalendar(const QDate& pickerDate, Clock today = {}, QWidget* parent = nullptr);

    // In: the date handed in. Out: the date picked; invalid for "no date"; unchanged when the
    // picker was left without picking.
    QDate PickerDate() const { return pickerDate_; }
    // The shown date while PickerDate is not the zero date, else the zero date.
    QDate ReturnDate() const;

    QDate ShownDate() const { return shownDate_; }
    QDate FirstGridDate() const { return firstGridDate_; }

    // The controls' handlers, also run by the mouse and by tests.
    void D_MouseDown(int index);
    void D_MouseUp(int index);
    void cmdLower_Click();
    void cmdHigher_Click();
    void cmdToday_Click();
    void cmdZero_Click();
    void labEsc_Click();
    void lblMonth_Click();
    void lblYear_Click();
    void lstMonth_Click(int row);
    void lstYear_Click(int row);

    // Any way out but the four of the picker leaves PickerDate as handed in.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Form_Load();
    void Form_Activate();
    void PaintMonthGrid();
    void ShowMonthDay(int year, int month);
    void HideDropLists();
    void PlaceDropLists();
    void CloseCalendar(bool cancelled);

    Clock today_;
    QDate pickerDate_;
    QDate shownDate_;
    QDate firstGridDate_;
    int firstListYear_ = 1900;
    QWidget* Picture1_ = nullptr;
    std::array<QLabel*, 42> D_{};
    std::array<QLabel*, 7> WD_{};
    QLabel* lblMonth_ = nullptr;
    QLabel* lblYear_ = nullptr;
    QLabel* labEsc_ = nullptr;
    QListWidget* lstMonth_ = nullptr;
    QListWidget* lstYear_ = nullptr;
    QPushButton* cmdLower_ = nullptr;
    QPushButton* cmdHigher_ = nullptr;
    QPushButton* cmdToday_ = nullptr;
    QPushButton* cmdZero_ = nullptr;
};

// The colour of the neighbouring months' days.
inline constexpr unsigned GreyDayColour = 0xA0A0A0;

// Opens the picker modally right below the box, starting from the box's date (the zero date
// when the box holds none), and writes the result back: the date as ContactDateText, or the
// empty text for "no date". Does nothing while a picker is open.
void ShowPopUpCalendar(QLineEdit* box, frmPopUpCalendar::Clock today = {});

} // namespace kv
