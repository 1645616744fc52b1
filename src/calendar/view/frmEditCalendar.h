#pragma once
// The appointment editor: one appointment, new or stored, with its subject, location, notes,
// private flag, date, start and end (typed, set with sliders or stepped with the duration
// buttons), all-day flag, alarm mark with its lead, and the recurrence panel with its settings
// (calendar/records/RedoSettings.h). Typed characters go through the protected-entry hook.
// A start typed at or past the end takes the end with it, keeping the duration; an end typed
// before the start is refused; a note under the end says which.
//
// The calendar window opens it with what it needs and reads the typed result:
//
//     // a new appointment from the selection (SelectedAppointmentKey -1), or a stored one:
//     AppointmentEditorRequest request = AppointmentEditorRequest::FromCalendarState(calDate);
//     // or, without the program-wide selection:
//     //   AppointmentEditorRequest::NewAppointment(start, end, allDay, calDate)
//     //   AppointmentEditorRequest::StoredAppointment(key)
//     AppointmentEditorResult result = frmEditCalendar::Edit(request, this);
//     if (RecordState().DataChanged) ... reload the shown period
//
// OK stores the record itself, only when a field differs from what was read (a new appointment
// always counts as changed), in one transaction; a failed store is reported and the editor stays
// open with the user's input. Every way out but OK is the editor frame's
// (shell/guards/EditorFrame.h): none stores, and each asks "Discard changes?" when a control was
// changed. On close, and only then, the editor writes the program-wide values the calendar reads:
// the selection and SelectedAppointmentKey of CalendarState() (the key changes only when a vanished
// key was answered with "treat as new"), RecordState().DataChanged and DialogState().DialogResult
// (OK: DataChanged set when a row was written, else kept; DialogResult the first start as a date
// and time. Esc: DataChanged cleared, DialogResult an empty text).
//
// Control names are those of the form text table ("ctlSubject", "ctlHH_0", "Redo_3", "QQ_1",
// "RedoWD_4", "RedoEnd_2", "occ", ...); the duration buttons' repeat is the timer "tmrDuration"
// unless one is injected.
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/RedoSettings.h"
#include "calendar/view/RepeatTimer.h"
#include "shell/guards/EditorFrame.h"

#include <QDate>
#include <QDateTime>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kv {

class ProtectedEntry;
class RedoNumberBox;

struct AppointmentEditorRequest {
    std::int32_t Key = -1;           // fPK of the stored appointment, -1 for a new one
    std::int32_t SelectionStart = 0; // minute counts of the selection; 0: nothing selected
    std::int32_t SelectionEnd = 0;
    bool SelectionAllDay = false;
    QDate CalendarDate; // the calendar window's date; null: no date (the present time is used)

    // SelectedAppointmentKey and the selection as CalendarState() holds them.
    static AppointmentEditorRequest FromCalendarState(const QDate& calendarDate);
    // A new appointment over a selection (minute counts; start 0: none, then the calendar's
    // date at 09:00, or the present time when that is null too).
    static AppointmentEditorRequest NewAppointment(std::int32_t selectionStart,
                                                   std::int32_t selectionEnd, bool allDay,
                                                   const QDate& calendarDate = QDate());
    // The stored appointment of a key; the selection is kept only for a payload that cannot be
    // read.
    static AppointmentEditorRequest StoredAppointment(std::int32_t key,
                                                      std::int32_t selectionStart = 0,
                                                      std::int32_t selectionEnd = 0);
};

struct AppointmentEditorResult {
    bool Accepted = false; // closed with OK
    bool Stored = false;   // OK wrote a row
    // The selection handed back: after OK the record's first start and its end (for a series the
    // appointment date at the occurrence's time); otherwise as the editor left it.
    std::int32_t SelectionStart = 0;
    std::int32_t SelectionEnd = 0;
    QDateTime FirstStart; // after OK; invalid after Esc
};

// The caption of the end mode "after … occurrences" for count occurrences: "occurrence" for
// one, "occurrences" for any other number.
QString CountedCaption(const QString& caption, std::int32_t count);

class frmEditCalendar : public EditorFrame {
public:
    struct Options {
        std::function<QDateTime()> Now;             // the present time; empty: the system's
        std::unique_ptr<RepeatTimer> DurationTimer; // empty: a QTimer "tmrDuration"
    };

    explicit frmEditCalendar(const AppointmentEditorRequest& request, QWidget* parent = nullptr,
                             Options options = {});
    ~frmEditCalendar() override;

    // Shows the editor modally (through the shell's modal display) and hands back its result.
    static AppointmentEditorResult Edit(const AppointmentEditorRequest& request,
                                        QWidget* parent = nullptr);

    const AppointmentEditorResult& Result() const { return result_; }
    const RedoPanelState& RedoState() const { return redo_.State; }
    RepeatTimer& DurationTimer() { return *tmrDuration_; }

    void cmdOK_Click() override;
    void cmdEsc_Click() { reject(); }
    // The one operation the recurrence settings offer the dialog's controls.
    void RecalcRedoEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString DiscardedText() const override;
    QString CoveredText() const override;
    void TakeHeldTexts(TextSeal& seal) override;
    void Closing(bool accepted) override;

private:
    // Building and the dialog's own algorithms (frmEditCalendar.cpp).
    void BuildControls();
    QWidget* BuildTimeFrame();
    QWidget* BuildRedoArea();
    void SetReadingTabOrder();
    void Form_Load();
    void Form_Activate(const AppointmentEditorRequest& request);
    void FillAlarmList(bool allDay);
    void ShowTimes(std::int32_t start, std::int32_t& end);
    bool ValidateTimeBox(QLineEdit* box);
    // A time typed whole into the hour box of a row (0 start, 1 end, 2 duration).
    bool TakeTypedTime(int index, int hour, int minute);
    void ApplyBoxes(int index);
    // The words for an end that moved with the start (the length before) or was refused.
    QString TimeOfDayText(qint64 minutes) const;
    QString EndMovedNote(qint64 length) const;
    QString EndRefusedNote() const;
    // An end typed, or made from a duration typed, past 24:00 of the day: it stops there.
    QString EndCappedNote(qint64 typedEnd, bool fromDuration) const;
    void Slider_Change(int index);
    void ctlAllday_Click();
    void ctlAlarmYN_Click();
    void cmdDuration_Press(int index);
    void DurationStep();
    void ctlDate_Change();
    bool SaveRecord();

    // The recurrence panel (frmEditCalendarRedo.cpp).
    void LayoutRedoPanel();
    void ShowRedoFrames();
    void ShowYearlyRedoCaption(const QDate& date);
    void LayoutRow(QFrame* frame, const std::vector<QWidget*>& controls,
                   const std::vector<int>& gaps, int extraTwips, bool keepWidth);
    void PlaceRedoEndFrame();
    void Redo_Click(int index);
    void RedoAlt_Click(int index);
    void RedoEnd_Click(int index);
    void QQ_Change(int index);
    void occ_Change();
    void RedoWD_Click(int index);
    void ctlDateStartRedo_Change();

    int DesignX(double twips) const;
    int DesignY(double twips) const;
    std::int32_t DayStart() const { return dayStart_; }
    QDate AppointmentDay() const;

    Options options_;
    AppointmentEditorResult result_;
    bool stored_ = false;

    // The editor's state.
    std::int32_t key_ = -1;
    bool selectionAllDay_ = false;
    std::int32_t selectionStart_ = 0;
    std::int32_t selectionEnd_ = 0;
    std::int32_t start_ = 0;
    std::int32_t end_ = 0;
    std::int32_t dayStart_ = 0;
    std::int32_t refusedEnd_ = 0; // the end typed before the start, for the note
    std::int32_t rememberedStart_ = 0;
    std::int32_t rememberedEnd_ = 0;
    int pressedDuration_ = 0;
    AppointmentRecord values_; // the record as read: what OK compares the controls with
    RedoSettings redo_;
    std::unique_ptr<RepeatTimer> tmrDuration_;
    double designScale_ = 1.0;

    ProtectedEntry* guard_ = nullptr;
    QLineEdit* ctlSubject_ = nullptr;
    QLineEdit* ctlLocation_ = nullptr;
    QPlainTextEdit* ctlNotes_ = nullptr;
    QCheckBox* ctlPrivate_ = nullptr;
    QDateEdit* ctlDate_ = nullptr;
    QCheckBox* ctlAllday_ = nullptr;
    QWidget* TimeFrame_ = nullptr;
    std::array<QLineEdit*, 3> ctlHH_{};
    std::array<QLineEdit*, 3> ctlNN_{};
    std::array<QSlider*, 2> SliderHH_{};
    std::array<QSlider*, 2> SliderNN_{};
    std::array<QPushButton*, 2> cmdDuration_{};
    QCheckBox* ctlAlarmYN_ = nullptr;
    QComboBox* ctlAlarmAnticipate_ = nullptr;
    QFrame* Line1_ = nullptr;
    QFrame* Line4_ = nullptr;
    QWidget* redoArea_ = nullptr;
    std::array<QRadioButton*, 5> Redo_{};
    QFrame* RedoAltFrame_ = nullptr;
    std::array<QRadioButton*, 2> RedoAlt_{};
    QFrame* RedoFrW_ = nullptr;
    QFrame* RedoFrD0_ = nullptr;
    QFrame* RedoFrD1_ = nullptr;
    QFrame* RedoFrM0_ = nullptr;
    QFrame* RedoFrM1_ = nullptr;
    QFrame* RedoFrY0_ = nullptr;
    QFrame* RedoFrY1_ = nullptr;
    std::array<QLabel*, 2> lblRedoW_{};
    std::array<QLabel*, 2> lblRedoD0_{};
    QLabel* lblRedoD1_ = nullptr;
    std::array<QLabel*, 4> lblRedoM0_{};
    std::array<QLabel*, 3> lblRedoM1_{};
    QLabel* lblRedoY0_ = nullptr;
    std::array<QLabel*, 2> lblRedoY1_{};
    std::array<QLineEdit*, 4> QQ_{};
    std::array<RedoNumberBox*, 4> QQFilter_{};
    std::array<QCheckBox*, 7> RedoWD_{};
    std::array<QComboBox*, 2> cboRedoWhen_{};
    std::array<QComboBox*, 2> cboRedoWeekday_{};
    QComboBox* cboRedoMonth_ = nullptr;
    QFrame* RedoEndFrame_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QDateEdit* ctlDateStartRedo_ = nullptr;
    QDateEdit* ctlDateEndRedo_ = nullptr;
    std::array<QRadioButton*, 3> RedoEnd_{};
    QLineEdit* occ_ = nullptr;
    RedoNumberBox* occFilter_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdEsc_ = nullptr;
};

} // namespace kv
