/*
 * Row-level groundwork for the note records kept in table tt: opening a row to save, finding its
 * owner, reading payload slots, and counting or deleting the rows of a section. OpenRowForSave
 * leaves the row in edit or add mode, and the caller fills it and ends with Update or
 * CancelUpdate. Counting and deleting pick their rows through the same OwnerRowKeys, so equal
 * filters select by equal rules. The slot readers turn unusable text into a fallback value instead
 * of failing.
 */
#include "notes/records/NoteRows.h"

#include "platform/DateTime.h"
#include "storage/Categories.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/Secrets.h"
#include "storage/ValueConvert.h"

#include <algorithm>
#include <climits>

namespace kv {

QDateTime ZeroDate()
{
    return MakeDateTime(QDate(1899, 12, 30));
}

QDateTime ToWholeMinute(const QDateTime& date)
{
    // An invalid date comes back unchanged; otherwise seconds and milliseconds go, so 14:35:59
    // becomes 14:35:00.
    if (!date.isValid())
        return date;
    const QTime time = date.time();
    return MakeDateTime(date.date(), QTime(time.hour(), time.minute()));
}

std::optional<std::uint8_t> RowOwner(std::int32_t key, std::string_view listText,
                                     std::string_view payload)
{
    {
        const SecretBytes clear(FieldCodec(key, FieldMode::DecryptBound, listText));
        // The first byte of the opened list text is the owner number. Fewer than two bytes count
        // as not opened, and the payload is tried instead.
        if (clear.size() >= 2)
            return static_cast<std::uint8_t>(clear.Bytes()[0]);
    }
    const SecretBytes clear(FieldCodec(key, FieldMode::DecryptBound, payload));
    if (clear.empty())
        return std::nullopt;
    const FieldInfo owner = FindField(clear.View(), 0);
    if (owner.Position == 0)
        return std::nullopt;
    return OwnerFromSlot(owner.Value);
}

RowForSave OpenRowForSave(Database& db, int section, std::int32_t key)
{
    RowForSave result;
    result.Row = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
    Recordset& rs = result.Row;
    // Key -1 skips the search, and a key that names no row ends up in the add branch as well.
    const bool found = key != -1 && rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(key)});
    if (found) {
        // Checked before Edit, so a row of another section is refused while still untouched.
        if (rs.Value(QStringLiteral("fSec")).AsInteger() != section) {
            result.Message = -UpdateImpossibleMessage;
            rs.Close();
            return result;
        }
        rs.Edit();
        // The bit is added to those already there: an added row with AE 1 becomes 3, and stays 3
        // on later edits.
        rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 2);
    } else {
        rs.AddNew();
        rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 1);
        result.Added = true;
    }
    // Read from the open row, so an added row's key is known before Update; callers need it to
    // encrypt the payload bound to that key.
    result.Key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
    return result;
}

std::optional<std::uint8_t> OwnerFromSlot(const QVariant& slot)
{
    const auto number = ParseGeneralNumber(slot.toString());
    // Only whole numbers that fit a byte pass: 255 is taken, 256, -1 and 12.5 give nothing.
    if (!number || *number < 0 || *number > 255 ||
        *number != static_cast<double>(static_cast<int>(*number)))
        return std::nullopt;
    return static_cast<std::uint8_t>(*number);
}

bool FlagFromSlot(const QVariant& slot)
{
    const QString text = slot.toString();
    // Empty text and text that does not convert both read as false.
    return !text.isEmpty() && ValueToBoolean(text).value_or(false);
}

QDateTime DateFromSlot(const QVariant& slot)
{
    const auto date = ParseGeneralDate(slot.toString());
    return date ? *date : ZeroDate();
}

QString TakeSlotText(QVariant& slot)
{
    QString text = slot.toString();
    // Emptying the slot drops its hold on the text, so it no longer shares the returned buffer.
    slot = QVariant();
    return text;
}

std::int64_t DeleteSectionRow(Database& db, int section, std::int32_t key)
{
    return db.Execute(
        QStringLiteral("DELETE * FROM tt WHERE fPK=? And fSec=? WITH OWNERACCESS OPTION;"),
        {DbValue(key), DbValue(section)});
}

namespace {

std::vector<std::int32_t> OwnerRowKeys(Database& db, int section, const OwnerRowsFilter& filter)
{
    // Conditions and parameters must grow in the same order, as the placeholders go by position:
    // category 3 with completed only gives "fSec=? And fG1=? And fF3=True" with the section, then
    // 3.
    QString where = QStringLiteral(" WHERE fSec=?");
    DbParams params{DbValue(section)};
    if (filter.Category) {
        where += QStringLiteral(" And fG1=?");
        params.push_back(DbValue(*filter.Category));
    }
    if (filter.CompletedOnly)
        where += QStringLiteral(" And fF3=True");
    std::vector<std::int32_t> keys;
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK, fT1 FROM tt") + where +
                                        QStringLiteral(" WITH OWNERACCESS OPTION;"),
                                    dbOpenSnapshot, params);
    for (; !rs.Eof(); rs.MoveNext()) {
        const auto key = static_cast<std::int32_t>(rs.Value(0).AsInteger());
        // With no owner asked for, nothing needs decrypting.
        if (!filter.OwnerNumber) {
            keys.push_back(key);
            continue;
        }
        std::optional<std::uint8_t> owner = RowOwner(key, rs.Value(1).AsBytes(), {});
        if (!owner) {
            // Only a row whose list text does not open needs its payload, which may be long.
            Recordset row = db.OpenRecordset(
                QStringLiteral("SELECT fEtx FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"),
                dbOpenSnapshot, {DbValue(key)});
            if (!row.Eof())
                owner = RowOwner(key, {}, row.Value(0).AsBytes());
        }
        // A row whose owner cannot be read matches no owner number, so it is neither counted nor
        // deleted for one user.
        if (owner == filter.OwnerNumber)
            keys.push_back(key);
    }
    return keys;
}

} // namespace

std::int64_t CountOwnerRows(Database& db, int section, const OwnerRowsFilter& filter)
{
    return static_cast<std::int64_t>(OwnerRowKeys(db, section, filter).size());
}

std::int64_t DeleteOwnerRows(Database& db, int section, const OwnerRowsFilter& filter)
{
    TransactionGuard transaction(db);
    // The keys are gathered in full first, so no recordset is being walked while its rows are
    // deleted.
    const std::vector<std::int32_t> keys = OwnerRowKeys(db, section, filter);
    std::int64_t deleted = 0;
    for (const std::int32_t key : keys) {
        deleted += DeleteSectionRow(db, section, key);
        // Runs before the commit, so its effects must stay provisional until this function
        // returns; DeleteAllMemos commits its cache guard only afterwards.
        if (filter.Deleted)
            filter.Deleted(key);
    }
    // With an owner set, only the category rows carrying UserId in fR1 go; without one, those of
    // every user. Neither adds to the returned count.
    if (filter.DeleteCatalogue && filter.OwnerNumber)
        db.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=? And fSub=? And fR1=? "
                                  "WITH OWNERACCESS OPTION;"),
                   {DbValue(CategorySectionCode), DbValue(section), DbValue(filter.UserId)});
    else if (filter.DeleteCatalogue)
        db.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=? And fSub=? "
                                  "WITH OWNERACCESS OPTION;"),
                   {DbValue(CategorySectionCode), DbValue(section)});
    transaction.Commit();
    return deleted;
}

} // namespace kv
