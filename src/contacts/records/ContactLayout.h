#pragma once
// The 74 fields of a contact's payload: their numbers, names and TypeTags, the value array that
// every contact writer and reader works through, and the rules for its two date fields.
//
// The field names are those of the contact items of the usual mail programs; the imports and
// the tab-delimited export rely on that correspondence, so names and numbers are file format.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int ContactSectionCode = 11;

// The payload layout of a contact, trailing blank included.
inline constexpr const char* ContactLayoutText =
    "0 Owner 2 1 Private 1 2 Priority 2 3 Title 10 4 FirstName 10 5 MiddleName 10 "
    "6 LastName 10 7 Suffix 10 8 CompanyName 10 9 Department 10 10 JobTitle 10 "
    "11 BusinessAddressStreet 10 12 BusinessAddressCity 10 13 BusinessAddressState 10 "
    "14 BusinessAddressPostalCode 10 15 BusinessAddressCountry 10 16 HomeAddressStreet 10 "
    "17 HomeAddressCity 10 18 HomeAddressState 10 19 HomeAddressPostalCode 10 "
    "20 HomeAddressCountry 10 21 OtherAddressStreet 10 22 OtherAddressCity 10 "
    "23 OtherAddressState 10 24 OtherAddressPostalCode 10 25 OtherAddressCountry 10 "
    "26 Account 10 27 Anniversary 25 28 BillingInformation 10 29 Birthday 25 30 Children 10 "
    "31 Gender 10 32 GovernmentIDNumber 10 33 Profession 10 34 Spouse 10 "
    "35 OrganizationalIDNumber 10 36 CustomerID 10 37 User1 10 38 User2 10 39 User3 10 "
    "40 User4 10 41 User5 10 42 User6 10 43 User7 10 44 User8 10 45 User9 10 "
    "46 BusinessTelephoneNumber 10 47 Business2TelephoneNumber 10 48 HomeTelephoneNumber 10 "
    "49 Home2TelephoneNumber 10 50 OtherTelephoneNumber 10 51 MobileTelephoneNumber 10 "
    "52 Mobile2TelephoneNumber 10 53 BusinessFaxNumber 10 54 HomeFaxNumber 10 "
    "55 OtherFaxNumber 10 56 Email1Address 10 57 Email2Address 10 58 Email3Address 10 "
    "59 WebPage 10 60 BusinessHomePage 10 61 PersonalHomePage 10 62 Chat1 10 63 Chat2 10 "
    "64 PagerNumber 10 65 PrimaryTelephoneNumber 10 66 CompanyMainTelephoneNumber 10 "
    "67 reserveCom0 10 68 reserveCom1 10 69 reserveCom2 10 70 ComDisplay 2 71 ComSort 10 "
    "72 Notes 12 73 OutlookItemID 10 ";

// Field numbers of the payload.
namespace ContactField {
inline constexpr int Owner = 0;
inline constexpr int Private = 1;
inline constexpr int Priority = 2;
inline constexpr int Title = 3;
inline constexpr int FirstName = 4;
inline constexpr int MiddleName = 5;
inline constexpr int LastName = 6;
inline constexpr int Suffix = 7;
inline constexpr int CompanyName = 8;
inline constexpr int Department = 9;
inline constexpr int JobTitle = 10;
inline constexpr int BusinessAddressStreet = 11;
inline constexpr int BusinessAddressCity = 12;
inline constexpr int BusinessAddressState = 13;
inline constexpr int BusinessAddressPostalCode = 14;
inline constexpr int BusinessAddressCountry = 15;
inline constexpr int HomeAddressStreet = 16;
inline constexpr int HomeAddressCity = 17;
inline constexpr int HomeAddressState = 18;
inline constexpr int HomeAddressPostalCode = 19;
inline constexpr int HomeAddressCountry = 20;
inline constexpr int OtherAddressStreet = 21;
inline constexpr int OtherAddressCity = 22;
inline constexpr int OtherAddressState = 23;
inline constexpr int OtherAddressPostalCode = 24;
inline constexpr int OtherAddressCountry = 25;
inline constexpr int Account = 26;
inline constexpr int Anniversary = 27;
inline constexpr int BillingInformation = 28;
inline constexpr int Birthday = 29;
inline constexpr int Children = 30;
inline constexpr int Gender = 31; // "1" female, "2" male; anything else: not given
inline constexpr int GovernmentIDNumber = 32;
inline constexpr int Profession = 33;
inline constexpr int Spouse = 34;
inline constexpr int OrganizationalIDNumber = 35;
inline constexpr int CustomerID = 36;
inline constexpr int User1 = 37;
inline constexpr int User2 = 38;
inline constexpr int User3 = 39;
inline constexpr int User4 = 40;
inline constexpr int User5 = 41;
inline constexpr int User6 = 42;
inline constexpr int User7 = 43;
inline constexpr int User8 = 44;
inline constexpr int User9 = 45;
inline constexpr int BusinessTelephoneNumber = 46;
inline constexpr int Business2TelephoneNumber = 47;
inline constexpr int HomeTelephoneNumber = 48;
inline constexpr int Home2TelephoneNumber = 49;
inline constexpr int OtherTelephoneNumber = 50;
inline constexpr int MobileTelephoneNumber = 51;
inline constexpr int Mobile2TelephoneNumber = 52;
inline constexpr int BusinessFaxNumber = 53;
inline constexpr int HomeFaxNumber = 54;
inline constexpr int OtherFaxNumber = 55;
inline constexpr int Email1Address = 56;
inline constexpr int Email2Address = 57;
inline constexpr int Email3Address = 58;
inline constexpr int WebPage = 59;
inline constexpr int BusinessHomePage = 60;
inline constexpr int PersonalHomePage = 61;
inline constexpr int Chat1 = 62;
inline constexpr int Chat2 = 63;
inline constexpr int PagerNumber = 64;
inline constexpr int PrimaryTelephoneNumber = 65;
inline constexpr int CompanyMainTelephoneNumber = 66;
inline constexpr int reserveCom0 = 67;
inline constexpr int reserveCom1 = 68;
inline constexpr int reserveCom2 = 69;
inline constexpr int ComDisplay = 70;
inline constexpr int ComSort = 71;
inline constexpr int Notes = 72;
inline constexpr int OutlookItemID = 73;
inline constexpr int FirstUserField = User1;
inline constexpr int LastUserField = User9;
inline constexpr int ComStart = BusinessTelephoneNumber; // the 21 communication fields: 46 to 66
inline constexpr int EmailStart = Email1Address;         // the three e-mail fields: 56 to 58
inline constexpr int Count = 74;
} // namespace ContactField

inline constexpr int UserFieldCount = 9;
inline constexpr int ComFieldCount = 21;
inline constexpr int EmailFieldCount = 3;
inline constexpr int ComSlotCount = 10;
// The message of the first communication label (Work); the others follow it in field order.
inline constexpr int FirstComLabelMessage = 224;

// The value array: one loosely typed value per field, by field number. A field without a value
// holds an invalid QVariant (or an empty text, which counts the same). Decoded values are typed
// by the field's TypeTag: bool for Private, int for the Byte fields, a naive QDateTime for the
// two dates, QString for the texts.
using ContactValues = std::array<QVariant, ContactField::Count>;

// Overwrites every text the values hold, each in its own buffer (the sizes stay); a buffer shared
// with another copy belongs to that copy too and is left to it.
void ZeroContactValues(ContactValues& values);
// Overwrites every text the values hold, then empties every field.
void WipeContactValues(ContactValues& values);
// A copy whose texts own their buffers, so that wiping either side reaches only its own.
ContactValues DetachedContactValues(const ContactValues& values);

// Reads a decrypted payload into the values, each typed by its field's TypeTag; fields the
// payload lacks become empty. False, with the values unchanged, when the payload yields no
// field or cannot be read. A field stored under a type its slot cannot take is left empty.
bool DecodeContactPayload(std::string_view payload, ContactValues& values);

// Which fields a reader of a payload needs as values.
using ContactFieldSet = std::bitset<ContactField::Count>;
// The stored bytes of the text fields that a payload holds as texts, by field number (views
// into the payload; see VisitContactFields); nothing for the other fields.
using ContactTextBytes = std::array<std::optional<std::string_view>, ContactField::Count>;
// The payload's fields in stored order, read as DecodeContactPayload reads them, for a reader
// that keeps no array of values: value(number, value) for each field in wanted, and, when text
// is given, text(number, bytes) in its place for each text field stored as a text, wanted or
// not (a later field of one number replaces an earlier one). False when the payload does not
// read; what the calls handed over before is then to be dropped.
bool VisitContactFields(
    std::string_view payload, const ContactFieldSet& wanted,
    const std::function<void(std::size_t number, QVariant& value)>& value,
    const std::function<void(std::size_t number, std::string_view bytes)>& text = nullptr);

// The three layout arrays, indexed by field number.
struct ContactLayout {
    std::vector<QString> FieldNames;
    std::vector<std::uint8_t> Types;
    std::vector<QVariant> Values; // all empty
};
// Fills the arrays from ContactLayoutText.
bool DefineContactFields(ContactLayout& layout);

// The name and TypeTag of field i (0 to 73); the empty name and 0 outside.
const QString& ContactFieldName(int field);
std::uint8_t ContactFieldType(int field);
// The number of the field with that name (exact case); -1 when there is none.
int ContactFieldIndex(QStringView name);

// ---- Dates ----

// The date other programs store for "no date"; a Birthday or Anniversary holding it counts as
// empty when shown or edited.
inline const QDate OutlookNoDate{4501, 1, 1};

// The date of a Birthday or Anniversary value: nothing for an empty value, a value that is no
// date, and OutlookNoDate.
std::optional<QDateTime> ContactDate(const QVariant& value);

// Whether a date can be kept in a date field of the payload: a minute count from MinuteBaseDate
// that fits 32 bits and reads back as the same minute.
bool IsStorableContactDate(const QDateTime& date);

// A date as the boxes and the pane show it: the locale's short date, whose year is widened to
// four digits where the locale writes two, so that no birthday loses its century.
QString ContactDateText(const QDate& date);
// The locale's short date format so widened.
QString ContactDateFormat();
// The date a Birthday or Anniversary box's text names, read as every date box reads typed dates
// (DateFromTypedText: "3.3.1980", "3. März 1980" and "03.03.1980" in de_DE), a year of two
// digits in the system's window (1930 to 2029); nothing for a text that names none or a date that
// cannot be stored.
std::optional<QDateTime> ContactDateFromText(const QString& text);

} // namespace kv
