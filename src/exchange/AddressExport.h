#pragma once
// The address book as tab-delimited text: a header line of the contact field names 1 to 73 and
// one line per contact of those fields' values, every name and value followed by a tab, every
// line ended by CR LF, in the code page the program stores its texts in (Windows-1252). The
// field names are those of the contact layout, whatever labels the user gave the user fields.
//
// Tabs and line ends inside a value become blanks, so that every contact stays one line under
// the header's columns. The file is written whole or not at all (a temporary file renamed over
// the chosen one) and readable by the user only: it holds every exported contact in clear.
#include "contacts/records/ContactLayout.h"
#include "exchange/ImportUi.h"

#include <QByteArray>
#include <QString>

namespace kv {

class Database;

inline constexpr const char* AddressExportFileName = "kvnAddress_Tab.txt";

// The header line.
QByteArray AddressExportHeader();
// The line of one contact: private flag True or False, numbers in digits, dates in the short
// date format with the time of day when it is not midnight, texts as they are.
QByteArray AddressExportLine(const ContactValues& values);

// The whole file for the contact rows of the database, in the order of their keys: a row
// that does not decrypt or decode gives an empty line, and a private contact is left out while
// private records are hidden. Changes nothing in the database. DaoError passes.
QByteArray AddressExportText(Database& db, bool showPrivate);

enum class AddressExportOutcome {
    Cancelled, // no file chosen
    Written,
    Failed, // the file could not be written (the message has said so); nothing replaced
};

// Writes the export of the open database to the path, busy meanwhile.
AddressExportOutcome WriteAddressExport(const QString& path, ImportUi& ui);

// What the address window's export runs: the save dialog (which asks before replacing a file),
// then the file.
AddressExportOutcome ExportAddressTabDelimited(ImportUi& ui);

} // namespace kv
