#include "calendar/view/SideLists.h"

#include "calendar/view/TextFitting.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/TaskRecord.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "storage/Wipe.h"

#include <QLocale>
#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

// Days since 30 December 1899, the serial the sort key counts in.
const QDate kSerialBase(1899, 12, 30);

} // namespace

QString DueDayText(const QDate& day, const QDate& today, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (day.year() == today.year())
        format = DayMonthFormat(format);
    // The numbers without leading zeros. A year shown in two digits is read as the one nearest
    // today's; a year further off than that is shown whole.
    const QString year =
        std::abs(day.year() - today.year()) < 50 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    QString plain;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            end = close < 0 ? format.size() : close + 1;
            plain += format.mid(i, end - i);
        } else if (c.isLetter()) {
            while (end < format.size() && format.at(end) == c)
                ++end;
            const qsizetype run = end - i;
            if (c == QLatin1Char('y'))
                plain += year;
            else if ((c == QLatin1Char('d') || c == QLatin1Char('M')) && run <= 2)
                plain += c;
            else
                plain += format.mid(i, run);
        } else {
            plain += c;
        }
        i = end;
    }
    return locale.toString(day, plain);
}

std::vector<TaskSideRow> TaskSideRows(const std::vector<TaskSummary>& tasks, const QDate& today,
                                      std::uint8_t user, bool showPrivate)
{
    const std::int16_t fillerLimit = DateToDayNum(FillerThresholdDay, DayColumnBaseDate);
    std::vector<TaskSideRow> rows;
    for (const TaskSummary& task : tasks) {
        if (task.Completed || task.Text.isEmpty() || task.Owner != user ||
            (task.Private && !showPrivate))
            continue;
        // Only the flag says whether a task has a due day: a task without one may hold the zero
        // day in the column, which lies after the filler.
        QDate due;
        if (task.HasDueDate && task.DueDay > fillerLimit && task.DueDay <= 32767)
            due = AddDays(static_cast<std::int16_t>(task.DueDay), DayColumnBaseDate);
        const bool overdue = task.HasDueDate && due.isValid() && due < today;
        TaskSideRow row;
        row.Key = task.Key;
        row.Priority = QString::number(task.Priority);
        row.Text = task.Text;
        if (due.isValid() && FillerThresholdDay.daysTo(due) > 1)
            row.Due = DueDayText(due, today, QLocale());
        row.Image = overdue ? 1 : 2 + task.Priority;
        row.SortKey = QLatin1String(overdue ? "0" : "1") + row.Priority +
                      (task.HasDueDate
                           ? QStringLiteral("0%1").arg(due.isValid() ? kSerialBase.daysTo(due) : 0,
                                                       6, 10, QLatin1Char('0'))
                           : QStringLiteral("1999999"));
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TaskSideRow& a, const TaskSideRow& b) {
        return a.SortKey < b.SortKey;
    });
    return rows;
}

std::vector<TaskSideRow> ReadTaskSideRows(Database& db, int category, const QDate& today)
{
    const StorageSession& session = Session();
    std::vector<TaskSummary> tasks = ReadOpenTaskSummaries(db, category);
    std::vector<TaskSideRow> rows =
        TaskSideRows(tasks, today, session.CurrentUser.Number, session.ShowPrivate);
    // The summaries hold every open task's text, hidden private ones and other users' too; the
    // rows keep their own share of the texts they show.
    for (TaskSummary& task : tasks)
        WipeString(task.Text);
    return rows;
}

std::vector<ContactSideEntry> ReadContactSideEntries(Database& db, int category)
{
    const StorageSession& session = Session();
    const RecordScope scope = AllContactsScope();
    ContactStore& store = ContactCache();
    store.Sync(db, scope);
    std::vector<ContactSideEntry> entries;
    store.ForEach(scope, [&](const CachedRecord<ContactEntry>& row) {
        const ContactEntry& contact = row.Value;
        if (!row.Readable || row.Hidden || contact.FileAs.isEmpty() ||
            contact.Owner != session.CurrentUser.Number ||
            (contact.Private && !session.ShowPrivate))
            return;
        if (category != -1 && row.Columns[ContactColumn::Category] != category)
            return;
        entries.push_back({contact.FileAs, row.Key});
    });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ContactSideEntry& a, const ContactSideEntry& b) {
                         return QString::localeAwareCompare(a.Text, b.Text) < 0;
                     });
    return entries;
}

} // namespace kv
