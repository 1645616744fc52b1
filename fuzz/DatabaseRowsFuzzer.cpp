// The rows of an open database: the file is opened once through the program's own opening (the
// passphrase's key derivation runs once per process); each input then changes, adds or deletes
// rows inside a transaction, the readers that follow an opening read them (the database
// information, the user's settings, the duplicate purge, every budget transaction), and the
// transaction is rolled back. The whole-file target covers damage below the rows.
#include "FuzzSupport.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/TransactionRows.h"
#include "platform/Dao.h"
#include "platform/DaoErrors.h"
#include "storage/CloseDatabase.h"
#include "storage/Currency.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseOpening.h"
#include "storage/Session.h"
#include "storage/UserSettings.h"

#include <QDate>
#include <QDir>
#include <array>
#include <cstdlib>
#include <vector>

using namespace kv;

namespace {

// The columns an input may change: never a name taken from the input.
const std::array<const char*, 17> kColumns = {"fEtx", "fT1", "fT2", "fT3", "fT4", "fT5",
                                              "fR1",  "fR2", "fR3", "fR4", "fR5", "fSec",
                                              "fSub", "fG1", "fF1", "fF2", "fF3"};
constexpr std::size_t kTextColumns = 6; // the first six hold bytes
const std::array<int, 8> kSections = {1, 2, 8, 9, 10, 13, 16, 17};

// Reads an input front to back; past its end every value is zero.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t Long()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Byte();
        return static_cast<std::int32_t>(v);
    }
    ByteString Bytes()
    {
        std::size_t length = Byte();
        if (length == 255)
            length = 255 + Byte() * 8;
        length = std::min(length, size_ - std::min(at_, size_));
        ByteString bytes(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

QString DatabasePath()
{
    return QDir(kvfuzz::WorkFolder()).filePath(QStringLiteral("rows.kvn"));
}

// A keyed file with a dozen budget transactions, opened through the program's opening.
void OpenSeedDatabase()
{
    kvfuzz::ResetSession();
    kvfuzz::ClearWorkFolder();
    const QString path = DatabasePath();
    if (kvfuzz::MakeKeyedDatabase(path) != 0)
        std::abort();
    {
        Database db = DBEngine::OpenDatabase(path);
        for (int i = 0; i < 12; ++i) {
            BudgetTransaction t = InitTransaction(0, i % 3, QDate(2023, 1 + i, 1));
            t.Amount = *ParseAmount(QString::number(i * 37.25, 'f', 2));
            t.Description = QStringLiteral("Transaction %1").arg(i);
            if (SaveTransaction(db, t, static_cast<std::uint8_t>(i % 2)) != 0)
                std::abort();
        }
    }
    kvfuzz::ResetSession();
    Session().DbPath = path;
    if (OpenDatabaseChecked() != 0 || !Session().DatabaseOpen)
        std::abort();
}

std::vector<std::int32_t> RowKeys(Database& db)
{
    std::vector<std::int32_t> keys;
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt ORDER BY fPK"), dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext())
        keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
    return keys;
}

DbValue ColumnValue(InputReader& in, std::size_t column)
{
    const std::uint8_t kind = in.Byte();
    if (kind % 16 == 0)
        return DbValue(nullptr);
    if (column < kTextColumns)
        return DbValue(in.Bytes());
    return DbValue(in.Long());
}

void ApplyEdits(Database& db, InputReader& in, const std::vector<std::int32_t>& keys)
{
    for (int edit = 0; edit < 16 && !in.AtEnd(); ++edit) {
        const std::uint8_t op = in.Byte() % 3;
        try {
            if (op == 0 && !keys.empty()) {
                const std::int32_t key = keys[in.Byte() % keys.size()];
                const std::size_t column = in.Byte() % kColumns.size();
                db.Execute(QStringLiteral("UPDATE tt SET %1=? WHERE fPK=?")
                               .arg(QLatin1String(kColumns[column])),
                           {ColumnValue(in, column), DbValue(key)});
            } else if (op == 1) {
                const int section = kSections[in.Byte() % kSections.size()];
                db.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fR1, fG1, fT1, fEtx) "
                                          "VALUES (?, ?, ?, ?, ?, ?)"),
                           {DbValue(section), DbValue(in.Byte()), DbValue(in.Long()),
                            DbValue(static_cast<std::int16_t>(in.Long())), ColumnValue(in, 1),
                            ColumnValue(in, 0)});
            } else if (!keys.empty()) {
                db.Execute(QStringLiteral("DELETE FROM tt WHERE fPK=?"),
                           {DbValue(keys[in.Byte() % keys.size()])});
            }
        } catch (const DaoError&) {
            // A value the column refuses: the engine says no, as it would to the program.
        }
    }
}

void ReadEveryTransaction(Database& db)
{
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=17"), dbOpenSnapshot);
    BudgetTransaction t;
    for (; !rs.Eof(); rs.MoveNext())
        (void)ReadTransaction(rs, t);
    WipeTransaction(t);
}

void WriteSeeds()
{
    // An empty input reads the untouched rows; the others change a payload, a list text and a
    // section code, add a row and delete one.
    kvfuzz::WriteSeed(QStringLiteral("nothing"), std::string_view());
    const std::string seeds[] = {
        std::string("\x00\x05\x00\x01\x04\xAA\xBB\xCC\xDD", 9),
        std::string("\x00\x07\x01\x01\x03"
                    "xyz",
                    8),
        std::string("\x00\x02\x0B\x01\x00\x00\x00\x0D", 8),
        std::string("\x01\x07\x01\x00\x00\x00\x01\x00\x00\x00\x00\x01\x02"
                    "ab\x01\x02"
                    "cd",
                    19),
        std::string("\x02\x03", 2),
    };
    int n = 0;
    for (const std::string& seed : seeds)
        kvfuzz::WriteSeed(QStringLiteral("edit-%1").arg(n++), seed);
}

KELVANE_FUZZ_SEEDS(WriteSeeds)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool opened = (OpenSeedDatabase(), true);
    (void)opened;
    StorageSession& s = Session();
    // What the readers below may replace from damaged rows, put back after each input.
    const DatabaseInfoValues info = s.DatabaseInfo;
    const UserSettingsValues settings = s.UserSettings;
    const UserOptionsValues options = s.UserOptions;
    Database& db = s.CurrentDatabase;
    {
        TransactionGuard transaction(db);
        InputReader in(data, size);
        ApplyEdits(db, in, RowKeys(db));
        try {
            (void)LoadDatabaseInfo();
            (void)LoadUserSettings();
            (void)PurgeDuplicateRows();
            ReadEveryTransaction(db);
        } catch (const DaoError&) {
            // A file that cannot be read to its end is the window's business to report.
        }
    }
    s.DatabaseInfo = info;
    s.UserSettings = settings;
    s.UserOptions = options;
    return 0;
}
