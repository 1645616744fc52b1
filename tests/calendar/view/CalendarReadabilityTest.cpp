// The calendar at the size a first start gives it: day headers whole, month entries with their
// subjects, measured in the fonts the views paint with.
#include "CalendarWindowFixture.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/MonthView.h"
#include "calendar/view/TextFitting.h"

#include <QFontMetricsF>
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
