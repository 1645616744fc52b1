#pragma once
// Opening a database from the shell: the start-up's open, offer or chooser, the rest of the
// start-up once that is done, the chooser's three commands and File > New, Open and Close
// Database. Every flow ends with a database open, with the chooser, or with the program ending.
#include "storage/DatabaseOpening.h"

#include <QString>
#include <functional>
#include <optional>

namespace kv {

class frmMDI;

// The storage core's opening steps as these flows call them (DatabaseOpening.h,
// DatabaseChooser.h). Each is the storage's own unless a test has put a stand-in in its place
// (put DefaultOpeningSteps() back afterwards).
struct DatabaseOpeningSteps {
    // DbPath and LastUserName from the registry.
    std::function<void()> ReadRecentSettings;
    // Test-opens the file at DbPath: 0 when it opens; -1 for no path; otherwise an error number
    // (most failures also empty DbPath).
    std::function<int()> TryOpenDatabaseFile;
    // Passphrase, login, upgrade and open state for the file at DbPath; 0 when it is open.
    std::function<int()> OpenDatabaseChecked;
    // Creates and opens a new file (at DbPath without asking while CreateAtDefaultPath is set);
    // 0 when it is open.
    std::function<int()> NewDatabase;
    // The open-file dialog and the test-open of the chosen file; 0 when it opens,
    // OpenDialogCancelled when the dialog was cancelled.
    std::function<int()> OpenDatabaseDialog;
    // The same in two steps, for File > Open, which keeps the open database until a file is
    // chosen: the open-file dialog alone (nothing when cancelled), then the test-open of the
    // chosen file (DbPath set to it).
    std::function<std::optional<QString>()> ChooseDatabaseFile;
    std::function<int(const QString& path)> OpenChosenDatabaseFile;
    // Why the chosen file cannot take the open database's place, found before that one is
    // closed (RefusalBeforeClosing); nothing when it may.
    std::function<std::optional<QString>(const QString& path)> RefusalBeforeClosing;
};

inline constexpr int OpenDialogCancelled = FileDialogCancelledCode;

DatabaseOpeningSteps& OpeningSteps();
DatabaseOpeningSteps DefaultOpeningSteps();

// The folder the default database goes to: "Kelvane" in the user's documents folder.
QString DefaultDatabaseFolder();
// The first start's offer of the default database, naming its real path on this system.
QString DefaultDatabaseOffer();
inline constexpr const char* DefaultDatabaseFileName = "mydata.kvn";

// The main window's load, once the start screen shows: the last database opened (or the
// chooser when that fails); when it cannot be test-opened and no path is remembered and the
// default folder does not exist yet, the offer to create the default database (message 160);
// otherwise the chooser. Then the start timer is armed.
void OpenDatabaseAtStartup(frmMDI& window);
// The end of the load: message 97 when no database is open; otherwise the tip of the day (the
// all-sections edition only), the section bar (start option 0) and the Tools menu.
void FinishStartup(frmMDI& window);

// The chooser's commands (frmMenuDB). cmdRestoreDB_Click runs the restore (DbRestore) and shows
// the chooser again while no database is open.
void cmdNewDB_Click();
void cmdOldDB_Click();
void cmdRestoreDB_Click();
void cmdCancel_Click();
// Shows a fresh chooser modally and runs the chosen command: cmdNewDB_Click, cmdOldDB_Click,
// cmdRestoreDB_Click or cmdCancel_Click.
void ShowDatabaseChooser();

// File > New..., Open... and Close Database.
void mnuFileNew_Click();
void mnuFileOpen_Click();
void mnuFileCloseDB_Click();

// Puts the start-up flows and the passphrase check into the main window's slots
// (MainWindowSlots): the program does this before its main window loads.
void InstallStartupFlows();

} // namespace kv
