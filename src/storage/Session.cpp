/*
 * Builds the one session at its first use and wipes its secrets field by field, leaving the rest,
 * such as the user's Id and Name, as it was.
 */
#include "storage/Session.h"

#include "storage/FieldCodec.h"

namespace kv {

StorageSession& Session()
{
    static StorageSession session;
    return session;
}

void WipeOpeningSecrets()
{
    StorageSession& s = Session();
    s.PassphraseText.Wipe();
    s.PassphraseHash256.Wipe();
    s.PassphraseHash160.Wipe();
    WipeString(s.CurrentUser.Verifier);
    WipeString(s.CurrentUser.SealedKey);
    WipeString(s.CurrentUser.Options);
    WipeString(s.UserOptions.Pin);
    WipeMasterKeyMaterial();
}

} // namespace kv
