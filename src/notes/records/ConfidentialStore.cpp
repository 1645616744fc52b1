/*
 * Tells the record cache how section rows become confidential records, and reads single records
 * back through it. The spec supplies the cache with functions to decode a payload, refresh the
 * kind, wipe, copy and hide. LoadCachedConfidential first syncs the scope of one kind, then looks
 * the key up and moves the cached copy out to the caller.
 */
#include "notes/records/ConfidentialStore.h"

#include "notes/records/NoteRows.h"
#include "storage/UnsharedCopy.h"
#include "storage/ValueConvert.h"

namespace kv {
namespace {

SectionRecordsSpec<ConfidentialRecord> ConfidentialSpec()
{
    SectionRecordsSpec<ConfidentialRecord> spec;
    spec.Section = ConfidentialSectionCode;
    spec.Columns = {ClearColumn::fG1};
    spec.Decode = [](std::int32_t key, const ClearValues& columns,
                     std::string_view payload) -> std::optional<ConfidentialRecord> {
        ConfidentialColumns clear;
        clear.Key = key;
        clear.Kind = ToInteger16(columns[ConfidentialColumn::Kind]);
        return DecodeConfidential(clear, payload);
    };
    spec.ApplyColumns = [](const ClearValues& columns, ConfidentialRecord& record) {
        record.Kind = ToInteger16(columns[ConfidentialColumn::Kind]);
    };
    spec.Wipe = &WipeConfidential;
    spec.Copy = &DetachedConfidentialCopy;
    spec.Hide = [](ConfidentialRecord& record) {
        // A record not marked private keeps its fields and gives false; a private one gives true
        // once its secret fields are dropped.
        if (!record.Private)
            return false;
        DropSecretFields(ConfidentialFields, record);
        return true;
    };
    return spec;
}

} // namespace

ConfidentialStore& ConfidentialCache()
{
    static ConfidentialStore& store = RegisterRecordStore(ConfidentialSpec());
    return store;
}

RecordScope ConfidentialKindScope(int kind)
{
    RecordScope scope;
    scope.Equals(ClearColumn::fG1, kind);
    return scope;
}

ClearValues ConfidentialRowColumns(std::int16_t kind)
{
    ClearValues columns{};
    columns[ConfidentialColumn::Kind] = kind;
    return columns;
}

NoteLoad LoadCachedConfidential(Database& db, int kind, std::int32_t key,
                                ConfidentialRecord& record)
{
    ConfidentialStore& store = ConfidentialCache();
    store.Sync(db, ConfidentialKindScope(kind));
    std::optional<CachedConfidential> row = store.Find(key);
    if (!row)
        return NoteLoad::NotFound;
    // Find goes by key alone, so a record of another kind can turn up: key 7 of kind 3, asked for
    // as kind 2, is wiped and refused.
    if (row->Columns[ConfidentialColumn::Kind] != kind) {
        WipeConfidential(row->Value);
        return NoteLoad::NotFound;
    }
    if (!row->Readable)
        return NoteLoad::Unreadable;
    // Wiped before the move, which would otherwise let go of the old texts with their contents
    // intact.
    WipeConfidential(record);
    record = std::move(row->Value);
    return NoteLoad::Loaded;
}

ConfidentialRecord DetachedConfidentialCopy(const ConfidentialRecord& record)
{
    ConfidentialRecord copy = record;
    // The plain copy may still share text buffers with the source, so each text is replaced in
    // turn.
    for (std::size_t i = 0; i < copy.Fields.size(); ++i)
        copy.Fields[i] = UnsharedCopy(record.Fields[i]);
    copy.Notes = UnsharedCopy(record.Notes);
    return copy;
}

} // namespace kv
