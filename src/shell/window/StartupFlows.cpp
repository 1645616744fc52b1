#include "shell/window/StartupFlows.h"

#include "platform/Dao.h"
#include "platform/Registry.h"
#include "shell/dialogs/frmMenuDB.h"
#include "shell/dialogs/frmTip.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/SystemServices.h"
#include "shell/services/UiHooks.h"
#include "shell/window/DatabaseTools.h"
#include "shell/window/Start.h"
#include "shell/window/frmMDI.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>

namespace kv {
namespace {

constexpr int kMessageOpeningUnsuccessful = 97;
constexpr int kMessageAlreadyRunning = 135;
constexpr int kMessageOfferDefault = 160;
constexpr const char* kEndWithoutDatabase =
    "No database is open, and Kelvane cannot go on without one.\r\nEnd Kelvane now? No goes back "
    "to the database menu.";

// Whether the program is on its way out: every flow returns at once then.
bool Ending()
{
    return ProgramEnding() || StartState().ShutdownStarted;
}

void SetSectionBarEnabled(bool on)
{
    if (frmMDI* window = MainWindow())
        window->OutlookBarEnabled(on);
}

// The Tools menu stays off while the start looks for a database; once that is done it is on,
// with or without one: its Restore is the way back to a backup while none is open (the entries
// that need an open database follow EnableDatabaseUi).
void EnableToolsMenu()
{
    frmMDI* window = MainWindow();
    if (!window)
        return;
    if (auto* tools = window->findChild<QMenu*>(QStringLiteral("mnuTools")))
        tools->menuAction()->setEnabled(true);
}

int RunStep(const std::function<int()>& step)
{
    return step ? step() : -1;
}

// What the start says of the database file it opened last when it could not open it again.
QString NotOpenedText(const QString& path)
{
    const QString file = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QStringLiteral("The database file Kelvane opened last,\n") + file +
               QStringLiteral("\nis not there any more. Choose the file to open, or create a new "
                              "one.");
    return QStringLiteral("The database file Kelvane opened last,\n") + file +
           QStringLiteral("\nwas not opened; it stays as it is. Choose the file to open, or "
                          "create a new one.");
}

} // namespace

DatabaseOpeningSteps DefaultOpeningSteps()
{
    DatabaseOpeningSteps steps;
    steps.ReadRecentSettings = [] { ReadRecentSettings(); };
    steps.TryOpenDatabaseFile = [] { return TryOpenDatabaseFile(Session().DbPath); };
    steps.OpenDatabaseChecked = [] { return OpenDatabaseChecked(); };
    steps.NewDatabase = [] { return NewDatabase(); };
    steps.OpenDatabaseDialog = [] { return OpenDatabaseDialog(); };
    steps.ChooseDatabaseFile = [] { return ChooseDatabaseFile(); };
    steps.OpenChosenDatabaseFile = [](const QString& path) { return OpenChosenDatabaseFile(path); };
    steps.RefusalBeforeClosing = [](const QString& path) { return RefusalBeforeClosing(path); };
    return steps;
}

DatabaseOpeningSteps& OpeningSteps()
{
    static DatabaseOpeningSteps steps = DefaultOpeningSteps();
    return steps;
}

QString DefaultDatabaseFolder()
{
    QString documents = GetSpecialFolder(SpecialFolderPersonal);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Kelvane"));
}

QString DefaultDatabaseOffer()
{
    // The table's text names the path as another system spells it; the offer names the file
    // that a Yes creates here.
    const QString path = QDir::toNativeSeparators(
        QDir(DefaultDatabaseFolder()).filePath(QLatin1String(DefaultDatabaseFileName)));
    QString text = GetMessageText(kMessageOfferDefault);
    text.replace(QStringLiteral("\"My Documents\\Kelvane\\mydata.kvn\""),
                 QLatin1Char('"') + path + QLatin1Char('"'));
    return text;
}

void OpenDatabaseAtStartup(frmMDI& window)
{
    StorageSession& session = Session();
    const DatabaseOpeningSteps& steps = OpeningSteps();
    if (steps.ReadRecentSettings)
        steps.ReadRecentSettings();
    session.DatabaseOpen = false;
    // The file is the one thing two instances must not share: another instance that has it
    // open refuses this one, whatever session or runtime folder either started from.
    if (!session.DbPath.isEmpty() && DBEngine::HeldByAnotherProgram(session.DbPath)) {
        ShowOkMessage(GetMessageText(kMessageAlreadyRunning));
        ShutdownProgram();
        return;
    }

    const QString remembered = session.DbPath;
    if (RunStep(steps.TryOpenDatabaseFile) == 0) {
        if (RunStep(steps.OpenDatabaseChecked) != 0 && !Ending())
            ShowDatabaseChooser();
    } else {
        const QString folder = DefaultDatabaseFolder();
        bool offered = false;
        // A file the user has could not be opened (refused, damaged, not repaired): it is
        // named, and the chooser follows; a new empty database is offered only to a user who
        // has none yet.
        if (!remembered.isEmpty() && session.DbPath.isEmpty() && !Ending())
            ShowOkMessage(NotOpenedText(remembered));
        if (remembered.isEmpty() && session.DbPath.isEmpty() && !QFileInfo::exists(folder)) {
            offered = true;
            const MessageAnswer answer = Shell().ShowMessage(
                DefaultDatabaseOffer(), MessageButtons::YesNo, MessageIcon::None);
            if (answer == MessageAnswer::Yes) {
                QDir().mkpath(folder);
                session.DbPath = QDir(folder).filePath(QLatin1String(DefaultDatabaseFileName));
                session.CreateAtDefaultPath = true;
                if (RunStep(steps.NewDatabase) != 0 && !Ending())
                    ShowDatabaseChooser();
            } else {
                offered = false;
            }
        }
        if (!offered && !Ending())
            ShowDatabaseChooser();
    }
    if (Ending())
        return;
    window.ArmStartTimer(session.UserSettings.StartScreen);
}

void FinishStartup(frmMDI& window)
{
    if (Ending())
        return;
    if (!Session().DatabaseOpen) {
        ShowOkMessage(GetMessageText(kMessageOpeningUnsuccessful));
        EnableToolsMenu();
        return;
    }
    if (RegReadString(TipsAtStartupSetting) != QLatin1String("0") &&
        window.Edition() == QLatin1String("0")) {
        frmTip tip(&window);
        if (!tip.ClosedAtLoad())
            ShowModalDialog(tip);
    }
    if (Session().UserSettings.StartScreen == 0)
        window.OutlookBarEnabled(true);
    EnableToolsMenu();
}

void cmdCancel_Click()
{
    if (!Session().DatabaseOpen)
        ShutdownProgram();
}

void ShowDatabaseChooser()
{
    frmMenuDB::Choice choice = frmMenuDB::Choice::None;
    {
        frmMenuDB chooser(DialogOwner());
        ShowModalDialog(chooser);
        choice = chooser.Chosen();
    }
    // Esc or the title bar's button while no database is open would end the program at once:
    // it asks, and No (the default) shows the menu again.
    if (choice == frmMenuDB::Choice::Dismissed && !Session().DatabaseOpen && !Ending() &&
        Shell().ShowMessageWithDefault(QString::fromUtf8(kEndWithoutDatabase),
                                       MessageButtons::YesNo, MessageIcon::Question,
                                       MessageAnswer::No) != MessageAnswer::Yes) {
        if (!Ending())
            ShowDatabaseChooser();
        return;
    }
    switch (choice) {
    case frmMenuDB::Choice::NewDatabase:
        cmdNewDB_Click();
        break;
    case frmMenuDB::Choice::OpenDatabase:
        cmdOldDB_Click();
        break;
    case frmMenuDB::Choice::RestoreDatabase:
        cmdRestoreDB_Click();
        break;
    case frmMenuDB::Choice::Exit:
    case frmMenuDB::Choice::Dismissed:
    case frmMenuDB::Choice::None:
        cmdCancel_Click();
        break;
    }
}

void cmdRestoreDB_Click()
{
    DbRestore();
    // Cancelled, or restored and not opened: the chooser again, as after its other commands.
    if (!Session().DatabaseOpen && !Ending())
        ShowDatabaseChooser();
    if (Ending())
        return;
    EnableToolsMenu();
    SetSectionBarEnabled(Session().DatabaseOpen);
}

void cmdNewDB_Click()
{
    if (RunStep(OpeningSteps().NewDatabase) != 0) {
        if (!Ending())
            ShowDatabaseChooser();
        return;
    }
    EnableToolsMenu();
}

void cmdOldDB_Click()
{
    const DatabaseOpeningSteps& steps = OpeningSteps();
    StorageSession& session = Session();
    SetSectionBarEnabled(false);
    const QString remembered = session.DbPath;

    const int chosen = RunStep(steps.OpenDatabaseDialog);
    if (Ending())
        return;
    bool open = chosen == 0;
    if (chosen != 0) {
        // A file that failed while another path was remembered leaves it at the message.
        if (!remembered.isEmpty() && chosen != OpenDialogCancelled)
            return;
        ShowDatabaseChooser();
        if (Ending())
            return;
        // The chooser just shown may have opened a database itself; it is not opened twice.
        open = !session.DatabaseOpen && !session.DbPath.isEmpty();
    }
    if (open && RunStep(steps.OpenDatabaseChecked) != 0 && !Ending())
        ShowDatabaseChooser();
    if (Ending())
        return;
    if (!session.DatabaseOpen) {
        ShowOkMessage(GetMessageText(kMessageOpeningUnsuccessful));
        ShutdownProgram();
        return;
    }
    EnableToolsMenu();
    SetSectionBarEnabled(true);
}

void mnuFileNew_Click()
{
    SelectSection(0);
    SetSectionBarEnabled(false);
    if (Session().DatabaseOpen)
        CloseDatabase();
    if (Ending())
        return;
    if (RunStep(OpeningSteps().NewDatabase) != 0) {
        if (!Ending())
            ShowDatabaseChooser();
        return;
    }
    LoadUserSettings();
    if (Ending())
        return;
    EnableToolsMenu();
    SetSectionBarEnabled(true);
}

void mnuFileOpen_Click()
{
    const DatabaseOpeningSteps& steps = OpeningSteps();
    // The open database stays as it is until another file is chosen: the dialog's Cancel leaves
    // it open with the section that was shown, and never leads to the database menu.
    const std::optional<QString> chosen =
        steps.ChooseDatabaseFile ? steps.ChooseDatabaseFile() : std::nullopt;
    if (Ending() || (!chosen && Session().DatabaseOpen))
        return;
    // A file that cannot take the open database's place is named before anything is closed: the
    // open database stays as it is, with the section that was shown.
    if (chosen && Session().DatabaseOpen && steps.RefusalBeforeClosing) {
        if (const std::optional<QString> refusal = steps.RefusalBeforeClosing(*chosen)) {
            Shell().ShowMessage(*refusal, MessageButtons::Ok, MessageIcon::Exclamation);
            return;
        }
    }
    // Should the chosen file not open after all (a damaged one not repaired, its passphrase not
    // given), the database closed for it opens again without its passphrase.
    const HeldPassphrase held;
    const QString previousPath = Session().DbPath;
    const int previousSection = Session().CurrentSection;
    SelectSection(0);
    SetSectionBarEnabled(false);
    CloseDatabase();
    if (Ending())
        return;
    const int tried = chosen && steps.OpenChosenDatabaseFile ? steps.OpenChosenDatabaseFile(*chosen)
                                                             : OpenDialogCancelled;
    const bool opened = tried == 0 && RunStep(steps.OpenDatabaseChecked) == 0;
    bool reopened = false;
    if (!opened && held.Held() && !Ending() && !Session().DatabaseOpen) {
        Session().DbPath = previousPath;
        reopened = ReopenDatabase(held) == 0;
    }
    if (!opened && !Ending() && !Session().DatabaseOpen)
        ShowDatabaseChooser();
    if (Ending())
        return;
    if (!Session().DatabaseOpen)
        ShowDatabaseChooser();
    if (Ending())
        return;
    EnableToolsMenu();
    // Sections read the open database; without one the bar stays off.
    SetSectionBarEnabled(Session().DatabaseOpen);
    if (reopened && Session().DatabaseOpen && previousSection != 0)
        SelectSection(previousSection);
}

void mnuFileCloseDB_Click()
{
    const StorageSession& session = Session();
    if (session.DatabaseOpen && QFileInfo::exists(session.DbPath))
        CloseDatabase();
}

void InstallStartupFlows()
{
    MainWindowSlotTable& table = MainWindowSlots();
    table.OpenAtStartup = [](frmMDI& window) { OpenDatabaseAtStartup(window); };
    table.FinishStartup = [](frmMDI& window) { FinishStartup(window); };
    table.VerifyPassphrase = [] { return VerifyPassphrase(false); };
}

} // namespace kv
