/*
 * Tests the preferences dialog on a real keyed database file: values are put into the session, the
 * dialog is shown and worked by its control names, and after OK the session is cleared and read
 * back from the file. The scripted shell supplies passphrases and answers from queues and records
 * messages and dialogs, so a queue has to be filled before the click that needs it. Session,
 * dialog state and main window slots are shared by the process, and the fixture resets the latter
 * two. The tests cover loading, storing, leaving without storing, the passphrase guard, limits of
 * the values and damaged files. One test installs the real shell instead and answers its modal
 * windows from a timer.
 */
#include "shell/dialogs/frmOptions.h"

#include "shell/controls/UpDown.h"
#include "shell/dialogs/frmPW.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/SystemServices.h"
#include "shell/services/UiHooks.h"
#include "shell/window/QtShellServices.h"
#include "shell/window/Start.h"
#include "storage/DamagedFiles.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/UserFieldNames.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

const QString kWrong = QStringLiteral("Not the passphrase");
// Shown after a wrong passphrase; a cancelled prompt shows nothing, which lets the tests tell the
// two refusals apart.
const QString kRefused = QStringLiteral("Password not correct!");

// Sets Qt's default locale for a block. At its end the system's locale becomes the default, not
// the one that was set before, so scopes of this kind do not nest. It cannot be copied, as a
// copy's end would reset the locale too early.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(QLocale::system()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
};

// An open keyed file with the user's settings loaded, as after an opening.
class Preferences : public KeyedDatabaseTest {
protected:
    Preferences()
    {
        DialogState() = DialogStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        Session().PassphraseHash160.Wipe();
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does
        // not allow that.
        EXPECT_EQ(LoadUserSettings(), 0);
    }
    ~Preferences() override
    {
        // The dialog goes first, while the state it worked with is still in place; the members
        // would otherwise be destroyed only after the resets below.
        form.reset();
        DialogState() = DialogStateValues();
        MainWindowSlots() = MainWindowSlotTable();
    }

    // Each call is a new showing with a new dialog, which loads from the session again. The
    // previous dialog is destroyed, so control pointers taken from it are no longer valid.
    frmOptions& Open()
    {
        form = std::make_unique<frmOptions>();
        form->show();
        return *form;
    }
    // Looks the control up in the dialog shown last. A wrong name or type is recorded as a failure
    // and gives null, which the caller's next use would run into.
    template <typename T> T* Get(const QString& name)
    {
        T* control = form->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    QAbstractButton* Button(const QString& name) { return Get<QAbstractButton>(name); }
    // click() works on a control of a page that is not in front, where a mouse event would need it
    // visible. It does nothing on a disabled button.
    void Click(const QString& name) { Button(name)->click(); }
    QTabBar* Tabs() { return Get<QTabBar>(QStringLiteral("tbsOptions")); }
    QString Text(const char* label) { return Get<QLabel>(QLatin1String(label))->text(); }
    // Indexes 0 to 2 are the hour arrows of workday start, workday end and display from; 3 to 5
    // are the quarter-hour arrows in the same order. Step(4, true) thus moves the end by a quarter
    // of an hour.
    void Step(int updown, bool up)
    {
        auto* control = Get<UpDown>(QStringLiteral("udHN_%1").arg(updown));
        (up ? control->UpButton() : control->DownButton())->click();
    }
    // The page shown: the index of the one visible picOptions element.
    int ShownPage()
    {
        // No visible page leaves -1 and more than one gives 99, so both cases fail a comparison
        // with a page number from 0 to 3.
        int shown = -1;
        for (int i = 0; i < 4; ++i)
            if (Get<QWidget>(QStringLiteral("picOptions_%1").arg(i))->isVisible())
                shown = shown == -1 ? i : 99;
        return shown;
    }
    // Opens the file a second time and returns the stored bytes of a column in the current user's
    // row. Comparing them before and after OK shows whether the row was written, which the values
    // in memory cannot tell.
    ByteString UserRowColumn(const char* column)
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"),
                                        dbOpenSnapshot, {Session().CurrentUser.Id});
        return rs.Value(QLatin1String(column)).AsBytes();
    }
    // Forgets what memory holds of the user's preferences and reads them from the file.
    void ReloadFromFile()
    {
        StorageSession& s = Session();
        // The three groups are emptied before the loading, so a value that did not reach the file
        // comes back as its default and not as what the dialog left in memory.
        s.UserSettings = UserSettingsValues();
        s.UserFieldLabels = {};
        s.UserOptions = UserOptionsValues();
        ASSERT_EQ(LoadUserSettings(), 0);
        ASSERT_EQ(LoadUserFieldNames(), 0);
        ASSERT_EQ(LoginUser(true, true), 0);
    }

    QString path;
    std::unique_ptr<frmOptions> form;
};

} // namespace

TEST_F(Preferences, LoadShowsTheTextsAndTheUsersValues)
{
    // Changed in memory only: the dialog takes its values from the session and does not read the
    // settings from the file again.
    UserSettingsValues& u = Session().UserSettings;
    u.WorkdayStart = QTime(9, 15);
    u.WorkdayEnd = QTime(18, 45);
    u.DisplayFrom = QTime(6, 59, 59, 500); // a hair under 07:00 shows as 07:00
    u.IdleMinutes = 11;
    u.StartScreen = 1;
    u.StartSection = 15;
    // Character 0x11 separates the names. Three of them stand before "Locker" and five behind it,
    // so eight separators make nine names, with Locker in the fourth box, index 3.
    ASSERT_EQ(SaveUserFieldNames("\x09\x11\x11\x11"
                                 "Locker\x11\x11\x11\x11\x11"),
              0);
    Open();

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Preferences"));
    const QStringList tabs = {Tabs()->tabText(0), Tabs()->tabText(1), Tabs()->tabText(2),
                              Tabs()->tabText(3)};
    EXPECT_EQ(tabs, (QStringList{"Startup", "Calendar", "Security", "Contacts"}));
    EXPECT_EQ(Tabs()->tabData(2).toString(), QStringLiteral("kSecurity"));
    EXPECT_EQ(Get<QGroupBox>("CalendarDisplayPrivateFrame")->title(),
              QStringLiteral("Hide Private Events"));
    EXPECT_EQ(Button("CalendarDisplayPrivate_1")->text(), QStringLiteral("Show Placeholder"));
    EXPECT_EQ(Button("StartScreen2")->text(), QStringLiteral("Show Last Section Used "));
    EXPECT_TRUE(Button("StartScreen2")->isHidden());
    EXPECT_EQ(Button("cmdPIN")->toolTip(),
              QStringLiteral("secondary security code (may limit access to certain sections)"));
    EXPECT_TRUE(Get<QWidget>("optIdle_1")->toolTip().startsWith("Program returns to Startscreen"));

    EXPECT_EQ(Text("WorkdayStart"), QStringLiteral("09:15"));
    EXPECT_EQ(Text("WorkdayEnd"), QStringLiteral("18:45"));
    EXPECT_EQ(Text("DisplayFrom"), QStringLiteral("07:00"));
    EXPECT_EQ(Text("labIdle"), QStringLiteral("11"));
    // StartSection 15 is the to-do list. The box is enabled because StartScreen is 1; with 0 it
    // would be greyed.
    EXPECT_EQ(Get<QComboBox>("cboStartApp")->currentText(), QStringLiteral("ToDo List"));
    EXPECT_TRUE(Get<QComboBox>("cboStartApp")->isEnabled());
    EXPECT_EQ(Get<QLineEdit>("txtUserDefined_3")->text(), QStringLiteral("Locker"));
    EXPECT_EQ(Get<QLineEdit>("PIN")->text(), Session().UserOptions.Pin);

    auto* days = Get<QComboBox>("cboFirstDayOfWeek");
    ASSERT_EQ(days->count(), 7);
    // The entries carry 1 to 7 as data, one more than their index. The stored first day of the
    // week uses the same numbers.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(days->itemText(i), LocaleDayName(i + 1));
        EXPECT_EQ(days->itemData(i).toInt(), i + 1);
    }
    // isHidden asks about the control itself. isVisible would also be false for a control that is
    // merely on a page not in front.
    for (const char* hidden : {"PinFrame", "UpDownIdle", "AppDuration_90", "AppDuration_120",
                               "PinApp_6", "PinApp_7", "PinApp_8"})
        EXPECT_TRUE(Get<QWidget>(QLatin1String(hidden))->isHidden()) << hidden;
    EXPECT_FALSE(Get<QWidget>("AppDuration_60")->isHidden());
    EXPECT_EQ(ShownPage(), 0);
    EXPECT_TRUE(shell.dialogs.empty()) << "loading asks for nothing";
    // Filling the controls must not be taken for the user's doing, and the flag must be down again
    // afterwards, or real clicks would be ignored.
    EXPECT_FALSE(DialogState().ProgrammaticChange);
}

TEST_F(Preferences, EveryControlRoundTripsThroughTheFile)
{
    Open();
    // One passphrase for the whole showing; a second prompt would find the queue empty and show in
    // the dialog count below.
    shell.entries = {passphrase};
    // Startup.
    Click("StartScreen_1");
    Get<QComboBox>("cboStartApp")->setCurrentIndex(4); // "Memo Pad"
    Click("CatShow_1");
    Click("DiaryShow_0");
    Click("TodoShowCompleted");
    // Calendar.
    Tabs()->setCurrentIndex(1);
    Click("CalendarDisplayPrivate_0"); // hiding private events entirely asks nothing
    // Index 3 is the fourth entry, stored as day 4.
    Get<QComboBox>("cboFirstDayOfWeek")->setCurrentIndex(3);
    Click("CalView_3");
    Step(0, false); // start 08:00 -> 07:00
    Step(4, true);  // end 17:00 -> 17:15
    Step(2, true);  // display 07:30 -> 08:30
    Click("AppDuration_60");
    // Security.
    Tabs()->setCurrentIndex(2);
    Click("cmdPIN");
    // The leading zero matters: the PIN is text, and as a number it would come back as 246.
    Get<QLineEdit>("PIN")->setText(QStringLiteral("0246"));
    // Each box stands for the bit of its index: boxes 1 and 4 give 2 + 16 = 18 in PinApp.
    Click("PinApp_1");
    Click("PinApp_4");
    Click("PINeveryaccess_1");
    Click("chkShowPrivate"); // ticked for a new user: clearing asks nothing
    Click("optIdle_2");
    Click("cmdChangeIdle");
    for (int i = 0; i < 3; ++i)
        Get<UpDown>("UpDownIdle")->UpButton()->click();
    // Contacts.
    Tabs()->setCurrentIndex(3);
    // Ticked for a new user, so the click clears it. The anniversary box stays as it is and shows
    // that the two are stored apart.
    Click("chkBirthday2Calendar");
    Get<QLineEdit>("txtUserDefined_0")->setText(QStringLiteral("Shoe size"));
    Get<QLineEdit>("txtUserDefined_8")->setText(QStringLiteral("Café"));
    // The names' separator typed into one name would split the nine apart.
    Get<QLineEdit>("txtUserDefined_4")->setText(QStringLiteral("A") + QChar(17) + "B");

    EXPECT_TRUE(shell.entries.empty());
    EXPECT_EQ(shell.dialogs.size(), 1u) << "the Security tab asked, its controls no more";
    EXPECT_TRUE(shell.messages.empty());
    Click("cmdOK");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    // OK also passes the session's ShowPrivate on to the main window, as the enabled state of its
    // Lock control.
    EXPECT_EQ(shell.enabled[DatabaseControl::Lock], Session().ShowPrivate);

    // From here on the checks read what the file gave back, not what the dialog wrote into the
    // session.
    ReloadFromFile();
    const UserSettingsValues& u = Session().UserSettings;
    EXPECT_EQ(u.StartScreen, 1);
    EXPECT_EQ(u.StartSection, 14);
    EXPECT_EQ(u.CatShow, 1);
    EXPECT_EQ(u.DiaryShow, 0);
    EXPECT_EQ(u.TodoShowCompleted, 1);
    // The button numbers run against the setting: button 0 hides private events and stores true,
    // button 1 shows a placeholder and stores false.
    EXPECT_TRUE(u.CalendarDisplayPrivate);
    EXPECT_EQ(u.FirstDayOfWeek, 4);
    EXPECT_EQ(u.CalView, 3);
    EXPECT_EQ(u.WorkdayStart, QTime(7, 0));
    EXPECT_EQ(u.WorkdayEnd, QTime(17, 15));
    EXPECT_EQ(u.DisplayFrom, QTime(8, 30));
    EXPECT_EQ(u.AppDuration, 60);
    EXPECT_FALSE(u.ShowPrivateAtStartup);
    EXPECT_EQ(u.IdleAction, 2);
    EXPECT_EQ(u.IdleMinutes, 8);
    EXPECT_FALSE(u.Birthday2Calendar);
    EXPECT_TRUE(u.Anniversary2Calendar);
    EXPECT_EQ(Session().UserFieldLabels[0], QStringLiteral("Shoe size"));
    // The separator was removed and the rest of the name kept. The ninth name is still at index 8,
    // so nothing was shifted.
    EXPECT_EQ(Session().UserFieldLabels[4], QStringLiteral("AB"));
    EXPECT_EQ(Session().UserFieldLabels[8], QStringLiteral("Café"));
    EXPECT_EQ(Session().UserOptions.Pin, QStringLiteral("0246"));
    EXPECT_EQ(Session().UserOptions.PinApp, 2 | 16);
    EXPECT_TRUE(Session().UserOptions.PINeveryaccess);

    // A new showing loads what was stored.
    Open();
    EXPECT_TRUE(Button("StartScreen_1")->isChecked());
    EXPECT_EQ(Get<QComboBox>("cboStartApp")->currentText(), QStringLiteral("Memo Pad"));
    EXPECT_TRUE(Button("CatShow_1")->isChecked());
    EXPECT_TRUE(Button("DiaryShow_0")->isChecked());
    EXPECT_TRUE(Button("TodoShowCompleted")->isChecked());
    EXPECT_TRUE(Button("CalendarDisplayPrivate_0")->isChecked());
    EXPECT_EQ(Get<QComboBox>("cboFirstDayOfWeek")->currentIndex(), 3);
    EXPECT_TRUE(Button("CalView_3")->isChecked());
    EXPECT_EQ(Text("WorkdayStart"), QStringLiteral("07:00"));
    EXPECT_EQ(Text("WorkdayEnd"), QStringLiteral("17:15"));
    EXPECT_EQ(Text("DisplayFrom"), QStringLiteral("08:30"));
    EXPECT_TRUE(Button("AppDuration_60")->isChecked());
    EXPECT_FALSE(Button("chkShowPrivate")->isChecked());
    EXPECT_TRUE(Button("optIdle_2")->isChecked());
    EXPECT_EQ(Text("labIdle"), QStringLiteral("8"));
    EXPECT_FALSE(Button("chkBirthday2Calendar")->isChecked());
    EXPECT_TRUE(Button("chkAnniversary2Calendar")->isChecked());
    EXPECT_EQ(Get<QLineEdit>("txtUserDefined_8")->text(), QStringLiteral("Café"));
    EXPECT_EQ(Get<QLineEdit>("PIN")->text(), QStringLiteral("0246"));
    EXPECT_TRUE(Button("PinApp_1")->isChecked());
    EXPECT_TRUE(Button("PinApp_4")->isChecked());
    EXPECT_FALSE(Button("PinApp_0")->isChecked());
    EXPECT_TRUE(Button("PINeveryaccess_1")->isChecked());
}

TEST_F(Preferences, NewUserStoresCalendarAsStartSectionWithTheStartScreenKept)
{
    Open();
    // With start screen 0 the section box is disabled but still shows Calendar, and OK stores that
    // entry as section 12.
    EXPECT_TRUE(Button("StartScreen_0")->isChecked());
    EXPECT_EQ(Get<QComboBox>("cboStartApp")->currentText(), QStringLiteral("Calendar"));
    EXPECT_FALSE(Get<QComboBox>("cboStartApp")->isEnabled());
    Click("StartScreen_1");
    EXPECT_TRUE(Get<QComboBox>("cboStartApp")->isEnabled());
    Click("StartScreen_0");
    EXPECT_FALSE(Get<QComboBox>("cboStartApp")->isEnabled());

    const ByteString userRow = UserRowColumn("fEtx");
    Click("cmdOK");
    EXPECT_EQ(UserRowColumn("fEtx"), userRow) << "no PIN option changed: no user row write";
    ReloadFromFile();
    EXPECT_EQ(Session().UserSettings.StartScreen, 0);
    EXPECT_EQ(Session().UserSettings.StartSection, 12);
}

TEST_F(Preferences, StoredLastSectionStartSurvivesOk)
{
    // Start screen 2 belongs to a radio button that is hidden, so neither visible one is ticked.
    // OK must keep the 2 and not take the missing tick for 0.
    Session().UserSettings.StartScreen = 2;
    Open();
    EXPECT_FALSE(Button("StartScreen_0")->isChecked());
    EXPECT_FALSE(Button("StartScreen_1")->isChecked());
    Click("cmdOK");
    ReloadFromFile();
    EXPECT_EQ(Session().UserSettings.StartScreen, 2);
}

TEST_F(Preferences, CancelEscapeAndCloseStoreNothing)
{
    // The first showing stores the nine empty names of a user who has none yet.
    Open();
    // Closed before the snapshot is taken, so that this one write is already in the bytes compared
    // below.
    form->close();
    const QByteArray before = FileBytes(path);
    const UserSettingsValues settings = Session().UserSettings;
    for (const char* way : {"cmdCancel", "Esc", "close"}) {
        SCOPED_TRACE(way);
        Open();
        Get<QLineEdit>("txtUserDefined_2")->setText(QStringLiteral("Nickname"));
        Click("CalView_0");
        Click("optIdle_1");
        // Every way out asks about the changes; No keeps the dialog, Yes leaves it.
        for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
            shell.messages.clear();
            shell.answers = {answer};
            if (QLatin1String(way) == QLatin1String("Esc"))
                QTest::keyClick(Get<QLineEdit>("txtUserDefined_2"), Qt::Key_Escape);
            else if (QLatin1String(way) == QLatin1String("close"))
                form->close();
            else
                Click("cmdCancel");
            EXPECT_EQ(shell.messageTexts(),
                      QStringList{GetMessageText(20) + QStringLiteral("\r\n\r\n   Preferences")});
            EXPECT_EQ(form->isVisible(), answer == MessageAnswer::No);
        }
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(FileBytes(path), before);
        // The session must be untouched as well as the file, or a later save would store the
        // cancelled changes after all.
        EXPECT_TRUE(Session().UserSettings == settings);
        EXPECT_TRUE(Session().UserFieldLabels[2].isEmpty());
    }
}

// The dialog sees every key of the program for its Ctrl+Tab: Esc meant for another window (a
// passphrase prompt in front of it) is that window's, and no way out of the preferences.
TEST_F(Preferences, EscInAnotherWindowLeavesThePreferencesAlone)
{
    Open();
    // A change is needed: without one, leaving would ask nothing and the check for messages would
    // prove little.
    Get<QLineEdit>("txtUserDefined_2")->setText(QStringLiteral("Nickname"));
    QDialog other;
    other.setModal(true);
    other.show();
    // The key is sent to the window's handle, so the window has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(other.isVisible()) << "the Esc was the other window's";
}

TEST_F(Preferences, SecurityTabAsksThePassphraseAndFallsBackToStartup)
{
    Open();
    // Starts from Calendar, so the checks can tell a fall back to Startup from a mere return to
    // the tab before.
    Tabs()->setCurrentIndex(1);
    shell.entries = {kWrong};
    Tabs()->setCurrentIndex(2);
    EXPECT_EQ(shell.messageTexts(), QStringList{kRefused});
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(ShownPage(), 0);
    // The dialog moves the tab itself on a refusal, and the flag raised for that has to be down
    // again, or the next tab change would not be noticed.
    EXPECT_FALSE(DialogState().ProgrammaticChange);

    shell.entries = {std::nullopt};
    Tabs()->setCurrentIndex(2);
    EXPECT_EQ(Tabs()->currentIndex(), 0) << "Cancel too";
    EXPECT_EQ(shell.messages.size(), 1u) << "Cancel shows nothing";

    // A refusal is not remembered: choosing the tab again asks again, and the right passphrase
    // then opens it.
    shell.entries = {passphrase};
    Tabs()->setCurrentIndex(2);
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    EXPECT_EQ(ShownPage(), 2);
    EXPECT_FALSE(DialogState().ProgrammaticChange);
}

TEST_F(Preferences, CtrlTabSelectsTheNextTabAndWrapsRound)
{
    Open();
    QWidget* box = Get<QWidget>("txtUserDefined_0");
    Tabs()->setCurrentIndex(3);
    // The key goes to a text box and not to the tab bar, so the shortcut has to work wherever the
    // focus is. From the last tab, 3, it leads to 0.
    QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    QTest::keyClick(Tabs(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_EQ(ShownPage(), 1);

    // The next tab after Calendar is Security, so the shortcut meets the same guard as a click and
    // a refusal ends at Startup.
    shell.entries = {kWrong};
    QTest::keyClick(Get<QWidget>("cboFirstDayOfWeek"), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shell.dialogs.size(), 1u);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
}

TEST_F(Preferences, GuardedControlsFallBackWhenThePassphraseIsRefused)
{
    // Both settings start on their protected side, so that the first click on each control is the
    // one that would reveal something.
    Session().UserSettings.ShowPrivateAtStartup = false;
    Session().UserSettings.CalendarDisplayPrivate = true;
    Open();

    // Wrong passphrase and Cancel take turns over the four guards. That makes four prompts but
    // only two messages.
    shell.entries = {kWrong, std::nullopt, kWrong, std::nullopt};
    Click("chkShowPrivate");
    EXPECT_FALSE(Button("chkShowPrivate")->isChecked());
    Click("CalendarDisplayPrivate_1");
    // The radio group has already moved when the guard refuses, so the dialog has to tick the old
    // button again.
    EXPECT_TRUE(Button("CalendarDisplayPrivate_0")->isChecked());
    EXPECT_FALSE(Button("CalendarDisplayPrivate_1")->isChecked());
    Click("cmdChangeIdle");
    EXPECT_TRUE(Get<QWidget>("UpDownIdle")->isHidden());
    EXPECT_FALSE(Get<QWidget>("cmdChangeIdle")->isHidden());
    Click("cmdPIN");
    EXPECT_TRUE(Get<QWidget>("PinFrame")->isHidden());
    EXPECT_EQ(shell.dialogs.size(), 4u);
    EXPECT_EQ(shell.messageTexts(), (QStringList{kRefused, kRefused}));
    EXPECT_FALSE(DialogState().ProgrammaticChange);

    // Given once, the passphrase opens every guard of this showing.
    shell.entries = {passphrase};
    Click("chkShowPrivate");
    EXPECT_TRUE(Button("chkShowPrivate")->isChecked());
    Click("CalendarDisplayPrivate_1");
    EXPECT_TRUE(Button("CalendarDisplayPrivate_1")->isChecked());
    Click("cmdChangeIdle");
    EXPECT_FALSE(Get<QWidget>("UpDownIdle")->isHidden());
    EXPECT_TRUE(Get<QWidget>("cmdChangeIdle")->isHidden());
    Click("cmdPIN");
    EXPECT_FALSE(Get<QWidget>("PinFrame")->isHidden());
    // Four prompts were refused above; this is the fifth and the only one for the four guards
    // opened here.
    EXPECT_EQ(shell.dialogs.size(), 5u);

    // Turning the protection back on asks nothing.
    Click("chkShowPrivate");
    Click("CalendarDisplayPrivate_0");
    EXPECT_EQ(shell.dialogs.size(), 5u);
    EXPECT_FALSE(DialogState().ProgrammaticChange);
}

// The passphrase is asked once a showing: the Security tab asks it, and neither coming back to
// the tab nor any of its guarded controls (nor the calendar's placeholder option) asks again.
// The next showing of the dialog asks anew.
TEST_F(Preferences, ThePassphraseIsAskedOnceAShowing)
{
    Session().UserSettings.ShowPrivateAtStartup = false;
    Session().UserSettings.CalendarDisplayPrivate = true;
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        // The count starts afresh for each showing; one prompt in the second round proves that the
        // passphrase was not carried over from the first.
        shell.dialogs.clear();
        Open();
        shell.entries = {passphrase};
        Tabs()->setCurrentIndex(2);
        EXPECT_EQ(shell.dialogs.size(), 1u);
        Tabs()->setCurrentIndex(0);
        Tabs()->setCurrentIndex(2);
        // Three steps from Security: to Contacts, round to Startup, then on to Calendar, index 1.
        QTest::keyClick(Tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(Tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(Tabs(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(Tabs()->currentIndex(), 1);
        Click("CalendarDisplayPrivate_1");
        Tabs()->setCurrentIndex(2);
        EXPECT_EQ(ShownPage(), 2);
        Click("cmdPIN");
        Click("cmdChangeIdle");
        Click("chkShowPrivate");
        EXPECT_FALSE(Get<QWidget>("PinFrame")->isHidden());
        EXPECT_FALSE(Get<QWidget>("UpDownIdle")->isHidden());
        EXPECT_TRUE(Button("chkShowPrivate")->isChecked());
        EXPECT_TRUE(Button("CalendarDisplayPrivate_1")->isChecked());
        EXPECT_EQ(shell.dialogs.size(), 1u);
        // Cancel stores nothing, so the second round starts from the same two protected settings
        // as the first.
        Click("cmdCancel");
    }
}

TEST_F(Preferences, IdleMinutesStayWithinTheirRange)
{
    // One below the top, so three steps up must stop at 15 instead of reaching 17; twenty steps
    // down then stop at 0 and do not go negative.
    Session().UserSettings.IdleMinutes = 14;
    Open();
    shell.entries = {passphrase};
    Click("cmdChangeIdle");
    UpDown* idle = Get<UpDown>("UpDownIdle");
    for (int i = 0; i < 3; ++i)
        idle->UpButton()->click();
    EXPECT_EQ(Text("labIdle"), QStringLiteral("15"));
    for (int i = 0; i < 20; ++i)
        idle->DownButton()->click();
    EXPECT_EQ(Text("labIdle"), QStringLiteral("0"));
    Click("cmdOK");
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 0);
}

TEST_F(Preferences, TimeStepsStayInTheDayAndTheWorkdayInOrder)
{
    // One course of arrow clicks from given times, with the three texts expected at the end.
    struct Case {
        const char* name;
        QTime start, end, display;
        std::vector<std::pair<int, bool>> steps; // up-down index, up
        const char *wantStart, *wantEnd, *wantDisplay;
    };
    // Times stay between 00:00 and 23:45 and never wrap. An hour up from 23:00 would be 24:00 and
    // becomes 23:45; an hour down from 00:45 and a quarter down from 00:10 both end at 00:00. The
    // start moved from 08:00 by two hours passes the end at 09:00 and takes it along to 10:00,
    // while the end cannot be moved below the start.
    const Case cases[] = {
        {"hour up from 22:45", {8, 0}, {17, 0}, {22, 45}, {{2, true}}, "08:00", "17:00", "23:45"},
        {"hour up from 23:00", {8, 0}, {17, 0}, {23, 0}, {{2, true}}, "08:00", "17:00", "23:45"},
        {"quarter up stops at 23:45",
         {8, 0},
         {17, 0},
         {23, 30},
         {{5, true}, {5, true}},
         "08:00",
         "17:00",
         "23:45"},
        {"hour down from 00:45", {8, 0}, {17, 0}, {0, 45}, {{2, false}}, "08:00", "17:00", "00:00"},
        {"quarter down from 00:10",
         {8, 0},
         {17, 0},
         {0, 10},
         {{5, false}},
         "08:00",
         "17:00",
         "00:00"},
        {"start pushes the end along",
         {8, 0},
         {9, 0},
         {7, 30},
         {{0, true}, {0, true}},
         "10:00",
         "10:00",
         "07:30"},
        {"end stops at the start",
         {10, 0},
         {10, 0},
         {7, 30},
         {{4, false}},
         "10:00",
         "10:00",
         "07:30"},
        {"display from leaves an ordered day",
         {8, 0},
         {17, 0},
         {7, 30},
         {{2, true}},
         "08:00",
         "17:00",
         "08:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The times have to be in the session before Open, which builds a new dialog for each case
        // and loads them.
        UserSettingsValues& u = Session().UserSettings;
        u.WorkdayStart = c.start;
        u.WorkdayEnd = c.end;
        u.DisplayFrom = c.display;
        Open();
        for (const auto& [index, up] : c.steps)
            Step(index, up);
        EXPECT_EQ(Text("WorkdayStart"), QLatin1String(c.wantStart));
        EXPECT_EQ(Text("WorkdayEnd"), QLatin1String(c.wantEnd));
        EXPECT_EQ(Text("DisplayFrom"), QLatin1String(c.wantDisplay));
    }
}

TEST_F(Preferences, UserRowIsWrittenOnlyForPinOptionsAndKeepsTheHiddenBits)
{
    // The value 0x1C0 is bits 6, 7 and 8, whose boxes PinApp_6 to PinApp_8 are hidden. Building
    // the value from the visible boxes alone would lose them and leave just 0x4.
    Session().UserOptions.PinApp = 0x1C0 | 0x4; // the three budget bits and the diary
    ASSERT_EQ(SaveUserRecord(true), 0);
    const ByteString stored = UserRowColumn("fEtx");

    Open();
    Click("cmdOK");
    EXPECT_EQ(UserRowColumn("fEtx"), stored);

    Open();
    shell.entries = {passphrase};
    Click("cmdPIN");
    // The frame's own button closes the frame and marks the PIN options as changed, even though
    // none was altered here.
    Click("cmdPINhide");
    EXPECT_TRUE(Get<QWidget>("PinFrame")->isHidden());
    EXPECT_TRUE(form->PinOptionsChanged());
    Click("cmdOK");
    EXPECT_NE(UserRowColumn("fEtx"), stored) << "the frame's OK makes OK write the user row";
    ReloadFromFile();
    // The row was written anew, yet the value is the same, hidden bits included.
    EXPECT_EQ(Session().UserOptions.PinApp, 0x1C0 | 0x4);
}

TEST_F(Preferences, EmptyPinIsNeverStored)
{
    const QString pin = Session().UserOptions.Pin;
    ASSERT_FALSE(pin.isEmpty());
    Open();
    shell.entries = {passphrase, passphrase};
    Click("cmdPIN");
    Get<QLineEdit>("PIN")->clear();
    // Closing the frame with an empty box puts the current PIN back into it, so the user is not
    // left thinking that the PIN was removed.
    Click("cmdPINhide");
    EXPECT_EQ(Get<QLineEdit>("PIN")->text(), pin) << "the box shows the PIN that stays";

    Click("cmdPIN");
    // The second way: the box is emptied and the dialog's OK pressed while the frame is still
    // open. The PIN has to survive this too.
    Get<QLineEdit>("PIN")->clear();
    Click("PinApp_3");
    Click("cmdOK");
    EXPECT_EQ(Session().UserOptions.Pin, pin);
    ReloadFromFile();
    EXPECT_EQ(Session().UserOptions.Pin, pin);
    // Box 3 is bit 3, value 8, and no other box is ticked.
    EXPECT_EQ(Session().UserOptions.PinApp, 8) << "the other PIN options are stored";
}

TEST_F(Preferences, FirstDayOfWeekOutsideTheWeekSelectsTheLocalesEntry)
{
    const LocaleScope monday(QLocale(QLocale::German, QLocale::Germany));
    // Days are counted from Sunday as 1, so a German week starts at 2.
    ASSERT_EQ(LocaleFirstWeekday(), 2);
    // One value below the range of 1 to 7 and one above it; the dialog must cope with either from
    // a file.
    for (const int stored : {0, 9}) {
        SCOPED_TRACE(stored);
        Session().UserSettings.FirstDayOfWeek = static_cast<std::uint8_t>(stored);
        Open();
        auto* days = Get<QComboBox>("cboFirstDayOfWeek");
        EXPECT_EQ(days->currentIndex(), 1);
        EXPECT_EQ(days->currentText(), QLocale().dayName(Qt::Monday));
        Click("cmdOK");
        // OK stores the day that was shown, so the value out of range is replaced by a valid one.
        EXPECT_EQ(Session().UserSettings.FirstDayOfWeek, 2);
    }
    // The top of the range is a valid day and must not be replaced by the locale's: day 7 is index
    // 6.
    Session().UserSettings.FirstDayOfWeek = 7;
    Open();
    EXPECT_EQ(Get<QComboBox>("cboFirstDayOfWeek")->currentIndex(), 6);
}

TEST_F(Preferences, FailedWriteAtOkIsReported)
{
    // The trigger makes the database refuse each update of a row with fSec=2, where the user's
    // record is kept, so OK fails at the writing itself and not earlier.
    RawExecute(path, "CREATE TRIGGER no_user_update BEFORE UPDATE ON tt WHEN OLD.fSec=2 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Open();
    Click("CalView_0");
    Click("cmdOK");
    // One message for the failed write; the dialog still closes and the program is not shut down.
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_FALSE(shell.messages[0].text.isEmpty());
    EXPECT_EQ(form->result(), QDialog::Accepted) << "what memory holds is stored at the close";
    EXPECT_EQ(shell.shutdowns, 0);
}

TEST_F(Preferences, ChangeMasterPassphraseButtonReplacesThePassphrase)
{
    Open();
    // Used in this order: the passphrase that opens the Security tab, the current one asked for by
    // the change, and the new one.
    shell.entries = {passphrase, passphrase, QStringLiteral("Fresh start 77")};
    Tabs()->setCurrentIndex(2);
    Click("cmdPWchange");
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(QStringLiteral("Fresh start 77")));
    EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
    EXPECT_EQ(Tabs()->currentIndex(), 2);
}

TEST_F(Preferences, ToolsPreferencesShowsTheDialogOnlyWithADatabaseOpen)
{
    // Registers the operation under the name "frmOptions"; the handler is fetched from the table
    // below, the way a menu would reach it.
    InstallPreferences();
    QStringList shown;
    // Stands in for the modal showing: it notes which dialog was to be shown and returns at once,
    // as a real modal loop would wait here for a user.
    MainWindowSlots().ShowModal = [&shown](QDialog& dialog) {
        shown << dialog.objectName();
        return int(QDialog::Rejected);
    };
    const MenuHandler handler = MainWindowSlots().Operations[QStringLiteral("frmOptions")];
    ASSERT_TRUE(handler);
    handler(QVariant());
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmOptions")});

    // With no database open there are no settings to edit, so the handler must do nothing and the
    // count stays at 1.
    Session().DatabaseOpen = false;
    handler(QVariant());
    EXPECT_EQ(shown.size(), 1);
}

namespace {

// Answers the modal windows of a real passphrase change one after the other: each step looks
// at the modal window in front and acts when it is the one it waits for. Actions run from a
// timer of their own, so that a modal loop they open does not hold up the next step.
class ModalScript {
public:
    using StepFn = std::function<bool(QWidget* modal)>;
    // Has to exist before the click that opens the first window, because that click returns only
    // when the last window is closed. The modal loops keep the timer running meanwhile.
    explicit ModalScript(std::deque<StepFn> steps) : steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // One step at most per tick and strictly in order: a window that the front step does
            // not know is left alone until the right one appears.
            if (modal && !steps_.empty() && steps_.front()(modal))
                steps_.pop_front();
        });
        timer_.start(5);
    }
    bool Done() const { return steps_.empty(); }

    // Types into the passphrase dialog showing the prompt and presses OK.
    static StepFn Type(const QString& prompt, const QString& text)
    {
        return [=](QWidget* modal) {
            auto* dialog = dynamic_cast<frmPW*>(modal);
            // The passphrase windows are of one class and differ in their prompt, so the prompt
            // tells the step whether its turn has come.
            if (!dialog || dialog->findChild<QLabel*>("lblPrompt")->text() != prompt)
                return false;
            // The window may be gone by the time the action runs; the guarded pointer is null then
            // and the action does nothing.
            QPointer<frmPW> target = dialog;
            QTimer::singleShot(0, [target, text] {
                if (!target)
                    return;
                QTest::keyClicks(target->findChild<QLineEdit*>("txtInput"), text);
                target->findChild<QPushButton*>("cmdOK")->click();
            });
            return true;
        };
    }
    // Takes whichever message box is in front, without looking at its text, and presses the given
    // button of that box.
    static StepFn Answer(QMessageBox::StandardButton button)
    {
        return [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return false;
            QPointer<QMessageBox> target = box;
            QTimer::singleShot(0, [target, button] {
                if (target)
                    target->button(button)->click();
            });
            return true;
        };
    }

private:
    std::deque<StepFn> steps_;
    QTimer timer_;
};

} // namespace

TEST_F(Preferences, CancelAfterAMismatchingConfirmationReturnsToThePreferences)
{
    QtShellServices qtShell(10);
    // The real services are needed here, since the scripted shell would answer the prompts without
    // opening any window.
    InstallShellServices(&qtShell);
    QStringList plainMessages;
    // Plain messages are collected instead of shown; a message box of their own would be one more
    // modal window for the script.
    UiHooks().ShowMessage = [&plainMessages](const QString& text) { plainMessages << text; };
    // Declared after qtShell and therefore destroyed before it, so the scripted shell is back in
    // place before the real one ceases to exist. This also holds when an ASSERT ends the test
    // early.
    struct Restore {
        ScriptedShell& scripted;
        ~Restore()
        {
            InstallShellServices(&scripted);
            UiHooks() = DefaultUiHooks();
        }
    } restore{shell};

    Open();
    // The current passphrase, a new one, a confirmation that differs from it, and Cancel in the
    // box that reports the mismatch.
    ModalScript script({
        ModalScript::Type(QStringLiteral("Enter Passphrase"), passphrase),
        ModalScript::Type(QStringLiteral("New Passphrase (minimum 8 characters):"),
                          QStringLiteral("New phrase 99")),
        ModalScript::Type(QStringLiteral("Confirm passphrase:"), QStringLiteral("Other phrase 98")),
        ModalScript::Answer(QMessageBox::Cancel),
    });
    // Returns only after the whole exchange, so the checks below see its final state.
    Click("cmdPWchange");

    EXPECT_TRUE(script.Done());
    EXPECT_EQ(plainMessages, QStringList{QStringLiteral("Passphrase left unchanged.")});
    // Cancelling a change must not be treated like cancelling the login at the start, which could
    // end the program.
    EXPECT_FALSE(ProgramEnding());
    EXPECT_FALSE(StartState().ShutdownStarted);
    EXPECT_TRUE(form->isVisible()) << "back in the preferences";
    // Checked twice: the hash in the session is still the old one, and the login below shows that
    // the file was not given a new key either.
    EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(passphrase));
    Session().DbPath = path;
    EXPECT_EQ(LoginUser(false, false), 0) << "the old passphrase still opens the file";
}

// Opening what the passphrase guards changes nothing: "Change" (the idle minutes' arrows shown),
// "Set PIN" and the PIN frame's own OK, the Security tab itself; leaving then asks nothing.
TEST_F(Preferences, OpeningTheGuardedControlsIsNoChange)
{
    for (const char* way : {"cmdCancel", "Esc"}) {
        SCOPED_TRACE(way);
        Open();
        shell.entries = {passphrase};
        Tabs()->setCurrentIndex(2);
        Click("cmdChangeIdle");
        ASSERT_FALSE(Get<QWidget>("UpDownIdle")->isHidden());
        Click("cmdPIN");
        ASSERT_FALSE(Get<QWidget>("PinFrame")->isHidden());
        // This marks the PIN options as changed for the next OK, but it is not a change the user
        // has to be asked about, so the two must be kept apart.
        Click("cmdPINhide");
        shell.messages.clear();
        if (QLatin1String(way) == QLatin1String("Esc"))
            QTest::keyClick(Tabs(), Qt::Key_Escape);
        else
            Click("cmdCancel");
        EXPECT_EQ(shell.messageTexts(), QStringList());
        EXPECT_FALSE(form->isVisible());
    }
    // A minute stepped is a change.
    Open();
    shell.entries = {passphrase};
    Tabs()->setCurrentIndex(2);
    Click("cmdChangeIdle");
    Get<UpDown>("UpDownIdle")->UpButton()->click();
    shell.messages.clear();
    shell.answers = {MessageAnswer::Yes};
    Click("cmdCancel");
    EXPECT_EQ(shell.messageTexts(),
              QStringList{GetMessageText(20) + QStringLiteral("\r\n\r\n   Preferences")});
}

// The user row removed by something else while the database is open: OK names the damage as the
// login would, and the program goes on; nothing ends it.
TEST_F(Preferences, OkWithTheUserRowGoneNamesTheDamage)
{
    Open();
    // Removed after the dialog has loaded, so the damage is met for the first time when OK wants
    // to save.
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
    // Taken after the deletion, so the comparison shows only what OK itself does to the file.
    const QByteArray damaged = FileBytes(path);
    Get<QLineEdit>("txtUserDefined_0")->setText(QStringLiteral("Büro"));
    Click("cmdOK");
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_EQ(FileBytes(path), damaged) << "nothing of the dialog is written into a damaged file";
    // One message holds both the damage and its consequence, and it is not worded as a fatal
    // error.
    ASSERT_EQ(shell.messages.size(), 1U) << shell.messageTexts().join("\n").toStdString();
    const QString text = shell.messages.back().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The database file is damaged: it holds no user "
                                               "record")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Your settings could not be saved")))
        << text.toStdString();
    EXPECT_FALSE(shell.messageTexts().join(QString()).contains(QStringLiteral("Fatal Error")));
}

// Damage named at an unlock (something else changed the file during a lock): opening
// Preferences writes nothing into the file, and neither does its OK, which says once that the
// settings could not be saved, and why; they hold for the session.
TEST_F(Preferences, AfterNamedDamageNothingIsWrittenAndOkSaysSoOnce)
{
    // Two kinds of damage with the reason the message has to give for each. The functions read
    // path when they run, so they hit the file of the current round and not the one made by the
    // fixture.
    const struct {
        const char* name;
        std::function<void()> damage;
        const char* named;
    } cases[] = {
        {"user row removed",
         [this] { ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=2")); },
         "it holds no user record"},
        {"key records' payloads swapped", [this] { SwapKeyRecordPayloads(path); },
         "its key records do not open with the key of your user record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session still knows the damage of the round before, so it is reset and a new, intact
        // file is opened.
        ResetStorageSession();
        path = NewFile(QString::fromLatin1(c.name) + QStringLiteral(".kvn"));
        OpenCurrentDatabase();
        ASSERT_EQ(LoadUserSettings(), 0);
        c.damage();
        shell.entries = {passphrase};
        // This is the unlock at which the damage is found and named. Its own message is cleared
        // next, so that the count below holds only what OK says.
        ASSERT_TRUE(VerifyPassphrase(false));
        shell.messages.clear();
        const QByteArray damaged = FileBytes(path);

        Open();
        EXPECT_EQ(FileBytes(path), damaged) << "opening Preferences";
        Get<QLineEdit>("txtUserDefined_0")->setText(QStringLiteral("Büro"));
        Get<QCheckBox>("TodoShowCompleted")->setChecked(true);
        Click("cmdOK");
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(FileBytes(path), damaged) << "OK";
        ASSERT_EQ(shell.messages.size(), 1U) << shell.messageTexts().join("\n").toStdString();
        const QString text = shell.messages.front().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Your settings could not be saved: nothing "
                                                   "more is written into ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.named))) << text.toStdString();
        // The change is not lost for the running program: it is in the session although the file
        // was not touched.
        EXPECT_EQ(Session().UserSettings.TodoShowCompleted, 1);
        // Destroys the dialog before the next round resets the session beneath it.
        form.reset();
    }
}

// Each pair of arrows stands against the time it changes, the minutes' pair against the hours'.
TEST_F(Preferences, TheWorkdaysArrowsStandAgainstTheirTime)
{
    Open();
    // The Calendar page has to be in front, so that its controls are laid out and can be measured.
    Tabs()->setCurrentIndex(1);
    // The frames of a column are as wide as its widest (a long title in another language).
    for (const char* frame : {"WorkdayFrame", "DisplayFromFrame"})
        Get<QWidget>(QLatin1String(frame))->setMinimumWidth(400);
    form->resize(form->width() + 300, form->height());
    // The new sizes take effect through posted layout events; measuring before they are handled
    // would give the old positions.
    QApplication::processEvents();
    // Both helpers convert to the coordinates of the window, because the label and the arrows may
    // have different parents and their own positions could not be compared.
    const auto right = [](const QWidget* w) {
        return w->mapTo(w->window(), QPoint(w->width(), 0)).x();
    };
    const auto left = [](const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); };
    for (const auto& [time, hours, minutes] : {std::tuple{"WorkdayStart", "udHN_0", "udHN_3"},
                                               std::tuple{"WorkdayEnd", "udHN_1", "udHN_4"},
                                               std::tuple{"DisplayFrom", "udHN_2", "udHN_5"}}) {
        SCOPED_TRACE(time);
        // Measured on the arrows as drawn.
        const auto arrow = [this](const char* pair) {
            return Get<QWidget>(QLatin1String(pair))->findChild<QWidget*>(QStringLiteral("up"));
        };
        auto* value = Get<QLabel>(QLatin1String(time));
        // With the frames widened to at least 400 and the dialog by 300, arrows that drift to the
        // far edge would leave a gap far above these limits of 40 and 12 pixels.
        const int gapToHours = left(arrow(hours)) - right(value);
        const int gapToMinutes = left(arrow(minutes)) - right(arrow(hours));
        EXPECT_LE(gapToMinutes, 12);
        EXPECT_LE(gapToHours, 40);
    }
}
