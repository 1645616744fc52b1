/*
 * Turns a payment-mode list into the bytes of its per-user row and back, and keeps the
 * transactions in step when modes are removed. Decoded lists go to PaymentModeEditor, which
 * collects changes in memory until Apply. Apply and ClearPaymentModes share RewriteRows, which
 * finds the affected transactions through the budget cache, re-encrypts them and reports each
 * change to a write guard. Both sync the cache, create the guard, commit the database transaction
 * and only then commit the guard, and that order has to stay.
 */
#include "budget/records/PaymentModes.h"

#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/ListRows.h"
#include "platform/Parallel.h"
#include "storage/Encodings.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <algorithm>
#include <unordered_set>

namespace kv {
namespace {

constexpr int kFirstDefaultModeMessage = 372;
constexpr int kAllMessage = 382;
constexpr int kNotSpecifiedMessage = 371;

// Cipher first carries the stored ciphertext and, after the parallel step, the new one.
struct Rewrite {
    std::int32_t Key = 0;
    ByteString Cipher; // empty: the row is left as it is
};

// Encrypts the rows' new payloads and writes them, telling the cache's write guard: the rewritten
// rows carry mode 0 under their new ciphertext. Runs in the caller's transaction.
int RewriteRows(Database& db, const BudgetUser& user, const std::vector<std::int16_t>& ids,
                BudgetWriteGuard& written)
{
    const std::unordered_set<int> deleted(ids.begin(), ids.end());
    if (deleted.empty())
        return 0;
    // Checked before any row is read or changed, so the caller can leave on the negative result
    // without committing.
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;

    // Which rows may carry a removed mode: the cache knows the readable ones; rows it cannot
    // read are looked at field by field below.
    BudgetStore& cache = BudgetCache();
    const RecordScope everything = BudgetScope(-1);
    cache.Sync(db, everything);
    std::unordered_set<std::int32_t> candidates;
    cache.ForEach(everything, [&](const CachedTransaction& row) {
        const BudgetTransaction& t = row.Value;
        // For an unreadable row the cached owner and mode prove nothing, so it becomes a candidate
        // whatever they say, and its payload decides later.
        if (!row.Readable || (t.Owner == user.Number && deleted.count(t.PayMode)))
            candidates.insert(row.Key);
    });
    std::vector<Rewrite> rewrites;
    {
        // The ciphertexts are collected first and the recordset goes out of scope before the
        // updates below write to the same table.
        Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK, fEtx FROM tt WHERE fSec=17"),
                                        dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            const auto key = static_cast<std::int32_t>(rs.Value(0).AsInteger());
            if (candidates.count(key))
                rewrites.push_back({key, rs.Value(1).AsBytes()});
        }
    }

    // Each call touches only its own element of rewrites and reads the shared set, so no lock is
    // needed. The database is used only before and after this step.
    ParallelFor(rewrites.size(), cache.DecryptThreads(), [&](std::size_t i) {
        Rewrite& row = rewrites[i];
        ByteString payload = FieldCodec(row.Key, FieldMode::DecryptBound, row.Cipher);
        // From here an empty Cipher means "leave this row alone": every path that does not encrypt
        // a new payload ends with it empty.
        row.Cipher.clear();
        if (payload.empty())
            return;
        const FieldInfo owner = FindField(payload, TransactionField::Owner);
        const FieldInfo mode = FindField(payload, TransactionField::PayMode);
        // A field that is not a number converts to 0, which could pass for a real value; the flags
        // keep such a row from matching.
        bool ownerOk = false, modeOk = false;
        const int ownerNumber = owner.Value.toString().toInt(&ownerOk);
        const int modeId = mode.Value.toString().toInt(&modeOk);
        if (ownerOk && modeOk && ownerNumber == user.Number && deleted.count(modeId)) {
            auto replaced = ReplaceField(payload, QVariant(0), TransactionField::PayMode);
            if (replaced) {
                ByteString plain = std::move(replaced).value();
                row.Cipher = FieldCodec(row.Key, FieldMode::EncryptBound, plain);
                WipeString(plain);
            }
        }
        WipeString(payload);
    });
    // What remains are the rows to be written, and their number is the return value.
    std::erase_if(rewrites, [](const Rewrite& row) { return row.Cipher.empty(); });

    for (const Rewrite& row : rewrites) {
        db.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                   {DbValue(row.Cipher), DbValue(row.Key)});
        // The cached row gets mode 0 together with the new ciphertext, so that both describe the
        // row just written.
        written.Change(
            row.Key, [](CachedTransaction& cached) { cached.Value.PayMode = NoPaymentModeId; },
            row.Cipher);
    }
    return static_cast<int>(rewrites.size());
}

} // namespace

PaymentModeList DefaultPaymentModes()
{
    PaymentModeList modes;
    // Id 1 takes message 372 - 1 + 1 = 372 and id 9 takes message 380.
    for (int i = 1; i <= 9; ++i)
        modes.push_back(
            {static_cast<std::int16_t>(i), GetMessageText(kFirstDefaultModeMessage - 1 + i)});
    return modes;
}

ByteString EncodePaymentModes(std::int32_t userId, const PaymentModeList& modes)
{
    ByteString text = ListRowHeader(userId);
    for (const PaymentMode& mode : modes) {
        // The id goes in low byte first: 300 (0x012C) is written as 2C 01.
        text.push_back(static_cast<char>(mode.Id & 0xFF));
        text.push_back(static_cast<char>((mode.Id >> 8) & 0xFF));
        text.push_back(ListFieldSeparator);
        text += ListFieldText(mode.Name);
        text.push_back(ListFieldSeparator);
    }
    // Drops the separator after the last name. With no modes the text ends in the header, which
    // must not lose a byte.
    if (!modes.empty())
        text.pop_back();
    return text;
}

std::optional<PaymentModeList> DecodePaymentModes(std::int32_t userId, std::string_view text)
{
    const auto parts = SplitListRow(userId, text);
    if (!parts)
        return std::nullopt;
    PaymentModeList modes;
    std::size_t i = 0;
    // A mode needs an id part and a name part, so a lone part at the end is ignored.
    while (i + 1 < parts->size()) {
        PaymentMode mode;
        const std::string_view idPart = (*parts)[i];
        if (idPart.empty()) {
            // A low byte of 255 splits the id: an empty part, then the high byte alone.
            if (i + 2 >= parts->size() || (*parts)[i + 1].size() != 1)
                break;
            // Id 511 is stored as FF 01. The split takes FF for a separator and yields an empty
            // part and the part 01, which give 0xFF | 0x0100 = 511. The name is then the third
            // part, hence the check that i + 2 exists.
            mode.Id = static_cast<std::int16_t>(
                0xFF | (static_cast<unsigned char>((*parts)[i + 1][0]) << 8));
            i += 2;
        } else {
            // An id part that does not convert gives mode 0 and its name is still read, so the
            // following parts stay in step.
            mode.Id = static_cast<std::int16_t>(StringToLong(idPart).valueOr(0));
            i += 1;
        }
        mode.Name = BytesToText((*parts)[i]);
        i += 1;
        modes.push_back(std::move(mode));
    }
    if (modes.empty())
        return std::nullopt;
    return modes;
}

int GetPaymentModes(Database& db, const BudgetUser& user, PaymentModeList& modes)
{
    auto row = ReadOrCreateListRow(
        db, PaymentModeListsCode, user.Id,
        [&] { return CreateDefaultPaymentModes(db.Name(), user.Id); },
        [&] { return EncodePaymentModes(user.Id, DefaultPaymentModes()); });
    if (!row)
        return PaymentModesRowMissing;
    const auto decoded = DecodePaymentModes(user.Id, *row);
    // Wiped before the result is tested, so the plain text is overwritten on the failure path too.
    WipeString(*row);
    if (!decoded)
        return 0;
    modes = *decoded;
    return static_cast<int>(modes.size());
}

int SavePaymentModes(Database& db, const BudgetUser& user, const PaymentModeList& modes)
{
    ByteString text = EncodePaymentModes(user.Id, modes);
    const int result = WriteListRow(db, PaymentModeListsCode, user.Id, text);
    WipeString(text);
    return result;
}

int CreateDefaultPaymentModes(const QString& dbPath, std::int32_t userId)
{
    return ReplaceListRow(dbPath, PaymentModeListsCode, userId,
                          EncodePaymentModes(userId, DefaultPaymentModes()), true);
}

std::vector<std::pair<QString, int>> PaymentComboEntries(const PaymentModeList& modes,
                                                         bool withExtras)
{
    std::vector<std::pair<QString, int>> entries;
    if (withExtras) {
        entries.emplace_back(QStringLiteral("< ") + GetMessageText(kAllMessage) +
                                 QStringLiteral(" >"),
                             AllPaymentModesId);
        entries.emplace_back(QStringLiteral("<") + GetMessageText(kNotSpecifiedMessage) +
                                 QStringLiteral(">"),
                             NoPaymentModeId);
    }
    for (const PaymentMode& mode : modes)
        entries.emplace_back(mode.Name, mode.Id);
    return entries;
}

std::optional<std::int16_t> NextPaymentModeId(const PaymentModeList& modes)
{
    // Starting from 0 gives an empty list the id 1. Gaps left by removed modes are not filled, but
    // the highest id becomes free again once its mode is removed.
    int highest = 0;
    for (const PaymentMode& mode : modes)
        highest = std::max<int>(highest, mode.Id);
    if (highest > MaxPaymentModeId - 1)
        return std::nullopt;
    int next = highest + 1;
    // With 254 as the highest id, 255 would be next; its low byte is the separator, so the new
    // mode gets 256.
    if ((next & 0xFF) == 0xFF)
        ++next;
    if (next > MaxPaymentModeId)
        return std::nullopt;
    return static_cast<std::int16_t>(next);
}

PaymentModeEditor::PaymentModeEditor(PaymentModeList modes) : modes_(std::move(modes)) {}

int PaymentModeEditor::Add(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const auto id = NextPaymentModeId(modes_);
    if (!id)
        return -MaxItemsMessage;
    modes_.push_back({*id, name});
    newId_ = *id;
    return *id;
}

bool PaymentModeEditor::Rename(std::size_t index, const QString& name)
{
    if (index >= modes_.size() || name.isEmpty())
        return false;
    modes_[index].Name = name;
    return true;
}

std::optional<std::size_t> PaymentModeEditor::Move(std::size_t index, bool down)
{
    if (index >= modes_.size())
        return std::nullopt;
    // With three modes, index 2 cannot go down and index 0 cannot go up. This also keeps index - 1
    // below from wrapping around.
    if (down ? index + 1 >= modes_.size() : index == 0)
        return std::nullopt;
    const std::size_t other = down ? index + 1 : index - 1;
    std::swap(modes_[index], modes_[other]);
    return other;
}

bool PaymentModeEditor::Remove(std::size_t index)
{
    if (index >= modes_.size())
        return false;
    const std::int16_t id = modes_[index].Id;
    // An id can be removed twice: remove the highest mode, add one that gets the same id, remove
    // that too. It is remembered once.
    if (std::find(deleted_.begin(), deleted_.end(), id) == deleted_.end())
        deleted_.push_back(id);
    modes_.erase(modes_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

int PaymentModeEditor::Apply(Database& db, const BudgetUser& user) const
{
    BudgetStore& cache = BudgetCache();
    if (!deleted_.empty())
        cache.Sync(db, BudgetScope(-1)); // before the guard: reading is no write
    BudgetWriteGuard written(cache, db);
    {
        TransactionGuard transaction(db);
        // The rewrite and the saved list share one transaction, so no transaction keeps a mode
        // that the saved list has dropped. With nothing deleted the rewrite returns 0 without
        // testing the key, and a missing key then shows up in the save.
        const int rewritten = RewriteRows(db, user, deleted_, written);
        if (rewritten < 0)
            return rewritten;
        const int saved = SavePaymentModes(db, user, modes_);
        if (saved != 0)
            return saved;
        transaction.Commit();
    }
    // Reached only after the database commit; the early returns above leave the guard uncommitted,
    // as nothing was stored.
    written.Commit();
    return 0;
}

// Follows the same steps as Apply but leaves the mode list alone, and passes on the number of
// rewritten rows.
int ClearPaymentModes(Database& db, const BudgetUser& user, const std::vector<std::int16_t>& ids)
{
    BudgetStore& cache = BudgetCache();
    if (!ids.empty())
        cache.Sync(db, BudgetScope(-1));
    BudgetWriteGuard written(cache, db);
    int rewritten = 0;
    {
        TransactionGuard transaction(db);
        rewritten = RewriteRows(db, user, ids, written);
        if (rewritten < 0)
            return rewritten;
        transaction.Commit();
    }
    written.Commit();
    return rewritten;
}

} // namespace kv
