#pragma once
// The master passphrase as the user types it: the dialog set up for a new or an existing
// database, the two hashes of an accepted entry, the attempts of one opening and the Stand By
// pause after a refusal.
//
// Codes: 0 accepted; -98 the dialog was cancelled; -40 the entry was shorter than 8 characters;
// ProgramEndingCode when the program was ended meanwhile.
#include "storage/ShellServices.h"

namespace kv {

inline constexpr int PassphraseCancelledCode = -98;
inline constexpr int PassphraseTooShortCode = -40;
inline constexpr int MinimumPassphraseLength = 8;

// One showing of the passphrase dialog. On 0 the entry is in Session().PassphraseText; on any
// other code that holds nothing of this showing. onMismatch: what Cancel after a mismatching
// confirmation does (a new passphrase only). accepts: an entry it refuses keeps the dialog open
// for another try (PassphraseDialogRequest::Accepts).
int ShowPassphraseDialog(bool newDatabase, MismatchCancel onMismatch = MismatchCancel::EndsProgram,
                         std::function<bool(const QString& entry)> accepts = {});

// Asks until an entry is accepted: on 0 PassphraseHash256 and PassphraseHash160 hold its hashes
// and the typed text is wiped. A too short entry is shown as message 40 with Retry and Cancel;
// Retry counts an attempt, pauses and asks again. With no database open, Cancel there or a
// failure at the third attempt ends the program; with one open, the code is returned.
int AskPassphrase(bool newDatabase, MismatchCancel onMismatch = MismatchCancel::EndsProgram);

// The pause after a passphrase that was refused: the focused window disabled, "Stand By" in the
// status bar and the hourglass while timerPW runs.
void ShowStandBy();

// The end of an opening that cannot go on: with a database still open the code goes back to
// the caller, otherwise the program ends (ProgramEndingCode).
int GiveUpOpening(int code);

} // namespace kv
