// The calendar at the size a first start gives it: day headers whole, month entries with their
// subjects, measured in the fonts the views paint with.
#include "CalendarWindowFixture.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/MonthView.h"
#include "calendar/view/TextFitting.h"
#include "notes/records/NoteRows.h"
#include "notes/records/TaskRecord.h"
#include "shell/services/Twips.h"
#include "support/SystemLocales.h"

#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>

using namespace kv;

namespace {

class ReadabilityTest : public kvtest::CalendarWindowFixture {
protected:
    static QFont Tahoma(double points)
    {
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSizeF(points);
        return font;
    }
};

} // namespace

TEST_F(ReadabilityTest, HeadersAndMonthEntriesFitTheSmallestWindow)
{
    Add(today, 8, 0, 30, "Dentist");
    Add(today, 9, 0, 90, "Quarterly budget review with finance");
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        frmCalendar& w = Open(CalendarView::Week, QSize(820, 588));
        auto* grid = w.findChild<CalendarGrid*>("WeekFrame");
        ASSERT_NE(grid, nullptr);
        const QFontMetricsF header(Tahoma(8.25), grid);
        const CalendarGeometry& g = w.Geometry();
        const double room = (g.DayColumnWidth - GridTwips::DividerWidth) * grid->PixelsPerTwipX();
        for (int i = 0; i < 7; ++i) {
            const QStringList lines = grid->HeaderLines(i);
            ASSERT_EQ(lines.size(), 2) << i;
            for (const QString& line : lines)
                EXPECT_LE(header.horizontalAdvance(line), room)
                    << locale.name().toStdString() << " " << line.toStdString();
            // The day stays recognisable: its number is there whatever the form.
            EXPECT_TRUE(lines[1].contains(QString::number(w.DLabel()[i].Date.day())))
                << lines[1].toStdString();
        }
        // The headers read alike: all in one form.
        std::set<int> forms;
        for (int i = 0; i < 7; ++i)
            for (int form = 0; form < DayHeaderFormCount; ++form)
                if (grid->HeaderLines(i) ==
                    DayHeaderLinesOfForm(w.DLabel()[i].Date, form, locale)) {
                    forms.insert(form);
                    break;
                }
        EXPECT_EQ(forms.size(), 1u) << locale.name().toStdString();

        w.calView_Click(CalendarView::Month);
        w.monFrame()->grab(); // paints, which fits the entries to their cells
        QFont headerFont(QStringLiteral("MS Sans Serif"));
        headerFont.setPointSizeF(8.25);
        headerFont.setBold(true);
        const QFontMetricsF weekday(headerFont, w.monFrame());
        for (const QString& name : w.monFrame()->ShownWeekdayNames())
            EXPECT_LE(weekday.horizontalAdvance(name),
                      w.monFrame()->Layout.CellWidth * grid->PixelsPerTwipX())
                << locale.name().toStdString() << " " << name.toStdString();
        const auto cell = static_cast<std::size_t>(CalendarState().ShownPeriodStart.daysTo(today));
        const int width = w.monFrame()->DayListRect(static_cast<int>(cell)).width() - 6;
        const QFontMetricsF entry(Tahoma(8.25), w.monFrame());
        const QString shown =
            w.monFrame()->ShownTextOf(static_cast<int>(cell), 0, width, [&](const QString& text) {
                return entry.horizontalAdvance(text);
            });
        EXPECT_TRUE(shown.endsWith("Dentist")) << shown.toStdString();
        EXPECT_LE(entry.horizontalAdvance(shown), width) << shown.toStdString();
        window.reset();
    }
}

// Every hour label is drawn whole in the room left of its minute mark, on either clock, whatever
// width the font gives the digits: a cut "10" reads as "1".
TEST_F(ReadabilityTest, HourLabelsFitBesideTheirMinuteMarks)
{
    const struct {
        QLocale locale;
        QStringList labels; // some of those the clock shows, written out
    } clocks[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), {"12", "8", "10", "11"}},
        {QLocale(QLocale::German, QLocale::Germany), {"00", "08", "10", "18", "23"}},
    };
    for (const auto& clock : clocks) {
        QLocale::setDefault(clock.locale);
        for (const QSize size : {QSize(820, 588), QSize(1600, 1000)}) {
            frmCalendar& w = Open(CalendarView::Week, size);
            auto* grid = w.findChild<CalendarGrid*>("WeekFrame");
            ASSERT_NE(grid, nullptr);
            const QFont font = grid->HourLabelFont();
            const QFontMetricsF metrics(font, grid);
            const double room = GridTwips::HourLabelWidth * grid->PixelsPerTwipX();
            for (int hour = 0; hour < 24; ++hour)
                EXPECT_LE(metrics.horizontalAdvance(w.HLabel(hour)), room)
                    << clock.locale.name().toStdString() << " " << hour;
            for (const QString& label : clock.labels) {
                bool shown = false;
                for (int hour = 0; hour < 24; ++hour)
                    shown = shown || w.HLabel(hour) == label;
                EXPECT_TRUE(shown)
                    << clock.locale.name().toStdString() << " " << label.toStdString();
            }
            // Smaller only as far as it must be: still the grid's largest text.
            EXPECT_GE(font.pointSizeF(), 9.0) << clock.locale.name().toStdString();
            window.reset();
        }
    }
}

// In every locale the system has, the calendar in the room a main window of 820 x 588 pixels
// gives it (739 x 508) shows its headings whole and side by side: the week's day headers, the
// month's weekday names, the small month beside them, and the task list's due days. The side
// panel takes no more than it needs, so that the days keep the room for their names.
TEST_F(ReadabilityTest, EveryLocaleOfTheSystemFitsTheSmallestWindow)
{
    const QSize room(739, 508);
    for (const QDate due : {today.addDays(20), QDate(2007, 12, 24)}) {
        TaskRecord task;
        task.Subject = QStringLiteral("Renew the passport");
        task.HasDueDate = true;
        task.DueDate = due;
        task.CompletionDate = TaskFillerDay();
        ASSERT_TRUE(SaveTask(Session().CurrentDatabase, task, Session().CurrentUser.Number).ok());
    }
    const QStringList locales = kvtest::SystemLocaleNames();
    ASSERT_FALSE(locales.isEmpty());
    for (const QString& localeName : locales) {
        const QLocale locale(localeName);
        const std::string name = localeName.toStdString();
        SCOPED_TRACE(name);
        QLocale::setDefault(locale);
        frmCalendar& w = Open(CalendarView::Week, room);
        auto* grid = w.findChild<CalendarGrid*>("WeekFrame");
        ASSERT_NE(grid, nullptr);

        // The day headers.
        const QFontMetricsF header(Tahoma(8.25), grid);
        const CalendarGeometry& g = w.Geometry();
        const double column = (g.DayColumnWidth - GridTwips::DividerWidth) * grid->PixelsPerTwipX();
        for (int i = 0; i < 7; ++i)
            for (const QString& line : grid->HeaderLines(i))
                EXPECT_LE(header.horizontalAdvance(line), column) << line.toStdString();

        // The side panel: the small month whole, beside the grid, and no wider than it needs:
        // a third of the room in English, never half of it (some languages' month names, which
        // its title shows whole, are long: "Esusow Aketseaba-Kɔtɔnimba").
        QCalendarWidget* month = w.calDate();
        EXPECT_GE(month->width(), month->minimumSizeHint().width());
        EXPECT_LE(month->mapTo(&w, QPoint(month->width(), 0)).x(), w.width());
        EXPECT_GE(month->mapTo(&w, QPoint(0, 0)).x(), grid->geometry().right());
        const double panel = g.SidePanelWidth * grid->PixelsPerTwipX();
        EXPECT_LE(panel, month->width() + TwipsToPixelsX(120, &w));
        EXPECT_LT(panel, room.width() / 2.0);
        if (locale.language() == QLocale::English) {
            EXPECT_LE(panel, room.width() / 3.0);
        }

        // The task list: each due day whole, the columns within the list.
        QTreeWidget* tasks = w.TodoList();
        ASSERT_EQ(tasks->topLevelItemCount(), 2);
        const QFontMetrics list(tasks->font());
        for (int r = 0; r < 2; ++r) {
            const QString text = tasks->topLevelItem(r)->text(1);
            EXPECT_GT(tasks->columnWidth(1), list.horizontalAdvance(text)) << text.toStdString();
        }
        EXPECT_LE(tasks->columnWidth(0) + tasks->columnWidth(1) + tasks->columnWidth(2),
                  tasks->viewport()->width());

        // The month's weekday names.
        w.calView_Click(CalendarView::Month);
        QFont headerFont(QStringLiteral("MS Sans Serif"));
        headerFont.setPointSizeF(8.25);
        headerFont.setBold(true);
        const QFontMetricsF weekday(headerFont, w.monFrame());
        const double cell = w.monFrame()->Layout.CellWidth * grid->PixelsPerTwipX();
        for (const QString& weekdayName : w.monFrame()->ShownWeekdayNames())
            EXPECT_LE(weekday.horizontalAdvance(weekdayName), cell) << weekdayName.toStdString();
        window.reset();
    }
}
