#pragma once
// The main window: menu bar, pop-up menus, the main toolbar "Toolbar1", the section bar
// "optSection" at the left edge, the status bar "staBar1" and, in its client area, the window of
// the section shown (the start screen "frmSplash" for section 0). The entries of the window's
// own menus run named operations (MenuRoutes): its own, or slots that other parts of the shell
// fill in MainWindowSlots().Operations, every name checked when the window loads. The entries of
// the sections' menus are connected by the sections' modules (shell/window/SectionModule.h); what
// the main window's own controls ask of the calendar goes out as signals.
#include "shell/guards/IdleMonitor.h"
#include "shell/services/Edition.h"
#include "shell/services/InstanceLock.h"
#include "shell/services/MainWindowSlots.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <array>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;

namespace kv {
class TextSeal;
}

namespace kv {

class ClipboardGuard;
class frmAbout;
class frmSplash;

// A menu entry and the operation it runs with its argument.
struct MenuRoute {
    QString entry;     // the entry's control name ("mnuViewSection_1")
    QString operation; // the operation's name ("frmMDI.mnuViewSection_Click")
    QVariant argument; // the entry's index or fixed argument; invalid when none
};

class frmMDI : public QMainWindow {
    Q_OBJECT
public:
    // enabledSections: the edition the window is laid out for; instanceLockPath: the file that
    // marks the running instance (empty: the user's default); idleClock: the idle time-out's
    // clock (empty: the steady clock).
    explicit frmMDI(const QString& enabledSections = EnabledSections(),
                    const QString& instanceLockPath = QString(), MonotonicClock idleClock = {});
    ~frmMDI() override;

    // The window's load: refuses a second instance (message 135, false), applies the texts and
    // the title, lays out the section bar for the edition, disables what needs a database,
    // restores the stored geometry, shows the start screen, starts the clipboard guard and runs
    // the start-up slots with the idle time-out's activity stamping between them. Run once,
    // before the window is shown.
    bool MDIForm_Load();

    // --- Operations other windows call.
    // Enables or disables the whole section bar.
    void OutlookBarEnabled(bool flag);
    // The calendar task pop-up's Edit.
    void mnuCalendarTodoRCEdit_Click();
    // Edit > Copy, Cut, Paste on the focused text box (line edit, text edit, editable combo).
    // Copy and Cut empty the clipboard, arm the wipe timer and put the selection on it; Cut then
    // removes the selection, Paste replaces it by the clipboard's text. Read-only boxes are
    // never changed; a masked (password) box puts no text on the clipboard.
    void mnuEditCopy_Click();
    void mnuEditCut_Click();
    void mnuEditPaste_Click();
    // Applies ShowPrivate: the Lock button, the View menu caption, the shown section's list,
    // the idle flag; leaves the diary for the start screen when private records are hidden.
    void HideShow();
    // The section bar's click: shows the window of the section code (0 the start screen) in
    // place of the one shown, after the gate (MainWindowSlots().SectionGate, else
    // PassSectionGate: the lock, the section PIN and the diary rule). A section without a
    // registered window changes nothing.
    void optSection_ButtonClick(int code);
    // The start screen in place of the section shown, as the section switch shows it but
    // without asking to unlock: for the program's own requests (a database closed, the lock),
    // which show no records.
    void SwitchToStartScreen();
    // The View menu's show/hide caption and the Lock button, after ShowPrivate.
    void mnuViewShowPrivate_Switch();
    // A main toolbar button by its key (exit, lock, find, the calendar's views and new entries).
    void Toolbar1_ButtonClick(QAction* button);
    // Tools > Repair and Compact, Backup, Restore; each runs its operation slot.
    void mnuDbRepair(const QString& path);
    void DbBackup();
    void DbRestore();

    // --- The database menus (the storage core switches them through the shell).
    // With false, everything that needs an open database is disabled: the section bar, File >
    // Close Form and Close Database, the Edit and View menus, Tools > Backup, Repair and
    // Compact, Preferences, and the Lock and Find buttons. With true the same come back, Lock
    // only while private records are shown.
    void SetDatabaseUiEnabled(bool on);
    // The Edit menu, Tools > Backup, Repair and Compact, Preferences and Find follow on; in
    // every section the View menu's show/hide entry stays enabled and Lock follows on and
    // private records shown.
    void SetLockAndFindEnabled(bool on);

    // --- Menu, toolbar and start-up entry points.
    // View > section entries 0 to 7: the start screen, or a section of the edition, or the
    // promotion dialog for a section this edition lacks.
    void mnuViewSection_Click(int index);
    // View > Show/Hide Private Records and the Lock button.
    void mnuViewShowPrivate_Click();
    // Calendar > view entries: presses toolbar button index + 7 and runs it.
    void mnuCalendarView_Click(int index);
    // The view buttons' pictures (yellow for the view shown) and the view menu's greyed entry.
    void SetCalendarViewButtons(int view);
    // Hover pictures of the view buttons; pos in the toolbar's coordinates.
    void Toolbar1_MouseMove(const QPoint& pos);
    // Shows the calendar's toolbar buttons, or hides them with their pressed state cleared.
    void SetCalendarButtonsVisible(bool visible);
    // When the section bar is collapsed (a single-section edition) or the user's start option
    // (UserSettings.StartScreen) is above 0: disables the section bar and the toolbar and opens
    // the start section 1.3 s later, once per run: the edition's first section in a restricted
    // edition, else the user's start section (MainWindowSlots().UserStartSection).
    void ArmStartTimer(int userStartScreen);
    void timerSplash_Timer();
    // The idle countdown panel's text.
    void SetIdleCountdownText(const QString& text);

    // Runs the handler of the operation: the slot of that name, else the window's own; false
    // when there is neither. While the program is locked, Find, Backup, Restore, Repair and
    // Preferences run only after the passphrase was given again, which unlocks the program.
    bool RunOperation(const QString& operation, const QVariant& argument = QVariant());
    // Every entry of the window's own menus with the operation it runs.
    static const std::vector<MenuRoute>& MenuRoutes();
    // The slot names other parts of the shell fill in MainWindowSlots().Operations.
    static const QStringList& SlotOperations();
    // What stops the load: action names a section module asked for that the window lacks,
    // entries of a registered section's menus its module left unconnected, and operation names
    // of the routes or of MainWindowSlots().Operations that no one knows ("section 17:
    // mnuBudgetEditt"); empty when all is well.
    QStringList StartupFaults() const;

signals:
    // The calendar's parts of the main window's own controls: a view button or view menu entry
    // (after the buttons show the view, before CurrentView is set), the new-appointment and
    // new-all-day buttons, and the task pop-up's Edit.
    void calendarViewChosen(int view);
    void newAppointmentRequested();
    void newAlldayEventRequested();
    void todoListEditRequested();

public:
    // --- Lookups.
    QString Edition() const { return enabledSections_; }
    // The section bar's width as laid out for the edition, in twips.
    int SectionBarWidthTwips() const { return sectionBarTwips_; }
    // Main toolbar button n (1-based, separators counted); nullptr outside 1 to 13.
    QAction* ToolbarButton(int n) const;
    // The section bar's button of a code (0, 11 to 17); nullptr for any other.
    QAction* SectionButton(int code) const;
    // The number of the image button n shows, for buttons with a picture; 0 otherwise.
    int ToolbarImageNumber(int n) const;
    // The window of the section shown, or nullptr.
    QWidget* CurrentSectionWindow() const;
    // The start screen while it is shown.
    frmSplash* StartScreen() const;
    // The idle time-out and the clipboard guard; null before the load.
    IdleMonitor* Idle() const { return idle_; }
    ClipboardGuard* Clipboard() const { return clipboard_; }
    // The 1200 ms pause timer after a refused passphrase; its tick stops it.
    QTimer* timerPW() const { return timerPW_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildSectionBar();
    void BuildStatusBar();
    void BuildTimers();
    void ConnectRoutes();
    void ConnectSections();
    void InstallOwnOperations();
    void LayOutSectionBar();
    void RestoreGeometry();
    // inPlace: the window shown is made anew in its own place (the lock), taking over where it
    // stood.
    bool ShowSectionWindow(int code, bool inPlace = false);
    void SetToolbarImage(int n, int image);
    void UpdateClock();
    void mnuHelpTipOfDay_Click();
    void mnuHelpWebsite_Click();
    void mnuHelpAbout_Click();
    void mnuAddressBoxRCDialPhone_Click();
    void timerPW_Timer();
    void timerTimeout_Timer();
    bool SwitchSection(int code, bool askToUnlock);
    // The idle actions on this window.
    IdleTimeoutHandlers IdleHandlers();
    void IdleHidePrivate();
    void ReplaceShownWindowAfterLock();
    void IdleLock();
    void IdleEndProgram();
    // While editors wait covered for the passphrase: the section window goes out of sight and
    // lets go of the records it shows and holds (covered), and gets them back (not covered).
    void CoverSections(bool covered);

    QString enabledSections_;
    InstanceLock instanceLock_;
    MonotonicClock idleClock_;
    std::map<QString, MenuHandler> ownOperations_;
    QStringList sectionFaults_;
    int sectionBarTwips_ = 0;
    bool loaded_ = false;
    bool unloading_ = false;
    bool startTimerUsed_ = false;

    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QToolBar* sectionBar_ = nullptr;
    QActionGroup* sectionGroup_ = nullptr;
    QActionGroup* viewGroup_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* kComment_ = nullptr;
    QLabel* kDate_ = nullptr;
    QLabel* kTime_ = nullptr;
    QLabel* kNumLock_ = nullptr;
    QLabel* autoshutoff_ = nullptr;
    QTimer* timerPW_ = nullptr;
    QTimer* timerTimeout_ = nullptr;
    QTimer* timerSplash_ = nullptr;
    QTimer* clock_ = nullptr;
    std::array<int, 14> toolbarImages_{}; // by button number, 0 for none
    std::array<QIcon, 18> imageList_;     // the toolbar's images by number (1 to 17)
    QPointer<QMdiSubWindow> sectionSubWindow_;
    QPointer<frmAbout> about_;
    IdleMonitor* idle_ = nullptr;
    ClipboardGuard* clipboard_ = nullptr;
    // What the section window showed and held while the editors over it are covered.
    std::unique_ptr<TextSeal> sectionSeal_;
    QPointer<QWidget> sealedWindow_;
    int sealedSection_ = 0;
};

// The main window while it exists.
frmMDI* MainWindow();

// Switches to a section from code: presses its section-bar button and runs the bar's click
// handler. A code without a button does nothing.
void SelectSection(int code);

// The section switch's own gate, in this order: while the program is locked the passphrase
// (refused: false, nothing switches; given: unlocked); for the sections 11 to 16 whose PIN the
// user's options ask for, the PIN once per open database and unlock, or at every access (a wrong
// or cancelled PIN turns code into 0, the start screen); the diary only while private records
// are shown (else message 143 for the administrator, and code 0).
bool PassSectionGate(int& code);
// Whether entering the section now would ask for its PIN (the user's options ask for it, and it
// was not given since the database was opened, or it is asked at every access).
bool SectionPinOutstanding(int code);

// Forgets the section PINs accepted so far and wipes the sections' caches of decrypted records:
// at the lock. Closing a database does the same through its cache wipe.
void ForgetUnlockedState();

} // namespace kv
