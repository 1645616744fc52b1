#pragma once
// The task dialog: a task's description, category, priority, private flag, note, due date and
// completion date, edited under protected entry. The task window creates it with the task's
// values, shows it modally and, when the result is Changed, applies the values (ApplyTaskEntry)
// and stores the task; the dialog stores nothing.
//
// OK needs a description ("Task description missing!"). The dates are kept consistent while the
// user changes them: a due date cannot be changed while the completion date is ticked ("Task
// already completed. Due Date cannot be changed.", the due date becomes the completion date); a
// due date just ticked starts from today and one chosen in the past becomes today ("Date in the
// past!"); an unticked completion date starts from today when it is ticked again. Dates filled
// in by the window stay as they are until the user touches their picker. Both pickers accept
// dates from FillerThresholdDay to a hundred years later.
#include "notes/records/TaskRecord.h"
#include "notes/view/NoteEditDialog.h"

#include <QDate>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kv {

class CheckedDateEdit;

class frmEditTodo : public NoteEditDialog {
public:
    struct Links {
        // The category editor was closed: refill the window's category filter.
        std::function<void()> CategoriesEdited;
        // Today's date; the system's when empty.
        std::function<QDate()> Today;
    };
    struct Result {
        bool Accepted = false; // left with OK
        bool Changed = false;  // RecordStored: only then is the task stored
        TaskEntry Values;
    };

    // The picker widths, in twips: collapsed to the check box, as filled, after the user's tick.
    static constexpr int CollapsedWidth = 510;
    static constexpr int FilledWidth = 1800;
    static constexpr int TickedWidth = 2100;

    explicit frmEditTodo(const TaskEntry& task, Links links = {}, QWidget* parent = nullptr);

    Result DialogResult() const;

    void cmdOK_Click() override;
    QString DiscardedText() const override;
    QString CoveredText() const override;
    void ctlDateDue_Change();
    void ctlDateCompleted_Change();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QDate TodayDate() const;

    Links links_;
    QLineEdit* ctlTask_ = nullptr;
    QComboBox* cboCategory_ = nullptr;
    std::array<QRadioButton*, 3> ctlPri_{};
    QCheckBox* ctlPrivate_ = nullptr;
    QPlainTextEdit* ctlNote_ = nullptr;
    CheckedDateEdit* ctlDateDue_ = nullptr;
    CheckedDateEdit* ctlDateCompleted_ = nullptr;
};

} // namespace kv
