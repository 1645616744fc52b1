/*
 * Checks the clipboard guard on the application's real clipboard: text copied through it is marked
 * secret, arms a timer and is later overwritten and cleared, while contents set by others stay.
 * The tests call timerClipboard_Timer themselves, so none has to wait out the 30 seconds. A small
 * recorder notes the clipboard's changes in between, since the end state alone cannot show the
 * overwriting. The program-wide functions in kv are tested too; they work through the living guard
 * and do nothing without one.
 */
#include "shell/guards/ClipboardGuard.h"

#include "shell/services/ShellTestHooks.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QClipboard* Board()
{
    return QGuiApplication::clipboard();
}

// Clipboard history tools that follow the KDE convention leave out contents carrying this hint. A
// clipboard without any data counts as not marked.
bool MarkedSecret()
{
    const QMimeData* data = Board()->mimeData();
    return data && data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

// Looks at the formats and not at the text, because an empty string set as text still offers a
// text format and so differs from a cleared clipboard.
bool ClipboardEmpty()
{
    const QMimeData* data = Board()->mimeData();
    return !data || data->formats().isEmpty();
}

// Every text the clipboard held, in order, as a clipboard viewer would record it.
class ClipboardViewer {
public:
    ClipboardViewer()
    {
        connection_ = QObject::connect(Board(), &QClipboard::changed, [this](QClipboard::Mode m) {
            // The signal also reports the mouse selection on platforms that have one; those
            // changes are left out so that indexes into seen stay predictable.
            if (m == QClipboard::Clipboard)
                seen << Board()->text();
        });
    }
    // The connection has no receiver object that would end it, and its lambda holds this pointer.
    // Left connected, the next clipboard change would write into a destroyed viewer.
    ~ClipboardViewer() { QObject::disconnect(connection_); }
    // A copy would share the connection, and the first of the two to be destroyed would cut it for
    // both.
    ClipboardViewer(const ClipboardViewer&) = delete;
    ClipboardViewer& operator=(const ClipboardViewer&) = delete;

    QStringList seen;

private:
    QMetaObject::Connection connection_;
};

// The clipboard belongs to the whole process, so it is emptied on both sides of a test to keep one
// test's text out of the next.
class ClipboardFixture : public ::testing::Test {
protected:
    void SetUp() override { Board()->clear(); }
    void TearDown() override { Board()->clear(); }
};

TEST_F(ClipboardFixture, CopiedTextIsOverwrittenThenClearedWhenTheTimerFires)
{
    ClipboardGuard guard;
    EXPECT_EQ(guard.timerClipboard()->objectName(), QStringLiteral("timerClipboard"));
    EXPECT_EQ(guard.timerClipboard()->interval(), 30000);

    const QString secret = QStringLiteral("DE4412345678");
    guard.CopyText(secret);
    EXPECT_EQ(Board()->text(), secret);
    EXPECT_TRUE(MarkedSecret());
    EXPECT_TRUE(guard.TimerArmed());

    // Created after the copy, so it records the wipe alone: first a filler as long as the 12
    // characters of the secret, then the empty text of the cleared clipboard.
    ClipboardViewer viewer;
    guard.timerClipboard_Timer();
    EXPECT_TRUE(ClipboardEmpty());
    EXPECT_FALSE(guard.TimerArmed());
    ASSERT_EQ(viewer.seen.size(), 2);
    EXPECT_EQ(viewer.seen[0].size(), secret.size());
    EXPECT_NE(viewer.seen[0], secret);
    EXPECT_EQ(viewer.seen[1], QString());
}

TEST_F(ClipboardFixture, AnotherProgramsTextOrPictureIsLeftAlone)
{
    ClipboardGuard guard;
    // The first wipe comes 30 seconds after start, whatever the clipboard holds.
    Board()->setText(QStringLiteral("someone else's"));
    EXPECT_TRUE(guard.TimerArmed());
    guard.timerClipboard_Timer();
    EXPECT_EQ(Board()->text(), QStringLiteral("someone else's"));

    guard.CopyText(QStringLiteral("our secret"));
    // Set past the guard, as another program would. The guard no longer sees its own data, so the
    // time-out changes nothing but still disarms the timer.
    Board()->setText(QStringLiteral("replaced by another program"));
    EXPECT_FALSE(guard.HoldsOurData(QClipboard::Clipboard));
    guard.timerClipboard_Timer();
    EXPECT_EQ(Board()->text(), QStringLiteral("replaced by another program"));
    EXPECT_FALSE(guard.TimerArmed());

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    guard.CopyText(QStringLiteral("our secret"));
    // A picture has no text to compare, which makes it a separate case: the guard must not take
    // the missing text for its own.
    Board()->setImage(picture);
    guard.WipeClipboard();
    EXPECT_TRUE(Board()->mimeData()->hasImage());
}

TEST_F(ClipboardFixture, TheExitWipeAndTheGuardsEndClearOurText)
{
    {
        // The inner scope ends the guard's life while "pin 5678" is still on the clipboard, so the
        // check after it proves that the destructor wipes.
        ClipboardGuard guard;
        guard.CopyText(QStringLiteral("pin 1234"));
        kv::WipeClipboard();
        EXPECT_TRUE(ClipboardEmpty());
        EXPECT_FALSE(guard.TimerArmed());

        guard.CopyText(QStringLiteral("pin 5678"));
    }
    EXPECT_TRUE(ClipboardEmpty());
    EXPECT_EQ(ClipboardGuard::Instance(), nullptr);
    // Without a guard the program-wide calls do nothing.
    kv::ArmClipboardTimer();
    kv::CopyStripped(QStringLiteral("1 2"));
    EXPECT_TRUE(ClipboardEmpty());
}

// Copying an empty text still puts a text format on the clipboard. The wipe keeps its two steps,
// with an overwriting text of length 0, so the viewer sees two empty texts.
TEST_F(ClipboardFixture, AnEmptyTextIsReplacedByAnEmptyTextAndCleared)
{
    ClipboardGuard guard;
    guard.CopyText(QString());
    EXPECT_TRUE(Board()->mimeData()->hasText());
    ClipboardViewer viewer;
    guard.timerClipboard_Timer();
    EXPECT_EQ(viewer.seen, QStringList({QString(), QString()}));
    EXPECT_TRUE(ClipboardEmpty());
}

TEST_F(ClipboardFixture, CopyWithoutBlanks)
{
    ClipboardGuard guard;
    // A new guard starts with its timer armed. Wiping first disarms it, so the later check shows
    // that the copy itself armed it again.
    guard.WipeClipboard();
    kv::CopyStripped(QStringLiteral("1234 5678 9012"));
    EXPECT_EQ(Board()->text(), QStringLiteral("123456789012"));
    EXPECT_TRUE(MarkedSecret());
    EXPECT_TRUE(guard.TimerArmed());

    guard.WipeClipboard();
    Board()->setText(QStringLiteral("kept"));
    // A null value and an empty text have nothing left to copy, so they neither replace the
    // clipboard nor arm the timer.
    guard.CopyStripped(QVariant());
    guard.CopyStripped(QString());
    EXPECT_EQ(Board()->text(), QStringLiteral("kept"));
    EXPECT_FALSE(guard.TimerArmed());
}

TEST_F(ClipboardFixture, EditCommandsOnTextBoxes)
{
    ClipboardGuard guard;
    QLineEdit line(QStringLiteral("abcdef"));
    line.setSelection(2, 2);
    guard.mnuEditCut_Click(&line);
    EXPECT_EQ(line.text(), QStringLiteral("abef"));
    EXPECT_EQ(Board()->text(), QStringLiteral("cd"));
    EXPECT_TRUE(MarkedSecret());
    EXPECT_TRUE(guard.HoldsOurData(QClipboard::Clipboard));

    QPlainTextEdit notes(QStringLiteral("first\nsecond"));
    QTextCursor cursor = notes.textCursor();
    cursor.setPosition(2);
    // Selects positions 2 to 9, which is "rst", the line break and "sec". Qt's selectedText gives
    // a paragraph separator for the break, while the clipboard has to hold a plain newline.
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    notes.setTextCursor(cursor);
    guard.mnuEditCopy_Click(&notes);
    EXPECT_EQ(Board()->text(), QStringLiteral("rst\nsec"));
    EXPECT_EQ(notes.toPlainText(), QStringLiteral("first\nsecond"));

    // Paste replaces the selection and leaves the timer alone; an empty clipboard pastes nothing.
    guard.timerClipboard()->stop();
    Board()->setText(QStringLiteral("XY"));
    line.setSelection(0, 2);
    guard.mnuEditPaste_Click(&line);
    EXPECT_EQ(line.text(), QStringLiteral("XYef"));
    EXPECT_FALSE(guard.TimerArmed());
    Board()->clear();
    // Selects "ef" in "XYef". Pasting from an empty clipboard still removes the selection, as
    // replacing it with nothing would, and leaves "XY".
    line.setSelection(2, 2);
    guard.mnuEditPaste_Click(&line);
    EXPECT_EQ(line.text(), QStringLiteral("XY"));

    // A read-only box gives its text but keeps it.
    QLineEdit shown(QStringLiteral("account"));
    shown.setReadOnly(true);
    shown.selectAll();
    guard.mnuEditCut_Click(&shown);
    EXPECT_EQ(Board()->text(), QStringLiteral("account"));
    EXPECT_EQ(shown.text(), QStringLiteral("account"));
}

// A masked box copies through the guard like any other: its selection, or its whole text when
// nothing of it is selected, marked secret and wiped at the time-out. Nothing to copy (no text
// box, no selection) leaves the clipboard as it was instead of emptying it.
TEST_F(ClipboardFixture, AMaskedBoxCopiesThroughTheGuardAndNothingToCopyKeepsTheClipboard)
{
    ClipboardGuard guard;
    QLineEdit masked(QStringLiteral("passphrase"));
    masked.setEchoMode(QLineEdit::Password);
    Board()->setText(QStringLiteral("before"));
    guard.timerClipboard()->stop();
    EXPECT_TRUE(guard.mnuEditCopy_Click(&masked));
    EXPECT_EQ(Board()->text(), QStringLiteral("passphrase"));
    EXPECT_TRUE(MarkedSecret());
    EXPECT_TRUE(guard.HoldsOurData(QClipboard::Clipboard));
    EXPECT_TRUE(guard.TimerArmed());
    // Only some platforms have a mouse selection clipboard. Where there is one, a masked text must
    // not show up in it.
    if (Board()->supportsSelection()) {
        EXPECT_NE(Board()->text(QClipboard::Selection), QStringLiteral("passphrase"));
    }

    // Six characters from position 4 of "passphrase" are "phrase"; with a selection present the
    // whole text is no longer taken, and the cut leaves "pass".
    masked.setSelection(4, 6);
    EXPECT_TRUE(guard.mnuEditCut_Click(&masked));
    EXPECT_EQ(Board()->text(), QStringLiteral("phrase"));
    EXPECT_EQ(masked.text(), QStringLiteral("pass"));
    guard.timerClipboard_Timer();
    EXPECT_TRUE(ClipboardEmpty());

    // The copy keys of a protected dialog take the same.
    masked.setText(QStringLiteral("pin 1234"));
    EXPECT_TRUE(guard.CopySelectionOf(&masked, false));
    EXPECT_EQ(Board()->text(), QStringLiteral("pin 1234"));
    EXPECT_TRUE(MarkedSecret());

    Board()->setText(QStringLiteral("before"));
    // Taking the whole text without a selection holds for masked boxes alone; a plain box without
    // a selection gives nothing and the command returns false.
    QLineEdit plain(QStringLiteral("nothing selected"));
    EXPECT_FALSE(guard.mnuEditCopy_Click(&plain));
    EXPECT_FALSE(guard.mnuEditCut_Click(&plain));
    EXPECT_FALSE(guard.mnuEditCopy_Click(nullptr));
    EXPECT_EQ(Board()->text(), QStringLiteral("before"));
    EXPECT_EQ(plain.text(), QStringLiteral("nothing selected"));
    EXPECT_FALSE(guard.CopySelectionOf(nullptr, false));
}

// On a desktop the platform tells which clipboard contents this process set: a copy made by a
// widget on its own (its context menu, its own keys) is then the program's text as well.
TEST_F(ClipboardFixture, AWidgetsOwnCopyCountsAsOursOnlyWhenThePlatformSaysSo)
{
    // Captured by reference below, so the test can change the platform's answer between two copies
    // made with the same guard.
    bool platformOwns = false;
    ClipboardGuard guard(nullptr, [&](QClipboard::Mode) { return platformOwns; });
    QLineEdit line(QStringLiteral("IBAN DE00"));
    line.selectAll();

    guard.timerClipboard()->stop();
    line.copy();
    EXPECT_FALSE(guard.HoldsOurData(QClipboard::Clipboard));
    EXPECT_FALSE(guard.TimerArmed());
    guard.WipeClipboard();
    EXPECT_EQ(Board()->text(), QStringLiteral("IBAN DE00"));

    platformOwns = true;
    // Copies again after the switch, so that the clipboard changes while the platform claims the
    // contents; this change arms the timer.
    line.copy();
    EXPECT_TRUE(guard.HoldsOurData(QClipboard::Clipboard));
    EXPECT_TRUE(guard.TimerArmed());
    guard.timerClipboard_Timer();
    EXPECT_TRUE(ClipboardEmpty());
}

} // namespace
