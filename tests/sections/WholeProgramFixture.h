#pragma once
// The program as a user starts it, every section registered, on a fresh default database folder
// and fresh recent-file settings; each test's own answers go in between PrepareStart and
// ShowStarted.
#include "sections/ProgramSections.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "shell/window/SectionModule.h"
#include "shell/window/StartupFlows.h"
#include "storage/DatabaseOpening.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

namespace kvtest {

class WholeProgramFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetSessionForStart();
        kv::OpeningSteps() = kv::DefaultOpeningSteps();
        QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"));
        settings.remove(QStringLiteral("MostRecentFiles"));
        settings.remove(QStringLiteral("User"));
        QDir(kv::DefaultDatabaseFolder()).removeRecursively();
    }
    void TearDown() override
    {
        if (window)
            kv::ShutdownProgram();
        MainWindowFixture::TearDown();
        kv::ClearSectionModules();
        ResetSessionForStart();
        QDir(kv::DefaultDatabaseFolder()).removeRecursively();
        QLocale::setDefault(QLocale::c());
    }

    // Everything of a start before the main window loads: the sections, this fixture's shell
    // and the start-up flows; the program's end is counted, not carried out.
    void PrepareStart()
    {
        DeleteClosedWindows();
        ResetMainWindowState();
        ResetSessionForStart();
        kv::ClearSectionModules();
        kv::RegisterProgramSections();
        kv::InstallShellServices(&shell);
        kv::InstallStartupFlows();
        kv::MainWindowSlots().EndProgram = [this] { ++endCalls; };
    }

    // The main window of the full edition loaded, as big as a laptop's screen.
    void ShowStarted()
    {
        Load(QStringLiteral("0"));
        window->resize(1366, 768);
        window->show();
    }

    ScriptedQtShell shell;
};

} // namespace kvtest
