#pragma once
// One contact: the record in memory (Contact), its encrypted payload (the 74 fields of
// ContactLayout.h) and its row of table tt, with the procedures that read, load, save and
// delete it.
//
// The row: fSec 11; fEtx the payload, encrypted bound to fPK; fT1, fT2 and fT3 the owned list
// texts FileAs, ContactInfoText and EmailList; fT5 the category ids in clear and fG1 the first
// of them (0 when there is none), so that lists filter without decrypting; fF3 "has an e-mail
// address"; fR1, fR3 and fR4 column noise new at every save; AE 1 when added, Or 2 on every
// edit; fR5 0 when the editor adds the row. fSub, fR2, fT4, fF1, fF2, fD2 are the imports'.
//
// Database errors pass to the caller as DaoError; refusals come back as negative message
// numbers.
#include "contacts/records/ContactLayout.h"
#include "contacts/records/ContactTexts.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "records/FoldedAscii.h"
#include "records/RecordLoad.h"
#include "records/RecordMessages.h"
#include "storage/CodecResult.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

struct Contact {
    std::int32_t Key = 0; // fPK; 0 while not stored
    ContactValues Values;
    QString FileAs;      // the name the contact is listed under (fT1, not in the payload)
    QString CategoryIds; // blank-separated ids (fT5); empty or "0" when unfiled
};

// Overwrites every text of the contact (its values, FileAs and category ids) and empties it.
void WipeContact(Contact& contact);
// A copy whose texts own their buffers.
Contact DetachedContact(const Contact& contact);

// The contact's first category, the value its row keeps in fG1.
int ContactCategoryId(const Contact& contact);

// ---- Payload ----

// The payload: every field whose value is not empty, in field-number order, each under its
// field's TypeTag. Fails, with badField set to the field, for a date field whose value is no
// storable date (a text that is no date would otherwise be stored as the base date), with
// Overflow for a text longer than a payload field holds (MaxTextLength), and for a value its
// TypeTag cannot hold (an owner beyond 255).
CodecResult<ByteString> BuildContactPayload(const ContactValues& values, int* badField = nullptr);

// The clear columns of a contact row.
struct ContactColumns {
    std::int32_t Key = 0;               // fPK
    int Category = 0;                   // fG1
    std::optional<QString> CategoryIds; // fT5; nothing for Null
};

// A contact from its clear columns and decrypted payload: the values, the key and the category
// ids (fT5, or fG1 in digits for rows that keep their category only there). FileAs comes from
// the owned text fT1 and is left empty here. Nothing when the payload does not decode.
std::optional<Contact> DecodeContact(const ContactColumns& columns, std::string_view payload);

// ---- Rows ----

// Reads the current row of a recordset over tt (fPK, fEtx, fG1, fT5 and fT1 at least). False,
// with the contact unchanged, when the payload cannot be decrypted or read.
bool ReadContact(const Recordset& row, Contact& contact);

// Unreadable: fEtx is Null, does not decrypt for the key or holds no field.
using ContactLoadResult = RecordLoad;
// Reads the row with that key into the contact; only Loaded changes it.
ContactLoadResult LoadContact(Database& db, std::int32_t key, Contact& contact);

// The list texts of a contact row, in clear.
struct ContactListTexts {
    QString FileAs;
    QString InfoText;
    QString EmailList;
    int EmailCount = 0;
};

// What a contact row stores, prepared before the row is touched.
struct PreparedContact {
    ByteString Payload; // plaintext: wiped by the destructor
    std::uint8_t Owner = 0;
    bool Private = false;
    QString CategoryIds;    // normalized
    int CategoryId = 0;     // the first of them
    ContactListTexts Texts; // cut to what the list columns hold

    PreparedContact() = default;
    PreparedContact(PreparedContact&&) = default;
    PreparedContact& operator=(PreparedContact&&) = default;
    ~PreparedContact();
};

// Builds the payload and cuts the list texts. Fails as BuildContactPayload does.
CodecResult<PreparedContact> PrepareContact(const Contact& contact, ContactListTexts texts,
                                            int* badField = nullptr);

// Writes the contact columns of the row being added or edited (AddNew or Edit has been called
// and fPK is known): fEtx, fSec, fT5, fG1, fF3, fT3, fT1, fT2. The caller sets AE, fR5 and its
// own columns, fills its noise columns and calls Update. -34 (NoValidKeyMessage) with nothing
// written when no key material is loaded, else 0.
int WriteContactColumns(Recordset& row, const PreparedContact& contact);

// What a save leaves for the address-book window.
struct ContactSaveResult {
    std::int32_t Key = 0; // fPK of the row written
    bool IsNewRecord = false;
    int CategoryId = 0;  // fG1 written
    QString CategoryIds; // fT5 written
    QString FileAs;      // fT1 written (in clear)
    QString InfoText;    // fT2 written (in clear)
};

// Writes the contact into its row, adding a row when Key is 0 or names no row, and sets Key to
// the row's fPK. The list texts are the contact's FileAs, its ContactInfoText and the EmailList
// of its e-mail fields under the rule. Returns 0, or a negative message number with nothing
// written: -16 for a row of another section, -49 for a date that cannot be stored, -16 for
// another value that cannot be packed (a text longer than MaxTextLength among them), -34
// (NoValidKeyMessage) when nothing can be encrypted.
int SaveContact(Database& db, Contact& contact, EmailAddressRule rule,
                ContactSaveResult* result = nullptr);

// Columns an import keeps besides the contact; the optional ones are written only when given.
struct ContactSource {
    int AddedEdited = 1;               // AE
    std::int32_t RecordNumber = 0;     // fR5: where the contact came from in its source
    std::optional<ByteString> EntryId; // fT4, in clear
    std::optional<QDateTime> Created;  // fD1
    std::optional<QDateTime> Modified; // fD2
};

// Adds the contact as a new row listed under the given texts (cut as PrepareContact cuts
// them), with fresh noise in fR1 to fR4, and sets Key. Returns 0, or a negative message number
// with nothing written, as SaveContact does.
int AddImportedContact(Database& db, Contact& contact, ContactListTexts texts,
                       const ContactSource& source);

// Deletes the contact row with that key (a row of another section is left alone).
void DeleteContact(Database& db, std::int32_t key);

// Deletes the contacts of every user: those whose first category (fG1) is the given one, or,
// without a category, all of them together with the address book's category lists.
void DeleteContacts(Database& db, std::optional<int> category);

// ---- List rows ----

// What the contact list shows of a row, decrypted as the list reads it (other owners allowed;
// a private contact gives empty texts while private records are hidden).
struct ContactListRow {
    std::int32_t Key = 0;
    QString FileAs;
    QString InfoText;
    std::optional<QString> CategoryIds; // fT5; nothing for Null
    int Category = 0;                   // fG1
};
// Reads the current row of a recordset over tt (fPK, fT1, fT2, fT5, fG1).
ContactListRow ReadContactListRow(const Recordset& row);

// Whether the list shows the row under a category filter: every row under -1 (all); under an
// id the rows whose fT5 holds that id; under 0 (unfiled) also the rows whose fT5 is the empty
// text (a Null fT5 is listed under "All" only).
bool IsListedUnder(const ContactListRow& row, int category);
bool IsListedUnder(const std::optional<QString>& categoryIds, int category);

// The list's order of two names: QString::compare without regard to case.
int CompareListNames(const QString& a, const QString& b);

// The sort keys that order most names without touching their texts: ListNameSortKey and
// CompareListNameKeys (records/FoldedAscii.h).

// ---- Calendar rows ----

// A yearly all-day calendar row that a contact save asks for (the calendar's record code
// writes it): the date, the subject "FileAs (Birthday)" or "FileAs (Anniversary)" and the
// contact's private flag.
struct ContactDateRow {
    QDate Date;
    QString Subject;
    bool Private = false;
    friend bool operator==(const ContactDateRow&, const ContactDateRow&) = default;
};

// The rows a save of the contact writes, birthday first: one for a date box the user changed
// to a date while the user's setting for that kind is on.
std::vector<ContactDateRow> ContactDateRows(const Contact& contact, bool birthdayChanged,
                                            bool anniversaryChanged, bool birthdayToCalendar,
                                            bool anniversaryToCalendar);

} // namespace kv
