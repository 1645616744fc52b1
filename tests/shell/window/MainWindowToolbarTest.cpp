// The main toolbar, the status bar, the timers and the Edit commands of the main window.
#include "shell/services/FormHelpers.h"
#include "shell/services/ShellIcons.h"
#include "shell/window/MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

using namespace kv;

namespace {

using MainWindowToolbarTest = kvtest::MainWindowFixture;

// One tick of a running timer, without waiting for it.
void Fire(QTimer* timer)
{
    // A failed ASSERT leaves only this helper, not the calling test. The timer has to be active
    // because a stopped one has no valid id to build the event from.
    ASSERT_TRUE(timer->isActive());
    // QTimer emits timeout() when it receives an event with its own id, and a single-shot timer
    // also stops itself at that point, just as on a real tick.
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
}

// The number n is the position on the toolbar counted from 1, separators included. The image is
// likewise counted from 1 in the list of ToolbarImageKeys(), and the key serves as both object
// name and data of the action.
struct ButtonSpec {
    int n;
    const char* key;
    const char* caption;
    const char* toolTip;
    int image;
};

// The missing numbers 2, 4, 6 and 11 are the separators. The images are those shown at load, with
// no view pressed and no pointer over a button.
const ButtonSpec kButtons[] = {
    {1, "Reset", "", "Exit", 1},
    {3, "Lock", "", "Hide Private Records", 2},
    {5, "Find", "", "Find", 3},
    {7, "itCalDay", "Day", "Day", 4},
    {8, "itCalWork", "Workdays", "Workdays", 5},
    {9, "itCalWeek", "Week", "Week", 6},
    {10, "itCalMonth", "Month", "Month", 7},
    {12, "itCalNewApp", "", "New Appointment", 16},
    {13, "itCalNewAllday", "", "New Allday Event", 17},
};

TEST_F(MainWindowToolbarTest, ThirteenButtonsWithSeparatorsInPlace)
{
    Load();
    auto* toolbar = Control<QToolBar>("Toolbar1");
    ASSERT_NE(toolbar, nullptr);
    // The count is asserted because the loops below reach for buttons by number, up to 13.
    ASSERT_EQ(toolbar->actions().size(), 13);
    for (int n : {2, 4, 6, 11})
        EXPECT_TRUE(window->ToolbarButton(n)->isSeparator()) << n;
    for (const ButtonSpec& spec : kButtons) {
        QAction* button = window->ToolbarButton(spec.n);
        EXPECT_FALSE(button->isSeparator()) << spec.n;
        EXPECT_EQ(button->objectName(), QLatin1String(spec.key));
        EXPECT_EQ(button->data().toString(), QLatin1String(spec.key));
        EXPECT_EQ(button->text(), QLatin1String(spec.caption)) << spec.key;
        EXPECT_EQ(button->toolTip(), QLatin1String(spec.toolTip)) << spec.key;
        EXPECT_EQ(window->ToolbarImageNumber(spec.n), spec.image) << spec.key;
        EXPECT_FALSE(button->icon().isNull()) << spec.key;
        // The calendar window shows its buttons; until then only Exit, Lock and Find show.
        EXPECT_EQ(button->isVisible(), spec.n < 7) << spec.key;
    }
    // The buttons use images 1 to 7, 16 and 17 at load. The ones between include the hover and
    // pressed pictures of the view buttons, such as 10, 12 and 15 in the tests below.
    EXPECT_EQ(ToolbarImageKeys().size(), 17);
    EXPECT_EQ(ToolbarImageKeys().front(), QStringLiteral("kiExit"));
    EXPECT_EQ(ToolbarImageKeys().back(), QStringLiteral("kiNewAllday"));
    for (int image = 1; image <= 17; ++image)
        EXPECT_FALSE(ToolbarImage(image).isNull()) << image;
}

TEST_F(MainWindowToolbarTest, EveryButtonReachesItsOperation)
{
    Load();
    // Both routes out of the toolbar, the operations table and the window's signals, record into
    // this one list, so a button that used the wrong route or both would be noticed.
    std::vector<std::pair<QString, QVariant>> calls;
    for (const char* operation :
         {"TerminateProgram", "frmMDI.mnuViewShowPrivate_Click", "frmFind"}) {
        MainWindowSlots().Operations[QLatin1String(operation)] =
            [&calls, operation](const QVariant& argument) {
                calls.emplace_back(QLatin1String(operation), argument);
            };
    }
    // The calendar's buttons go to the calendar's module as signals.
    QObject::connect(window.get(), &frmMDI::calendarViewChosen, [&calls](int view) {
        calls.emplace_back(QStringLiteral("frmCalendar.calView_Click"), view);
    });
    QObject::connect(window.get(), &frmMDI::newAppointmentRequested, [&calls] {
        calls.emplace_back(QStringLiteral("frmCalendar.mnuNewAppointment"), QVariant());
    });
    QObject::connect(window.get(), &frmMDI::newAlldayEventRequested, [&calls] {
        calls.emplace_back(QStringLiteral("frmCalendar.mnuNewAlldayEvent"), QVariant());
    });
    // Triggering a disabled action does nothing, so the window is first brought to a state in
    // which all nine buttons work.
    window->SetDatabaseUiEnabled(true);
    Session().ShowPrivate = true;
    window->mnuViewShowPrivate_Switch();
    window->SetCalendarButtonsVisible(true);
    // The view buttons pass their view number, which is the button number less 7: button 10 gives
    // view 3. The empty braces are an invalid QVariant, meaning no argument.
    const std::tuple<int, const char*, QVariant> expected[] = {
        {1, "TerminateProgram", {}},
        {3, "frmMDI.mnuViewShowPrivate_Click", {}},
        {5, "frmFind", {}},
        {7, "frmCalendar.calView_Click", 0},
        {8, "frmCalendar.calView_Click", 1},
        {9, "frmCalendar.calView_Click", 2},
        {10, "frmCalendar.calView_Click", 3},
        {12, "frmCalendar.mnuNewAppointment", {}},
        {13, "frmCalendar.mnuNewAlldayEvent", {}},
    };
    for (const auto& [n, operation, argument] : expected) {
        calls.clear();
        window->ToolbarButton(n)->trigger();
        // Exactly one call is allowed, and the ASSERT also keeps front() from being used on an
        // empty list.
        ASSERT_EQ(calls.size(), 1u) << n;
        EXPECT_EQ(calls.front().first, QLatin1String(operation)) << n;
        EXPECT_EQ(calls.front().second, argument) << n;
    }
    // Button 10 was the last view button pressed, and the two buttons for new entries after it
    // leave the view as it was.
    EXPECT_EQ(ShellState().CurrentView, 3);
}

TEST_F(MainWindowToolbarTest, ViewButtonsShowTheViewInYellowAndGreyItsMenuEntry)
{
    Load();
    window->SetCalendarButtonsVisible(true);
    // The view is chosen from the menu here and by the toolbar button further down; both must
    // update button, picture and menu entry alike.
    Control("mnuCalendarView_0")->trigger();
    EXPECT_TRUE(window->ToolbarButton(7)->isChecked());
    EXPECT_EQ(ShellState().CurrentView, 0);
    // The pressed picture of Day is 12 in place of 4, while the other three keep their resting
    // pictures.
    EXPECT_EQ(window->ToolbarImageNumber(7), 12);
    EXPECT_EQ(window->ToolbarImageNumber(8), 5);
    EXPECT_EQ(window->ToolbarImageNumber(9), 6);
    EXPECT_EQ(window->ToolbarImageNumber(10), 7);
    // The entry of the current view is disabled, and the others stay open for choosing.
    EXPECT_FALSE(Control("mnuCalendarView_0")->isEnabled());
    for (const char* name : {"mnuCalendarView_1", "mnuCalendarView_2", "mnuCalendarView_3"})
        EXPECT_TRUE(Control(QLatin1String(name))->isEnabled()) << name;

    window->ToolbarButton(10)->trigger();
    EXPECT_TRUE(window->ToolbarButton(10)->isChecked());
    EXPECT_FALSE(window->ToolbarButton(7)->isChecked()); // one pressed at a time
    EXPECT_EQ(window->ToolbarImageNumber(7), 4);
    EXPECT_EQ(window->ToolbarImageNumber(10), 15);
    EXPECT_TRUE(Control("mnuCalendarView_0")->isEnabled());
    EXPECT_FALSE(Control("mnuCalendarView_3")->isEnabled());

    // Hiding takes in the separators 6 and 11 as well as the buttons, and it releases the pressed
    // view button.
    window->SetCalendarButtonsVisible(false);
    for (int n = 6; n <= 13; ++n)
        EXPECT_FALSE(window->ToolbarButton(n)->isVisible()) << n;
    EXPECT_FALSE(window->ToolbarButton(10)->isChecked());
}

TEST_F(MainWindowToolbarTest, HoverShowsRedOnTheViewButtonUnderThePointer)
{
    Load();
    window->SetCalendarButtonsVisible(true);
    // The buttons get their real places only when the window is shown and the pending events have
    // run; before that the rectangles read below would be of no use.
    window->show();
    QApplication::processEvents();
    auto* toolbar = Control<QToolBar>("Toolbar1");
    window->mnuCalendarView_Click(0); // Day pressed
    const QRect week = toolbar->widgetForAction(window->ToolbarButton(9))->geometry();
    const QRect day = toolbar->widgetForAction(window->ToolbarButton(7))->geometry();
    ASSERT_TRUE(week.isValid());

    window->Toolbar1_MouseMove(week.center());
    EXPECT_EQ(window->ToolbarImageNumber(9), 10);
    EXPECT_EQ(window->ToolbarImageNumber(8), 5);
    EXPECT_EQ(window->ToolbarImageNumber(7), 12); // the pressed button keeps its picture
    // Both edges count as inside.
    window->Toolbar1_MouseMove(QPoint(week.left() + week.width(), week.top()));
    // QRect::right() is left + width - 1, so the point tried lies one pixel beyond it and must
    // still count as inside.
    EXPECT_EQ(window->ToolbarImageNumber(9), 10);
    // Moving on to Day does two things: Week falls back from 10 to its resting 6, and Day, being
    // pressed, stays at 12 rather than turning red.
    window->Toolbar1_MouseMove(day.center());
    EXPECT_EQ(window->ToolbarImageNumber(7), 12);
    EXPECT_EQ(window->ToolbarImageNumber(9), 6);
    // Below the view buttons, elsewhere on the toolbar: all back to blue.
    window->Toolbar1_MouseMove(week.center());
    // QRect::bottom() is top + height - 1, and the edge after it still counts as inside, so 2 is
    // the smallest step that leaves the button.
    window->Toolbar1_MouseMove(QPoint(week.center().x(), week.bottom() + 2));
    EXPECT_EQ(window->ToolbarImageNumber(9), 6);

    // A real pointer move over the button reaches the same handler.
    QMouseEvent move(QEvent::MouseMove, QPointF(week.width() / 2.0, week.height() / 2.0), QPointF(),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The event goes to the button's own widget with a position measured from that widget's
    // corner, whereas Toolbar1_MouseMove takes toolbar positions. The picture was 6 before, so the
    // change to 10 shows that the move arrived and was converted.
    QApplication::sendEvent(toolbar->widgetForAction(window->ToolbarButton(9)), &move);
    EXPECT_EQ(window->ToolbarImageNumber(9), 10);

    // Hidden view buttons ignore the pointer.
    window->SetCalendarButtonsVisible(false);
    // Had this move been handled, Week would have gone back to 6. It keeps the 10 from the last
    // hover, which also shows that hiding the buttons does not itself reset a hover picture.
    window->Toolbar1_MouseMove(day.center());
    EXPECT_EQ(window->ToolbarImageNumber(9), 10);
}

TEST_F(MainWindowToolbarTest, StatusBarPanelsAndComment)
{
    Load();
    auto* bar = Control<QStatusBar>("staBar1");
    ASSERT_NE(bar, nullptr);
    for (const char* name : {"kComment", "kDate", "kTime", "kNumLock", "autoshutoff"})
        EXPECT_NE(bar->findChild<QLabel*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(Control<QLabel>("autoshutoff")->toolTip(),
              QStringLiteral("Idle Countdown to Shutdown"));
    // Date and time must be filled in by the load itself, since no timer tick has been sent yet.
    EXPECT_FALSE(Control<QLabel>("kDate")->text().isEmpty());
    EXPECT_FALSE(Control<QLabel>("kTime")->text().isEmpty());

    SetStatusComment(QStringLiteral("Stand By"));
    EXPECT_EQ(Control<QLabel>("kComment")->text(), QStringLiteral("Stand By"));
    window->SetIdleCountdownText(QStringLiteral("Idle Countdown:  05:00"));
    EXPECT_EQ(Control<QLabel>("autoshutoff")->text(), QStringLiteral("Idle Countdown:  05:00"));

    // SetStatusComment is a free function that finds the window on its own, so it has to cope with
    // a window that has been destroyed.
    window.reset();
    SetStatusComment(QStringLiteral("no window")); // nothing left to write to
}

TEST_F(MainWindowToolbarTest, TimersAsDesigned)
{
    Load();
    // Each entry gives the name, the interval in milliseconds and whether the timer runs right
    // after the load.
    const std::tuple<const char*, int, bool> timers[] = {
        {"timerClipboard", 30000, true},
        {"timerPW", 1200, false},
        {"timerTimeout", 1000, true},
        {"timerSplash", 1300, false},
    };
    for (const auto& [name, interval, active] : timers) {
        auto* timer = Control<QTimer>(QLatin1String(name));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), interval) << name;
        EXPECT_EQ(timer->isActive(), active) << name;
    }
    // One clipboard timer: the guard's.
    EXPECT_EQ(window->findChildren<QTimer*>(QStringLiteral("timerClipboard")).size(), 1);
    int ticks = 0;
    // The slot is filled after the load and still gets the tick, so it must be looked up at each
    // tick and not copied at start-up.
    MainWindowSlots().timerTimeout_Timer = [&] { ++ticks; };
    Fire(Control<QTimer>("timerTimeout"));
    EXPECT_EQ(ticks, 1);
    auto* timerPW = Control<QTimer>("timerPW");
    // This timer is idle until started and must stop after a single tick.
    timerPW->start();
    Fire(timerPW);
    EXPECT_FALSE(timerPW->isActive());
}

// The Edit commands on a text box of the section shown, through the clipboard guard.
class EditCommandTest : public kvtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        QApplication::clipboard()->clear();
        RegisterSection(17, QStringLiteral("frmBudget"));
        Load();
        SelectSection(17);
        box = window->CurrentSectionWindow()->findChild<QLineEdit*>(QStringLiteral("txtField"));
        box->setText(QStringLiteral("abcdef"));
        // Two characters from position 2 of "abcdef" are selected, so "cd" is the text the tests
        // below expect.
        box->setSelection(2, 2);
        // The Edit commands act on the box that has the focus, so without this they would have no
        // target.
        box->setFocus();
        timer = Control<QTimer>("timerClipboard");
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        // The clipboard is shared by all tests of the process. It is cleared after the window is
        // gone, so nothing is left for the next test.
        QApplication::clipboard()->clear();
    }

    static QString Board() { return QApplication::clipboard()->text(); }

    QLineEdit* box = nullptr;
    QTimer* timer = nullptr;
};

TEST_F(EditCommandTest, CopyPutsTheSelectionAndArmsTheWipe)
{
    // The timer already runs after the load; only by stopping it first does the later check prove
    // that Copy started it.
    timer->stop();
    Control("mnuEditCopy")->trigger();
    EXPECT_EQ(Board(), QStringLiteral("cd"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(box->text(), QStringLiteral("abcdef"));
    Fire(timer);
    EXPECT_TRUE(Board().isEmpty());
    EXPECT_FALSE(timer->isActive());
}

TEST_F(EditCommandTest, CutLeavesTheRestInTheBox)
{
    window->mnuEditCut_Click();
    EXPECT_EQ(Board(), QStringLiteral("cd"));
    EXPECT_EQ(box->text(), QStringLiteral("abef"));
    EXPECT_TRUE(timer->isActive());
}

TEST_F(EditCommandTest, PasteReplacesTheSelectionAndLeavesTheTimer)
{
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    // With the timer stopped, finding it still stopped shows that Paste does not arm the wipe. The
    // text was put on the clipboard directly, not through the guard.
    timer->stop();
    Control("mnuEditPaste")->trigger();
    EXPECT_EQ(box->text(), QStringLiteral("abXYef"));
    EXPECT_FALSE(timer->isActive());
    box->setSelection(0, 2);
    QApplication::clipboard()->clear();
    window->mnuEditPaste_Click(); // an empty clipboard replaces the selection by nothing
    EXPECT_EQ(box->text(), QStringLiteral("XYef"));
}

TEST_F(EditCommandTest, ReadOnlyBoxesAreCopiedButNeverChanged)
{
    box->setReadOnly(true);
    // On a read-only box Cut acts as Copy: the selection reaches the clipboard and the box keeps
    // its text.
    window->mnuEditCut_Click();
    EXPECT_EQ(Board(), QStringLiteral("cd"));
    EXPECT_EQ(box->text(), QStringLiteral("abcdef"));
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    window->mnuEditPaste_Click();
    EXPECT_EQ(box->text(), QStringLiteral("abcdef"));
}

TEST_F(EditCommandTest, AMaskedBoxIsCopiedThroughTheGuard)
{
    // QLineEdit's own copy() does nothing while the text is masked, so the command has to fetch
    // the selection itself. The older text makes sure that "cd" really replaced something.
    box->setEchoMode(QLineEdit::Password);
    QApplication::clipboard()->setText(QStringLiteral("older"));
    timer->stop();
    window->mnuEditCopy_Click();
    EXPECT_EQ(Board(), QStringLiteral("cd"));
    EXPECT_TRUE(timer->isActive());
}

TEST_F(EditCommandTest, MultiLineSelectionsKeepTheirLineBreaks)
{
    // QTextEdit's cursor returns selected text with U+2029 between paragraphs, so the command must
    // supply an ordinary newline instead.
    auto* memo = new QTextEdit(window->CurrentSectionWindow());
    memo->setPlainText(QStringLiteral("one\ntwo"));
    memo->selectAll();
    memo->setFocus();
    window->mnuEditCopy_Click();
    EXPECT_EQ(Board(), QStringLiteral("one\ntwo"));
}

TEST_F(EditCommandTest, ExitWipesTheCopiedText)
{
    // An empty slot function lets the exit run to its end without ending the test program.
    MainWindowSlots().EndProgram = [] {};
    window->show();
    window->mnuEditCopy_Click();
    // Without this check a copy that failed would leave the clipboard empty and the test would
    // pass for nothing.
    ASSERT_EQ(Board(), QStringLiteral("cd"));
    Control("mnuFileQuit")->trigger();
    EXPECT_TRUE(Board().isEmpty());
}

} // namespace
