#include "storage/CloseDatabase.h"

#include "platform/LargeBuffer.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/FieldCodec.h"
#include "storage/OpenFileDamage.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/SoundFiles.h"
#include "storage/UserSettings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kv {
namespace {

constexpr int kBudgetSection = 17;
const QString kNoDatabaseOpen = QStringLiteral("   No database open");

// Clears the running flag however the close ends.
class ClosingScope {
public:
    ClosingScope() { Session().Closing = true; }
    ~ClosingScope() { Session().Closing = false; }
    ClosingScope(const ClosingScope&) = delete;
    ClosingScope& operator=(const ClosingScope&) = delete;
};

} // namespace

int CloseDatabase()
{
    StorageSession& s = Session();
    if (s.Closing)
        return 0;
    ClosingScope closing;

    EnableDatabaseUi(false);
    int result = 0;
    if (s.DatabaseOpen) {
        // Records an opening needs, gone or changed while the file was open, are damage: named,
        // and nothing more written into that file; the close itself goes on. So is damage named
        // earlier in the session, whatever the file shows now.
        int damage = FindOpenFileDamage();
        if (damage == 0)
            damage = NamedOpenFileDamage();
        if (damage != 0) {
            result = damage;
            NameOpenFileDamage(damage, OpenFileDamageText(damage, DamageMoment::Close));
        } else {
            result = SaveDatabaseInfo();
            ByteString settings;
            const int settingsCode = SaveUserSettings(settings);
            if (result == 0)
                result = settingsCode;
        }
    }
    WipeSectionCaches();
    // With the file, the passphrase hash alone would unlock everything; the tools that open the
    // file again without a new login keep a wiping copy of their own.
    WipeOpeningSecrets();
    s.DatabaseOpen = false;

    ShellServices& shell = Shell();
    shell.CloseFocusedWindow();
    shell.SelectSection(0);
    shell.SetStartScreenTexts(kNoDatabaseOpen, QString());
    s.CurrentDatabase.Close();
    // Nothing of the opening may still be at work on the files beside this one when the close
    // ends: the next step may be a backup, a repair or the program's end.
    SafetyCopy::WaitForPlacing();
    // The bytes this session leaves, for the next opening to recognise; not when a save failed,
    // since then the file may not be what the session meant it to be, nor when anything but
    // this program changed the file meanwhile. Such a change brings back what the file was
    // remembered by when the session began, so that the next opening names it; changes of the
    // program's own leave the file unknown, to be checked whole.
    if (!s.DbPath.isEmpty()) {
        const bool remembered = s.OpenedSound && result == 0 && RememberSoundIfOnlyOurs(s.DbPath);
        if (!remembered && !(s.OpenedSound && result == 0) && DBEngine::EndWatch(s.DbPath))
            s.SoundMarkSetAside.clear();
        if (!remembered)
            PutSoundMarkBack(s.DbPath, s.SoundMarkSetAside);
    }
    s.SoundMarkSetAside.clear();
    s.OpenedSound = false;
    EndOpenFileDamage();
    return result;
}

void EnableDatabaseUi(bool on)
{
    ShellServices& shell = Shell();
    for (DatabaseControl control :
         {DatabaseControl::optSection, DatabaseControl::mnuFileCloseDB,
          DatabaseControl::mnuFileCloseSection, DatabaseControl::mnuEdit, DatabaseControl::mnuView,
          DatabaseControl::mnuToolsBackup, DatabaseControl::mnuToolsDbUtilitiesRepairCompact,
          DatabaseControl::mnuToolsPreferences})
        shell.SetControlEnabled(control, on);
    shell.SetControlEnabled(DatabaseControl::Lock, on && Session().ShowPrivate);
    shell.SetControlEnabled(DatabaseControl::Find, on);
}

void EnableLockAndFind(bool on)
{
    ShellServices& shell = Shell();
    for (DatabaseControl control :
         {DatabaseControl::mnuEdit, DatabaseControl::mnuToolsBackup,
          DatabaseControl::mnuToolsDbUtilitiesRepairCompact, DatabaseControl::mnuToolsPreferences})
        shell.SetControlEnabled(control, on);
    if (Session().CurrentSection != kBudgetSection) {
        shell.SetControlEnabled(DatabaseControl::mnuViewShowPrivate, true);
        shell.SetControlEnabled(DatabaseControl::Lock, on && Session().ShowPrivate);
    }
    shell.SetControlEnabled(DatabaseControl::Find, on);
}

std::vector<std::int64_t> FindDuplicateRows(Database& db)
{
    // One pass over the sections' rows in key order, which is the order each section lists
    // them in: a row whose fT1 an earlier row of its section holds is a copy. An empty text is
    // no copy of anything. The table is read in its own order, with no index to follow.
    // The keys seen are kept one after another in pieces that never move, and the set holds
    // views of them: a string of its own for every row cost the search an allocation per row.
    // The pieces go back to the system when the search is done (the heap would keep them).
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    std::vector<std::int64_t> copies;
    std::vector<MappedBytes> pieces;
    std::size_t pieceLeft = 0;
    char* pieceAt = nullptr;
    std::unordered_set<std::string_view> seen;
    seen.reserve(std::size_t{1} << 16);
    RowStream rows =
        db.OpenRowStream(QStringLiteral("SELECT fPK, fSec, fT1 FROM tt WHERE fSec>10 And Not(fT1 "
                                        "Is Null) ORDER BY fPK"));
    std::string key;
    while (rows.Next()) {
        const std::string_view value = rows.Bytes(2);
        if (value.empty())
            continue;
        // The section's code and then the text: one key, no two sections alike.
        const std::int64_t section = rows.Integer(1);
        key.assign(reinterpret_cast<const char*>(&section), sizeof section);
        key.append(value);
        if (seen.contains(key)) {
            copies.push_back(rows.Integer(0));
            continue;
        }
        if (pieceLeft < key.size()) {
            const std::size_t size = std::max(kPieceBytes, key.size());
            pieces.emplace_back(size);
            pieceAt = pieces.back().Data();
            pieceLeft = size;
        }
        std::memcpy(pieceAt, key.data(), key.size());
        seen.insert(std::string_view(pieceAt, key.size()));
        pieceAt += key.size();
        pieceLeft -= key.size();
    }
    return copies;
}

int DeleteDuplicateRows(const std::vector<std::int64_t>& keys)
{
    if (keys.empty())
        return 0;
    Database& db = Session().CurrentDatabase;
    try {
        TransactionGuard transaction(db);
        for (const std::int64_t key : keys)
            db.Execute(QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(key)});
        transaction.Commit();
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

int PurgeDuplicateRows()
{
    try {
        return DeleteDuplicateRows(FindDuplicateRows(Session().CurrentDatabase));
    } catch (const DaoError& e) {
        return e.number();
    }
}

} // namespace kv
