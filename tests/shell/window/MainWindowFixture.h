#pragma once
// A loaded main window with its slots watched: the end of the program, modal dialogs and every
// desktop request are recorded instead of happening, and all program-wide state the window
// touches is fresh for each test and put back afterwards.
#include "shell/services/MainWindowSlots.h"
#include "shell/services/ShellState.h"
#include "shell/services/ShellTestHooks.h"
#include "shell/window/QtShellServices.h"
#include "shell/window/SectionModule.h"
#include "shell/window/Start.h"
#include "shell/window/frmMDI.h"
#include "storage/Session.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace kvtest {

inline void ResetMainWindowState()
{
    kv::MainWindowSlots() = kv::MainWindowSlotTable();
    kv::ClearSectionModules();
    kv::StartState() = kv::StartStateValues();
    kv::ShellState() = kv::ShellStateValues();
    auto& session = kv::Session();
    session.DbPath.clear();
    session.DatabaseOpen = false;
    session.ShowPrivate = false;
    session.ProgramEnding = false;
}

// Lets windows closed with deleteLater go.
inline void DeleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A stand-in section window: a named widget with one text box "txtField".
inline QWidget* MakeSectionWindow(const QString& name)
{
    auto* window = new QWidget;
    window->setObjectName(name);
    auto* field = new QLineEdit(window);
    field->setObjectName(QStringLiteral("txtField"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(field);
    return window;
}

// A stand-in section: makes a named window (MakeSectionWindow) and counts its creations; Refresh,
// when set, hears the private-records switch. It claims its section's menu entries without
// running anything for them.
class StandInSection : public kv::SectionModule {
public:
    StandInSection(int code, QString name, std::map<QString, int>& created)
        : code_(code), name_(std::move(name)), created_(created)
    {
    }
    int Code() const override { return code_; }
    QWidget* CreateWindow(kv::frmMDI&) override
    {
        ++created_[name_];
        return MakeSectionWindow(name_);
    }
    void RefreshPrivate(QWidget* window) override
    {
        if (Refresh)
            Refresh(window);
    }
    void ConnectActions(kv::SectionActions& actions) override
    {
        for (const kv::SectionMenuEntry& entry : kv::SectionMenuEntries())
            if (entry.section == code_)
                actions.Action(entry.entry);
    }

    std::function<void(QWidget* shown)> Refresh;

private:
    int code_;
    QString name_;
    std::map<QString, int>& created_;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMainWindowState();
        // No stored geometry or tip switch from an earlier test of the same process.
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Kelvane"))
            .remove(QStringLiteral("Startup"));
        kv::InstallShellServices(&services);
        auto& table = kv::MainWindowSlots();
        table.EndProgram = [this] { ++endCalls; };
        table.ShowModal = [this](QDialog& dialog) {
            modals << dialog.objectName();
            return 0;
        };
    }
    void TearDown() override
    {
        window.reset();
        DeleteClosedWindows();
        ResetMainWindowState();
        kv::InstallShellServices(nullptr);
    }

    kv::frmMDI& Load(const QString& edition = QStringLiteral("17"))
    {
        window =
            std::make_unique<kv::frmMDI>(edition, folder.file(QStringLiteral("instance.lock")));
        EXPECT_TRUE(window->MDIForm_Load());
        return *window;
    }

    // Registers a stand-in window for a section and counts its creations.
    StandInSection& RegisterSection(int code, const QString& name)
    {
        auto section = std::make_shared<StandInSection>(code, name, created);
        kv::RegisterSectionModule(section);
        return *section;
    }
    // The stand-in registered for a code.
    StandInSection& Section(int code)
    {
        auto* section = dynamic_cast<StandInSection*>(kv::FindSectionModule(code));
        EXPECT_NE(section, nullptr) << code;
        return *section;
    }

    template <typename T = QAction> T* Control(const QString& name)
    {
        T* control = window->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }

    QString ShownSection() const
    {
        QWidget* shown = window->CurrentSectionWindow();
        return shown ? shown->objectName() : QString();
    }

    ShellTestHooks hooks;
    TempFolder folder;
    std::unique_ptr<kv::frmMDI> window;
    int endCalls = 0;
    kv::QtShellServices services;
    QStringList modals;
    std::map<QString, int> created;
};

} // namespace kvtest
