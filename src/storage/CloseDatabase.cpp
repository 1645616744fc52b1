#include "storage/CloseDatabase.h"

#include "storage/DatabaseInfo.h"
#include "storage/FieldCodec.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserSettings.h"

#include <map>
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
        result = SaveDatabaseInfo();
        ByteString settings;
        const int settingsCode = SaveUserSettings(settings);
        if (result == 0)
            result = settingsCode;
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

int PurgeDuplicateRows()
{
    Database& db = Session().CurrentDatabase;
    try {
        std::vector<int> sections;
        {
            Recordset codes = db.OpenRecordset(
                QStringLiteral("SELECT fSec FROM tt GROUP BY fSec HAVING fSec>10;"),
                dbOpenSnapshot);
            for (; !codes.Eof(); codes.MoveNext())
                sections.push_back(static_cast<int>(codes.Value("fSec").AsInteger()));
        }
        for (int section : sections) {
            // Each repeated value with the count of rows met so far that carry it.
            std::map<ByteString, int> repeated;
            {
                Recordset values = db.OpenRecordset(
                    QStringLiteral("SELECT fT1 FROM tt WHERE fSec=? And Not(fT1 Is Null) "
                                   "GROUP BY fT1 HAVING (Count(fPK)>1);"),
                    dbOpenSnapshot, {section});
                for (; !values.Eof(); values.MoveNext()) {
                    ByteString value = values.Value("fT1").AsBytes();
                    // An empty text is no copy of anything.
                    if (!value.empty())
                        repeated.emplace(std::move(value), 0);
                }
            }
            if (repeated.empty())
                continue;
            Recordset rows = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=?"),
                                              dbOpenDynaset, {section});
            for (; !rows.Eof(); rows.MoveNext()) {
                const DbValue value = rows.Value("fT1");
                if (value.kind() != DbValue::Kind::Bytes)
                    continue;
                const auto it = repeated.find(value.bytes());
                if (it != repeated.end() && ++it->second > 1)
                    rows.Delete();
            }
        }
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

} // namespace kv
