#pragma once
// The whole program started on a fresh file, for tests that open its editors as the user opens
// them and drive them while they are open (a walk run inside the editor's modal display).
#include "WholeProgramFixture.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"

#include <QAction>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

namespace kvtest {

inline const QString kOpenedEditorsPassphrase = QStringLiteral("Seven quiet harbours at dusk");

class OpenedEditorsFixture : public WholeProgramFixture {
public:
    // What the editors' openers and the ways out reach of the program.
    ScriptedQtShell& Shell() { return shell; }
    kv::frmMDI& Main() { return *window; }

    void Trigger(const char* action)
    {
        auto* entry = window->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(entry, nullptr) << action;
        entry->trigger();
    }

    // The idle time-out's tick once the user's minute has passed, locking the program.
    void TimeOut()
    {
        kv::Session().UserSettings.IdleMinutes = 1;
        kv::Session().UserSettings.IdleAction = 1;
        kv::ShellState().IdleResetFlag = false;
        kv::ShellState().LastActivityTick = kv::SteadyMilliseconds() - 120000;
        window->Idle()->timerTimeout_Timer();
        kv::Session().UserSettings.IdleMinutes = 0;
    }

protected:
    void SetUp() override
    {
        WholeProgramFixture::SetUp();
        shell.answers = {kv::MessageAnswer::Yes};
        shell.entries = {kOpenedEditorsPassphrase};
        PrepareStart();
        kv::MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmTip")) {
                dialog.reject();
                return dialog.result();
            }
            if (script) {
                auto run = std::move(script);
                script = nullptr;
                QTimer::singleShot(0, &dialog, [run, &dialog] { run(dialog); });
            }
            return dialog.exec();
        };
        ShowStarted();
        ASSERT_TRUE(kv::Session().DatabaseOpen);
        kv::Session().ShowPrivate = true;
        kv::Session().UserSettings.IdleMinutes = 0;
        hooks.inputAnswer = std::nullopt;
    }

    // Opens the editor the way the user does, runs the walk inside it and waits until the code
    // that opened it has gone on.
    template <class Open> void Walk(Open open, std::function<void(QDialog&)> walk)
    {
        bool walked = false;
        script = [&walked, walk](QDialog& dialog) {
            walk(dialog);
            walked = true;
            // Should the walk leave it open, it goes without a question and the test fails.
            if (dialog.isVisible()) {
                ADD_FAILURE() << dialog.objectName().toStdString() << " was left open";
                dialog.done(QDialog::Rejected);
            }
        };
        open();
        EXPECT_TRUE(walked);
        script = nullptr;
        // The switch that waited for the editor's caller happens now.
        QTest::qWait(50);
        DeleteClosedWindows();
    }

    void Show(int section)
    {
        if (kv::Session().CurrentSection != section)
            kv::SelectSection(section);
        ASSERT_EQ(kv::Session().CurrentSection, section);
    }

    std::function<void(QDialog&)> script;
};

} // namespace kvtest
