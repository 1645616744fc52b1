// The month view: the grid's geometry, the dates, week numbers and colours of a month, the
// entry texts of the day lists, and what clicks and presses in the cells do in the window.
#include "calendar/view/MonthView.h"

#include "CalendarWindowFixture.h"
#include "calendar/view/MonthGrid.h"
#include "shell/services/MainWindowSlots.h"
#include "storage/DateUnits.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>

using namespace kv;

namespace {

const QColor kMonthBack(208, 227, 234);
const QColor kOtherBack = WindowsColour(0x8000000Bu);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

MonthDates Fill(const QDate& first, const QDate& marked, const QDate& today, int firstDay)
{
    MonthDates dates;
    FillMonthDates(dates, first, {marked, today, firstDay});
    return dates;
}

} // namespace

TEST(MonthGrid, CellsFollowTheClientSize)
{
    // A width of 7 x 15 x n + 615 twips gives columns exactly 15n wide; one twip less, 15 less.
    EXPECT_EQ(BuildMonthGrid(7 * 15 * 100 + 615, 4440).CellWidth, 1500);
    EXPECT_EQ(BuildMonthGrid(7 * 15 * 100 + 614, 4440).CellWidth, 1485);
    // Rows come in steps of 30 twips: 840 + 6 x 30 x m.
    EXPECT_EQ(BuildMonthGrid(11115, 840 + 180 * 20).CellHeight, 600);
    EXPECT_EQ(BuildMonthGrid(11115, 840 + 180 * 20 - 1).CellHeight, 570);

    const MonthLayout layout = BuildMonthGrid(11115, 4440);
    // Cell 36: row 5, column 1. Labels and lists reach 15 into their right neighbour, and each
    // label covers the top 15 of its list.
    EXPECT_EQ(layout.DayLabel[36], QRectF(2100, 3825, 1515, 240));
    EXPECT_EQ(layout.DayList[36], QRectF(2100, 4050, 1515, 390));
    EXPECT_EQ(layout.WeekdayHeader[6], QRectF(600 + 6 * 1500, 600, 1500, 225));
    EXPECT_EQ(layout.WeekLabel[5], QRectF(0, 3825 + 225, 960, 390));
    // A window too small for a cell gives empty cells, never negative ones.
    EXPECT_EQ(BuildMonthGrid(100, 100).CellWidth, 0);
}

// The weekday header shows the longest form whose seven names all fit their columns: the long
// names in a wide month, the abbreviations in a narrower one, the narrow names in a slim one.
TEST(MonthGrid, WeekdayNamesTakeTheLongestFormThatFits)
{
    MonthView month;
    std::array<QString, 7> full;
    std::array<QString, 7> abbreviated;
    std::array<QString, 7> narrow;
    for (std::size_t c = 0; c < 7; ++c) {
        full[c] = QStringLiteral("Wednesday");
        abbreviated[c] = QStringLiteral("Wed");
        narrow[c] = QStringLiteral("W");
    }
    month.WeekdayNames = full;
    month.ShortWeekdayNames = abbreviated;
    month.NarrowWeekdayNames = narrow;
    const struct {
        int cellTwips;
        const std::array<QString, 7>* shown;
    } cases[] = {{3000, &full}, {600, &abbreviated}, {240, &narrow}, {30, &narrow}};
    for (const auto& c : cases) {
        month.Layout = BuildMonthGrid(7 * c.cellTwips + 615, 4440);
        EXPECT_EQ(month.ShownWeekdayNames(), *c.shown) << c.cellTwips;
    }
    // A window that gives no narrow names keeps the abbreviations.
    month.NarrowWeekdayNames = {};
    month.Layout = BuildMonthGrid(7 * 240 + 615, 4440);
    EXPECT_EQ(month.ShownWeekdayNames(), abbreviated);
}

TEST(MonthGrid, DatesAndColoursOfAMonth)
{
    // February 2009 begins on a Sunday: with Sunday first it fills rows 0 to 3, and rows 4 and 5
    // show 1 to 14 March as days outside the month.
    const MonthDates feb = Fill(QDate(2009, 2, 1), QDate(2009, 2, 10), QDate(2030, 1, 1), 1);
    EXPECT_EQ(feb.MonthFirstColumn, 1);
    EXPECT_EQ(feb.MonthGridStart, QDate(2009, 2, 1));
    EXPECT_TRUE(feb.Cells[27].InMonth);
    EXPECT_FALSE(feb.Cells[28].InMonth);
    EXPECT_EQ(feb.Cells[28].Caption, "1");
    EXPECT_EQ(feb.Cells[41].Date, QDate(2009, 3, 14));
    EXPECT_EQ(feb.Cells[28].LabelBack, kOtherBack);
    EXPECT_EQ(feb.Cells[28].ListBack, kOtherBack);
    EXPECT_EQ(feb.Cells[3].LabelBack, kMonthBack);
    EXPECT_EQ(feb.Cells[3].ListBack, QColor(Qt::white));
    // The marked date is blue with white text.
    EXPECT_EQ(feb.Cells[9].LabelBack, kBlue);
    EXPECT_EQ(feb.Cells[9].LabelText, QColor(Qt::white));

    // March 2009 begins on a Sunday, the last column with Monday first: its 31st is cell 36.
    const MonthDates march = Fill(QDate(2009, 3, 1), QDate(2009, 3, 31), QDate(2030, 1, 1), 2);
    EXPECT_EQ(march.MonthFirstColumn, 7);
    EXPECT_EQ(march.Cells[36].Date, QDate(2009, 3, 31));
    EXPECT_TRUE(march.Cells[36].InMonth);
    EXPECT_FALSE(march.Cells[37].InMonth);
    EXPECT_EQ(march.Cells[36].LabelBack, kBlue);

    // Changing the first day of the week moves the day numbers to their new columns.
    EXPECT_EQ(Fill(QDate(2009, 3, 1), {}, {}, 1).MonthFirstColumn, 1);
    EXPECT_EQ(MonthWeekdayNames(2)[0], QLocale().dayName(1));
    EXPECT_EQ(MonthWeekdayNames(1)[0], QLocale().dayName(7));
}

TEST(MonthGrid, WeekNumbersOfJanuary2027UnderEachRule)
{
    // 1 January 2027 is a Friday; 2026 began on a Thursday. Row r starts on the grid's first
    // day plus 7r: 28 Dec (Monday first) or 27 Dec (Sunday first).
    using R = FirstWeekOfYear;
    struct Case {
        int firstDay; // the user's and the locale's first day of the week
        R rule;
        std::array<int, 6> weeks;
    };
    const Case cases[] = {
        {2, R::FirstFourDayWeek, {53, 1, 2, 3, 4, 5}}, {2, R::ContainsJanuary1, {1, 2, 3, 4, 5, 6}},
        {2, R::FirstFullWeek, {52, 1, 2, 3, 4, 5}},    {1, R::ContainsJanuary1, {1, 2, 3, 4, 5, 6}},
        {1, R::FirstFourDayWeek, {52, 1, 2, 3, 4, 5}}, {1, R::FirstFullWeek, {52, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SystemCalendarScope locale(std::make_shared<FixedSystemCalendar>(c.firstDay, c.rule));
        const MonthDates january = Fill(QDate(2027, 1, 1), {}, {}, c.firstDay);
        EXPECT_EQ(january.WeekNumbers, c.weeks)
            << "first day " << c.firstDay << " rule " << static_cast<int>(c.rule);
    }
}

TEST(MonthGrid, TodaysMark)
{
    // May 2008, Monday first: today, 4 June, lies in the last row among the next month's days
    // while 10 May is current. Its number is red on the outside colour; 4 May is not marked.
    const MonthDates may = Fill(QDate(2008, 5, 1), QDate(2008, 5, 10), QDate(2008, 6, 4), 2);
    const int todayCell = static_cast<int>(may.MonthGridStart.daysTo(QDate(2008, 6, 4)));
    ASSERT_EQ(todayCell, 37);
    EXPECT_EQ(may.Cells[37].LabelText, kRed);
    EXPECT_EQ(may.Cells[37].LabelBack, kOtherBack);
    const int fourthOfMay = static_cast<int>(may.MonthGridStart.daysTo(QDate(2008, 5, 4)));
    EXPECT_EQ(may.Cells[static_cast<std::size_t>(fourthOfMay)].LabelText, QColor(Qt::black));
    EXPECT_EQ(may.Cells[static_cast<std::size_t>(fourthOfMay)].LabelBack, kMonthBack);

    // Today marked as the date: red with white text (red wins over blue).
    const MonthDates june = Fill(QDate(2008, 6, 1), QDate(2008, 6, 4), QDate(2008, 6, 4), 2);
    const auto cell = static_cast<std::size_t>(june.MonthGridStart.daysTo(QDate(2008, 6, 4)));
    EXPECT_EQ(june.Cells[cell].LabelBack, kRed);
    EXPECT_EQ(june.Cells[cell].LabelText, QColor(Qt::white));
    // A today outside the 42 days marks nothing; a date of the days around the month neither.
    const MonthDates far = Fill(QDate(2008, 6, 1), QDate(2008, 7, 2), QDate(2010, 1, 1), 2);
    for (const MonthCell& c : far.Cells) {
        EXPECT_NE(c.LabelBack, kBlue);
        EXPECT_EQ(c.LabelText, QColor(Qt::black));
    }
}

TEST(MonthGrid, EntryTextsAndTheRightClickSelection)
{
    const auto format = [](std::int32_t minutes) {
        return QStringLiteral("%1:%2")
            .arg(minutes % 1440 / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    };
    OccurrenceRow timed;
    timed.Start = 9 * 60;
    timed.End = 10 * 60 + 30;
    timed.Subject = "Dentist";
    OccurrenceRow allDay = timed;
    allDay.AllDay = true;
    allDay.Subject = "Holiday";
    OccurrenceRow secret = timed;
    secret.Private = true;
    OccurrenceRow empty = timed;
    empty.Subject.clear();
    struct Case {
        const char* name;
        OccurrenceRow row;
        bool showPrivate, hideTotally;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"timed", timed, false, false, QStringLiteral("09:00-10:30 Dentist")},
        {"all day", allDay, false, false, QStringLiteral("--- Holiday")},
        {"private hidden", secret, false, false, QStringLiteral("09:00-10:30 ***")},
        {"private hidden totally", secret, false, true, std::nullopt},
        {"private shown", secret, true, true, QStringLiteral("09:00-10:30 Dentist")},
        {"empty subject", empty, false, false, QStringLiteral("09:00-10:30 ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthEntryText(c.row, c.showPrivate, c.hideTotally, format), c.text) << c.name;

    // A right click on an empty cell selects the work-day start for one duration, or 08:00
    // when that would pass midnight.
    const QDate day(2008, 7, 1);
    const std::int32_t midnight = static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440);
    EXPECT_EQ(MonthCellSelection(day, QTime(23, 0), 60),
              std::make_pair(midnight + 23 * 60, midnight + 24 * 60));
    EXPECT_EQ(MonthCellSelection(day, QTime(23, 30), 60),
              std::make_pair(midnight + 8 * 60, midnight + 9 * 60));
}

// An entry's text drawn from one layout gives the pixels the painter gives for the elided text,
// at every width from too narrow for a letter to wide enough for all of it: texts that fit,
// texts cut short, scripts that shape (Greek, Cyrillic, Japanese, Arabic, Hebrew, combining
// marks, emoji from a fallback font), and the texts left to the painter (trailing space, tab,
// control characters, line break, none). The same again from layouts kept across the draws, as
// one paint keeps them for a text that recurs: drawn in another place, width and colour than
// where it was laid out.
TEST(MonthEntryPaint, DrawsThePaintersPixelsForEveryWidth)
{
    const QString texts[] = {
        QStringLiteral("09:00-10:30 Dentist"),
        QStringLiteral("12:30p-1:15p Lunch with Anna and the whole budget committee"),
        QStringLiteral("--- Holiday"),
        QStringLiteral("08:00 \u039F\u03B4\u03BF\u03BD\u03C4\u03AF\u03B1\u03C4\u03C1\u03BF\u03C2"),
        QStringLiteral("08:00 \u0412\u0441\u0442\u0440\u0435\u0447\u0430 \u0432 "
                       "\u0446\u0435\u043D\u0442\u0440"),
        QStringLiteral("08:00 \u6B6F\u533B\u8005\u306E\u4E88\u7D04"),
        QStringLiteral("08:00 \u0645\u0648\u0639\u062F \u0637\u0628\u064A\u0628 AB"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD 09:00"),
        QStringLiteral("08:00 Cafe\u0301 fi ffl AV To"),
        QStringLiteral("09:00-10:30 "),
        QStringLiteral("09:00 Party \U0001F389\U0001F382 \u2764\uFE0F"),
        QStringLiteral("09:00\tTab"),
        QStringLiteral("09:00 Bell\u0007 and \u009C end"),
        QStringLiteral("09:00\nTwo lines"),
        QString(),
    };
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    EntryLayouts layouts;
    const auto paint = [&](const QRect& rect, const std::function<void(QPainter&)>& draw) {
        QImage image(rect.right() + 8, rect.bottom() + 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(rect.width() % 3 == 0 ? QColor(Qt::black) : QColor(200, 30, 0));
        draw(painter);
        return image;
    };
    for (const QString& text : texts) {
        for (const int height : {13, 14, 20}) {
            for (int width = 1; width <= 320; width += 1) {
                const QRect rect(3 + width % 5, 2 + width % 2, width, height);
                const QImage expected = paint(rect, [&](QPainter& p) {
                    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                               p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
                });
                const QImage drawn =
                    paint(rect, [&](QPainter& p) { DrawEntryText(p, rect, text); });
                ASSERT_EQ(drawn, expected)
                    << text.toStdString() << " in " << width << "x" << height;
                const QImage again =
                    paint(rect, [&](QPainter& p) { DrawEntryText(p, rect, text, &layouts); });
                ASSERT_EQ(again, expected)
                    << text.toStdString() << " in " << width << "x" << height << " from a layout";
            }
        }
    }
}

// A cell's fill and outline give the pixels of fillRect and a one-pixel pen's drawRect: at every
// small size (none, a line, too narrow for an inside) and a cell's, at the device pixel ratios a
// screen may have, moved by whole and by half pixels, smoothed or not, with opaque and
// translucent colours (a translucent outline must not be laid twice on its corners).
TEST(MonthCellPaint, FillCellGivesThePensPixels)
{
    struct Colours {
        QColor Back;
        QColor Border;
    };
    const Colours colours[] = {
        {QColor(234, 227, 208), QColor(160, 160, 160)},
        {QColor(234, 227, 208), QColor(10, 20, 200, 128)},
        {QColor(255, 255, 255, 90), QColor(160, 160, 160)},
        {QColor(0, 128, 0, 200), QColor(200, 0, 0, 60)},
    };
    const int sizes[] = {0, 1, 2, 3, 4, 7, 151};
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        for (const QPointF shift :
             {QPointF(0, 0), QPointF(2, 1), QPointF(0.5, 0), QPointF(0, 0.5)}) {
            for (const bool smooth : {false, true}) {
                for (const Colours& c : colours) {
                    for (const int width : sizes) {
                        for (const int height : sizes) {
                            const QRect rect(3, 2, width, height);
                            const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                                const QSize size(static_cast<int>((rect.right() + 6) * ratio),
                                                 static_cast<int>((rect.bottom() + 6) * ratio));
                                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                                image.setDevicePixelRatio(ratio);
                                image.fill(QColor(90, 90, 255));
                                QPainter painter(&image);
                                painter.setRenderHint(QPainter::Antialiasing, smooth);
                                painter.translate(shift);
                                draw(painter);
                                return image;
                            };
                            const QImage expected = paint([&](QPainter& p) {
                                p.fillRect(rect, c.Back);
                                p.setPen(c.Border);
                                p.drawRect(rect.adjusted(0, 0, -1, -1));
                            });
                            const QImage filled =
                                paint([&](QPainter& p) { FillCell(p, rect, c.Back, c.Border); });
                            ASSERT_EQ(filled, expected)
                                << width << "x" << height << " at ratio " << ratio << ", shifted "
                                << shift.x() << "," << shift.y() << (smooth ? ", smoothed" : "")
                                << ", border alpha " << c.Border.alpha() << ", back alpha "
                                << c.Back.alpha();
                        }
                    }
                }
            }
        }
    }
}

class MonthWindowTest : public kvtest::CalendarWindowFixture {
protected:
    QStringList Texts(const frmCalendar& w, const QDate& day) const
    {
        QStringList texts;
        const auto cell = static_cast<std::size_t>(CalendarState().ShownPeriodStart.daysTo(day));
        for (const MonthEntry& entry : w.monFrame()->Entries[cell])
            texts << entry.Text;
        return texts;
    }
};

TEST_F(MonthWindowTest, WeekColumnAndWeekCaptionTakeTheLocalesFirstWeek)
{
    // Monday first with the four-day rule: 2027 begins on a Friday, so its first days belong
    // to week 53 of 2026 and 11 January is in week 2.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    SystemCalendarScope iso(
        std::make_shared<FixedSystemCalendar>(2, FirstWeekOfYear::FirstFourDayWeek));
    frmCalendar& w = Open(CalendarView::Month, QSize(1600, 1000));
    w.calDate_DateClick(QDate(2027, 1, 11));
    EXPECT_EQ(w.monFrame()->Dates.WeekNumbers, (std::array<int, 6>{53, 1, 2, 3, 4, 5}));
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty())
        w.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("month-january-2027.png"));
    w.calView_Click(CalendarView::Week);
    EXPECT_EQ(w.weekNr(), "W 2");
    w.calDate_DateClick(QDate(2027, 1, 3));
    EXPECT_EQ(w.weekNr(), "W 53");
}

TEST_F(MonthWindowTest, DayListsHoldTheShownMonthsAppointments)
{
    const std::int32_t dentist = Add(today, 9, 0, 60, "Dentist");
    Add(today, 0, 0, 1440 * 3, "Holiday", true);
    Add(QDate(2008, 6, 5), 10, 0, 30, "Secret", false, true);
    Add(QDate(2008, 6, 6), 23, 0, 120, "Late");
    Add(QDate(2008, 8, 1), 9, 0, 30, "Outside");
    Session().ShowPrivate = false;

    frmCalendar& w = Open(CalendarView::Month);
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 5, 26));
    const auto time = [&](const QDate& day, int h, int length) {
        return w.FormatTime(Minutes(day, h)) + "-" + w.FormatTime(Minutes(day, h) + length);
    };
    EXPECT_EQ(Texts(w, today), QStringList({"--- Holiday", time(today, 9, 60) + " Dentist"}));
    // The all-day row covers its first day only; the late one its start day only.
    EXPECT_TRUE(Texts(w, QDate(2008, 6, 5)).contains(time(QDate(2008, 6, 5), 10, 30) + " ***"));
    EXPECT_EQ(Texts(w, QDate(2008, 6, 7)), QStringList());
    const auto cell = static_cast<std::size_t>(CalendarState().ShownPeriodStart.daysTo(today));
    EXPECT_EQ(w.monFrame()->Entries[cell][1].Key, dentist);
    // Today is the current date: red, white text; weekday names start on Monday.
    EXPECT_EQ(w.monFrame()->Dates.Cells[cell].LabelBack, kRed);
    EXPECT_EQ(w.monFrame()->WeekdayNames[0], QLocale().dayName(1));
    // The week of Monday 26 May 2008 (week 1 holds 1 January under this locale): day 147 of the
    // year, counted from Monday 31 December 2007.
    EXPECT_EQ(w.monFrame()->Dates.WeekNumbers[0], 22);

    // "Totally" leaves the hidden private entry out; showing private records shows its subject.
    Session().UserSettings.CalendarDisplayPrivate = true;
    w.LoadAppointments();
    EXPECT_EQ(Texts(w, QDate(2008, 6, 5)).size(), 0);
    Session().ShowPrivate = true;
    w.RequeryForm();
    EXPECT_EQ(Texts(w, QDate(2008, 6, 5)),
              QStringList({time(QDate(2008, 6, 5), 10, 30) + " Secret"}));

    // Another month: the lists follow it.
    w.calDate_DateClick(QDate(2008, 8, 1));
    EXPECT_EQ(Texts(w, QDate(2008, 8, 1)),
              QStringList({time(QDate(2008, 8, 1), 9, 30) + " Outside"}));
    EXPECT_EQ(w.monFrame()->Dates.MonthFirstDay, QDate(2008, 8, 1));
}

TEST_F(MonthWindowTest, EntriesBelowTheShownLinesGetTheirTextsWhenNeeded)
{
    // More entries on one day than its list shows: twelve of an hour each, then a private one.
    std::vector<std::int32_t> keys;
    for (int h = 0; h < 12; ++h)
        keys.push_back(Add(today, 8 + h, 0, 60, QStringLiteral("Visit %1").arg(h)));
    Add(today, 21, 0, 30, "Secret", false, true);
    Session().ShowPrivate = false;
    frmCalendar& w = Open(CalendarView::Month);
    MonthView& view = *w.monFrame();
    const int cell = static_cast<int>(CalendarState().ShownPeriodStart.daysTo(today));
    ASSERT_LT(view.LinesShown(cell), 12);
    ASSERT_EQ(view.Entries[static_cast<std::size_t>(cell)].size(), 13u);
    const auto time = [&](int h, int length) {
        return w.FormatTime(Minutes(today, h)) + "-" + w.FormatTime(Minutes(today, h) + length);
    };
    EXPECT_EQ(view.TextOf(cell, 11), time(19, 60) + " Visit 11");
    EXPECT_EQ(view.Entries[static_cast<std::size_t>(cell)][11].Key, keys[11]);

    // The hidden private entry far down the list: a right click over it opens no menu.
    menus.clear();
    w.monDayList_MouseDown(cell, Qt::RightButton, 12);
    EXPECT_TRUE(menus.isEmpty());

    // Scrolled to the foot of the list and painted: the last lines carry their texts.
    const QRect list = view.DayListRect(cell);
    QWheelEvent wheel(QPointF(list.center()), view.mapToGlobal(QPointF(list.center())), QPoint(),
                      QPoint(0, -120 * 20), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    (void)view.grab();
    EXPECT_EQ(view.Entries[static_cast<std::size_t>(cell)][12].Text, time(21, 30) + " ***");
}

TEST_F(MonthWindowTest, PressesAndClicksInTheCells)
{
    const std::int32_t dentist = Add(today, 9, 0, 60, "Dentist");
    Add(today, 12, 0, 60, "Secret", false, true);
    Session().ShowPrivate = false;
    Session().UserSettings.WorkdayStart = QTime(23, 0);
    Session().UserSettings.AppDuration = 60;
    frmCalendar& w = Open(CalendarView::Month);
    const int todayCell = static_cast<int>(CalendarState().ShownPeriodStart.daysTo(today));

    // Right click over an entry: its key is chosen while the appointment menu is up.
    std::int32_t keyDuringMenu = 0;
    duringMenu = [&](const QString&) { keyDuringMenu = CalendarState().SelectedAppointmentKey; };
    w.monDayList_MouseDown(todayCell, Qt::RightButton, 0);
    EXPECT_EQ(menus, QStringList({"mnuCalendarAppoRC"}));
    EXPECT_EQ(keyDuringMenu, dentist);
    EXPECT_EQ(CalendarState().SelectionStart, Minutes(today));

    // Right click over a masked entry: no menu, the current date stays.
    menus.clear();
    const QDate before = w.calDate()->selectedDate();
    w.monDayList_MouseDown(todayCell + 1, Qt::RightButton, -1); // an empty cell first...
    menus.clear();
    w.calDate_DateClick(before);
    w.monDayList_MouseDown(todayCell, Qt::RightButton, 1);
    EXPECT_TRUE(menus.isEmpty());
    EXPECT_EQ(w.calDate()->selectedDate(), before);

    // Right click on an empty list of the next month: the work-day start 23:00 for an hour, the
    // new-appointment menu, then the calendar turns to that month.
    const int julyFirst =
        static_cast<int>(CalendarState().ShownPeriodStart.daysTo(QDate(2008, 7, 1)));
    w.monDayList_MouseDown(julyFirst, Qt::RightButton, -1);
    EXPECT_EQ(menus, QStringList({"mnuCalendarRC"}));
    EXPECT_EQ(CalendarState().SelectionStart, Minutes(QDate(2008, 7, 1), 23));
    EXPECT_EQ(CalendarState().SelectionEnd, Minutes(QDate(2008, 7, 2)));
    EXPECT_EQ(w.calDate()->selectedDate(), QDate(2008, 7, 1));
    EXPECT_EQ(w.monFrame()->Dates.MonthFirstDay, QDate(2008, 7, 1));

    // A double click on a day number of the month before: the day view of that day.
    w.monDayLabel_Click(0);
    w.monDayLabel_DblClick(0);
    EXPECT_EQ(CalendarState().CurrentView, CalendarView::Day);
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 6, 30));
}

TEST_F(MonthWindowTest, APressBeyondTheCalendarsLimitsGoesNoFurther)
{
    frmCalendar& w = Open(CalendarView::Month);
    w.calDate_DateClick(CalendarMaxDate);
    const int beyond =
        static_cast<int>(CalendarState().ShownPeriodStart.daysTo(CalendarMaxDate)) + 1;
    shell.messages.clear();
    w.monDayList_MouseDown(beyond, Qt::LeftButton, -1);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(GetMessageText(150)));
    EXPECT_EQ(w.calDate()->selectedDate(), CalendarMaxDate);
}

TEST_F(MonthWindowTest, ScreenshotOfABusyMonth)
{
    const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELVANE_SCREENSHOT_DIR not set";
    const char* subjects[] = {"Dentist",       "Team meeting",  "Lunch with Anna",
                              "Budget review", "Call the bank", "Gym"};
    for (int d = -12; d < 26; ++d)
        for (int k = 0; k < (d * 7 + 11) % 5; ++k)
            Add(today.addDays(d), 8 + 2 * k, k * 15, 45, subjects[(d + k + 12) % 6]);
    Add(today.addDays(2), 0, 0, 1440, "Holiday", true);
    Add(today.addDays(3), 13, 0, 60, "Private", false, true);
    frmCalendar& w = Open(CalendarView::Month, QSize(1280, 760));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    const QString file = QDir(QString::fromLocal8Bit(folder)).filePath("calendar-month.png");
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
}

// The preferences dialog ends in a requery of the open window: a new first day of the week, a
// new slot length or working day shows there at once, not at the next opening.
TEST_F(MonthWindowTest, ChangedPreferencesShowAtOnce)
{
    frmCalendar& w = Open(CalendarView::Month);
    w.calDate_DateClick(QDate(2027, 1, 11));
    ASSERT_EQ(w.monFrame()->WeekdayNames[0], "Monday");
    ASSERT_EQ(CalendarState().ShownPeriodStart, QDate(2026, 12, 28));

    UserSettingsValues& settings = Session().UserSettings;
    settings.FirstDayOfWeek = 1; // Sunday
    w.RequeryForm();
    EXPECT_EQ(w.monFrame()->WeekdayNames[0], "Sunday");
    EXPECT_EQ(w.monFrame()->WeekdayNames[6], "Saturday");
    // 1 January 2027, a Friday, stands in the sixth column under "Friday".
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2026, 12, 27));
    EXPECT_EQ(w.monFrame()->Dates.Cells[5].Date, QDate(2027, 1, 1));

    w.calView_Click(CalendarView::Week);
    ASSERT_EQ(CalendarState().ShownPeriodStart, QDate(2027, 1, 10));
    ASSERT_TRUE(w.DLabel()[0].Caption.startsWith("Sunday"));
    const int topMinute = w.Geometry().FirstVisibleRow * 30;
    settings.FirstDayOfWeek = 2;
    settings.AppDuration = 15;
    settings.WorkdayStart = QTime(9, 0);
    settings.WorkdayEnd = QTime(18, 0);
    w.RequeryForm();
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2027, 1, 11));
    EXPECT_TRUE(w.DLabel()[0].Caption.startsWith("Monday"));
    EXPECT_EQ(w.Geometry().RowsPerHour, 4);
    EXPECT_EQ(w.Geometry().WorkdayStartRow, 36);
    EXPECT_EQ(w.Geometry().WorkdayEndRow, 72);
    EXPECT_EQ(w.Geometry().FirstVisibleRow * 15, topMinute); // the same time stays at the top

    // A new hour to show from scrolls the grid there.
    settings.DisplayFrom = QTime(10, 0);
    w.RequeryForm();
    EXPECT_EQ(w.Geometry().FirstVisibleRow, 40);
    EXPECT_EQ(w.findChild<QScrollBar*>("VScroll1")->value(), 40);
}

// An entry in a grey cell of the next month: its press turns the grid, which moves its day to
// another cell under another point. The double click that follows opens that entry, not a new
// appointment for the cell that now lies under the pointer.
TEST_F(MonthWindowTest, ADoubleClickOnAnEntryOfTheNextMonthOpensIt)
{
    Add(QDate(2008, 7, 1), 9, 0, 30, "Checkup");
    frmCalendar& w = Open(CalendarView::Month);
    QStringList opened;
    MainWindowSlots().ShowModal = [&](QDialog& dialog) {
        if (auto* subject = dialog.findChild<QLineEdit*>("ctlSubject"))
            opened << subject->text();
        dialog.reject();
        return dialog.result();
    };
    const int cell = static_cast<int>(CalendarState().ShownPeriodStart.daysTo(QDate(2008, 7, 1)));
    ASSERT_EQ(Texts(w, QDate(2008, 7, 1)).size(), 1);
    w.monDayList_MouseDown(cell, Qt::LeftButton, 0);
    ASSERT_EQ(w.monFrame()->Dates.MonthFirstDay, QDate(2008, 7, 1));
    // The entry stays chosen where its day now stands.
    const auto july1 =
        static_cast<std::size_t>(CalendarState().ShownPeriodStart.daysTo(QDate(2008, 7, 1)));
    EXPECT_EQ(w.monFrame()->Selected[july1], 0);
    w.monDayList_DblClick(cell);
    EXPECT_EQ(opened, QStringList{"Checkup"});
    MainWindowSlots() = MainWindowSlotTable();

    // Within the month shown, a double click on empty space still makes a new appointment.
    opened.clear();
    MainWindowSlots().ShowModal = [&](QDialog& dialog) {
        if (auto* subject = dialog.findChild<QLineEdit*>("ctlSubject"))
            opened << subject->text();
        dialog.reject();
        return dialog.result();
    };
    const auto july2 = static_cast<int>(july1) + 1;
    w.monDayList_MouseDown(july2, Qt::LeftButton, -1);
    w.monDayList_DblClick(july2);
    EXPECT_EQ(opened, QStringList{""});
    MainWindowSlots() = MainWindowSlotTable();
}
