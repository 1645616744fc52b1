// What stands between a section choice and the section's records: the lock, the section PIN and
// the diary's private-records rule.
#include "shell/services/MainWindowSlots.h"
#include "shell/services/ShellState.h"
#include "shell/window/frmMDI.h"
#include "storage/Pin.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

constexpr int kFirstPinSection = 11;
constexpr int kLastPinSection = 16;
constexpr int kDiary = 13;
constexpr int kMessagePrivateHidden = 143;

} // namespace

bool SectionPinOutstanding(int code)
{
    if (code < kFirstPinSection || code > kLastPinSection)
        return false;
    const int bit = 1 << (code - kFirstPinSection);
    const UserOptionsValues& options = Session().UserOptions;
    return (options.PinApp & bit) &&
           (options.PINeveryaccess || !(ShellState().PinVerifiedSections & bit));
}

bool PassSectionGate(int& code)
{
    ShellStateValues& shell = ShellState();
    StorageSession& session = Session();
    if (shell.AppLocked) {
        const auto& verify = MainWindowSlots().VerifyPassphrase;
        if (!verify || !verify())
            return false;
        shell.AppLocked = false;
        shell.IdleResetFlag = false;
    }

    if (SectionPinOutstanding(code)) {
        // Only an accepted PIN counts as verified; a section entered without a question is
        // not, so turning its PIN on later asks at the next entry.
        if (CheckPin() == PinAccepted)
            shell.PinVerifiedSections |= 1 << (code - kFirstPinSection);
        else
            code = 0;
    }

    if (code == kDiary && !session.ShowPrivate) {
        if (session.CurrentUser.IsAdministrator)
            ShowOkMessage(GetMessageText(kMessagePrivateHidden));
        code = 0;
    }
    return true;
}

void ForgetUnlockedState()
{
    WipeSectionCaches();
    ShellState().PinVerifiedSections = 0;
}

} // namespace kv
