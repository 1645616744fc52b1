#pragma once
// The storage core's program-wide state, gathered in one place: the open database, the
// logged-in user with the PIN options and settings, the passphrase state of an opening and the
// program-wide copy of the information record.
//
// Secrets live here only in wiping holders (Secrets.h) or in members that WipeOpeningSecrets
// overwrites. The key material itself is kept by the field cipher (FieldCodec.h).
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/Secrets.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <cstdint>

namespace kv {

// The PIN options of the logged-in user, kept packed inside the sealed user payload.
struct UserOptionsValues {
    std::uint8_t PinState = 0;   // always 0 when made here; kept as stored
    QString Pin;                 // decimal digits; secret
    std::int32_t PinApp = 0;     // bit (section code - 11) for each section that asks for it
    bool PINeveryaccess = false; // true: asked at every opening of a guarded section
};

// The logged-in user, as the sealed payload of the user's row holds it.
struct CurrentUserValues {
    std::int32_t Id = 0;     // fPK of the user's row; fR1 of the user's per-user rows
    std::uint8_t Number = 0; // owner byte of the user's records and owned texts
    ByteString Verifier;     // HashString160 of the passphrase's HashString256
    ByteString SealedKey;    // the database key sealed under the passphrase's HashString256
    bool IsAdministrator = false;
    bool SpareFlag = false;     // stored and loaded, used nowhere
    std::int32_t SpareLong = 0; // stored and loaded, used nowhere
    QString Name;
    ByteString Options; // the packed UserOptions (holds the PIN)
};

// The logged-in user's preferences. The member defaults are what a new user gets, except
// FirstDayOfWeek, which DefaultUserSettings takes from the locale.
struct UserSettingsValues {
    std::int16_t IdleMinutes = 5;  // 0: no idle action
    std::uint8_t StartSection = 0; // opened at start when StartScreen is 1
    std::uint8_t StartScreen = 0;  // 0 start screen, 1 StartSection, 2 section used last
    std::uint8_t TodoShowCompleted = 0;
    std::uint8_t LastBudget = 0;
    std::uint8_t DiaryShow = 1;    // 0 one day, 1 seven days
    std::uint8_t CatShow = 0;      // 0 all categories, 1 the category used last
    std::uint8_t CalView = 2;      // 0 day, 1 work days, 2 week, 3 month
    std::int32_t AppDuration = 30; // minutes
    QTime WorkdayStart{8, 0};
    QTime WorkdayEnd{17, 0};
    QTime DisplayFrom{7, 30};
    std::int16_t ContactCategory = -1;
    std::int16_t Reserved16 = -1;
    std::int16_t MemoCategory = -1;
    std::int16_t TaskCategory = -1;
    std::int16_t Reserved19 = -1;
    bool ShowPrivateAtStartup = true;
    bool Reserved24 = true;
    std::uint8_t IdleAction = 0;         // 0 hide private data, 1 lock, 2 end the program
    std::uint8_t FirstDayOfWeek = 1;     // 1 Sunday ... 7 Saturday
    bool CalendarDisplayPrivate = false; // true: hidden private events are left out entirely
    bool Birthday2Calendar = true;
    bool Anniversary2Calendar = true;

    friend bool operator==(const UserSettingsValues&, const UserSettingsValues&) = default;
};

// The program-wide copy of the database-information record.
struct DatabaseInfoValues {
    QDateTime LastOpened;
    std::int32_t VersionMajor = 0;
    std::int32_t VersionMinor = 0;
    std::int32_t VersionRevision = 0;
};

inline constexpr int UserFieldLabelCount = 9;

struct StorageSession {
    Database CurrentDatabase;  // the open database every section reads and writes through
    QString DbPath;            // full path of the open database file
    bool DatabaseOpen = false; // whether a database is open
    QString LastUserName;      // "Admin" in a new database

    CurrentUserValues CurrentUser;
    UserOptionsValues UserOptions;
    UserSettingsValues UserSettings;
    bool ShowPrivate = false; // private records are shown in every list

    // The passphrase state of an opening. The typed text is wiped by whoever reads it;
    // PassphraseHash256 is kept while a database is open, PassphraseHash160 only until the
    // opening ends.
    SecretText PassphraseText;
    SecretBytes PassphraseHash256;
    SecretBytes PassphraseHash160;
    int OpenAttempts = 0;             // attempts of the current opening, from 1, at most 3
    bool CreateAtDefaultPath = false; // the next new database goes to DbPath without asking

    DatabaseInfoValues DatabaseInfo;
    std::array<QString, UserFieldLabelCount> UserFieldLabels; // the free contact fields' names
    int CurrentSection = 0; // the section shown; written by the shell

    // The open file began this session sound: checked whole and purged of copied rows at its
    // opening (or found unchanged since a session that did), or made new. Only then does its
    // close remember it as sound (SoundFiles.h).
    bool OpenedSound = false;
    // What the open file was remembered by when the session began (SoundFiles.h), set aside
    // for the session: put back at the close when something other than the program changed the
    // file meanwhile, so that the next opening names that change.
    QString SoundMarkSetAside;

    // Damage found in the open file while it was open, once named (OpenFileDamage.h): its code,
    // the file, and what was told as not saved for it. Nothing more is written into the file
    // meanwhile.
    int NamedDamage = 0;
    QString NamedDamageFile;
    QStringList NotSavedTold;
    // The data version of the open file (Database::DataVersion) at which its indexes were last
    // known to agree with its table: at the opening, which checked the whole file, or at the last
    // check of them. Until another connection commits to the file they still do. -1: unknown.
    std::int64_t IndexesAgreeAt = -1;

    bool ProgramEnding = false; // ShutdownProgram has been called
    bool Closing = false;       // CloseDatabase is running
};

// The one session of the running program.
StorageSession& Session();

// Overwrites the secrets an opening or a creation leaves behind: the typed passphrase, both
// passphrase hashes, the user's verifier, sealed database key and packed options, the PIN and
// the key material. For the failure paths of an opening and for the close, while no database
// is open.
void WipeOpeningSecrets();

} // namespace kv
