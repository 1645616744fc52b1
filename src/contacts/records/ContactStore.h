#pragma once
// The address book's rows in the record cache (records/RecordStore.h): every contact row with
// its first category (fG1) and e-mail flag (fF3) in the clear, its list name (fT1, decrypted on
// the fill's workers beside the payload) and its category ids (fT5, read in the clear with every
// row). The list, the deletion of a category's contacts and the category clean-up read through
// it; every contact writer keeps it current inside a ContactWriteGuard. Once a search has read
// them, the rows also keep the texts of their payloads as stored (the search texts).
#include "contacts/records/ContactRecord.h"
#include "records/RecordStore.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// What the cache keeps of a contact: what its list row shows and filters by, and nothing more
// (the pane and the export read the rest when they need it, and wipe it after; the search
// looks in the row's search texts, records/RecordStore.h).
struct ContactEntry {
    QString FileAs;   // fT1 in clear, whoever owns it
    QString InfoText; // the ContactInfoText of its payload (what fT2 holds)
    std::uint8_t Owner = 0;
    bool Private = false;
    std::optional<QString> CategoryIds; // fT5 as stored; nothing for Null
};

// The clear columns a cached contact keeps, by their place in ClearValues.
namespace ContactColumn {
inline constexpr std::size_t Category = 0; // fG1
inline constexpr std::size_t HasEmail = 1; // fF3
} // namespace ContactColumn

using ContactStore = RecordStore<ContactEntry>;
using ContactWriteGuard = RecordWriteGuard<ContactEntry>;

// The program's store of contacts, registered with the cache at its first use.
ContactStore& ContactCache();

// Every contact row (the list filters by fT5, which no scope can name).
RecordScope AllContactsScope();

// The cache's entry and clear columns of a row as a contact writer stores it.
ContactEntry ContactEntryOf(const PreparedContact& contact);
ClearValues ContactRowColumns(const PreparedContact& contact);

// The rows the contact list shows under a category filter (-1 all, 0 unfiled, else an id; the
// rule of IsListedUnder), sorted by name: rows whose name opens, private ones only with
// showPrivate.
std::vector<ContactListRow> ListContacts(Database& db, int category, bool showPrivate);

// What the address book's list shows of a row: its key, name and info text.
struct ContactNameRow {
    std::int32_t Key = 0;
    QString FileAs;
    QString InfoText;
};
// The same rows as ListContacts, in the same order, with only what the list shows: a large
// list built for the window costs no more than the window keeps of it.
std::vector<ContactNameRow> ListContactNames(Database& db, int category, bool showPrivate);

// Deletes, in one transaction, exactly the contacts ListContacts gives for the category and
// returns how many. DaoError passes with nothing deleted.
int DeleteListedContacts(Database& db, int category, bool showPrivate);

// After categories were deleted from an owner's catalogue: takes the ids not in kept (the
// catalogue's remaining ids) out of fT5 of that owner's contacts, keeping the order of the rest.
// Other users' contacts file under their own catalogues and are left alone; fG1 is not changed.
// Returns the rows rewritten.
int RemoveDeletedCategories(Database& db, std::uint8_t owner, const std::vector<int>& kept);

// The user number a contact's values name as their owner; 0 when the field holds no such byte.
std::uint8_t ContactOwner(const ContactValues& values);

} // namespace kv
