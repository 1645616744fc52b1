// Every record and name editor of the program, opened as the user opens it, walked through every
// way out. Left unchanged, Esc closes it without a question. Changed ("Győri rendelő" typed into
// a text it stores), each way out (Esc, the Cancel button, the title-bar button or Alt+F4, the
// program's exit, a section switch) asks "Discard changes?", and No keeps it open with the text;
// the idle time-out covers it and the passphrase brings it back as it was; OK names the
// characters the file cannot keep and lets the user go back; and leaving with Yes stores nothing.
// The text prompt (a new memo's subject, a category's or payment mode's name) and the search keep
// what was typed into them across the time-out too; the search lets go of the records it found.
#include "OpenedEditorsFixture.h"
#include "SectionSamples.h"
#include "budget/view/frmBudget.h"
#include "calendar/view/frmCalendar.h"
#include "calendar/view/frmDiary.h"
#include "calendar/view/frmInputCalendarDeleteRedo.h"
#include "notes/view/frmClassified.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/dialogs/frmInputbox.h"
#include "shell/dialogs/frmOptions.h"
#include "shell/guards/EditorFrame.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"
#include "shell/services/StorableText.h"
#include "storage/CloseDatabase.h"
#include "support/KeyTable.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>

using namespace kv;
using namespace kvtest::samples;

namespace {

const QString kPassphrase = kvtest::kOpenedEditorsPassphrase;
const QString kHungarian = QStringLiteral("Gy\u0151ri rendel\u0151");
const QString kLostQuestion = UnstorableTextQuestion({QStringLiteral("\u0151")}, false);
const QString kTypedWork = QStringLiteral("Gy\u0151ri \u041f\u0420\u0418\u0412\u0415\u0422");

QString Rows(const QString& where)
{
    QString all;
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT fPK, fEtx, fT1 FROM tt WHERE ") + where +
            QStringLiteral(" ORDER BY fPK WITH OWNERACCESS OPTION;"),
        dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        all += QString::number(rs.Value(0).AsInteger()) + QLatin1Char(':');
        for (int column : {1, 2})
            if (!rs.Value(column).IsNull())
                all += QString::fromLatin1(
                    QByteArray::fromStdString(rs.Value(column).AsBytes()).toHex());
        all += QLatin1Char(';');
    }
    return all;
}

QLineEdit* Line(QDialog& dialog, const char* name)
{
    return Child<QLineEdit>(dialog, name);
}

void Press(QDialog& dialog, const char* name)
{
    if (auto* button = Child<QPushButton>(dialog, name))
        button->click();
}

class EditorWaysOut : public kvtest::OpenedEditorsFixture {};

// One editor: how the user opens it and changes it, what its OK needs besides, and what the file
// holds of what it stores.
struct EditorCase {
    const char* form;
    int section; // the section it is opened over; 0: the main window itself
    std::function<void(EditorWaysOut&)> open;
    // Types the Hungarian text into a text the editor stores (a box, or a list entry by its
    // prompt).
    std::function<void(QDialog&)> type;
    // Reads the typed text back.
    std::function<QString(QDialog&)> typed;
    const char* cancel;
    QString stored; // the rows the editor writes
};

std::vector<EditorCase> Editors()
{
    const auto box = [](const char* name) {
        return std::function<void(QDialog&)>(
            [name](QDialog& d) { Line(d, name)->setText(kHungarian); });
    };
    const auto boxText = [](const char* name) {
        return std::function<QString(QDialog&)>(
            [name](QDialog& d) { return Line(d, name)->text(); });
    };
    const auto plain = [](const char* name) {
        return std::function<void(QDialog&)>(
            [name](QDialog& d) { Child<QPlainTextEdit>(d, name)->setPlainText(kHungarian); });
    };
    const auto plainText = [](const char* name) {
        return std::function<QString(QDialog&)>(
            [name](QDialog& d) { return Child<QPlainTextEdit>(d, name)->toPlainText(); });
    };
    const auto listText = [](QDialog& d) {
        auto* list = Child<QListWidget>(d, "CatList");
        const QList<QListWidgetItem*> found = list->findItems(kHungarian, Qt::MatchExactly);
        return found.isEmpty() ? QString() : found.front()->text();
    };
    return {
        {"frmEditTodo", TaskSectionCode, [](EditorWaysOut& t) { t.Trigger("mnuTodoNew"); },
         box("ctlTask"), boxText("ctlTask"), "cmdEsc", QStringLiteral("fSec=15")},
        {"frmEditNotepad", MemoSectionCode,
         [](EditorWaysOut& t) {
             // The new memo's subject comes from the protected prompt first.
             QTimer::singleShot(0, [] {
                 auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                 ASSERT_NE(prompt, nullptr);
                 Line(*prompt, "txtInput")->setText(QStringLiteral("Call back"));
                 Press(*prompt, "cmdOK");
             });
             t.Trigger("mnuMemoAdd");
         },
         plain("ctlNote"), plainText("ctlNote"), "cmdEsc", QStringLiteral("fSec=14")},
        {"frmEditConfidential", ConfidentialSectionCode,
         [](EditorWaysOut&) {
             frmClassified* w = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
             w->cat_Click(1);
             Child<QPushButton>(*w, "cmdAdd")->click();
         },
         box("txtCtl_0"), boxText("txtCtl_0"), "cmdEsc", QStringLiteral("fSec=16")},
        {"frmEditAddress", ContactSectionCode, [](EditorWaysOut& t) { t.Trigger("mnuAddressAdd"); },
         box("ctlLastName"), boxText("ctlLastName"), "cmdEsc", QStringLiteral("fSec=11")},
        {"frmEditCalendar", CalendarSectionCode,
         [](EditorWaysOut& t) { t.Trigger("mnuCalendarNewApp"); }, box("ctlSubject"),
         boxText("ctlSubject"), "cmdEsc", QStringLiteral("fSec=12")},
        {"frmEditText", DiarySectionCode,
         [](EditorWaysOut&) { SectionOf<DiaryModule>(DiarySectionCode).Window()->EditDay(0); },
         plain("txt"), plainText("txt"), "cmdEsc", QStringLiteral("fSec=13")},
        {"frmEditBudget", BudgetSectionCode, [](EditorWaysOut& t) { t.Trigger("mnuBudgetAdd_2"); },
         [](QDialog& d) {
             Line(d, "ctlAmount")->setText(QStringLiteral("12.50"));
             Line(d, "ctlSubject")->setText(kHungarian);
         },
         boxText("ctlSubject"), "cmdEsc", QStringLiteral("fSec=17")},
        {"frmEditBudgetNames", BudgetSectionCode,
         [](EditorWaysOut& t) {
             t.Shell().entries = {kPassphrase};
             t.Trigger("mnuBudgetBudgets");
         },
         [](QDialog& d) {
             // A budget named in the panel; its OK takes a name the file can keep.
             Press(d, "cmdNew");
             Line(d, "txtBudgetName")->setText(kHungarian);
         },
         boxText("txtBudgetName"), "cmdEsc", QStringLiteral("fSec=9")},
        {"frmEditBudgetPaymode",
         BudgetSectionCode,
         [](EditorWaysOut& t) { t.Trigger("mnuBudgetPayment"); },
         {},
         listText,
         "cmdEsc",
         QStringLiteral("fSec=8 Or fSec=17")},
        {"frmEditCategories",
         TaskSectionCode,
         [](EditorWaysOut&) {
             DialogState().CategorySection = TaskSectionCode;
             frmEditCategories editor(SectionOf<TaskModule>(TaskSectionCode).Window());
             ShowModalDialog(editor);
         },
         {},
         listText,
         "cmdEsc",
         QStringLiteral("fSec=10")},
        {"frmOptions", 0, [](EditorWaysOut&) { ShowPreferences(); }, box("txtUserDefined_2"),
         boxText("txtUserDefined_2"), "cmdCancel", QStringLiteral("fSec=2 Or fSec=9")},
    };
}

// A way out of an open editor, with the answer to the question it asks.
struct WayOut {
    const char* name;
    bool overSectionOnly; // a section switch leaves only the editors opened over the section
    std::function<void(EditorWaysOut&, QDialog&, const EditorCase&)> leave;
};

std::vector<WayOut> WaysOut()
{
    return {
        {"Esc", false,
         [](EditorWaysOut&, QDialog& d, const EditorCase&) {
             QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
         }},
        {"the Cancel button", false,
         [](EditorWaysOut&, QDialog& d, const EditorCase& c) { Press(d, c.cancel); }},
        // The title-bar button and Alt+F4 reach the program as the window system's close
        // request.
        {"the title-bar button or Alt+F4", false,
         [](EditorWaysOut&, QDialog& d, const EditorCase&) { d.windowHandle()->close(); }},
        {"the program's exit", false,
         [](EditorWaysOut& t, QDialog&, const EditorCase&) { t.Main().close(); }},
        {"a section switch", true,
         [](EditorWaysOut&, QDialog&, const EditorCase&) { SelectSection(0); }},
    };
}

} // namespace

TEST_F(EditorWaysOut, EveryEditorAsksTheSameQuestionOnEveryWayOutAndKeepsTypedWork)
{
    for (const EditorCase& c : Editors()) {
        SCOPED_TRACE(c.form);
        if (c.section != 0)
            Show(c.section);
        const auto open = [&] { c.open(*this); };

        // Unchanged, Esc leaves at once. A new memo opens with the subject typed into its
        // prompt, which Esc asks about as about any typed work.
        const bool opensChanged = QLatin1String(c.form) == QLatin1String("frmEditNotepad");
        shell.messages.clear();
        shell.answers = {MessageAnswer::Yes};
        Walk(open, [&](QDialog& d) {
            EXPECT_EQ(d.objectName(), QLatin1String(c.form));
            QTest::keyClick(&d, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible()) << "an unchanged editor goes without a question";
        });
        EXPECT_EQ(shell.messages, opensChanged ? QStringList{GetMessageText(20) +
                                                             QStringLiteral("\r\n\r\n   Call back")}
                                               : QStringList());
        const QString before = Rows(c.stored);
        if (c.section != 0)
            Show(c.section);

        Walk(open, [&](QDialog& d) {
            auto& editor = dynamic_cast<EditorFrame&>(d);
            // The change: typed text, or for a list editor a new entry named at its prompt.
            if (c.type) {
                c.type(d);
            } else {
                hooks.inputAnswer = kHungarian;
                Press(d, "cmdNew");
                hooks.inputAnswer = std::nullopt;
            }
            ASSERT_EQ(c.typed(d), kHungarian);
            ASSERT_TRUE(editor.HoldsChanges());

            for (const WayOut& way : WaysOut()) {
                if (way.overSectionOnly && c.section == 0)
                    continue;
                SCOPED_TRACE(way.name);
                shell.messages.clear();
                shell.answers = {MessageAnswer::No};
                way.leave(*this, d, c);
                EXPECT_TRUE(d.isVisible()) << "No keeps the editor";
                EXPECT_EQ(c.typed(d), kHungarian);
                ASSERT_EQ(shell.messages.size(), 1);
                EXPECT_TRUE(shell.messages[0].startsWith(GetMessageText(20)))
                    << shell.messages[0].toStdString();
            }
            EXPECT_TRUE(Session().DatabaseOpen) << "the exit was not carried out";
            EXPECT_EQ(endCalls, 0);
            if (c.section != 0) {
                EXPECT_EQ(Session().CurrentSection, c.section);
            }

            // The time-out covers the editor and leaves nothing of the typed text in sight.
            TimeOut();
            auto* resume = d.findChild<QPushButton*>(QStringLiteral("cmdResume"));
            ASSERT_NE(resume, nullptr);
            EXPECT_TRUE(editor.Covered());
            EXPECT_TRUE(c.type ? c.typed(d).isEmpty() : true);
            EXPECT_FALSE(window->findChild<QMdiArea*>()->isVisible());
            shell.entries = {kPassphrase};
            resume->click();
            EXPECT_FALSE(editor.Covered());
            EXPECT_EQ(c.typed(d), kHungarian) << "back as it was after the passphrase";
            EXPECT_TRUE(window->findChild<QMdiArea*>()->isVisible());
            EXPECT_FALSE(ShellState().AppLocked);

            // OK names the characters the file cannot keep; No goes back to the text.
            shell.messages.clear();
            shell.answers = {MessageAnswer::No};
            if (QString(c.form) == QLatin1String("frmEditBudgetNames"))
                Press(d, "cmdOK_Edit");
            else
                dynamic_cast<QAbstractButton*>(d.findChild<QPushButton*>(QStringLiteral("cmdOK")))
                    ->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(shell.messages, QStringList{kLostQuestion});
            EXPECT_EQ(c.typed(d), kHungarian);

            // Yes leaves it, by the window system's close request.
            shell.messages.clear();
            shell.answers = {MessageAnswer::Yes};
            d.windowHandle()->close();
            if (d.isVisible() && QString(c.form) == QLatin1String("frmEditBudgetNames")) {
                // The budget's panel closed first; the dialog itself goes next.
                shell.answers = {MessageAnswer::Yes};
                d.windowHandle()->close();
            }
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(Rows(c.stored), before) << "nothing is stored";
    }
}

TEST_F(EditorWaysOut, TheSeriesQuestionHoldsNoTypedWorkAndEveryWayOutDeletesNothing)
{
    Show(CalendarSectionCode);
    for (const WayOut& way : WaysOut()) {
        SCOPED_TRACE(way.name);
        Show(CalendarSectionCode);
        shell.messages.clear();
        EditorCase question{
            "frmInputCalendarDeleteRedo", CalendarSectionCode, {}, {}, {}, "cmdCancel", QString()};
        int answer = -1;
        script = [&](QDialog& d) {
            way.leave(*this, d, question);
            EXPECT_FALSE(d.isVisible());
        };
        answer =
            frmInputCalendarDeleteRedo::Ask(SectionOf<CalendarModule>(CalendarSectionCode).Window(),
                                            QStringLiteral("Standup"), QDate(2027, 3, 5));
        QTest::qWait(20);
        EXPECT_EQ(answer, 0) << "nothing deleted";
        EXPECT_EQ(shell.messages, QStringList());
        if (QLatin1String(way.name) == QLatin1String("the program's exit"))
            break; // the program has ended
    }
}

TEST_F(EditorWaysOut, TheProgramsExitWithYesEndsTheProgramAndStoresNothing)
{
    Show(TaskSectionCode);
    const QString before = Rows(QStringLiteral("fSec=15"));
    QString atClose;
    MainWindowSlots().CloseDatabase = [&] {
        atClose = Rows(QStringLiteral("fSec=15"));
        CloseDatabase();
    };
    Walk([&] { Trigger("mnuTodoNew"); },
         [&](QDialog& d) {
             Line(d, "ctlTask")->setText(QStringLiteral("Call the plumber"));
             shell.answers = {MessageAnswer::Yes};
             window->close();
         });
    EXPECT_EQ(endCalls, 1);
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_EQ(atClose, before);
}

TEST_F(EditorWaysOut, ASectionSwitchWithYesLeavesTheEditorThenSwitchesOnceItsCallerWentOn)
{
    Show(TaskSectionCode);
    const QString before = Rows(QStringLiteral("fSec=15"));
    int sectionAfterYes = -1;
    Walk([&] { Trigger("mnuTodoNew"); },
         [&](QDialog& d) {
             Line(d, "ctlTask")->setText(QStringLiteral("Call the plumber"));
             shell.answers = {MessageAnswer::Yes};
             SelectSection(ContactSectionCode);
             EXPECT_FALSE(d.isVisible());
             sectionAfterYes = Session().CurrentSection;
         });
    EXPECT_EQ(sectionAfterYes, TaskSectionCode) << "not beneath the editor's caller";
    EXPECT_EQ(Session().CurrentSection, ContactSectionCode);
    EXPECT_EQ(Rows(QStringLiteral("fSec=15")), before);
}

TEST_F(EditorWaysOut, TheTimeOutClosesAnUnchangedEditorAndLocksOnceItsCallerWentOn)
{
    Show(DiarySectionCode);
    bool closedByTimeOut = false;
    Walk([&] { SectionOf<DiaryModule>(DiarySectionCode).Window()->EditDay(0); },
         [&](QDialog& d) {
             TimeOut();
             closedByTimeOut = !d.isVisible();
         });
    EXPECT_TRUE(closedByTimeOut);
    // The lock follows at the next tick, once the diary's code went on.
    TimeOut();
    EXPECT_TRUE(ShellState().AppLocked);
    EXPECT_EQ(Session().CurrentSection, 0);
}

namespace {

// Types the text at the end of the box, key by key.
void TypeIntoBox(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->end(false);
    kvtest::TypeText(box, text);
}

// Runs the walk on the prompt once it is in front.
void OnTheOpenPrompt(std::function<void(frmInputbox&)> walk)
{
    QTimer::singleShot(0, [walk] {
        auto* prompt = dynamic_cast<frmInputbox*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        walk(*prompt);
        if (prompt->isVisible()) {
            ADD_FAILURE() << "the prompt was left open";
            prompt->Discard();
        }
    });
}

} // namespace

// The time-out on an open prompt: its box empty while covered, the sections out of sight, the
// text back after the passphrase.
#define EXPECT_COVERED_AND_GIVEN_BACK(dialog, box)                                                 \
    do {                                                                                           \
        TimeOut();                                                                                 \
        EXPECT_TRUE((dialog).Covered());                                                           \
        EXPECT_TRUE((box)->text().isEmpty());                                                      \
        EXPECT_TRUE((box)->displayText().isEmpty());                                               \
        EXPECT_FALSE(window->findChild<QMdiArea*>()->isVisible());                                 \
        shell.entries = {kPassphrase};                                                             \
        auto* resume = (dialog).findChild<QPushButton*>(QStringLiteral("cmdResume"));              \
        ASSERT_NE(resume, nullptr);                                                                \
        resume->click();                                                                           \
        EXPECT_FALSE((dialog).Covered());                                                          \
        EXPECT_EQ((box)->text(), kTypedWork) << "back as it was after the passphrase";             \
        EXPECT_TRUE(window->findChild<QMdiArea*>()->isVisible());                                  \
        EXPECT_FALSE(ShellState().AppLocked);                                                      \
    } while (false)

TEST_F(EditorWaysOut, ANewMemosSubjectTypedIntoThePromptOutlastsEveryWayOutAndTheTimeOut)
{
    Show(MemoSectionCode);
    const QString before = Rows(QStringLiteral("fSec=14"));
    QString subjectInEditor;
    OnTheOpenPrompt([&](frmInputbox& prompt) {
        QLineEdit* box = Line(prompt, "txtInput");
        TypeIntoBox(box, kTypedWork);
        ASSERT_EQ(box->text(), kTypedWork);
        for (const WayOut& way : WaysOut()) {
            SCOPED_TRACE(way.name);
            shell.messages.clear();
            shell.answers = {MessageAnswer::No};
            const EditorCase asPrompt{"frmInputbox", MemoSectionCode, {}, {}, {}, "cmdCancel", {}};
            way.leave(*this, prompt, asPrompt);
            EXPECT_TRUE(prompt.isVisible()) << "No keeps the prompt";
            EXPECT_EQ(box->text(), kTypedWork);
            ASSERT_EQ(shell.messages.size(), 1);
            EXPECT_TRUE(shell.messages[0].startsWith(GetMessageText(20)))
                << shell.messages[0].toStdString();
        }
        EXPECT_EQ(Session().CurrentSection, MemoSectionCode);
        EXPECT_TRUE(Session().DatabaseOpen);

        EXPECT_COVERED_AND_GIVEN_BACK(prompt, box);

        // OK hands the subject to the memo's editor; leaving it stores nothing.
        script = [&](QDialog& editor) {
            subjectInEditor = Line(editor, "ctlSubject")->text();
            shell.answers = {MessageAnswer::Yes};
            editor.reject();
        };
        Press(prompt, "cmdOK");
    });
    Trigger("mnuMemoAdd");
    script = nullptr;
    EXPECT_EQ(subjectInEditor, kTypedWork);
    EXPECT_EQ(Rows(QStringLiteral("fSec=14")), before) << "nothing is stored";
}

// A new name asked for inside a name editor: the time-out covers the prompt and the editor
// beneath it, and the passphrase gives both back.
TEST_F(EditorWaysOut, ANameTypedIntoThePromptOfANameEditorOutlastsTheTimeOut)
{
    struct Case {
        const char* form;
        int section;
        std::function<void(EditorWaysOut&)> open;
        QString stored;
    };
    const Case cases[] = {
        {"frmEditCategories", TaskSectionCode,
         [](EditorWaysOut&) {
             DialogState().CategorySection = TaskSectionCode;
             frmEditCategories editor(SectionOf<TaskModule>(TaskSectionCode).Window());
             ShowModalDialog(editor);
         },
         QStringLiteral("fSec=10")},
        {"frmEditBudgetPaymode", BudgetSectionCode,
         [](EditorWaysOut& t) { t.Trigger("mnuBudgetPayment"); },
         QStringLiteral("fSec=8 Or fSec=17")},
    };
    // The program's own prompt, not the test's stand-in.
    UiHooks().InputBox = AskInPrompt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Show(c.section);
        const QString before = Rows(c.stored);
        Walk([&] { c.open(*this); },
             [&](QDialog& d) {
                 auto& editor = dynamic_cast<EditorFrame&>(d);
                 bool prompted = false;
                 OnTheOpenPrompt([&](frmInputbox& prompt) {
                     prompted = true;
                     QLineEdit* box = Line(prompt, "txtInput");
                     TypeIntoBox(box, kTypedWork);
                     EXPECT_COVERED_AND_GIVEN_BACK(prompt, box);
                     EXPECT_FALSE(editor.Covered());
                     // Esc asks first; No keeps the name typed.
                     shell.messages.clear();
                     shell.answers = {MessageAnswer::No};
                     QTest::keyClick(box, Qt::Key_Escape);
                     EXPECT_TRUE(prompt.isVisible());
                     EXPECT_EQ(shell.messages.size(), 1);
                     Press(prompt, "cmdOK");
                 });
                 Press(d, "cmdNew");
                 EXPECT_TRUE(prompted);
                 auto* list = Child<QListWidget>(d, "CatList");
                 EXPECT_EQ(list->findItems(kTypedWork, Qt::MatchExactly).size(), 1)
                     << "the name is taken as typed";
                 // Left with Yes: nothing is stored.
                 shell.answers = {MessageAnswer::Yes};
                 d.windowHandle()->close();
             });
        EXPECT_EQ(Rows(c.stored), before);
    }
}

// The search: what was typed comes back after the passphrase, what it found (a private memo)
// goes with the time-out, and every way out closes it without a question.
TEST_F(EditorWaysOut, TheSearchKeepsItsTypedTextAndLetsGoOfTheRecordsItFound)
{
    MemoRecord memo;
    memo.Subject = QStringLiteral("Garden plan");
    memo.Memo = QStringLiteral("plant two quinces");
    memo.Private = true;
    ASSERT_EQ(
        SaveMemo(Session().CurrentDatabase, memo, Owner(), QDateTime::currentDateTime()).Message,
        0);
    Show(MemoSectionCode);
    InstallFind();
    Walk([&] { Trigger("mnuEditFind"); },
         [&](QDialog& d) {
             auto& search = dynamic_cast<EditorFrame&>(d);
             QLineEdit* box = Line(d, "txtFind");
             TypeIntoBox(box, QStringLiteral("quinces"));
             Press(d, "cmdFind");
             auto* list = Child<QTreeWidget>(d, "LV");
             ASSERT_EQ(list->topLevelItemCount(), 1);
             EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Garden plan"));
             // The next text, typed and not yet looked for.
             box->clear();
             TypeIntoBox(box, kTypedWork);
             EXPECT_COVERED_AND_GIVEN_BACK(search, box);
             EXPECT_EQ(list->topLevelItemCount(), 0) << "the private memo found is not shown";
             shell.messages.clear();
             QTest::keyClick(box, Qt::Key_Escape);
             EXPECT_FALSE(d.isVisible());
             EXPECT_TRUE(shell.messages.isEmpty());
         });
    EXPECT_EQ(Session().CurrentSection, MemoSectionCode);
}

#undef EXPECT_COVERED_AND_GIVEN_BACK

// What the user does to read a long note changes nothing it would store: the wheel, Ctrl+End,
// the caret moved, a selection and a drop-down opened and closed leave the editor unchanged, and
// Esc closes it without the question. A letter typed still asks.
TEST_F(EditorWaysOut, ReadingALongNoteIsNoChange)
{
    QString note;
    for (int line = 1; line <= 200; ++line)
        note += QStringLiteral("Line %1 of a note that scrolls\n").arg(line);
    struct ReadCase {
        const char* form;
        int section;
        const char* box;
        std::function<void(EditorWaysOut&, const QString&)> open;
    };
    const std::vector<ReadCase> cases = {
        {"frmEditTodo", TaskSectionCode, "ctlNote",
         [](EditorWaysOut& t, const QString& text) {
             TaskRecord task;
             task.Subject = QStringLiteral("Pay rent");
             task.Note = text;
             ASSERT_EQ(SaveTask(Session().CurrentDatabase, task, Owner()).Message, 0);
             SectionOf<TaskModule>(TaskSectionCode)
                 .OpenSearchHit(SearchHit{task.Key, {}, {}, {}, {}});
             t.Trigger("mnuTodoEdit");
         }},
        {"frmEditNotepad", MemoSectionCode, "ctlNote",
         [](EditorWaysOut& t, const QString& text) {
             MemoRecord memo;
             memo.Subject = QStringLiteral("Garden plan");
             memo.Memo = text;
             ASSERT_EQ(
                 SaveMemo(Session().CurrentDatabase, memo, Owner(), QDateTime::currentDateTime())
                     .Message,
                 0);
             SectionOf<MemoModule>(MemoSectionCode)
                 .OpenSearchHit(SearchHit{memo.Key, {}, {}, {}, {}});
             t.Trigger("mnuMemoEdit");
         }},
        {"frmEditConfidential", ConfidentialSectionCode, "txtNotes",
         [](EditorWaysOut&, const QString& text) {
             ConfidentialRecord record;
             record.Kind = 3;
             record.Fields[0] = QStringLiteral("Bank login");
             record.Notes = text;
             ASSERT_EQ(SaveConfidential(Session().CurrentDatabase, record, Owner(),
                                        QDateTime::currentDateTime())
                           .Message,
                       0);
             SectionOf<ConfidentialModule>(ConfidentialSectionCode)
                 .OpenSearchHit(SearchHit{record.Key, {}, {}, {}, {}});
             frmClassified* w = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
             Child<QPushButton>(*w, "cmdEdit")->click();
         }},
        {"frmEditCalendar", CalendarSectionCode, "ctlNotes",
         [](EditorWaysOut&, const QString& text) {
             AppointmentRecord a;
             a.Owner = Owner();
             a.Start = Minutes(QDateTime(QDate(2024, 5, 20), QTime(9, 30)));
             a.End = a.Start + 60;
             a.Subject = QStringLiteral("Dentist");
             a.Notes = text;
             ASSERT_EQ(SaveAppointment(Session().CurrentDatabase, a), 0);
             SectionOf<CalendarModule>(CalendarSectionCode).Window()->OpenAppointment(a.Key);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.form);
        for (const bool typed : {false, true}) {
            Show(c.section);
            shell.messages.clear();
            shell.answers = {MessageAnswer::Yes};
            bool opened = false;
            Walk([&] { c.open(*this, note); },
                 [&](QDialog& d) {
                     opened = true;
                     EXPECT_EQ(d.objectName(), QLatin1String(c.form));
                     auto* box = Child<QPlainTextEdit>(d, c.box);
                     ASSERT_NE(box, nullptr);
                     ASSERT_TRUE(box->toPlainText().startsWith(QStringLiteral("Line 1 ")));
                     box->setFocus();
                     // The caret moved, a selection, a drop-down opened and closed.
                     QTest::keyClick(box, Qt::Key_Down);
                     QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
                     box->selectAll();
                     box->moveCursor(QTextCursor::Start);
                     for (QComboBox* list : d.findChildren<QComboBox*>()) {
                         if (!list->isVisible())
                             continue;
                         list->showPopup();
                         list->hidePopup();
                     }
                     // Ctrl+End and the wheel: the note stays scrolled down.
                     QScrollBar* bar = box->verticalScrollBar();
                     QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
                     QWheelEvent wheel(
                         QPointF(10, 10), box->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                         QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                     QApplication::sendEvent(box->viewport(), &wheel);
                     EXPECT_GT(bar->value(), 0) << "the note shows its end";
                     auto& editor = dynamic_cast<EditorFrame&>(d);
                     if (typed)
                         QTest::keyClicks(box, QStringLiteral("x"));
                     EXPECT_EQ(editor.HoldsChanges(), typed);
                     QTest::keyClick(&d, Qt::Key_Escape);
                     EXPECT_FALSE(d.isVisible());
                 });
            EXPECT_TRUE(opened);
            if (typed) {
                ASSERT_EQ(shell.messages.size(), 1);
                EXPECT_TRUE(shell.messages[0].startsWith(GetMessageText(20)));
            } else {
                EXPECT_EQ(shell.messages, QStringList()) << "no question after reading";
            }
        }
    }
}
