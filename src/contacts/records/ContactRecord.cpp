/*
 * Turns a contact into an encrypted payload and a row of table tt and back again, and keeps the
 * contact cache in step with the rows it writes or deletes. SaveContact and AddImportedContact
 * share one path: the contact is packed and checked before a recordset is opened, its columns are
 * encrypted under the row's fPK, the row is updated, and then the cache entry is put and
 * committed. Reading goes the other way, from fEtx through decryption to the values, with the name
 * taken from its own column. The list and calendar helpers at the end work from clear columns or
 * from a contact in memory and write nothing.
 */
#include "contacts/records/ContactRecord.h"

#include "contacts/records/ContactStore.h"
#include "platform/DateTime.h"
#include "records/FoldedAscii.h"
#include "storage/ColumnNoise.h"
#include "storage/FieldCodec.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "storage/UnsharedCopy.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace kv {
namespace {

constexpr int kBirthdayMessage = 78;
constexpr int kAnniversaryMessage = 385;

// The index is passed on unchecked, so field has to be a ContactField number; the cast would turn
// a negative one into a huge index.
const QVariant& ValueOfField(const ContactValues& values, int field)
{
    return values[static_cast<std::size_t>(field)];
}

bool PrivateOf(const ContactValues& values)
{
    const QVariant& flag = ValueOfField(values, ContactField::Private);
    // An empty flag and one that does not convert to a boolean both count as not private.
    return !IsEmptyValue(flag) && ValueToBoolean(flag).value_or(false);
}

std::optional<QString> NullableText(const DbValue& value)
{
    // Null stays apart from the empty text because IsListedUnder treats them differently: an empty
    // fT5 is unfiled, a Null one is not.
    if (value.IsNull())
        return std::nullopt;
    return value.AsText();
}

// The contact made ready for a write: 0, or the negative message number its save returns with
// nothing written.
int PrepareToWrite(const Contact& contact, ContactListTexts texts, PreparedContact& prepared)
{
    // The starting -1 matches neither date field, so a failure that names no field gets the
    // general message.
    int badField = -1;
    auto built = PrepareContact(contact, std::move(texts), &badField);
    if (!built) {
        const bool date =
            badField == ContactField::Birthday || badField == ContactField::Anniversary;
        // The field decides the message, not the error code: whatever goes wrong with a birthday
        // or an anniversary is reported as an invalid date.
        return date ? -InvalidDateMessage : -UpdateImpossibleMessage;
    }
    prepared = std::move(built).value();
    // The key is checked last, so a bad value is reported even when no key is loaded. In that case
    // prepared is already filled, and callers have to go by the returned code.
    return MasterKeyLoaded() ? 0 : -NoValidKeyMessage;
}

} // namespace

void WipeContact(Contact& contact)
{
    // The texts are overwritten before the assignment, which by itself would only let go of their
    // buffers with the contents still in them.
    WipeContactValues(contact.Values);
    WipeString(contact.FileAs);
    WipeString(contact.CategoryIds);
    contact = Contact();
}

Contact DetachedContact(const Contact& contact)
{
    // Copying a QString shares its buffer, so this copy still points at the original's texts until
    // the next three assignments replace them. Key is a plain number and needs no more than the
    // copy.
    Contact copy = contact;
    copy.Values = DetachedContactValues(contact.Values);
    copy.FileAs = UnsharedCopy(contact.FileAs);
    copy.CategoryIds = UnsharedCopy(contact.CategoryIds);
    return copy;
}

int ContactCategoryId(const Contact& contact)
{
    return FirstCategoryOf(contact.CategoryIds);
}

CodecResult<ByteString> BuildContactPayload(const ContactValues& values, int* badField)
{
    // The fields are packed first and joined once into a payload of their whole size: a payload
    // grown field by field would leave the texts of its smaller buffers behind, unwiped.
    std::vector<ByteString> fields;
    // With room for every field, push_back never reallocates and so never moves plaintext that is
    // already packed.
    fields.reserve(ContactField::Count);
    const auto wipeFields = [&fields] {
        for (ByteString& field : fields)
            WipeString(field);
    };
    for (int i = 0; i < ContactField::Count; ++i) {
        const QVariant& value = ValueOfField(values, i);
        // An empty value leaves nothing in the payload. The gap does no harm, since each packed
        // field is given its own number.
        if (IsEmptyValue(value))
            continue;
        const std::uint8_t type = ContactFieldType(i);
        // This is the error that remains when a date field fails either test below; the other
        // branches replace it.
        CodecResult<ByteString> field = CodecError::OutOfRange;
        if (type == TypeTag::MinuteDate) {
            const std::optional<QDateTime> date = ValueToDate(value);
            // The converted date is packed, not the value as it came, so a text that ValueToDate
            // accepts is stored as a date.
            if (date && IsStorableContactDate(*date))
                field = PackField(QVariant(*date), type, static_cast<std::uint8_t>(i));
        } else if (value.metaType() == QMetaType::fromType<QString>() &&
                   value.toString().size() > MaxTextLength) {
            // Refused as a memo's or a task's over-long text is: the packer would cut it short
            // without a word.
            field = CodecError::Overflow;
        } else {
            field = PackField(value, type, static_cast<std::uint8_t>(i));
        }
        if (!field) {
            // The fields packed so far hold plaintext and are wiped on this way out too. If field
            // 5 fails, for example, those packed from 0 to 4 are wiped and badField becomes 5.
            wipeFields();
            if (badField)
                *badField = i;
            return field.error();
        }
        fields.push_back(std::move(field).value());
    }
    std::size_t size = 0;
    for (const ByteString& field : fields)
        size += field.size();
    ByteString payload;
    payload.reserve(size);
    for (const ByteString& field : fields)
        payload += field;
    // The payload now holds its own copy of everything. From here on the caller has the plaintext
    // and must see to its wiping, as PreparedContact does in its destructor.
    wipeFields();
    return payload;
}

std::optional<Contact> DecodeContact(const ContactColumns& columns, std::string_view payload)
{
    Contact contact;
    if (!DecodeContactPayload(payload, contact.Values))
        return std::nullopt;
    contact.Key = columns.Key;
    contact.CategoryIds = NormalizeCategoryIds(columns.CategoryIds.value_or(QString()));
    // The fallback runs only when fT5 gives no ids: a Null fT5 with fG1 7 is read as "7", while
    // fG1 0 leaves the contact without a category.
    if (contact.CategoryIds.isEmpty() && columns.Category > 0)
        contact.CategoryIds = NormalizeCategoryIds(QString::number(columns.Category));
    return contact;
}

bool ReadContact(const Recordset& row, Contact& contact)
{
    ContactColumns columns;
    columns.Key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    columns.Category = static_cast<int>(row.Value(QStringLiteral("fG1")).AsInteger());
    columns.CategoryIds = NullableText(row.Value(QStringLiteral("fT5")));
    const DbValue stored = row.Value(QStringLiteral("fEtx"));
    if (stored.IsNull())
        return false;
    // The payload is bound to fPK, so the key has to be read from the row before this call.
    ByteString payload = FieldCodec(columns.Key, FieldMode::DecryptBound, stored.AsBytes());
    // Declared before decoding, so the plaintext is wiped on the failing return as well as on
    // success.
    WipeOnExit wipe(payload);
    std::optional<Contact> read = DecodeContact(columns, payload);
    if (!read)
        return false;
    read->FileAs = DecodeOwnedText(columns.Key, row.Value(QStringLiteral("fT1")), true);
    // Everything is gathered in a local until this point, which is what leaves the caller's
    // contact as it was on both false returns.
    contact = std::move(*read);
    return true;
}

ContactLoadResult LoadContact(Database& db, std::int32_t key, Contact& contact)
{
    return LoadRecordByKey(db, key, ContactSectionCode,
                           [&contact](const Recordset& row) { return ReadContact(row, contact); });
}

PreparedContact::~PreparedContact()
{
    // This covers every way out of a save, early returns and database exceptions included.
    WipeString(Payload);
}

CodecResult<PreparedContact> PrepareContact(const Contact& contact, ContactListTexts texts,
                                            int* badField)
{
    // Building the payload is the one step here that can fail, so it comes before anything else is
    // prepared.
    auto payload = BuildContactPayload(contact.Values, badField);
    if (!payload)
        return payload.error();
    PreparedContact prepared;
    prepared.Payload = std::move(payload).value();
    prepared.Owner = ContactOwner(contact.Values);
    prepared.Private = PrivateOf(contact.Values);
    prepared.CategoryIds = NormalizeCategoryIds(contact.CategoryIds);
    // Taken from the normalized ids and not from the contact's own text, so that fG1 agrees with
    // the fT5 written beside it.
    prepared.CategoryId = FirstCategoryOf(prepared.CategoryIds);
    prepared.Texts.FileAs = ListColumnText(texts.FileAs);
    prepared.Texts.InfoText = ListColumnText(texts.InfoText);
    // The e-mail list starts with its count (a control character) and may end in random
    // filler: only its length is limited.
    prepared.Texts.EmailList = texts.EmailList.left(MaxListTextLength);
    // The count is kept even when the list above was cut, so fF3 follows the number of addresses
    // and not the stored text.
    prepared.Texts.EmailCount = texts.EmailCount;
    return prepared;
}

int WriteContactColumns(Recordset& row, const PreparedContact& contact)
{
    // Needs a pending AddNew or Edit: all four encrypted columns are bound to this key and could
    // not be read back under another.
    const auto key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    const QVariant owner(static_cast<int>(contact.Owner));
    const QVariant isPrivate(contact.Private);
    const ByteString cipher = FieldCodec(key, FieldMode::EncryptBound, contact.Payload);
    const ContactListTexts& texts = contact.Texts;
    const ByteString fileAs = EncodeOwnedText(key, texts.FileAs, owner, isPrivate);
    const ByteString info = EncodeOwnedText(key, texts.InfoText, owner, isPrivate);
    const ByteString emails = EncodeOwnedText(key, texts.EmailList, owner, isPrivate);
    // All four are encrypted before the first SetValue, and an empty result from any one is taken
    // for a missing key. The row is therefore never left with some columns new and others old.
    if (cipher.empty() || fileAs.empty() || info.empty() || emails.empty())
        return -NoValidKeyMessage;

    row.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
    row.SetValue(QStringLiteral("fSec"), DbValue(ContactSectionCode));
    row.SetValue(QStringLiteral("fT5"), DbValue::FromText(contact.CategoryIds));
    row.SetValue(QStringLiteral("fG1"), DbValue(contact.CategoryId));
    row.SetValue(QStringLiteral("fF3"), DbValue(texts.EmailCount > 0));
    row.SetValue(QStringLiteral("fT3"), DbValue(emails));
    row.SetValue(QStringLiteral("fT1"), DbValue(fileAs));
    row.SetValue(QStringLiteral("fT2"), DbValue(info));
    return 0;
}

int SaveContact(Database& db, Contact& contact, EmailAddressRule rule, ContactSaveResult* result)
{
    ContactListTexts texts;
    texts.FileAs = contact.FileAs;
    texts.InfoText = ContactInfoText(contact.Values);
    texts.EmailList = MakeEmailList(contact.Values, texts.EmailCount, rule);
    PreparedContact prepared;
    // A refusal returns here, before the cache guard exists or the table is opened.
    if (const int code = PrepareToWrite(contact, std::move(texts), prepared))
        return code;

    ContactWriteGuard cache(ContactCache(), db);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
    // Key 0 skips the search. A key whose row is gone falls through to AddNew, so a contact
    // deleted in the meantime is stored again, under the new row's fPK.
    const bool found =
        contact.Key != 0 && rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(contact.Key)});
    if (found) {
        // Table tt holds other sections as well, so the key may belong to a different kind of
        // record. Checking before Edit leaves no pending change to cancel.
        if (rs.Value(QStringLiteral("fSec")).AsInteger() != ContactSectionCode)
            return -UpdateImpossibleMessage;
        rs.Edit();
        // The bit is added to what is there: an AE of 1 becomes 3, and further edits leave it at
        // 3.
        rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 2);
    } else {
        rs.AddNew();
        rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 1);
        rs.SetValue(QStringLiteral("fR5"), DbValue(0));
    }
    const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
    if (const int code = WriteContactColumns(rs, prepared)) {
        // Drops the pending row, so a failed encryption neither adds a record nor changes one.
        rs.CancelUpdate();
        return code;
    }
    FillUnusedColumns(rs, false, false, false, true, false, true, true);
    // Read while the edit buffer is still current: in DAO, Update after AddNew returns to the
    // record that was current before, and fEtx would then come from another row.
    const ByteString stored = rs.Value(QStringLiteral("fEtx")).AsBytes();
    rs.Update();
    // The cache is changed only after Update. If Update throws, neither the cache entry nor
    // contact.Key is touched.
    cache.Put(key, ContactRowColumns(prepared), stored, ContactEntryOf(prepared), prepared.Payload);
    cache.Commit();
    contact.Key = key;
    if (result) {
        result->Key = key;
        result->IsNewRecord = !found;
        result->CategoryId = prepared.CategoryId;
        result->CategoryIds = prepared.CategoryIds;
        result->FileAs = prepared.Texts.FileAs;
        result->InfoText = prepared.Texts.InfoText;
    }
    return 0;
}

int AddImportedContact(Database& db, Contact& contact, ContactListTexts texts,
                       const ContactSource& source)
{
    PreparedContact prepared;
    if (const int code = PrepareToWrite(contact, std::move(texts), prepared))
        return code;

    ContactWriteGuard cache(ContactCache(), db);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
    // The contact's own Key is not looked at, so importing the same contact twice adds two rows.
    rs.AddNew();
    const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
    if (const int code = WriteContactColumns(rs, prepared)) {
        rs.CancelUpdate();
        return code;
    }
    // AE is set outright here, not combined with the column's value as in SaveContact, so the
    // import decides it.
    rs.SetValue(QStringLiteral("AE"), DbValue(source.AddedEdited));
    rs.SetValue(QStringLiteral("fR5"), DbValue(source.RecordNumber));
    if (source.EntryId)
        rs.SetValue(QStringLiteral("fT4"), DbValue(*source.EntryId));
    if (source.Created)
        rs.SetValue(QStringLiteral("fD1"), DbValue(ToOleDate(*source.Created)));
    if (source.Modified)
        rs.SetValue(QStringLiteral("fD2"), DbValue(ToOleDate(*source.Modified)));
    // The fifth flag is on here and off in SaveContact: an import fills fR2 as well, and later
    // saves leave that column as it is.
    FillUnusedColumns(rs, false, false, false, true, true, true, true);
    const ByteString stored = rs.Value(QStringLiteral("fEtx")).AsBytes();
    rs.Update();
    cache.Put(key, ContactRowColumns(prepared), stored, ContactEntryOf(prepared), prepared.Payload);
    cache.Commit();
    contact.Key = key;
    return 0;
}

void DeleteContact(Database& db, std::int32_t key)
{
    ContactWriteGuard cache(ContactCache(), db);
    // The fSec condition keeps a key of another section from deleting that record. A key with no
    // row deletes nothing and is not reported.
    db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=? AND fSec=? WITH OWNERACCESS OPTION;"),
               {DbValue(key), DbValue(ContactSectionCode)});
    cache.Erase(key);
    cache.Commit();
}

void DeleteContacts(Database& db, std::optional<int> category)
{
    // Rows the cache does not hold are dropped by its next read of the section.
    std::vector<std::int32_t> cached;
    ContactCache().ForEach(AllContactsScope(), [&](const CachedRecord<ContactEntry>& row) {
        // Only the first category counts, as in the DELETE below: a contact filed under "3 7" goes
        // with category 3 and stays when 7 is deleted.
        if (!category || row.Columns[ContactColumn::Category] == *category)
            cached.push_back(row.Key);
    });
    ContactWriteGuard cache(ContactCache(), db);
    // Without a category two statements run, and the transaction makes the contacts and the
    // category lists go together or not at all.
    TransactionGuard transaction(db);
    if (category) {
        db.Execute(
            QStringLiteral("DELETE * FROM tt WHERE fSec=? AND fG1=? WITH OWNERACCESS OPTION;"),
            {DbValue(ContactSectionCode), DbValue(*category)});
    } else {
        db.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=? WITH OWNERACCESS OPTION;"),
                   {DbValue(ContactSectionCode)});
        db.Execute(
            QStringLiteral("DELETE * FROM tt WHERE fSec=10 AND fSub=? WITH OWNERACCESS OPTION;"),
            {DbValue(ContactSectionCode)});
    }
    transaction.Commit();
    // The cache entries go only after the database commit, so a failed delete does not take
    // contacts out of the cache that are still in the table.
    for (const std::int32_t key : cached)
        cache.Erase(key);
    cache.Commit();
}

ContactListRow ReadContactListRow(const Recordset& row)
{
    ContactListRow list;
    list.Key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    // Both list texts are decoded under the row's key, which is why Key is read first. The payload
    // is not touched, so a row can be listed even if its fEtx is unreadable.
    list.FileAs = DecodeOwnedText(list.Key, row.Value(QStringLiteral("fT1")), true);
    list.InfoText = DecodeOwnedText(list.Key, row.Value(QStringLiteral("fT2")), true);
    list.CategoryIds = NullableText(row.Value(QStringLiteral("fT5")));
    list.Category = static_cast<int>(row.Value(QStringLiteral("fG1")).AsInteger());
    return list;
}

bool IsListedUnder(const ContactListRow& row, int category)
{
    return IsListedUnder(row.CategoryIds, category);
}

bool IsListedUnder(const std::optional<QString>& categoryIds, int category)
{
    // The order of these tests matters: -1 has to come first to let Null rows through, and Null
    // has to be ruled out before the text is looked at.
    if (category == -1)
        return true;
    if (!categoryIds)
        return false;
    if (categoryIds->isEmpty())
        return category == 0;
    // The ids are the parts between single blanks; looked for in place, since a filtered list
    // asks this of every contact, and two texts made per contact cost more than the rest.
    char digits[16];
    // Sixteen characters hold any 32-bit number (-2147483648 takes 11), so the conversion cannot
    // run out of room. No terminator is needed, since the id is built from two pointers.
    const char* end = std::to_chars(digits, digits + sizeof digits, category).ptr;
    const QLatin1String id(digits, end);
    for (const QStringView part : QStringView(*categoryIds).tokenize(u' '))
        if (part == id)
            return true;
    return false;
}

int CompareListNames(const QString& a, const QString& b)
{
    // Most names are plain ASCII, where folding the case is lowering A to Z: compared here
    // without a call per name; any other character leaves the pair to QString::compare.
    const qsizetype common = std::min(a.size(), b.size());
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        char16_t p = x[i].unicode(), q = y[i].unicode();
        // Reached only while the names are equal so far: "Ab" and "Zé" are settled at their first
        // letters. The fallback compares both names from the start, not from this position.
        if (p >= 0x80 || q >= 0x80)
            return QString::compare(a, b, Qt::CaseInsensitive);
        if (p >= u'A' && p <= u'Z')
            p = static_cast<char16_t>(p + 32);
        if (q >= u'A' && q <= u'Z')
            q = static_cast<char16_t>(q + 32);
        // For "Bob" and "adam", B (66) is lowered to 98 and compared with 97, so "Bob" comes
        // after.
        if (p != q)
            return p < q ? -1 : 1;
    }
    // One name is the start of the other, so the shorter comes first: "Ann" before "Anna".
    // Characters past the common length are not looked at, ASCII or not.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::vector<ContactDateRow> ContactDateRows(const Contact& contact, bool birthdayChanged,
                                            bool anniversaryChanged, bool birthdayToCalendar,
                                            bool anniversaryToCalendar)
{
    std::vector<ContactDateRow> rows;
    const bool isPrivate = PrivateOf(contact.Values);
    const auto add = [&](bool wanted, int field, int message) {
        if (!wanted)
            return;
        // A field without a date gives no row, so clearing a date box counts as a change but adds
        // nothing to the calendar.
        if (const auto date = ContactDate(ValueOfField(contact.Values, field)))
            rows.push_back(
                {date->date(),
                 contact.FileAs + QStringLiteral(" (") + GetMessageText(message) + QLatin1Char(')'),
                 isPrivate});
    };
    add(birthdayChanged && birthdayToCalendar, ContactField::Birthday, kBirthdayMessage);
    add(anniversaryChanged && anniversaryToCalendar, ContactField::Anniversary,
        kAnniversaryMessage);
    return rows;
}

} // namespace kv
