// The Calendar menu's import from the other mail program, in the main window with the
// calendar's module and the imports plugged into it: the items of its calendar folder show in
// the calendar window afterwards.
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/CalendarState.h"
#include "calendar/view/CalendarModule.h"
#include "exchange/FakeOutlook.h"
#include "exchange/view/ExchangeModule.h"
#include "exchange/view/OutlookImportView.h"
#include "platform/DateTime.h"
#include "records/RecordState.h"
#include "shell/services/DialogState.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmMDI.h"
#include "storage/DateUnits.h"
#include "storage/KeyedDatabaseFixture.h"

#include <QAction>
#include <QApplication>
#include <QLocale>

using namespace kv;
using namespace kvtest;

namespace {

class CalendarImportMenu : public KeyedDatabaseTest {
protected:
    CalendarImportMenu()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DialogState() = DialogStateValues();
        CalendarState() = CalendarStateValues();
        RecordState() = RecordStateValues();
        NewFile();
        OpenCurrentDatabase();
        Session().ShowPrivate = true;
        Session().UserSettings.CalView = CalendarView::Day;
        WipeAppointmentCache();
        SetOutlookAutomation(outlook.get());
    }
    ~CalendarImportMenu() override
    {
        SetOutlookAutomation(nullptr);
        ClearSectionModules();
        WipeAppointmentCache();
        DialogState() = DialogStateValues();
        CalendarState() = CalendarStateValues();
        RecordState() = RecordStateValues();
        QLocale::setDefault(QLocale::c());
    }

    std::shared_ptr<FakeOutlook> outlook = std::make_shared<FakeOutlook>();
};

QStringList Subjects(const frmCalendar& window)
{
    QStringList subjects;
    for (const AppointmentBox& box : window.appo())
        subjects << box.Subject;
    return subjects;
}

} // namespace

TEST_F(CalendarImportMenu, ImportedItemsShowInTheWindow)
{
    // The window the module makes runs on the real clock: the item lies on today.
    const QDate today = kv::Today();
    outlook->calendar->Add(OutlookItemClass::Appointment)
        ->Set("Start", QDateTime(today, QTime(10, 0)))
        .Set("End", QDateTime(today, QTime(11, 0)))
        .Set("Subject", QStringLiteral("Dentist"));

    auto module = std::make_shared<CalendarModule>();
    RegisterSectionModule(module);
    RegisterSectionAddOn(std::make_shared<ExchangeModule>());
    frmMDI main(QStringLiteral("12"), folder.file(QStringLiteral("instance.lock")));
    ASSERT_TRUE(main.MDIForm_Load());
    main.optSection_ButtonClick(CalendarSectionCode);
    frmCalendar* window = module->Window();
    ASSERT_NE(window, nullptr);
    // The window lays itself out, on today, once the main window shows at a usable size.
    main.resize(1200, 800);
    main.show();
    QApplication::processEvents();
    window->calDate_DateClick(today);
    ASSERT_EQ(window->CurrentDate(), today);
    EXPECT_TRUE(window->appo().empty());

    shell.answers = {MessageAnswer::Ok}; // "1 records found. Start importing?"
    main.findChild<QAction*>(QStringLiteral("mnuCalendarImportOutlook"))->trigger();

    EXPECT_EQ(Subjects(*window), QStringList{QStringLiteral("Dentist")});
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Cancel at the question writes nothing more.
    shell.answers = {MessageAnswer::Cancel};
    main.findChild<QAction*>(QStringLiteral("mnuCalendarImportOutlook"))->trigger();
    EXPECT_EQ(Subjects(*window), QStringList{QStringLiteral("Dentist")});
}
