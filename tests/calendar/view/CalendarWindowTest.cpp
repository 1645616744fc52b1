// The calendar window on a real keyed database: opening on today in the stored view, switching
// views and dates, the boxes of a seeded file with their glyphs and private masking, and the
// reloads that must read nothing.
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/CalendarState.h"
#include "calendar/records/Recurrence.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/frmCalendar.h"
#include "records/RecordState.h"
#include "shell/services/DialogState.h"
#include "shell/services/Twips.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/KeyedDatabaseFixture.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QScrollBar>
#include <QToolButton>
#include <memory>

using namespace kv;

namespace {

// Wednesday.
const QDate kWindowToday(2008, 6, 4);

std::int32_t WindowMinutes(const QDate& day, int hour = 0, int minute = 0)
{
    return static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440 + hour * 60 + minute);
}

// The rule of a series every day from first to last.
ByteString DailyRedo(const QDate& first, const QDate& last)
{
    RedoRule rule;
    rule.Kind = RedoKind::Daily;
    rule.EndMode = RedoEndMode::OnDate;
    rule.Second = 1;
    rule.FirstDay = RedoDayNumber(first);
    rule.LastDay = RedoDayNumber(last);
    return EncodeRedoString(rule);
}

class CalendarWindowTest : public kvtest::KeyedDatabaseTest {
protected:
    CalendarWindowTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DialogState() = DialogStateValues();
        CalendarState() = CalendarStateValues();
        RecordState() = RecordStateValues();
        path = NewFile();
        kvtest::OpenCurrentDatabase();
        Session().ShowPrivate = true;
        Session().UserSettings.FirstDayOfWeek = 2; // Monday
        WipeAppointmentCache();
    }
    ~CalendarWindowTest() override
    {
        window.reset();
        WipeAppointmentCache();
        DialogState() = DialogStateValues();
        CalendarState() = CalendarStateValues();
        RecordState() = RecordStateValues();
        QLocale::setDefault(QLocale::c());
    }

    frmCalendar& Open(int view, QSize size = QSize(1200, 700))
    {
        Session().UserSettings.CalView = static_cast<std::uint8_t>(view);
        window = std::make_unique<frmCalendar>(nullptr, [] { return kWindowToday; });
        window->resize(size);
        window->show();
        QApplication::processEvents();
        return *window;
    }

    std::int32_t Add(const QDate& day, int hour, int minute, int length, const QString& subject,
                     bool allDay = false)
    {
        AppointmentRecord record;
        record.Owner = 1;
        record.Start = WindowMinutes(day, hour, minute);
        record.End = record.Start + length;
        record.AllDay = allDay ? 1 : 0;
        record.Subject = subject;
        EXPECT_EQ(SaveAppointment(Session().CurrentDatabase, record), 0);
        return record.Key;
    }
    std::int32_t Store(AppointmentRecord record)
    {
        EXPECT_EQ(SaveAppointment(Session().CurrentDatabase, record, record.Start), 0);
        return record.Key;
    }

    // The keys the boxes of the hour grid show, in box order.
    static QStringList Tags(const std::vector<AppointmentBox>& boxes)
    {
        QStringList tags;
        for (const AppointmentBox& box : boxes)
            tags << box.Tag;
        return tags;
    }
    static const AppointmentBox* BoxOf(const std::vector<AppointmentBox>& boxes, std::int32_t key)
    {
        for (const AppointmentBox& box : boxes)
            if (box.Tag == QString::number(key))
                return &box;
        return nullptr;
    }

    QString path;
    std::unique_ptr<frmCalendar> window;
};

} // namespace

TEST_F(CalendarWindowTest, OpensOnTodayInTheStoredView)
{
    const std::int32_t monday = Add(QDate(2008, 6, 2), 9, 0, 60, "Monday");
    const std::int32_t today = Add(kWindowToday, 14, 0, 30, "Today");
    const std::int32_t sunday = Add(QDate(2008, 6, 8), 10, 0, 60, "Sunday");
    struct Case {
        int view;
        int days;
        QDate first, last;
        QStringList keys;
    };
    const Case cases[] = {
        {CalendarView::Day, 1, kWindowToday, kWindowToday, {QString::number(today)}},
        {CalendarView::WorkWeek,
         5,
         QDate(2008, 6, 2),
         QDate(2008, 6, 6),
         {QString::number(monday), QString::number(today)}},
        {CalendarView::Week,
         7,
         QDate(2008, 6, 2),
         QDate(2008, 6, 8),
         {QString::number(monday), QString::number(today), QString::number(sunday)}},
    };
    for (const Case& c : cases) {
        frmCalendar& w = Open(c.view);
        const CalendarStateValues& state = CalendarState();
        EXPECT_EQ(state.CurrentView, c.view);
        EXPECT_EQ(w.DaysShown(), c.days);
        EXPECT_EQ(state.ShownPeriodStart, c.first);
        EXPECT_EQ(state.ShownPeriodEnd, c.last);
        EXPECT_EQ(w.calDate()->selectedDate(), kWindowToday);
        EXPECT_FALSE(w.FirstLayoutPending());
        EXPECT_FALSE(RecordState().DataChanged);
        EXPECT_EQ(Tags(w.appo()), c.keys) << c.view;
        int shownHeaders = 0;
        for (const DayHeader& header : w.DLabel())
            shownHeaders += header.Visible ? 1 : 0;
        EXPECT_EQ(shownHeaders, c.days);
        // Today's header is red, the others grey; nothing is the current day yet.
        const int todayColumn = static_cast<int>(c.first.daysTo(kWindowToday));
        EXPECT_EQ(w.DLabel()[static_cast<std::size_t>(todayColumn)].Back, QColor(255, 0, 0));
        EXPECT_TRUE(
            w.DLabel()[0].Caption.contains(c.first.toString("M/d/yy")) ||
            w.DLabel()[0].Caption.contains(QLocale().toString(c.first, QLocale::ShortFormat)));
        EXPECT_EQ(w.weekNr(), "W 23");
        // The grid opens scrolled to the display-from time (7:30 at 30-minute rows), unless the
        // window is so tall that the last row would leave the bottom.
        EXPECT_EQ(w.FirstVisibleRow(), std::min(15, 48 - w.Geometry().VisibleRows));
    }
}

TEST_F(CalendarWindowTest, ViewSwitchesAreStoredAndTheSameViewReadsNothing)
{
    Add(kWindowToday, 9, 0, 60, "A");
    frmCalendar& w = Open(CalendarView::Week);
    const int queries = w.QueryCount();
    w.calView_Click(CalendarView::Week);
    EXPECT_EQ(w.QueryCount(), queries);
    EXPECT_FALSE(RecordState().DataChanged);

    w.calView_Click(CalendarView::Day);
    EXPECT_EQ(Session().UserSettings.CalView, CalendarView::Day);
    EXPECT_EQ(w.QueryCount(), queries + 1);
    EXPECT_EQ(w.appo().size(), 1u);

    // Back to the week: read again through the cache, which decrypts nothing already read.
    const auto decrypts = AppointmentCache().DecryptCount();
    w.calView_Click(CalendarView::Week);
    EXPECT_EQ(AppointmentCache().DecryptCount(), decrypts);
    EXPECT_EQ(w.appo().size(), 1u);

    w.calView_Click(CalendarView::Month);
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 5, 26));
    EXPECT_EQ(CalendarState().ShownPeriodStart.daysTo(CalendarState().ShownPeriodEnd), 41);
    EXPECT_EQ(w.DaysShown(), 30);
}

TEST_F(CalendarWindowTest, MovingToADate)
{
    Add(QDate(2008, 6, 11), 9, 0, 60, "Next week");
    frmCalendar& w = Open(CalendarView::Week);
    const int queries = w.QueryCount();

    // Another day of the shown week only moves the current-day colour.
    w.calDate_DateClick(QDate(2008, 6, 5));
    EXPECT_EQ(w.CurrentDate(), QDate(2008, 6, 5));
    EXPECT_EQ(w.QueryCount(), queries);
    EXPECT_EQ(w.DLabel()[3].Back, QColor(0, 0, 0xC0));
    EXPECT_EQ(w.DLabel()[2].Back, QColor(255, 0, 0));
    // The same day again does nothing.
    w.calDate_DateClick(QDate(2008, 6, 5));
    EXPECT_EQ(w.QueryCount(), queries);

    // A day of another week computes the period and reads it.
    w.calDate_DateClick(QDate(2008, 6, 12));
    EXPECT_EQ(w.QueryCount(), queries + 1);
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 6, 9));
    EXPECT_EQ(w.appo().size(), 1u);

    // With a reload pending, a day inside the period reads it again.
    RecordState().DataChanged = true;
    w.calDate_DateClick(QDate(2008, 6, 10));
    EXPECT_EQ(w.QueryCount(), queries + 2);
    EXPECT_FALSE(RecordState().DataChanged);

    // The upper week button goes back a week, the lower one forward, from the control's date.
    window->findChild<QToolButton*>("cmdWeek_1")->pressed();
    EXPECT_EQ(w.calDate()->selectedDate(), QDate(2008, 6, 3));
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 6, 2));
    window->findChild<QToolButton*>("cmdWeek_0")->pressed();
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 6, 9));

    // Scrolling the month control moves the window to the same day of the new month.
    w.calDate()->setCurrentPage(2008, 7);
    EXPECT_EQ(w.CurrentDate(), QDate(2008, 7, 10));
    EXPECT_EQ(CalendarState().ShownPeriodStart, QDate(2008, 7, 7));

    // Today, and the limits of the calendar.
    w.mnuGotoToday();
    EXPECT_EQ(w.CurrentDate(), kWindowToday);
    w.calDate_DateClick(CalendarMaxDate.addDays(1));
    w.calDate_DateClick(CalendarMinDate.addDays(-1));
    EXPECT_EQ(w.CurrentDate(), kWindowToday);
    ASSERT_EQ(shell.messageTexts().size(), 2);
    EXPECT_TRUE(shell.messageTexts()[0].startsWith("Upper range limit for dates is "));
    EXPECT_TRUE(shell.messageTexts()[1].startsWith("Lower range limit for dates is "));
}

TEST_F(CalendarWindowTest, EscRedrawsWithoutReading)
{
    Add(kWindowToday, 9, 0, 60, "A");
    frmCalendar& w = Open(CalendarView::Week);
    const int queries = w.QueryCount();
    const auto reads = AppointmentCache().ScopeReads();
    const auto decrypts = AppointmentCache().DecryptCount();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &esc);
    EXPECT_EQ(w.QueryCount(), queries);
    EXPECT_EQ(AppointmentCache().ScopeReads(), reads);
    EXPECT_EQ(AppointmentCache().DecryptCount(), decrypts);
    EXPECT_EQ(w.appo().size(), 1u);
    EXPECT_EQ(CalendarState().SelectedAppointmentKey, 0);
    // A resize places the boxes again without reading either.
    window->resize(1300, 760);
    QApplication::processEvents();
    EXPECT_EQ(w.QueryCount(), queries);
    EXPECT_EQ(w.appo()[0].Place.Width, w.Geometry().DayColumnWidth - GridTwips::BoxWidthMargin);
}

TEST_F(CalendarWindowTest, BoxTextsGlyphsAndPrivateMasking)
{
    AppointmentRecord hidden;
    hidden.Owner = 1;
    hidden.Start = WindowMinutes(kWindowToday, 9);
    hidden.End = hidden.Start + 60;
    hidden.Private = true;
    hidden.Alarm = 1;
    hidden.Notes = "secret notes";
    hidden.Subject = "Secret";
    const std::int32_t secret = Store(hidden);
    const std::int32_t noSubject = Add(kWindowToday, 11, 0, 90, QString());
    const std::int32_t allDay = Add(kWindowToday, 0, 0, 3 * 1440, QString(), true);
    AppointmentRecord series;
    series.Owner = 2; // another user's appointment shows alike
    series.Start = WindowMinutes(QDate(2008, 6, 2), 13);
    series.End = series.Start + 30;
    series.Subject = "Standup";
    series.Notes = "agenda";
    series.RedoString = DailyRedo(QDate(2008, 6, 2), QDate(2008, 6, 4)); // Monday to Wednesday
    const std::int32_t standup = Store(series);

    frmCalendar& w = Open(CalendarView::Week);
    const AppointmentBox* box = BoxOf(w.appo(), secret);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text, "ABG  Secret");
    EXPECT_TRUE(box->Enabled);
    const AppointmentBox* empty = BoxOf(w.appo(), noSubject);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Text, w.FormatTime(WindowMinutes(kWindowToday, 11)) + "-" +
                               w.FormatTime(WindowMinutes(kWindowToday, 12, 30)));
    const AppointmentBox* day = BoxOf(w.appoD(), allDay);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->Text, "00-24");
    EXPECT_EQ(w.appoD().size(), 1u); // the first day only, whatever the stored end
    int standups = 0;
    for (const AppointmentBox& b : w.appo())
        if (b.Tag == QString::number(standup)) {
            ++standups;
            EXPECT_EQ(b.Text, "CG  Standup");
        }
    EXPECT_EQ(standups, 3);

    // Hidden private records: the box keeps only its alarm and private marks and cannot be
    // used; "Totally" hides it.
    Session().ShowPrivate = false;
    RecordState().DataChanged = true;
    w.RequeryForm();
    box = BoxOf(w.appo(), secret);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text, "AB  ");
    EXPECT_TRUE(box->Subject.isEmpty());
    EXPECT_FALSE(box->Enabled);
    EXPECT_TRUE(box->Visible);
    Session().UserSettings.CalendarDisplayPrivate = true;
    RecordState().DataChanged = true;
    w.RequeryForm();
    box = BoxOf(w.appo(), secret);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->Visible);
    bool allDayHit = false;
    auto* grid = window->findChild<CalendarGrid*>("WeekFrame");
    ASSERT_NE(grid, nullptr);
    const QPoint inside(static_cast<int>((box->Place.Left + 20) * grid->PixelsPerTwipX()),
                        static_cast<int>((box->Place.Top + 20 + w.Geometry().HourFrameTop()) *
                                         grid->PixelsPerTwipY()));
    EXPECT_EQ(grid->BoxAt(inside, allDayHit), -1);
}

TEST_F(CalendarWindowTest, ABusyWeekStandsSideBySide)
{
    // Overlapping appointments, all-day events, a private one and every status mark: boxes of
    // one column never overlap and stay inside it. KELVANE_CALENDAR_SHOT=<file.png> keeps a
    // picture of the window.
    const QDate monday(2008, 6, 2);
    for (int i = 0; i < 4; ++i)
        Add(monday.addDays(i), 0, 0, 1440, i == 1 ? "Conference" : "Holiday", true);
    Add(monday.addDays(1), 0, 0, 1440, "Travel", true);
    Add(monday, 9, 0, 120, "Planning meeting with the whole team");
    Add(monday, 9, 30, 30, "Call");
    Add(monday, 10, 0, 30, "Review");
    Add(monday.addDays(2), 8, 0, 240, "Workshop");
    Add(monday.addDays(2), 8, 30, 60, "Coffee");
    Add(monday.addDays(2), 9, 0, 60, "Interview");
    Add(monday.addDays(2), 10, 0, 60, "Lunch prep");
    AppointmentRecord flagged;
    flagged.Owner = 1;
    flagged.Start = WindowMinutes(monday.addDays(3), 13);
    flagged.End = flagged.Start + 90;
    flagged.Alarm = 1;
    flagged.Private = true;
    flagged.Notes = "bring papers";
    flagged.Subject = "Doctor";
    Store(flagged);
    Add(monday.addDays(4), 15, 0, 45, "Dentist");
    frmCalendar& w = Open(CalendarView::Week, QSize(1300, 740));
    Session().ShowPrivate = false;
    RecordState().DataChanged = true;
    w.RequeryForm();

    const auto overlaps = [](const BoxPlacement& a, const BoxPlacement& b) {
        return a.Left < b.Left + b.Width - 0.5 && b.Left < a.Left + a.Width - 0.5 &&
               a.Top < b.Top + b.Height - 15.5 && b.Top < a.Top + a.Height - 15.5;
    };
    for (const auto* boxes : {&w.appo(), &w.appoD()}) {
        for (std::size_t i = 0; i < boxes->size(); ++i) {
            const BoxPlacement& a = (*boxes)[i].Place;
            const OccurrenceRow& row = w.Occurrences().Rows[static_cast<std::size_t>(a.Row)];
            const GridRect column = w.Geometry().MinutesToGridRect(row.Start, row.End, row.AllDay);
            EXPECT_GE(a.Left, column.Left + GridTwips::StripeWidth - 0.5);
            EXPECT_LE(a.Left + a.Width, column.Left + column.Width + 0.5);
            for (std::size_t j = i + 1; j < boxes->size(); ++j)
                EXPECT_FALSE(overlaps(a, (*boxes)[j].Place)) << i << " and " << j;
        }
    }
    EXPECT_EQ(w.appoD().size(), 5u);
    EXPECT_EQ(w.appo().size(), 9u);
    const QByteArray shot = qgetenv("KELVANE_CALENDAR_SHOT");
    if (!shot.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(shot)));
    }
}

TEST_F(CalendarWindowTest, ThePaintedWeekFollowsEveryChangeAndNothingElse)
{
    // Box texts are laid out once for their size and painted from what was laid out: a scroll
    // shows other rows, a new overlapping appointment narrows its neighbours at once and a
    // narrower window wraps their texts anew. KELVANE_SCREENSHOT_DIR keeps the week and the month
    // as pictures.
    const QDate monday(2008, 6, 2);
    Add(monday, 0, 0, 1440, "Holiday", true);
    Add(monday, 0, 0, 1440, "Conference in Zürich", true);
    Add(monday.addDays(3), 0, 0, 1440, "Umzug", true);
    for (int i = 0; i < 12; ++i)
        Add(monday.addDays(1), 8 + i / 3, (i % 3) * 20, 50 + 10 * (i % 4),
            QStringLiteral("Réunion numéro %1 avec l'équipe").arg(i));
    Add(monday.addDays(2), 7, 0, 600, "Workshop über Verschlüsselung");
    Add(monday.addDays(2), 9, 0, 60, "Kaffee");
    Add(monday.addDays(4), 21, 0, 120, "Late call");
    AppointmentRecord flagged;
    flagged.Owner = 1;
    flagged.Start = WindowMinutes(monday.addDays(3), 13);
    flagged.End = flagged.Start + 90;
    flagged.Alarm = 1;
    flagged.Private = true;
    flagged.Notes = "bring papers";
    flagged.Subject = "Doctor";
    Store(flagged);
    frmCalendar& w = Open(CalendarView::Week, QSize(1600, 1000));
    kvtest::SaveScreenshot(*window, QStringLiteral("calendar-week"));
    window->resize(1600, 700); // a day no longer fits: the grid scrolls
    QApplication::processEvents();
    auto* bar = window->findChild<QScrollBar*>(QStringLiteral("VScroll1"));
    ASSERT_NE(bar, nullptr);
    const QImage before = window->grab().toImage();

    const int start = bar->value();
    bar->setValue(bar->maximum());
    const QImage scrolled = window->grab().toImage();
    kvtest::SaveScreenshot(*window, QStringLiteral("calendar-week-scrolled"));
    EXPECT_NE(scrolled, before);
    bar->setValue(start);

    // The Wednesday workshop gets a neighbour beside it: its box is narrower from now on.
    const AppointmentBox* workshop = nullptr;
    for (const AppointmentBox& box : w.appo())
        if (box.Subject.startsWith(QLatin1String("Workshop")))
            workshop = &box;
    ASSERT_NE(workshop, nullptr);
    const double wide = workshop->Place.Width;
    Add(monday.addDays(2), 9, 30, 60, "Lunch");
    RecordState().DataChanged = true;
    w.RequeryForm();
    for (const AppointmentBox& box : w.appo())
        if (box.Subject.startsWith(QLatin1String("Workshop")))
            workshop = &box;
    EXPECT_LT(workshop->Place.Width, wide);
    const QImage changed = window->grab().toImage();
    EXPECT_NE(changed, before);
    const double third = workshop->Place.Width;

    // A narrower window lays the boxes out anew.
    window->resize(1300, 700);
    QApplication::processEvents();
    for (const AppointmentBox& box : w.appo())
        if (box.Subject.startsWith(QLatin1String("Workshop")))
            workshop = &box;
    EXPECT_LT(workshop->Place.Width, third);
    EXPECT_NE(window->grab().toImage().copy(0, 0, 1000, 700), changed.copy(0, 0, 1000, 700));

    window->resize(1600, 1000);
    w.calView_Click(CalendarView::Month);
    QApplication::processEvents();
    kvtest::SaveScreenshot(*window, QStringLiteral("calendar-month"));
}

TEST_F(CalendarWindowTest, BoxesCutToTheSameWordsShowTheirOwnSubjectsWithRoom)
{
    // In a narrow week both subjects come down to the same cut-short word; given a whole day's
    // width, each box shows its own subject again, not the other's.
    Add(kWindowToday, 8, 0, 15, "Quarterlyreviewmeeting North");
    Add(kWindowToday, 9, 0, 15, "Quarterlyreviewmeeting South");
    frmCalendar& w = Open(CalendarView::Week, QSize(820, 588));
    auto* grid = window->findChild<CalendarGrid*>(QStringLiteral("WeekFrame"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(w.appo().size(), 2u);
    const double fits = QFontMetricsF(grid->font()).horizontalAdvance("Quarterlyreviewmeeting");
    EXPECT_LT(w.appo()[0].Place.Width * grid->PixelsPerTwipX(), fits);
    (void)window->grab(); // paints the narrow boxes

    w.calView_Click(CalendarView::Day);
    QApplication::processEvents();
    ASSERT_EQ(w.appo().size(), 2u);
    const QImage shown = grid->grab().toImage();
    // The first line of each box, where its subject stands.
    const auto firstLine = [&](const AppointmentBox& box) {
        const double sx = grid->PixelsPerTwipX();
        const double sy = grid->PixelsPerTwipY();
        const QRect line(static_cast<int>(box.Place.Left * sx) + 1,
                         static_cast<int>((box.Place.Top + w.Geometry().HourFrameTop()) * sy) + 1,
                         static_cast<int>(box.Place.Width * sx) - 2, 12);
        return shown.copy(line);
    };
    EXPECT_GT(w.appo()[0].Place.Width * grid->PixelsPerTwipX(), 2 * fits);
    const QImage north = firstLine(w.appo()[0]);
    const QImage south = firstLine(w.appo()[1]);
    ASSERT_FALSE(north.isNull());
    EXPECT_NE(north, south);
}

TEST_F(CalendarWindowTest, ACrowdedDayPaintsAlikeWhateverWasPaintedBefore)
{
    // Forty overlapping appointments, each with three status marks, and a daily series among
    // them leave boxes a few pixels wide that clip their marks and words. The week paints the
    // same pixels again after a scroll there and back and after a narrower window and back, with
    // what it had laid out meanwhile. KELVANE_SCREENSHOT_DIR keeps the crowded week.
    const QDate tuesday(2008, 6, 3);
    for (int i = 0; i < 40; ++i) {
        AppointmentRecord record;
        record.Owner = 1;
        record.Start = WindowMinutes(tuesday, 9, i); // distinct starts: an order of its own
        record.End = record.Start + 60 + 5 * (i % 7);
        record.Alarm = 1;
        record.Private = true;
        record.Notes = "agenda";
        record.Subject = QStringLiteral("Sitzung %1 über Ärger").arg(i);
        Store(record);
    }
    AppointmentRecord series;
    series.Owner = 1;
    series.Start = WindowMinutes(QDate(2008, 6, 2), 8, 45);
    series.End = series.Start + 45;
    series.Alarm = 1;
    series.Subject = "Täglich";
    series.RedoString = DailyRedo(QDate(2008, 6, 2), QDate(2008, 6, 8));
    Store(series);

    frmCalendar& w = Open(CalendarView::Week, QSize(1600, 1000));
    ASSERT_EQ(w.appo().size(), 47u);
    auto* grid = window->findChild<QWidget*>(QStringLiteral("WeekFrame"));
    ASSERT_NE(grid, nullptr);
    int narrow = 0;
    for (const AppointmentBox& box : w.appo())
        if (box.Place.Width / TwipsPerPixelX(grid) < 8)
            ++narrow;
    EXPECT_GE(narrow, 30);
    kvtest::SaveScreenshot(*window, QStringLiteral("calendar-week-crowded"));
    const QImage first = window->grab().toImage();

    auto* bar = window->findChild<QScrollBar*>(QStringLiteral("VScroll1"));
    ASSERT_NE(bar, nullptr);
    const int start = bar->value();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    kvtest::SaveScreenshot(*window, QStringLiteral("calendar-week-crowded-scrolled"));
    bar->setValue(start);
    QApplication::processEvents();
    EXPECT_EQ(window->grab().toImage(), first);

    window->resize(1300, 1000);
    QApplication::processEvents();
    EXPECT_NE(window->grab().toImage(), first);
    window->resize(1600, 1000);
    QApplication::processEvents();
    EXPECT_EQ(window->grab().toImage(), first);
}

// Not a check: with KELVANE_BUSY_CALENDAR_FILE set, writes a keyed file (the fixture's
// passphrase) holding a busy calendar around the real today, to look at in the program: long
// subjects, boxes of ten and fifteen minutes, overlaps, a daily series, all-day and private
// appointments.
TEST_F(CalendarWindowTest, BusyCalendarFileToLookAt)
{
    const QByteArray target = qgetenv("KELVANE_BUSY_CALENDAR_FILE");
    if (target.isEmpty())
        GTEST_SKIP() << "KELVANE_BUSY_CALENDAR_FILE not set";
    const QDate today = QDate::currentDate();
    AppointmentRecord standup;
    standup.Owner = 1;
    standup.Start = WindowMinutes(today.addDays(-40), 8);
    standup.End = standup.Start + 15;
    standup.Subject = "Standup with the platform team";
    standup.RedoString = DailyRedo(today.addDays(-40), today.addDays(60));
    Store(standup);
    for (int d = -40; d <= 60; ++d) {
        const QDate day = today.addDays(d);
        const int weekday = day.dayOfWeek();
        if (weekday >= 6) {
            if (weekday == 6 && d % 3 == 0)
                Add(day, 10, 0, 120, "Football with the kids");
            continue;
        }
        Add(day, 9, 0, 90, "Quarterly budget review with finance");
        if (weekday == 2 || weekday == 4)
            Add(day, 9, 30, 30, "Call the bank about the mortgage");
        Add(day, 10, 0, 10, "Coffee");
        Add(day, 12, 0, 60, "Lunch with Anna");
        if (d % 2 == 0)
            Add(day, 12, 15, 15, "Pharmacy");
        if (weekday == 3)
            Add(day, 14, 0, 120, "Workshop: requirements for the new warehouse system");
        if (weekday == 1 || weekday == 5)
            Add(day, 16, 30, 45, "Physiotherapy appointment");
        if (d % 7 == 2)
            Add(day, 0, 0, 1440, "Company holiday", true);
    }
    AppointmentRecord doctor;
    doctor.Owner = 1;
    doctor.Start = WindowMinutes(today.addDays(1), 15);
    doctor.End = doctor.Start + 30;
    doctor.Private = true;
    doctor.Subject = "Doctor";
    Store(doctor);
    Session().CurrentDatabase.Close();
    QFile::remove(QString::fromLocal8Bit(target));
    EXPECT_TRUE(QFile::copy(path, QString::fromLocal8Bit(target)));
}
