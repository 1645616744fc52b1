// The calendar window driven by synthetic mouse and key events on its painted grid: range
// selection, the pop-up menus, opening, deleting in each scope, moving and resizing boxes, and
// changes that fail. Results are read back through the occurrence query. The delay and scroll
// timers are ticked by hand; modal dialogs are answered by a script and bounded in time.
#include "calendar/records/AppointmentDeletion.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/CalendarState.h"
#include "calendar/records/OccurrenceQuery.h"
#include "calendar/records/Recurrence.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/frmCalendar.h"
#include "calendar/view/frmInputCalendarDeleteRedo.h"
#include "records/RecordState.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "storage/BaseDates.h"
#include "storage/DamagedFiles.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/PayloadCodec.h"
#include "storage/SystemCalendar.h"
#include "support/ModalBound.h"
#include "texts/MessageTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <memory>

using namespace kv;

namespace {

// Wednesday; the week shown runs from Monday 2 June 2008.
const QDate kToday(2008, 6, 4);
const QDate kMonday(2008, 6, 2);

std::int32_t Minutes(const QDate& day, int hour = 0, int minute = 0)
{
    return static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440 + hour * 60 + minute);
}

class CalendarPointerTest : public kvtest::KeyedDatabaseTest {
protected:
    CalendarPointerTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DialogState() = DialogStateValues();
        CalendarState() = CalendarStateValues();
        RecordState() = RecordStateValues();
        path = NewFile();
        kvtest::OpenCurrentDatabase();
        Session().ShowPrivate = true;
        Session().UserSettings.FirstDayOfWeek = 2; // Monday
        Session().UserSettings.AppDuration = 30;
        WipeAppointmentCache();
        gridMenu.setObjectName("mnuCalendarRC");
        boxMenu.setObjectName("mnuCalendarAppoRC");
        UiHooks().PopupMenu = [this](QMenu* menu) { popups << menu->objectName(); };
    }
    ~CalendarPointerTest() override
    {
        window.reset();
        UiHooks() = DefaultUiHooks();
        MainWindowSlots() = MainWindowSlotTable();
        WipeAppointmentCache();
        DialogState() = DialogStateValues();
        CalendarState() = CalendarStateValues();
        RecordState() = RecordStateValues();
        QLocale::setDefault(QLocale::c());
    }

    frmCalendar& Open()
    {
        Session().UserSettings.CalView = CalendarView::Week;
        CalendarWindowLinks links;
        links.GridMenu = &gridMenu;
        links.AppointmentMenu = &boxMenu;
        window = std::make_unique<frmCalendar>(
            nullptr, [] { return kToday; }, links);
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
        grid = window->findChild<CalendarGrid*>("WeekFrame");
        return *window;
    }

    std::int32_t Store(AppointmentRecord record)
    {
        EXPECT_EQ(SaveAppointment(Session().CurrentDatabase, record, record.Start), 0);
        return record.Key;
    }
    std::int32_t Add(const QDate& day, int hour, int minute, int length, const QString& subject)
    {
        AppointmentRecord record;
        record.Owner = 1;
        record.Start = Minutes(day, hour, minute);
        record.End = record.Start + length;
        record.Subject = subject;
        return Store(record);
    }
    // A daily series from Monday to Sunday of the shown week at 9:00 for an hour.
    std::int32_t AddDailySeries()
    {
        AppointmentRecord record;
        record.Owner = 1;
        record.Start = Minutes(kMonday, 9);
        record.End = record.Start + 60;
        record.Subject = "Standup";
        RedoRule rule;
        rule.Kind = RedoKind::Daily;
        rule.EndMode = RedoEndMode::OnDate;
        rule.Second = 1;
        rule.FirstDay = RedoDayNumber(kMonday);
        rule.LastDay = RedoDayNumber(kMonday.addDays(6));
        record.RedoString = EncodeRedoString(rule);
        return Store(record);
    }

    // The days (offsets from Monday) and start times of a key's occurrences this week, through
    // the occurrence query.
    std::vector<std::pair<int, int>> Occurrences(std::int32_t key)
    {
        OccurrenceResult result =
            QueryOccurrences(Session().CurrentDatabase, kMonday, kMonday.addDays(6));
        std::vector<std::pair<int, int>> found;
        for (const Occurrence& o : result.Occurrences)
            if (o.Key == key)
                found.emplace_back(static_cast<int>(DayOfMinuteCount(o.Start) -
                                                    DayOfMinuteCount(Minutes(kMonday))),
                                   MinuteOfDay(o.Start));
        WipeOccurrences(result);
        return found;
    }
    AppointmentRecord Read(std::int32_t key)
    {
        AppointmentRecord record;
        EXPECT_EQ(LoadAppointment(Session().CurrentDatabase, key, record), AppointmentLoad::Loaded);
        return record;
    }
    Recordset Row(std::int32_t key)
    {
        return Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot, {DbValue(key)});
    }

    // --- Points of the grid, in twips: x of a day column's middle, y of a time's row.
    double ColumnX(int day, double offset = -1) const
    {
        const CalendarGeometry& g = window->Geometry();
        return g.ColumnLeft(day) + (offset < 0 ? g.DayColumnWidth / 2.0 : offset);
    }
    // The week frame's y of the middle of the row that starts at hour:minute.
    double RowY(int hour, int minute = 0) const
    {
        const CalendarGeometry& g = window->Geometry();
        const double row = (hour * 60 + minute) / 30.0;
        return row * GridTwips::RowHeight + GridTwips::RowHeight / 2.0 + g.HourFrameTop();
    }
    QPoint Pixels(double x, double y) const
    {
        return QPoint(static_cast<int>(std::lround(x * grid->PixelsPerTwipX())),
                      static_cast<int>(std::lround(y * grid->PixelsPerTwipY())));
    }
    void Send(QEvent::Type type, QPointF twips, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPoint at = Pixels(twips.x(), twips.y());
        QMouseEvent event(type, QPointF(at), QPointF(grid->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(grid, &event);
    }
    void Press(QPointF t, Qt::MouseButton button = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonPress, t, button, button);
    }
    void Move(QPointF t, Qt::MouseButtons held = Qt::LeftButton)
    {
        Send(QEvent::MouseMove, t, Qt::NoButton, held);
    }
    void Release(QPointF t, Qt::MouseButton button = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonRelease, t, button, Qt::NoButton);
    }
    void Click(QPointF t, Qt::MouseButton button = Qt::LeftButton)
    {
        Press(t, button);
        Release(t, button);
    }
    void DoubleClick(QPointF t)
    {
        Click(t);
        Send(QEvent::MouseButtonDblClick, t, Qt::LeftButton, Qt::LeftButton);
        Release(t);
    }
    void Key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    }
    QTimer* Timer(const char* name) { return window->findChild<QTimer*>(name); }

    // The box of a key on a day (offset from Monday), and a point inside it.
    int BoxIndex(std::int32_t key, int day = -1) const
    {
        const auto& boxes = window->appo();
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            const OccurrenceRow& row =
                window->Occurrences().Rows[static_cast<std::size_t>(boxes[k].Place.Row)];
            if (boxes[k].Tag == QString::number(key) &&
                (day < 0 ||
                 DayOfMinuteCount(row.Start) - DayOfMinuteCount(Minutes(kMonday)) == day))
                return static_cast<int>(k);
        }
        return -1;
    }
    QPointF InBox(int index, double dx = 100, double dy = 100) const
    {
        const BoxPlacement& p = window->appo()[static_cast<std::size_t>(index)].Place;
        return QPointF(p.Left + dx, p.Top + dy + window->Geometry().HourFrameTop());
    }

    // Answers the next modal dialog by clicking a named button (after an action on it).
    void AnswerDialogs(std::function<void(QDialog&)> act, QStringList* seen = nullptr)
    {
        MainWindowSlots().ShowModal = [act, seen](QDialog& dialog) {
            if (seen)
                *seen << dialog.objectName();
            act(dialog);
            return dialog.result();
        };
    }
    static std::function<void(QDialog&)> ClickButton(const char* name)
    {
        return [name](QDialog& dialog) {
            auto* button = dialog.findChild<QAbstractButton*>(QLatin1String(name));
            if (button)
                button->click();
            else
                dialog.reject();
        };
    }

    kvtest::CloseModalsAfter bound{10000};
    QString path;
    std::unique_ptr<frmCalendar> window;
    CalendarGrid* grid = nullptr;
    QMenu gridMenu;
    QMenu boxMenu;
    QStringList popups;
};

} // namespace

TEST_F(CalendarPointerTest, ARangeSelectionGrowsAndShrinksWithinItsDay)
{
    frmCalendar& w = Open();
    const CalendarStateValues& state = CalendarState();
    const double wednesday = ColumnX(2);
    window->findChild<QScrollBar*>("VScroll1")->setValue(0); // midnight at the top

    Press({wednesday, RowY(10)});
    EXPECT_EQ(state.SelectionStart, Minutes(kToday, 10));
    EXPECT_EQ(state.SelectionEnd, Minutes(kToday, 10, 30));
    EXPECT_TRUE(w.selArea().Visible);
    EXPECT_FALSE(w.SelectionOnAllDayStrip());

    struct Step {
        double x;
        double y;
        QTime start, end;
    };
    const Step steps[] = {
        {wednesday, RowY(11, 10), QTime(10, 0), QTime(11, 30)}, // grows down
        {wednesday, RowY(10, 30), QTime(10, 0), QTime(11, 0)},  // up into the second-to-last
        {wednesday, RowY(10, 40), QTime(10, 0), QTime(11, 0)},  // down again: no change
        {ColumnX(3), RowY(13), QTime(10, 0), QTime(11, 0)},     // another day: no change
        {wednesday, RowY(8), QTime(8, 0), QTime(11, 0)},        // grows up
        {wednesday, RowY(8, 30), QTime(8, 30), QTime(11, 0)},   // down into its second slot
        {wednesday, RowY(10, 0), QTime(8, 30), QTime(11, 0)},   // inside: unchanged
    };
    for (const Step& step : steps) {
        Move({step.x, step.y});
        EXPECT_EQ(state.SelectionStart, Minutes(kToday, step.start.hour(), step.start.minute()))
            << step.start.toString().toStdString();
        EXPECT_EQ(state.SelectionEnd, Minutes(kToday, step.end.hour(), step.end.minute()))
            << step.end.toString().toStdString();
    }
    // Down to the last row: the end stops at midnight.
    Move({wednesday, RowY(23, 30)});
    EXPECT_EQ(state.SelectionEnd, Minutes(kToday.addDays(1)));
    // The label covers the range.
    const GridRect rect =
        w.Geometry().MinutesToGridRect(state.SelectionStart, state.SelectionEnd, false);
    EXPECT_EQ(w.selArea().Top, rect.Top + 15);
    EXPECT_EQ(w.selArea().Height, rect.Height - 15);
    // Far below the visible rows the scroll timer runs, a row per tick, until its fifth tick.
    QTimer* scroll = Timer("tmrScrolldelay");
    ASSERT_TRUE(scroll->isActive());
    const int first = w.FirstVisibleRow();
    for (int tick = 0; tick < 6 && scroll->isActive(); ++tick)
        w.tmrScrolldelay_Timer();
    EXPECT_EQ(w.FirstVisibleRow(), first + 4);
    EXPECT_FALSE(scroll->isActive());
    Release({wednesday, RowY(23, 30)});
    EXPECT_FALSE(scroll->isActive());

    // A press on the time column hides the label and keeps the values.
    const std::int32_t start = state.SelectionStart;
    Press({300, RowY(12)});
    Release({300, RowY(12)});
    EXPECT_FALSE(w.selArea().Visible);
    EXPECT_EQ(state.SelectionStart, start);

    // A press on the all-day strip selects its whole day, 1440 minutes.
    Click({ColumnX(4), GridTwips::DayHeaderHeight + 60.0});
    EXPECT_EQ(state.SelectionStart, Minutes(kMonday.addDays(4)));
    EXPECT_EQ(state.SelectionEnd, Minutes(kMonday.addDays(5)));
    EXPECT_TRUE(w.selAreaD().Visible);
    EXPECT_FALSE(w.selArea().Visible);
    EXPECT_EQ(w.CurrentDate(), kMonday.addDays(4));
}

TEST_F(CalendarPointerTest, EachTargetPopsUpItsMenu)
{
    const std::int32_t key = Add(kToday, 14, 0, 60, "Dentist");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(20);
    const CalendarStateValues& state = CalendarState();

    // An empty row: the right press selects one slot, the release offers New.
    Click({ColumnX(1), RowY(11)}, Qt::RightButton);
    EXPECT_EQ(popups, QStringList{"mnuCalendarRC"});
    EXPECT_EQ(state.SelectedAppointmentKey, -1);
    EXPECT_EQ(state.SelectionStart, Minutes(kMonday.addDays(1), 11));
    EXPECT_EQ(state.SelectionEnd, Minutes(kMonday.addDays(1), 11, 30));

    // The selection label keeps the selection.
    Click({ColumnX(1), RowY(11)}, Qt::RightButton);
    EXPECT_EQ(popups.size(), 2);
    EXPECT_EQ(popups.last(), "mnuCalendarRC");
    EXPECT_EQ(state.SelectionStart, Minutes(kMonday.addDays(1), 11));

    // A box: Open and Delete, for its occurrence; the window moves to its day.
    const int box = BoxIndex(key);
    ASSERT_GE(box, 0);
    Click(InBox(box), Qt::RightButton);
    EXPECT_EQ(popups.last(), "mnuCalendarAppoRC");
    EXPECT_EQ(state.SelectedAppointmentKey, key);
    EXPECT_EQ(state.SelectionStart, Minutes(kToday, 14));
    EXPECT_EQ(state.SelectionEnd, Minutes(kToday, 15));
    EXPECT_EQ(w.CurrentDate(), kToday);

    // The all-day strip selects its day and offers nothing.
    Click({ColumnX(5), GridTwips::DayHeaderHeight + 60.0}, Qt::RightButton);
    EXPECT_EQ(popups.size(), 3);
    EXPECT_EQ(state.SelectionStart, Minutes(kMonday.addDays(5)));
}

TEST_F(CalendarPointerTest, HighlightsAndOpeningFromTheGrid)
{
    const std::int32_t a = Add(kToday, 14, 0, 60, "Dentist");
    const std::int32_t b = Add(kToday.addDays(1), 14, 0, 60, "Barber");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(20);

    // A click toggles a box; a press on another white box clears the old highlight.
    Click(InBox(BoxIndex(a)));
    EXPECT_TRUE(w.appo()[static_cast<std::size_t>(BoxIndex(a))].Highlighted);
    EXPECT_FALSE(Timer("tmrDelayBegin")->isActive());
    Click(InBox(BoxIndex(b)));
    EXPECT_FALSE(w.appo()[static_cast<std::size_t>(BoxIndex(a))].Highlighted);
    EXPECT_TRUE(w.appo()[static_cast<std::size_t>(BoxIndex(b))].Highlighted);

    // A double click on a box opens it in the editor.
    QStringList subjects;
    AnswerDialogs([&](QDialog& dialog) {
        subjects << dialog.findChild<QLineEdit*>("ctlSubject")->text();
        dialog.findChild<QAbstractButton*>("cmdOK")->click();
    });
    DoubleClick(InBox(BoxIndex(a)));
    EXPECT_EQ(subjects, QStringList{"Dentist"});
    EXPECT_EQ(CalendarState().SelectionStart, 0);

    // A double click on an empty row opens a new appointment there; OK stores it and the box
    // appears.
    AnswerDialogs([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("ctlSubject")->setText("Gym");
        dialog.findChild<QAbstractButton*>("cmdOK")->click();
    });
    DoubleClick({ColumnX(0), RowY(16)});
    bool found = false;
    for (const AppointmentBox& box : w.appo())
        if (box.Subject == "Gym") {
            found = true;
            EXPECT_EQ(Read(box.Tag.toInt()).Start, Minutes(kMonday, 16));
            EXPECT_EQ(Read(box.Tag.toInt()).End, Minutes(kMonday, 16, 30));
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(w.CurrentDate(), kMonday);

    // Enter on a selection does the same; a Cancel in the editor reads nothing.
    AnswerDialogs(ClickButton("cmdEsc"));
    Click({ColumnX(3), RowY(18)});
    const int queries = w.QueryCount();
    Key(Qt::Key_Return);
    EXPECT_EQ(w.QueryCount(), queries);
    EXPECT_EQ(CalendarState().SelectionStart, 0);
}

TEST_F(CalendarPointerTest, DeletingASingleAppointmentAsksFirst)
{
    const std::int32_t key = Add(kToday, 14, 0, 60, "Dentist");
    Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(20);

    shell.answers = {MessageAnswer::No};
    Click(InBox(BoxIndex(key)));
    Key(Qt::Key_Delete);
    ASSERT_EQ(shell.messageTexts().size(), 1);
    // The question names the appointment and its start; No, which keeps it, is the default.
    EXPECT_EQ(shell.messageTexts()[0],
              "Confirm deletion of the appointment\r\n\r\n   Dentist (6/4/08 2:00 PM)");
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::Exclamation);
    ASSERT_EQ(shell.defaultButtons.size(), 1u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    EXPECT_EQ(Occurrences(key).size(), 1u);

    shell.answers = {MessageAnswer::Yes};
    Click(InBox(BoxIndex(key)));
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Occurrences(key).empty());
    EXPECT_TRUE(Row(key).Eof());
    EXPECT_EQ(BoxIndex(key), -1);

    // With nothing chosen (a press on the grid clears the choice) Delete does nothing.
    Click({ColumnX(2), RowY(15)});
    Key(Qt::Key_Delete);
    EXPECT_EQ(shell.messageTexts().size(), 2);
}

TEST_F(CalendarPointerTest, DeletingPartOfASeriesInEachScope)
{
    SystemCalendarScope week(
        std::make_shared<FixedSystemCalendar>(2, FirstWeekOfYear::FirstFourDayWeek, "M/d/yyyy"));
    struct Case {
        const char* button;
        int chosenDay; // Monday + n
        std::vector<int> daysLeft;
        bool rowLeft;
    };
    const Case cases[] = {
        {"cmdCurrent", 2, {0, 1, 3, 4, 5, 6}, true},
        {"cmdFuture", 1, {0}, true},
        {"cmdFuture", 0, {}, false},
        {"cmdAll", 4, {}, false},
        {"cmdCancel", 3, {0, 1, 2, 3, 4, 5, 6}, true},
    };
    for (const Case& c : cases) {
        const std::int32_t key = AddDailySeries();
        const ByteString ruleBefore = Read(key).RedoString;
        const auto lastDayBefore = Row(key).Value("fR2").AsInteger();
        Open();
        window->findChild<QScrollBar*>("VScroll1")->setValue(14);
        QStringList dialogs;
        AnswerDialogs(ClickButton(c.button), &dialogs);
        // A left click chooses the occurrence Delete acts on.
        Click(InBox(BoxIndex(key, c.chosenDay)));
        Key(Qt::Key_Delete);
        EXPECT_EQ(dialogs, QStringList{"frmInputCalendarDeleteRedo"}) << c.button;
        std::vector<int> days;
        for (const auto& [day, time] : Occurrences(key)) {
            days.push_back(day);
            EXPECT_EQ(time, 9 * 60);
        }
        EXPECT_EQ(days, c.daysLeft) << c.button << " " << c.chosenDay;
        EXPECT_EQ(!Row(key).Eof(), c.rowLeft) << c.button;
        if (c.rowLeft && std::string(c.button) == "cmdCurrent") {
            EXPECT_EQ(Read(key).RedoString.size(), ruleBefore.size() + 2);
            EXPECT_EQ(Row(key).Value("fR2").AsInteger(), lastDayBefore);
        }
        if (c.rowLeft && std::string(c.button) == "cmdFuture") {
            EXPECT_EQ(Row(key).Value("fR2").AsInteger(),
                      DateToDayNum(kMonday.addDays(c.chosenDay - 1), DayColumnBaseDate));
        }
        EXPECT_FALSE(window->selArea().Visible);
        EXPECT_EQ(CalendarState().SelectedAppointmentKey, 0);
        EXPECT_TRUE(shell.messageTexts().isEmpty()) << shell.messageTexts().join("|").toStdString();
        window.reset();
        if (c.rowLeft)
            DeleteAppointment(Session().CurrentDatabase, key);
    }
}

TEST_F(CalendarPointerTest, TheSeriesQuestionAnswersByItsButtonsAndKeys)
{
    const auto ask = [&](std::function<void(QDialog&)> act) {
        AnswerDialogs(std::move(act));
        return frmInputCalendarDeleteRedo::Ask();
    };
    const auto key = [](int k) {
        return [k](QDialog& dialog) {
            dialog.show();
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &press);
        };
    };
    // Enter without moving the focus deletes nothing.
    EXPECT_EQ(ask(key(Qt::Key_Return)), DeleteScope::Cancelled);
    EXPECT_EQ(ask(key(Qt::Key_Enter)), DeleteScope::Cancelled);
    EXPECT_EQ(ask(key(Qt::Key_Escape)), DeleteScope::Cancelled);
    EXPECT_EQ(ask([](QDialog& dialog) { dialog.close(); }), DeleteScope::Cancelled);
    EXPECT_EQ(ask(ClickButton("cmdCurrent")), DeleteScope::Current);
    EXPECT_EQ(ask(ClickButton("cmdFuture")), DeleteScope::Future);
    EXPECT_EQ(ask(ClickButton("cmdCancel")), DeleteScope::Cancelled);
    frmInputCalendarDeleteRedo dialog;
    EXPECT_EQ(dialog.windowTitle(), "Delete Event");
    EXPECT_TRUE(dialog.findChild<QWidget*>("lblPrompt") != nullptr);
    EXPECT_NE(dialog.Guard(), nullptr);
}

TEST_F(CalendarPointerTest, DraggingABoxMovesItsAppointment)
{
    const std::int32_t key = Add(kToday, 10, 0, 60, "Review");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(16);
    const int box = BoxIndex(key);
    const QPointF pressAt = InBox(box, 100, 100);
    Press(pressAt);
    QTimer* delay = Timer("tmrDelayBegin");
    ASSERT_TRUE(delay->isActive());
    EXPECT_EQ(delay->interval(), 250);
    w.tmrDelayBegin_Timer();
    ASSERT_TRUE(w.Dragging());

    // To Friday, with the box's top 60 twips below the 13:00 row: it stays on that row.
    const double x = ColumnX(4, 400);
    const double y = RowY(13) - GridTwips::RowHeight / 2.0 + 60 + 100;
    Move({x, y});
    EXPECT_NEAR(w.DragOutline().y(), y - 100, 1);
    const auto ae = Row(key).Value("AE").AsInteger();
    Release({x, y});
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(Occurrences(key), (std::vector<std::pair<int, int>>{{4, 13 * 60}}));
    const AppointmentRecord moved = Read(key);
    EXPECT_EQ(moved.End - moved.Start, 60);
    Recordset row = Row(key);
    EXPECT_EQ(row.Value("fR3").AsInteger(), moved.Start / 5);
    EXPECT_EQ(row.Value("AE").AsInteger(), ae | 2);
    const ByteString ft1 = FieldCodec(key, FieldMode::DecryptBound, row.Value("ft1").AsBytes());
    EXPECT_EQ(DecodeTaggedValue(ft1).toInt(), moved.Start);
    const ByteString ft2 = FieldCodec(key, FieldMode::DecryptBound, row.Value("ft2").AsBytes());
    EXPECT_EQ(DecodeTaggedValue(ft2).toInt(), 13 * 60 / 6);
    // The window went to the new day.
    EXPECT_EQ(w.CurrentDate(), kMonday.addDays(4));

    // A top more than 135 twips below a row's start goes to the next row.
    Press(InBox(BoxIndex(key), 100, 100));
    w.tmrDelayBegin_Timer();
    const double y2 = RowY(13) - GridTwips::RowHeight / 2.0 + 200 + 100;
    Move({x, y2});
    Release({x, y2});
    EXPECT_EQ(Occurrences(key), (std::vector<std::pair<int, int>>{{4, 13 * 60 + 30}}));

    // Dropped low in the day it ends at midnight; dropped above the grid's top it starts at 0.
    window->findChild<QScrollBar*>("VScroll1")
        ->setValue(window->findChild<QScrollBar*>("VScroll1")->maximum());
    Press(InBox(BoxIndex(key), 100, 100));
    w.tmrDelayBegin_Timer();
    Move({x, RowY(23, 30)});
    Release({x, RowY(23, 30)});
    AppointmentRecord late = Read(key);
    EXPECT_EQ(late.End, Minutes(kMonday.addDays(5)));
    EXPECT_EQ(late.Start, Minutes(kMonday.addDays(4), 23));

    // Released before 250 ms it is a click, not a move.
    Press(InBox(BoxIndex(key), 100, 100));
    Release(InBox(BoxIndex(key), 100, 100));
    EXPECT_FALSE(delay->isActive());
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(Read(key).Start, late.Start);

    // With its would-be centre on the time column nothing is stored.
    const double width = w.appo()[static_cast<std::size_t>(BoxIndex(key))].Place.Width;
    Press(InBox(BoxIndex(key), width - 60, 100));
    w.tmrDelayBegin_Timer();
    Move({300, RowY(20)});
    Release({300, RowY(20)});
    EXPECT_EQ(Read(key).Start, late.Start);
}

TEST_F(CalendarPointerTest, ResizingABoxAtItsLowerEdge)
{
    const std::int32_t single = Add(kToday, 10, 0, 60, "Review");
    const std::int32_t series = AddDailySeries();
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(16);

    const auto resize = [&](std::int32_t key, int day, int rows) {
        const int box = BoxIndex(key, day);
        Click(InBox(box)); // highlighted
        const double height = w.appo()[static_cast<std::size_t>(box)].Place.Height;
        Move(InBox(box, 100, height - 60), Qt::NoButton);
        EXPECT_EQ(w.appo()[static_cast<std::size_t>(box)].MousePointer, BoxPointer::SizeNorthSouth);
        Press(InBox(box, 100, height - 60));
        EXPECT_FALSE(Timer("tmrDelayBegin")->isActive());
        double y = height - 60;
        for (int i = 0; i < std::abs(rows); ++i) {
            y += rows > 0 ? GridTwips::RowHeight : -GridTwips::RowHeight;
            Move(InBox(box, 100, y));
        }
        Release(InBox(box, 100, y));
    };

    // Two rows longer: the end only; the start columns stay.
    const ByteString ft1 = Row(single).Value("ft1").AsBytes();
    resize(single, 2, 2);
    EXPECT_EQ(Read(single).Start, Minutes(kToday, 10));
    EXPECT_EQ(Read(single).End, Minutes(kToday, 12));
    EXPECT_EQ(Row(single).Value("ft1").AsBytes(), ft1);

    // One occurrence of a series shrunk by a row: every occurrence keeps its day and lasts 30
    // minutes.
    resize(series, 3, -1);
    const AppointmentRecord record = Read(series);
    EXPECT_EQ(record.End - record.Start, 30);
    EXPECT_EQ(Occurrences(series).size(), 7u);
    // A box never shrinks below one row.
    resize(series, 3, -3);
    EXPECT_EQ(Read(series).End - Read(series).Start, 30);
}

TEST_F(CalendarPointerTest, AChangeThatFailsIsReportedAndLeavesTheRow)
{
    const std::int32_t key = Add(kToday, 10, 0, 60, "Review");
    const std::int32_t other = Add(kToday, 15, 0, 60, "Other");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(16);
    const auto columns = [&](std::int32_t k) {
        Recordset row = Row(k);
        return std::make_tuple(row.Value("fEtx").AsBytes(), row.Value("ft1").AsBytes(),
                               row.Value("fR3").AsInteger(), row.Value("AE").AsInteger());
    };

    // A refused statement.
    const auto before = columns(key);
    kvtest::RawSql(path, "CREATE TRIGGER refuse BEFORE UPDATE ON tt "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Press(InBox(BoxIndex(key)));
    w.tmrDelayBegin_Timer();
    Move({ColumnX(3, 400), RowY(12)});
    Release({ColumnX(3, 400), RowY(12)});
    ASSERT_EQ(shell.messageTexts().size(), 1);
    EXPECT_TRUE(shell.messageTexts()[0].contains("refused"));
    EXPECT_EQ(columns(key), before);
    EXPECT_EQ(Occurrences(key), (std::vector<std::pair<int, int>>{{2, 10 * 60}}));
    kvtest::RawSql(path, "DROP TRIGGER refuse;");

    // A payload that no longer opens for its key (changed in the file after the window drew
    // it): the box is not moved, and the user is told.
    const std::int32_t series = AddDailySeries();
    RecordState().DataChanged = true;
    w.RequeryForm();
    window->findChild<QScrollBar*>("VScroll1")->setValue(16);
    for (const std::int32_t k : {key, series})
        Session().CurrentDatabase.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                                          {Row(other).Value("fEtx"), DbValue(k)});
    const auto damaged = columns(key);
    Press(InBox(BoxIndex(key)));
    w.tmrDelayBegin_Timer();
    Move({ColumnX(3, 400), RowY(12)});
    Release({ColumnX(3, 400), RowY(12)});
    ASSERT_EQ(shell.messageTexts().size(), 2);
    EXPECT_EQ(shell.messageTexts()[1], GetMessageText(UnstorableAppointmentMessage));
    EXPECT_EQ(columns(key), damaged);

    // Deleting one occurrence of such a series likewise.
    const auto seriesBefore = columns(series);
    AnswerDialogs(ClickButton("cmdCurrent"));
    EXPECT_FALSE(w.DeleteAppointmentAt(series, Minutes(kToday, 9)));
    ASSERT_EQ(shell.messageTexts().size(), 3);
    EXPECT_EQ(shell.messageTexts()[2], GetMessageText(UnstorableAppointmentMessage));
    EXPECT_EQ(columns(series), seriesBefore);
}

TEST_F(CalendarPointerTest, BoxesStayInTheirKindAndSeriesKeepTheirDays)
{
    AppointmentRecord holiday;
    holiday.Owner = 1;
    holiday.Start = Minutes(kMonday.addDays(1));
    holiday.End = holiday.Start + 1440;
    holiday.AllDay = 1;
    holiday.Subject = "Holiday";
    const std::int32_t allDay = Store(holiday);
    const std::int32_t timed = Add(kToday, 10, 0, 60, "Review");
    const std::int32_t series = AddDailySeries();
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(12);
    const double strip = GridTwips::DayHeaderHeight + 60.0;

    // An all-day box moves to another day of the strip and ends a day later.
    const auto& days = w.appoD();
    ASSERT_EQ(days.size(), 1u);
    const QPointF onHoliday(days[0].Place.Left + 100, strip);
    Press(onHoliday);
    w.tmrDelayBegin_Timer();
    Move({ColumnX(3, 100), strip});
    Release({ColumnX(3, 100), strip});
    AppointmentRecord read = Read(allDay);
    EXPECT_EQ(read.Start, Minutes(kMonday.addDays(3)));
    EXPECT_EQ(read.End, Minutes(kMonday.addDays(4)));

    // An all-day box dropped on the hour grid, and a timed one dropped on the strip, stay.
    Press({w.appoD()[0].Place.Left + 100, strip});
    w.tmrDelayBegin_Timer();
    Move({ColumnX(5), RowY(12)});
    Release({ColumnX(5), RowY(12)});
    EXPECT_EQ(Read(allDay).Start, Minutes(kMonday.addDays(3)));
    Press(InBox(BoxIndex(timed)));
    w.tmrDelayBegin_Timer();
    Move({ColumnX(5), strip});
    Release({ColumnX(5), strip});
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(Read(timed).Start, Minutes(kToday, 10));

    // A series' box leaving its column is dropped at once where the pointer is: every
    // occurrence takes the new time, none changes its day.
    Press(InBox(BoxIndex(series, 1), 100, 100));
    w.tmrDelayBegin_Timer();
    const double y = RowY(11) - GridTwips::RowHeight / 2.0 + 100;
    Move({ColumnX(1), y});
    EXPECT_TRUE(w.Dragging());
    Move({ColumnX(2), y});
    EXPECT_FALSE(w.Dragging());
    const std::vector<std::pair<int, int>> occurrences = Occurrences(series);
    ASSERT_EQ(occurrences.size(), 7u);
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(occurrences[static_cast<std::size_t>(day)], (std::pair<int, int>{day, 11 * 60}));
    EXPECT_EQ(Read(series).End - Read(series).Start, 60);
}

TEST_F(CalendarPointerTest, ADraggedBoxScrollsTheGridNearItsEdges)
{
    const std::int32_t key = Add(kToday, 10, 0, 60, "Review");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(0);
    Press(InBox(BoxIndex(key), 100, 100));
    w.tmrDelayBegin_Timer();
    const int bottomRow = w.Geometry().VisibleRows; // the first row below the visible ones
    QTimer* scroll = Timer("tmrScrolldelay");
    Move({ColumnX(2), RowY(10)});
    EXPECT_FALSE(scroll->isActive());
    Move({ColumnX(2), RowY(bottomRow / 2)});
    EXPECT_TRUE(scroll->isActive());
    // Every drag-over starts the count again; the fifth tick without one stops the timer.
    w.tmrScrolldelay_Timer();
    w.tmrScrolldelay_Timer();
    Move({ColumnX(2), RowY(bottomRow / 2, 10)});
    EXPECT_EQ(w.ScrollTickCount(), 0);
    for (int tick = 0; tick < 5; ++tick)
        w.tmrScrolldelay_Timer();
    EXPECT_FALSE(scroll->isActive());
    EXPECT_EQ(w.FirstVisibleRow(), 6);
    Release({ColumnX(2), RowY(bottomRow / 2, 10)});
    EXPECT_FALSE(scroll->isActive());
}

TEST_F(CalendarPointerTest, ADroppedTaskBecomesAnAppointmentWhereItLands)
{
    Session().CurrentUser.Number = 1;
    const std::int32_t busy = Add(kToday, 14, 0, 60, "Busy");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(12);
    const auto keysOf = [&](const QString& subject) {
        std::vector<std::int32_t> keys;
        OccurrenceResult result =
            QueryOccurrences(Session().CurrentDatabase, kMonday.addDays(-7), kMonday.addDays(13));
        for (const Occurrence& o : result.Occurrences)
            if (result.RecordOf(o).Subject == subject)
                keys.push_back(o.Key);
        WipeOccurrences(result);
        return keys;
    };

    // On the grid: one slot at the row under the pointer, not private, no alarm, single.
    ASSERT_TRUE(w.DropItem("Call the bank", ColumnX(1), RowY(10, 10)));
    std::vector<std::int32_t> keys = keysOf("Call the bank");
    ASSERT_EQ(keys.size(), 1u);
    AppointmentRecord record = Read(keys[0]);
    EXPECT_EQ(record.Start, Minutes(kMonday.addDays(1), 10));
    EXPECT_EQ(record.End, Minutes(kMonday.addDays(1), 10, 30));
    EXPECT_FALSE(record.Private);
    EXPECT_FALSE(record.HasAlarm());
    EXPECT_EQ(record.Owner, 1);
    EXPECT_LT(Row(keys[0]).Value("fSub").AsInteger(), 148);
    EXPECT_EQ(w.CurrentDate(), kMonday.addDays(1));
    EXPECT_GE(BoxIndex(keys[0]), 0);

    // On the strip: an all-day event on that day.
    ASSERT_TRUE(w.DropItem("Anna Berg", ColumnX(4), GridTwips::DayHeaderHeight + 60.0));
    keys = keysOf("Anna Berg");
    ASSERT_EQ(keys.size(), 1u);
    record = Read(keys[0]);
    EXPECT_EQ(record.Start, Minutes(kMonday.addDays(4)));
    EXPECT_EQ(record.End, Minutes(kMonday.addDays(5)));
    EXPECT_TRUE(record.IsAllDay());

    // On a box, on the time column or on a header: nothing.
    EXPECT_FALSE(w.DropItem("Nothing", InBox(BoxIndex(busy)).x(), InBox(BoxIndex(busy)).y()));
    EXPECT_FALSE(w.DropItem("Nothing", 300, RowY(10)));
    EXPECT_FALSE(w.DropItem("Nothing", ColumnX(2), 100));
    EXPECT_TRUE(keysOf("Nothing").empty());
}

TEST_F(CalendarPointerTest, HeadersAndTheStripChooseADay)
{
    frmCalendar& w = Open();
    // A header's release makes its day the current one without reading.
    const int queries = w.QueryCount();
    Click({ColumnX(5), 200});
    EXPECT_EQ(w.CurrentDate(), kMonday.addDays(5));
    EXPECT_EQ(w.calDate()->selectedDate(), kMonday.addDays(5));
    EXPECT_EQ(w.QueryCount(), queries);

    // A double click on the strip opens a new all-day event on its day.
    QList<bool> allDayBoxes;
    AnswerDialogs([&](QDialog& dialog) {
        allDayBoxes << dialog.findChild<QAbstractButton*>("ctlAllday")->isChecked();
        dialog.findChild<QLineEdit*>("ctlSubject")->setText("Trip");
        dialog.findChild<QAbstractButton*>("cmdOK")->click();
    });
    DoubleClick({ColumnX(3), GridTwips::DayHeaderHeight + 60.0});
    ASSERT_EQ(allDayBoxes, QList<bool>{true});
    ASSERT_EQ(w.appoD().size(), 1u);
    const AppointmentRecord trip = Read(w.appoD()[0].Tag.toInt());
    EXPECT_EQ(trip.Start, Minutes(kMonday.addDays(3)));
    EXPECT_TRUE(trip.IsAllDay());
    EXPECT_FALSE(w.selAreaD().Visible);
    EXPECT_EQ(CalendarState().SelectionStart, 0);
}

// The lower edge of a box resizes it without the click that highlights it first; a press
// higher up still moves it.
TEST_F(CalendarPointerTest, TheLowerEdgeOfAnyBoxResizesIt)
{
    const std::int32_t key = Add(kToday, 10, 0, 60, "Review");
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(16);
    const int box = BoxIndex(key);
    const auto& shown = w.appo()[static_cast<std::size_t>(box)];
    ASSERT_FALSE(shown.Highlighted);
    const double height = shown.Place.Height;

    Move(InBox(box, 100, height / 2), Qt::NoButton);
    EXPECT_EQ(shown.MousePointer, BoxPointer::Arrow);
    Move(InBox(box, 100, height - 60), Qt::NoButton);
    EXPECT_EQ(shown.MousePointer, BoxPointer::SizeNorthSouth);
    Press(InBox(box, 100, height - 60));
    EXPECT_FALSE(Timer("tmrDelayBegin")->isActive()); // no move is on its way
    Move(InBox(box, 100, height - 60 + GridTwips::RowHeight));
    Move(InBox(box, 100, height - 60 + 2 * GridTwips::RowHeight));
    Release(InBox(box, 100, height - 60 + 2 * GridTwips::RowHeight));
    EXPECT_EQ(Read(key).Start, Minutes(kToday, 10));
    EXPECT_EQ(Read(key).End, Minutes(kToday, 12)); // two rows longer
    EXPECT_TRUE(shell.messageTexts().isEmpty());

    // Higher up, the press of a box that is not highlighted begins its move.
    const int again = BoxIndex(key);
    Press(InBox(again, 100, 60));
    EXPECT_TRUE(Timer("tmrDelayBegin")->isActive());
    Release(InBox(again, 100, 60));
}

// A drag the calendar cannot carry out as its outline showed tells why on the status line;
// one it carries out says nothing.
TEST_F(CalendarPointerTest, ADragThatCannotDoWhatItShowsSaysWhy)
{
    QStringList status;
    MainWindowServices().StatusComment = [&](const QString& text) {
        if (!text.isEmpty()) // a busy pointer's end clears the line
            status << text;
    };
    AppointmentRecord holiday;
    holiday.Owner = 1;
    holiday.Start = Minutes(kMonday.addDays(1));
    holiday.End = holiday.Start + 1440;
    holiday.AllDay = 1;
    holiday.Subject = "Holiday";
    Store(holiday);
    const std::int32_t timed = Add(kToday, 14, 0, 60, "Review");
    const std::int32_t series = AddDailySeries();
    frmCalendar& w = Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(12);
    const double strip = GridTwips::DayHeaderHeight + 60.0;

    // The series' box within its own day: a new time for all, nothing to explain.
    Press(InBox(BoxIndex(series, 1), 100, 100));
    w.tmrDelayBegin_Timer();
    const double y = RowY(11) - GridTwips::RowHeight / 2.0 + 100;
    Move({ColumnX(1), y});
    Release({ColumnX(1), y});
    EXPECT_TRUE(status.isEmpty()) << status.join("|").toStdString();
    ASSERT_EQ(Occurrences(series).size(), 7u);

    // Out to another day: the occurrences keep their days, and the user is told so.
    Press(InBox(BoxIndex(series, 1), 100, 100));
    w.tmrDelayBegin_Timer();
    Move({ColumnX(1), y});
    Move({ColumnX(2), y});
    EXPECT_FALSE(w.Dragging());
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].contains("keeps its days")) << status[0].toStdString();
    const std::vector<std::pair<int, int>> occurrences = Occurrences(series);
    ASSERT_EQ(occurrences.size(), 7u);
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(occurrences[static_cast<std::size_t>(day)].first, day);

    // A timed box let go on the all-day strip, an all-day box on the hour grid.
    Press(InBox(BoxIndex(timed)));
    w.tmrDelayBegin_Timer();
    Move({ColumnX(5), strip});
    Release({ColumnX(5), strip});
    ASSERT_EQ(status.size(), 2);
    EXPECT_TRUE(status[1].contains("all-day")) << status[1].toStdString();
    EXPECT_EQ(Read(timed).Start, Minutes(kToday, 14));
    Press({w.appoD()[0].Place.Left + 100, strip});
    w.tmrDelayBegin_Timer();
    Move({ColumnX(5), RowY(12)});
    Release({ColumnX(5), RowY(12)});
    ASSERT_EQ(status.size(), 3);
    EXPECT_TRUE(status[2].contains("all-day")) << status[2].toStdString();

    // An all-day series likewise keeps its days.
    AppointmentRecord trip;
    trip.Owner = 1;
    trip.Start = Minutes(kMonday);
    trip.End = trip.Start + 1440;
    trip.AllDay = 1;
    trip.Subject = "Trip";
    trip.RedoString = Read(series).RedoString;
    const std::int32_t allDaySeries = Store(trip);
    RecordState().DataChanged = true;
    w.RequeryForm();
    const AppointmentBox* tuesday = nullptr;
    for (const AppointmentBox& box : w.appoD()) {
        const OccurrenceRow& row = w.Occurrences().Rows[static_cast<std::size_t>(box.Place.Row)];
        if (box.Tag == QString::number(allDaySeries) &&
            DayOfMinuteCount(row.Start) == DayOfMinuteCount(Minutes(kMonday.addDays(1))))
            tuesday = &box;
    }
    ASSERT_NE(tuesday, nullptr);
    Press({tuesday->Place.Left + 100, tuesday->Place.Top + 60});
    w.tmrDelayBegin_Timer();
    Move({ColumnX(4, 100), strip});
    Release({ColumnX(4, 100), strip});
    ASSERT_EQ(status.size(), 4);
    EXPECT_TRUE(status[3].contains("keeps its days")) << status[3].toStdString();
    std::vector<int> days;
    for (const auto& [day, time] : Occurrences(allDaySeries))
        days.push_back(day);
    EXPECT_EQ(days, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    MainWindowServices().StatusComment = nullptr;
}

// The question before part of a series goes names the appointment and the occurrence's day.
TEST_F(CalendarPointerTest, TheSeriesQuestionNamesTheAppointmentAndItsDay)
{
    const std::int32_t key = AddDailySeries();
    Open();
    window->findChild<QScrollBar*>("VScroll1")->setValue(14);
    QString named;
    AnswerDialogs([&](QDialog& dialog) {
        if (auto* label = dialog.findChild<QLabel*>("lblAppointment"); label && !label->isHidden())
            named = label->text();
        dialog.reject();
    });
    Click(InBox(BoxIndex(key, 3)));
    Key(Qt::Key_Delete);
    EXPECT_EQ(named, "\u201CStandup\u201D on Thursday, June 5, 2008");
    EXPECT_EQ(Occurrences(key).size(), 7u);

    // A subject too long for the line is cut; the day stays whole.
    const QFontMetrics metrics(QFont(), nullptr);
    const QString longName =
        OccurrenceName(QString(200, QLatin1Char('x')), QDate(2008, 6, 5), metrics, 300);
    EXPECT_TRUE(longName.endsWith("\u201D on Thursday, June 5, 2008")) << longName.toStdString();
    EXPECT_TRUE(longName.contains("\u2026"));
    EXPECT_EQ(OccurrenceName("", QDate(2008, 6, 5), metrics, 300), "Thursday, June 5, 2008");
}

// Shown, the line names an ordinary subject whole, in the languages whose long dates are long
// too (it was cut to "Standup…"): the dialog widens for it, up to half as wide again; a subject
// longer than that is cut short and the dialog stays that wide.
TEST(SeriesQuestion, NamesAnOrdinarySubjectWhole)
{
    const QDate day(2026, 12, 17);
    const QLocale before;
    for (const char* name : {"de_DE", "en_US", "es_ES", "pt_PT", "ja_JP"}) {
        const QLocale locale{QString::fromLatin1(name)};
        QLocale::setDefault(locale);
        frmInputCalendarDeleteRedo dialog(nullptr, QStringLiteral("Standup meeting"), day);
        dialog.show();
        QCoreApplication::processEvents();
        auto* line = dialog.findChild<QLabel*>(QStringLiteral("lblAppointment"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QStringLiteral("\u201CStandup meeting\u201D on ") +
                                    locale.toString(day, QLocale::LongFormat))
            << name;
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << name;
        const int designed = dialog.width();
        dialog.reject();

        frmInputCalendarDeleteRedo longer(nullptr, QString(120, QLatin1Char('x')), day);
        longer.show();
        QCoreApplication::processEvents();
        line = longer.findChild<QLabel*>(QStringLiteral("lblAppointment"));
        EXPECT_TRUE(line->text().contains(QChar(0x2026))) << name;
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << name;
        EXPECT_GE(longer.width(), designed);
        EXPECT_LE(longer.width(), TwipsToPixelsX(4920 + 4440 / 2, &longer) + 1) << name;
        longer.reject();
    }
    QLocale::setDefault(before);
}
