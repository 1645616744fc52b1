#pragma once
// The database chooser: shown when no database could be opened, it offers to create a new
// database file, to open an existing one, to restore an earlier one (a backup, or a copy kept
// beside the database), or to end the program. The dialog itself only reports
// the button chosen; ShowDatabaseChooser (StartupFlows.h) runs that command once the dialog is
// gone, so a chooser shown again by a command is a fresh one and no chooser runs inside another's
// event loop.
#include <QDialog>

class QPushButton;

namespace kv {

class frmMenuDB : public QDialog {
public:
    // Dismissed: Esc or the window's close control, which the program asks about before it
    // ends over them (while no database is open); None: the dialog ended without either.
    enum class Choice { None, NewDatabase, OpenDatabase, RestoreDatabase, Exit, Dismissed };

    explicit frmMenuDB(QWidget* parent = nullptr);

    // The button that closed the dialog. Esc and the window's close control are Dismissed; the
    // chooser is never left without a database and without ending the program or asking.
    Choice Chosen() const { return chosen_; }

    void reject() override;

private:
    void Choose(Choice choice);

    Choice chosen_ = Choice::None;
};

} // namespace kv
