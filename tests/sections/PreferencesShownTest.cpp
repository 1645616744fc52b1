// What the preferences set shows at once in the window that shows it, and again after the
// program was ended and started anew: the first day of the week chosen turns the calendar's
// small month, its week and its month grid, in a language whose weeks begin on Monday.
#include "WholeProgramFixture.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/CalendarState.h"
#include "calendar/view/CalendarModule.h"
#include "calendar/view/MonthView.h"
#include "shell/dialogs/frmOptions.h"
#include "storage/DateUnits.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>

using namespace kv;

namespace {

const QString kShownPassphrase = QStringLiteral("Seven quiet harbours at dusk");

class PreferencesShown : public kvtest::WholeProgramFixture {
protected:
    void StartProgram()
    {
        PrepareStart();
        InstallPreferences();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmOptions") && choose) {
                choose(dialog);
                return dialog.result();
            }
            dialog.reject();
            return dialog.result();
        };
        ShowStarted();
        Settle();
        ASSERT_TRUE(Session().DatabaseOpen);
    }
    void EndProgram()
    {
        ShutdownProgram();
        window.reset();
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // The calendar window shown.
    static frmCalendar* Shown()
    {
        auto* module = dynamic_cast<CalendarModule*>(FindSectionModule(CalendarSectionCode));
        frmCalendar* calendar = module ? module->Window() : nullptr;
        EXPECT_NE(calendar, nullptr);
        return calendar;
    }
    static frmCalendar& Calendar()
    {
        SelectSection(CalendarSectionCode);
        Settle();
        return *Shown();
    }

    // The calendar begins its weeks on day (Qt's numbering) everywhere it shows one.
    static void ExpectWeeksBeginOn(frmCalendar& calendar, Qt::DayOfWeek day)
    {
        EXPECT_EQ(calendar.calDate()->firstDayOfWeek(), day);
        if (CalendarState().CurrentView != CalendarView::Week)
            calendar.calView_Click(CalendarView::Week);
        EXPECT_EQ(calendar.DLabel()[0].Date.dayOfWeek(), day);
        calendar.calView_Click(CalendarView::Month);
        EXPECT_EQ(calendar.monFrame()->WeekdayNames[0], QLocale().dayName(day));
        EXPECT_EQ(calendar.monFrame()->Dates.MonthGridStart.dayOfWeek(), day);
        calendar.calView_Click(CalendarView::Week);
    }

    std::function<void(QDialog&)> choose;
};

} // namespace

TEST_F(PreferencesShown, TheFirstDayOfTheWeekTurnsTheCalendarAtOnceAndAfterARestart)
{
    shell.answers = {MessageAnswer::Yes};
    shell.entries = {kShownPassphrase};
    StartProgram();
    {
        SCOPED_TRACE("German weeks begin on Monday");
        ExpectWeeksBeginOn(Calendar(), Qt::Monday);
    }

    // Tools > Preferences: the Calendar tab's first day of the week, Sunday, and OK.
    choose = [](QDialog& dialog) {
        auto* days = dialog.findChild<QComboBox*>(QStringLiteral("cboFirstDayOfWeek"));
        auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("cmdOK"));
        ASSERT_TRUE(days && ok);
        days->setCurrentIndex(days->findData(1));
        ok->click();
    };
    window->RunOperation(QStringLiteral("frmOptions"));
    Settle();
    ASSERT_EQ(Session().UserSettings.FirstDayOfWeek, 1);
    {
        SCOPED_TRACE("at once, in the calendar shown");
        ExpectWeeksBeginOn(*Shown(), Qt::Sunday);
    }
    {
        SCOPED_TRACE("the calendar opened again");
        ExpectWeeksBeginOn(Calendar(), Qt::Sunday);
    }

    choose = nullptr;
    EndProgram();
    shell.entries = {kShownPassphrase};
    StartProgram();
    {
        SCOPED_TRACE("after a restart");
        ExpectWeeksBeginOn(Calendar(), Qt::Sunday);
    }
}
