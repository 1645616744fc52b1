#include "storage/ShellServices.h"

#include "storage/Session.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

// Used until the shell installs its implementation: shows nothing and declines every question,
// so that storage code run without a user interface ends its flows instead of waiting.
class SilentShellServices final : public ShellServices {
public:
    void ShutdownProgram() override {}
    // YesNo also gets Cancel, though it has no such button: a caller must test for Yes, since
    // testing only for No would take this answer as consent.
    MessageAnswer ShowMessage(const QString&, MessageButtons buttons, MessageIcon) override
    {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    bool ShowPassphraseDialog(const PassphraseDialogRequest&) override { return false; }
    void SetStatusComment(const QString&, bool) override {}
    void SetMainPointerBusy(bool) override {}
    void SetFocusedFormBusy(bool) override {}
    void WaitForTimerPW() override {}
    void SetControlEnabled(DatabaseControl, bool) override {}
    void mnuViewShowPrivate_Switch() override {}
    void SetStartScreenTexts(const QString&, const QString&) override {}
    void CloseFocusedWindow() override {}
    void SelectSection(int) override {}
    std::optional<QString> ShowFileDialog(const FileDialogRequest&) override
    {
        return std::nullopt;
    }
};

SilentShellServices& Silent()
{
    static SilentShellServices silent;
    return silent;
}

ShellServices* installed = nullptr;

} // namespace

ShellServices& Shell()
{
    return installed ? *installed : Silent();
}

void InstallShellServices(ShellServices* services)
{
    installed = services;
}

void ShutdownProgram()
{
    if (Session().ProgramEnding)
        return;
    // Set before the shell is asked, so that a ShutdownProgram call made from inside the shell's
    // own shutdown returns at once instead of starting it again.
    Session().ProgramEnding = true;
    Shell().ShutdownProgram();
}

bool ProgramEnding()
{
    return Session().ProgramEnding;
}

void ShowOkMessage(const QString& text)
{
    Shell().ShowMessage(text, MessageButtons::Ok, MessageIcon::None);
}

int FatalError(const QString& code)
{
    // Tested before the flag is set below: the first fatal error shows its box, one raised during
    // the ending does not.
    if (!ProgramEnding())
        ShowOkMessage(GetMessageText(83) + code);
    ShutdownProgram();
    return ProgramEndingCode;
}

} // namespace kv
