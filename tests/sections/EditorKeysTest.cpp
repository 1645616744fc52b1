// Every record and name editor of the program, opened as the user opens it, under the one
// keyboard rule: Tab walks its fields in the order they are read, and the buttons after them;
// Enter in a one-line field is OK; and every box whose text it stores stops at what the file
// keeps for that text, naming how much of a longer paste it kept.
#include "OpenedEditorsFixture.h"
#include "SectionSamples.h"
#include "calendar/view/frmDiary.h"
#include "notes/view/CheckedDateEdit.h"
#include "notes/view/frmClassified.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/TextLimit.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/dialogs/frmOptions.h"
#include "shell/guards/EditorFrame.h"
#include "storage/PayloadCodec.h"
#include "texts/MessageTable.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using namespace kv;
using namespace kvtest::samples;

// A namespace of its own: a unity build puts the other editors' tests in the same file.
namespace editor_keys {
namespace {

const QString kPassphrase = kvtest::kOpenedEditorsPassphrase;

// The editor in front, as the user has it, so that the focus and the keys go where they are sent.
void Activate(QDialog& dialog)
{
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Leaves an editor a walk has left open, without a question.
void Leave(QDialog& dialog)
{
    if (dialog.isVisible())
        dynamic_cast<EditorFrame&>(dialog).Discard();
}

class EditorKeys;

// One editor: how the user opens it, where a Tab walk starts and the controls it reaches (the
// fields in the order they are read, the buttons last), the one-line field Enter is pressed in
// once the editor holds what its OK needs, and the boxes whose text it reads into a number.
struct EditorCase {
    const char* form;
    int section; // the section it is opened over; 0: the main window itself
    std::function<void(EditorKeys&)> open;
    QStringList tabWalk; // from its first entry round to it again
    std::function<void(QDialog&)> fill;
    const char* enterIn;
    QStringList numbers;
};

class EditorKeys : public kvtest::OpenedEditorsFixture {
protected:
    // Opens the editor of the case as the user does, runs the walk with the editor in front,
    // then leaves it if the walk did not.
    void InEditor(const EditorCase& c, std::function<void(QDialog&)> walk)
    {
        if (c.section != 0)
            Show(c.section);
        Walk([&] { c.open(*this); },
             [walk](QDialog& d) {
                 Activate(d);
                 walk(d);
                 Leave(d);
             });
    }
};

// The name Tab reaches: a control's own; for the edit part of a spin box or drop-down, its box's;
// for a part of a date picker with a tick, the picker's and the part's.
QString NameOf(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("<none>");
    QWidget* parent = widget->parentWidget();
    if (qobject_cast<QLineEdit*>(widget) &&
        (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return NameOf(parent);
    if (dynamic_cast<CheckedDateEdit*>(parent))
        return parent->objectName() + QLatin1Char('.') + widget->objectName();
    return widget->objectName();
}

// The controls Tab reaches from the first one, once round.
QStringList TabWalk(QDialog& dialog, QWidget* first)
{
    first->setFocus(Qt::TabFocusReason);
    QStringList walked{NameOf(QApplication::focusWidget())};
    for (int i = 0; i < 120; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at || at->window() != &dialog)
            break;
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (next == first || (next && next->focusProxy() == first))
            break;
        walked << NameOf(next);
    }
    return walked;
}

QLineEdit* Line(QDialog& d, const char* name)
{
    return Child<QLineEdit>(d, name);
}

std::vector<EditorCase> Editors()
{
    const auto lines = [](std::vector<std::pair<const char*, const char*>> texts) {
        return std::function<void(QDialog&)>([texts](QDialog& d) {
            for (const auto& [name, text] : texts)
                Line(d, name)->setText(QString::fromUtf8(text));
        });
    };
    QStringList contactWalk{"ctlFirstName",
                            "ctlLastName",
                            "ctlTitle",
                            "ctlSuffix",
                            "ctlJobTitle",
                            "ctlCompanyName",
                            "ctlFileAs",
                            "ctlAddress_2",
                            "ctlHomeAddressStreet",
                            "ctlHomeAddressCity",
                            "ctlHomeAddressPostalCode",
                            "ctlHomeAddressState",
                            "ctlHomeAddressCountry",
                            "ctlBirthday",
                            "cmdBirthday",
                            "ctlAnniversary",
                            "cmdAnniversary",
                            "ctlGender_1",
                            "ctlGovernmentIDNumber",
                            "ctlSpouse",
                            "ctlChildren"};
    for (int i = 0; i < 10; ++i)
        contactWalk << QStringLiteral("ctlComLabel_%1").arg(i)
                    << QStringLiteral("ctlCom_%1").arg(i);
    contactWalk << "ctlComDisplay"
                << "ctlNotes";
    for (int i = 1; i <= 9; ++i)
        contactWalk << QStringLiteral("ctlUser%1").arg(i);
    contactWalk << "txtCategories"
                << "cboCategory"
                << "cmdEditCat"
                << "ctlPrivate"
                << "cmdOK"
                << "cmdEsc";
    return {
        {"frmEditTodo",
         TaskSectionCode,
         [](EditorKeys& t) { t.Trigger("mnuTodoNew"); },
         {"cboCategory", "cmdEditCat", "ctlTask", "ctlPri_0", "ctlPrivate", "ctlDateDue.chkDate",
          "ctlDateCompleted.chkDate", "ctlNote", "cmdEsc", "cmdOK"},
         lines({{"ctlTask", "Call the plumber"}}),
         "ctlTask",
         {}},
        {"frmEditNotepad",
         MemoSectionCode,
         [](EditorKeys& t) {
             QTimer::singleShot(0, [] {
                 auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                 ASSERT_NE(prompt, nullptr);
                 Line(*prompt, "txtInput")->setText(QStringLiteral("Call back"));
                 // Enter in the prompt's box is its OK too.
                 QTest::keyClick(Line(*prompt, "txtInput"), Qt::Key_Return);
             });
             t.Trigger("mnuMemoAdd");
         },
         {"ctlSubject", "ctlNote", "ctlPrivate", "ctlCategory", "cmdEditCat", "cmdEsc", "cmdOK"},
         {},
         "ctlSubject",
         {}},
        {"frmEditConfidential",
         ConfidentialSectionCode,
         [](EditorKeys&) {
             frmClassified* w = SectionOf<ConfidentialModule>(ConfidentialSectionCode).Window();
             w->cat_Click(1);
             Child<QPushButton>(*w, "cmdAdd")->click();
         },
         {"ctlPrivate", "txtCtl_0", "txtCtl_1", "txtCtl_2", "txtCtl_3", "txtNotes", "cmdEsc",
          "cmdOK"},
         lines({{"txtCtl_0", "First Bank"}}),
         "txtCtl_2",
         {}},
        {"frmEditAddress",
         ContactSectionCode,
         [](EditorKeys& t) { t.Trigger("mnuAddressAdd"); },
         contactWalk,
         lines({{"ctlLastName", "Kovács"}, {"ctlFirstName", "Anna"}}),
         "ctlCompanyName",
         {}},
        {"frmEditCalendar",
         CalendarSectionCode,
         [](EditorKeys& t) { t.Trigger("mnuCalendarNewApp"); },
         {"ctlSubject", "ctlLocation", "ctlDate",    "ctlAllday",     "ctlPrivate",    "ctlHH_0",
          "ctlNN_0",    "SliderHH_0",  "SliderNN_0", "ctlHH_1",       "ctlNN_1",       "SliderHH_1",
          "SliderNN_1", "ctlHH_2",     "ctlNN_2",    "cmdDuration_0", "cmdDuration_1", "ctlAlarmYN",
          "Redo_0",     "ctlNotes",    "cmdOK",      "cmdEsc"},
         lines({{"ctlSubject", "Dentist"}, {"ctlLocation", "München"}}),
         "ctlHH_0",
         {"ctlHH_0", "ctlNN_0", "ctlHH_1", "ctlNN_1", "ctlHH_2", "ctlNN_2"}},
        {"frmEditText",
         DiarySectionCode,
         [](EditorKeys&) { SectionOf<DiaryModule>(DiarySectionCode).Window()->EditDay(0); },
         {"txt", "cmdEsc", "cmdOK"},
         {},
         nullptr,
         {}},
        {"frmEditBudget",
         BudgetSectionCode,
         [](EditorKeys& t) { t.Trigger("mnuBudgetAdd_2"); },
         {"ctlCD_0", "ctlCD_1", "ctlAmount", "ctlXDate", "ctlSubject", "ctlPartner", "cboCategory",
          "cmdEditCat", "ctlPayment", "cmdEditPayment", "ctlBW", "ctlNote", "cmdOK", "cmdEsc"},
         lines({{"ctlAmount", "12.50"}, {"ctlSubject", "Rent"}}),
         "ctlPartner",
         {"ctlAmount"}},
        {"frmEditBudgetNames",
         BudgetSectionCode,
         [](EditorKeys& t) {
             t.Shell().entries = {kPassphrase};
             t.Trigger("mnuBudgetBudgets");
         },
         {"LV1", "cmdNew", "cmdEdit", "cmdDelete", "cmdOK", "cmdEsc"},
         {},
         nullptr,
         {}},
        {"frmEditBudgetPaymode",
         BudgetSectionCode,
         [](EditorKeys& t) { t.Trigger("mnuBudgetPayment"); },
         {"CatList", "cmdNew", "cmdRename", "cmdDelete", "cmdMove_0", "cmdMove_1", "cmdOK",
          "cmdEsc"},
         {},
         nullptr,
         {}},
        {"frmEditCategories",
         TaskSectionCode,
         [](EditorKeys&) {
             DialogState().CategorySection = TaskSectionCode;
             frmEditCategories editor(SectionOf<TaskModule>(TaskSectionCode).Window());
             ShowModalDialog(editor);
         },
         {"CatList", "cmdNew", "cmdRename", "cmdDelete", "cmdOK", "cmdEsc"},
         {},
         nullptr,
         {}},
        {"frmOptions",
         0,
         [](EditorKeys&) { ShowPreferences(); },
         {"tbsOptions", "StartScreen_0", "CatShow_0", "DiaryShow_0", "TodoShowCompleted", "cmdOK",
          "cmdCancel"},
         {},
         "PIN",
         {}},
    };
}

// The boxes of an editor that take typed text now: shown, enabled and not read-only.
QList<QWidget*> TypedBoxes(QDialog& d)
{
    QList<QWidget*> boxes;
    for (QWidget* widget : d.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&d) || !widget->isEnabled() || widget->window() != &d)
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            QWidget* parent = line->parentWidget();
            if (qobject_cast<QAbstractSpinBox*>(parent))
                continue;
            if (auto* combo = qobject_cast<QComboBox*>(parent)) {
                if (!combo->isVisibleTo(&d))
                    continue;
                boxes << combo;
                continue;
            }
            if (!line->isReadOnly())
                boxes << line;
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            if (!plain->isReadOnly())
                boxes << plain;
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            if (!rich->isReadOnly())
                boxes << rich;
        }
    }
    return boxes;
}

QString BoxName(const QWidget* box)
{
    return box->objectName().isEmpty() && box->parentWidget() ? box->parentWidget()->objectName()
                                                              : box->objectName();
}

} // namespace

TEST_F(EditorKeys, TabWalksEveryEditorsFieldsInTheOrderTheyAreRead)
{
    for (const EditorCase& c : Editors()) {
        SCOPED_TRACE(c.form);
        InEditor(c, [&](QDialog& d) {
            QWidget* first = d.findChild<QWidget*>(c.tabWalk.front());
            ASSERT_NE(first, nullptr);
            if (auto* date = dynamic_cast<CheckedDateEdit*>(first))
                first = date->CheckBox();
            EXPECT_EQ(TabWalk(d, first), c.tabWalk);
        });
    }
}

// The transaction's amount, then Tab twice: the description, not the date's next part.
TEST_F(EditorKeys, TabFromTheAmountLeavesTheDateForTheDescription)
{
    Show(BudgetSectionCode);
    Walk([&] { Trigger("mnuBudgetAdd_2"); },
         [&](QDialog& d) {
             Activate(d);
             QLineEdit* amount = Line(d, "ctlAmount");
             amount->setFocus();
             QTest::keyClicks(amount, QStringLiteral("12.50"));
             QTest::keyClick(amount, Qt::Key_Tab);
             EXPECT_EQ(NameOf(QApplication::focusWidget()), QStringLiteral("ctlXDate"));
             const QDate date = Child<QDateEdit>(d, "ctlXDate")->date();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             EXPECT_EQ(NameOf(QApplication::focusWidget()), QStringLiteral("ctlSubject"));
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rent"));
             EXPECT_EQ(Line(d, "ctlSubject")->text(), QStringLiteral("Rent"));
             EXPECT_EQ(Child<QDateEdit>(d, "ctlXDate")->date(), date);
             Leave(d);
         });
}

TEST_F(EditorKeys, EnterInAOneLineFieldIsOkInEveryEditorAndPressesAFocusedButton)
{
    for (const EditorCase& c : Editors()) {
        SCOPED_TRACE(c.form);
        // Enter on the focused Esc of a changed editor asks what Esc asks; No keeps it.
        InEditor(c, [&](QDialog& d) {
            auto& editor = dynamic_cast<EditorFrame&>(d);
            if (c.fill)
                c.fill(d);
            auto* esc = d.findChild<QPushButton*>(QStringLiteral("cmdEsc"));
            if (!esc)
                esc = d.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
            ASSERT_NE(esc, nullptr);
            esc->setFocus();
            shell.messages.clear();
            shell.answers = {MessageAnswer::No};
            QTest::keyClick(esc, Qt::Key_Return);
            EXPECT_EQ(shell.messages.isEmpty(), !editor.HoldsChanges());
            EXPECT_TRUE(d.isVisible() == editor.HoldsChanges());
        });
        if (!c.enterIn)
            continue;
        bool accepted = false;
        InEditor(c, [&](QDialog& d) {
            if (c.fill)
                c.fill(d);
            QWidget* field = d.findChild<QWidget*>(QLatin1String(c.enterIn));
            ASSERT_NE(field, nullptr);
            if (auto* tabs = d.findChild<QTabBar*>(QStringLiteral("tbsOptions")))
                tabs->setCurrentIndex(2);
            field->setFocus();
            shell.messages.clear();
            shell.entries = {kPassphrase};
            QTest::keyClick(field, Qt::Key_Return);
            accepted = dynamic_cast<EditorFrame&>(d).Accepted();
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_TRUE(accepted);
    }
}

TEST_F(EditorKeys, EveryStoredBoxStopsAtWhatTheFileKeepsAndNamesWhatItCutFromAPaste)
{
    for (const EditorCase& c : Editors()) {
        SCOPED_TRACE(c.form);
        InEditor(c, [&](QDialog& d) {
            if (auto* tabs = d.findChild<QTabBar*>(QStringLiteral("tbsOptions")))
                tabs->setCurrentIndex(3);
            if (QLatin1String(c.form) == QLatin1String("frmEditBudgetNames"))
                Child<QPushButton>(d, "cmdNew")->click();
            const QList<QWidget*> boxes = TypedBoxes(d);
            EXPECT_FALSE(boxes.isEmpty() && QLatin1String(c.form) != "frmEditBudgetPaymode" &&
                         QLatin1String(c.form) != "frmEditCategories");
            for (QWidget* box : boxes) {
                const QString name = BoxName(box);
                SCOPED_TRACE(name.toStdString());
                if (c.numbers.contains(name)) {
                    EXPECT_EQ(TextLimitOf(box), 0) << "read into a number";
                    continue;
                }
                ASSERT_EQ(TextLimitOf(box), MaxTextLength);
                QWidget* edit = box;
                if (auto* combo = qobject_cast<QComboBox*>(box))
                    edit = combo->lineEdit();
                edit->setFocus();
                const qsizetype before = LimitedLength(box);
                // Words, as people paste them.
                QString pasted = QStringLiteral("word ").repeated((MaxTextLength + 10) / 5);
                QApplication::clipboard()->setText(pasted);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(LimitedLength(box), MaxTextLength);
                // The diary's text is stored with CR LF.
                const LineBreaks breaks =
                    QLatin1String(c.form) == "frmEditText" ? LineBreaks::Two : LineBreaks::One;
                EXPECT_EQ(
                    ShownInputNote(edit),
                    CutTextNote(MaxTextLength + 10, MaxTextLength - before, MaxTextLength, breaks));
            }
            QApplication::clipboard()->clear();
        });
    }
}

// A new memo's subject typed into the prompt is work of the memo's dialog: Esc asks about it,
// the time-out covers it rather than closing it, and OK stores it whole.
TEST_F(EditorKeys, TheSubjectTypedIntoThePromptCountsAsAChangeOfTheMemo)
{
    Show(MemoSectionCode);
    const QString subject = QString(300, QLatin1Char('s'));
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        QLineEdit* box = Line(*prompt, "txtInput");
        // The prompt stops where the memo's subject does, and names what it cut.
        box->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("word ").repeated(13002));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text().size(), MaxTextLength);
        EXPECT_EQ(ShownInputNote(box), CutTextNote(65010, 65000, 65000, LineBreaks::One));
        QApplication::clipboard()->clear();
        box->setText(subject);
        Child<QPushButton>(*prompt, "cmdOK")->click();
    });
    Walk([&] { Trigger("mnuMemoAdd"); },
         [&](QDialog& d) {
             Activate(d);
             auto& editor = dynamic_cast<EditorFrame&>(d);
             EXPECT_EQ(Line(d, "ctlSubject")->text(), subject);
             EXPECT_TRUE(editor.HoldsChanges());
             shell.messages.clear();
             shell.answers = {MessageAnswer::No};
             QTest::keyClick(&d, Qt::Key_Escape);
             EXPECT_TRUE(d.isVisible());
             // The question names the subject's beginning.
             EXPECT_EQ(shell.messages,
                       QStringList{GetMessageText(20) + QStringLiteral("\r\n\r\n   ") +
                                   subject.left(119) + QChar(0x2026)});
             // The time-out covers the dialog; the passphrase gives the subject back.
             TimeOut();
             EXPECT_TRUE(d.isVisible());
             EXPECT_TRUE(editor.Covered());
             shell.entries = {kPassphrase};
             Child<QPushButton>(d, "cmdResume")->click();
             EXPECT_EQ(Line(d, "ctlSubject")->text(), subject);
             Child<QPushButton>(d, "cmdOK")->click();
             EXPECT_FALSE(d.isVisible());
         });
    const std::vector<NoteListEntry> listed = ListMemos(Session().CurrentDatabase, -1);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Text, subject) << "kept whole, past what a list column holds";
}

} // namespace editor_keys
