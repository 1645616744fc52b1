/*
 * Builds and runs the program's main window. The constructor makes the toolbar, section bar,
 * status bar and timers and connects the section modules; MDIForm_Load must follow, as it checks
 * that wiring, takes the instance lock, publishes the window to the rest of the program and hands
 * over to the start-up flows. Commands travel by name through RunOperation, which looks in the
 * shared MainWindowSlots table before the window's own operations. A section change runs through
 * SwitchSection, which settles open editors and the gate, and then ShowSectionWindow, which swaps
 * the MDI child and records it in Session().CurrentSection. Private display, the idle cover and
 * the lock work on that same shown window, and closeEvent leads into the program's shutdown.
 */
#include "shell/window/frmMDI.h"

#include "platform/DateTime.h"
#include "records/RecordState.h"
#include "shell/controls/AddressBox.h"
#include "shell/dialogs/frmAbout.h"
#include "shell/dialogs/frmGotoDownload.h"
#include "shell/dialogs/frmTip.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/EditorFrame.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DesktopActions.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MakerInfo.h"
#include "shell/services/ScreenFit.h"
#include "shell/services/ShellIcons.h"
#include "shell/services/ShellState.h"
#include "shell/services/SystemServices.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "shell/window/MainWindowGeometry.h"
#include "shell/window/SectionModule.h"
#include "shell/window/Start.h"
#include "shell/window/StartupFlows.h"
#include "shell/window/frmSplash.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>

namespace kv {
namespace {

// Set by MDIForm_Load only after the instance lock is settled and cleared by the destructor. Until
// then MainWindow() returns null and SelectSection does nothing, so a window refused as second
// instance is never reachable from outside.
frmMDI* g_mainWindow = nullptr;

const QString kWindowTitle = QStringLiteral("Kelvane ");

// Section codes of the section bar's buttons, in bar order.
constexpr int kSectionBarCodes[] = {12, 15, 11, 14, 13, 16, 17, 0};
// Section codes of View > section entries 0 to 7.
constexpr int kViewSectionCodes[] = {0, 12, 15, 11, 14, 13, 16, 17};
// The section bar as designed, and collapsed for a single-section edition (twips).
constexpr int kSectionBarTwips = 1005;
// A twip is 1/1440 inch, so at 96 dpi 15 of them make a pixel: this is 2 pixels, against 67 for
// the designed bar of 1005 twips.
constexpr int kCollapsedSectionBarTwips = 30;
// The menus a section window shows for itself; hidden at every switch.
const char* const kSectionMenus[] = {"mnuAddress", "mnuCalendar", "mnuMemo", "mnuTodo",
                                     "mnuBudget"};

constexpr int kCalendarSection = 12;
// These numbers are places in kToolbarButtons counted from 1 with the separators included: Reset
// is 1, a separator 2, Lock 3. A row added or removed in that table shifts them, and also the last
// place, 13, that SetCalendarButtonsVisible runs to.
constexpr int kLockButton = 3;
constexpr int kFindButton = 5;
constexpr int kFirstViewButton = 7;
constexpr int kLastViewButton = 10;

// One place on the toolbar. The key becomes the action's object name, and Toolbar1_ButtonClick
// picks the command by comparing that name, so a renamed key must be renamed there too.
struct ToolbarButtonSpec {
    const char* key; // nullptr: a separator
    const char* caption;
    // Index into imageList_, which the constructor fills from 1 to 17; 0 stands for no picture on
    // a separator.
    int image;
};

// The four view buttons start with pictures 4 to 7. Their other looks follow in the same order: 8
// to 11 under the pointer and 12 to 15 for the view shown, which is why the code reaches them by
// adding 4 or 8.
const ToolbarButtonSpec kToolbarButtons[] = {
    {"Reset", "", 1},
    {nullptr, nullptr, 0},
    {"Lock", "", 2},
    {nullptr, nullptr, 0},
    {"Find", "", 3},
    {nullptr, nullptr, 0},
    {"itCalDay", "Day", 4},
    {"itCalWork", "Workdays", 5},
    {"itCalWeek", "Week", 6},
    {"itCalMonth", "Month", 7},
    {nullptr, nullptr, 0},
    {"itCalNewApp", "", 16},
    {"itCalNewAllday", "", 17},
};

// "11 12" gives {11, 12} and an empty text gives an empty list. The text "0", which stands for the
// edition with all sections, gives {0} and not the list of all codes, so callers test for "0"
// themselves before they search the result.
std::vector<int> SectionCodesOf(const QString& sections)
{
    std::vector<int> codes;
    for (const QString& part : sections.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        codes.push_back(part.toInt());
    return codes;
}

// Pads to two digits: 0 becomes "op00" and 12 becomes "op12". BuildSectionBar names the buttons
// with it and SectionButton finds them by it, so both have to go through this one function.
QString SectionKey(int code)
{
    return QStringLiteral("op%1").arg(code, 2, 10, QLatin1Char('0'));
}

// The Num Lock light as the kernel reports it; nothing where it cannot be read.
std::optional<bool> NumLockState()
{
    const QDir leds(QStringLiteral("/sys/class/leds"));
    const QStringList names =
        leds.entryList({QStringLiteral("*numlock*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return std::nullopt;
    // One lit lamp among several keyboards is enough. The file holds a number as text, so "1" and
    // a line end is trimmed to 1 and counts as on; a file that cannot be opened adds nothing and
    // the result is then off, not empty.
    bool on = false;
    for (const QString& name : names) {
        QFile brightness(leds.filePath(name + QStringLiteral("/brightness")));
        if (brightness.open(QIODevice::ReadOnly))
            on = on || brightness.readAll().trimmed().toInt() > 0;
    }
    return on;
}

// The text box an Edit command works on: the focused widget (an editable combo box's line).
QWidget* ActiveControl(QWidget* main)
{
    QWidget* control = QApplication::focusWidget();
    // With no window of the program active the application has no focus widget. The main window
    // still remembers which of its children had the focus, and the Edit command goes to that one.
    if (!control)
        control = main->focusWidget();
    // The focus sits on the combo box, but the text and its selection belong to the line edit
    // inside. A combo box that is not editable has none, so the result is null then, as it is when
    // nothing ever had the focus.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->lineEdit();
    return control;
}

} // namespace

frmMDI* MainWindow()
{
    return g_mainWindow;
}

void SelectSection(int code)
{
    frmMDI* window = MainWindow();
    if (!window)
        return;
    QAction* button = window->SectionButton(code);
    if (!button)
        return;
    // setChecked() does not emit triggered(), the signal the section bar listens to, so the
    // button's handler has to be called by hand on the next line. Without that call the button
    // would look pressed while the old section stayed on screen.
    button->setChecked(true);
    window->optSection_ButtonClick(code);
}

frmMDI::frmMDI(const QString& enabledSections, const QString& instanceLockPath,
               MonotonicClock idleClock)
    : enabledSections_(enabledSections), instanceLock_(instanceLockPath),
      idleClock_(std::move(idleClock))
{
    setObjectName(QStringLiteral("frmMDI"));
    setWindowTitle(kWindowTitle);
    setWindowIcon(ProgramIcon());

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MDIClient"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCentralWidget(mdiArea_);

    // Has to come before BuildToolbar, whose SetToolbarImage takes its icons from this list by
    // number.
    for (int n = 1; n <= 17; ++n)
        imageList_[n] = ToolbarImage(n);

    BuildMenus();
    BuildToolbar();
    BuildSectionBar();
    BuildStatusBar();
    BuildTimers();
    InstallOwnOperations();
    ConnectRoutes();
    ConnectSections();

    // Enabled by the start-up once a database is open.
    findChild<QMenu*>(QStringLiteral("mnuTools"))->menuAction()->setEnabled(false);

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::ApplicationShortcut);
    // The application-wide context lets F1 open the help from another of the program's windows
    // too, not just from this one.
    connect(help, &QShortcut::activated, this, [] { OpenHelpFile(); });
}

frmMDI::~frmMDI()
{
    // The section windows go while this is still a whole main window: unloading, they hide
    // their toolbar buttons and menus here.
    delete takeCentralWidget();
    // takeCentralWidget() gave up the main window's ownership, so the area was deleted by hand
    // above and the pointer is emptied with it.
    mdiArea_ = nullptr;
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    auto& services = MainWindowServices();
    // The services hold callbacks that captured this window, so they must not outlive it. They are
    // emptied only if they still belong to this window: one refused as second instance never
    // filled them, and another window's entries stay as they are.
    if (services.MainWindow.data() == this) {
        services.MainWindow = nullptr;
        services.StatusComment = nullptr;
        services.AddressBoxMenu = nullptr;
        services.HideShow = nullptr;
    }
}

void frmMDI::BuildToolbar()
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    viewGroup_ = new QActionGroup(this);
    // ExclusiveOptional holds at most one view pressed but also allows none.
    // SetCalendarButtonsVisible relies on that when it releases the pressed button; a plain
    // exclusive group would not let it go.
    viewGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    int n = 0;
    // n counts the separators as well, because ToolbarButton finds a button by its place in the
    // toolbar's action list, where separators have a place too.
    for (const ToolbarButtonSpec& spec : kToolbarButtons) {
        ++n;
        QAction* button = nullptr;
        if (!spec.key) {
            button = toolbar_->addSeparator();
        } else {
            button = toolbar_->addAction(QLatin1String(spec.caption));
            button->setObjectName(QLatin1String(spec.key));
            button->setData(QLatin1String(spec.key));
            // Only after addAction(): SetToolbarImage looks the button up by its number and would
            // find nothing to put the icon on before.
            SetToolbarImage(n, spec.image);
            connect(button, &QAction::triggered, this,
                    [this, button] { Toolbar1_ButtonClick(button); });
        }
        if (n >= kFirstViewButton && n <= kLastViewButton) {
            button->setCheckable(true);
            viewGroup_->addAction(button);
        }
        // The calendar window shows its buttons while it is loaded.
        if (n >= kFirstViewButton - 1)
            button->setVisible(false);
    }
    // The pictures under the pointer are changed by hand in Toolbar1_MouseMove. Qt reports moves
    // without a pressed mouse button only to widgets that track the mouse, and over a view button
    // the moves go to the button's widget and not to the toolbar, so both get tracking and the
    // event filter.
    toolbar_->setMouseTracking(true);
    toolbar_->installEventFilter(this);
    for (int view = kFirstViewButton; view <= kLastViewButton; ++view) {
        if (QWidget* widget = toolbar_->widgetForAction(ToolbarButton(view))) {
            widget->setMouseTracking(true);
            widget->installEventFilter(this);
        }
    }
}

void frmMDI::BuildSectionBar()
{
    sectionBar_ = new QToolBar(this);
    sectionBar_->setObjectName(QStringLiteral("optSection"));
    sectionBar_->setMovable(false);
    sectionBar_->setFloatable(false);
    sectionBar_->setOrientation(Qt::Vertical);
    sectionBar_->setIconSize(QSize(32, 32));
    sectionBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont barFont = sectionBar_->font();
    barFont.setPointSizeF(barFont.pointSizeF() * 0.85);
    sectionBar_->setFont(barFont);
    addToolBar(Qt::LeftToolBarArea, sectionBar_);

    sectionGroup_ = new QActionGroup(this);
    // Optional here too, which means that a click on the pressed button releases it; the handler
    // below presses the shown section's button again.
    sectionGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int code : kSectionBarCodes) {
        QAction* button = sectionBar_->addAction(SectionImage(code), QString());
        button->setObjectName(SectionKey(code));
        button->setData(code);
        button->setProperty("Tag", QString::number(code));
        button->setCheckable(true);
        sectionGroup_->addAction(button);
        connect(button, &QAction::triggered, this, [this, code] {
            optSection_ButtonClick(code);
            // The bar shows the section shown pressed, whatever the click did to it: a click on
            // the pressed button lets it go, and a choice the lock refused leaves another shown.
            if (QAction* shown = SectionButton(Session().CurrentSection))
                shown->setChecked(true);
        });
    }
    sectionBarTwips_ = kSectionBarTwips;
}

void frmMDI::BuildStatusBar()
{
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("staBar1"));
    setStatusBar(statusBar_);
    // Makes one panel of the status bar. The label's object name is the panel's name, so it can be
    // found from outside under it.
    auto panel = [this](const char* name, int minimumWidth) {
        auto* label = new QLabel(statusBar_);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(minimumWidth);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    kComment_ = panel("kComment", 120);
    kComment_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    kDate_ = panel("kDate", 80);
    kTime_ = panel("kTime", 50);
    kNumLock_ = panel("kNumLock", 36);
    kNumLock_->setText(QStringLiteral("NUM"));
    autoshutoff_ = panel("autoshutoff", 150);
    autoshutoff_->setToolTip(QStringLiteral("Idle Countdown to Shutdown"));
    statusBar_->addWidget(kComment_, 1);
    statusBar_->addPermanentWidget(kDate_);
    statusBar_->addPermanentWidget(kTime_);
    statusBar_->addPermanentWidget(kNumLock_);
    statusBar_->addPermanentWidget(autoshutoff_);
    // Fills the date, time and Num Lock panels at once, so that they are not blank until the first
    // tick a second later. The three labels must exist by now.
    UpdateClock();
}

void frmMDI::BuildTimers()
{
    // Makes a named timer owned by the window; those made with enabled set start ticking right
    // away, while the window is still being built.
    auto timer = [this](const char* name, int interval, bool enabled) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        if (enabled)
            t->start();
        return t;
    };
    // timerClipboard is the clipboard guard's, made at the load.
    timerPW_ = timer("timerPW", 1200, false);
    // Ticks from here on although idle_ is made only in MDIForm_Load. timerTimeout_Timer therefore
    // tests idle_ and lets the early ticks pass.
    timerTimeout_ = timer("timerTimeout", 1000, true);
    timerSplash_ = timer("timerSplash", 1300, false);
    clock_ = timer("statusClock", 1000, true);
    connect(timerPW_, &QTimer::timeout, this, [this] { timerPW_Timer(); });
    connect(timerTimeout_, &QTimer::timeout, this, [this] { timerTimeout_Timer(); });
    connect(timerSplash_, &QTimer::timeout, this, [this] { timerSplash_Timer(); });
    connect(clock_, &QTimer::timeout, this, [this] { UpdateClock(); });
}

void frmMDI::InstallOwnOperations()
{
    // The name is the key that menu routes and RunOperation use. A route whose name is neither
    // entered here nor listed in SlotOperations is reported by StartupFaults, and the program does
    // not start.
    auto own = [this](const char* name, MenuHandler handler) {
        ownOperations_[QLatin1String(name)] = std::move(handler);
    };
    own("SelectSection", [](const QVariant& code) { SelectSection(code.toInt()); });
    own("frmMDI.mnuFileNew_Click", [](const QVariant&) { mnuFileNew_Click(); });
    own("frmMDI.mnuFileOpen_Click", [](const QVariant&) { mnuFileOpen_Click(); });
    own("frmMDI.mnuFileCloseDB_Click", [](const QVariant&) { mnuFileCloseDB_Click(); });
    own("ShutdownProgram", [](const QVariant&) { ShutdownProgram(); });
    // Leaves through close(), so closeEvent asks the open editors first and can still call the
    // exit off. ShutdownProgram above goes straight to the shutdown.
    own("TerminateProgram", [this](const QVariant&) { close(); });
    own("frmMDI.mnuEditCut_Click", [this](const QVariant&) { mnuEditCut_Click(); });
    own("frmMDI.mnuEditCopy_Click", [this](const QVariant&) { mnuEditCopy_Click(); });
    own("frmMDI.mnuEditPaste_Click", [this](const QVariant&) { mnuEditPaste_Click(); });
    own("frmMDI.mnuViewSection_Click",
        [this](const QVariant& index) { mnuViewSection_Click(index.toInt()); });
    own("frmMDI.mnuViewShowPrivate_Click", [this](const QVariant&) { mnuViewShowPrivate_Click(); });
    own("frmMDI.mnuCalendarView_Click",
        [this](const QVariant& index) { mnuCalendarView_Click(index.toInt()); });
    own("frmMDI.mnuCalendarTodoRCEdit_Click",
        [this](const QVariant&) { mnuCalendarTodoRCEdit_Click(); });
    own("frmMDI.mnuDbRepair", [this](const QVariant&) { mnuDbRepair(Session().DbPath); });
    // The text to work on travels in DialogState().DialogResult and not in the argument. It is
    // read when the handler runs, so the caller has to put it there before it runs the operation.
    // The next two entries work the same way.
    own("SendMailTo", [](const QVariant&) { SendMailTo(DialogState().DialogResult); });
    own("CopyStripped", [](const QVariant&) { CopyStripped(DialogState().DialogResult); });
    own("OpenWebAddress", [](const QVariant&) { OpenWebAddress(DialogState().DialogResult); });
    own("PromptAndDial", [this](const QVariant&) { mnuAddressBoxRCDialPhone_Click(); });
    own("Help", [](const QVariant&) { OpenHelpFile(); });
    own("frmMDI.mnuHelpTipOfDay_Click", [this](const QVariant&) { mnuHelpTipOfDay_Click(); });
    own("frmMDI.mnuHelpWebsite_Click", [this](const QVariant&) { mnuHelpWebsite_Click(); });
    own("frmMDI.mnuHelpAbout_Click", [this](const QVariant&) { mnuHelpAbout_Click(); });
}

void frmMDI::ConnectSections()
{
    // Each module asks for its menu entries and buttons through a SectionActions object made for
    // its code. Names that do not exist are collected as faults instead of being dropped, and
    // MDIForm_Load refuses to start over them.
    for (const auto& module : SectionModules()) {
        SectionActions actions(*this, module->Code());
        module->ConnectActions(actions);
        // The add-ons connect through the same object and before the check below, so an entry that
        // an add-on takes care of counts as connected.
        for (const auto& addOn : SectionAddOns())
            addOn->ConnectActions(actions);
        const QString section = QStringLiteral("section %1: ").arg(module->Code());
        for (const QString& name : actions.Missing())
            sectionFaults_ << section + name + QStringLiteral(" does not exist");
        for (const SectionMenuEntry& entry : SectionMenuEntries()) {
            if (entry.section == module->Code() &&
                !actions.Asked().contains(QLatin1String(entry.entry)))
                sectionFaults_ << section + QLatin1String(entry.entry) +
                                      QStringLiteral(" is left unconnected");
        }
    }
}

const QStringList& frmMDI::SlotOperations()
{
    // The operations that other parts of the program fill through MainWindowSlots, as InstallFind
    // does with "frmFind". StartupFaults accepts these names whether they are filled or not;
    // running one that is still empty makes RunOperation return false.
    static const QStringList names = {QStringLiteral("frmFind"), QStringLiteral("DbBackup"),
                                      QStringLiteral("DbRestore"), QStringLiteral("mnuDbRepair"),
                                      QStringLiteral("frmOptions")};
    return names;
}

QStringList frmMDI::StartupFaults() const
{
    // Checks the wiring in both directions: a menu route must name a known operation, and a
    // handler in the slots must stand under a known name. A handler stored as "frmFnd", for
    // example, is reported as "no operation frmFnd to fill", where it would otherwise never be
    // called.
    QStringList faults = sectionFaults_;
    QStringList known = SlotOperations();
    for (const auto& [name, handler] : ownOperations_)
        known << name;
    for (const MenuRoute& route : MenuRoutes())
        if (!known.contains(route.operation))
            faults << route.entry + QStringLiteral(": no operation ") + route.operation;
    for (const auto& [name, handler] : MainWindowSlots().Operations)
        if (!known.contains(name))
            faults << QStringLiteral("no operation ") + name + QStringLiteral(" to fill");
    return faults;
}

bool frmMDI::RunOperation(const QString& operation, const QVariant& argument)
{
    // The handler is copied out of the table, so it stays whole while it runs even if the table's
    // entry is replaced meanwhile. A filled slot goes before the window's own operation of the
    // same name; a slot holding an empty function falls through to the own one.
    MenuHandler handler;
    const auto& table = MainWindowSlots().Operations;
    if (auto it = table.find(operation); it != table.end() && it->second)
        handler = it->second;
    else if (auto own = ownOperations_.find(operation); own != ownOperations_.end())
        handler = own->second;
    if (!handler)
        return false;
    // These reach every section's records or the whole file, so the lock guards them as it
    // guards the section choice.
    static const QStringList kLockedOperations = {QStringLiteral("frmFind"),
                                                  QStringLiteral("DbBackup"),
                                                  QStringLiteral("DbRestore"),
                                                  QStringLiteral("mnuDbRepair"),
                                                  QStringLiteral("frmMDI.mnuDbRepair"),
                                                  QStringLiteral("frmOptions")};
    if (ShellState().AppLocked && kLockedOperations.contains(operation)) {
        const auto& verify = MainWindowSlots().VerifyPassphrase;
        // True although nothing ran: the result tells whether the operation exists, not whether it
        // was carried out. With no passphrase check installed, a locked program refuses these
        // operations.
        if (!verify || !verify())
            return true;
        // The right passphrase unlocks the program as a whole, not just this one operation. A
        // handler that runs another guarded operation, as the repair does, is therefore not asked
        // a second time.
        ShellState().AppLocked = false;
        ShellState().IdleResetFlag = false;
    }
    handler(argument);
    return true;
}

bool frmMDI::MDIForm_Load()
{
    // A second call changes nothing and reports success, so the lock, the clipboard guard and the
    // idle monitor are set up once.
    if (loaded_)
        return true;
    // A misspelt or forgotten operation is the program's own fault: it does not start with
    // menu entries that would silently do nothing.
    if (const QStringList faults = StartupFaults(); !faults.isEmpty()) {
        for (const QString& fault : faults)
            qCritical("Kelvane: %s", qPrintable(fault));
        return false;
    }
    // The lock is settled before anything is published or restored. A refused instance returns
    // with loaded_ still false, and closeEvent then leaves the stored geometry and the shutdown
    // alone.
    switch (instanceLock_.TryAcquire()) {
    case InstanceLock::Result::Held:
        break;
    case InstanceLock::Result::HeldByAnother:
        UiHooks().ShowMessage(GetMessageText(135));
        return false;
    case InstanceLock::Result::Unlockable:
        // Never "already running" when none may be: the database files keep their own locks.
        UiHooks().ShowMessage(InstanceLockProblemText(instanceLock_));
        break;
    }
    g_mainWindow = this;
    // From here on the clipboard is guarded: its first wipe comes 30 seconds after start.
    clipboard_ = new ClipboardGuard(this);
    idle_ = new IdleMonitor(IdleHandlers(), idleClock_, this);
    // A closed database forgets the PINs accepted for it; the idle time-out's and the private
    // switch's cache wipes are no lock and keep them (the lock forgets them itself).
    RegisterSectionCacheWipe("shell: accepted section PINs", [] {
        if (Session().Closing)
            ShellState().PinVerifiedSections = 0;
    });
    auto& services = MainWindowServices();
    services.MainWindow = this;
    services.StatusComment = [this](const QString& text) { kComment_->setText(text); };
    services.AddressBoxMenu = findChild<QMenu*>(QStringLiteral("mnuAddressBoxRC"));
    services.HideShow = [this] { HideShow(); };

    ApplyFormTexts(this);
    setWindowTitle(kWindowTitle);
    // Before RestoreGeometry, which takes the window's minimum width from the bar width worked out
    // here.
    LayOutSectionBar();
    OutlookBarEnabled(false);
    SetDatabaseUiEnabled(false);
    RestoreGeometry();
    ShowSectionWindow(0);
    // Set before the start-up flows run, since they can show the chooser or end the program. A
    // close that comes during them must go through the whole of closeEvent, which does nothing for
    // a window that is not loaded.
    loaded_ = true;

    auto& table = MainWindowSlots();
    if (table.OpenAtStartup)
        table.OpenAtStartup(*this);
    // The flows may have ended the program. The idle watch and the rest of the start-up are then
    // left out, and the load still counts as done.
    if (StartState().ShutdownStarted)
        return true;
    ShellState().IdleResetFlag = false;
    if (table.StartActivityHooks)
        table.StartActivityHooks();
    else
        idle_->StartActivityHooks();
    if (table.FinishStartup)
        table.FinishStartup(*this);
    return true;
}

void frmMDI::LayOutSectionBar()
{
    const QString& sections = enabledSections_;
    int twips = kSectionBarTwips;
    if (sections == QLatin1String("0")) {
        for (QAction* button : sectionBar_->actions())
            button->setVisible(true);
    } else if (sections.size() <= 2) {
        // At most two characters can hold a single code, such as "12"; with one section there is
        // nothing to choose, so the bar collapses. "11 12" goes to the branch below, which shows
        // just the buttons listed and so hides the start screen's button too, unless 0 is in the
        // list.
        twips = kCollapsedSectionBarTwips;
    } else {
        const std::vector<int> codes = SectionCodesOf(sections);
        for (QAction* button : sectionBar_->actions()) {
            const int code = button->data().toInt();
            button->setVisible(std::find(codes.begin(), codes.end(), code) != codes.end());
        }
    }
    // Kept for RestoreGeometry and ArmStartTimer, which go by the designed twips and not by the
    // pixel width that the captions may widen below.
    sectionBarTwips_ = twips;
    // The designed width, or what the longest caption needs in this font.
    int width = TwipsToPixelsX(twips, this);
    if (twips > SectionBarShownTwips) {
        const QMargins margins = sectionBar_->contentsMargins();
        for (QAction* button : sectionBar_->actions()) {
            if (QWidget* widget = sectionBar_->widgetForAction(button))
                width =
                    std::max(width, widget->sizeHint().width() + margins.left() + margins.right() +
                                        2 * sectionBar_->layout()->spacing() + 4);
        }
    }
    sectionBar_->setFixedWidth(width);
    // A collapsed bar is a sliver with no room for a button.
    sectionBar_->setHidden(twips <= SectionBarShownTwips);
}

void frmMDI::RestoreGeometry()
{
    const int minimumWidth = sectionBarTwips_ > SectionBarShownTwips
                                 ? MainWindowMinimumWidthWithBar
                                 : MainWindowMinimumWidthCollapsed;
    QList<QRect> screens;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screens << screen->availableGeometry();
    // The primary screen already leads the list, so it is passed over here and no screen is
    // entered twice.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    }
    setGeometry(ChooseWindowGeometry(ReadStoredWindowGeometry(), minimumWidth, screens,
                                     WindowFrameEstimate()));
}

void frmMDI::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A window refused as second instance ends without touching the running one's state.
    if (unloading_ || !loaded_)
        return;
    // The program's exit asks the one question of every editor that holds changes.
    if (!StartState().ShutdownStarted && !EditorFrame::LeaveOpenEditors()) {
        // Takes back the accept() above: an editor that wants to stay keeps the window and the
        // program open, and nothing has been stopped or stored yet. Once a shutdown has started,
        // the question is not asked and cannot hold it up.
        event->ignore();
        return;
    }
    // Set before the shutdown, so that a further close event coming while it runs returns at the
    // top and does not store the geometry or shut down a second time.
    unloading_ = true;
    if (MainWindowSlots().StopActivityHooks)
        MainWindowSlots().StopActivityHooks();
    else
        kv::StopActivityHooks();
    // Stored only for a window in its normal state. The size of a maximized, minimized or
    // full-screen window would otherwise come back as the normal size at the next start.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        WriteStoredWindowGeometry(geometry());
    ShutdownProgram();
}

QMenu* frmMDI::createPopupMenu()
{
    // The toolbars and the section bar are part of the window; they are not switched off.
    return nullptr;
}

// --- Section bar and section windows.

void frmMDI::OutlookBarEnabled(bool flag)
{
    sectionBar_->setEnabled(flag);
}

void frmMDI::optSection_ButtonClick(int code)
{
    SwitchSection(code, true);
}

void frmMDI::SwitchToStartScreen()
{
    if (QAction* button = SectionButton(0))
        button->setChecked(true);
    // Passes the gate by: the start screen shows no records, and the idle lock comes here with
    // nobody there to answer a passphrase question.
    SwitchSection(0, false);
}

bool frmMDI::SwitchSection(int code, bool askToUnlock)
{
    auto& table = MainWindowSlots();
    // An unknown code is turned away before the editors are asked or any menu is hidden. Code 0,
    // the start screen, has no module and is let through.
    if (code != 0 && !FindSectionModule(code))
        return false;

    // A section switch is a way out of the open editors: their callers run in the window it
    // replaces. They ask the one question, and the switch waits until their callers went on.
    if (!EditorFrame::OpenEditors().isEmpty()) {
        // Taken before LeaveOpenEditors closes the editors, as the level tells WhenEditorsReturned
        // which callers to wait for.
        const int level = EditorFrame::OutermostLevel();
        if (!EditorFrame::LeaveOpenEditors())
            return false;
        const QPointer<frmMDI> self = this;
        EditorFrame::WhenEditorsReturned(level, [self, code, askToUnlock] {
            if (self)
                self->SwitchSection(code, askToUnlock);
        });
        // False also when the switch is merely put off: it runs again from the callback above, by
        // then with the editors gone. Session().CurrentSection tells which section is really
        // shown.
        return false;
    }
    SetStatusComment(QString());
    SetLockAndFindEnabled(false);
    for (const char* name : kSectionMenus)
        findChild<QMenu*>(QLatin1String(name))->menuAction()->setVisible(false);
    if (askToUnlock) {
        // The gate can put another code in place of the one it is given, so the user's choice is
        // kept here for the comparison below.
        const int chosen = code;
        const bool passed = table.SectionGate ? table.SectionGate(code) : PassSectionGate(code);
        if (!passed)
            return false;
        // A refused choice shows the start screen, as if its button had been pressed.
        if (code != chosen) {
            if (QAction* button = SectionButton(code))
                button->setChecked(true);
        }
    }
    const bool shown = ShowSectionWindow(code);
    // Without a database (the start screen a close shows) Find, Lock, the Edit menu and the
    // database tools stay off: they would reach a file that is not open.
    SetLockAndFindEnabled(Session().DatabaseOpen);
    return shown;
}

bool frmMDI::ShowSectionWindow(int code, bool inPlace)
{
    QWidget* window = nullptr;
    if (code == 0) {
        window = new frmSplash;
    } else if (SectionModule* module = FindSectionModule(code)) {
        QWidget* replaced = CurrentSectionWindow();
        window = inPlace && replaced ? module->CreateWindowInPlaceOf(*this, replaced)
                                     : module->CreateWindow(*this);
    }
    // The new window is made before the old one is touched. If there is none to show, the old
    // section stays on screen and CurrentSection keeps its value.
    if (!window)
        return false;

    const QPointer<QMdiSubWindow> previous = sectionSubWindow_;
    if (previous) {
        previous->close();
        // A window set to delete itself on close goes through deleteLater(), so the pointer is
        // usually still set here. Hiding it takes it out of sight now, and the request to delete
        // also covers a window that ignored the close.
        if (previous) {
            previous->hide();
            previous->deleteLater();
        }
    }
    QMdiSubWindow* sub = mdiArea_->addSubWindow(window, Qt::FramelessWindowHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Its menu would close the section behind the switch's back, and its Ctrl+F4 is the month
    // view's key.
    sub->setSystemMenu(nullptr);
    sectionSubWindow_ = sub;
    // Set before the window is shown, so that code run by its showing already finds the new
    // section here.
    Session().CurrentSection = code;
    sub->showMaximized();
    mdiArea_->setActiveSubWindow(sub);
    // The calendar's buttons are the calendar's shown: the window that went may outlive the
    // switch (the dialog opened next, a file chooser, holds the event loop), its buttons do not.
    if (code != kCalendarSection)
        SetCalendarButtonsVisible(false);
    return true;
}

QWidget* frmMDI::CurrentSectionWindow() const
{
    return sectionSubWindow_ ? sectionSubWindow_->widget() : nullptr;
}

frmSplash* frmMDI::StartScreen() const
{
    // Null while a section window is shown, so the result also tells whether the start screen is
    // up.
    return dynamic_cast<frmSplash*>(CurrentSectionWindow());
}

QAction* frmMDI::SectionButton(int code) const
{
    // Valid codes are 0 and 11 to 17. The search below also finds hidden buttons, so a result does
    // not mean that the edition offers the section.
    if (code != 0 && (code < 11 || code > 17))
        return nullptr;
    const QString key = SectionKey(code);
    for (QAction* button : sectionBar_->actions()) {
        if (button->objectName() == key)
            return button;
    }
    return nullptr;
}

void frmMDI::mnuViewSection_Click(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kViewSectionCodes)))
        return;
    // Entry 2 of the View menu, for example, is section 15. The start screen is open to every
    // edition; a section that is not among the enabled ones brings up the frmGotoDownload dialog
    // instead of a window.
    const int code = kViewSectionCodes[index];
    const std::vector<int> codes = SectionCodesOf(enabledSections_);
    if (code == 0 || enabledSections_ == QLatin1String("0") ||
        std::find(codes.begin(), codes.end(), code) != codes.end()) {
        SelectSection(code);
        return;
    }
    frmGotoDownload promotion(this);
    ShowModalDialog(promotion);
}

void frmMDI::ArmStartTimer(int userStartScreen)
{
    if (startTimerUsed_)
        return;
    // With the bar shown and no start section chosen there is nothing to jump to. A collapsed bar
    // arms the timer whatever the setting, as its one section can't be picked from the bar.
    // startTimerUsed_ is still unset here, so a later call may arm it.
    if (sectionBarTwips_ >= SectionBarShownTwips && userStartScreen <= 0)
        return;
    startTimerUsed_ = true;
    // Both bars stay off until timerSplash_Timer has run, so that a click can't choose a section
    // that the timer would then replace.
    OutlookBarEnabled(false);
    toolbar_->setEnabled(false);
    timerSplash_->start(1300);
}

void frmMDI::timerSplash_Timer()
{
    // Stopped by hand to make the repeating timer fire once. An edition with chosen sections goes
    // to the first one listed ("12 15" opens 12); the one with all sections goes to the user's
    // start section, and 0 or less leaves the start screen up.
    timerSplash_->stop();
    int code = -1;
    if (enabledSections_ != QLatin1String("0")) {
        const std::vector<int> codes = SectionCodesOf(enabledSections_);
        if (!codes.empty())
            code = codes.front();
    } else {
        const auto& slot = MainWindowSlots().UserStartSection;
        const int start = slot ? slot() : Session().UserSettings.StartSection;
        if (start > 0)
            code = start;
    }
    if (code >= 0 && SectionButton(code))
        optSection_ButtonClick(code);
    // Switched on again even when no section was opened or the gate refused it; otherwise the user
    // would have no way on from the start screen.
    OutlookBarEnabled(true);
    toolbar_->setEnabled(true);
}

// --- Private records.

void frmMDI::HideShow()
{
    // Brings the window in line with Session().ShowPrivate, which callers must have set before:
    // the Lock button, the menu entry's text, the section shown and the idle flag. It doesn't
    // change that value itself, so an extra call with nothing changed does no harm.
    const bool showPrivate = Session().ShowPrivate;
    ToolbarButton(kLockButton)->setEnabled(showPrivate);
    mnuViewShowPrivate_Switch();
    const int section = Session().CurrentSection;
    switch (section) {
    case 0:
        break;
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17: {
        if (section == 12)
            RecordState().DataChanged = true;
        SectionModule* module = FindSectionModule(section);
        if (module && CurrentSectionWindow())
            module->RefreshPrivate(CurrentSectionWindow());
        break;
    }
    default:
        // Of the section codes only 13, the diary, gets here. It is shown only together with
        // private records, so hiding them leads to the start screen.
        if (!showPrivate) {
            SelectSection(0);
        } else if (SectionModule* module = FindSectionModule(section);
                   module && CurrentSectionWindow()) {
            // The diary, shown only with private records: the preferences' changes reach it.
            module->RefreshPrivate(CurrentSectionWindow());
        }
        break;
    }
    const auto& idleAction = MainWindowSlots().UserIdleAction;
    const int action = idleAction ? idleAction() : Session().UserSettings.IdleAction;
    // True only with idle action 0 and the private records hidden; in any other case the flag is
    // cleared here.
    ShellState().IdleResetFlag = action == 0 && !Session().ShowPrivate;
}

void frmMDI::mnuViewShowPrivate_Switch()
{
    const bool showPrivate = Session().ShowPrivate;
    // The entry names what a click will do and not the present state, so the text is the opposite
    // of ShowPrivate.
    findChild<QAction*>(QStringLiteral("mnuViewShowPrivate"))
        ->setText(showPrivate ? QStringLiteral("Hide Private Records")
                              : QStringLiteral("Show Private Records"));
    ToolbarButton(kLockButton)->setEnabled(showPrivate);
}

void frmMDI::mnuViewShowPrivate_Click()
{
    auto& session = Session();
    if (session.ShowPrivate) {
        // Hiding needs no passphrase, showing does. The value changes before the caches are wiped
        // and the window is replaced, because the new window reads its records anew and must
        // already find them hidden.
        session.ShowPrivate = false;
        WipeSectionCaches(); // the lock leaves no decrypted record in memory
        ReplaceShownWindowAfterLock();
    } else {
        const auto& verify = MainWindowSlots().VerifyPassphrase;
        if (verify && verify()) {
            session.ShowPrivate = true;
            // The caches hold private records without their texts since the lock: the next
            // use reads them in full.
            WipeSectionCaches();
        }
    }
    HideShow();
}

// --- Database menus.

void frmMDI::SetDatabaseUiEnabled(bool on)
{
    // The wider of the two switches, used when no database is open: it also covers the section
    // bar, the View menu and the two Close entries of the File menu. SetLockAndFindEnabled leaves
    // those alone during a section switch.
    sectionBar_->setEnabled(on);
    for (const char* name : {"mnuFileCloseDB", "mnuFileCloseSection", "mnuToolsBackup",
                             "mnuToolsDbUtilitiesRepairCompact", "mnuToolsPreferences"})
        findChild<QAction*>(QLatin1String(name))->setEnabled(on);
    for (const char* name : {"mnuEdit", "mnuView"})
        findChild<QMenu*>(QLatin1String(name))->menuAction()->setEnabled(on);
    // Lock hides private records, so it needs both an open database and private records that are
    // shown.
    ToolbarButton(kLockButton)->setEnabled(on && Session().ShowPrivate);
    ToolbarButton(kFindButton)->setEnabled(on);
}

void frmMDI::SetLockAndFindEnabled(bool on)
{
    findChild<QMenu*>(QStringLiteral("mnuEdit"))->menuAction()->setEnabled(on);
    for (const char* name :
         {"mnuToolsBackup", "mnuToolsDbUtilitiesRepairCompact", "mnuToolsPreferences"})
        findChild<QAction*>(QLatin1String(name))->setEnabled(on);
    // The same in every section: Lock hides the private records shown.
    findChild<QAction*>(QStringLiteral("mnuViewShowPrivate"))->setEnabled(true);
    ToolbarButton(kLockButton)->setEnabled(on && Session().ShowPrivate);
    ToolbarButton(kFindButton)->setEnabled(on);
}

// --- Toolbar.

QAction* frmMDI::ToolbarButton(int n) const
{
    // Counts from 1 with separators included and gives null outside the bar. Callers that use the
    // result unchecked pass fixed places inside kToolbarButtons.
    const QList<QAction*> buttons = toolbar_->actions();
    if (n < 1 || n > buttons.size())
        return nullptr;
    return buttons[n - 1];
}

int frmMDI::ToolbarImageNumber(int n) const
{
    if (n < 1 || n >= static_cast<int>(toolbarImages_.size()))
        return 0;
    return toolbarImages_[n];
}

void frmMDI::SetToolbarImage(int n, int image)
{
    // Toolbar1_MouseMove asks for a picture at nearly every move of the pointer; an unchanged one
    // is left alone, so the button is not painted again for it.
    if (toolbarImages_[n] == image)
        return;
    toolbarImages_[n] = image;
    if (QAction* button = ToolbarButton(n))
        button->setIcon(imageList_[image]);
}

void frmMDI::Toolbar1_ButtonClick(QAction* button)
{
    if (!button)
        return;
    const QString key = button->objectName();
    if (key == QLatin1String("Reset")) {
        RunOperation(QStringLiteral("TerminateProgram"));
    } else if (key == QLatin1String("Lock")) {
        RunOperation(QStringLiteral("frmMDI.mnuViewShowPrivate_Click"));
    } else if (key == QLatin1String("Find")) {
        RunOperation(QStringLiteral("frmFind"));
    } else if (key.startsWith(QLatin1String("itCal")) && button->isCheckable()) {
        // Turns the place in the bar into a view from 0 to 3. Week stands at index 8, so 8 + 1 - 7
        // gives view 2.
        const int view =
            static_cast<int>(toolbar_->actions().indexOf(button)) + 1 - kFirstViewButton;
        SetCalendarViewButtons(view);
        // Sent before CurrentView is updated, so a directly connected receiver still finds the
        // former view there and must take the new one from the signal's argument.
        emit calendarViewChosen(view);
        ShellState().CurrentView = view;
    } else if (key == QLatin1String("itCalNewApp")) {
        emit newAppointmentRequested();
    } else if (key == QLatin1String("itCalNewAllday")) {
        emit newAlldayEventRequested();
    }
}

void frmMDI::mnuCalendarView_Click(int index)
{
    if (index < 0 || index > 3)
        return;
    QAction* button = ToolbarButton(kFirstViewButton + index);
    // setChecked() releases the other view buttons but runs no click handler, so the click is
    // carried out by the next line.
    button->setChecked(true);
    Toolbar1_ButtonClick(button);
}

void frmMDI::SetCalendarViewButtons(int view)
{
    for (int i = 0; i < 4; ++i) {
        // For view 2 the Week button gets picture 14 and the others their plain ones, 4, 5 and 7.
        // The menu entry of the view shown is greyed, as choosing it would change nothing.
        SetToolbarImage(kFirstViewButton + i, i == view ? i + 12 : i + 4);
        if (auto* entry = findChild<QAction*>(QStringLiteral("mnuCalendarView_%1").arg(i)))
            entry->setEnabled(i != view);
    }
}

void frmMDI::Toolbar1_MouseMove(const QPoint& pos)
{
    QAction* first = ToolbarButton(kFirstViewButton);
    if (!first->isVisible())
        return;
    QWidget* firstWidget = toolbar_->widgetForAction(first);
    QWidget* lastWidget = toolbar_->widgetForAction(ToolbarButton(kLastViewButton));
    if (!firstWidget || !lastWidget)
        return;
    const QRect band = firstWidget->geometry();
    const QRect last = lastWidget->geometry();
    // The band runs from the left edge of Day to the right edge of Month at the height of the
    // first button. A pointer outside it, such as the (-1, -1) passed when the mouse leaves the
    // toolbar, gives the buttons that are not pressed their plain picture back.
    const bool inBand = pos.y() >= band.top() && pos.y() <= band.top() + band.height() &&
                        pos.x() >= band.left() && pos.x() <= last.left() + last.width();
    for (int i = 0; i < 4; ++i) {
        QAction* button = ToolbarButton(kFirstViewButton + i);
        if (button->isChecked())
            continue;
        const QWidget* widget = toolbar_->widgetForAction(button);
        const QRect area = widget ? widget->geometry() : QRect();
        const bool over = inBand && pos.x() >= area.left() && pos.x() <= area.left() + area.width();
        SetToolbarImage(kFirstViewButton + i, over ? i + 8 : i + 4);
    }
}

void frmMDI::SetCalendarButtonsVisible(bool visible)
{
    // Starts at the separator before the view buttons, so no lone line is left in the bar when
    // they go, and runs to the last button, 13.
    for (int n = kFirstViewButton - 1; n <= 13; ++n) {
        QAction* button = ToolbarButton(n);
        button->setVisible(visible);
        // A hidden view button is released as well, so the calendar doesn't find an old view still
        // pressed when it next shows its buttons.
        if (!visible && button->isCheckable())
            button->setChecked(false);
    }
}

bool frmMDI::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Shortcut && watched == menuBar()) {
        // The bar keeps an Alt letter for each of its menus, the hidden section menus too, and
        // hands a letter that a hidden menu shares to each holder in turn: Alt+C would open the
        // shown Calendar menu only every other time. Only a shown menu takes its letter.
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        for (QAction* action : menuBar()->actions()) {
            if (action->isVisible() && action->isEnabled() &&
                QKeySequence::mnemonic(action->text()) == key) {
                menuBar()->setActiveAction(action);
                break;
            }
        }
        // Swallowed even when no shown menu has the letter; passed on, the menu bar would go
        // through its own round of holders after all.
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == toolbar_ || widget->parentWidget() == toolbar_)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The event's position is relative to the widget that got it, which may be one of the
            // buttons, while Toolbar1_MouseMove compares places within the toolbar.
            Toolbar1_MouseMove(widget->mapTo(toolbar_, mouse->position().toPoint()));
        }
    } else if (event->type() == QEvent::Leave && watched == toolbar_) {
        Toolbar1_MouseMove(QPoint(-1, -1));
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Edit commands and timers.

void frmMDI::mnuEditCopy_Click()
{
    // The guard exists only once the window has loaded. Its false result means that nothing was
    // taken, and the status bar says so instead of leaving the user to believe the clipboard has
    // changed.
    if (clipboard_ && !clipboard_->mnuEditCopy_Click(ActiveControl(this)))
        ShowStatusNotice(NothingToCopyComment());
}

void frmMDI::mnuEditCut_Click()
{
    if (clipboard_ && !clipboard_->mnuEditCut_Click(ActiveControl(this)))
        ShowStatusNotice(NothingToCopyComment());
}

void frmMDI::mnuEditPaste_Click()
{
    if (clipboard_)
        clipboard_->mnuEditPaste_Click(ActiveControl(this));
}

void frmMDI::timerPW_Timer()
{
    timerPW_->stop();
}

void frmMDI::timerTimeout_Timer()
{
    if (MainWindowSlots().timerTimeout_Timer)
        MainWindowSlots().timerTimeout_Timer();
    else if (idle_)
        idle_->timerTimeout_Timer();
}

// --- The idle actions.

IdleTimeoutHandlers frmMDI::IdleHandlers()
{
    // The handlers read the settings each time they are called, so changed preferences count
    // without a new monitor. The monitor is made as this window's child and must not call them
    // once the window is gone.
    IdleTimeoutHandlers handlers;
    handlers.IdleMinutes = [] { return static_cast<int>(Session().UserSettings.IdleMinutes); };
    handlers.IdleAction = [] {
        const auto& slot = MainWindowSlots().UserIdleAction;
        return slot ? slot() : static_cast<int>(Session().UserSettings.IdleAction);
    };
    handlers.ShowCountdown = [this](const QString& text) { SetIdleCountdownText(text); };
    handlers.PrivateShown = [] { return Session().ShowPrivate; };
    handlers.HidePrivate = [this] { IdleHidePrivate(); };
    handlers.ShowStartScreen = [this] { IdleLock(); };
    handlers.EndProgram = [this] { IdleEndProgram(); };
    handlers.HideSections = [this](bool hidden) { CoverSections(hidden); };
    return handlers;
}

void frmMDI::CoverSections(bool covered)
{
    if (covered) {
        mdiArea_->setVisible(false);
        // A second cover while the first still stands keeps the first seal. A new one would take
        // in the emptied controls, and the texts held by the first would be lost.
        if (sectionSeal_)
            return;
        sectionSeal_ = std::make_unique<TextSeal>();
        sealedWindow_ = CurrentSectionWindow();
        // Remembered with the window, so that uncovering asks the module that covered it, whatever
        // CurrentSection says by then.
        sealedSection_ = Session().CurrentSection;
        if (sealedWindow_) {
            // The controls first, which also has Qt let go of what it kept of the entries drawn;
            // then what the window holds besides: its models' rows and the record in hand.
            sectionSeal_->TakeShown(sealedWindow_);
            if (SectionModule* module = FindSectionModule(sealedSection_))
                module->CoverRecords(sealedWindow_, *sectionSeal_);
        }
        // Whatever was read again since the time-out began (a closed dialog's caller may have
        // read records on its way out) goes too.
        WipeSectionCaches();
        return;
    }
    if (sectionSeal_) {
        // The window may have gone while it was covered; its texts then have no place to return to
        // and are dropped with the seal. Otherwise the control texts come back first and the
        // module's records after them, and the area is shown last, when all is in place.
        if (sealedWindow_) {
            sectionSeal_->Restore();
            if (SectionModule* module = FindSectionModule(sealedSection_))
                module->UncoverRecords(sealedWindow_);
        }
        sectionSeal_.reset();
    }
    sealedWindow_.clear();
    mdiArea_->setVisible(true);
}

void frmMDI::IdleHidePrivate()
{
    // Cleared first, since the steps below read it: the replacement window loads without private
    // records and HideShow sets the buttons and the menu by it.
    Session().ShowPrivate = false;
    // Again here: a dialog closed by the time-out may have read records on its way out.
    WipeSectionCaches();
    ReplaceShownWindowAfterLock();
    HideShow();
}

void frmMDI::ReplaceShownWindowAfterLock()
{
    // A section window keeps what it showed in its own members, lists and panes; only its end
    // wipes all of that, as at the close. A new window reads what may still be shown. The
    // diary goes to the start screen anyway, and the budget hides its private rows itself.
    const int section = Session().CurrentSection;
    if (section < 11 || section > 16 || section == 13 || !CurrentSectionWindow())
        return;
    // Goes straight to the window swap and not through SwitchSection: the section stays the same,
    // so no gate and no editor question is wanted. The module is handed the old window to make the
    // new one in its place.
    ShowSectionWindow(section, true);
}

void frmMDI::IdleLock()
{
    // The accepted passphrase and PINs are forgotten before the start screen comes up, so there is
    // no moment in which the locked program still counts as unlocked.
    ForgetUnlockedState();
    SwitchToStartScreen();
    // Whatever else of the program is open goes too: nothing stays in sight while locked.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() &&
            window->objectName().startsWith(QLatin1String("frm")))
            window->close();
    }
}

void frmMDI::IdleEndProgram()
{
    // closeEvent can leave the program running, when an editor holds on to its changes or the
    // window never finished loading. ShutdownStarted tells the difference, and the shutdown is
    // then started directly, so the idle end always takes effect.
    close();
    if (!StartState().ShutdownStarted)
        ShutdownProgram();
}

// --- Other menu entries.

void frmMDI::mnuCalendarTodoRCEdit_Click()
{
    emit todoListEditRequested();
}

void frmMDI::mnuDbRepair(const QString& path)
{
    // Not a call to itself: the menu's operation is "frmMDI.mnuDbRepair", and this passes the path
    // on to "mnuDbRepair", the one filled from outside.
    RunOperation(QStringLiteral("mnuDbRepair"), path);
}

void frmMDI::DbBackup()
{
    RunOperation(QStringLiteral("DbBackup"));
}

void frmMDI::DbRestore()
{
    RunOperation(QStringLiteral("DbRestore"));
}

void frmMDI::mnuAddressBoxRCDialPhone_Click()
{
    QString selection;
    SectionModule* module = FindSectionModule(Session().CurrentSection);
    if (module && CurrentSectionWindow())
        selection = module->DialSelection(CurrentSectionWindow());
    // The number comes from DialogState().DialogResult. The selection goes along as the section's
    // module reports it and stays empty on the start screen.
    PromptAndDial(DialogState().DialogResult, selection);
}

void frmMDI::mnuHelpTipOfDay_Click()
{
    RegWriteDword(TipsAtStartupSetting, 1);
    frmTip tip(this);
    // The tip may already have closed itself while it was being built, in which case there is no
    // dialog left to show.
    if (!tip.ClosedAtLoad())
        ShowModalDialog(tip);
}

void frmMDI::mnuHelpWebsite_Click()
{
    // The browser comes up over the window; no section's data stays behind it.
    if (Session().CurrentSection != 0)
        SelectSection(0);
    OpenWebDocument(MakerWebPage());
}

void frmMDI::mnuHelpAbout_Click()
{
    // The window stays open beside the main one and deletes itself when closed. A second click
    // while it is open brings the same one to the front instead of making another.
    if (!about_) {
        about_ = new frmAbout(this);
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->show();
    about_->raise();
}

// --- Status bar.

void frmMDI::SetIdleCountdownText(const QString& text)
{
    autoshutoff_->setText(text);
}

void frmMDI::UpdateClock()
{
    const QDateTime now = NaiveNow();
    const QLocale locale;
    kDate_->setText(locale.toString(now.date(), QLocale::ShortFormat));
    kTime_->setText(locale.toString(now.time(), QLocale::ShortFormat));
    const std::optional<bool> numLock = NumLockState();
    // A state that can't be read looks the same as a lamp that is off: the NUM panel is greyed.
    // The lamp is read anew at each tick of the status clock.
    kNumLock_->setEnabled(numLock.value_or(false));
}

} // namespace kv
