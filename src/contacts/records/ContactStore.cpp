#include "contacts/records/ContactStore.h"

#include "records/PoolSort.h"
#include "records/SearchTexts.h"
#include "records/ThreadLists.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// The text columns the contact store reads with every row, in this order.
constexpr std::size_t kNameText = 0;        // fT1
constexpr std::size_t kCategoryIdsText = 1; // fT5

std::optional<QString> CategoryIdsOf(const RowTexts& texts)
{
    const std::optional<ByteString>& ids = texts[kCategoryIdsText];
    if (!ids)
        return std::nullopt;
    return QString::fromLatin1(ids->data(), static_cast<qsizetype>(ids->size()));
}

// The entry's parts that come from the row's texts: its name (clear) and its category ids.
void ReadEntryTexts(const RowTexts& texts, ContactEntry& entry)
{
    entry.CategoryIds = CategoryIdsOf(texts);
    if (const auto& name = texts[kNameText]) {
        if (auto parts = OwnedTextFromClear(*name)) {
            entry.FileAs = std::move(parts->Text);
            entry.Private = parts->Private;
        }
    }
}

// The fields the list row is made of: the owner, the private flag and the communication line
// (its slot, the order of the slots and the fields they show).
const ContactFieldSet& ListEntryFields()
{
    static const ContactFieldSet fields = [] {
        ContactFieldSet set;
        set.set(ContactField::Owner).set(ContactField::Private);
        set.set(ContactField::ComDisplay).set(ContactField::ComSort);
        for (int i = 0; i < ComFieldCount; ++i)
            set.set(static_cast<std::size_t>(ContactField::ComStart + i));
        return set;
    }();
    return fields;
}

// The list entry of a row, from no more of the payload than the entry shows: every list fill
// decodes every contact, and most of a contact is not on its row.
bool DecodeListEntry(std::string_view payload, const RowTexts& texts, ContactEntry& entry)
{
    // Only the slots of the entry's fields are ever filled, and emptied again before the next
    // row: the other seventy-odd values are never made, moved or wiped.
    thread_local ContactValues values;
    const ContactFieldSet& fields = ListEntryFields();
    const bool readable =
        VisitContactFields(payload, fields, [](std::size_t number, QVariant& value) {
            QVariant& slot = values[number];
            if (slot.typeId() == QMetaType::QString)
                ZeroInPlace(*static_cast<QString*>(slot.data()));
            slot = std::move(value);
        });
    bool isPrivate = false;
    if (readable) {
        entry.Owner = ContactOwner(values);
        isPrivate = ValueToBoolean(values[ContactField::Private]).value_or(false);
        // The whole line is a copy of its own when the row shows only its start.
        QString info = ContactInfoText(values);
        entry.InfoText = ListColumnText(info);
        WipeString(info);
    }
    for (std::size_t number = 0; number < fields.size(); ++number) {
        if (!fields[number])
            continue;
        QVariant& slot = values[number];
        if (slot.typeId() == QMetaType::QString)
            ZeroInPlace(*static_cast<QString*>(slot.data()));
        slot = QVariant();
    }
    if (!readable)
        return false;
    ReadEntryTexts(texts, entry);
    // The list name carries the flag too, but a contact may lack one (an import's), and its
    // empty name then reads as no name at all: its own flag keeps it private all the same.
    entry.Private = entry.Private || isPrivate;
    return true;
}

// The fields whose values are texts: what the search looks in.
const SearchFieldSet& ContactTextFields()
{
    static const SearchFieldSet fields = [] {
        SearchFieldSet set;
        for (int number = 0; number < ContactField::Count; ++number) {
            const std::uint8_t type = ContactFieldType(number);
            if (type == TypeTag::Text || type == TypeTag::Memo)
                set.set(static_cast<std::size_t>(number));
        }
        return set;
    }();
    return fields;
}

void WipeEntry(ContactEntry& entry)
{
    WipeString(entry.FileAs);
    WipeString(entry.InfoText);
    entry = ContactEntry();
}

SectionRecordsSpec<ContactEntry> ContactSpec()
{
    SectionRecordsSpec<ContactEntry> spec;
    spec.Section = ContactSectionCode;
    spec.Columns = {ClearColumn::fG1, ClearColumn::fF3};
    spec.TextColumns = {QStringLiteral("fT1"), QStringLiteral("fT5")};
    // The name is decrypted in the workers' batches with the payload: one at a time, its key
    // setup cost more than the payload's batched decrypt.
    spec.DecryptedTexts = 1;
    spec.DecodeRow = [](std::int32_t, const ClearValues&, std::string_view payload,
                        const RowTexts& texts) -> std::optional<ContactEntry> {
        ContactEntry entry;
        if (!DecodeListEntry(payload, texts, entry))
            return std::nullopt;
        return entry;
    };
    // Without its texts (what the floors of the speed figures decode): a row without a name.
    spec.Decode = [decode = spec.DecodeRow](std::int32_t key, const ClearValues& columns,
                                            std::string_view payload) {
        return decode(key, columns, payload, RowTexts(2));
    };
    spec.ApplyTexts = [](const RowTexts& texts, ContactEntry& entry) {
        entry.CategoryIds = CategoryIdsOf(texts);
    };
    spec.Wipe = &WipeEntry;
    // The search looks in every text of the payload as it is stored; the list's entry keeps
    // none of the rest.
    spec.SearchTexts = [](std::string_view payload) {
        return PayloadSearchTexts(payload, ContactTextFields());
    };
    // The owner, the private flag and the category ids stay for the lists to filter by.
    spec.Hide = [](ContactEntry& entry) {
        if (!entry.Private)
            return false;
        WipeString(entry.FileAs);
        WipeString(entry.InfoText);
        return true;
    };
    return spec;
}

ContactListRow ListRowOf(const CachedRecord<ContactEntry>& row)
{
    ContactListRow list;
    list.Key = row.Key;
    list.FileAs = row.Value.FileAs;
    list.InfoText = row.Value.InfoText;
    list.CategoryIds = row.Value.CategoryIds;
    list.Category = row.Columns[ContactColumn::Category];
    return list;
}

} // namespace

std::uint8_t ContactOwner(const ContactValues& values)
{
    const auto number = ValueToNumber(values[ContactField::Owner]);
    if (!number || *number < 0 || *number > 255)
        return 0;
    return static_cast<std::uint8_t>(std::nearbyint(*number));
}

ContactStore& ContactCache()
{
    static ContactStore& store = RegisterRecordStore(ContactSpec());
    return store;
}

RecordScope AllContactsScope()
{
    return RecordScope();
}

ContactEntry ContactEntryOf(const PreparedContact& contact)
{
    ContactEntry entry;
    entry.FileAs = contact.Texts.FileAs;
    entry.InfoText = contact.Texts.InfoText;
    entry.Owner = contact.Owner;
    entry.Private = contact.Private;
    entry.CategoryIds = contact.CategoryIds;
    return entry;
}

ClearValues ContactRowColumns(const PreparedContact& contact)
{
    ClearValues columns{};
    columns[ContactColumn::Category] = contact.CategoryId;
    columns[ContactColumn::HasEmail] = contact.Texts.EmailCount > 0 ? -1 : 0;
    return columns;
}

namespace {

// The rows listed under a category filter, sorted by name, each made by make from its cached row.
template <class Out, class Make>
std::vector<Out> ListRows(Database& db, int category, bool showPrivate, Make make)
{
    // The rows are picked on the threads that decode them (or, when the cache is current, on
    // the decrypt workers a run of the table at a time), while each row is at hand: the
    // caller's thread walks no table and touches no row before it sorts. The picks are put in
    // order as pointers beside a sort key of each name's start, so that most comparisons touch
    // neither the rows nor their names, and each list row is built once, in its place.
    struct Listed {
        NameSortKey Key;
        const CachedRecord<ContactEntry>* Row;
    };
    ThreadLists<Listed> picked;
    std::vector<Out> rows;
    ContactCache().SyncThen(
        db, AllContactsScope(),
        [&](const CachedRecord<ContactEntry>& row) {
            if (row.Hidden || row.Value.FileAs.isEmpty() || (row.Value.Private && !showPrivate))
                return;
            if (IsListedUnder(row.Value.CategoryIds, category))
                picked.Add({ListNameSortKey(row.Value.FileAs), &row});
        },
        [&] {
            std::vector<Listed> listed = picked.Take();
            SortOnDecryptPool(listed, [](const Listed& a, const Listed& b) {
                if (const int byKey = CompareListNameKeys(a.Key, b.Key))
                    return byKey < 0;
                const int order = CompareListNames(a.Row->Value.FileAs, b.Row->Value.FileAs);
                return order != 0 ? order < 0 : a.Row->Key < b.Row->Key;
            });
            // Each row's texts are shared, not copied, but sharing touches every text's
            // header: of a large list, a cache miss or three per row on the thread the user
            // waits on, spread over the decrypt workers that are there already.
            rows.resize(listed.size());
            ForEachOnDecryptPool(listed.size(),
                                 [&](std::size_t i) { rows[i] = make(*listed[i].Row); });
        });
    return rows;
}

} // namespace

std::vector<ContactListRow> ListContacts(Database& db, int category, bool showPrivate)
{
    return ListRows<ContactListRow>(db, category, showPrivate, &ListRowOf);
}

std::vector<ContactNameRow> ListContactNames(Database& db, int category, bool showPrivate)
{
    return ListRows<ContactNameRow>(
        db, category, showPrivate, [](const CachedRecord<ContactEntry>& row) {
            return ContactNameRow{row.Key, row.Value.FileAs, row.Value.InfoText};
        });
}

int DeleteListedContacts(Database& db, int category, bool showPrivate)
{
    const std::vector<ContactListRow> rows = ListContacts(db, category, showPrivate);
    if (rows.empty())
        return 0;
    ContactWriteGuard cache(ContactCache(), db);
    TransactionGuard transaction(db);
    for (const ContactListRow& row : rows) {
        db.Execute(
            QStringLiteral("DELETE * FROM tt WHERE fPK=? AND fSec=? WITH OWNERACCESS OPTION;"),
            {DbValue(row.Key), DbValue(ContactSectionCode)});
        cache.Erase(row.Key);
    }
    transaction.Commit();
    cache.Commit();
    return static_cast<int>(rows.size());
}

int RemoveDeletedCategories(Database& db, std::uint8_t owner, const std::vector<int>& kept)
{
    ContactStore& store = ContactCache();
    store.Sync(db, AllContactsScope());
    struct Rewrite {
        std::int32_t Key;
        QString Ids;
    };
    std::vector<Rewrite> rewrites;
    store.ForEach(AllContactsScope(), [&](const CachedRecord<ContactEntry>& row) {
        if (!row.Readable || row.Value.Owner != owner || !row.Value.CategoryIds ||
            row.Value.CategoryIds->isEmpty())
            return;
        QStringList keep;
        for (const QString& part : row.Value.CategoryIds->split(QLatin1Char(' '))) {
            bool ok = false;
            const int id = part.toInt(&ok);
            if (ok && std::find(kept.begin(), kept.end(), id) != kept.end())
                keep << part;
        }
        const QString ids = keep.join(QLatin1Char(' '));
        if (ids != *row.Value.CategoryIds)
            rewrites.push_back({row.Key, ids});
    });
    if (rewrites.empty())
        return 0;
    ContactWriteGuard cache(ContactCache(), db);
    TransactionGuard transaction(db);
    for (const Rewrite& rewrite : rewrites) {
        db.Execute(
            QStringLiteral("UPDATE tt SET fT5=? WHERE fPK=? AND fSec=?"),
            {DbValue::FromText(rewrite.Ids), DbValue(rewrite.Key), DbValue(ContactSectionCode)});
        cache.Change(rewrite.Key, [ids = rewrite.Ids](CachedRecord<ContactEntry>& row) {
            row.Value.CategoryIds = ids;
        });
    }
    transaction.Commit();
    cache.Commit();
    return static_cast<int>(rewrites.size());
}

} // namespace kv
