#pragma once
// What the section windows' Import and Export menu entries run for the other mail program's
// calendar and contacts and for the tab-delimited address book, with the program's message
// boxes, file dialog and status line. On this platform the mail program is never installed,
// so both imports answer "Outlook not installed.".
#include <functional>

class QWidget;

namespace kv {

class OutlookAutomation;

// The calendar window's import from the mail program: busy around it, then reload() (the
// calendar reloads the shown period).
void ImportOutlookCalendar(QWidget* calendarWindow, const std::function<void()>& reload);

// The address window's import from the mail program; refresh() refills the window's category
// list and contact list at the end.
void ImportOutlookAddressbook(QWidget* addressWindow, const std::function<void()>& refresh);

// The address window's export to a tab-delimited text file.
void ExportAddressTabDelimited(QWidget* addressWindow);

// The implementation the imports above use: SystemOutlook() unless a test has put another in
// place (nullptr puts it back).
void SetOutlookAutomation(OutlookAutomation* outlook);

} // namespace kv
