#pragma once
// The diary window: the current user's diary for one day or one week. A month view (calDate)
// chooses the day, an up-down (diaMoveDay) steps a day or a week, two option buttons
// (diaPeriod_0 "1", diaPeriod_1 "7") choose the layout, and for each day of the week a heading
// (txtMargin_i) holds a box with the day's text (txtInput_i); index i is the day's place in its
// week, 0 the user's first day of the week (the calendar's, UserSettings.FirstDayOfWeek).
//
// The boxes are read-only: a day's text is changed only in the pop-up text editor (frmEditText,
// through ShowTextEditorAt), opened over the box by a click, Enter or a character typed into the
// box (which the editor takes at the box's caret), and stored as soon as the editor hands back an
// edit. Nothing else stores: not the close, not a change of week.
//
// Geometry follows the design in twips; the layout is made for the window's inner size with a
// fixed 15 twips per unit, and only while the main window is at least 656 pixels wide and 470
// twips high.
#include <QDate>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QCalendarWidget;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTextEdit;

namespace kv {

class UpDown;

// What the diary window switches of the main window.
struct DiaryWindowLinks {
    std::function<void(bool enabled)> SectionBarEnabled; // frmMDI::OutlookBarEnabled
};

class frmDiary : public QWidget {
public:
    explicit frmDiary(QWidget* parent = nullptr, DiaryWindowLinks links = {});

    // Lays the window out again for the date in calDate with the ticked layout, loading that
    // date's week when it is not the loaded one (the search opens a found entry through it).
    void calDate_Click();
    // Puts a date into calDate, as the search does before calDate_Click.
    void SetDate(const QDate& date);
    QDate Date() const;

    void diaMoveDay_DownClick();
    void diaMoveDay_UpClick();
    // 0 the one-day, 1 the one-week layout.
    void diaPeriod_Click(int index);
    void txtMargin_Click(int index);
    // Opens the editor over box index and stores what it hands back; typed is what was typed into
    // the box to open it, which goes in first.
    void EditDay(int index, const QString& typed = QString());

    // The first day of the loaded week; invalid before the first load.
    QDate WeekFirstDay() const { return weekFirstDay_; }
    // The key of the row shown in box index ("Tag"), -1 when the day has none yet.
    std::int32_t DayKey(int index) const { return keys_.at(static_cast<std::size_t>(index)); }
    // The ticked layout: 0 one day, 1 one week.
    int Period() const;
    // Takes the user's first day of the week when the preferences changed it: the week is read
    // again from its new first day and laid out.
    void ApplyChangedSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // Reads the week of day into the boxes and makes it the loaded week.
    void LoadDiaryPeriod(const QDate& day);
    void ShowMarginDates(const QDate& day);
    // The first day of the week holding the day, by the user's first day of the week.
    QDate WeekStartOf(const QDate& day) const;
    // The weekday index of calDate's date in its week, 0 to 6.
    int CurrentIndex() const;
    bool MainWindowLargeEnough() const;
    void Place(QWidget* control, double left, double top, double width, double height);
    void MoveDate(int days);

    DiaryWindowLinks links_;
    QLabel* lblTitel_ = nullptr;
    QCalendarWidget* calDate_ = nullptr;
    UpDown* diaMoveDay_ = nullptr;
    QGroupBox* diaPeriodFrame_ = nullptr;
    QButtonGroup* diaPeriod_ = nullptr;
    std::array<QLabel*, 7> txtMargin_{};
    std::array<QTextEdit*, 7> txtInput_{};
    std::array<std::int32_t, 7> keys_{};
    QDate weekFirstDay_;
    int firstWeekday_ = 0; // Sunday-based, 0 the locale's
    bool settingDate_ = false;
};

} // namespace kv
