#pragma once
// The program's way in and its one way out.
#include "storage/ShellServices.h"

#include <QString>
#include <functional>

namespace kv {

class frmMDI;

struct StartStateValues {
    // The names of the edition's sections, each after one blank (" Budget"); empty for the
    // all-sections edition. Shown by the start screen.
    QString EditionTitle;
    // The help file F1 opens; empty when none was set.
    QString HelpFile;
    // Set by the first call of ShutdownProgram; the program is ending.
    bool ShutdownStarted = false;
};

StartStateValues& StartState();

// The edition title of a list of section codes: " " and the section's name for every code that
// has one (11 to 17), in list order.
QString BuildEditionTitle(const QString& enabledSections);

// Opens the help file when it exists; false (and nothing opened) otherwise.
bool OpenHelpFile();

// First makes the process undumpable, closed to other processes of the user, with no core file
// (platform/ProcessGuard.h). Then sets up the application (names, version, icon), the edition
// title and the help file ("KvnHelp.chm" beside the program), then loads and shows the main
// window and runs the event loop. install runs on the main window before its load: later parts
// register their section windows and menu operations there (MainWindowSlots). Returns the
// program's exit code.
int Main(int argc, char** argv, const std::function<void(frmMDI& window)>& install = {});

// The shell's side of the one exit routine kv::ShutdownProgram() (storage/ShellServices.h),
// which every way out calls: closes an open database, removes the activity hooks, wipes the
// clipboard, closes the main window (which stores its geometry) and leaves the event loop.
// Later calls, also those from the main window's own closing, do nothing. Code after a call
// must do nothing more than return.
void EndProgramRoutine();

} // namespace kv
