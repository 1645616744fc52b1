// The calendar's buttons of the main toolbar (its four views, new appointment and new all-day
// event) are there whenever the calendar is shown and gone whenever it is not, whatever way the
// user came: from any section to any other, the calendar chosen again, private records hidden
// and shown, the idle time-out hiding them or locking the program, the passphrase and the
// section PIN asked on the way, the promotion dialog of an edition without the section, the
// start section opened at start. Windows that go are let go of between the steps, as between
// two clicks; the buttons are checked as the user sees them, in the toolbar of a window of the
// smallest size. The calendar made anew when private records are hidden shows what the one
// before showed.
#include "WholeProgramFixture.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/CalendarState.h"
#include "calendar/records/DiaryRecord.h"
#include "calendar/view/frmCalendar.h"
#include "shell/services/ShellState.h"
#include "storage/Categories.h"
#include "storage/Session.h"
#include "support/TestSupport.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace kv;

namespace {

const QString kButtonsPassphrase = QStringLiteral("Seven quiet harbours at dusk");
const QString kButtonsPin = QStringLiteral("4711");
constexpr int kFirstCalendarButton = 7;
constexpr int kLastCalendarButton = 13;
// The section bar's choices, the start screen first.
constexpr int kSections[] = {0, 11, 12, 13, 14, 15, 16, 17};

class CalendarButtons : public kvtest::WholeProgramFixture {
protected:
    // The program of the edition started on a new default database, at 820 x 588, its idle
    // time-out on the test's clock; the passphrase asked again is given unless refused is set.
    void StartProgram(const QString& edition = QStringLiteral("0"))
    {
        PrepareStart();
        auto& table = MainWindowSlots();
        table.VerifyPassphrase = [this] {
            ++passphraseAsked;
            return !refuse;
        };
        table.ShowModal = [this](QDialog& dialog) {
            modals << dialog.objectName();
            dialog.reject();
            return dialog.result();
        };
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {kButtonsPassphrase};
        window = std::make_unique<frmMDI>(edition, folder.file(QStringLiteral("instance.lock")),
                                          [this] { return now; });
        ASSERT_TRUE(window->MDIForm_Load());
        // The idle time-out ticks when the test says, on the test's clock.
        window->findChild<QTimer*>(QStringLiteral("timerTimeout"))->stop();
        window->resize(820, 588);
        window->show();
        Settle();
        ASSERT_TRUE(Session().DatabaseOpen);
    }

    // What is left to do after a click: windows closed go, the layouts settle.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // A click on the section bar's button of code, as the user clicks it.
    void Choose(int code)
    {
        QAction* button = window->SectionButton(code);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << code;
        button->trigger();
        Settle();
    }

    // The idle timer's tick at the millisecond.
    void TickAt(qint64 ms)
    {
        now = ms;
        auto* timer = window->findChild<QTimer*>(QStringLiteral("timerTimeout"));
        ASSERT_NE(timer, nullptr);
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
        Settle();
    }

    // The calendar's buttons are in sight exactly while the calendar is shown, the view it shows
    // pressed; elsewhere none is left pressed. The section bar shows the section shown pressed,
    // except after the start timer, which hands the section over without pressing its button.
    void ExpectButtons(const std::string& path, bool sectionPressed = true)
    {
        SCOPED_TRACE(path);
        const bool calendar = Session().CurrentSection == CalendarSectionCode;
        EXPECT_EQ(window->CurrentSectionWindow() &&
                      window->CurrentSectionWindow()->objectName() == QLatin1String("frmCalendar"),
                  calendar);
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(toolbar->isEnabled());
        for (int n = kFirstCalendarButton; n <= kLastCalendarButton; ++n) {
            QAction* button = window->ToolbarButton(n);
            ASSERT_NE(button, nullptr);
            QWidget* shown = toolbar->widgetForAction(button);
            EXPECT_EQ(button->isVisible(), calendar) << "button " << n;
            // In the toolbar itself, not in its overflow menu.
            EXPECT_EQ(shown && shown->isVisible(), calendar) << "button " << n;
        }
        for (const int code : kSections) {
            if (sectionPressed || code != Session().CurrentSection) {
                EXPECT_EQ(window->SectionButton(code)->isChecked(),
                          code == Session().CurrentSection)
                    << "section button " << code;
            }
        }
        for (int view = 0; view < 4; ++view) {
            const bool pressed = window->ToolbarButton(kFirstCalendarButton + view)->isChecked();
            EXPECT_EQ(pressed, calendar && view == CalendarState().CurrentView) << "view " << view;
        }
    }

    static std::string Name(int code) { return std::to_string(code); }

    // Where the calendar shown stands: the period, the day chosen, the month control's date,
    // the week number and the first hour row in sight.
    struct CalendarPlace {
        QDate From, To, Current, Shown;
        QString Week;
        int Row = 0;
        friend bool operator==(const CalendarPlace&, const CalendarPlace&) = default;
        friend std::ostream& operator<<(std::ostream& out, const CalendarPlace& place)
        {
            return out << place.From.toString(Qt::ISODate).toStdString() << " to "
                       << place.To.toString(Qt::ISODate).toStdString() << ", day "
                       << place.Current.toString(Qt::ISODate).toStdString() << ", control "
                       << place.Shown.toString(Qt::ISODate).toStdString() << ", "
                       << place.Week.toStdString() << ", row " << place.Row;
        }
    };
    CalendarPlace PlaceShown() const
    {
        auto* calendar = dynamic_cast<frmCalendar*>(window->CurrentSectionWindow());
        if (!calendar) {
            ADD_FAILURE() << "no calendar shown";
            return {};
        }
        // The month view shows its weeks' numbers in its cells, not in the week's label.
        const bool month = CalendarState().CurrentView == 3;
        return {CalendarState().ShownPeriodStart,
                CalendarState().ShownPeriodEnd,
                calendar->CurrentDate(),
                calendar->calDate()->selectedDate(),
                month ? QString() : calendar->weekNr(),
                calendar->FirstVisibleRow()};
    }

    // In every view, five weeks on by the week button, a day chosen, the hours scrolled: hiding
    // private records by the Lock button and by the idle time-out, and showing them again, make
    // the calendar anew where it stood.
    void ExpectCalendarKeepsItsPlace()
    {
        StartProgram();
        Session().UserSettings.IdleMinutes = 1;
        Session().UserSettings.IdleAction = 0;
        Session().ShowPrivate = true;
        window->HideShow();
        Choose(CalendarSectionCode);
        const QDate today = QDate::currentDate();
        qint64 at = 0;
        for (const int view : {2, 0, 3, 1}) {
            SCOPED_TRACE("view " + Name(view));
            window->mnuCalendarView_Click(view);
            Settle();
            auto* calendar = dynamic_cast<frmCalendar*>(window->CurrentSectionWindow());
            ASSERT_NE(calendar, nullptr);
            auto* forward = calendar->findChild<QToolButton*>(QStringLiteral("cmdWeek_0"));
            ASSERT_NE(forward, nullptr);
            for (int week = 0; week < 5; ++week)
                forward->click();
            calendar->calDate_DateClick(calendar->calDate()->selectedDate().addDays(-1));
            if (view != 3)
                calendar->findChild<QScrollBar*>()->setValue(10);
            Settle();
            const CalendarPlace before = PlaceShown();
            ASSERT_GT(before.From, today) << "five weeks on";
            ASSERT_EQ(before.Current, today.addDays(34));

            QPointer<QWidget> shown = window->CurrentSectionWindow();
            window->mnuViewShowPrivate_Click();
            Settle();
            ASSERT_FALSE(Session().ShowPrivate);
            EXPECT_TRUE(shown.isNull()) << "made anew by the lock";
            EXPECT_EQ(PlaceShown(), before) << "after the Lock button";
            window->mnuViewShowPrivate_Click();
            Settle();
            ASSERT_TRUE(Session().ShowPrivate);
            EXPECT_EQ(PlaceShown(), before) << "after the passphrase";

            shown = window->CurrentSectionWindow();
            TickAt(at);
            at += 60000;
            TickAt(at);
            ASSERT_FALSE(Session().ShowPrivate);
            EXPECT_TRUE(shown.isNull()) << "made anew by the time-out";
            EXPECT_EQ(PlaceShown(), before) << "after the time-out";
            window->mnuViewShowPrivate_Click();
            Settle();
            EXPECT_EQ(PlaceShown(), before) << "after the passphrase";
            at += 1000;
            // Back to today for the next view.
            calendar = dynamic_cast<frmCalendar*>(window->CurrentSectionWindow());
            ASSERT_NE(calendar, nullptr);
            calendar->mnuGotoToday();
            Settle();
        }
        // Chosen again, the calendar opens on today as ever.
        Choose(15);
        Choose(CalendarSectionCode);
        EXPECT_EQ(PlaceShown().Shown, today);
        EXPECT_FALSE(PlaceShown().Current.isValid());
    }

    qint64 now = 0;
    bool refuse = false;
    int passphraseAsked = 0;
    QStringList modals;
};

} // namespace

TEST_F(CalendarButtons, FromEverySectionToEverySection)
{
    StartProgram();
    for (const bool showPrivate : {true, false}) {
        Session().ShowPrivate = showPrivate;
        window->HideShow();
        for (const int from : kSections) {
            for (const int to : kSections) {
                const std::string path = (showPrivate ? "private shown: " : "private hidden: ") +
                                         Name(from) + " to " + Name(to);
                Choose(from);
                ExpectButtons(path + " (before)");
                Choose(to);
                ExpectButtons(path);
            }
        }
    }
}

TEST_F(CalendarButtons, HidingAndShowingPrivateRecordsInEverySection)
{
    StartProgram();
    Session().ShowPrivate = true;
    window->HideShow();
    for (const int code : kSections) {
        Choose(code);
        // The Lock button and the View menu's entry both run the switch.
        window->mnuViewShowPrivate_Click();
        Settle();
        EXPECT_FALSE(Session().ShowPrivate);
        ExpectButtons("hidden in " + Name(code));
        window->mnuViewShowPrivate_Click();
        Settle();
        EXPECT_TRUE(Session().ShowPrivate);
        ExpectButtons("shown again in " + Name(code));
        Choose(CalendarSectionCode);
        ExpectButtons("calendar after " + Name(code));
    }
    // The preferences' OK applies its settings to the calendar shown.
    Choose(CalendarSectionCode);
    window->HideShow();
    Settle();
    ExpectButtons("preferences applied");
}

TEST_F(CalendarButtons, TheIdleTimeOutHidingPrivateRecordsOrLocking)
{
    StartProgram();
    Session().UserSettings.IdleMinutes = 1;
    qint64 at = 0;
    const auto timeOut = [&] {
        TickAt(at);
        at += 60000;
        TickAt(at);
        Settle();
    };

    // Hiding: the calendar is made anew without private records.
    Session().UserSettings.IdleAction = 0;
    Session().ShowPrivate = true;
    window->HideShow();
    Choose(CalendarSectionCode);
    timeOut();
    EXPECT_FALSE(Session().ShowPrivate);
    ExpectButtons("time-out hid private records");
    window->mnuViewShowPrivate_Click();
    Settle();
    ExpectButtons("private records shown again");

    // Locking: the start screen, and the calendar again only after the passphrase.
    Session().UserSettings.IdleAction = 1;
    for (const int code : kSections) {
        Choose(code);
        timeOut();
        ASSERT_TRUE(ShellState().AppLocked) << code;
        ExpectButtons("locked in " + Name(code));
        refuse = true;
        Choose(CalendarSectionCode);
        ExpectButtons("calendar refused while locked");
        refuse = false;
        const int asked = passphraseAsked;
        Choose(CalendarSectionCode);
        EXPECT_EQ(passphraseAsked, asked + 1);
        EXPECT_FALSE(ShellState().AppLocked);
        ExpectButtons("calendar after unlocking in " + Name(code));
    }
}

TEST_F(CalendarButtons, TheSectionPinAskedOnTheWay)
{
    StartProgram();
    UserOptionsValues& options = Session().UserOptions;
    options.Pin = kButtonsPin;
    options.PinApp = 1 << (CalendarSectionCode - 11);
    options.PINeveryaccess = true;
    for (const int from : kSections) {
        // A wrong PIN shows the start screen, the right one the calendar.
        shell.entries = {QStringLiteral("0000")};
        Choose(from);
        Choose(CalendarSectionCode);
        EXPECT_EQ(Session().CurrentSection, 0);
        ExpectButtons("PIN refused from " + Name(from));
        shell.entries = {kButtonsPin};
        Choose(CalendarSectionCode);
        EXPECT_EQ(Session().CurrentSection, CalendarSectionCode);
        ExpectButtons("PIN given from " + Name(from));
        // Chosen again from the calendar itself, the PIN is asked again.
        shell.entries = {kButtonsPin};
        Choose(CalendarSectionCode);
        ExpectButtons("PIN given again in the calendar");
    }
}

TEST_F(CalendarButtons, ThePromotionDialogOfASectionTheEditionLacks)
{
    StartProgram(QStringLiteral("12 17"));
    Choose(CalendarSectionCode);
    ExpectButtons("calendar of the two-section edition");
    // View > Memo: this edition offers no memos.
    window->mnuViewSection_Click(4);
    Settle();
    EXPECT_EQ(modals.count(QStringLiteral("frmGotoDownload")), 1);
    ExpectButtons("after the promotion dialog");
    Choose(BudgetSectionCode);
    ExpectButtons("budget");
    window->mnuViewSection_Click(4);
    Settle();
    Choose(CalendarSectionCode);
    ExpectButtons("calendar after the budget and the promotion dialog");
}

TEST_F(CalendarButtons, TheStartSectionOpenedAtStart)
{
    StartProgram();
    Session().UserSettings.StartScreen = 1;
    Session().UserSettings.StartSection = CalendarSectionCode;
    window->ArmStartTimer(1);
    window->timerSplash_Timer();
    Settle();
    EXPECT_EQ(Session().CurrentSection, CalendarSectionCode);
    ExpectButtons("start section", false);
    // The room the calendar's readability in every locale is measured in (the calendar
    // window's tests) is what the smallest main window gives it.
    EXPECT_GE(window->CurrentSectionWindow()->width(), 739);
    EXPECT_GE(window->CurrentSectionWindow()->height(), 508);
}

// File > New… closes the database and shows the chooser (as designed) over the start screen:
// while it asks, none of the calendar's buttons is left in the toolbar, though the calendar's
// window may not be gone yet. Close Database the same. File > Open… keeps the database until a
// file is chosen: cancelled, it leaves the calendar and its buttons as they were.
TEST_F(CalendarButtons, TheFileCommandsLeaveNoneOfThemBehind)
{
    {
        StartProgram();
        Choose(CalendarSectionCode);
        auto* open = window->findChild<QAction*>(QStringLiteral("mnuFileOpen"));
        ASSERT_NE(open, nullptr);
        open->trigger();
        Settle();
        EXPECT_EQ(Session().CurrentSection, CalendarSectionCode);
        EXPECT_TRUE(Session().DatabaseOpen);
        ExpectButtons("calendar after a cancelled File > Open");
        window.reset();
        Settle();
    }
    for (const char* command : {"mnuFileNew", "mnuFileCloseDB"}) {
        SCOPED_TRACE(command);
        StartProgram();
        Choose(CalendarSectionCode);
        ExpectButtons("calendar before the command");
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        ASSERT_NE(toolbar, nullptr);
        const auto shownButtons = [&] {
            QStringList shown;
            for (int n = kFirstCalendarButton; n <= kLastCalendarButton; ++n) {
                QAction* button = window->ToolbarButton(n);
                QWidget* widget = toolbar->widgetForAction(button);
                if (button->isVisible() || (widget && widget->isVisible()))
                    shown << button->objectName();
            }
            return shown;
        };
        int choosersSeen = 0;
        auto& table = MainWindowSlots();
        const auto answer = table.ShowModal;
        table.ShowModal = [&](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmMenuDB")) {
                ++choosersSeen;
                // The chooser's own event loop runs, and windows closed before it wait for
                // their end until it is over.
                QCoreApplication::processEvents();
                EXPECT_EQ(shownButtons(), QStringList()) << "while the chooser asks";
                EXPECT_EQ(Session().CurrentSection, 0);
            }
            return answer(dialog);
        };
        auto* entry = window->findChild<QAction*>(QLatin1String(command));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        EXPECT_EQ(choosersSeen, QLatin1String(command) == QLatin1String("mnuFileCloseDB") ? 0 : 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownButtons(), QStringList()) << "after the command";
        Settle();
        EXPECT_EQ(shownButtons(), QStringList()) << "once the calendar's window is gone";
        window.reset();
        Settle();
    }
}

// The Lock button hides the private records shown, in every section alike: enabled exactly while
// they are shown, the budget's included (whose budgets have a private switch of their own), and
// the View menu's entry beside it switches them in every section.
TEST_F(CalendarButtons, TheLockMeansTheSameInEverySection)
{
    StartProgram();
    Session().ShowPrivate = true;
    window->HideShow();
    QAction* lock = window->ToolbarButton(3);
    QAction* entry = window->findChild<QAction*>(QStringLiteral("mnuViewShowPrivate"));
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(entry, nullptr);
    for (const int code : kSections) {
        SCOPED_TRACE(Name(code));
        Choose(code);
        EXPECT_TRUE(lock->isEnabled()) << "private records shown";
        EXPECT_TRUE(entry->isEnabled());
        window->mnuViewShowPrivate_Click();
        Settle();
        ASSERT_FALSE(Session().ShowPrivate);
        EXPECT_FALSE(lock->isEnabled()) << "hidden where they were hidden";
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_EQ(entry->text(), QStringLiteral("Show Private Records"));
        // Every section chosen while they are hidden keeps Lock off.
        for (const int other : kSections) {
            if (other == DiarySectionCode)
                continue; // the diary is not offered while private records are hidden
            Choose(other);
            EXPECT_FALSE(lock->isEnabled()) << "hidden, then " << Name(other) << " chosen";
            EXPECT_TRUE(entry->isEnabled()) << Name(other);
        }
        window->mnuViewShowPrivate_Click();
        Settle();
        ASSERT_TRUE(Session().ShowPrivate);
        EXPECT_TRUE(lock->isEnabled()) << "shown again";
    }
}

TEST_F(CalendarButtons, HidingPrivateRecordsKeepsTheCalendarsPlace)
{
    const kvtest::ScopedTimeZone zone("America/New_York");
    ExpectCalendarKeepsItsPlace();
}

// A week that begins on Monday, in a zone with daylight saving.
TEST_F(CalendarButtons, HidingPrivateRecordsKeepsTheCalendarsPlaceInAMondayWeek)
{
    const kvtest::ScopedTimeZone zone("Europe/Berlin");
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    ExpectCalendarKeepsItsPlace();
}
