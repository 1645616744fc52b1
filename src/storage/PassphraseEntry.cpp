/*
 * Runs the passphrase dialog and turns an accepted entry into the session's two hashes.
 * AskPassphrase loops over ShowPassphraseDialog, which leaves the typed text in the session, and
 * wipes that text once both hashes are taken. Refusals are counted in the session's OpenAttempts,
 * which nothing here resets, so the count carries over from one call to the next. GiveUpOpening
 * decides whether a failure goes back to the caller or ends the program.
 */
#include "storage/PassphraseEntry.h"

#include "storage/DatabaseFile.h"
#include "storage/Hashes.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <cstdlib>

namespace kv {
namespace {

const QString kStandBy = QStringLiteral("Stand By");

// The pause between two attempts inside AskPassphrase.
void AttemptPause()
{
    ShellServices& shell = Shell();
    shell.SetStatusComment(kStandBy, false);
    shell.SetMainPointerBusy(true);
    shell.WaitForTimerPW();
    shell.SetStatusComment(QString(), false);
    shell.SetMainPointerBusy(false);
}

} // namespace

int ShowPassphraseDialog(bool newDatabase, MismatchCancel onMismatch,
                         std::function<bool(const QString& entry)> accepts)
{
    StorageSession& s = Session();
    PassphraseDialogRequest request;
    request.Title =
        GetMessageText(260) + QStringLiteral(": ") + FileNameOfPath(s.DbPath, false).toUpper();
    request.Path = GetMessageText(261) + QStringLiteral(": ") + FileNameOfPath(s.DbPath, true);
    request.Prompt = GetMessageText(newDatabase ? 99 : 159);
    request.Confirm = newDatabase;
    request.CheckQuality = newDatabase;
    request.MinimumLength = true;
    request.WindowBackground = newDatabase;
    request.OnMismatchCancel = onMismatch;
    request.Accepts = std::move(accepts);

    const bool accepted = Shell().ShowPassphraseDialog(request);
    // Tested before the dialog's answer, because the program may have been ended while the dialog
    // was up; an accepted entry is then wiped instead of used.
    if (ProgramEnding()) {
        s.PassphraseText.Wipe();
        return ProgramEndingCode;
    }
    if (!accepted)
        return PassphraseCancelledCode;
    if (s.PassphraseText.size() < MinimumPassphraseLength) {
        s.PassphraseText.Wipe();
        return PassphraseTooShortCode;
    }
    return 0;
}

int AskPassphrase(bool newDatabase, MismatchCancel onMismatch)
{
    StorageSession& s = Session();
    for (;;) {
        const int code = ShowPassphraseDialog(newDatabase, onMismatch);
        if (code == ProgramEndingCode)
            return code;
        if (code == 0) {
            s.PassphraseHash256.Assign(HashString256(s.PassphraseText.Text()));
            s.PassphraseHash160.Assign(HashString160(s.PassphraseText.Text()));
            s.PassphraseText.Wipe();
            return 0;
        }
        // Comes before the cancel test, so at a count of 3 even a cancelled dialog goes to
        // GiveUpOpening, and a short entry gets no further message. Entered with the count at 1,
        // two Retries raise it to 3 and the third refusal ends the loop.
        if (s.OpenAttempts >= 3)
            return GiveUpOpening(code);
        if (code == PassphraseCancelledCode)
            return code;
        // The message number is the code without its sign: -40 shows message 40. Only a too short
        // entry gets this far, as the other codes have returned above.
        const MessageAnswer answer = Shell().ShowMessage(
            GetMessageText(std::abs(code)), MessageButtons::RetryCancel, MessageIcon::None);
        if (answer != MessageAnswer::Retry)
            return GiveUpOpening(code);
        ++s.OpenAttempts;
        AttemptPause();
    }
}

void ShowStandBy()
{
    // Unlike AttemptPause, this also makes the focused form busy, first of all, and releases it
    // last, so it stays so for the whole wait.
    ShellServices& shell = Shell();
    shell.SetFocusedFormBusy(true);
    shell.SetStatusComment(kStandBy, false);
    shell.SetMainPointerBusy(true);
    shell.WaitForTimerPW();
    shell.SetStatusComment(QString(), false);
    shell.SetMainPointerBusy(false);
    shell.SetFocusedFormBusy(false);
}

int GiveUpOpening(int code)
{
    if (Session().DatabaseOpen)
        return code;
    ShutdownProgram();
    return ProgramEndingCode;
}

} // namespace kv
