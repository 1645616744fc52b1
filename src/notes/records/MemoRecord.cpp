#include "notes/records/MemoRecord.h"

#include "notes/records/NoteStores.h"
#include "records/FoldedAscii.h"
#include "records/PoolSort.h"
#include "records/ThreadLists.h"
#include "storage/ColumnNoise.h"
#include "storage/FieldCodec.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ValueConvert.h"
#include "texts/MessageTable.h"

#include <algorithm>

namespace kv {
namespace {

constexpr int kListTextFromMemoLength = 40;

// The part of a memo's text its list text is made from (MemoListText): the text less its leading
// blanks, at most as long as a list text. Only this much is decoded for the list: the whole text
// of every memo in UTF-16 is twice its stored size, on pages the list's first fill would pay for.
// A text stored under another tag is read through its slot text, as the whole record reads it,
// so that both reads accept the same payloads.
struct ListedMemoText : FieldValue<QString> {
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, QString& v)
    {
        if (!record_fields::SameForm(tag, TypeTag::Text))
            return record_fields::Read::ViaText;
        std::size_t blanks = 0;
        while (blanks < bytes.size() &&
               QChar::isSpace(ByteToChar(static_cast<unsigned char>(bytes[blanks]))))
            ++blanks;
        v = BytesToText(bytes.substr(blanks, kListTextFromMemoLength));
        return record_fields::Read::Done;
    }
    static bool FromText(const QString& text, QString& v)
    {
        qsizetype blanks = 0;
        while (blanks < text.size() && text.at(blanks).isSpace())
            ++blanks;
        v = text.mid(blanks, kListTextFromMemoLength);
        return true;
    }
};

// The memo's fields as its list reads them: the same numbers and tags as MemoFields, the text
// read by ListedMemoText.
constexpr auto ListedMemoFields = Fields(
    Field{MemoField::Owner, TypeTag::Byte, &MemoRecord::Owner},
    Field{MemoField::Private, TypeTag::Boolean, &MemoRecord::Private},
    Field{MemoField::DateCreated, TypeTag::MinuteDate, &MemoRecord::DateCreated},
    Field{MemoField::DateLastModified, TypeTag::MinuteDate, &MemoRecord::DateLastModified},
    Field{MemoField::Subject, TypeTag::Text, &MemoRecord::Subject},
    Field<MemoRecord, QString, ListedMemoText>{MemoField::Memo, TypeTag::Memo, &MemoRecord::Memo});

bool Storable(const MemoRecord& memo)
{
    return memo.Subject.size() <= MaxTextLength && memo.Memo.size() <= MaxTextLength;
}

// Writes the memo's columns into the row opened for it and stores the row. The memo's payload
// is built with the row's key; -34 when it cannot be encrypted (the row is then abandoned).
// The written fEtx goes to cipherOut.
int WriteMemoColumns(RowForSave& target, const MemoRecord& memo, ByteString& cipherOut)
{
    auto built = BuildMemoPayload(memo);
    if (!built) {
        target.Row.CancelUpdate();
        return -UpdateImpossibleMessage;
    }
    const SecretBytes payload(std::move(built).value());
    const ByteString cipher = FieldCodec(target.Key, FieldMode::EncryptBound, payload.View());
    const ByteString listText =
        EncodeOwnedText(target.Key, OwnedListText(memo.Subject),
                        static_cast<int>(memo.Owner.value_or(0)), memo.Private);
    if (cipher.empty() || listText.empty()) {
        target.Row.CancelUpdate();
        return -NoValidKeyMessage;
    }
    Recordset& rs = target.Row;
    rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
    rs.SetValue(QStringLiteral("fSec"), DbValue(MemoSectionCode));
    rs.SetValue(QStringLiteral("fT1"), DbValue(listText));
    rs.SetValue(QStringLiteral("fG1"), DbValue(memo.Category));
    cipherOut = cipher;
    return 0;
}

} // namespace

MemoColumns ReadMemoColumns(const Recordset& row)
{
    MemoColumns columns;
    columns.Key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    columns.Category = ToInteger16(row.Value(QStringLiteral("fG1")).AsInteger());
    return columns;
}

MemoRecord NewMemoDefaults(std::uint8_t owner, int categoryFilterId, const QDateTime& now)
{
    MemoRecord memo;
    memo.Owner = owner;
    memo.DateCreated = ToWholeMinute(now);
    memo.DateLastModified = memo.DateCreated;
    memo.Category = categoryFilterId < 0 ? 0 : ToInteger16(categoryFilterId);
    return memo;
}

CodecResult<ByteString> BuildMemoPayload(const MemoRecord& memo)
{
    if (!Storable(memo))
        return CodecError::Overflow;
    return PackFields(MemoFields, memo);
}

std::optional<MemoRecord> DecodeMemo(const MemoColumns& columns, std::string_view payload)
{
    MemoRecord memo;
    if (!UnpackFields(MemoFields, payload, memo))
        return std::nullopt;
    memo.Key = columns.Key;
    memo.Category = columns.Category;
    return memo;
}

std::optional<MemoRecord> DecodeListedMemo(const MemoColumns& columns, std::string_view payload)
{
    MemoRecord memo;
    if (!UnpackFields(ListedMemoFields, payload, memo))
        return std::nullopt;
    // Listed under its subject, the memo keeps nothing of its text.
    if (!memo.Subject.isEmpty())
        WipeString(memo.Memo);
    memo.Key = columns.Key;
    memo.Category = columns.Category;
    return memo;
}

std::optional<MemoRecord> ReadMemo(const Recordset& row)
{
    const MemoColumns columns = ReadMemoColumns(row);
    const SecretBytes payload(FieldCodec(columns.Key, FieldMode::DecryptBound,
                                         row.Value(QStringLiteral("fEtx")).AsBytes()));
    return DecodeMemo(columns, payload.View());
}

NoteLoad LoadMemo(Database& db, std::int32_t key, MemoRecord& memo)
{
    return LoadRecordByKey(db, key, MemoSectionCode, [&memo](const Recordset& row) {
        std::optional<MemoRecord> read = ReadMemo(row);
        if (read)
            memo = std::move(*read);
        return read.has_value();
    });
}

NoteSave SaveMemo(Database& db, MemoRecord& memo, std::uint8_t savingUser, const QDateTime& now)
{
    NoteSave result;
    if (!Storable(memo)) {
        result.Message = -UpdateImpossibleMessage;
        return result;
    }
    if (!MasterKeyLoaded()) {
        result.Message = -NoValidKeyMessage;
        return result;
    }
    MemoWriteGuard cache(MemoCache(), db);
    RowForSave target = OpenRowForSave(db, MemoSectionCode, memo.Key);
    if (target.Message != 0) {
        result.Message = target.Message;
        return result;
    }
    MemoRecord stored = memo;
    if (target.Added || !stored.Owner)
        stored.Owner = savingUser;
    if (target.Added)
        stored.DateCreated = ToWholeMinute(now);
    stored.DateLastModified = ToWholeMinute(now);
    stored.Key = target.Key;
    ByteString cipher;
    result.Message = WriteMemoColumns(target, stored, cipher);
    if (result.Message != 0)
        return result;
    target.Row.Update();
    cache.Put(stored.Key, MemoRowColumns(stored), cipher, DetachedMemo(stored));
    cache.Commit();
    result.Added = target.Added;
    memo = std::move(stored);
    return result;
}

NoteSave AddImportedMemo(Database& db, MemoRecord& memo, std::int32_t sourceNumber)
{
    NoteSave result;
    if (!Storable(memo)) {
        result.Message = -UpdateImpossibleMessage;
        return result;
    }
    if (!MasterKeyLoaded()) {
        result.Message = -NoValidKeyMessage;
        return result;
    }
    MemoWriteGuard cache(MemoCache(), db);
    RowForSave target = OpenRowForSave(db, MemoSectionCode, -1);
    MemoRecord stored = memo;
    stored.Key = target.Key;
    ByteString cipher;
    result.Message = WriteMemoColumns(target, stored, cipher);
    if (result.Message != 0)
        return result;
    target.Row.SetValue(QStringLiteral("AE"), DbValue(1));
    target.Row.SetValue(QStringLiteral("fR5"), DbValue(sourceNumber));
    FillUnusedColumns(target.Row, false, true, true, true, false, true, true);
    target.Row.Update();
    cache.Put(stored.Key, MemoRowColumns(stored), cipher, DetachedMemo(stored));
    cache.Commit();
    result.Added = true;
    memo = std::move(stored);
    return result;
}

std::int64_t DeleteMemo(Database& db, std::int32_t key)
{
    MemoWriteGuard cache(MemoCache(), db);
    const std::int64_t deleted = DeleteSectionRow(db, MemoSectionCode, key);
    if (deleted > 0)
        cache.Erase(key);
    cache.Commit();
    return deleted;
}

std::int64_t DeleteAllMemos(Database& db, std::optional<int> category)
{
    OwnerRowsFilter filter;
    filter.Category = category;
    filter.DeleteCatalogue = !category.has_value();
    MemoWriteGuard cache(MemoCache(), db);
    filter.Deleted = [&cache](std::int32_t key) { cache.Erase(key); };
    const std::int64_t deleted = DeleteOwnerRows(db, MemoSectionCode, filter);
    cache.Commit();
    return deleted;
}

std::int64_t CountAllMemos(Database& db, std::optional<int> category)
{
    OwnerRowsFilter filter;
    filter.Category = category;
    return CountOwnerRows(db, MemoSectionCode, filter);
}

QString MemoListText(const MemoRecord& memo)
{
    if (!memo.Subject.isEmpty())
        return memo.Subject;
    // Worked out by position, so that the one copy of the memo's text made is the list text
    // itself: the text trimmed, its first line, at most so long, trimmed again.
    const QString& text = memo.Memo;
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin).isSpace())
        ++begin;
    qsizetype end = begin;
    while (end < text.size() && end - begin < kListTextFromMemoLength && text.at(end) != u'\r' &&
           text.at(end) != u'\n')
        ++end;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    if (end > begin)
        return text.mid(begin, end - begin);
    return QStringLiteral("< ") + GetMessageText(361) + QStringLiteral(" >");
}

MemoListPlace MemoListPlaceOf(std::int32_t key, QString text, bool withoutSubject)
{
    MemoListPlace place;
    place.Sort = ListNameSortKey(text);
    place.Text = std::move(text);
    place.Key = key;
    place.WithoutSubject = withoutSubject;
    return place;
}

bool MemoListBefore(const MemoListPlace& a, const MemoListPlace& b)
{
    if (const int byKey = CompareListNameKeys(a.Sort, b.Sort))
        return byKey < 0;
    if (const int byText = a.Text.compare(b.Text, Qt::CaseInsensitive))
        return byText < 0;
    if (a.WithoutSubject != b.WithoutSubject)
        return a.WithoutSubject;
    return a.Key > b.Key;
}

namespace {

// The places picked while the rows are read. Each shares its text with the cached row, and the
// list texts made for memos without subject have it as their only holder until their entries
// take them: what is left when the list is made, or when the read fails, is overwritten.
class PickedPlaces {
public:
    PickedPlaces() = default;
    PickedPlaces(const PickedPlaces&) = delete;
    PickedPlaces& operator=(const PickedPlaces&) = delete;
    ~PickedPlaces()
    {
        for (MemoListPlace& place : places_.Take())
            WipeString(place.Text);
    }
    void Add(MemoListPlace place) { places_.Add(std::move(place)); }
    std::vector<MemoListPlace> Take() { return places_.Take(); }

private:
    ThreadLists<MemoListPlace> places_;
};

} // namespace

std::vector<NoteListEntry> ListMemos(Database& db, int categoryFilterId)
{
    const RecordScope scope = MemoScope(categoryFilterId);
    const bool showPrivate = Session().ShowPrivate;
    // The memos are picked on the threads that decode them (or, when the cache is current, on
    // the decrypt workers a run of the table at a time) while each row is at hand: the caller's
    // thread walks no table and touches no row. The places are sorted on the pool, and each
    // entry takes its place's text there too.
    PickedPlaces picked;
    std::vector<NoteListEntry> entries;
    MemoCache().SyncThen(
        db, scope,
        [&](const CachedRecord<MemoRecord>& row) {
            if (row.Hidden || (row.Value.Private && !showPrivate))
                return;
            if (!row.Value.Subject.isEmpty())
                picked.Add(MemoListPlaceOf(row.Key, row.Value.Subject, false));
            else
                picked.Add(MemoListPlaceOf(row.Key, MemoListText(row.Value), true));
        },
        [&] {
            std::vector<MemoListPlace> places = picked.Take();
            SortOnDecryptPool(places, MemoListBefore);
            entries.resize(places.size());
            ForEachOnDecryptPool(places.size(), [&](std::size_t i) {
                entries[i] = NoteListEntry{places[i].Key, std::move(places[i].Text)};
            });
        });
    return entries;
}

MemoEntry EntryFromMemo(const MemoRecord& memo)
{
    MemoEntry entry;
    entry.Subject = memo.Subject;
    entry.Memo = memo.Memo;
    entry.Private = memo.Private;
    entry.Category = memo.Category;
    return entry;
}

void ApplyMemoEntry(const MemoEntry& entry, MemoRecord& memo)
{
    memo.Subject = entry.Subject;
    memo.Memo = entry.Memo;
    memo.Private = entry.Private;
    memo.Category = ToInteger16(entry.Category);
}

} // namespace kv
