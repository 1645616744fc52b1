// The pop-up text editor, opened through the shell's ShowTextEditorAt over a target box and
// driven by its control names.
#include "DiaryViewFixture.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/Twips.h"
#include "shell/window/QtShellServices.h"
#include "support/ModalBound.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

using namespace kv;
using namespace kvtest;

namespace {

// Cases run in a fixed order: prepare DialogState() and the fake shell, queue a script in scripts,
// then call Open(). The script works on the editor while it is up and must end by closing it. The
// checks after Open() read what the editor left in DialogState(), so a script has to be queued
// before the call.
class TextEditorTest : public DiaryViewTest {
protected:
    TextEditorTest()
    {
        // The target sits 40 right of and 60 below the container's corner, so an editor placed by
        // the container's position alone would miss it.
        container.setGeometry(100, 80, 500, 400);
        // The container owns the target as its child widget, so the fixture never deletes it.
        target = new QTextEdit(&container);
        target->setGeometry(40, 60, 300, 200);
        target->setFont(QFont(QStringLiteral("Verdana")));
        target->setPlainText(QStringLiteral("Dear diary"));
        container.show();
    }

    // Opens the editor over the target as the diary does: the container's screen position as
    // the offsets.
    void Open(bool withSubject = false)
    {
        DialogState().TextEditorText = target->toPlainText();
        DialogState().TextEditorHeading = QStringLiteral("Monday, March 18, 2024");
        // Cleared on every opening, so a true value found afterwards was set during this run of
        // the editor.
        DialogState().RecordStored = false;
        const QPoint origin = container.mapToGlobal(QPoint(0, 0));
        // The offsets are handed over in twips, converted from screen pixels with the target as
        // the reference widget.
        ShowTextEditorAt(target, withSubject, PixelsToTwipsX(origin.x(), target),
                         PixelsToTwipsY(origin.y(), target));
    }

    QWidget container;
    QTextEdit* target = nullptr;
};

} // namespace

TEST_F(TextEditorTest, CoversTheTargetWithItsTextHeadingAndFont)
{
    // The plain editor comes first, then the one with a subject line; both run in one test, so the
    // count of editors shown carries over from 1 to 2.
    for (const bool withSubject : {false, true}) {
        // Set in both rounds on purpose: without a subject line the field must stay empty although
        // a subject is waiting here.
        DialogState().TextEditorSubject = QStringLiteral("Subject line");
        scripts.push_back([&](frmEditText& editor) {
            // The subject line adds a band of 360 twips above the text, a quarter of an inch. At
            // 96 dots per inch that is 24 pixels: the editor starts 24 higher than the target and
            // is 224 tall instead of 200, so its text area still begins at the target's top edge.
            const int band = withSubject ? TwipsToPixelsY(360, &editor) : 0;
            const QPoint corner = target->mapToGlobal(QPoint(0, 0));
            EXPECT_EQ(editor.pos(), corner - QPoint(0, band)) << withSubject;
            EXPECT_EQ(editor.size(), target->size() + QSize(0, band));
            EXPECT_EQ(Child<QLabel>(editor, "margin")->text(),
                      QStringLiteral("Monday, March 18, 2024"));
            EXPECT_EQ(EditorText(editor)->toPlainText(), QStringLiteral("Dear diary"));
            EXPECT_EQ(EditorText(editor)->font().family(), QStringLiteral("Verdana"));
            EXPECT_EQ(QApplication::focusWidget(), EditorText(editor));
            auto* subject = Child<QLineEdit>(editor, "txtSubject");
            EXPECT_EQ(subject->isVisible(), withSubject);
            EXPECT_EQ(subject->text(), withSubject ? QStringLiteral("Subject line") : QString());
            // The buttons along the bottom edge, the text above them.
            auto* esc = Child<QPushButton>(editor, "cmdEsc");
            auto* ok = Child<QPushButton>(editor, "cmdOK");
            EXPECT_EQ(esc->geometry().bottomLeft(), editor.rect().bottomLeft());
            EXPECT_EQ(ok->geometry().bottomRight(), editor.rect().bottomRight());
            EXPECT_EQ(EditorText(editor)->geometry(),
                      QRect(0, band, editor.width(), editor.height() - esc->height() - band));
            EXPECT_TRUE(editor.KeyboardGuard()->HookHeld());
            Click(editor, "cmdOK");
        });
        Open(withSubject);
        EXPECT_EQ(editorsShown, withSubject ? 2 : 1);
        EXPECT_EQ(DialogState().TextEditorTarget, target);
    }
}

TEST_F(TextEditorTest, OkAndEscDecideWhatTheCallerStores)
{
    // One way of leaving the editor: the script that does it, the replies for any message box, and
    // then the expected RecordStored, DialogCancelled, text and number of messages.
    struct Case {
        const char* name;
        std::function<void(frmEditText&)> script;
        std::deque<MessageAnswer> answers;
        bool stored;
        bool cancelled;
        QString text;
        std::size_t questions;
    };
    // Builds a script that presses the keys in the text and then clicks the button. The arguments
    // are captured by value because the script runs long after this call has returned.
    const auto keys = [](std::vector<Qt::Key> pressed, const char* button) {
        return [pressed, button](frmEditText& editor) {
            for (const Qt::Key key : pressed)
                QTest::keyClick(EditorText(editor), key);
            Click(editor, button);
        };
    };
    // RecordStored follows key presses, not a comparison of texts: moving the caret and choosing
    // OK gives true with "Dear diary" unchanged, while OK with no key pressed gives false. The
    // question at Esc depends on changed text instead: a typed "?" brings one message, a moved
    // caret none.
    const Case cases[] = {
        {"letters then OK", TypeAndOk(QStringLiteral("!")), {}, true, false, "Dear diary!", 0},
        {"nothing then OK", Press("cmdOK"), {}, false, false, "Dear diary", 0},
        {"caret moved then OK",
         keys({Qt::Key_Left, Qt::Key_Home}, "cmdOK"),
         {},
         true,
         false,
         "Dear diary",
         0},
        {"nothing then Esc", Press("cmdEsc"), {}, false, true, "Dear diary", 0},
        {"caret moved then Esc", keys({Qt::Key_Left}, "cmdEsc"), {}, false, true, "Dear diary", 0},
        {"typed then Esc, discarded",
         [](frmEditText& editor) {
             Type(editor, "txt", QStringLiteral("?"));
             Click(editor, "cmdEsc");
         },
         {MessageAnswer::Yes},
         false,
         true,
         "Dear diary",
         1},
        {"Esc key", keys({Qt::Key_Escape}, "cmdEsc"), {}, false, true, "Dear diary", 0},
        {"Ctrl+Enter",
         [](frmEditText& editor) {
             Type(editor, "txt", QStringLiteral("."));
             QTest::keyClick(EditorText(editor), Qt::Key_Return, Qt::ControlModifier);
         },
         {},
         true,
         false,
         "Dear diary.",
         0},
    };
    for (const Case& c : cases) {
        shell.answers = c.answers;
        // Emptied for each case, so that the count below covers this case's questions alone.
        shell.messages.clear();
        // Starts as the opposite of the expected value, so the check passes only if the editor
        // really sets the flag.
        DialogState().DialogCancelled = !c.cancelled;
        scripts.push_back(c.script);
        Open();
        EXPECT_EQ(DialogState().RecordStored, c.stored) << c.name;
        EXPECT_EQ(DialogState().DialogCancelled, c.cancelled) << c.name;
        EXPECT_EQ(DialogState().TextEditorText, c.text) << c.name;
        EXPECT_EQ(shell.messages.size(), c.questions) << c.name;
        EXPECT_EQ(frmEditText::Shown(), nullptr) << c.name;
    }
}

TEST_F(TextEditorTest, NoToTheDiscardQuestionKeepsTheEditorOpenWithTheEdits)
{
    scripts.push_back([&](frmEditText& editor) {
        Type(editor, "txt", QStringLiteral("X"));
        // The reply must be in place before the click, which raises the question and returns once
        // it is answered.
        shell.answers = {MessageAnswer::No};
        Click(editor, "cmdEsc");
        // The question names the day and how much text would go; No, which keeps it, is the
        // default.
        EXPECT_EQ(shell.messageTexts(),
                  QStringList{GetMessageText(20) + "\r\n\r\n   Monday, March 18, 2024: 11 "
                                                   "characters of edited text"});
        // Asserted before the list is indexed, and proof that the question was put just once.
        ASSERT_EQ(shell.defaultButtons.size(), 1u);
        EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(EditorText(editor)->toPlainText(), QStringLiteral("Dear diaryX"));
        // Shown again (as after the question), it keeps what was typed.
        editor.hide();
        editor.show();
        EXPECT_EQ(EditorText(editor)->toPlainText(), QStringLiteral("Dear diaryX"));
        Click(editor, "cmdOK");
    });
    Open();
    EXPECT_TRUE(DialogState().RecordStored);
    EXPECT_EQ(DialogState().TextEditorText, QStringLiteral("Dear diaryX"));
}

TEST_F(TextEditorTest, TakesTheTargetsSelectionOrPutsTheCaretAtTheEnd)
{
    // anchor and position set the target's cursor before opening; start and end are the selection
    // expected in the editor. Equal values mean a bare caret: {0, 0} must arrive as 10, the length
    // of "Dear diary", while {5, 10} keeps "diary" selected.
    struct Case {
        int anchor;
        int position;
        int start;
        int end;
    };
    // A selection comes over as it is; the caret alone at 0 goes to the end; elsewhere it stays.
    const Case cases[] = {{5, 10, 5, 10}, {0, 0, 10, 10}, {4, 4, 4, 4}};
    for (const Case& c : cases) {
        QTextCursor cursor = target->textCursor();
        cursor.setPosition(c.anchor);
        cursor.setPosition(c.position, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the changed selection reaches the target only through
        // this call.
        target->setTextCursor(cursor);
        scripts.push_back([&](frmEditText& editor) {
            const QTextCursor taken = EditorText(editor)->textCursor();
            EXPECT_EQ(taken.selectionStart(), c.start) << c.anchor << "-" << c.position;
            EXPECT_EQ(taken.selectionEnd(), c.end);
            // Nothing was edited, so Esc closes without a question and no reply has to be
            // prepared.
            Click(editor, "cmdEsc");
        });
        Open();
    }
}

TEST_F(TextEditorTest, ClosedAnyOtherWayItHandsBackNothing)
{
    scripts.push_back([](frmEditText& editor) {
        Type(editor, "txt", QStringLiteral("lost"));
        editor.close();
    });
    Open();
    // The text is still what Open() put there, without the typed "lost". RecordStored is true all
    // the same, so the flag alone does not tell a caller that OK was chosen.
    EXPECT_EQ(DialogState().TextEditorText, QStringLiteral("Dear diary"));
    EXPECT_TRUE(DialogState().RecordStored) << "as the keys set it";
}

// Esc, then Enter at the question as it pops up: Enter answers No, and the editor stays open
// with what was typed. Run with the program's own message boxes.
TEST_F(TextEditorTest, EnterAtTheDiscardQuestionKeepsTheText)
{
    QtShellServices boxes;
    InstallShellServices(&boxes);
    // Puts the scripted shell back however the test ends. It is declared after boxes and so
    // destroyed before it, which means the installed services never point to a destroyed object.
    struct Reinstall {
        ScriptedShell& shell;
        ~Reinstall() { InstallShellServices(&shell); }
    } reinstall{shell};
    const CloseModalsAfter bound(10000);
    const QString typed = QString(300, QLatin1Char('x'));
    // Kept outside the callbacks because the box is gone by the time it is checked; it stays
    // NoButton if the box had no default button.
    QMessageBox::StandardButton preferred = QMessageBox::NoButton;
    scripts.push_back([&](frmEditText& editor) {
        Type(editor, "txt", typed);
        // Queued before Esc is pressed, because that key press does not return until the question
        // is answered. The timer fires in the box's own event loop, when the box is the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (box->defaultButton())
                preferred = box->standardButton(box->defaultButton());
            // Enter goes to the box as a whole rather than to a chosen button, so the default
            // button decides the answer.
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::keyClick(EditorText(editor), Qt::Key_Escape);
        // Reached only after the box has closed, so this sees the editor as the answer left it.
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(EditorText(editor)->toPlainText(), QStringLiteral("Dear diary") + typed);
        Click(editor, "cmdOK");
    });
    Open();
    EXPECT_EQ(preferred, QMessageBox::No);
    EXPECT_TRUE(DialogState().RecordStored);
    EXPECT_EQ(DialogState().TextEditorText, QStringLiteral("Dear diary") + typed);
}
