#pragma once
// Replacing the logged-in user's master passphrase while the database stays open. Only the
// user's row changes: the database key is sealed anew under the new passphrase hash, with a new
// verifier; the key material and every record stay as they are, since none of them depends on
// the passphrase.

namespace kv {

// Asks for the current passphrase again (a refusal or Cancel ends here with that dialog's own
// message or none), reloads the user, asks for the new passphrase (typed twice; Cancel after a
// mismatching confirmation only cancels) and writes the user row in one transaction. Any
// failure after the current passphrase was accepted shows message 124 and leaves the file and
// memory with the old passphrase: its hash, the user's sealed key and verifier. Whatever the
// outcome, PassphraseHash160 is wiped. True when the passphrase was replaced.
bool ChangeMasterPassphrase();

} // namespace kv
