// The program on a small screen (800 x 600), on one no larger than its main window's least size
// (820 x 588) and on a large one (1600 x 1000), in English, German, Spanish, Portuguese and
// Japanese: the main window with each section, and every dialog as the user opens it, lie inside
// the screen with their title bars, and every control shows its whole text (tests/support/
// WindowFit.h). A screen's size is fixed for a process: each size runs in a process of its own
// (the suites ScreenFit800x600 ...), which starts the program once and walks it in each language.
// With KELVANE_SCREENSHOT_DIR set, every window checked is saved there.
#include "shell/services/ScreenFit.h"

#include "SectionSamples.h"
#include "WholeProgramFixture.h"
#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/PaymentModes.h"
#include "budget/view/frmBudget.h"
#include "calendar/view/frmCalendar.h"
#include "calendar/view/frmDiary.h"
#include "calendar/view/frmInputCalendarDeleteRedo.h"
#include "contacts/records/ContactLayout.h"
#include "notes/view/frmClassified.h"
#include "platform/Registry.h"
#include "shell/dialogs/frmBackup.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/dialogs/frmGotoDownload.h"
#include "shell/dialogs/frmMenuDB.h"
#include "shell/dialogs/frmOptions.h"
#include "shell/dialogs/frmPW.h"
#include "shell/guards/EditorFrame.h"
#include "shell/services/SystemServices.h"
#include "shell/window/DatabaseTools.h"
#include "storage/Session.h"
#include "storage/UserFieldNames.h"
#include "support/ScreenProcess.h"
#include "support/WindowFit.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>

using namespace kv;
using namespace kvtest::samples;

namespace {

// Two layers work together here. The tests at the end start a child process for one screen size
// and pick a ScreenFitWalk test by name; in that process the fixture starts the program, saves
// records and walks through its commands. WindowInspector, an event filter on the application,
// notices each named window as it shows, measures it, runs its script and closes it, which lets a
// blocking exec() return to the walk. The inspector must therefore exist before the program
// starts, and its scripts must be set before the walk. Windows without a show of their own to
// react to, such as the main window after a change of section, are checked by direct calls.
const QString kFitPassphrase = QStringLiteral("Seven quiet harbours at dusk");
// The walk runs only in the process a size's test starts for it, which names the screen here.
const char* const kWalkScreen = "KELVANE_SCREEN_FIT_WALK";
// "long": the walk with every text at its limit.
const char* const kWalkTexts = "KELVANE_SCREEN_FIT_TEXTS";
// The order counts: the first locale is the one walked with all sixteen kinds of confidential
// records, the others with one kind each.
const char* const kLocales[] = {"en_US", "de_DE", "es_ES", "pt_PT", "ja_JP"};

// Every window of the program shown while it is watched: checked where it stands once the show
// has settled, then looked into by the script its name has (tabs, panels, a nested dialog) and
// closed as discarded, so that the code that opened it goes on.
class WindowInspector : public QObject {
public:
    using Script = std::function<void(QWidget& window, const std::function<void()>& check)>;

    // The text given becomes the first part of every picture's file name.
    explicit WindowInspector(QString what) : what_(std::move(what))
    {
        // A filter on the application object sees the events of every widget in the process, so
        // dialogs need not be known to the inspector before they are made.
        qApp->installEventFilter(this);
    }
    ~WindowInspector() override { qApp->removeEventFilter(this); }

    // What the walk is at ("de_DE, 800x600"), for the messages and pictures.
    void SetPlace(const QString& place) { place_ = place; }
    // Scripts ask for the place when they run, not when they are set, so one script reports the
    // language of the moment.
    QString Place() const { return place_; }
    // Texts at their limits: a window is checked for its place and its ways out, its controls
    // showing the start of what they hold.
    void SetLongTexts(bool longTexts) { longTexts_ = longTexts; }
    // One script is kept for a name: setting it again replaces the former one, which the long walk
    // uses for frmEditText.
    void SetScript(const QString& window, Script script) { scripts_[window] = std::move(script); }
    // A window closed by the inspector ends as Cancel, except where it answers otherwise.
    void SetAnswer(const QString& window, std::function<void(QWidget&)> answer)
    {
        // An answer takes the place of the closing step in Inspect, so it has to end the window
        // itself; otherwise the code that opened a modal window would wait on.
        answers_[window] = std::move(answer);
    }
    // One entry for each inspection, in order and with repeats, gathered over the inspector's
    // whole life, so that count() can tell two showings of one window from a single one.
    QStringList Seen() const { return seen_; }

    // Checks a window now (the main window with a section).
    void Check(QWidget& window, const QString& name)
    {
        // Layouts and language changes still waiting in the event queue would give sizes that are
        // about to change, so they are worked off before anything is measured.
        Settle();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // With texts at their limits the demand for whole texts is dropped, as no control could
        // meet it; the buttons that lead out of the window are checked on their own instead.
        QStringList problems = kvtest::WindowFitProblems(window, screen, !longTexts_);
        if (longTexts_)
            problems << kvtest::ExitButtonProblems(window, screen);
        // ADD_FAILURE does not stop the test, so one run reports every problem of a window and
        // goes on to the next.
        for (const QString& problem : problems)
            // The start screen keeps its caret in a box out of sight on purpose.
            if (!problem.startsWith(QLatin1String("txtCursor ")))
                ADD_FAILURE() << place_.toStdString() << ", " << name.toStdString() << ": "
                              << problem.toStdString();
        // The picture is taken after the problems are reported and does not depend on them, so a
        // failing window is saved as well. The folder has to exist already: saving a picture does
        // not create it.
        if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty()) {
            // For example "800x600-de_DE-frmOptions", or "long-800x600-en_US-frmOptions" from the
            // walk with long texts.
            QString file = what_ + QLatin1Char('-') + place_ + QLatin1Char('-') + name;
            file.replace(QLatin1Char(' '), QLatin1Char('_'));
            // A window checked again (the next tab) keeps the picture before.
            QString path = QString::fromLocal8Bit(folder) + QLatin1Char('/') + file;
            // The first picture has no number and the next ones get -2, -3 and so on. Files of an
            // earlier run count too: in a folder that is not emptied the numbers go on rising.
            for (int next = 2; QFile::exists(path + QStringLiteral(".png")); ++next)
                path = QString::fromLocal8Bit(folder) + QLatin1Char('/') + file +
                       QStringLiteral("-%1").arg(next);
            window.grab().save(path + QStringLiteral(".png"));
        }
    }

    // Handles what is waiting in the queue without entering a lasting event loop. The inspector's
    // zero timers run in here as well, so a window shown without blocking is inspected and closed
    // during this call.
    static void Settle()
    {
        // Handling one event can post others (a show asks for a layout, a close for a deletion),
        // hence several rounds.
        for (int i = 0; i < 3; ++i) {
            // processEvents() alone leaves objects given to deleteLater() alive when no event loop
            // takes them up, so their deletion is asked for by name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

protected:
    // Only watches: every path returns false, so the event still reaches its window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The object need not be a widget here, so the pointer serves just as a key and is never
        // followed. Forgetting a hidden window lets the same object, or a new one at the same
        // address, be inspected at its next show.
        if (event->type() == QEvent::Hide)
            handled_.remove(static_cast<QWidget*>(static_cast<void*>(watched)));
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // Left out are child widgets, the main window (which the walk checks itself, section by
        // section), pop-up lists, tool tips, windows without a name, for which no script could be
        // found, and windows already being handled.
        if (!window->isWindow() || window == MainWindow() || window->windowType() == Qt::Popup ||
            window->windowType() == Qt::ToolTip || window->objectName().isEmpty() ||
            handled_.contains(window))
            return false;
        // Entered before the timer is set, so a second Show without a Hide between does not start
        // a second inspection.
        handled_.insert(window);
        // The window may be deleted before the timer fires; the guarded pointer is null then and
        // the inspection is left out.
        QPointer<QWidget> shown = window;
        // Show arrives before exec() has entered its loop and before the window has its final
        // layout. The zero timer puts the inspection off until events are handled again, which for
        // a modal dialog is inside its own loop, where reject() can end it.
        QTimer::singleShot(0, this, [this, shown] {
            if (shown)
                Inspect(*shown);
        });
        return false;
    }

private:
    // Runs to its end for one window, yet can be entered again meanwhile: a script's click may
    // open a second dialog whose own timer then fires inside this call. The inner window is
    // inspected and closed first, then the outer script goes on.
    void Inspect(QWidget& window)
    {
        const QString name = window.objectName();
        seen_ << name;
        Check(window, name);
        // The check handed to the script refers to the window itself, so a script may call it
        // while it runs but must not keep it.
        if (auto script = scripts_.find(name); script != scripts_.end())
            script->second(window, [this, &window, name] { Check(window, name); });
        if (auto answer = answers_.find(name); answer != answers_.end()) {
            answer->second(window);
            return;
        }
        // The editor is tried first, so that a window which is both an editor and a dialog is left
        // by Discard() and not by reject().
        if (auto* editor = dynamic_cast<EditorFrame*>(&window))
            editor->Discard();
        else if (auto* dialog = qobject_cast<QDialog*>(&window))
            dialog->reject();
        else
            window.close();
    }

    QString what_;
    QString place_;
    bool longTexts_ = false;
    QStringList seen_;
    QSet<QWidget*> handled_; // shown and not yet hidden
    std::map<QString, Script> scripts_;
    std::map<QString, std::function<void(QWidget&)>> answers_;
};

// The diary pop-up's caption (the day) shows whole between its Esc and OK buttons.
void CheckCaptionBetweenButtons(QWidget& d, const QString& place)
{
    auto* caption = Child<QLabel>(d, "margin");
    const QRect esc = Child<QPushButton>(d, "cmdEsc")->geometry();
    const QRect ok = Child<QPushButton>(d, "cmdOK")->geometry();
    // QRect::right() is the last pixel inside the button, hence the 1 taken off. With Esc at 0 and
    // 60 wide its right is 59; with OK starting at 200, 200 - 59 - 1 = 140 pixels lie between
    // them.
    const int room = ok.left() - esc.right() - 1;
    const int needed = caption->fontMetrics().horizontalAdvance(caption->text());
    EXPECT_FALSE(caption->text().isEmpty()) << place.toStdString();
    // Compares the width of the text in the label's own font, not the label's width, as a label
    // can be wide enough and still lie under a button.
    EXPECT_LE(needed, room) << place.toStdString() << ": \"" << caption->text().toStdString()
                            << "\" between the buttons";
}

class ScreenFitWalk : public kvtest::WholeProgramFixture {
protected:
    void SetUp() override
    {
        // Without the variable the test was started by an ordinary run of the whole test program,
        // on whatever screen that has; it is skipped before the base fixture sets anything up.
        screenName = QString::fromLocal8Bit(qgetenv(kWalkScreen));
        if (screenName.isEmpty())
            GTEST_SKIP() << "run by the ScreenFit suites, in a process with its own screen";
        WholeProgramFixture::SetUp();
    }

    void StartProgram()
    {
        // The preparations, the installed services and the ready replies all come before the main
        // window is loaded, so that loading finds them in place.
        PrepareStart();
        InstallScreenFit();
        InstallPreferences();
        InstallDatabaseTools();
        InstallFind();
        // Replies held ready for the program's questions, since no one is there to answer them.
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {kFitPassphrase};
        window = std::make_unique<frmMDI>(QStringLiteral("0"),
                                          folder.file(QStringLiteral("instance.lock")));
        ASSERT_TRUE(window->MDIForm_Load());
        // No idle time-out ends the walk.
        window->findChild<QTimer*>(QStringLiteral("timerTimeout"))->stop();
        window->show();
        WindowInspector::Settle();
        // The steps after this one, and the records added later, work on the session's open
        // database.
        ASSERT_TRUE(Session().DatabaseOpen);
        Session().ShowPrivate = true;
        Session().UserSettings.IdleMinutes = 0;
        window->HideShow();
        // Replaces the passphrase question behind this slot with a plain yes, so that code asking
        // through it goes on without a prompt.
        MainWindowSlots().VerifyPassphrase = [] { return true; };
    }

    // Records for the lists to show: a task due in another year, a contact with a birthday and
    // an anniversary, an amount of seven figures, a backup beside the database.
    void AddRecords()
    {
        AddSampleCategories();
        TaskRecord task;
        task.Subject = QStringLiteral("Book the hotel for the conference in Lisbon");
        task.HasDueDate = true;
        task.DueDate = QDate(2014, 9, 24);
        ASSERT_EQ(SaveTask(Session().CurrentDatabase, task, Owner()).Message, 0);
        // Starts from an empty record, because saving leaves the new key in it (AddLongRecords
        // reads it there); saved again with that key, it would not be a new task.
        task = TaskRecord();
        task.Subject = QStringLiteral("Renew the car insurance");
        task.HasDueDate = true;
        // The year is taken from today, so this task falls in the current year whenever the test
        // runs, beside the one due in 2014.
        task.DueDate = QDate(QDate::currentDate().year(), 12, 10);
        ASSERT_EQ(SaveTask(Session().CurrentDatabase, task, Owner()).Message, 0);

        Contact c;
        c.Values[ContactField::Owner] = Owner();
        c.Values[ContactField::FirstName] = QStringLiteral("Ada");
        c.Values[ContactField::LastName] = QStringLiteral("Quill");
        c.Values[ContactField::Birthday] = QDateTime(QDate(1980, 12, 28), QTime(0, 0));
        c.Values[ContactField::Anniversary] = QDateTime(QDate(2004, 10, 30), QTime(0, 0));
        c.FileAs = QStringLiteral("Quill, Ada");
        ASSERT_EQ(SaveContact(Session().CurrentDatabase, c, &CheckEmailPattern), 0);

        BudgetTransaction t =
            InitTransaction(Session().CurrentUser.Number, 0, QDate::currentDate());
        t.Amount = *ParseAmount(QStringLiteral("1234567.89"));
        t.Description = QStringLiteral("Sale of the house");
        ASSERT_EQ(SaveTransaction(Session().CurrentDatabase, t, 0), 0);

        const QString backups = QDir(folder.path()).filePath(QStringLiteral("Backup"));
        ASSERT_TRUE(QDir().mkpath(backups));
        QFile kept(QDir(backups).filePath(QStringLiteral("mydata261217235959.kvz")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        // Filler to give the file a size to show; the walk closes frmRestore without restoring, so
        // the content is not needed as a real backup.
        kept.write(QByteArray(300000, 'x'));
        kept.close();
        RegWriteString(BackupPathSetting, backups);
    }

    // Runs a menu command as a click would. The slot runs inside trigger(), so a command with a
    // modal dialog returns here only after the inspector has closed it. An unknown name fails the
    // test and leaves this method only; the walk goes on with its next step.
    void Trigger(const char* action)
    {
        auto* entry = window->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(entry, nullptr) << action;
        entry->trigger();
        WindowInspector::Settle();
    }

    // Code 0 is the start screen. The session is asked afterwards, so that a refused change of
    // section is not taken for a checked one.
    void Show(int section)
    {
        SelectSection(section);
        WindowInspector::Settle();
        ASSERT_EQ(Session().CurrentSection, section);
    }

    // The budget's Balance tab, then back to the transactions.
    void ShowBalanceTab(WindowInspector& inspector)
    {
        auto* tabs = window->findChild<QTabBar*>(QStringLiteral("tbsOptions"));
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(1);
        WindowInspector::Settle();
        inspector.Check(*window, QStringLiteral("frmMDI-budget-balance"));
        // WalkLongTexts goes on with the commands for transactions, so the tab that lists them is
        // put back.
        tabs->setCurrentIndex(0);
        WindowInspector::Settle();
    }

    // The scripts that open what a window holds besides its first view.
    void LookInside(WindowInspector& inspector)
    {
        // The first tab was checked by Inspect before the script began, so the loop starts at
        // index 1.
        inspector.SetScript(QStringLiteral("frmOptions"), [this](QWidget& d, const auto& check) {
            auto* tabs = Child<QTabBar>(d, "tbsOptions");
            // Set at each showing, so that the passphrase is at hand in every language and not
            // just the first.
            shell.entries = {kFitPassphrase};
            for (int i = 1; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                // The tab is known by its data, as its caption changes with the language.
                if (tabs->tabData(i).toString() == QLatin1String("kSecurity")) {
                    // Both buttons are pressed before check(), so that the tab is measured in the
                    // state they leave it in.
                    Child<QPushButton>(d, "cmdPIN")->click();
                    Child<QPushButton>(d, "cmdChangeIdle")->click();
                }
                check();
            }
        });
        inspector.SetScript(QStringLiteral("frmEditCalendar"), [](QWidget& d, const auto& check) {
            // The editor is measured again after each choice, so with pictures on it gives five in
            // a language: one from Inspect and four from here.
            for (int kind = 1; kind <= 4; ++kind) {
                Child<QAbstractButton>(d, QStringLiteral("Redo_%1").arg(kind))->click();
                check();
            }
        });
        inspector.SetScript(QStringLiteral("frmEditAddress"), [](QWidget& d, const auto&) {
            // The date picker, over the editor.
            Child<QAbstractButton>(d, "cmdBirthday")->click();
        });
        inspector.SetScript(QStringLiteral("frmEditBudgetNames"),
                            [](QWidget& d, const auto& check) {
                                Child<QAbstractButton>(d, "cmdNew")->click();
                                check();
                            });
        // The inspector holds this script itself, so the reference to it cannot outlive it.
        inspector.SetScript(QStringLiteral("frmEditText"), [&inspector](QWidget& d, const auto&) {
            CheckCaptionBetweenButtons(d, inspector.Place());
        });
        // A new memo's subject is given, so that the memo's editor comes next.
        inspector.SetAnswer(QStringLiteral("frmInputbox"), [](QWidget& d) {
            Child<QLineEdit>(d, "txtInput")->setText(QStringLiteral("Garden plan"));
            Child<QAbstractButton>(d, "cmdOK")->click();
        });
    }

    // The main window with each section, and every dialog, in the language of the locale.
    void Walk(WindowInspector& inspector, bool everyKind)
    {
        // The walk expects to begin on the start screen, and its last step returns there for the
        // next language.
        inspector.Check(*window, QStringLiteral("frmMDI-start"));
        Trigger("mnuHelpTipOfDay");
        Trigger("mnuHelpAbout");
        Trigger("mnuEditFind");
        ShowPreferences();
        WindowInspector::Settle();
        Trigger("mnuToolsBackup");
        Trigger("mnuToolsDbUtilitiesRestore");
        {
            // These three are made here and not through a menu command. Each exec() waits until
            // the inspector rejects the dialog, so the next is not made until the one before is
            // closed.
            frmMenuDB chooser(window.get());
            chooser.exec();
            frmGotoDownload promotion(window.get());
            promotion.exec();
            frmPW passphrase(window.get());
            PassphraseDialogRequest request;
            request.Title = QStringLiteral("Database: MYDATA.KVN");
            request.Path = QStringLiteral("Folder: ") + QDir::toNativeSeparators(folder.path());
            // The prompt comes from the message table and so follows the language walked; the
            // title and the folder line are fixed English samples.
            request.Prompt = GetMessageText(159);
            passphrase.Configure(request);
            passphrase.exec();
        }

        Show(CalendarSectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-calendar-week"));
        window->mnuCalendarView_Click(CalendarView::Month);
        inspector.Check(*window, QStringLiteral("frmMDI-calendar-month"));
        // Back to the week, so that the picture named calendar-week is of the same view in every
        // language.
        window->mnuCalendarView_Click(CalendarView::Week);
        Trigger("mnuCalendarNewApp");
        Trigger("mnuCalendarGotoDate");
        Trigger("mnuCalendarArchive");
        // The dialog ends as cancelled, so the answer is of no use and nothing is deleted.
        frmInputCalendarDeleteRedo::Ask(window->CurrentSectionWindow(),
                                        QStringLiteral("Standup meeting"), QDate(2026, 12, 17));

        Show(TaskSectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-tasks"));
        Trigger("mnuTodoNew");
        {
            // The section is passed through the shared dialog state and not as an argument, so it
            // has to be set before the dialog is made.
            DialogState().CategorySection = TaskSectionCode;
            frmEditCategories categories(window->CurrentSectionWindow());
            categories.exec();
        }

        Show(ContactSectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-contacts"));
        Trigger("mnuAddressEdit");

        Show(MemoSectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-memos"));
        Trigger("mnuMemoAdd");

        Show(DiarySectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-diary"));
        // The diary has no menu in the main window, so its editor is opened through the section's
        // own window.
        SectionOf<DiaryModule>(DiarySectionCode).Window()->EditDay(3);

        Show(ConfidentialSectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-confidential"));
        frmClassified* records = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
        // All kinds in one language and only the first kind in the others: 16 + 4 x 1 = 20 clicks
        // on cmdAdd over five languages, where all kinds in each would take 80.
        for (int kind = 1; kind <= (everyKind ? 16 : 1); ++kind) {
            records->cat_Click(kind);
            Child<QPushButton>(*records, "cmdAdd")->click();
            WindowInspector::Settle();
        }

        Show(BudgetSectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-budget"));
        Trigger("mnuBudgetAdd_0");
        Trigger("mnuBudgetPayment");
        shell.entries = {kFitPassphrase};
        Trigger("mnuBudgetBudgets");

        Show(0);
    }

    // A text of the length given, of words as people write them.
    static QString LongText(int length, const QString& words)
    {
        // Whole repeats are added until the length is reached, then the surplus is cut off. "A day
        // by the sea " has 17 characters: for a length of 40 the text grows to 17, 34, 51 and is
        // cut to 40. The words must not be empty, or the loop would not end.
        QString text;
        text.reserve(length + words.size());
        while (text.size() < length)
            text += words;
        text.truncate(length);
        return text;
    }

    // Every name and record text at its limit: the categories of every section, the payment
    // modes, the budgets' names, the contact fields' names, and a record of each section.
    void AddLongRecords()
    {
        const QString full = LongText(MaxTextLength, QStringLiteral("Wide names of many words "));
        // The same number 3 is given as the category of the records below, so that they show the
        // long name.
        for (const int code :
             {ContactSectionCode, MemoSectionCode, TaskSectionCode, CalendarSectionCode})
            ASSERT_EQ(SaveCategory(full + QStringLiteral(";3"), code, 0), 0);
        ASSERT_EQ(SaveCategory(full + QStringLiteral(";3"), BudgetSectionCode, 0), 0);
        std::array<QString, UserFieldLabelCount> names;
        names.fill(full);
        ASSERT_EQ(SaveUserFieldLabels(names), 0);
        PaymentModeList modes;
        // The existing modes are read first and the long one added, as the list is saved as a
        // whole.
        ASSERT_GT(GetPaymentModes(Session().CurrentDatabase, CurrentBudgetUser(), modes), 0);
        // The transaction below has 99 as its payment mode and so shows this name.
        modes.push_back(PaymentMode{99, full});
        ASSERT_EQ(SavePaymentModes(Session().CurrentDatabase, CurrentBudgetUser(), modes), 0);
        BudgetNameList budgets;
        // A result above 0 also guards front() on the next lines, which needs a list that is not
        // empty.
        ASSERT_GT(LoadBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets), 0);
        budgets.front().Name = full;
        ASSERT_EQ(SaveBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets), 0);

        TaskRecord task;
        task.Subject = full;
        task.Note = full;
        task.Category = 3;
        ASSERT_EQ(SaveTask(Session().CurrentDatabase, task, Owner()).Message, 0);
        // Saving has put the key into the record; it is kept by section, so that WalkLongTexts can
        // open this very record.
        longKeys[TaskSectionCode] = task.Key;

        MemoRecord memo;
        memo.Subject = full;
        memo.Memo = full;
        memo.Category = 3;
        ASSERT_EQ(SaveMemo(Session().CurrentDatabase, memo, Owner(), QDateTime::currentDateTime())
                      .Message,
                  0);
        longKeys[MemoSectionCode] = memo.Key;

        Contact c;
        c.Values[ContactField::Owner] = Owner();
        for (const int field :
             {ContactField::Title, ContactField::FirstName, ContactField::MiddleName,
              ContactField::LastName, ContactField::Suffix, ContactField::CompanyName,
              ContactField::Department, ContactField::JobTitle, ContactField::BusinessAddressStreet,
              ContactField::BusinessAddressCity, ContactField::HomeAddressStreet,
              ContactField::Spouse, ContactField::Children, ContactField::GovernmentIDNumber,
              ContactField::BusinessTelephoneNumber, ContactField::HomeTelephoneNumber,
              ContactField::MobileTelephoneNumber, ContactField::WebPage, ContactField::Notes})
            c.Values[field] = full;
        for (int field = ContactField::FirstUserField; field <= ContactField::LastUserField;
             ++field)
            c.Values[field] = full;
        // SaveContact is given a check of the address pattern, so this field takes a proper
        // address and not the long text.
        c.Values[ContactField::Email1Address] = QStringLiteral("ada@example.com");
        c.FileAs = full;
        c.CategoryIds = QStringLiteral("3");
        ASSERT_EQ(SaveContact(Session().CurrentDatabase, c, &CheckEmailPattern), 0);
        longKeys[ContactSectionCode] = c.Key;

        ConfidentialRecord record;
        record.Kind = 3;
        for (QString& field : record.Fields)
            field = full;
        record.Notes = full;
        ASSERT_EQ(SaveConfidential(Session().CurrentDatabase, record, Owner(),
                                   QDateTime(QDate(2026, 12, 18), QTime(4, 44)))
                      .Message,
                  0);
        longKeys[ConfidentialSectionCode] = record.Key;

        AppointmentRecord a;
        a.Owner = Owner();
        // Counted in minutes: from 9:30 today, and 60 more make the end 10:30. HitOf gives today
        // as the date too, so the calendar is led to the day that holds the appointment.
        a.Start = Minutes(QDateTime(QDate::currentDate(), QTime(9, 30)));
        a.End = a.Start + 60;
        a.Subject = full;
        a.Location = full;
        a.Notes = full;
        ASSERT_EQ(SaveAppointment(Session().CurrentDatabase, a), 0);
        longKeys[CalendarSectionCode] = a.Key;

        BudgetTransaction t =
            InitTransaction(Session().CurrentUser.Number, 0, QDate::currentDate());
        t.Amount = *ParseAmount(QStringLiteral("1234567.89"));
        t.Description = full;
        t.BizPartner = full;
        t.Note = full;
        t.PayMode = 99;
        t.Category = 3;
        ASSERT_EQ(SaveTransaction(Session().CurrentDatabase, t, 0), 0);
        longKeys[BudgetSectionCode] = t.Key;
    }

    // Builds what a search would hand over for the long record of a section. The section must have
    // a key from AddLongRecords: at() throws for one without, such as the diary.
    SearchHit HitOf(int section) const
    {
        SearchHit hit;
        hit.Key = longKeys.at(section);
        // The budget is named by "$0", the other sections by their code written as a number.
        hit.SectionKey =
            section == BudgetSectionCode ? QStringLiteral("$0") : QString::number(section);
        hit.Date = QDate::currentDate();
        return hit;
    }

    // Every window with the long texts in it: the main window with each section showing the
    // long record, each record's editor, the lists' dialogs and the preferences.
    void WalkLongTexts(WindowInspector& inspector)
    {
        // Each section follows one pattern: show it, bring up the long record as a search hit,
        // check the main window, then open the editor on that record. The hit has to come before
        // the edit command, which is given no key.
        Show(TaskSectionCode);
        SectionOf<TaskModule>(TaskSectionCode).OpenSearchHit(HitOf(TaskSectionCode));
        inspector.Check(*window, QStringLiteral("frmMDI-tasks"));
        Trigger("mnuTodoEdit");
        Trigger("mnuTodoNew");
        {
            DialogState().CategorySection = TaskSectionCode;
            frmEditCategories categories(window->CurrentSectionWindow());
            categories.exec();
        }

        Show(ContactSectionCode);
        SectionOf<ContactsModule>(ContactSectionCode).OpenSearchHit(HitOf(ContactSectionCode));
        inspector.Check(*window, QStringLiteral("frmMDI-contacts"));
        Trigger("mnuAddressEdit");

        Show(MemoSectionCode);
        SectionOf<MemoModule>(MemoSectionCode).OpenSearchHit(HitOf(MemoSectionCode));
        inspector.Check(*window, QStringLiteral("frmMDI-memos"));
        Trigger("mnuMemoEdit");

        Show(CalendarSectionCode);
        SectionOf<CalendarModule>(CalendarSectionCode).OpenSearchHit(HitOf(CalendarSectionCode));
        inspector.Check(*window, QStringLiteral("frmMDI-calendar"));
        // The appointment's editor is opened by its key, with no menu command between.
        SectionOf<CalendarModule>(CalendarSectionCode)
            .Window()
            ->OpenAppointment(longKeys.at(CalendarSectionCode));
        WindowInspector::Settle();

        Show(DiarySectionCode);
        inspector.Check(*window, QStringLiteral("frmMDI-diary"));
        SectionOf<DiaryModule>(DiarySectionCode).Window()->EditDay(3);

        Show(ConfidentialSectionCode);
        SectionOf<ConfidentialModule>(ConfidentialSectionCode)
            .OpenSearchHit(HitOf(ConfidentialSectionCode));
        WindowInspector::Settle();
        inspector.Check(*window, QStringLiteral("frmMDI-confidential"));
        frmClassified* records = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
        Child<QPushButton>(*records, "cmdEdit")->click();
        WindowInspector::Settle();

        Show(BudgetSectionCode);
        SectionOf<BudgetModule>(BudgetSectionCode).OpenSearchHit(HitOf(BudgetSectionCode));
        WindowInspector::Settle();
        inspector.Check(*window, QStringLiteral("frmMDI-budget"));
        ShowBalanceTab(inspector);
        // The long transaction first and then a new one: the test counts on two showings of
        // frmEditBudget.
        Trigger("mnuBudgetEdit");
        Trigger("mnuBudgetAdd_0");
        Trigger("mnuBudgetPayment");
        shell.entries = {kFitPassphrase};
        Trigger("mnuBudgetBudgets");

        ShowPreferences();
        WindowInspector::Settle();
        Show(0);
    }

    QString screenName;
    // Section code to the key of its long record; filled by AddLongRecords, empty in the other
    // walk.
    std::map<int, std::int32_t> longKeys;
};

TEST_F(ScreenFitWalk, EveryWindowInsideTheScreenWithItsTextsWhole)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Makes sure that the process really has the screen it was started for, and that nothing on it
    // is reserved: with a task bar the free area would be smaller than, say, "800x600" and each
    // check would measure something else.
    ASSERT_EQ(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), screenName);
    // Made before the program starts, so that a window shown during the start is checked and
    // closed as well, under the place "start".
    WindowInspector inspector(screenName);
    inspector.SetPlace(QStringLiteral("start"));
    StartProgram();
    AddRecords();
    LookInside(inspector);
    const QStringList expected = {"frmTip",
                                  "frmAbout",
                                  "frmFind",
                                  "frmOptions",
                                  "frmBackup",
                                  "frmRestore",
                                  "frmMenuDB",
                                  "frmGotoDownload",
                                  "frmPW",
                                  "frmEditCalendar",
                                  "frmEnterDate",
                                  "frmEnterDate",
                                  "frmInputCalendarDeleteRedo",
                                  "frmEditTodo",
                                  "frmEditCategories",
                                  "frmEditAddress",
                                  "frmPopUpCalendar",
                                  "frmInputbox",
                                  "frmEditNotepad",
                                  "frmEditText"};
    bool first = true;
    // The program is not started anew for each language: the same main window goes through all
    // five, so texts left over from the language before would show up here too.
    for (const char* name : kLocales) {
        const QLocale locale{QString::fromLatin1(name)};
        // As a program started in the language: its windows, made before, take it too.
        QLocale::setDefault(locale);
        // Qt passes the locale on to child widgets without one of their own and tells them of the
        // change. The default is set first, so that code reacting to the change already reads the
        // new one.
        window->setLocale(locale);
        inspector.SetPlace(QLatin1String(name));
        SCOPED_TRACE(name);
        Walk(inspector, first);
        const QStringList seen = inspector.Seen();
        for (const QString& dialog : expected)
            EXPECT_TRUE(seen.contains(dialog)) << dialog.toStdString() << " was not shown";
        for (const char* dialog :
             {"frmEditConfidential", "frmEditBudget", "frmEditBudgetPaymode", "frmEditBudgetNames"})
            EXPECT_TRUE(seen.contains(QLatin1String(dialog))) << dialog << " was not shown";
        first = false;
    }
}

// Every text at its limit, in every window: each keeps its size and place on the screen, its
// controls inside their containers and its ways out in reach. The diary's pop-up takes a paste
// longer than the limit where it stands, the note of the cut text clear of its buttons.
TEST_F(ScreenFitWalk, EveryWindowKeepsItsShapeWithTextsAtTheirLimits)
{
    if (qgetenv(kWalkTexts) != "long")
        GTEST_SKIP() << "run by the ScreenFitLongTexts suites";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The prefix keeps these pictures apart from those of the ordinary walk on the same screen.
    WindowInspector inspector(QStringLiteral("long-") + screenName);
    inspector.SetPlace(QStringLiteral("en_US"));
    inspector.SetLongTexts(true);
    // With a single language it can be set before the start, so the windows are made in it and
    // need no change later.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    StartProgram();
    AddLongRecords();
    LookInside(inspector);
    // Replaces the script LookInside has just set for this window, so it must come after that
    // call, and repeats the caption check that would otherwise be lost.
    inspector.SetScript(QStringLiteral("frmEditText"), [](QWidget& d, const auto& check) {
        CheckCaptionBetweenButtons(d, QStringLiteral("en_US"));
        // The places are noted before the paste, since the comparison is with the window as it
        // first stood and not with fixed numbers.
        const QPoint before = d.pos();
        auto* box = Child<QPlainTextEdit>(d, "txt");
        const QRect boxAt = box->geometry();
        const QRect okAt = Child<QPushButton>(d, "cmdOK")->geometry();
        const QRect escAt = Child<QPushButton>(d, "cmdEsc")->geometry();
        box->setFocus();
        // 5000 characters over the limit, so that the text must be cut whatever the limit is.
        QApplication::clipboard()->setText(
            LongText(MaxTextLength + 5000, QStringLiteral("A day by the sea ")));
        box->paste();
        // Lets the note of the cut text appear and any layout it causes take place before the
        // places are compared.
        WindowInspector::Settle();
        EXPECT_EQ(d.pos(), before) << "the pop-up stays where it stood";
        EXPECT_EQ(box->geometry(), boxAt);
        EXPECT_EQ(Child<QPushButton>(d, "cmdOK")->geometry(), okAt);
        EXPECT_EQ(Child<QPushButton>(d, "cmdEsc")->geometry(), escAt);
        // A second check, now with the full box and the note showing; Inspect's own came before
        // the paste.
        check();
        QApplication::clipboard()->clear();
    });
    WalkLongTexts(inspector);
    const QStringList seen = inspector.Seen();
    for (const char* dialog :
         {"frmEditTodo", "frmEditCategories", "frmEditAddress", "frmEditNotepad", "frmEditCalendar",
          "frmEditText", "frmEditConfidential", "frmEditBudget", "frmEditBudgetPaymode",
          "frmEditBudgetNames", "frmOptions"})
        EXPECT_TRUE(seen.contains(QLatin1String(dialog))) << dialog << " was not shown";
    // One showing would satisfy contains() above even if only the new transaction had opened; the
    // count shows that the long one was edited too.
    EXPECT_GE(seen.count(QStringLiteral("frmEditBudget")), 2) << "the transaction and a new one";
    (void)screen;
}

// Runs the walk in a process whose one screen has the size.
void WalkOnScreen(int width, int height, const char* texts = "")
{
    QProcessEnvironment walk;
    walk.insert(QLatin1String(kWalkScreen), QStringLiteral("%1x%2").arg(width).arg(height));
    walk.insert(QLatin1String(kWalkTexts), QLatin1String(texts));
    // The patterns are the beginnings of the two test names above: a test that is renamed needs
    // its pattern changed here, or the child process would find nothing to run.
    kvtest::RunOnScreen(QSize(width, height),
                        QStringLiteral("ScreenFitWalk.") +
                            (*texts ? QStringLiteral("EveryWindowKeepsItsShape*")
                                    : QStringLiteral("EveryWindowInside*")),
                        walk, 540000);
}

} // namespace

// Against the main window's least size of 820 x 588 this screen is 20 pixels too narrow and 12
// higher, so the window fits only if it can go below that width.
TEST(ScreenFit800x600, TheSmallScreen)
{
    WalkOnScreen(800, 600);
}

// No pixel to spare: the title bar has to find room within the same 588 pixels as the window's
// content.
TEST(ScreenFit820x588, AScreenOfTheMainWindowsLeastSize)
{
    WalkOnScreen(820, 588);
}

// Here room is plentiful, so a failure points to the layout or a text itself and not to the
// squeeze of a small screen.
TEST(ScreenFit1600x1000, ALargeScreen)
{
    WalkOnScreen(1600, 1000);
}

// The hardest case of the five: the longest texts on the narrowest screen, in English only.
TEST(ScreenFitLongTexts800x600, TheSmallScreen)
{
    WalkOnScreen(800, 600, "long");
}

// Shows that long texts do not push a window beyond the screen where it has room to grow.
TEST(ScreenFitLongTexts1600x1000, ALargeScreen)
{
    WalkOnScreen(1600, 1000, "long");
}
