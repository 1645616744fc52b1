/*
 * Reads and writes the lists kept per user and section in table tt. A list text begins with
 * ListRowHeader and holds fields cleaned by ListFieldText; ReadListRow gives the decrypted text
 * back, and SplitListRow checks the header and cuts the fields. The writing functions encrypt
 * whatever text they get, so the caller must put the header in. WriteListRow works on the caller's
 * connection, ReplaceListRow on its own.
 */
#include "budget/records/ListRows.h"

#include "budget/records/BudgetTypes.h"
#include "storage/ColumnNoise.h"
#include "storage/Encodings.h"
#include "storage/FieldCodec.h"
#include "storage/OpenFileDamage.h"
#include "storage/Wipe.h"

namespace kv {
namespace {

// Stores the text in the row being added or edited, bound to its fPK; false when it cannot be
// encrypted.
bool SetListText(Recordset& rs, const ByteString& text)
{
    // The cipher is bound to fPK, so AddNew or Edit must have run on the recordset before the key
    // is read here.
    const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
    const ByteString cipher = FieldCodec(key, FieldMode::EncryptBound, text);
    if (cipher.empty())
        return false;
    rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
    return true;
}

void SetListKeys(Recordset& rs, std::uint8_t section, std::int32_t userId)
{
    rs.SetValue(QStringLiteral("fSec"), DbValue(section));
    // The queries here spell this value as 17, so the constant and their text must stay equal.
    rs.SetValue(QStringLiteral("fSub"), DbValue(BudgetSectionCode));
    rs.SetValue(QStringLiteral("fR1"), DbValue(userId));
}

} // namespace

ByteString ListRowHeader(std::int32_t userId)
{
    // A failed conversion still gives four bytes, which keeps the section byte at offset 4, where
    // SplitListRow looks for it.
    ByteString header = NumberToBytes(userId, 4).valueOr(ByteString(4, '\0'));
    header.push_back(static_cast<char>(BudgetSectionCode));
    return header;
}

ByteString ListFieldText(const QString& text)
{
    ByteString bytes = TextToBytes(text);
    for (char& byte : bytes)
        if (byte == ListFieldSeparator)
            byte = 'y';
    return bytes;
}

std::optional<std::vector<std::string_view>> SplitListRow(std::int32_t userId,
                                                          std::string_view text)
{
    if (text.size() <= 5)
        return std::nullopt;
    const auto id = StringToLong(text.substr(0, 4));
    if (!id || id.value() != userId || static_cast<unsigned char>(text[4]) != BudgetSectionCode)
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = text.substr(5);
    for (;;) {
        const std::size_t at = rest.find(ListFieldSeparator);
        // Without a further separator, at is npos and substr takes the whole rest. Fields a and b
        // around one separator give two parts, and a separator at the end gives a last empty part.
        // The parts are views into text, whose buffer must outlive them.
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + 1);
    }
    return parts;
}

std::optional<ByteString> ReadListRow(Database& db, std::uint8_t section, std::int32_t userId)
{
    // Read before every search of the budget: a snapshot's copy of the one row cost the first
    // search of a small budget a twentieth of its time.
    RowStream rs = db.OpenRowStream(
        QStringLiteral("SELECT fPK, fEtx FROM tt WHERE fSec=? And fSub =17 And fR1 =?"),
        {DbValue(section), DbValue(userId)});
    if (!rs.Next())
        return std::nullopt;
    const auto key = static_cast<std::int32_t>(rs.Integer(0));
    return FieldCodec(key, FieldMode::DecryptBound, rs.Bytes(1));
}

std::optional<ByteString> ReadOrCreateListRow(Database& db, std::uint8_t section,
                                              std::int32_t userId,
                                              const std::function<int()>& createDefault,
                                              const std::function<ByteString()>& unsavedDefault)
{
    if (auto row = ReadListRow(db, section, userId))
        return row;
    try {
        createDefault();
    } catch (const DaoError& e) {
        // Only refused writes fall back to the unsaved text; other database errors go on to the
        // caller.
        if (e.number() != DaoErr::WritesRefused)
            throw;
        // Both lists come at the budget's first use: one word for the two.
        TellNotSavedOnce(QStringLiteral("The budget's list of budgets and payment modes, made at "
                                        "its first use,"));
        return unsavedDefault();
    }
    // Read back from the file: the status of createDefault is not used, so a row that was not made
    // shows up here as nothing.
    return ReadListRow(db, section, userId);
}

int WriteListRow(Database& db, std::uint8_t section, std::int32_t userId, const ByteString& text)
{
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=? And fSub =17 And fR1=?"),
                         dbOpenDynaset, {DbValue(section), DbValue(userId)});
    if (rs.Eof()) {
        rs.AddNew();
        SetListKeys(rs, section, userId);
    } else {
        rs.Edit();
    }
    rs.SetValue(QStringLiteral("fR1"), DbValue(userId));
    if (!SetListText(rs, text)) {
        rs.CancelUpdate();
        return -NoValidKeyMessage;
    }
    // The one false leaves out fR1, which holds the user id that the query finds the row by.
    FillUnusedColumns(rs, true, true, true, false, true, true, true);
    rs.Update();
    return 0;
}

int ReplaceListRow(const QString& dbPath, std::uint8_t section, std::int32_t userId,
                   const ByteString& text, bool noise)
{
    Database own = DBEngine::OpenDatabase(dbPath);
    {
        TransactionGuard transaction(own);
        own.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=? And fSub=17 And fR1=?"),
                    {DbValue(section), DbValue(userId)});
        Recordset rs = own.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        rs.AddNew();
        SetListKeys(rs, section, userId);
        if (!SetListText(rs, text)) {
            rs.CancelUpdate();
            // Leaving without Commit lets the guard undo the DELETE, so the old rows survive a
            // failed encryption.
            return -NoValidKeyMessage;
        }
        if (noise)
            FillUnusedColumns(rs, true, true, true, false, true, true, true);
        rs.Update();
        rs.Close();
        transaction.Commit();
    }
    own.Close();
    return 0;
}

} // namespace kv
