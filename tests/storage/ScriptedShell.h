#pragma once
// A scripted stand-in for the shell: the passphrase dialog types the entries queued in
// `entries` (nothing queued, or nullopt, is Cancel), message boxes answer from `answers` (OK
// boxes answer OK, question boxes Cancel once the queue is empty), and every call is recorded.
// ShutdownProgram only counts; the code that called it is expected to return at once.
// Installed for its lifetime.
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kvtest {

struct RecordedMessage {
    QString text;
    kv::MessageButtons buttons;
    kv::MessageIcon icon;
};

// Types the queued entries into a passphrase dialog, as a user types one after another: an
// entry the request's check refuses keeps the dialog open for the next one (counted in
// refused); an accepted one goes where the dialog puts it. Nothing queued, or nullopt, is
// Cancel.
inline bool TypeQueuedEntries(std::deque<std::optional<QString>>& entries,
                              const kv::PassphraseDialogRequest& request, int& refused)
{
    for (;;) {
        std::optional<QString> entry;
        if (!entries.empty()) {
            entry = entries.front();
            entries.pop_front();
        }
        if (!entry)
            return false;
        if (request.Accepts && !request.Accepts(*entry)) {
            ++refused;
            continue;
        }
        kv::Session().PassphraseText.Assign(QString(*entry));
        return true;
    }
}

class ScriptedShell final : public kv::ShellServices {
public:
    ScriptedShell() { kv::InstallShellServices(this); }
    ~ScriptedShell() override { kv::InstallShellServices(nullptr); }
    ScriptedShell(const ScriptedShell&) = delete;
    ScriptedShell& operator=(const ScriptedShell&) = delete;

    // Script.
    std::deque<std::optional<QString>> entries;
    std::deque<kv::MessageAnswer> answers;
    // Entries refused by a dialog's own check, the dialog staying open.
    int refusedInDialog = 0;
    std::optional<QString> fileAnswer;
    // Runs inside the passphrase dialog, before it answers.
    std::function<void()> duringDialog;
    // Runs inside ShutdownProgram, as the shell's own exit steps would.
    std::function<void()> duringShutdown;
    // Runs inside every message box, before it answers.
    std::function<void(const QString& text)> duringMessage;

    // Record.
    std::vector<kv::PassphraseDialogRequest> dialogs;
    std::vector<RecordedMessage> messages;
    // The text and the named default button of every question asked with one.
    std::vector<std::pair<QString, kv::MessageAnswer>> defaultButtons;
    std::vector<kv::FileDialogRequest> fileDialogs;
    QStringList webDocuments;
    QStringList log; // the pause, pointer, status, section and start-screen calls in order
    std::map<kv::DatabaseControl, bool> enabled;
    int shutdowns = 0;
    int databaseOpenAtShutdown = -1;

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const RecordedMessage& m : messages)
            texts << m.text;
        return texts;
    }

    void ShutdownProgram() override
    {
        ++shutdowns;
        databaseOpenAtShutdown = kv::Session().DatabaseOpen ? 1 : 0;
        log << QStringLiteral("shutdown");
        if (duringShutdown)
            duringShutdown();
    }
    kv::MessageAnswer ShowMessage(const QString& text, kv::MessageButtons buttons,
                                  kv::MessageIcon icon) override
    {
        messages.push_back({text, buttons, icon});
        if (duringMessage)
            duringMessage(text);
        if (answers.empty())
            return buttons == kv::MessageButtons::Ok ? kv::MessageAnswer::Ok
                                                     : kv::MessageAnswer::Cancel;
        const kv::MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    kv::MessageAnswer ShowMessageWithDefault(const QString& text, kv::MessageButtons buttons,
                                             kv::MessageIcon icon,
                                             kv::MessageAnswer defaultAnswer) override
    {
        defaultButtons.emplace_back(text, defaultAnswer);
        return ShowMessage(text, buttons, icon);
    }
    bool ShowPassphraseDialog(const kv::PassphraseDialogRequest& request) override
    {
        dialogs.push_back(request);
        if (duringDialog)
            duringDialog();
        return TypeQueuedEntries(entries, request, refusedInDialog);
    }
    void SetStatusComment(const QString& text, bool) override
    {
        log << QStringLiteral("status:") + text;
    }
    void SetMainPointerBusy(bool busy) override
    {
        log << (busy ? QStringLiteral("pointer:busy") : QStringLiteral("pointer:default"));
    }
    void SetFocusedFormBusy(bool busy) override
    {
        log << (busy ? QStringLiteral("form:busy") : QStringLiteral("form:ready"));
    }
    void WaitForTimerPW() override { log << QStringLiteral("timerPW"); }
    void SetControlEnabled(kv::DatabaseControl control, bool on) override { enabled[control] = on; }
    void mnuViewShowPrivate_Switch() override { log << QStringLiteral("switch-private"); }
    void SetStartScreenTexts(const QString& dbName, const QString& dbFolder) override
    {
        log << QStringLiteral("start:") + dbName + QLatin1Char('|') + dbFolder;
    }
    void CloseFocusedWindow() override { log << QStringLiteral("close-focused"); }
    void SelectSection(int code) override { log << QStringLiteral("section:%1").arg(code); }
    std::optional<QString> ShowFileDialog(const kv::FileDialogRequest& request) override
    {
        fileDialogs.push_back(request);
        return fileAnswer;
    }
    void OpenWebDocument(const QString& document) override { webDocuments << document; }
};

} // namespace kvtest
