// Opening a database file through the program's own opening (fixed passphrase, the damaged-file
// question answered with a repair once) and reading every budget transaction of it, as the
// budget window would, then closing it. Seeds with damage start the search at the repair.
#include "FuzzSupport.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/TransactionRows.h"
#include "platform/Dao.h"
#include "storage/CloseDatabase.h"
#include "storage/Currency.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseOpening.h"
#include "storage/Session.h"

#include <QDate>
#include <QDir>
#include <cstdlib>
#include <sqlite3.h>

using namespace kv;

namespace {

QString DatabasePath()
{
    return QDir(kvfuzz::WorkFolder()).filePath(QStringLiteral("data.kvn"));
}

// A keyed file with transactions stored by the budget's own saver; versionMinor below the
// program's makes the opening upgrade it.
void WriteSeedDatabase(const QString& name, int versionMinor)
{
    kvfuzz::ResetSession();
    kvfuzz::ClearWorkFolder();
    const QString path = DatabasePath();
    if (kvfuzz::MakeKeyedDatabase(path) != 0)
        std::abort();
    StorageSession& s = Session();
    s.DatabaseInfo.VersionMinor = versionMinor;
    if (SaveDatabaseInfo() != 0)
        std::abort();
    {
        Database db = DBEngine::OpenDatabase(path);
        for (int i = 0; i < 12; ++i) {
            BudgetTransaction t =
                InitTransaction(s.CurrentUser.Number, i % 3, QDate(2023, 1 + i, 1));
            t.Amount = *ParseAmount(QString::number(i * 37.25, 'f', 2));
            t.DCWB = static_cast<std::int16_t>(i % 4);
            t.Private = IsPrivateKind(t.DCWB);
            t.Description = QStringLiteral("Transaction %1").arg(i);
            if (i % 5 == 0)
                t.Note = QStringLiteral("A note");
            if (SaveTransaction(db, t, static_cast<std::uint8_t>(i % 2)) != 0)
                std::abort();
        }
    }
    kvfuzz::WriteSeed(name, kvfuzz::ReadFile(path));
}

// The sound file, and damage to it that sends an opening to the repair: the file cut short, a
// field of its header changed, a row of its table list without a type.
void WriteSoundAndDamagedSeeds()
{
    WriteSeedDatabase(QStringLiteral("budget"), 5);
    const QByteArray sound = kvfuzz::ReadFile(DatabasePath());
    const struct {
        const char* name;
        int at;
        char value;
    } header[] = {{"page-size", 16, 0x20},
                  {"encoding-2", 59, 2},
                  {"encoding-7", 59, 7},
                  {"first-page-cells", 103, 0x7f}};
    for (const auto& h : header) {
        QByteArray bytes = sound;
        bytes[h.at] = h.value;
        kvfuzz::WriteSeed(QStringLiteral("damaged-") + QLatin1String(h.name), bytes);
    }
    kvfuzz::WriteSeed(QStringLiteral("damaged-cut-512"), sound.left(512));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET type=NULL WHERE "
                     "name='fR2';",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close_v2(db);
    kvfuzz::WriteSeed(QStringLiteral("damaged-schema-type-null"), kvfuzz::ReadFile(DatabasePath()));
}

void WriteSeeds()
{
    WriteSoundAndDamagedSeeds();
    WriteSeedDatabase(QStringLiteral("budget-2.4"), 4);
}

KELVANE_FUZZ_SEEDS(WriteSeeds)

void ReadEveryTransaction()
{
    try {
        Recordset rs = Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE fSec=17"), dbOpenSnapshot);
        BudgetTransaction t;
        for (; !rs.Eof(); rs.MoveNext())
            (void)ReadTransaction(rs, t);
        WipeTransaction(t);
    } catch (const DaoError&) {
        // A file that cannot be read to its end is the window's business to report.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvfuzz::ResetSession();
    kvfuzz::ClearWorkFolder();
    const QString path = DatabasePath();
    if (!kvfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size)))
        std::abort();
    Session().DbPath = path;
    if (OpenDatabaseChecked() == 0 && Session().DatabaseOpen)
        ReadEveryTransaction();
    CloseDatabase();
    WipeBudgetCache();
    kvfuzz::ResetSession();
    return 0;
}
