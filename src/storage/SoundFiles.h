#pragma once
// What the program knows of the files it left sound, so that an opening of a file nobody has
// touched since needs neither the thorough check nor the purge of copied rows.
//
// A file is remembered as its fingerprint (every byte) when the session on it ends, and only
// when that session began with the file known sound: checked whole (every page, record and
// index) and purged of copied rows at its opening, or made new by this program. Such a session
// writes to the file only through the engine's transactions, which keep a sound file sound, so
// the bytes it leaves are a sound, purged file, provided nothing else wrote to it meanwhile:
// the close compares every byte with what the session read or wrote (DBEngine::EndWatch) and
// remembers nothing when one differs. An opening that finds exactly these bytes
// again knows the check would pass and the purge find nothing; any other byte, a crash in the
// middle of a write included, means the file is checked and purged in full.
//
// Kept in the program's registry values under "SoundFiles\" and a digest of the file's path.
#include "platform/Dao.h"

#include <QString>

namespace kv {

// Whether the file at path is remembered with exactly this fingerprint.
bool IsKnownSound(const QString& path, const FileFingerprint& fingerprint);

// Fingerprints the closed file at path and remembers it as sound; false (and nothing
// remembered) when it cannot be read.
bool RememberSound(const QString& path);

// Remembers the file at path with this fingerprint.
void RememberSound(const QString& path, const FileFingerprint& fingerprint);

// Whether any bytes of the file at path are remembered as sound.
bool IsRemembered(const QString& path);

// Forgets the file at path: the next opening takes it for a file the program never closed
// soundly. For a file the program itself has just put in another's place (a safety copy, a
// repaired file, a restored backup), which is no change by anything else.
void ForgetSound(const QString& path);

// The mark the file at path is remembered by (empty when none), forgotten until it is put back:
// a session that writes to the file sets it aside as it begins, so that a crash of the program
// leaves nothing the next opening would take for a change by something else.
QString SetSoundMarkAside(const QString& path);
void PutSoundMarkBack(const QString& path, const QString& mark);

// The mark of the file at path set aside while the program itself rewrites or replaces the
// file (a compaction, a repair, a restore, a copy put in its place): an end of the program in
// the middle then leaves no mark that the new bytes would be taken for a change by something
// else against, only a file the next opening checks whole. Put back when the object goes unless
// Rewritten() said the file's bytes are no longer those it names.
class SoundMarkAsideWhileRewritten {
public:
    explicit SoundMarkAsideWhileRewritten(const QString& path);
    ~SoundMarkAsideWhileRewritten();
    SoundMarkAsideWhileRewritten(const SoundMarkAsideWhileRewritten&) = delete;
    SoundMarkAsideWhileRewritten& operator=(const SoundMarkAsideWhileRewritten&) = delete;

    void Rewritten() { rewritten_ = true; }

private:
    QString path_;
    QString mark_;
    bool rewritten_ = false;
};

// Ends the watch on the closed file at path (DBEngine::EndWatch) and remembers the file as sound
// only when every byte of it is what the session's first read found or what the program wrote
// since: a byte changed under the session by anything else was never checked. False when
// nothing was remembered.
bool RememberSoundIfOnlyOurs(const QString& path);

} // namespace kv
