#pragma once
// The two imports from the other mail program (OutlookAutomation.h): its default calendar
// folder becomes appointments, its default contacts folder and that folder's subfolders become
// contacts. Rows are written through the calendar's and the address book's own record code.
//
// Both read each item once and write it whole or not at all: an item whose class is not the
// folder's, or whose start or end cannot be read, is passed over, and a property that cannot
// be read leaves its field empty; nothing of an earlier item is ever written again in its place.
// An item with a text longer than a payload field holds is left out (ImportRefusals.h); the
// end message names every item passed over or left out. Records written before a failure stay,
// as do the categories the contacts import added.
#include "contacts/records/ContactTexts.h"
#include "exchange/ImportUi.h"
#include "exchange/OutlookAutomation.h"
#include "platform/ByteString.h"

#include <QDate>
#include <QTime>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// ---- Calendar ----

// The values of a recurrence pattern that make the rule.
struct OutlookPattern {
    int RecurrenceType = 0; // 0 daily, 1 weekly, 2 monthly, 3 monthly on the n-th weekday,
                            // 5 yearly, 6 yearly on the n-th weekday
    int Interval = 0;
    int DayOfWeekMask = 0; // Sunday 1, Monday 2 ... Saturday 64
    int DayOfMonth = 0;
    int MonthOfYear = 0;
    int Instance = 0; // 1 to 5, 5 the last
    bool NoEndDate = false;
    int Occurrences = 0;
    QDate PatternStartDate;
    QDate PatternEndDate;
    QTime StartTime;
    QTime EndTime;
};

// The last day a rule takes from a pattern: its end date, but no later than this.
inline const QDate OutlookLastSeriesDay{2050, 1, 1};

// The calendar's rule for a pattern (7 bytes): the kind and parameters of the type, the end mode
// (none; after a count below 20; else on a date), the pattern's first and last day. A weekday
// mask of several days takes its first. Nothing for a type the calendar has no kind for, and for
// a rule the calendar would refuse.
std::optional<ByteString> OutlookRedoString(const OutlookPattern& pattern);

// The length of each occurrence of a pattern: from its start time to its end time, across
// midnight when the end time is the earlier one; a pattern whose times coincide takes the
// item's own length up to one day (an all-day series), else 0.
std::int32_t OutlookOccurrenceLength(const OutlookPattern& pattern, std::int32_t itemLength);

// A single appointment from start to end (minute counts) cut at every midnight it passes: one
// piece per day it touches; an end before the start is taken as the start.
struct MinuteSpan {
    std::int32_t Start = 0;
    std::int32_t End = 0;
    friend bool operator==(const MinuteSpan&, const MinuteSpan&) = default;
};
std::vector<MinuteSpan> SplitAtMidnights(std::int32_t start, std::int32_t end);

enum class OutlookImportOutcome {
    NotInstalled, // "Outlook not installed."
    ImportError,  // the folder could not be reached; nothing written
    NoRecords,    // "File contains no records."
    Declined,     // Cancel at the count question
    Failed,       // ended by an error after some records may have been written
    Imported,     // every item looked at
    Abandoned,    // the program ended or the database closed meanwhile
};

struct OutlookImportResult {
    OutlookImportOutcome Outcome = OutlookImportOutcome::NotInstalled;
    int Imported = 0; // items written
    int Skipped = 0;  // items passed over or left out, each named in the end message
};

// What the calendar window's import runs for that source, into the open database: message
// 128 when the program is not installed or does not start, else the import of its default
// calendar folder (not its subfolders). The busy state and the reload are the caller's.
OutlookImportResult StartOutlookCalendarImport(OutlookAutomation& outlook, ImportUi& ui);

// ---- Contacts ----

// What the address window runs for that import: message 128 when the program is not installed;
// else, busy, the import of the default contacts folder and its subfolders, the categories
// stored once, message 156 when every contact was read (with the contacts left out named, the
// number imported and their names instead), then refresh() (the window refills
// its categories and its list) and the busy state ends. The rule checks e-mail addresses for
// the e-mail list.
OutlookImportResult StartOutlookContactsImport(OutlookAutomation& outlook, ImportUi& ui,
                                               EmailAddressRule rule,
                                               const std::function<void()>& refresh = {});

} // namespace kv
