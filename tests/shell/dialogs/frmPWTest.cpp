/*
 * Drives the passphrase dialog with simulated key presses and mouse clicks and checks what it
 * leaves in its controls, in the session's passphrase text and in the shared dialog state. The
 * fixture resets that shared state and shows the dialog without a modal loop, so a test goes on
 * straight after a click. Answers to message boxes are queued in shell.answers before the click
 * that raises the question, and the questions asked are read back from shell.messages. A separate
 * test at the end puts a table of entries to the weakness rule alone, with no dialog.
 */
#include "shell/dialogs/frmPW.h"

#include "shell/services/DialogState.h"
#include "shell/services/ShellTestHooks.h"
#include "storage/ScriptedShell.h"
#include "storage/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::ScriptedShell;

namespace {

// Session() and DialogState() outlive a single test, so the fixture cleans them on the way in and
// the session again on the way out. Without that, a passphrase or a cancelled flag from one test
// could decide the checks of the next.
class PassphraseDialog : public testing::Test {
protected:
    // The members are built before this body runs, so the reset comes after the dialog's
    // construction and before Open hands it a request.
    PassphraseDialog()
    {
        Session().PassphraseText.Wipe();
        Session().ProgramEnding = false;
        DialogState() = DialogStateValues();
    }
    ~PassphraseDialog() override
    {
        Session().PassphraseText.Wipe();
        Session().ProgramEnding = false;
    }

    // Shows the dialog set up for one use, without a modal loop of its own.
    void Open(bool confirm, bool quality, bool minimumLength,
              MismatchCancel onMismatch = MismatchCancel::EndsProgram,
              std::function<bool(const QString&)> accepts = {})
    {
        PassphraseDialogRequest request;
        request.Title = QStringLiteral("Database: MYDATA.KVN");
        request.Path = QStringLiteral("Folder: /home/ann");
        request.Prompt = QStringLiteral("prompt");
        request.Confirm = confirm;
        request.CheckQuality = quality;
        request.MinimumLength = minimumLength;
        // Follows confirm, so the tests that ask twice are the ones that can check the colour: the
        // palette's Base on the first pass, yellow on the second.
        request.WindowBackground = confirm;
        request.OnMismatchCancel = onMismatch;
        // With the default argument this is an empty std::function, which stands for a dialog that
        // has no check of its own.
        request.Accepts = std::move(accepts);
        dialog.Configure(request);
        dialog.show();
    }
    // Finds a child by its object name. A function that returns a value cannot use ASSERT_NE, so a
    // wrong name is recorded as a failure with that name and null goes back to the caller.
    template <typename T> T* Control(const char* name)
    {
        T* control = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QLineEdit* input() { return Control<QLineEdit>("txtInput"); }
    QPushButton* ok() { return Control<QPushButton>("cmdOK"); }
    void Type(const QString& text) { QTest::keyClicks(input(), text); }
    // A click on a disabled button does nothing, so the assertion makes a too short entry fail
    // here and not in some later check. It leaves this helper only; the calling test runs on.
    void TypeAndOk(const QString& text)
    {
        Type(text);
        ASSERT_TRUE(ok()->isEnabled()) << text.toStdString();
        QTest::mouseClick(ok(), Qt::LeftButton);
    }
    QColor Background() const { return dialog.palette().color(QPalette::Window); }

    // Declared before the dialog, so the scripted shell is in place when the dialog is built and
    // still there when it is destroyed.
    ScriptedShell shell;
    frmPW dialog;
};

} // namespace

TEST_F(PassphraseDialog, LoadsItsTextsAndMasksTheEntry)
{
    Open(false, false, true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kelvane"));
    EXPECT_EQ(Control<QCheckBox>("chkShowClear")->text(),
              QStringLiteral("Show Passphrase in clear"));
    EXPECT_EQ(ok()->text(), QStringLiteral("&OK"));
    EXPECT_EQ(Control<QPushButton>("cmdCancel")->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(Control<QLabel>("lblTitle")->text(), QStringLiteral("Database: MYDATA.KVN"));
    EXPECT_EQ(Control<QLabel>("lblPrompt")->text(), QStringLiteral("prompt"));
    EXPECT_EQ(input()->echoMode(), QLineEdit::Password);
    // A child of a hidden window also reports itself as not visible, so this check has meaning
    // only because Open has already shown the dialog.
    for (const char* hidden : {"chkPwLength", "chkConfirm", "chkCheckPWquality"})
        EXPECT_FALSE(Control<QCheckBox>(hidden)->isVisible()) << hidden;
    EXPECT_FALSE(ok()->isEnabled());
}

// Tests both sides of the limit: seven characters leave OK disabled, and the eighth, typed onto
// the same text, enables it.
TEST_F(PassphraseDialog, ExistingPassphraseNeedsEightCharacters)
{
    Open(false, false, true);
    Type(QStringLiteral("abcdefg"));
    EXPECT_FALSE(ok()->isEnabled());
    Type(QStringLiteral("h"));
    EXPECT_TRUE(ok()->isEnabled());
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(DialogState().DialogCancelled);
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("abcdefgh"));
    EXPECT_TRUE(input()->text().isEmpty()) << "the box keeps no copy";
    EXPECT_TRUE(shell.messages.empty()) << "no quality question without its switch";
}

// With a check of its own (the passphrase asked again), a refused entry leaves the dialog open
// with its box empty for the next try; the entry the check takes ends it.
TEST_F(PassphraseDialog, AnEntryItsCheckRefusesKeepsTheDialogOpenForAnotherTry)
{
    // Collects what the check was asked about, so the last expectation can prove that it ran once
    // for each OK and in that order.
    QStringList checked;
    Open(false, false, true, MismatchCancel::EndsProgram, [&](const QString& entry) {
        checked << entry;
        return entry == QStringLiteral("the right one");
    });
    TypeAndOk(QStringLiteral("a wrong one"));
    // QDialog::Rejected is 0 as well, so the result alone cannot tell an open dialog from a
    // cancelled one; the visibility check below settles it.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(input()->text().isEmpty());
    // Some platforms give a test window no focus at all. The second half lets the check pass
    // there, while a focus on some other widget still fails.
    EXPECT_TRUE(input()->hasFocus() || !QApplication::focusWidget());
    EXPECT_TRUE(Session().PassphraseText.isEmpty());
    TypeAndOk(QStringLiteral("the right one"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("the right one"));
    EXPECT_EQ(checked,
              QStringList({QStringLiteral("a wrong one"), QStringLiteral("the right one")}));
}

// QString shares its buffer between copies, and a normal write would detach and leave the copy
// readable. The copies taken here therefore turn to null characters only if the dialog overwrites
// the shared buffer in place.
TEST_F(PassphraseDialog, TheBoxsOwnCopyIsOverwrittenNotJustDropped)
{
    Open(true, false, true);
    Type(QStringLiteral("first one 1"));
    const QString firstInBox = input()->text(); // shares the box's buffer
    QTest::mouseClick(ok(), Qt::LeftButton);
    // "first one 1" has 5 + 1 + 3 + 1 + 1 = 11 characters, so 11 null characters mean that the
    // whole entry was overwritten at its full length.
    EXPECT_EQ(firstInBox, QString(11, QChar(0)));

    Type(QStringLiteral("first one 1"));
    const QString secondInBox = input()->text();
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(secondInBox, QString(11, QChar(0)));
    // The stored passphrase must survive the overwriting of the box, so it cannot share the box's
    // buffer.
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("first one 1"));
}

TEST_F(PassphraseDialog, NewPassphraseIsQuestionedWhenWeakAndConfirmed)
{
    Open(true, true, true);
    EXPECT_EQ(Background(), QApplication::palette().color(QPalette::Base));

    // "abcdefgh" is long enough but has letters only, so OK raises the question. No empties the
    // box and stays on the first pass, which the unchanged prompt shows.
    shell.answers = {MessageAnswer::No};
    TypeAndOk(QStringLiteral("abcdefgh"));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(QStringLiteral("Weak passphrase:")));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_EQ(Control<QLabel>("lblPrompt")->text(), QStringLiteral("prompt"));

    // The digit makes this entry strong enough: the message count stays at 1 and the dialog moves
    // on to the confirming pass.
    TypeAndOk(QStringLiteral("abcdefg1"));
    EXPECT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(Control<QLabel>("lblPrompt")->text(), QStringLiteral("Confirm passphrase:"));
    EXPECT_EQ(Background(), QColor(255, 255, 0));
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_FALSE(ok()->isEnabled());
    // Nothing reaches the session after the first pass; the passphrase is stored once the second
    // entry has matched.
    EXPECT_TRUE(Session().PassphraseText.isEmpty());

    TypeAndOk(QStringLiteral("abcdefg1"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("abcdefg1"));
    EXPECT_EQ(shell.messages.size(), 1u);
}

// Capitals and blanks alone are still weak, so the first OK asks. One answer is queued, and the
// message count of 1 at the end shows that the confirming pass did not ask again.
TEST_F(PassphraseDialog, WeakAnsweredYesGoesOnWithoutAskingAgain)
{
    Open(true, true, true);
    shell.answers = {MessageAnswer::Yes};
    TypeAndOk(QStringLiteral("ABC DEF GH"));
    EXPECT_EQ(Control<QLabel>("lblPrompt")->text(), QStringLiteral("Confirm passphrase:"));
    TypeAndOk(QStringLiteral("ABC DEF GH"));
    EXPECT_EQ(shell.messages.size(), 1u) << "the second pass is not judged";
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("ABC DEF GH"));
}

TEST_F(PassphraseDialog, MismatchWithRetryStartsOverWithTheEntryKept)
{
    Open(true, false, true);
    TypeAndOk(QStringLiteral("first one 1"));
    shell.answers = {MessageAnswer::Retry};
    TypeAndOk(QStringLiteral("second one 2"));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, QStringLiteral("Error!"));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::RetryCancel);
    EXPECT_TRUE(dialog.isVisible());
    // OK is disabled although the kept text has 12 characters, so the same text cannot be sent
    // again by a stray click; the next key typed enables it.
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_EQ(input()->text(), QStringLiteral("second one 2"));

    // The next OK is a first pass again.
    Type(QStringLiteral("x"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(input()->text().isEmpty());
    // The x went onto the end of the kept text, so the new first entry was "second one 2x" and
    // this one has to match it. "first one 1" no longer counts.
    TypeAndOk(QStringLiteral("second one 2x"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("second one 2x"));
    EXPECT_EQ(shell.shutdowns, 0);
}

// Open's default is MismatchCancel::EndsProgram, so Cancel at the mismatch asks the shell for one
// shutdown, closes the dialog and stores neither entry.
TEST_F(PassphraseDialog, MismatchWithCancelEndsTheProgram)
{
    Open(true, false, true);
    TypeAndOk(QStringLiteral("first one 1"));
    shell.answers = {MessageAnswer::Cancel};
    TypeAndOk(QStringLiteral("second one 2"));
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_TRUE(ProgramEnding());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Session().PassphraseText.isEmpty());
}

TEST_F(PassphraseDialog, MismatchWithCancelWhileADatabaseStaysOpenOnlyCancels)
{
    // Stands for the passphrase already in use. Assigned before the dialog opens, it shows that
    // neither opening nor the cancelled mismatch touches it.
    Session().PassphraseText.Assign(QStringLiteral("kept as it was"));
    Open(true, false, true, MismatchCancel::CancelsEntry);
    TypeAndOk(QStringLiteral("first one 1"));
    shell.answers = {MessageAnswer::Cancel};
    TypeAndOk(QStringLiteral("second one 2"));
    EXPECT_EQ(shell.messageTexts(), QStringList{QStringLiteral("Error!")});
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_FALSE(ProgramEnding());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("kept as it was"));
    EXPECT_TRUE(input()->text().isEmpty());
}

// Without a minimum length OK starts disabled, is enabled by the first key and stays enabled when
// the box is emptied again. An OK on the empty box then counts as a cancel, but unlike the Cancel
// button it also clears the earlier passphrase.
TEST_F(PassphraseDialog, PinUseAcceptsAnyLengthAndAnEmptyOkIsCancel)
{
    Open(false, false, false);
    EXPECT_FALSE(ok()->isEnabled());
    Type(QStringLiteral("4"));
    EXPECT_TRUE(ok()->isEnabled());
    QTest::keyClick(input(), Qt::Key_Backspace);
    EXPECT_TRUE(ok()->isEnabled());
    Session().PassphraseText.Assign(QStringLiteral("earlier"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_TRUE(Session().PassphraseText.isEmpty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(PassphraseDialog, CancelKeepsTheEarlierText)
{
    Open(false, false, true);
    Session().PassphraseText.Assign(QStringLiteral("earlier"));
    // Long enough for OK to be enabled, so the earlier text survives because of Cancel and not
    // because the entry was too short.
    Type(QStringLiteral("typed but cancelled"));
    QTest::mouseClick(Control<QPushButton>("cmdCancel"), Qt::LeftButton);
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("earlier"));
    EXPECT_TRUE(input()->text().isEmpty());
}

TEST_F(PassphraseDialog, EscapeCountsAsCancel)
{
    Open(false, false, true);
    QTest::keyClick(input(), Qt::Key_Escape);
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PassphraseDialog, ShowInClearKeepsTheText)
{
    Open(false, false, true);
    Type(QStringLiteral("secret text"));
    auto* clear = Control<QCheckBox>("chkShowClear");
    clear->click();
    EXPECT_EQ(input()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(input()->text(), QStringLiteral("secret text"));
    clear->click();
    EXPECT_EQ(input()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(input()->text(), QStringLiteral("secret text"));
}

TEST_F(PassphraseDialog, TypingGoesThroughTheKeyboardProtectionWhileInFront)
{
    Open(false, false, true);
    EXPECT_NE(dialog.findChild<QTimer*>(QStringLiteral("TimerHook")), nullptr);
    dialog.activateWindow();
    // Activation reaches the window through the event loop, so the test waits for it; typing
    // earlier would not test the case of a window in front.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    TypeAndOk(QStringLiteral("through the guard 1"));
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("through the guard 1"));
}

// One digit or one character other than a plain letter or blank is enough to pass. Mixed case does
// not help, an accented or Chinese letter counts as another character, and the empty text is weak
// because it has neither.
TEST(PassphraseQuality, WeakEntriesHaveNoDigitAndNoOtherCharacter)
{
    const struct {
        const char16_t* entry;
        bool weak;
    } cases[] = {
        {u"abcdefgh", true},       {u"ABCDEFGH", true},       {u"ABC DEF GH", true},
        {u"MixedCase", true},      {u"abcdefg1", false},      {u"abcdefg!", false},
        {u"abcdefg\u00e9", false}, {u"abcdefg\u4e00", false}, {u"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWeakPassphrase(QString::fromUtf16(c.entry)), c.weak)
            << QString::fromUtf16(c.entry).toStdString();
}
