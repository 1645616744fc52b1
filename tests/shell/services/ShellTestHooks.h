#pragma once
// Test stand-ins for the shell's desktop requests: every URL, message, prompt, pop-up menu and
// folder request is recorded instead of reaching the desktop, and the defaults come back when
// the object goes.
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/UiHooks.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <QMenu>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <ostream>
#include <vector>

namespace kvtest {

struct InputRequest {
    QString prompt;
    QString title;
    QString defaultText;
};

class ShellTestHooks {
public:
    ShellTestHooks()
    {
        auto& hooks = kv::UiHooks();
        hooks.OpenUrl = [this](const QUrl& url) {
            urls.push_back(url);
            return true;
        };
        hooks.ShowMessage = [this](const QString& text) { messages << text; };
        hooks.InputBox = [this](const QString& prompt, const QString& title,
                                const QString& defaultText) {
            inputs.push_back({prompt, title, defaultText});
            return inputAnswer;
        };
        hooks.PopupMenu = [this](QMenu* menu) { popups.push_back(menu); };
        hooks.ChooseFolder = [this](QWidget*, const QString& title, const QString& start) {
            folderRequests << title + QLatin1Char('|') + start;
            return folderAnswer;
        };
    }
    ~ShellTestHooks()
    {
        kv::UiHooks() = kv::DefaultUiHooks();
        kv::MainWindowServices() = kv::MainWindowServicesValues();
        kv::DialogState() = kv::DialogStateValues();
    }
    ShellTestHooks(const ShellTestHooks&) = delete;
    ShellTestHooks& operator=(const ShellTestHooks&) = delete;

    std::vector<QUrl> urls;
    QStringList messages;
    std::vector<InputRequest> inputs;
    std::optional<QString> inputAnswer;
    std::vector<QMenu*> popups;
    QStringList folderRequests;
    QString folderAnswer;
};

// Sets the locale the shell reads as the user's for the object's lifetime.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(QLocale::system()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};

} // namespace kvtest
