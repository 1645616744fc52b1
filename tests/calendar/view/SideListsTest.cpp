// The calendar window's task and contact side lists: which tasks and contacts they list and in
// which order, the category filter per list, and a task dropped on the week frame becoming
// exactly one appointment.
#include "calendar/view/SideLists.h"

#include "CalendarWindowFixture.h"
#include "calendar/records/OccurrenceQuery.h"
#include "calendar/view/CalendarGrid.h"
#include "contacts/records/ContactLayout.h"
#include "contacts/records/ContactRecord.h"
#include "notes/records/NoteRows.h"
#include "notes/records/TaskRecord.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListHelpers.h"
#include "storage/DateUnits.h"
#include "support/Screenshot.h"
#include "support/SystemLocales.h"

#include <QComboBox>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTreeWidget>

using namespace kv;

namespace {

TaskSummary Summary(std::int32_t key, int priority, std::optional<QDate> due, const QString& text)
{
    TaskSummary s;
    s.Key = key;
    s.Priority = priority;
    s.HasDueDate = due.has_value();
    s.DueDay = due ? DateToDayNum(*due, DayColumnBaseDate)
                   : DateToDayNum(FillerThresholdDay.addDays(-40), DayColumnBaseDate);
    s.Owner = 1;
    s.Text = text;
    return s;
}

} // namespace

TEST(SideLists, TasksOrderedOverdueThenPriorityThenDueDay)
{
    const QDate today(2008, 6, 4);
    std::vector<TaskSummary> tasks = {
        Summary(1, 1, std::nullopt, "normal, no due day"),
        Summary(2, 2, today.addDays(-3), "low, overdue"),
        Summary(3, 1, today.addDays(10), "normal, due later"),
        Summary(4, 0, today.addDays(-1), "high, due yesterday"),
        Summary(5, 1, today, "normal, due today"),
        Summary(6, 0, std::nullopt, "high, no due day"),
    };
    TaskSummary completed = Summary(7, 0, today, "completed");
    completed.Completed = true;
    TaskSummary foreign = Summary(8, 0, today, "another user's");
    foreign.Owner = 2;
    TaskSummary secret = Summary(9, 0, today, "private");
    secret.Private = true;
    TaskSummary unreadable = Summary(10, 0, today, QString());
    unreadable.Owner.reset();
    for (const TaskSummary& s : {completed, foreign, secret, unreadable})
        tasks.push_back(s);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<TaskSideRow> rows = TaskSideRows(tasks, today, 1, false);
    QLocale::setDefault(QLocale::c());
    std::vector<std::int32_t> order;
    for (const TaskSideRow& row : rows)
        order.push_back(row.Key);
    EXPECT_EQ(order, (std::vector<std::int32_t>{4, 2, 6, 5, 3, 1}));
    // Overdue rows carry image 1, the others 2 + priority; no due day shows nothing.
    EXPECT_EQ(rows[0].Image, 1);
    EXPECT_EQ(rows[0].Due, "6/3");
    EXPECT_EQ(
        rows[0].SortKey,
        QStringLiteral("00") + "0" +
            QString::number(QDate(1899, 12, 30).daysTo(today.addDays(-1))).rightJustified(6, '0'));
    EXPECT_EQ(rows[2].Image, 2);
    EXPECT_EQ(rows[2].SortKey, "101999999");
    EXPECT_EQ(rows[5].Due, "");
    EXPECT_EQ(rows[5].Image, 3);
    EXPECT_EQ(rows[5].Priority, "1");

    // With private records shown the private task is listed; another user's never.
    const std::vector<TaskSideRow> shown = TaskSideRows(tasks, today, 1, true);
    EXPECT_EQ(shown.size(), 7u);
}

// A task without a due day shows no due day whatever its day column holds: the filler, or the
// zero day a Palm import stores (day 0 is the column's base day, which lies after the filler).
TEST(SideLists, ATaskWithoutDueDayShowsNoneWhateverItsDayColumnHolds)
{
    const QDate today(2008, 6, 4);
    TaskSummary filler = Summary(1, 2, std::nullopt, "filler");
    TaskSummary zero = Summary(2, 2, std::nullopt, "zero day");
    zero.DueDay = 0;
    TaskSummary dated = Summary(3, 2, QDate(2008, 7, 1), "dated");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<TaskSideRow> rows = TaskSideRows({filler, zero, dated}, today, 1, false);
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Due, "7/1");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Due, "") << rows[i].Text.toStdString();
        EXPECT_EQ(rows[i].Image, 4) << rows[i].Text.toStdString();
        EXPECT_EQ(rows[i].SortKey, "121999999") << rows[i].Text.toStdString();
    }
}

// A due day reads as the locale writes a date: day and month in its order, no leading zeros,
// and the year only where it is not this year, in two digits, or whole where it lies 50 years or
// more away.
TEST(SideLists, DueDaysReadAsTheLocaleWritesADate)
{
    struct Case {
        const char* locale;
        const char* thisYear;
        const char* otherYear;
        const char* farYear; // 24 September 1964, fifty years before
    };
    const Case cases[] = {
        {"en_US", "9/24", "9/24/14", "9/24/1964"},
        {"en_GB", "24/9", "24/9/14", "24/9/1964"},
        {"de_DE", "24.9.", "24.9.14", "24.9.1964"},
        {"hu_HU", "9. 24.", "14. 9. 24.", "1964. 9. 24."},
        {"pt_PT", "24/9", "24/9/14", "24/9/1964"},
        {"ru_RU", "24.9.", "24.9.14", "24.9.1964"},
        {"ja_JP", "9/24", "14/9/24", "1964/9/24"},
        {"C", "24 Sep", "24 Sep 14", "24 Sep 1964"},
    };
    const QDate due(2014, 9, 24);
    for (const Case& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(DueDayText(due, QDate(2014, 1, 1), locale), QString::fromUtf8(c.thisYear))
            << c.locale;
        EXPECT_EQ(DueDayText(due, QDate(2015, 6, 4), locale), QString::fromUtf8(c.otherYear))
            << c.locale;
        EXPECT_EQ(DueDayText(due, QDate(2063, 6, 4), locale), QString::fromUtf8(c.otherYear))
            << c.locale;
        EXPECT_EQ(DueDayText(QDate(1964, 9, 24), QDate(2014, 1, 1), locale),
                  QString::fromUtf8(c.farYear))
            << c.locale;
        // The list shows the due day so, under the locale the program runs in.
        QLocale::setDefault(locale);
        const std::vector<TaskSideRow> rows =
            TaskSideRows({Summary(1, 1, due, "due"), Summary(2, 1, QDate(2013, 12, 6), "old")},
                         QDate(2014, 6, 4), 1, false);
        QLocale::setDefault(QLocale::c());
        ASSERT_EQ(rows.size(), 2u) << c.locale;
        EXPECT_EQ(rows[1].Due, QString::fromUtf8(c.thisYear)) << c.locale;
        EXPECT_TRUE(rows[0].Due.endsWith(QStringLiteral("13")) ||
                    rows[0].Due.startsWith(QStringLiteral("13")))
            << c.locale << " " << rows[0].Due.toStdString();
    }
}

// In every locale the system has, a due day shows its day, its month in the locale's order and,
// only in another year, the year (two digits, or whole 50 years away), each number without a
// leading zero.
TEST(SideLists, DueDaysInEveryLocaleOfTheSystem)
{
    const QStringList locales = kvtest::SystemLocaleNames();
    ASSERT_FALSE(locales.isEmpty());
    const QDate due(2014, 9, 24);
    for (const QString& localeName : locales) {
        QLocale locale(localeName);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const std::string name = localeName.toStdString();
        const QString thisYear = DueDayText(due, QDate(2014, 2, 1), locale);
        const QString otherYear = DueDayText(due, QDate(2015, 2, 1), locale);
        const QString farYear = DueDayText(due, QDate(2064, 2, 1), locale);
        const QString year = locale.toString(2014);
        const QString shortYear = locale.toString(14);
        const QString day = locale.toString(24);
        const QString month = locale.toString(9);
        EXPECT_FALSE(thisYear.contains(year) || thisYear.contains(shortYear))
            << name << " " << thisYear.toStdString();
        EXPECT_TRUE(otherYear.contains(shortYear) && !otherYear.contains(year))
            << name << " " << otherYear.toStdString();
        EXPECT_TRUE(farYear.contains(year)) << name << " " << farYear.toStdString();
        for (const QString& text : {thisYear, otherYear, farYear}) {
            EXPECT_TRUE(text.contains(day)) << name << " " << text.toStdString();
            EXPECT_FALSE(text.contains(locale.toString(0) + month))
                << name << " " << text.toStdString();
        }
        // Where the month is a number, day and month stand in the short date's order.
        const QString format = locale.dateFormat(QLocale::ShortFormat);
        if (format.contains(QStringLiteral("MMM")) || !thisYear.contains(month))
            continue;
        const bool dayFirst = format.indexOf(QLatin1Char('d')) < format.indexOf(QLatin1Char('M'));
        EXPECT_EQ(thisYear.indexOf(day) < thisYear.indexOf(month), dayFirst)
            << name << " " << thisYear.toStdString();
    }
}

class SideListWindowTest : public kvtest::CalendarWindowFixture {
protected:
    std::int32_t AddTask(const QString& text, int category, bool completed = false,
                         bool isPrivate = false)
    {
        TaskRecord task;
        task.Subject = text;
        task.Category = static_cast<std::int16_t>(category);
        task.Completed = completed;
        task.CompletionDate = completed ? today : TaskFillerDay();
        task.DueDate = TaskFillerDay();
        task.Private = isPrivate;
        EXPECT_EQ(SaveTask(Session().CurrentDatabase, task, Session().CurrentUser.Number).Message,
                  0);
        return task.Key;
    }
    std::int32_t AddContact(const QString& name, const QString& categories, bool isPrivate = false)
    {
        Contact contact;
        contact.Values[ContactField::Owner] = Session().CurrentUser.Number;
        contact.Values[ContactField::Private] = isPrivate;
        contact.FileAs = name;
        contact.CategoryIds = categories;
        const auto rule = [](const QString&) { return QString(); };
        EXPECT_EQ(SaveContact(Session().CurrentDatabase, contact, rule), 0);
        return contact.Key;
    }
    static QStringList TaskTexts(const frmCalendar& w)
    {
        QStringList texts;
        for (int i = 0; i < w.TodoList()->topLevelItemCount(); ++i)
            texts << w.TodoList()->topLevelItem(i)->text(2);
        return texts;
    }
    static QStringList ContactTexts(const frmCalendar& w)
    {
        QStringList texts;
        for (int i = 0; i < w.AddressList()->count(); ++i)
            texts << w.AddressList()->item(i)->text();
        return texts;
    }
    static void Choose(frmCalendar& w, int categoryId)
    {
        w.cboCat()->setCurrentIndex(ListIndexFromItemData(w.cboCat(), categoryId));
        w.cboCat_Click();
    }
};

TEST_F(SideListWindowTest, CategoryFilterPerList)
{
    AddTask("Unfiled task", 0);
    AddTask("Filed task", 3);
    AddTask("Done task", 0, true);
    AddTask("Private task", 0, false, true);
    AddContact("Zeta, Zoe", "");
    AddContact("alpha, Al", "3");
    AddContact("Beta, Bo", "0");
    Session().ShowPrivate = false;

    frmCalendar& w = Open(CalendarView::Week);
    EXPECT_TRUE(w.TodoList()->isVisible());
    QStringList all = TaskTexts(w);
    all.sort();
    EXPECT_EQ(all, QStringList({"Filed task", "Unfiled task"}));

    Choose(w, 0);
    EXPECT_EQ(TaskTexts(w), QStringList({"Unfiled task"}));
    EXPECT_EQ(Session().UserSettings.TaskCategory, 0);

    // The contacts, sorted by name, with their own category.
    w.optList_Click(1);
    EXPECT_TRUE(w.AddressList()->isVisible());
    EXPECT_FALSE(w.TodoList()->isVisible());
    EXPECT_EQ(ContactTexts(w), QStringList({"alpha, Al", "Beta, Bo", "Zeta, Zoe"}));
    EXPECT_EQ(w.AddressList()->currentRow(), 0);
    Choose(w, 0);
    EXPECT_EQ(ContactTexts(w), QStringList({"Beta, Bo", "Zeta, Zoe"}));
    EXPECT_EQ(Session().UserSettings.ContactCategory, 0);
    EXPECT_EQ(Session().UserSettings.TaskCategory, 0);

    // Back to the tasks: the list as it was, the combo on the task category, nothing read.
    AddTask("Added meanwhile", 0);
    w.optList_Click(0);
    EXPECT_EQ(TaskTexts(w), QStringList({"Unfiled task"}));
    EXPECT_EQ(GetSelectedCategoryId(w.cboCat()), 0);

    // Showing private records reads both lists again.
    Session().ShowPrivate = true;
    w.RequeryForm();
    QStringList again = TaskTexts(w);
    again.sort();
    EXPECT_EQ(again, QStringList({"Added meanwhile", "Private task", "Unfiled task"}));
}

TEST_F(SideListWindowTest, ADroppedTaskBecomesOneSlotAppointment)
{
    Session().UserSettings.AppDuration = 30;
    const std::int32_t task = AddTask("Call Ann", 0);
    const std::int32_t contact = AddContact("Ann Smith", "");
    frmCalendar& w = Open(CalendarView::Week);
    auto* grid = w.findChild<CalendarGrid*>();
    ASSERT_NE(grid, nullptr);
    const CalendarGeometry& g = w.Geometry();
    const auto pointAt = [&](int day, double yTwips) {
        return QPoint(static_cast<int>((g.ColumnLeft(day) + 120) * grid->PixelsPerTwipX()),
                      static_cast<int>(yTwips * grid->PixelsPerTwipY()));
    };
    // The week frame's drop, as the system delivers it: the drag enters, then drops.
    const auto drop = [&](int section, std::int32_t key, const QPoint& point) {
        QMimeData mime;
        mime.setData(QLatin1String(CalendarItemMimeType),
                     QByteArray::number(section) + ' ' + QByteArray::number(key));
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &enter);
        QDropEvent event(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &event);
    };
    const auto count = [&] {
        return QueryOccurrences(Session().CurrentDatabase, today.addDays(-2), today.addDays(4))
            .Occurrences.size();
    };

    // 10:00 on Wednesday, today, the third column of a week from Monday.
    const double tenOClock = 10 * g.RowsPerHour * GridTwips::RowHeight + 100 + g.HourFrameTop();
    w.BeginSideListDrag(TaskSectionCode, task, "Call Ann");
    EXPECT_EQ(w.DraggedItemText(), "Call Ann");
    drop(TaskSectionCode, task, pointAt(2, tenOClock));
    // The same drop delivered again creates nothing.
    drop(TaskSectionCode, task, pointAt(2, tenOClock));
    ASSERT_EQ(count(), 1u);

    const OccurrenceResult result = QueryOccurrences(Session().CurrentDatabase, today, today);
    ASSERT_EQ(result.Occurrences.size(), 1u);
    const AppointmentRecord& made = result.RecordOf(result.Occurrences[0]);
    EXPECT_EQ(made.Subject, "Call Ann");
    EXPECT_EQ(made.Start, Minutes(today, 10));
    EXPECT_EQ(made.End, Minutes(today, 10, 30));
    EXPECT_FALSE(made.IsAllDay());
    EXPECT_FALSE(made.Private);
    EXPECT_FALSE(made.HasAlarm());
    EXPECT_FALSE(made.IsRecurring());
    EXPECT_EQ(made.Owner, Session().CurrentUser.Number);
    EXPECT_EQ(w.appo().size(), 1u);

    // A drop naming another item than the one dragged creates nothing.
    w.BeginSideListDrag(ContactSectionCode, contact, "Ann Smith");
    drop(TaskSectionCode, task, pointAt(3, tenOClock));
    EXPECT_EQ(count(), 1u);
    // On the all-day strip: an all-day event on that day.
    const double strip = g.GridTopOffset - 30;
    drop(ContactSectionCode, contact, pointAt(4, strip));
    const OccurrenceResult friday =
        QueryOccurrences(Session().CurrentDatabase, today.addDays(2), today.addDays(2));
    ASSERT_EQ(friday.Occurrences.size(), 1u);
    EXPECT_TRUE(friday.RecordOf(friday.Occurrences[0]).IsAllDay());
    EXPECT_EQ(friday.RecordOf(friday.Occurrences[0]).Subject, "Ann Smith");
    EXPECT_EQ(friday.RecordOf(friday.Occurrences[0]).Start, Minutes(today.addDays(2)));
    EXPECT_EQ(count(), 2u);
}

TEST_F(SideListWindowTest, EditHandsTheSelectedTaskToTheTaskSectionAfterTheCommand)
{
    AddTask("First", 3);
    const std::int32_t second = AddTask("Second", 3);
    std::vector<std::int32_t> asked;
    Session().UserSettings.CalView = CalendarView::Week;
    CalendarWindowLinks links;
    links.EditTask = [&](std::int32_t key) { asked.push_back(key); };
    window = std::make_unique<frmCalendar>(
        nullptr, [this] { return today; }, links);
    frmCalendar& w = *window;
    for (int i = 0; i < w.TodoList()->topLevelItemCount(); ++i)
        if (w.TodoList()->topLevelItem(i)->text(2) == "Second")
            w.TodoList()->setCurrentItem(w.TodoList()->topLevelItem(i));
    w.mnuTodolistEdit();
    // The switch to the task section closes this window: it runs once the command returned.
    EXPECT_TRUE(asked.empty());
    QApplication::processEvents();
    EXPECT_EQ(asked, std::vector<std::int32_t>{second});

    // An empty list asks for nothing.
    Choose(w, 0);
    ASSERT_EQ(w.TodoList()->topLevelItemCount(), 0);
    w.mnuTodolistEdit();
    QApplication::processEvents();
    EXPECT_EQ(asked.size(), 1u);
}

// The priority with its mark and the due day show whole, side by side, also with a locale's long
// short dates; the task's text takes the rest of the list.
TEST_F(SideListWindowTest, TheTaskListsColumnsShowTheirContentsWhole)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    TaskRecord task;
    task.Subject = QStringLiteral("Renew the passport");
    task.Priority = 2;
    task.HasDueDate = true;
    task.DueDate = today.addDays(20);
    task.CompletionDate = TaskFillerDay();
    ASSERT_TRUE(SaveTask(Session().CurrentDatabase, task, Session().CurrentUser.Number).ok());
    // A text far wider than the side list is cut at the list's edge, not past it.
    const QString longText = QStringLiteral("Collect the documents for the tax return: payslips, "
                                            "bank statements, receipts and the insurance letters");
    task.Key = 0;
    task.Subject = longText;
    task.Priority = 1;
    task.HasDueDate = false;
    task.DueDate = TaskFillerDay();
    ASSERT_TRUE(SaveTask(Session().CurrentDatabase, task, Session().CurrentUser.Number).ok());
    frmCalendar& w = Open(CalendarView::Week, QSize(1600, 1000));
    QTreeWidget* list = w.TodoList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QTreeWidgetItem* row = list->topLevelItem(1);
    ASSERT_EQ(list->topLevelItem(0)->text(2), longText);
    EXPECT_LT(list->columnWidth(2), QFontMetrics(list->font()).horizontalAdvance(longText));
    const QFontMetrics metrics(list->font());
    EXPECT_GT(list->columnWidth(0),
              list->iconSize().width() + metrics.horizontalAdvance(row->text(0)));
    EXPECT_GT(list->columnWidth(1), metrics.horizontalAdvance(row->text(1)))
        << row->text(1).toStdString();
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2),
              list->viewport()->width());
    kvtest::SaveScreenshot(w, QStringLiteral("frmCalendar"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// At the main window's least size the task's text keeps at least half of the side list, in
// every language of the tests, whatever years the due days lie in, and the due days show whole.
TEST_F(SideListWindowTest, TheTasksTextKeepsHalfTheListAtTheLeastSize)
{
    const QDate dues[] = {QDate(2014, 9, 24), QDate(2023, 12, 10), QDate(today.year(), 12, 28)};
    for (const QDate& due : dues) {
        TaskRecord task;
        task.Subject = QStringLiteral("Book the hotel for the conference");
        task.HasDueDate = true;
        task.DueDate = due;
        task.CompletionDate = TaskFillerDay();
        ASSERT_TRUE(SaveTask(Session().CurrentDatabase, task, Session().CurrentUser.Number).ok());
    }
    for (const char* name : {"en_US", "de_DE", "es_ES", "pt_PT", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        frmCalendar& w = Open(CalendarView::Week, QSize(820, 588));
        QTreeWidget* list = w.TodoList();
        ASSERT_EQ(list->topLevelItemCount(), 3) << name;
        const int inner = list->viewport()->width();
        EXPECT_GE(2 * list->columnWidth(2), inner)
            << name << ": the task's text has " << list->columnWidth(2) << " of " << inner;
        const QFontMetrics metrics(list->font());
        for (int r = 0; r < 3; ++r) {
            const QString due = list->topLevelItem(r)->text(1);
            EXPECT_GT(list->columnWidth(1), metrics.horizontalAdvance(due))
                << name << " " << due.toStdString();
        }
        kvtest::SaveScreenshot(w,
                               QStringLiteral("frmCalendar-820x588-%1").arg(QLatin1String(name)));
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
