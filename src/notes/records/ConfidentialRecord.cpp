/*
 * Moves confidential records between table tt, memory and the dialog. Reading takes key and kind
 * from the clear columns, decrypts fEtx with that key and decodes the payload. Saving checks the
 * record, opens its row, packs and encrypts the payload under the row's key, then writes the row
 * and the cache entry. Listing works from the same cache, which saving and deleting update through
 * a ConfidentialWriteGuard. Once a row is open for saving, each return must be preceded by Update
 * or CancelUpdate.
 */
#include "notes/records/ConfidentialRecord.h"

#include "notes/records/ConfidentialStore.h"
#include "storage/ColumnNoise.h"
#include "storage/FieldCodec.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ValueConvert.h"

#include <algorithm>

namespace kv {
namespace {

// SaveConfidential asks this before it opens a row, so an overlong text is refused with the table
// untouched. A text of exactly MaxTextLength passes.
bool Storable(const ConfidentialRecord& record)
{
    if (record.Notes.size() > MaxTextLength)
        return false;
    for (const QString& field : record.Fields) {
        if (field.size() > MaxTextLength)
            return false;
    }
    return true;
}

} // namespace

void WipeConfidential(ConfidentialRecord& record)
{
    WipeFields(ConfidentialFields, record);
}

ConfidentialColumns ReadConfidentialColumns(const Recordset& row)
{
    ConfidentialColumns columns;
    columns.Key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    columns.Kind = ToInteger16(row.Value(QStringLiteral("fG1")).AsInteger());
    return columns;
}

ConfidentialRecord NewConfidentialRecord(int kind, std::uint8_t owner)
{
    ConfidentialRecord record;
    record.Owner = owner;
    record.Private = true;
    // The kind is not checked here; an unknown one is refused when SaveConfidential adds the row.
    record.Kind = ToInteger16(kind);
    return record;
}

// The lengths are checked here as well, so a caller that does not come through SaveConfidential
// also gets Overflow for an overlong text.
CodecResult<ByteString> BuildConfidentialPayload(const ConfidentialRecord& record)
{
    for (const QString& field : record.Fields) {
        if (field.size() > MaxTextLength)
            return CodecError::Overflow;
    }
    if (record.Notes.size() > MaxTextLength)
        return CodecError::Overflow;
    return PackFields(ConfidentialFields, record);
}

std::optional<ConfidentialRecord> DecodeConfidential(const ConfidentialColumns& columns,
                                                     std::string_view payload)
{
    ConfidentialRecord record;
    if (!UnpackFields(ConfidentialFields, payload, record))
        return std::nullopt;
    // The payload carries neither key nor kind, so both come from the row's columns.
    record.Key = columns.Key;
    record.Kind = columns.Kind;
    return record;
}

std::optional<ConfidentialRecord> ReadConfidential(const Recordset& row)
{
    const ConfidentialColumns columns = ReadConfidentialColumns(row);
    // The key is an argument of the decryption, so the columns have to be read first.
    // DecodeConfidential gets only a view of the plain payload, which ends with this function.
    const SecretBytes payload(FieldCodec(columns.Key, FieldMode::DecryptBound,
                                         row.Value(QStringLiteral("fEtx")).AsBytes()));
    return DecodeConfidential(columns, payload.View());
}

NoteLoad LoadConfidential(Database& db, std::int32_t key, ConfidentialRecord& record)
{
    return LoadRecordByKey(db, key, ConfidentialSectionCode, [&record](const Recordset& row) {
        std::optional<ConfidentialRecord> read = ReadConfidential(row);
        if (read) {
            // Overwritten before the move, which by itself would let the old texts go with their
            // characters still in memory.
            WipeConfidential(record);
            record = std::move(*read);
        }
        return read.has_value();
    });
}

NoteSave SaveConfidential(Database& db, ConfidentialRecord& record, std::uint8_t savingUser,
                          const QDateTime& now)
{
    NoteSave result;
    if (!Storable(record)) {
        result.Message = -UpdateImpossibleMessage;
        return result;
    }
    // Encryption needs the master key; asking now avoids opening a row that could not be filled.
    if (!MasterKeyLoaded()) {
        result.Message = -NoValidKeyMessage;
        return result;
    }
    // Created before the row is opened and committed after Update, so it spans the whole write.
    // The refusals below leave without Put or Commit.
    ConfidentialWriteGuard cache(ConfidentialCache(), db);
    RowForSave target = OpenRowForSave(db, ConfidentialSectionCode, record.Key);
    if (target.Message != 0) {
        result.Message = target.Message;
        return result;
    }
    Recordset& rs = target.Row;
    // Only an added row takes its kind from the record, so only then is the kind checked.
    // CancelUpdate drops the row just begun.
    if (target.Added && !FindConfidentialKind(record.Kind)) {
        rs.CancelUpdate();
        result.Message = -UpdateImpossibleMessage;
        return result;
    }
    // The changes go into a copy, so a refusal or a database error leaves the caller's record as
    // it was.
    ConfidentialRecord stored = record;
    if (!stored.Owner)
        stored.Owner = savingUser;
    stored.DateLastModified = ToWholeMinute(now);
    // An added row may have a key other than the record's, and the payload and list text are
    // encrypted under this one.
    stored.Key = target.Key;
    // The row's kind wins: a record of kind 1 saved into a row of kind 5 is cached and handed back
    // as kind 5.
    if (!target.Added)
        stored.Kind = ToInteger16(rs.Value(QStringLiteral("fG1")).AsInteger());

    auto built = BuildConfidentialPayload(stored);
    if (!built) {
        rs.CancelUpdate();
        result.Message = -UpdateImpossibleMessage;
        return result;
    }
    const SecretBytes payload(std::move(built).value());
    const ByteString cipher = FieldCodec(target.Key, FieldMode::EncryptBound, payload.View());
    // The list text carries owner and private flag beside the title, so ListConfidential can judge
    // a row whose payload does not open. Owner was filled in above, so reading it here is valid.
    const ByteString listText = EncodeOwnedText(target.Key, OwnedListText(stored.Fields[0]),
                                                static_cast<int>(*stored.Owner), stored.Private);
    // An empty result from either call counts as a key failure. No column has been set yet, so
    // cancelling leaves an existing row with its old content.
    if (cipher.empty() || listText.empty()) {
        rs.CancelUpdate();
        result.Message = -NoValidKeyMessage;
        return result;
    }
    if (target.Added)
        rs.SetValue(QStringLiteral("fG1"), DbValue(stored.Kind));
    rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
    rs.SetValue(QStringLiteral("fSec"), DbValue(ConfidentialSectionCode));
    rs.SetValue(QStringLiteral("fT1"), DbValue(listText));
    // The single false leaves out fT1, which was set just above; the six true values stand for the
    // columns that hold only noise.
    FillUnusedColumns(rs, false, true, true, true, true, true, true);
    rs.Update();
    // Put comes after Update, so a write that throws never places its content in the cache.
    cache.Put(target.Key, ConfidentialRowColumns(stored.Kind), cipher,
              DetachedConfidentialCopy(stored));
    cache.Commit();
    result.Added = target.Added;
    // Only now does the caller see the new key, owner, date and kind.
    record = std::move(stored);
    return result;
}

std::int64_t DeleteConfidential(Database& db, std::int32_t key)
{
    ConfidentialWriteGuard cache(ConfidentialCache(), db);
    const std::int64_t deleted = DeleteSectionRow(db, ConfidentialSectionCode, key);
    // With nothing deleted, as for a key that belongs to another section, the cached entry stays.
    if (deleted > 0)
        cache.Erase(key);
    cache.Commit();
    return deleted;
}

std::vector<NoteListEntry> ListConfidential(Database& db, int kind)
{
    const bool showPrivate = Session().ShowPrivate;
    ConfidentialStore& store = ConfidentialCache();
    const RecordScope scope = ConfidentialKindScope(kind);
    // The cache is brought up to date for this kind before ReadRows goes through the same scope.
    store.Sync(db, scope);
    std::vector<NoteListEntry> entries;
    std::vector<std::int32_t> unreadable;
    // Each title is built from its characters, a deep copy that shares no buffer with the cached
    // record. Unreadable rows are only noted here and queried after ReadRows returns; their
    // entries land at the end, and the sort by key puts them in place.
    store.ReadRows(scope, [&](const std::vector<const CachedConfidential*>& rows) {
        for (const CachedConfidential* row : rows) {
            if (!row->Readable)
                unreadable.push_back(row->Key);
            else if (!row->Hidden && (showPrivate || !row->Value.Private))
                entries.push_back({row->Key, QString(row->Value.Fields[0].constData(),
                                                     row->Value.Fields[0].size())});
        }
    });
    // A row whose payload does not open still has its title, which knows whether it is private.
    for (const std::int32_t key : unreadable) {
        Recordset rs = db.OpenRecordset(
            QStringLiteral("SELECT fT1 FROM tt WHERE fPK=? And fSec=? WITH OWNERACCESS OPTION;"),
            dbOpenSnapshot, {DbValue(key), DbValue(ConfidentialSectionCode)});
        // The row may have gone since the cache was read; it is then left out.
        if (rs.Eof())
            continue;
        QString title = DecodeOwnedText(key, rs.Value(0), true);
        // While private records are hidden, an empty title keeps the row out. While they are
        // shown, the row is listed even without a title, so it can still be selected by its key.
        if (showPrivate || !title.isEmpty())
            entries.push_back({key, std::move(title)});
    }
    // The order the rows have in the file.
    std::sort(entries.begin(), entries.end(),
              [](const NoteListEntry& a, const NoteListEntry& b) { return a.Key < b.Key; });
    return entries;
}

// Key, owner, kind and date are not part of the entry, so ApplyConfidentialEntry needs the
// original record to put the values back into.
ConfidentialEntry EntryFromConfidential(const ConfidentialRecord& record)
{
    ConfidentialEntry entry;
    entry.Fields = record.Fields;
    entry.Notes = record.Notes;
    entry.Private = record.Private;
    return entry;
}

void ApplyConfidentialEntry(const ConfidentialEntry& entry, ConfidentialRecord& record)
{
    for (std::size_t i = 0; i < record.Fields.size(); ++i) {
        // Assignment alone would release the old text without overwriting it, so the wipe has to
        // come first.
        WipeString(record.Fields[i]);
        record.Fields[i] = entry.Fields[i];
    }
    WipeString(record.Notes);
    record.Notes = entry.Notes;
    record.Private = entry.Private;
}

void WipeConfidentialEntry(ConfidentialEntry& entry)
{
    for (QString& field : entry.Fields)
        WipeString(field);
    WipeString(entry.Notes);
    // Wiping the texts leaves the private flag alone; assigning a fresh entry resets it too.
    entry = ConfidentialEntry();
}

} // namespace kv
