#include "shell/window/Start.h"

#include "platform/ProcessGuard.h"
#include "shell/dialogs/frmInputbox.h"
#include "shell/dialogs/frmOptions.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/Edition.h"
#include "shell/services/EmptyPaste.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/ProgramStyle.h"
#include "shell/services/ScreenFit.h"
#include "shell/services/ShellIcons.h"
#include "shell/services/UiHooks.h"
#include "shell/window/DatabaseTools.h"
#include "shell/window/QtShellServices.h"
#include "shell/window/StartupFlows.h"
#include "shell/window/frmFind.h"
#include "shell/window/frmMDI.h"
#include "storage/CloseDatabase.h"
#include "storage/ProgramVersion.h"
#include "storage/Session.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kv {
namespace {

// The message that names each section in the edition title.
int SectionNameMessage(int code)
{
    switch (code) {
    case 11:
        return 383;
    case 12:
        return 113;
    case 13:
        return 114;
    case 14:
        return 115;
    case 15:
        return 116;
    case 16:
        return 117;
    case 17:
        return 121;
    default:
        return 0;
    }
}

} // namespace

StartStateValues& StartState()
{
    static StartStateValues state;
    return state;
}

QString BuildEditionTitle(const QString& enabledSections)
{
    QString title;
    for (const QString& part : enabledSections.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int message = SectionNameMessage(part.toInt(&ok));
        if (ok && message)
            title += QLatin1Char(' ') + GetMessageText(message);
    }
    return title;
}

bool OpenHelpFile()
{
    const QString& file = StartState().HelpFile;
    if (file.isEmpty() || !QFileInfo(file).isFile() || !UiHooks().OpenUrl)
        return false;
    return UiHooks().OpenUrl(QUrl::fromLocalFile(file));
}

int Main(int argc, char** argv, const std::function<void(frmMDI& window)>& install)
{
    // Before anything is read: no core file and no other process of the user sees what the
    // program decrypts.
    GuardProcess();
    QApplication app(argc, argv);
    InstallProgramStyle();
    InstallEmptyPasteGuard();
    InstallScreenFit();
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(kProgramVersionMajor)
                                            .arg(kProgramVersionMinor)
                                            .arg(kProgramVersionRevision));
    QApplication::setWindowIcon(ProgramIcon());

    auto& state = StartState();
    state.EditionTitle = BuildEditionTitle(EnabledSections());
    state.HelpFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KvnHelp.chm"));

    // The storage core reaches the user (messages, the passphrase dialog, the status line)
    // through these services for as long as the program runs.
    QtShellServices services;
    InstallShellServices(&services);
    struct Uninstall {
        ~Uninstall() { InstallShellServices(nullptr); }
    } uninstall;

    InstallStartupFlows();
    // Every prompt is the program's own: what was typed into it outlasts the idle time-out.
    UiHooks().InputBox = AskInPrompt;
    // The opening's dialogs come up over the main window with its start screen, not over an
    // empty desktop.
    auto& table = MainWindowSlots();
    table.OpenAtStartup = [open = table.OpenAtStartup](frmMDI& window) {
        window.show();
        if (open)
            open(window);
    };
    frmMDI window;
    InstallPreferences();
    InstallDatabaseTools();
    InstallFind();
    if (install)
        install(window);
    if (!window.MDIForm_Load() || state.ShutdownStarted)
        return 0;
    window.show();
    return QApplication::exec();
}

void EndProgramRoutine()
{
    auto& state = StartState();
    if (state.ShutdownStarted)
        return;
    state.ShutdownStarted = true;
    const auto& table = MainWindowSlots();
    if (Session().DatabaseOpen) {
        if (table.CloseDatabase)
            table.CloseDatabase();
        else
            CloseDatabase();
    }
    if (table.StopActivityHooks)
        table.StopActivityHooks();
    else
        StopActivityHooks();
    if (table.WipeClipboard)
        table.WipeClipboard();
    else
        WipeClipboard();
    if (frmMDI* window = MainWindow())
        window->close();
    if (table.EndProgram)
        table.EndProgram();
    else
        QCoreApplication::exit(0);
}

} // namespace kv
