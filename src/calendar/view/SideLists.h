#pragma once
// What the calendar window's side lists show, without a screen: the user's open tasks with
// their priority, due day, image and sort key, and the user's contacts of a category, read
// through the task and address-book record code (notes/records, contacts/records).
#include "platform/Dao.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

struct TaskSummary;

// A due day as the locale writes a date, its numbers without leading zeros: day and month in the
// locale's order (DayMonthFormat, TextFitting.h), and the year only where it is not today's year,
// in its last two digits while it lies less than 50 years from today's, which leaves the side
// list's narrow column room for the task ("24.9." and "24.9.14" in German, "9/24" and "9/24/14"
// in American English, "9. 24." and "14. 9. 24." in Hungarian); a year further off, in full.
QString DueDayText(const QDate& day, const QDate& today, const QLocale& locale);

// One row of the task side list.
struct TaskSideRow {
    std::int32_t Key = 0;
    QString Priority; // "0" high, "1" normal, "2" low
    QString Due;      // DueDayText, or empty
    QString Text;
    QString SortKey;
    int Image = 0; // 1 overdue, else 2 + priority
};

// The rows of the user's open tasks among the summaries, sorted: overdue first, then by
// priority, then by due day, tasks without due day last within their priority. Left out: a
// completed task, an empty or undecryptable text, another user's task, a private one while
// private records are hidden.
std::vector<TaskSideRow> TaskSideRows(const std::vector<TaskSummary>& tasks, const QDate& today,
                                      std::uint8_t user, bool showPrivate);
// The rows of a category (-1 all, 0 unfiled) from the database.
std::vector<TaskSideRow> ReadTaskSideRows(Database& db, int category, const QDate& today);

// One entry of the contact side list: the file-as name and the contact's key.
struct ContactSideEntry {
    QString Text;
    std::int32_t Key = 0;
};
// The user's contacts whose first category (fG1) is the category (-1 all, 0 unfiled), sorted
// by name; private ones only while private records are shown.
std::vector<ContactSideEntry> ReadContactSideEntries(Database& db, int category);

} // namespace kv
