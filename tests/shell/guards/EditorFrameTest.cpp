// The frame under every record editor, on an editor of its own with one control of each kind:
// the one question on every way out, the changes it counts, the storable check at OK and the
// time-out's cover; and the text prompt, which stands on it for what was typed into it.
#include "shell/guards/EditorFrame.h"

#include "shell/controls/InputNote.h"
#include "shell/dialogs/frmInputbox.h"
#include "shell/services/ShellTestHooks.h"
#include "shell/services/StorableText.h"
#include "storage/ScriptedShell.h"
#include "support/FreedTexts.h"
#include "support/KeyTable.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kv;

namespace {

// Compared as a whole, line breaks and indent included. The name at the end is the sample's
// subject "Standup" with " at nine" typed after it.
const QString kDiscard = QStringLiteral("Discard changes?\r\n\r\n   Standup at nine");
// Under the cover the question names the window, never what was typed.
const QString kDiscardCovered = QStringLiteral("Discard changes?\r\n\r\n   Sample");

// An editor with one control of each kind the frame reads, a box whose text is never stored
// and a list entry stored outside any box.
class SampleEditor : public EditorFrame {
public:
    // The values set here, before the editor is shown, are the state that changes are measured
    // against: a freshly shown sample holds no changes.
    SampleEditor()
    {
        setObjectName(QStringLiteral("frmSample"));
        setWindowTitle(QStringLiteral("Sample"));
        auto* layout = new QVBoxLayout(this);
        // Gives the control its object name and its place in the layout. The dialog is the parent
        // and so owns the control; the member pointers only refer to it.
        const auto add = [&](QWidget* widget, const char* name) {
            widget->setObjectName(QLatin1String(name));
            layout->addWidget(widget);
        };
        add(subject = new QLineEdit(this), "ctlSubject");
        add(note = new QPlainTextEdit(this), "ctlNote");
        add(amount = new QLineEdit(this), "ctlAmount");
        add(privateBox = new QCheckBox(this), "ctlPrivate");
        add(kind = new QComboBox(this), "cboKind");
        add(fileAs = new QComboBox(this), "ctlFileAs");
        add(date = new QDateEdit(this), "ctlDate");
        add(slider = new QSlider(Qt::Horizontal, this), "sldLength");
        add(caption = new QLabel(this), "lblLength");
        add(names = new QListWidget(this), "lstNames");
        add(ok = new QPushButton(QStringLiteral("OK"), this), "cmdOK");
        add(esc = new QPushButton(QStringLiteral("Esc"), this), "cmdEsc");
        // Takes the amount out of the check for storable characters. Editing the box still counts
        // as a change.
        StoresNoText(amount);
        // Labels do not count as values by themselves; this call makes a different caption text a
        // change.
        ShowsValue(caption);
        kind->addItems({QStringLiteral("Call"), QStringLiteral("Visit")});
        // With an editable drop-down the text can differ from all its entries, so the typed text
        // has to be compared and restored apart from the list.
        fileAs->setEditable(true);
        fileAs->addItems({QStringLiteral("Kovács, Anna"), QStringLiteral("Anna Kovács")});
        names->addItems({QStringLiteral("Home"), QStringLiteral("Work")});
        subject->setText(QStringLiteral("Standup"));
        note->setPlainText(QStringLiteral("Room 4, second floor"));
        date->setDate(QDate(2027, 3, 5));
        caption->setText(QStringLiteral("30 minutes"));
        connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
        connect(esc, &QPushButton::clicked, this, [this] { reject(); });
    }

    // Reached by the OK button and by Ctrl+Enter. The counter lets a test tell a run of OK from a
    // close by some other path, and a double run from a single one.
    void cmdOK_Click() override
    {
        ++okCalls;
        Accept();
    }
    void Mark() { MarkChanged(); }

    QLineEdit* subject;
    QPlainTextEdit* note;
    QLineEdit* amount;
    QCheckBox* privateBox;
    QComboBox* kind;
    QComboBox* fileAs;
    QDateEdit* date;
    QSlider* slider;
    QLabel* caption;
    QListWidget* names;
    QPushButton* ok;
    QPushButton* esc;
    int okCalls = 0;
    // Gets one entry for each call of Closing. Tests compare the whole vector, so a second call
    // would fail them just as a wrong value would.
    std::vector<bool> closings;

protected:
    // List entries are in no text box, so each is handed to the check with a function to read it
    // and one to write it back. Both hold the item's pointer, so the rows must stay in the list
    // while the check is in use.
    void AddStoredTexts(StorableTextCheck& check) override
    {
        for (int row = 0; row < names->count(); ++row) {
            QListWidgetItem* item = names->item(row);
            check.Entry([item] { return item->text(); },
                        [item](const QString& text) { item->setText(text); }, names);
        }
    }
    void Closing(bool accepted) override { closings.push_back(accepted); }
    // The discard question quotes this text, so a subject of "Standup at nine" gives the question
    // in kDiscard. A covered editor uses its window title instead.
    QString DiscardedText() const override { return subject->text(); }
};

// The hooks are shared by all editors, and the tests fill them with lambdas that refer to their
// own local variables. Emptying them before and after each test keeps such a lambda from being
// called once its test has ended.
class EditorFrameTest : public ::testing::Test {
protected:
    void SetUp() override { EditorFrame::Hooks() = {}; }
    void TearDown() override { EditorFrame::Hooks() = {}; }

    // A shown editor, as the caller's modal display shows it.
    std::unique_ptr<SampleEditor> Shown()
    {
        auto editor = std::make_unique<SampleEditor>();
        editor->show();
        return editor;
    }

    kvtest::ShellTestHooks hooks;
    kvtest::ScriptedShell shell;
};

// Every way of leaving but OK, as the user takes it.
struct WayOut {
    // Goes into the trace of the loops below, so a failure says which way out it happened on.
    const char* name;
    std::function<void(SampleEditor&)> leave;
};

// The list is built on the first call and then kept. The keys go once to a box and once to the
// dialog itself, since Esc pressed in a child has to find its way up to the frame.
const std::vector<WayOut>& WaysOut()
{
    static const std::vector<WayOut> ways = {
        {"Esc key", [](SampleEditor& e) { QTest::keyClick(e.subject, Qt::Key_Escape); }},
        {"Esc key on the dialog", [](SampleEditor& e) { QTest::keyClick(&e, Qt::Key_Escape); }},
        {"Esc button", [](SampleEditor& e) { e.esc->click(); }},
        // The title-bar button and Alt+F4 reach the program as the window system's close
        // request.
        {"title-bar button or Alt+F4", [](SampleEditor& e) { e.windowHandle()->close(); }},
        {"close from code", [](SampleEditor& e) { e.close(); }},
    };
    return ways;
}

TEST_F(EditorFrameTest, EveryWayOutLeavesAnUnchangedEditorWithoutAQuestion)
{
    for (const WayOut& way : WaysOut()) {
        SCOPED_TRACE(way.name);
        auto editor = Shown();
        way.leave(*editor);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        // A single false means that Closing ran exactly once, and as a rejection, even on the
        // paths that arrive as a close request.
        EXPECT_EQ(editor->closings, std::vector<bool>{false});
        EXPECT_TRUE(shell.messages.empty());
    }
}

TEST_F(EditorFrameTest, EveryWayOutAsksTheOneQuestionAboutChangesWithNoTheDefault)
{
    for (const WayOut& way : WaysOut()) {
        SCOPED_TRACE(way.name);
        auto editor = Shown();
        // Setting a line box's text leaves the cursor at its end, so these keys turn "Standup"
        // into "Standup at nine".
        QTest::keyClicks(editor->subject, QStringLiteral(" at nine"));
        // The shell belongs to the fixture and lives through the whole loop, so the records of the
        // previous way out are dropped before the new counts are checked.
        shell.messages.clear();
        shell.defaultButtons.clear();

        shell.answers = {MessageAnswer::No};
        way.leave(*editor);
        EXPECT_TRUE(editor->isVisible()) << "No keeps the editor";
        EXPECT_EQ(editor->subject->text(), QStringLiteral("Standup at nine"));
        // After No the editor must not have begun to close: Closing may release what the editor
        // still needs.
        EXPECT_TRUE(editor->closings.empty());
        // An assertion, because the next lines read the first element.
        ASSERT_EQ(shell.defaultButtons.size(), 1u);
        EXPECT_EQ(shell.defaultButtons[0].first, kDiscard);
        EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);

        shell.answers = {MessageAnswer::Yes};
        way.leave(*editor);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_FALSE(editor->Accepted());
        EXPECT_EQ(editor->closings, std::vector<bool>{false});
        // One question for each of the two attempts: the earlier No is not remembered, and Yes
        // does not lead to a second question.
        EXPECT_EQ(shell.messageTexts(), (QStringList{kDiscard, kDiscard}));
    }
}

// The frame compares values and does not count edits, which is why a control set back to its first
// value leaves no change. Each case uses a new editor, so one control's change cannot hide another
// that goes unnoticed.
TEST_F(EditorFrameTest, EveryKindOfControlCountsAsAChangeAndPuttingItBackDoesNot)
{
    // change moves one control away from its value in the SampleEditor constructor, and back has
    // to set exactly that value again, or the last check of the case fails.
    struct Case {
        const char* name;
        std::function<void(SampleEditor&)> change;
        std::function<void(SampleEditor&)> back;
    };
    const Case cases[] = {
        {"line box", [](SampleEditor& e) { e.subject->setText(QStringLiteral("Standup!")); },
         [](SampleEditor& e) { e.subject->setText(QStringLiteral("Standup")); }},
        {"text box", [](SampleEditor& e) { e.note->appendPlainText(QStringLiteral("x")); },
         [](SampleEditor& e) { e.note->setPlainText(QStringLiteral("Room 4, second floor")); }},
        {"box of no stored text", [](SampleEditor& e) { e.amount->setText(QStringLiteral("5")); },
         [](SampleEditor& e) { e.amount->clear(); }},
        {"check box", [](SampleEditor& e) { e.privateBox->setChecked(true); },
         [](SampleEditor& e) { e.privateBox->setChecked(false); }},
        {"drop-down", [](SampleEditor& e) { e.kind->setCurrentIndex(1); },
         [](SampleEditor& e) { e.kind->setCurrentIndex(0); }},
        {"typed drop-down", [](SampleEditor& e) { e.fileAs->setEditText(QStringLiteral("A.")); },
         [](SampleEditor& e) { e.fileAs->setEditText(QStringLiteral("Kovács, Anna")); }},
        {"date", [](SampleEditor& e) { e.date->setDate(QDate(2027, 3, 6)); },
         [](SampleEditor& e) { e.date->setDate(QDate(2027, 3, 5)); }},
        {"slider", [](SampleEditor& e) { e.slider->setValue(40); },
         [](SampleEditor& e) { e.slider->setValue(0); }},
        {"label", [](SampleEditor& e) { e.caption->setText(QStringLiteral("45 minutes")); },
         [](SampleEditor& e) { e.caption->setText(QStringLiteral("30 minutes")); }},
        {"list entry", [](SampleEditor& e) { e.names->item(1)->setText(QStringLiteral("Club")); },
         [](SampleEditor& e) { e.names->item(1)->setText(QStringLiteral("Work")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = Shown();
        EXPECT_FALSE(editor->HoldsChanges());
        c.change(*editor);
        EXPECT_TRUE(editor->HoldsChanges());
        c.back(*editor);
        EXPECT_FALSE(editor->HoldsChanges());
    }
    // A caption or a note under a box is no value.
    auto editor = Shown();
    // Added after the editor was shown and without ShowsValue, so its text is no part of the
    // comparison.
    auto* note = new QLabel(editor.get());
    note->setText(QStringLiteral("Expected form: 1234.56"));
    EXPECT_FALSE(editor->HoldsChanges());
    // A change the editor marks itself holds, whatever the controls show.
    editor->Mark();
    EXPECT_TRUE(editor->HoldsChanges());
}

TEST_F(EditorFrameTest, CtrlEnterRunsOkFromAnyBox)
{
    auto editor = Shown();
    // A text box of several lines would take Return as a line break. Sent there with Ctrl, the key
    // must run OK instead, and just once.
    QTest::keyClick(editor->note, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(editor->okCalls, 1);
    EXPECT_TRUE(editor->Accepted());
    EXPECT_EQ(editor->closings, std::vector<bool>{true});
}

TEST_F(EditorFrameTest, OkNamesTheCharactersTheFileCannotKeepAndGoingBackKeepsTheText)
{
    // The subject has the first of these characters twice and the list entry has the second. The
    // question names each of them once, in the order they are met.
    const QString question =
        UnstorableTextQuestion({QStringLiteral("\u0151"), QStringLiteral("\u0170")}, false);
    auto editor = Shown();
    editor->subject->setText(QStringLiteral("Gy\u0151ri rendel\u0151"));
    editor->names->item(1)->setText(QStringLiteral("\u0170rhaj\u00f3"));
    // The amount box's text is read into a value, never stored: it is not looked at.
    editor->amount->setText(QStringLiteral("\u0661\u0662"));

    shell.answers = {MessageAnswer::No};
    editor->ok->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(shell.messageTexts(), QStringList{question});
    ASSERT_EQ(shell.defaultButtons.size(), 1u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    EXPECT_EQ(editor->subject->text(), QStringLiteral("Gy\u0151ri rendel\u0151"));
    EXPECT_EQ(editor->names->item(1)->text(), QStringLiteral("\u0170rhaj\u00f3"));
    // The focus goes to the first control that holds such a character, so the user can correct it
    // at once.
    EXPECT_EQ(editor->focusWidget(), editor->subject);

    shell.answers = {MessageAnswer::Yes};
    editor->ok->click();
    EXPECT_TRUE(editor->Accepted());
    EXPECT_EQ(editor->subject->text(), QStringLiteral("Gy?ri rendel?"));
    EXPECT_EQ(editor->names->item(1)->text(), QStringLiteral("?rhaj\u00f3"));
    EXPECT_EQ(editor->amount->text(), QStringLiteral("\u0661\u0662"));
    EXPECT_EQ(shell.messageTexts(), (QStringList{question, question}));
}

TEST_F(EditorFrameTest, AcceptingFromCodeChecksTheTextsToo)
{
    auto editor = Shown();
    editor->note->setPlainText(QStringLiteral("Zahnärztin Weiß, Győr"));
    shell.answers = {MessageAnswer::No};
    // Goes past the OK button and cmdOK_Click. The check has to sit in the closing path itself, or
    // code that accepts an editor could store texts nobody was asked about.
    editor->accept();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->Accepted());
    EXPECT_EQ(shell.messages.size(), 1u);
}

// The time-out's cover: the typed work leaves the boxes and comes back as it was after the
// passphrase.
TEST_F(EditorFrameTest, TheCoverEmptiesTheBoxesAndThePassphraseBringsThemBackAsTheyWere)
{
    // Both variables are captured by reference, so the test can change the passphrase's outcome
    // later and count how often the frame reports an uncovering.
    int uncovered = 0;
    bool passphraseRight = false;
    EditorFrame::Hooks().VerifyPassphrase = [&] { return passphraseRight; };
    EditorFrame::Hooks().Uncovered = [&] { ++uncovered; };
    auto editor = Shown();
    editor->subject->setText(QStringLiteral("Győri rendelő"));
    editor->subject->setCursorPosition(3);
    editor->note->setPlainText(QStringLiteral("Second line\nthird"));
    QTextCursor cursor = editor->note->textCursor();
    // Selects from 2 to 6, with the cursor at the far end. Anchor and position are checked
    // separately afterwards, because the selected text alone would not show its direction.
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    editor->note->setTextCursor(cursor);
    editor->fileAs->setEditText(QStringLiteral("Kovács A."));
    ASSERT_TRUE(editor->HoldsChanges());

    editor->Cover();
    EXPECT_TRUE(editor->Covered());
    EXPECT_TRUE(EditorFrame::AnyCovered());
    EXPECT_TRUE(editor->subject->text().isEmpty());
    EXPECT_TRUE(editor->note->toPlainText().isEmpty());
    EXPECT_TRUE(editor->fileAs->currentText().isEmpty());
    // The drop-down's entries are names too, so they must be emptied along with the typed text,
    // while their number stays the same.
    for (int i = 0; i < editor->fileAs->count(); ++i)
        EXPECT_TRUE(editor->fileAs->itemText(i).isEmpty()) << i;
    // The button belongs to the cover and is looked up by name; once the editor is uncovered it
    // can no longer be found.
    auto* resume = editor->findChild<QPushButton*>(QStringLiteral("cmdResume"));
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(resume->isVisible());
    EXPECT_FALSE(editor->ok->isEnabled());
    // Nothing typed reaches a box, and OK cannot take the empty boxes.
    QTest::keyClick(resume, Qt::Key_Return, Qt::ControlModifier);
    editor->accept();
    EXPECT_EQ(editor->okCalls, 0);
    EXPECT_TRUE(editor->isVisible());
    // The boxes are empty now, but the changes still count. Otherwise leaving a covered editor
    // would discard the work without a question.
    EXPECT_TRUE(editor->HoldsChanges());

    resume->click();
    EXPECT_TRUE(editor->Covered()) << "a wrong passphrase keeps the cover";
    EXPECT_EQ(uncovered, 0);

    passphraseRight = true;
    resume->click();
    EXPECT_FALSE(editor->Covered());
    // The hook ran for the right passphrase and not for the wrong one before it.
    EXPECT_EQ(uncovered, 1);
    EXPECT_EQ(editor->findChild<QPushButton*>(QStringLiteral("cmdResume")), nullptr);
    EXPECT_TRUE(editor->ok->isEnabled());
    EXPECT_EQ(editor->subject->text(), QStringLiteral("Győri rendelő"));
    EXPECT_EQ(editor->subject->cursorPosition(), 3);
    EXPECT_EQ(editor->note->toPlainText(), QStringLiteral("Second line\nthird"));
    EXPECT_EQ(editor->note->textCursor().anchor(), 2);
    EXPECT_EQ(editor->note->textCursor().position(), 6);
    EXPECT_EQ(editor->fileAs->currentText(), QStringLiteral("Kovács A."));
    // "Kovács A." was typed and is in neither of the two entries. Restoring it must not add it to
    // the list, so the count stays 2.
    EXPECT_EQ(editor->fileAs->count(), 2);
    EXPECT_EQ(editor->fileAs->itemText(1), QStringLiteral("Anna Kovács"));
    EXPECT_TRUE(editor->HoldsChanges());
    EXPECT_TRUE(editor->closings.empty());
}

// A note that quotes what was typed and a tool tip go under the cover with the boxes, and so do
// the entries of lists and drop-downs and the texts of labels; the passphrase gives the note back
// where it stood.
TEST_F(EditorFrameTest, TheCoverTakesNotesToolTipsListsAndLabelsOutOfSight)
{
    EditorFrame::Hooks().VerifyPassphrase = [] { return true; };
    auto editor = Shown();
    editor->amount->setText(QStringLiteral("12a"));
    // The note quotes the box's text, so emptying the box alone would leave "12a" readable on the
    // screen.
    ShowInputNote(editor->amount, QStringLiteral("Cannot read \u201c12a\u201d as an amount."));
    // Moves the focus away from the amount box; the assertion below makes sure that the note is
    // still shown after that.
    editor->subject->setFocus();
    QToolTip::showText(editor->mapToGlobal(QPoint(4, 4)), QStringLiteral("Standup at nine"),
                       editor.get());
    // Without these two assertions the checks after Cover could pass simply because note and tip
    // had never been shown.
    ASSERT_FALSE(ShownInputNote(editor->amount).isEmpty());
    ASSERT_TRUE(QToolTip::isVisible());

    editor->Cover();
    EXPECT_TRUE(ShownInputNote(editor->amount).isEmpty());
    // Goes through all labels, so one added later is checked as well. lblCovered is left out
    // because it is the cover's own notice and has to be readable.
    for (const QLabel* label : editor->findChildren<QLabel*>())
        if (label->isVisible() && label->objectName() != QLatin1String("lblCovered")) {
            EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
        }
    EXPECT_TRUE(QToolTip::text().isEmpty());
    for (int row = 0; row < editor->names->count(); ++row)
        EXPECT_TRUE(editor->names->item(row)->text().isEmpty());
    for (int i = 0; i < editor->kind->count(); ++i)
        EXPECT_TRUE(editor->kind->itemText(i).isEmpty());

    // The hook answers yes at once, so one click uncovers the editor and gives back boxes, note,
    // caption, list entries and drop-down.
    editor->findChild<QPushButton*>(QStringLiteral("cmdResume"))->click();
    EXPECT_EQ(editor->amount->text(), QStringLiteral("12a"));
    EXPECT_EQ(ShownInputNote(editor->amount),
              QStringLiteral("Cannot read \u201c12a\u201d as an amount."));
    EXPECT_EQ(editor->caption->text(), QStringLiteral("30 minutes"));
    EXPECT_EQ(editor->names->item(1)->text(), QStringLiteral("Work"));
    EXPECT_EQ(editor->kind->currentText(), QStringLiteral("Call"));
}

// No VerifyPassphrase hook is set here: throwing the work away needs no passphrase, but it still
// needs the answer to the question.
TEST_F(EditorFrameTest, LeavingACoveredEditorAsksAndDiscardsWithoutThePassphrase)
{
    auto editor = Shown();
    editor->subject->setText(QStringLiteral("Standup moved"));
    editor->Cover();
    // The question names no text of the editor: whoever sits at the screen reads it.
    shell.answers = {MessageAnswer::No};
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_TRUE(editor->Covered());
    EXPECT_EQ(shell.messageTexts(), QStringList{kDiscardCovered});
    shell.answers = {MessageAnswer::Yes};
    editor->windowHandle()->close();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->Accepted());
    // A closed editor no longer counts as covered, although it was never uncovered.
    EXPECT_FALSE(EditorFrame::AnyCovered());
    // Discarding must not put the typed text back into the boxes on the way out.
    EXPECT_TRUE(editor->subject->text().isEmpty());
}

TEST_F(EditorFrameTest, TheCoverLetsGoOfNoTypedTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    auto editor = Shown();
    // The short head is what the watch looks for. The 300 characters after it make the text long,
    // so its buffers are large blocks of their own.
    const QString marker = QStringLiteral("zQvRk") + QString(300, QLatin1Char('m'));
    editor->subject->setText(marker);
    editor->note->setPlainText(marker + QStringLiteral(" note"));
    editor->fileAs->setEditText(marker);
    std::vector<std::string> found;
    {
        // The watch covers the call of Cover and nothing else, so buffers given back while the
        // boxes were being filled do not count.
        kvtest::FreedTextWatch watch("zQvRk");
        editor->Cover();
        found = watch.Stop();
    }
    // The message is built only when the check fails, and then found has at least one entry to
    // show.
    EXPECT_TRUE(found.empty()) << found.front();
}

TEST_F(EditorFrameTest, TheProgramsWaysOutAskEveryEditorInnermostFirst)
{
    auto outer = Shown();
    SampleEditor inner;
    // setParent without flags would turn the dialog into a plain child widget; passing its own
    // flags keeps it a window. Being declared after outer, inner is destroyed first and leaves its
    // parent, so outer never tries to delete an object on the stack.
    inner.setParent(outer.get(), inner.windowFlags());
    inner.show();
    outer->subject->setText(QStringLiteral("outer change"));
    inner.subject->setText(QStringLiteral("inner change"));
    // The list runs from the outermost editor to the innermost, while leaving asks in the opposite
    // order.
    ASSERT_EQ(EditorFrame::OpenEditors(), (QList<EditorFrame*>{outer.get(), &inner}));

    // No to the inner one keeps both, and the outer one is not asked.
    shell.answers = {MessageAnswer::No};
    // The first No ends the round, so one message is recorded and false tells the caller that the
    // program has to stay open.
    EXPECT_FALSE(EditorFrame::LeaveOpenEditors());
    EXPECT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(outer->isVisible());
    EXPECT_TRUE(inner.isVisible());

    // One answer for each editor. Yes to the inner question alone would close the inner editor and
    // leave the outer one waiting for its own.
    shell.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    EXPECT_TRUE(EditorFrame::LeaveOpenEditors());
    EXPECT_FALSE(outer->isVisible());
    EXPECT_FALSE(inner.isVisible());
    EXPECT_TRUE(EditorFrame::OpenEditors().isEmpty());
}

TEST_F(EditorFrameTest, ClosingOverwritesWhatTheControlsShowed)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    auto editor = Shown();
    editor->subject->setText(QStringLiteral("zQvRk private subject") + QString(200, 'x'));
    editor->note->setPlainText(QStringLiteral("zQvRk private body") + QString(200, 'y'));
    shell.answers = {MessageAnswer::Yes};
    editor->reject();
    std::vector<std::string> found;
    {
        // Starts after the editor has closed and covers its destruction, when the controls give
        // their buffers back. Text that nobody had overwritten by then would be found here.
        kvtest::FreedTextWatch watch("zQvRk");
        editor.reset();
        found = watch.Stop();
    }
    EXPECT_TRUE(found.empty()) << found.front();
}

// The text prompt, as a new memo's subject or a category's name is asked for.
class PromptTest : public EditorFrameTest {
protected:
    std::unique_ptr<frmInputbox> Prompt(const QString& defaultText = QString())
    {
        auto prompt = std::make_unique<frmInputbox>(QStringLiteral("Enter subject:"),
                                                    QStringLiteral("New Memo"), defaultText);
        prompt->show();
        return prompt;
    }
    static QLineEdit* Box(frmInputbox& prompt)
    {
        return prompt.findChild<QLineEdit*>(QStringLiteral("txtInput"));
    }
    // Types at the end of the box, key by key.
    static void Type(frmInputbox& prompt, const QString& text)
    {
        Box(prompt)->setFocus();
        // Moves the cursor to the end and drops any selection; otherwise the first key could
        // replace the default text instead of adding to it.
        Box(prompt)->end(false);
        kvtest::TypeText(Box(prompt), text);
    }
};

// Mixes a letter that the record editors ask about with Cyrillic ones, 5 + 1 + 6 = 12 characters
// in all. A prompt that replaced or refused any of them would fail the comparisons.
const QString kPromptTyped = QStringLiteral("Gy\u0151ri \u041f\u0420\u0418\u0412\u0415\u0422");

struct PromptWayOut {
    const char* name;
    std::function<void(frmInputbox&)> leave;
};

// The same idea as WaysOut, with the prompt's Cancel button in place of the Esc button.
const std::vector<PromptWayOut>& PromptWaysOut()
{
    static const std::vector<PromptWayOut> ways = {
        {"Esc key",
         [](frmInputbox& p) {
             // The key goes to the widget that has the focus inside the prompt, as a real key
             // press would, and to the prompt itself when no child has had it.
             QTest::keyClick(p.focusWidget() ? p.focusWidget() : &p, Qt::Key_Escape);
         }},
        {"Cancel button",
         [](frmInputbox& p) { p.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); }},
        {"title-bar button or Alt+F4", [](frmInputbox& p) { p.windowHandle()->close(); }},
        {"close from code", [](frmInputbox& p) { p.close(); }},
    };
    return ways;
}

TEST_F(PromptTest, EveryWayOutAsksAboutTypedTextWithNoTheDefaultAndGivesNoAnswer)
{
    // The question names what was typed, as the record editors name their records.
    const QString question = QStringLiteral("Discard changes?\r\n\r\n   ") + kPromptTyped;
    for (const PromptWayOut& way : PromptWaysOut()) {
        SCOPED_TRACE(way.name);
        // Only what it was opened with: it goes at once.
        auto untouched = Prompt(QStringLiteral("555 0199"));
        // The default text is the starting state and no change, so the prompt closes without a
        // question and without an answer.
        way.leave(*untouched);
        EXPECT_FALSE(untouched->isVisible());
        EXPECT_FALSE(untouched->Answer());
        EXPECT_TRUE(shell.messages.empty());

        auto prompt = Prompt();
        Type(*prompt, kPromptTyped);
        ASSERT_EQ(Box(*prompt)->text(), kPromptTyped);
        shell.answers = {MessageAnswer::No};
        way.leave(*prompt);
        EXPECT_TRUE(prompt->isVisible()) << "No keeps the prompt";
        EXPECT_EQ(Box(*prompt)->text(), kPromptTyped);
        ASSERT_EQ(shell.defaultButtons.size(), 1u);
        EXPECT_EQ(shell.defaultButtons[0].first, question);
        EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);

        shell.answers = {MessageAnswer::Yes};
        way.leave(*prompt);
        EXPECT_FALSE(prompt->isVisible());
        EXPECT_FALSE(prompt->Answer());
        EXPECT_EQ(shell.messageTexts(), (QStringList{question, question}));
        // The shell is shared by all rounds of the loop. Left in place, these records would break
        // the check for no messages at the start of the next one.
        shell.messages.clear();
        shell.defaultButtons.clear();
    }
}

// Both ways lead to the same answer. The default text ends in a blank, so the comparison also
// shows that the answer is not trimmed: "Dentist " and the typed text follow each other unchanged.
TEST_F(PromptTest, OkAndCtrlEnterAnswerWithTheTextAsTypedAndAskNothing)
{
    const std::pair<const char*, std::function<void(frmInputbox&)>> ways[] = {
        {"OK", [](frmInputbox& p) { p.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click(); }},
        {"Ctrl+Enter",
         [](frmInputbox& p) {
             QTest::keyClick(p.focusWidget(), Qt::Key_Return, Qt::ControlModifier);
         }},
    };
    for (const auto& [name, take] : ways) {
        SCOPED_TRACE(name);
        auto prompt = Prompt(QStringLiteral("Dentist "));
        Type(*prompt, kPromptTyped);
        take(*prompt);
        EXPECT_FALSE(prompt->isVisible());
        // Answer can be empty, so it has to be asserted before the next check reads through it.
        ASSERT_TRUE(prompt->Answer());
        // Characters the file cannot keep are named by the editor that stores the answer.
        EXPECT_EQ(*prompt->Answer(), QStringLiteral("Dentist ") + kPromptTyped);
        EXPECT_TRUE(shell.messages.empty());
    }
}

TEST_F(PromptTest, TheCoverHidesTheTypedTextAndThePassphraseGivesItBack)
{
    bool passphraseRight = false;
    int uncovered = 0;
    EditorFrame::Hooks().VerifyPassphrase = [&] { return passphraseRight; };
    EditorFrame::Hooks().Uncovered = [&] { ++uncovered; };
    auto prompt = Prompt();
    Type(*prompt, kPromptTyped);
    // Position 5 is just behind the first word. It is neither the start nor the end, where a
    // cursor could land without having been restored.
    Box(*prompt)->setCursorPosition(5);
    // Remembered because the prompt is a small window whose size the cover may change; the height
    // is compared again after uncovering.
    const int height = prompt->height();
    ASSERT_TRUE(prompt->HoldsChanges());

    prompt->Cover();
    EXPECT_TRUE(prompt->Covered());
    EXPECT_TRUE(Box(*prompt)->text().isEmpty());
    EXPECT_TRUE(Box(*prompt)->displayText().isEmpty());
    auto* resume = prompt->findChild<QPushButton*>(QStringLiteral("cmdResume"));
    ASSERT_NE(resume, nullptr);
    // The whole notice shows on the small window.
    auto* notice = prompt->findChild<QLabel*>(QStringLiteral("lblCovered"));
    auto* cover = prompt->findChild<QWidget*>(QStringLiteral("EditorCover"));
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(cover, nullptr);
    // Lets pending layout and resize events run, so the sizes measured next are the final ones.
    QApplication::processEvents();
    EXPECT_EQ(cover->geometry(), prompt->rect());
    // The notice wraps, so the height it needs depends on its width. A smaller height would cut
    // off its last lines.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    EXPECT_TRUE(cover->rect().contains(resume->geometry()));
    EXPECT_FALSE(prompt->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled());
    // Neither OK nor Ctrl+Enter takes the empty box as the answer.
    QTest::keyClick(resume, Qt::Key_Return, Qt::ControlModifier);
    // Called directly, past the disabled button, so the refusal has to come from accept itself. An
    // empty answer here would look like a real one to the caller.
    prompt->accept();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(prompt->Answer());

    resume->click();
    EXPECT_TRUE(prompt->Covered()) << "a wrong passphrase keeps the cover";
    passphraseRight = true;
    resume->click();
    EXPECT_FALSE(prompt->Covered());
    EXPECT_EQ(uncovered, 1);
    EXPECT_EQ(Box(*prompt)->text(), kPromptTyped);
    EXPECT_EQ(Box(*prompt)->cursorPosition(), 5);
    EXPECT_EQ(prompt->height(), height) << "given its size back";
    // After the uncovering OK works again and gives the text as typed, so the stay under the cover
    // left no trace in the answer.
    prompt->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    ASSERT_TRUE(prompt->Answer());
    EXPECT_EQ(*prompt->Answer(), kPromptTyped);
}

TEST_F(PromptTest, LeavingTheCoveredPromptAsksAndLetsGoOfTheText)
{
    auto prompt = Prompt();
    Type(*prompt, kPromptTyped);
    prompt->Cover();
    shell.answers = {MessageAnswer::No};
    QTest::keyClick(prompt.get(), Qt::Key_Escape);
    EXPECT_TRUE(prompt->Covered());
    // Named by what it holds, never by what was typed: whoever sits at the screen reads it.
    EXPECT_EQ(shell.messageTexts(),
              QStringList{QStringLiteral("Discard changes?\r\n\r\n   the typed text")});
    shell.answers = {MessageAnswer::Yes};
    // Puts the focus on the cover's own button before the close request, as it would be for a user
    // about to resume.
    prompt->findChild<QPushButton*>(QStringLiteral("cmdResume"))->setFocus();
    prompt->windowHandle()->close();
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_FALSE(prompt->Answer());
    // The prompt object still exists after closing, so its box can be read: the text held back
    // under the cover was dropped and not put back.
    EXPECT_TRUE(Box(*prompt)->text().isEmpty());
}

TEST_F(PromptTest, TheCoverLetsGoOfNoTypedTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    auto prompt = Prompt();
    // The text is typed key by key, and the buffers used on the way are not part of the check,
    // because the watch starts afterwards and covers Cover alone.
    Type(*prompt, QStringLiteral("zQvRk") + kPromptTyped + QString(100, QLatin1Char('m')));
    std::vector<std::string> found;
    {
        kvtest::FreedTextWatch watch("zQvRk");
        prompt->Cover();
        found = watch.Stop();
    }
    EXPECT_TRUE(found.empty()) << found.front();
}

} // namespace
