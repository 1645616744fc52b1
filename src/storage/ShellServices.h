#pragma once
// Everything the storage core asks of the user interface goes through ShellServices: messages,
// the passphrase and PIN dialog, the status comment and pointer, the Stand By pause, the
// database menus and buttons, the start screen and the section switch, and the end of the
// program. The shell installs its implementation at start; tests install a scripted one.
// Without one, a silent stand-in answers every question with Cancel.
#include <QString>
#include <functional>
#include <optional>

namespace kv {

enum class MessageButtons { Ok, YesNo, OkCancel, RetryCancel };
enum class MessageIcon { None, Information, Exclamation, Critical, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

// What Cancel does after a confirmation entry that did not match the first: at an opening or a
// creation it ends the program; while a database stays open (the passphrase change) it only
// cancels the entry.
enum class MismatchCancel { EndsProgram, CancelsEntry };

// How the caller sets up the passphrase and PIN dialog before it shows it.
struct PassphraseDialogRequest {
    QString WindowTitle; // empty: the program's title
    QString Title;       // the database line (lblTitle)
    bool TitleVisible = true;
    QString Path; // the folder line (lblPath)
    bool PathVisible = true;
    QString Prompt;            // lblPrompt
    bool Confirm = false;      // chkConfirm: the entry is typed twice
    bool CheckQuality = false; // chkCheckPWquality: a weak entry is questioned
    bool MinimumLength = true; // chkPwLength: OK only from 8 characters
    // The dialog and its chkShowClear take the system's window background colour.
    bool WindowBackground = false;
    MismatchCancel OnMismatchCancel = MismatchCancel::EndsProgram;
    // When set, an entry it refuses keeps the dialog open for another try, its box emptied (the
    // check itself tells the user why); the dialog ends only with an entry it takes, or Cancel.
    std::function<bool(const QString& entry)> Accepts;
};

// The main window's controls that follow the open state.
enum class DatabaseControl {
    optSection,
    mnuFileCloseDB,
    mnuFileCloseSection,
    mnuEdit,
    mnuView,
    mnuToolsBackup,
    mnuToolsDbUtilitiesRepairCompact,
    mnuToolsPreferences,
    mnuViewShowPrivate,
    Lock, // toolbar button
    Find, // toolbar button
};

// The main window's file dialog (dlgCMD1).
struct FileDialogRequest {
    bool Save = false; // save mode, else open mode
    QString Title;
    QString Filter; // "Name (*.ext)|*.ext|..." pairs
    int FilterIndex = 1;
    QString FileName;
    bool ConfirmOverwrite = false; // save: ask before replacing a file
    bool FileMustExist = false;    // open: only existing files
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The program's one way to end: closes an open database, removes the activity hooks, wipes
    // the clipboard, unloads the main window and ends the event loop. Call it through
    // kv::ShutdownProgram(), which marks the session as ending; storage code returns at once
    // after it and does nothing more.
    virtual void ShutdownProgram() = 0;

    // A message box with the text (no title of its own), the buttons and the icon.
    virtual MessageAnswer ShowMessage(const QString& text, MessageButtons buttons,
                                      MessageIcon icon) = 0;
    // The same with the button that Enter presses named (a question whose OK destroys data
    // defaults to Cancel). Shells that draw no box answer as ShowMessage does.
    virtual MessageAnswer ShowMessageWithDefault(const QString& text, MessageButtons buttons,
                                                 MessageIcon icon, MessageAnswer defaultAnswer)
    {
        static_cast<void>(defaultAnswer);
        return ShowMessage(text, buttons, icon);
    }
    // A question whose answer keep leaves what the user has as it is, where the box's own Esc
    // would give the other one (a Yes that cancels, a No that goes on): Enter presses keep, and
    // so does every way out that presses no button (Esc, the title bar's close button, Alt+F4,
    // the time-out closing the box). Shells that draw no box answer as ShowMessageWithDefault.
    virtual MessageAnswer AskKeeping(const QString& text, MessageButtons buttons, MessageIcon icon,
                                     MessageAnswer keep)
    {
        return ShowMessageWithDefault(text, buttons, icon, keep);
    }

    // Shows the passphrase and PIN dialog modally, set up as asked. Returns false when it was
    // left with Cancel (Session().PassphraseText keeps its value), true when an entry was
    // accepted (Session().PassphraseText holds it). An empty entry accepted with OK counts as
    // Cancel and leaves PassphraseText empty.
    virtual bool ShowPassphraseDialog(const PassphraseDialogRequest& request) = 0;

    // The main window's status comment. With onlyInSection21 the text shows only while
    // section 21 is shown; the storage core always passes false.
    virtual void SetStatusComment(const QString& text, bool onlyInSection21) = 0;
    // The main window's mouse pointer: hourglass while busy, else the default.
    virtual void SetMainPointerBusy(bool busy) = 0;
    // The window that has the focus: busy makes its pointer the hourglass and disables it
    // (pending events run first); not busy enables it again and resets its pointer.
    virtual void SetFocusedFormBusy(bool busy) = 0;
    // Enables the main window's 1200 ms timer timerPW, whose tick disables it again, and lets
    // pending events run until that has happened.
    virtual void WaitForTimerPW() = 0;

    virtual void SetControlEnabled(DatabaseControl control, bool enabled) = 0;
    // frmMDI.mnuViewShowPrivate_Switch: the show/hide caption of mnuViewShowPrivate follows
    // ShowPrivate, and the Lock button is enabled exactly while it is set.
    virtual void mnuViewShowPrivate_Switch() = 0;
    // The start screen's txtDbName and txtDbPath.
    virtual void SetStartScreenTexts(const QString& dbName, const QString& dbFolder) = 0;
    // Closes the window that has the focus unless it is the main window or the start screen.
    virtual void CloseFocusedWindow() = 0;
    // Shows the section with that code as if its section-bar button were pressed; 0 is the
    // start screen.
    virtual void SelectSection(int code) = 0;

    // The main window's file dialog; the chosen path, or nothing when it was cancelled.
    virtual std::optional<QString> ShowFileDialog(const FileDialogRequest& request) = 0;

    // Hands a web page of the program's own (an absolute http or https address) to the system.
    // The result is not looked at; without a user interface nothing is opened.
    virtual void OpenWebDocument(const QString& /*document*/) {}
};

// The installed implementation (the silent stand-in when none is).
ShellServices& Shell();
// Installs the implementation, or the stand-in for nullptr; the caller keeps ownership and
// uninstalls it before it goes.
void InstallShellServices(ShellServices* services);

// What a storage procedure returns after it has ended the program: the caller does nothing more
// and hands it on.
inline constexpr int ProgramEndingCode = -32767;

// Marks the session as ending and asks the shell to end the program, once: later calls do
// nothing.
void ShutdownProgram();
// Whether ShutdownProgram has been called.
bool ProgramEnding();

// A message with an OK button only and no icon.
void ShowOkMessage(const QString& text);
// "Fatal Error #" and the code in an OK box, then ShutdownProgram. Once the program is ending
// nothing more is shown. Returns ProgramEndingCode.
int FatalError(const QString& code);

} // namespace kv
