#pragma once
// The question asked before part of a recurring appointment is deleted: this occurrence, this
// and every later one, or the whole series. The answer is a DeleteScope
// (calendar/records/AppointmentDeletion.h) in DialogState().DialogResult: 0 after Cancel, Esc or
// the close box. Enter without moving the focus answers the whole series. Like the other
// protected dialogs it holds the keyboard hook while it is the active window.
//
//     const int scope = frmInputCalendarDeleteRedo::Ask(this);
#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

class ProtectedEntry;

class frmInputCalendarDeleteRedo : public QDialog {
public:
    explicit frmInputCalendarDeleteRedo(QWidget* parent = nullptr);

    // Shows the dialog modally (through the shell's modal display) and returns the answer.
    static int Ask(QWidget* parent = nullptr);

    ProtectedEntry* Guard() const { return guard_; }

private:
    void Answer(int scope);

    QLabel* lblPrompt_ = nullptr;
    ProtectedEntry* guard_ = nullptr;
};

} // namespace kv
