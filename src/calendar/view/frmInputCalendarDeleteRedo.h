#pragma once
// The question asked before part of a recurring appointment is deleted: this occurrence, this
// and every later one, or the whole series. The answer is a DeleteScope
// (calendar/records/AppointmentDeletion.h) in DialogState().DialogResult: 0 after Cancel, Esc,
// the close box or Ctrl+Enter, the ways out of the editor frame it stands on (nothing is typed
// here, so none of them asks). Enter without moving the focus answers Cancel. Like the other
// protected dialogs it holds the keyboard hook while it is the active window.
//
//     const int scope = frmInputCalendarDeleteRedo::Ask(this, subject, day);
//
// The line above the question names the appointment and the day of the occurrence chosen.
#include "shell/guards/EditorFrame.h"

#include <QDate>
#include <QString>

class QFontMetrics;
class QLabel;
class QPushButton;

namespace kv {

class ProtectedEntry;

// The appointment and day a question is about: the subject in quotes and the day in the
// locale's long date form ("Standup" on Wednesday, 4 June 2008), the day alone for an empty
// subject. A subject wider than width pixels in metrics is cut short with an ellipsis; the
// day is never cut.
QString OccurrenceName(const QString& subject, const QDate& day, const QFontMetrics& metrics,
                       int width);

class frmInputCalendarDeleteRedo : public EditorFrame {
public:
    // Without a day (tests of the buttons alone) no appointment is named.
    explicit frmInputCalendarDeleteRedo(QWidget* parent = nullptr, const QString& subject = {},
                                        const QDate& day = {});

    // Shows the dialog modally (through the shell's modal display) and returns the answer.
    static int Ask(QWidget* parent = nullptr, const QString& subject = {}, const QDate& day = {});

    ProtectedEntry* Guard() const { return guard_; }

protected:
    // The appointment is named again in the font the dialog is shown in: the one measured
    // before the show may be wider and cut the name short with room to spare.
    void showEvent(QShowEvent* event) override;
    // A question holds no typed work.
    bool ValuesChanged() const override { return false; }
    // Ctrl+Enter answers as Cancel does: nothing is deleted without a choice.
    void cmdOK_Click() override { reject(); }

private:
    void Answer(int scope);

    void NameAppointment();

    QString subject_;
    QDate day_;
    QLabel* lblAppointment_ = nullptr;
    QLabel* lblPrompt_ = nullptr;
    ProtectedEntry* guard_ = nullptr;
};

} // namespace kv
