#pragma once
// The texts a contact is listed and sorted by: the order of the ten communication slots
// (ComSort), the communication value shown in the list (ContactInfoText), the e-mail list, the
// name forms offered as FileAs, and the category ids kept in clear.
#include "contacts/records/ContactLayout.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kv {

// ---- List texts ----

// The longest text an owned list column (fT1 to fT3, 255 bytes) holds once encrypted: owner
// and private byte, row id, end mark and at least one byte of fill must fit in 30 cipher blocks.
inline constexpr int MaxListTextLength = 232;

// A text as a list column keeps it: cut before its first control character (a pasted line
// break or tab would break the list row), then to MaxListTextLength characters.
QString ListColumnText(const QString& text);

// ---- Communication slots ----

// The field offset (0 to 20 from ContactField::ComStart) shown in each of the ten slots.
using ComOrder = std::array<int, ComSlotCount>;

// Work, Home, Mobile, Fax (work), E-Mail, Website, Chat, Pager, Main, Company main.
inline constexpr const char* DefaultComSortText = "0 2 5 7 10 13 16 18 19 20";
ComOrder DefaultComOrder();

// The order a ComSort value stands for: ten offsets separated by single blanks. Anything else
// (empty, another count of entries, an entry that is not an offset 0 to 20) gives the default.
ComOrder ParseComSort(const QVariant& comSort);
// The stored form: the ten offsets joined by single blanks.
QString JoinComSort(const ComOrder& order);

// The order for a contact filled from another program: the offsets of the filled communication
// fields in field order, at most nine, topped up to ten with the default entries not yet in it.
QString ComSortFromValues(const ContactValues& values);

// The label of communication offset k (0 to 20): message 224 + k ("Work" ... "Company main").
QString ComLabelText(int offset);

// The slot (0 to 9) whose value the list shows; 0 when ComDisplay is empty or out of range.
int ComDisplaySlot(const ContactValues& values);

// The list's communication text of a value shown under offset k: the value, then separator,
// the label and "]"; empty for an empty value. The value is cut (ListColumnText) so that the
// whole text fits a list column with its label.
QString FormatContactInfo(const QString& value, int offset,
                          const QString& separator = QStringLiteral("  ["));

// The contact's ContactInfoText: the value of the field shown in the display slot, formatted.
QString ContactInfoText(const ContactValues& values);

// ---- E-mail list ----

// Returns the address found in a text, or the empty text when it holds none. The address rule
// is the shell's CheckEmailPattern; the record code takes it as an argument because the shell
// lies above it.
using EmailAddressRule = QString (*)(const QString& text);

// The EmailList of addresses already checked: the character whose code is their count, then
// ";" and each address. Addresses that would carry the list past MaxListTextLength are left
// out (and not counted). Without addresses: the character of code 0 and 9 to 16 random
// characters. count receives the number of addresses in the list.
QString JoinEmailList(const QStringList& addresses, int& count);

// The EmailList of the three e-mail fields, each run through the rule; count as above.
QString MakeEmailList(const ContactValues& values, int& count, EmailAddressRule rule);

// ---- Name forms ----

// One name form offered as FileAs, with the item data (10 to 15) the editor lists it under.
struct FileAsChoice {
    int ItemData = 0;
    QString Text;
    friend bool operator==(const FileAsChoice&, const FileAsChoice&) = default;
};
inline constexpr int FirstFileAsForm = 10;
inline constexpr int LastFileAsForm = 15;

// The forms offered for first name F, last name L, company C and home city H, in item-data
// order; none when F, L and C are all empty. A text counts as empty only without characters.
std::vector<FileAsChoice> FileAsChoices(const QString& first, const QString& last,
                                        const QString& company, const QString& homeCity);
// The form to preselect: the preferred one, except that without a company it is 10 and with a
// company but no last name 12.
int AdjustFileAsForm(int preferred, const QString& last, const QString& company);

// The FileAs the imports give a contact: "LastName, FirstName", the last name alone, the
// company, the first name; "Z " and the fallback number when none of them is given.
QString ImportedFileAs(const ContactValues& values, int fallbackNumber);

// ---- Categories ----

// The category ids of fT5 in a clean form: whole ids 1 to 9998 in their order, each once,
// joined by single blanks; "0" (unfiled) when the text names no such id but holds "0"; empty
// otherwise. The result never passes the 255 bytes of the column: ids beyond it are dropped.
QString NormalizeCategoryIds(const QString& ids);
// The first id of such a text (the contact's first category); 0 when it has none.
int FirstCategoryOf(const QString& ids);
// The ids of a text as numbers, in order.
std::vector<int> CategoryIdList(const QString& ids);

} // namespace kv
