/*
 * Hands out tips from a compiled-in table by number or by random draw, and cuts a tip into heading
 * and body for display. A draw is scaled to a number and goes through the same lookup as a direct
 * request, so one range check guards the table. The empty text stands for "no tip" on the whole
 * path: a refused draw or number yields it, and the splitter turns it into an empty optional. No
 * state is kept, so calls can come in any order.
 */
#include "texts/Tips.h"

#include <iterator>

namespace kv {

namespace {

// The position in the table is the tip's number less one, and the trailing numbers count from 1.
// Adjacent literals join into one string, so the comma is what ends a tip; a lost comma would
// merge two tips. Each text starts with a section name, a colon and one blank, because SplitTip
// cuts there.
constexpr const char* TipTable[] = {
    "CALENDAR: You can switch between different calendar views by pressing CTRL and type F1 "
    "for 1-day view, F2 for 5-day (workday) view,  F3 for week view and F4 for month view. You "
    "can also use the toolbar buttons or the Calendar menu.", // 1
    "CALENDAR: Switch between todo list and contact list by clicking on the T/C buttons. The "
    "contact list contains all names filed in the address book, the todo list all tasks not "
    "yet completed.", // 2
    "CALENDAR: Tasks and contacts (listed in the lower right corner) can be listed by "
    "categories.", // 3
    "CALENDAR: You can edit an event by right-clicking on it and selecting \"EDIT\" from the "
    "popup menu.", // 4
    "CALENDAR: You can quickly create a new event by double-clicking on the time-slot in the "
    "event pane.", // 5
    "CALENDAR: You can easily reschedule an appointment by dragging it  to another day or "
    "time. Note: recurring events cannot by dragged to another day, but can be rescheduled to "
    "another time the same day (all recurrences will be affected).", // 6
    "CALENDAR: You can quickly increase or decrease the duration of an appointment by "
    "left-clicking and dragging its lower edge (end time) up or down.", // 7
    "CALENDAR: A quick way to create a timed event related to a task listed in your todo list: "
    "remember that the todo items yet to complete are listed also in the calendar section. "
    "Left click and drag the selected task with the mouse to the desired date/time slot in the "
    "event pane.", // 8
    "CALENDAR: A quick way to create a timed or all-day event related to a contact filed in "
    "your address book: visualize the contact list in the calendar section by clicking the "
    "\"C\" button. Left click and drag the selected contact with the mouse to the desired "
    "date/time slot in the event pane.", // 9
    "BACKUP: You should create regular backups (menu: Tools -> Backup). Backup files are "
    "zipped to minimize storage space.", // 10
    "BACKUP: Backup files carry a time stamp in their name: b041224170455.kvn means Dec 24, "
    "2004 at 5:04:55 pm. It enables you to select the last working database with the Restore "
    "procedure in case your database gets damaged.", // 11
    "BACKUP: While running the backup procedure, the active database is compacted BEFORE "
    "creating the backup file. This recovers space after deleted records and optimizes the "
    "usage of the database.", // 12
    "COMPACT DATABASE: If you do not backup your database periodically, it should be compacted "
    "on a regular basis (e.g. weekly) in order to reduce its size and optimize access. Backing "
    "up the database makes this procedure superfluous.", // 13
    "SECURITY: More than 65000 different keys (composed of random characters) are used to "
    "encrypt every single piece of information (record field)", // 14
    "SECURITY: You should not key in the master passphrase too fast. Antikeylogging measures "
    "slow down recording of keystrokes; very quick typing could result in lost keystrokes "
    "(only if using Windows 9x, NT or ME).", // 15
    "SECURITY: After a period of inactivity, the auto-shutdown function will close the program "
    "to protect your data from unauthorized access if you leave the workstation. "
    "Alternatively, you can choose to hide all data or the private data, only, without exiting "
    "the program. You define the type of action and the time of inactivity in the preference "
    "window (if you set the time to zero, the program will remain open until you close it "
    "manually).", // 16
    "BUDGET: In order to view private transactions, you have BOTH to click the \"Show "
    "private\" button in the Preferences window for the budget you want use, AND the general "
    "\"Show Private Records\" function in the View menu.", // 17
    "SECURITY: You can set a secondary passphrase (PIN) to limit access to entire sections. "
    "This is useful if you allow another user to have access to the database (e.g. your "
    "secretary has permission to open the calendar, budget 1 and the contacts, but budget 2 is "
    "blocked with the PIN).", // 18
    "CALENDAR: You can redefine the default duration for timed events in the Preferences "
    "window (15, 20, 30 or 60 minutes)", // 19
    "CONTACTS: You can send an email directly by right-clicking with the mouse on a valid "
    "email address in the Address pane and selecting \"Send Email\" from the popup menu "
    "(requires an installed default email client like Outlook Express or similar).", // 20
    "CONTACTS: If you have a fax modem installed, you can dial a phone number directly by "
    "right-clicking with the mouse on a phone number in the Address pane and select \"Dial\" "
    "from the popup menu.", // 21
    "IMPORT: Avoid retyping addresses and appointments by using the import feature in the "
    "address and calendar section. Records can be imported from Outlook and Palm Desktop. "
    "Select \"Import\" from the Address or Calendar menu. From Palm Desktop, ToDo list and "
    "Memopad can also be imported.", // 22
    "TASKS: You can change the sorting of the listed tasks by clicking on the column headers. "
    "If you click on the \"Task\" header, the sort order follows Completed/Not completed - Due "
    "Date - Priority.", // 23
    "CONTACTS: You can open a web-site directly by right-clicking with the mouse on a valid "
    "URL in the Address pane and selecting \"Open Website\" from the popup menu (requires an "
    "installed Web Browser like Internet Explorer, Netscape or similar).", // 24
    "CONFIDENTIAL DATA: If you copy a stored password (or any other information from your "
    "database) to the clipboard for pasting it into another application outside Kelvane, you "
    "must use it within 30 seconds. For security reasons, the content of the clipboard is "
    "erased after 30 seconds or when exiting Kelvane.", // 25
    "SECURITY: You can immediately hide all information marked as private by clicking on the "
    "Hide Private Data button on the toolbar. Making it re-appear requires re-entering the "
    "master passphrase.", // 26
    "GENERAL: If you delete a category, all items listed under that category will be moved to "
    "the \"Unfiled\" category. You can never delete the \"Unfiled\" category.", // 27
};
// The range check and the scaling of the draw both rely on TipCount, not on the table's real size.
// Adding or dropping a tip without changing the constant stops the build here; otherwise lookups
// could run past the end or leave the last tips out of reach.
static_assert(std::size(TipTable) == TipCount);

} // namespace

// Numbers count from 1 and the table from 0: tip 1 is TipTable[0] and tip 27 is TipTable[26].
QString TipText(int n)
{
    // Both ends are tested before the table is indexed, so 0, a negative number and 28 all give a
    // null string.
    if (n < 1 || n > TipCount)
        return QString();
    // Latin-1 decoding makes one character of each byte. The table has to stay within ASCII or
    // single-byte escapes: a letter stored as two UTF-8 bytes would show as two wrong characters.
    return QString::fromLatin1(TipTable[n - 1]);
}

// Splits the range from 0 to 1 into TipCount equal parts, one for each tip, and leaves the lookup
// to TipText.
QString GetTipText(double r)
{
    // Also refuses NaN, whose conversion to int would be undefined.
    if (!(r >= 0.0 && r < 1.0))
        return QString();
    // The cast drops the fraction: 0.0 gives 1, 0.5 gives 14.5 and so tip 14, 0.999 gives 27.973
    // and so tip 27. Even the largest double below 1 stays under 28 after rounding, so the last
    // tip is the upper end.
    return TipText(static_cast<int>(r * TipCount + 1.0));
}

// Cuts at the first colon, so later ones stay in the hint: tip 11 has a second colon after "in
// their name" and still splits into "BACKUP:" and the rest.
std::optional<TipParts> SplitTip(const QString& text)
{
    // True for a null string as well as for an empty one, so the result of a refused number or
    // draw ends here.
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return TipParts{QString(), text};
    // In "CALENDAR: You" the colon is at 8: left(9) keeps it in the section and mid(10) starts at
    // the "Y". The character after the colon is dropped without being looked at, so a blank has to
    // stand there. A text that ends with its colon gives an empty hint.
    return TipParts{text.left(colon + 1), text.mid(colon + 2)};
}

} // namespace kv
