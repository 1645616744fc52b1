#pragma once
// The shell's own services with the user scripted: passphrase and PIN entries, message answers
// and file choices come from queues and are recorded; everything else (the main window's
// controls, the start screen, the section switch, the end of the program) is the real
// QtShellServices. Installed for its lifetime.
#include "shell/window/QtShellServices.h"
#include "storage/OpenFileDamage.h"
#include "storage/ScriptedShell.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kvtest {

class ScriptedQtShell final : public kv::ShellServices {
public:
    ScriptedQtShell() : real_(5) { kv::InstallShellServices(this); }
    ~ScriptedQtShell() override { kv::InstallShellServices(nullptr); }
    ScriptedQtShell(const ScriptedQtShell&) = delete;
    ScriptedQtShell& operator=(const ScriptedQtShell&) = delete;

    // Script: nothing queued (or nullopt) is Cancel; an empty answer queue answers OK boxes
    // with OK and questions with Cancel (No for Yes/No).
    std::deque<std::optional<QString>> entries;
    std::deque<kv::MessageAnswer> answers;
    // Entries refused by a dialog's own check, the dialog staying open.
    int refusedInDialog = 0;
    std::deque<std::optional<QString>> files;
    // Runs inside the passphrase dialog before it answers (an idle tick, say).
    std::function<void()> duringDialog;

    // Record.
    QStringList prompts; // the prompt of every passphrase or PIN dialog, in order
    QStringList messages;
    std::vector<kv::FileDialogRequest> fileDialogs;

    void ShutdownProgram() override { real_.ShutdownProgram(); }
    kv::MessageAnswer ShowMessage(const QString& text, kv::MessageButtons buttons,
                                  kv::MessageIcon) override
    {
        messages << text;
        if (!answers.empty()) {
            const kv::MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        switch (buttons) {
        case kv::MessageButtons::Ok:
            return kv::MessageAnswer::Ok;
        case kv::MessageButtons::YesNo:
            return kv::MessageAnswer::No;
        default:
            return kv::MessageAnswer::Cancel;
        }
    }
    bool ShowPassphraseDialog(const kv::PassphraseDialogRequest& request) override
    {
        prompts << request.Prompt;
        if (duringDialog)
            duringDialog();
        return TypeQueuedEntries(entries, request, refusedInDialog);
    }
    void SetStatusComment(const QString& text, bool only21) override
    {
        real_.SetStatusComment(text, only21);
    }
    void SetMainPointerBusy(bool busy) override { real_.SetMainPointerBusy(busy); }
    void SetFocusedFormBusy(bool busy) override { real_.SetFocusedFormBusy(busy); }
    void WaitForTimerPW() override { ++pauses; }
    void SetControlEnabled(kv::DatabaseControl control, bool on) override
    {
        real_.SetControlEnabled(control, on);
    }
    void mnuViewShowPrivate_Switch() override { real_.mnuViewShowPrivate_Switch(); }
    void SetStartScreenTexts(const QString& name, const QString& folder) override
    {
        real_.SetStartScreenTexts(name, folder);
    }
    void CloseFocusedWindow() override { real_.CloseFocusedWindow(); }
    void SelectSection(int code) override { real_.SelectSection(code); }
    std::optional<QString> ShowFileDialog(const kv::FileDialogRequest& request) override
    {
        fileDialogs.push_back(request);
        if (files.empty())
            return std::nullopt;
        std::optional<QString> file = files.front();
        files.pop_front();
        return file;
    }

    int pauses = 0;

private:
    kv::QtShellServices real_;
};

// Nothing open, no secret held and nothing of an earlier run in the session.
inline void ResetSessionForStart()
{
    kv::StorageSession& s = kv::Session();
    s.CurrentDatabase.Close();
    kv::EndOpenFileDamage();
    kv::WipeOpeningSecrets();
    s.DbPath.clear();
    s.DatabaseOpen = false;
    s.LastUserName.clear();
    s.CurrentUser = kv::CurrentUserValues();
    s.UserOptions = kv::UserOptionsValues();
    s.UserSettings = kv::UserSettingsValues();
    s.ShowPrivate = false;
    s.OpenAttempts = 0;
    s.CreateAtDefaultPath = false;
    s.DatabaseInfo = kv::DatabaseInfoValues();
    s.CurrentSection = 0;
    s.ProgramEnding = false;
    s.Closing = false;
}

} // namespace kvtest
