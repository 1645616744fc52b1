/*
 * Moves the version and date record between the session's DatabaseInfo and one encrypted row of
 * tt. Saving packs four tagged fields, encrypts them together with the row's fPK and stores the
 * result; loading reverses this, and saves a new record when the row is absent. Both open the
 * database by the session's path, and saving needs the master key loaded first. The reopening
 * loads the record after unlocking and compares its version with the program's to decide on an
 * upgrade.
 */
#include "storage/DatabaseInfo.h"

#include "platform/DateTime.h"
#include "storage/ColumnNoise.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/ProgramVersion.h"
#include "storage/ValueConvert.h"

#include <vector>

namespace kv {
namespace {

const QString kInfoRecord = QStringLiteral("fSec=1 And fSub=3");
// One slot for each tag from 0 to 19, because the highest tag in the payload is 19 and tags index
// the slots directly.
constexpr int kInfoSlotCount = 20;

// Empty text and text that is no whole number both give missing: with missing 2, "5" gives 5 and
// "x" gives 2.
std::int32_t SlotVersion(const QVariant& slot, std::int32_t missing)
{
    if (slot.toString().isEmpty())
        return missing;
    return ParseWholeNumber<std::int32_t>(slot.toString()).value_or(missing);
}

} // namespace

DatabaseInfoValues NewDatabaseInfo()
{
    DatabaseInfoValues info;
    info.LastOpened = NaiveNow();
    info.VersionMajor = kProgramVersionMajor;
    info.VersionMinor = kProgramVersionMinor;
    info.VersionRevision = kProgramVersionRevision;
    return info;
}

int SaveDatabaseInfo()
{
    StorageSession& s = Session();
    DatabaseInfoValues& info = s.DatabaseInfo;
    // The session's date changes even when the write below is refused or fails.
    info.LastOpened = MakeDateTime(Today());
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;

    ByteString payload;
    payload += PackField(info.LastOpened, TypeTag::Date, 4).valueOr({});
    payload += PackField(info.VersionMajor, TypeTag::Integer, 17).valueOr({});
    payload += PackField(info.VersionMinor, TypeTag::Integer, 18).valueOr({});
    payload += PackField(info.VersionRevision, TypeTag::Integer, 19).valueOr({});
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        if (rs.FindFirst(kInfoRecord)) {
            rs.Edit();
            // Sets bit 2 and keeps the others, so a row added with 1 holds 3 after its next save.
            rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
        } else {
            rs.AddNew();
            rs.SetValue("fSec", 1);
            rs.SetValue("fSub", 3);
            rs.SetValue("AE", 1);
        }
        // Read after AddNew or Edit, since the payload must be bound to the id of the very row it
        // is stored in.
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        rs.SetValue("fEtx", FieldCodec(id, FieldMode::EncryptBound, std::string_view(payload)));
        FillUnusedColumns(rs, true, true, true, true, true, true, true);
        rs.Update();
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

int LoadDatabaseInfo()
{
    StorageSession& s = Session();
    ByteString text;
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        if (!rs.FindFirst(kInfoRecord)) {
            // Closed first because SaveDatabaseInfo opens the same file again.
            rs.Close();
            db.Close();
            s.DatabaseInfo = NewDatabaseInfo();
            return SaveDatabaseInfo();
        }
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        const ByteString stored = rs.Value("fEtx").AsBytes();
        text = FieldCodec(id, FieldMode::DecryptBound, std::string_view(stored));
        if (text.empty()) {
            const ByteString unbound =
                FieldCodec(id, FieldMode::DecryptUnbound, std::string_view(stored));
            // Only a row that opened is brought to the bound form; one that opens in neither
            // form is left for a later write to replace.
            if (!unbound.empty()) {
                const ByteString rebound =
                    FieldCodec(id, FieldMode::EncryptBound, std::string_view(unbound));
                rs.Edit();
                rs.SetValue("fEtx", rebound);
                rs.Update();
                text = FieldCodec(id, FieldMode::DecryptBound, std::string_view(rebound));
            }
        }
    } catch (const DaoError& e) {
        return e.number();
    }

    std::vector<QVariant> fields(kInfoSlotCount);
    if (UnpackRecord(fields, text, false) == 0) {
        // Nothing to go by: a version of 0 would have the file refused as too old.
        s.DatabaseInfo = NewDatabaseInfo();
        return 0;
    }
    DatabaseInfoValues& info = s.DatabaseInfo;
    // A date slot that does not parse leaves the session's earlier LastOpened in place.
    const auto day = ParseGeneralNumber(fields[4].toString());
    if (day)
        info.LastOpened = FromOleDate(*day);
    // Missing parts count as 2.1.0, each on its own: slots "2", "5" and "" give 2.5.0.
    info.VersionMajor = SlotVersion(fields[17], 2);
    info.VersionMinor = SlotVersion(fields[18], 1);
    info.VersionRevision = SlotVersion(fields[19], 0);
    return 0;
}

} // namespace kv
