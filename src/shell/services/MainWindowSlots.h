#pragma once
// Where the parts of the shell built around the main window plug into it: the operations its own
// menus and toolbar run, and the steps of start-up, the section switch, the clipboard and the
// exit that other parts of the program own. (Sections plug in as modules: SectionModule.h.) The
// main window and the exit routine look every slot up when they need it, so a slot may be filled at
// any time before.
//
// An empty slot means the built-in behaviour given at the slot. Tests fill slots to watch the
// calls and put a fresh table back afterwards (MainWindowSlots() = MainWindowSlotTable()).
#include <QString>
#include <QVariant>
#include <functional>
#include <map>

class QDialog;
class QWidget;

namespace kv {

class frmMDI;

// One operation of the menus and toolbar. argument is the entry's index in its menu array, or
// the fixed argument of the entry (frmMDI::MenuRoutes gives both); an invalid QVariant if none.
using MenuHandler = std::function<void(const QVariant& argument)>;

struct MainWindowSlotTable {
    // Operation name -> handler: the slots of frmMDI::SlotOperations ("DbBackup", "frmOptions"),
    // or one of the main window's own names, whose handler it replaces. A name the main window
    // does not know stops its load (frmMDI::StartupFaults).
    std::map<QString, MenuHandler> Operations;

    // Start-up, run by frmMDI::MDIForm_Load after the start screen is shown.
    // Opens the last database, offers the default one or shows the chooser, and arms the start
    // timer (frmMDI::ArmStartTimer). Empty: the window starts without a database.
    std::function<void(frmMDI& window)> OpenAtStartup;
    // Installs the activity hooks of the idle time-out; the load clears IdleResetFlag first.
    // Empty: the main window's idle monitor starts stamping.
    std::function<void()> StartActivityHooks;
    // The rest of the load: the message when no database is open, the tip of the day, enabling
    // the section bar and the Tools menu.
    std::function<void(frmMDI& window)> FinishStartup;

    // The section switch, before the chosen window is shown: the lock (passphrase), the section
    // PIN and the diary rule. It may change code (to 0 for the start screen); false stops the
    // switch with nothing changed. Empty: PassSectionGate (frmMDI.h).
    std::function<bool(int& code)> SectionGate;
    // Asks the passphrase again; true when it was given and matches. Empty: never verified, so
    // private records cannot be switched on.
    std::function<bool()> VerifyPassphrase;
    // The user's start section (0: none) and idle action (0 hide private records, 1 lock, 2 end).
    // Empty: Session().UserSettings.StartSection and IdleAction.
    std::function<int()> UserStartSection;
    std::function<int()> UserIdleAction;

    // The idle timer's tick (every second while the main window exists). Empty: the main
    // window's idle monitor counts down and acts.
    std::function<void()> timerTimeout_Timer;

    // The exit routine's steps. Empty: CloseDatabase (storage), kv::StopActivityHooks and
    // kv::WipeClipboard; an empty EndProgram leaves every event loop of the program
    // (QCoreApplication::exit).
    std::function<void()> CloseDatabase;
    std::function<void()> StopActivityHooks;
    std::function<void()> WipeClipboard;
    std::function<void()> EndProgram;

    // Shows a dialog modally and returns its result. Empty: QDialog::exec.
    std::function<int(QDialog& dialog)> ShowModal;
};

MainWindowSlotTable& MainWindowSlots();

// Runs the slot's modal display of the dialog, or exec.
int ShowModalDialog(QDialog& dialog);

} // namespace kv
