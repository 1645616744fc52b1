#include "storage/PassphraseChange.h"

#include "storage/Hashes.h"
#include "storage/PassphraseEntry.h"
#include "storage/SealedString.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Users.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

constexpr int kPassphraseUnchangedMessage = 124;

// The passphrase state the change may have to go back to.
class PreviousPassphrase {
public:
    PreviousPassphrase() : hash_(ByteString(Session().PassphraseHash256.Bytes())) {}
    ~PreviousPassphrase()
    {
        WipeString(sealedKey_);
        WipeString(verifier_);
    }
    PreviousPassphrase(const PreviousPassphrase&) = delete;
    PreviousPassphrase& operator=(const PreviousPassphrase&) = delete;

    std::string_view Hash() const { return hash_.View(); }

    // Takes over the user's sealed key and verifier as the file holds them, before they are
    // replaced.
    void KeepUser()
    {
        CurrentUserValues& user = Session().CurrentUser;
        sealedKey_ = std::move(user.SealedKey);
        user.SealedKey.clear();
        verifier_ = std::move(user.Verifier);
        user.Verifier.clear();
    }

    // Memory back as it was before the change, matching the file.
    void Restore()
    {
        StorageSession& s = Session();
        s.PassphraseHash256.Assign(ByteString(hash_.Bytes()));
        WipeString(s.CurrentUser.SealedKey);
        s.CurrentUser.SealedKey = std::move(sealedKey_);
        sealedKey_.clear();
        WipeString(s.CurrentUser.Verifier);
        s.CurrentUser.Verifier = std::move(verifier_);
        verifier_.clear();
    }

private:
    SecretBytes hash_;
    ByteString sealedKey_;
    ByteString verifier_;
};

// The steps after the current passphrase was accepted: 0 when the passphrase was replaced,
// ProgramEndingCode when the program ended meanwhile, any other code a failure.
int Rekey(PreviousPassphrase& previous)
{
    StorageSession& s = Session();
    if (const int code = LoginUser(true, true))
        return code;
    if (s.CurrentUser.SealedKey.empty())
        return -1;
    const SecretBytes databaseKey(DecryptStringAes(s.CurrentUser.SealedKey, previous.Hash()));
    if (databaseKey.empty())
        return -1;

    // A new passphrase that is not given leaves both hashes as they were.
    if (const int code = AskPassphrase(true, MismatchCancel::CancelsEntry))
        return code;

    previous.KeepUser();
    ByteString sealed = EncryptStringAes(databaseKey.View(), s.PassphraseHash256.View());
    if (sealed.empty()) {
        previous.Restore();
        return -1;
    }
    s.CurrentUser.SealedKey = std::move(sealed);
    s.CurrentUser.Verifier = HashString160(s.PassphraseHash256.View());
    // The row is written in one transaction: on a failure the file keeps the old passphrase, and
    // so must memory, or the next save would seal the user under a passphrase nobody knows.
    if (const int code = SaveUserRecord(false)) {
        previous.Restore();
        return code;
    }
    return 0;
}

} // namespace

bool ChangeMasterPassphrase()
{
    StorageSession& s = Session();
    bool changed = false;
    if (VerifyPassphrase(true)) {
        PreviousPassphrase previous;
        const int code = Rekey(previous);
        changed = code == 0;
        if (!changed && code != ProgramEndingCode && !ProgramEnding())
            ShowOkMessage(GetMessageText(kPassphraseUnchangedMessage));
    }
    s.PassphraseHash160.Wipe();
    return changed;
}

} // namespace kv
