// The confidential record dialog driven by its control names: the kinds' fields, masking, the
// multi-line second field, moving on with Tab and Enter, and what reaches the clipboard.
#include "NoteDialogFixture.h"
#include "notes/records/ConfidentialKinds.h"
#include "notes/view/ConfidentialFields.h"
#include "notes/view/frmEditConfidential.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowServices.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

using namespace kv;
using namespace kvtest;

namespace {

// Drives frmEditConfidential through its control names and simulated keys, and checks its widgets,
// its DialogResult and the clipboard. A test builds an Input with a kind and up to five field
// values, constructs the dialog, activates it where focus or keys matter, and reads the result
// after OK or Esc. The kind decides how many fields are shown, which are masked and whether the
// second field is the one-line txtCtl_1 or the tall tmpTxt. Answers to message boxes are queued in
// shell.answers before the action that raises the question, and Messages returns what was asked.
class ConfidentialDialog : public NoteDialogTest {
protected:
    // Key 42 stands for a record that exists already; a new one is given as -1. ShowPlain carries
    // the window's setting to show passwords unmasked.
    static frmEditConfidential::Input Input(int kind, std::array<QString, 5> fields,
                                            bool showPlain = false, std::int32_t key = 42)
    {
        frmEditConfidential::Input input;
        input.Kind = kind;
        input.Values.Fields = std::move(fields);
        input.Values.Notes = QStringLiteral("notes");
        input.Key = key;
        input.ShowPlain = showPlain;
        return input;
    }
    static QLineEdit* Box(QDialog& dialog, int i)
    {
        return Child<QLineEdit>(dialog, QStringLiteral("txtCtl_%1").arg(i));
    }
    // Returns field numbers counted from 1, while the control names count from 0: a masked
    // txtCtl_4 is reported as 5. Boxes the kind does not show are examined as well, so a hidden
    // box left masked would be noticed.
    static std::vector<int> MaskedBoxes(QDialog& dialog)
    {
        std::vector<int> masked;
        for (int i = 0; i < 5; ++i) {
            if (Box(dialog, i)->echoMode() == QLineEdit::Password)
                masked.push_back(i + 1);
        }
        return masked;
    }
};

// Values in the order of the fields of kind 7. The last one is the PIN Code, the one field of this
// kind that is masked; the clipboard tests look for its 9876.
const std::array<QString, 5> kCard = {QStringLiteral("Visa"), QStringLiteral("4111 1111"),
                                      QStringLiteral("12/27"), QStringLiteral("123"),
                                      QStringLiteral("9876")};

} // namespace

TEST_F(ConfidentialDialog, ACreditCardShowsFiveFieldsWithThePinMasked)
{
    frmEditConfidential dialog(Input(7, kCard));
    EXPECT_EQ(Child<QLabel>(dialog, "lblCategory")->text(),
              QStringLiteral("Category:  CREDIT CARDS"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblTxt_4")->text(), QStringLiteral("PIN Code"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblNotes")->text(), QStringLiteral("Note"));
    EXPECT_EQ(Child<QAbstractButton>(dialog, "ctlPrivate")->text(), QStringLiteral("Private"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Box(dialog, i)->text(), kCard[static_cast<std::size_t>(i)]);
    EXPECT_EQ(MaskedBoxes(dialog), std::vector<int>{5});
    EXPECT_TRUE(Box(dialog, 4)->styleSheet().contains(QStringLiteral("password-character: 63")))
        << "masked with ?";
    EXPECT_TRUE(dialog.SecondFieldSingleLine());
    // isVisibleTo asks whether the box would show together with the dialog, which has not been
    // opened here; isVisible would be false for each of them.
    EXPECT_TRUE(Box(dialog, 4)->isVisibleTo(&dialog));
    EXPECT_TRUE(Box(dialog, 1)->isVisibleTo(&dialog));
    EXPECT_FALSE(Child<QWidget>(dialog, "tmpTxt")->isVisibleTo(&dialog));
    // The notes box carries the record's key as text in its tag property, -1 for a new record.
    EXPECT_EQ(Child<QWidget>(dialog, "txtNotes")->property(ControlTagProperty).toString(),
              QStringLiteral("42"));

    frmEditConfidential plain(Input(7, kCard, true));
    EXPECT_TRUE(MaskedBoxes(plain).empty()) << "the window shows plain passwords";
}

TEST_F(ConfidentialDialog, EachKindShowsItsFieldsAndMasks)
{
    // A field is shown for each label of the kind. The expected masks are built from the same
    // labels through IsMaskedLabel, so a new kind is covered without a change here unless its
    // second field is tall or its notes label differs.
    for (int kind = 1; kind <= ConfidentialKindCount; ++kind) {
        SCOPED_TRACE(kind);
        frmEditConfidential dialog(Input(kind, {}));
        const QStringList labels = ConfidentialKindLabels(kind);
        std::vector<int> masked;
        for (int i = 0; i < 5; ++i) {
            const bool shown = i < labels.size();
            EXPECT_EQ(
                Child<QLabel>(dialog, QStringLiteral("lblTxt_%1").arg(i))->isVisibleTo(&dialog),
                shown);
            if (shown) {
                EXPECT_EQ(Child<QLabel>(dialog, QStringLiteral("lblTxt_%1").arg(i))->text(),
                          labels[i]);
                if (IsMaskedLabel(labels[i]))
                    masked.push_back(i + 1);
            }
        }
        EXPECT_EQ(MaskedBoxes(dialog), masked);
        // Kinds 5, 9 and 15 show the second field in the tall tmpTxt and hide txtCtl_1; the others
        // do the reverse, so exactly one box for that field is visible.
        const bool multiLine = kind == 5 || kind == 9 || kind == 15;
        EXPECT_EQ(dialog.SecondFieldSingleLine(), !multiLine);
        EXPECT_EQ(Child<QWidget>(dialog, "tmpTxt")->isVisibleTo(&dialog), multiLine);
        EXPECT_EQ(Box(dialog, 1)->isVisibleTo(&dialog), !multiLine);
        EXPECT_EQ(Child<QLabel>(dialog, "lblNotes")->text(), GetMessageText(kind == 5 ? 315 : 68));
    }
}

TEST_F(ConfidentialDialog, TheTallSecondFieldIsEditedInItsOwnBox)
{
    frmEditConfidential dialog(Input(
        5, {QStringLiteral("First Bank"), QStringLiteral("1 Main St\nSpringfield"), {}, {}, {}}));
    ASSERT_TRUE(Activate(dialog));
    EXPECT_EQ(TextOf(dialog, "tmpTxt"), QStringLiteral("1 Main St\nSpringfield"));
    QTest::keyClick(Box(dialog, 0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "tmpTxt"));
    // The caret starts at the beginning of the text, so the typed character ends up before 1 Main
    // St.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    // Esc asks about a change made only there.
    shell.answers = {MessageAnswer::No};
    Click(dialog, "cmdEsc");
    EXPECT_EQ(Messages(), QStringList{GetMessageText(20) + "\r\n\r\n   First Bank"});
    QTest::keyClick(Child<QWidget>(dialog, "tmpTxt"), Qt::Key_Return, Qt::ControlModifier);
    const frmEditConfidential::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.Key, 42);
    EXPECT_EQ(result.Values.Fields[1], QStringLiteral("!1 Main St\nSpringfield"));
    EXPECT_EQ(TextOf(dialog, "txtCtl_1"), result.Values.Fields[1]) << "copied at OK";
}

TEST_F(ConfidentialDialog, TabWalksTheFieldsShownAndEnterInAFieldIsOk)
{
    // Kind 1 has four fields, so the last box shown is txtCtl_3, and Tab from it must pass over
    // the hidden txtCtl_4.
    frmEditConfidential dialog(Input(1, {}));
    ASSERT_TRUE(Activate(dialog));
    QTest::keyClick(Box(dialog, 0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Box(dialog, 1));
    QTest::keyClick(Box(dialog, 1), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Box(dialog, 2));
    Box(dialog, 3)->setFocus();
    QTest::keyClick(Box(dialog, 3), Qt::Key_Tab);
    QWidget* notes = Child<QWidget>(dialog, "txtNotes");
    EXPECT_EQ(QApplication::focusWidget(), notes)
        << "the fourth of four fields moves on to the notes";
    QTest::keyClick(notes, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Box(dialog, 3)) << "Shift+Tab goes back";

    // Enter in the notes is a new line; in a field it is OK.
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("a"));
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, QStringLiteral("b"));
    // The caret was at the start, so the box now reads a, a line break, and b followed by the
    // original notes.
    EXPECT_TRUE(TextOf(dialog, "txtNotes").startsWith(QStringLiteral("a\nb")));
    EXPECT_TRUE(dialog.isVisible());
    Box(dialog, 0)->setFocus();
    // The typing in the notes changed the record, and a changed record is not accepted without a
    // name in the first field; without this line Enter would leave the dialog open.
    QTest::keyClicks(Box(dialog, 0), QStringLiteral("Bank"));
    QTest::keyClick(Box(dialog, 1), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.DialogResult().Changed);
    EXPECT_EQ(dialog.DialogResult().Values.Fields[0], QStringLiteral("Bank"));

    // Kind 2 uses the fifth box too, so here Tab from the fourth goes to txtCtl_4 before the
    // notes.
    frmEditConfidential five(Input(2, {}));
    ASSERT_TRUE(Activate(five));
    Box(five, 3)->setFocus();
    QTest::keyClick(Box(five, 3), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Box(five, 4));
    QTest::keyClick(Box(five, 4), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(five, "txtNotes"));
}

// Where the second field is the tall box, Tab from it goes on to the third field, and from
// there through the others to the notes; none is skipped.
TEST_F(ConfidentialDialog, TabFromTheTallSecondFieldGoesOnToTheThirdField)
{
    for (const int kind : {5, 9, 15}) {
        SCOPED_TRACE(kind);
        frmEditConfidential dialog(Input(kind, {}));
        ASSERT_TRUE(Activate(dialog));
        QWidget* tall = Child<QWidget>(dialog, "tmpTxt");
        tall->setFocus();
        QTest::keyClick(tall, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Box(dialog, 2));
        const int fields = static_cast<int>(ConfidentialKindLabels(kind).size());
        // Starts at the third field and walks to the last one shown. With exactly three fields the
        // loop does not run, and the Tab after it goes from the third straight to the notes.
        for (int i = 2; i + 1 < fields; ++i) {
            QTest::keyClick(Box(dialog, i), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Box(dialog, i + 1));
        }
        QTest::keyClick(Box(dialog, fields - 1), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "txtNotes"));
    }
}

// Ctrl+C in an empty masked field copies nothing, keeps the clipboard, and says so in the
// status bar as Edit > Copy does.
TEST_F(ConfidentialDialog, CtrlCInAnEmptyMaskedFieldSaysThereIsNothingToCopy)
{
    ClipboardGuard guard(nullptr, [](QClipboard::Mode) { return true; });
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString panel;
    // The callback refers to the local panel, so it has to be taken out again before the test
    // returns.
    MainWindowServices().StatusComment = [&](const QString& text) { panel = text; };
    std::array<QString, 5> card = kCard;
    card[4].clear();
    frmEditConfidential dialog(Input(7, card));
    ASSERT_TRUE(Activate(dialog));
    QLineEdit* pin = Box(dialog, 4);
    ASSERT_EQ(pin->echoMode(), QLineEdit::Password);
    pin->setFocus();
    QTest::keyClick(pin, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(panel, NothingToCopyComment());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    MainWindowServices().StatusComment = nullptr;
    // The timer of the status notice is not owned by the test; stopped here, it does not fire into
    // the next one.
    StatusNoticeTimer()->stop();
    guard.WipeClipboard();
}

TEST_F(ConfidentialDialog, AChangedRecordNeedsAName)
{
    frmEditConfidential dialog(Input(1, {QString(), QStringLiteral("example.org"), {}, {}, {}}));
    ASSERT_TRUE(Activate(dialog));
    // The record has no name from the start, yet OK accepts it: the name is asked for only when
    // something has changed.
    Click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.isVisible()) << "unchanged: closes, nothing to store";
    EXPECT_FALSE(dialog.DialogResult().Changed);
    EXPECT_TRUE(Messages().isEmpty());

    // The same record again, now with a change to the third field, which makes the missing name
    // matter. The dialog stays open and takes the name afterwards.
    frmEditConfidential changed(Input(1, {QString(), QStringLiteral("example.org"), {}, {}, {}}));
    ASSERT_TRUE(Activate(changed));
    Type(changed, "txtCtl_2", QStringLiteral("me"));
    Click(changed, "cmdOK");
    EXPECT_TRUE(changed.isVisible());
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Missing: Name")});
    Type(changed, "txtCtl_0", QStringLiteral("Example"));
    Click(changed, "cmdOK");
    EXPECT_TRUE(changed.DialogResult().Changed);
    EXPECT_EQ(changed.DialogResult().Values.Fields[0], QStringLiteral("Example"));
}

TEST_F(ConfidentialDialog, ANewRecordOpensEmptyAndPrivate)
{
    // A key of -1 marks a record not stored yet and comes back unchanged in the result.
    frmEditConfidential::Input input = Input(11, {}, false, -1);
    input.Values.Notes.clear();
    input.Values.Private = true;
    frmEditConfidential dialog(input);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Box(dialog, i)->text().isEmpty());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "ctlPrivate")->isChecked());
    EXPECT_EQ(Child<QWidget>(dialog, "txtNotes")->property(ControlTagProperty).toString(),
              QStringLiteral("-1"));
    EXPECT_EQ(MaskedBoxes(dialog), std::vector<int>{3}) << "PIN, not PUK";
    ASSERT_TRUE(Activate(dialog));
    // Typing into the masked box goes through protected entry like any other.
    EXPECT_TRUE(dialog.KeyboardGuard()->HookHeld());
    Type(dialog, "txtCtl_2", QStringLiteral("2468"));
    Type(dialog, "txtCtl_0", QStringLiteral("Carrier"));
    // The box started ticked, so one click clears it and the result must say not private.
    Click(dialog, "ctlPrivate");
    Click(dialog, "cmdOK");
    const frmEditConfidential::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.Key, -1);
    EXPECT_EQ(result.Values.Fields[2], QStringLiteral("2468"));
    EXPECT_FALSE(result.Values.Private);
}

TEST_F(ConfidentialDialog, AMaskedValueReachesTheClipboardOnlyThroughTheGuard)
{
    ClipboardGuard guard(nullptr, [](QClipboard::Mode) { return true; });
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const auto copyPin = [](frmEditConfidential& dialog) {
        QLineEdit* pin = Box(dialog, 4);
        pin->setFocus();
        pin->selectAll();
        QTest::keyClick(pin, Qt::Key_C, Qt::ControlModifier);
    };

    // Masked: Ctrl+C copies the PIN through the guard as well, marked secret and never put on
    // the selection, the wipe armed.
    {
        // With the timer stopped first, finding it armed afterwards shows that this copy armed it.
        guard.timerClipboard()->stop();
        frmEditConfidential dialog(Input(7, kCard));
        ASSERT_TRUE(Activate(dialog));
        copyPin(dialog);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), QStringLiteral("9876"));
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        EXPECT_TRUE(guard.TimerArmed());
        // Some platforms have no selection clipboard of the kind X11 has; there is then nothing to
        // compare.
        if (QGuiApplication::clipboard()->supportsSelection()) {
            EXPECT_NE(QGuiApplication::clipboard()->text(QClipboard::Selection),
                      QStringLiteral("9876"));
        }
    }
    // Shown plain: the user's copy goes through the guard, marked secret, wipe armed.
    {
        // The clipboard may still hold 9876 from the block above, so its text alone would not show
        // that a copy took place; the timer, stopped here and armed again, does.
        guard.timerClipboard()->stop();
        frmEditConfidential dialog(Input(7, kCard, true));
        ASSERT_TRUE(Activate(dialog));
        copyPin(dialog);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), QStringLiteral("9876"));
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        EXPECT_TRUE(guard.TimerArmed());
    }
    // The context menu's Copy takes the same way.
    {
        // Put back to a different text, so that the PIN found below must come from the menu's
        // Copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        frmEditConfidential dialog(Input(7, kCard, true));
        ASSERT_TRUE(Activate(dialog));
        QLineEdit* pin = Box(dialog, 4);
        pin->selectAll();
        QStringList names;
        // The hook gets the menu, records the names of its actions in order and triggers Copy in
        // place of a mouse click.
        UiHooks().PopupMenu = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                names << action->objectName();
                if (action->objectName() == QLatin1String("mnuEditCopy"))
                    action->trigger();
            }
        };
        emit pin->customContextMenuRequested(QPoint(2, 2));
        EXPECT_EQ(names, (QStringList{"mnuEditCut", "mnuEditCopy", "mnuEditPaste"}));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), QStringLiteral("9876"));
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    }
    guard.WipeClipboard();
}

TEST_F(ConfidentialDialog, EscAfterAChangeAsksAndYesDiscards)
{
    // The answer is queued before the dialog asks. Here Yes means discard: the dialog closes and
    // the change is dropped.
    shell.answers = {MessageAnswer::Yes};
    frmEditConfidential dialog(Input(1, {QStringLiteral("Site"), {}, {}, {}, {}}));
    ASSERT_TRUE(Activate(dialog));
    Click(dialog, "ctlPrivate");
    QTest::keyClick(Child<QWidget>(dialog, "txtNotes"), Qt::Key_Escape);
    // The question names the record; No, which keeps the changes, is its default.
    EXPECT_EQ(Messages(), QStringList{GetMessageText(20) + "\r\n\r\n   Site"});
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.DialogResult().Changed);
    EXPECT_FALSE(DialogState().RecordStored);
}

// A masked field with characters the stored form has no place for: the question says so without
// naming them; the other boxes' characters are named.
TEST_F(ConfidentialDialog, CharactersThatCannotBeStoredInAMaskedFieldAreNotNamed)
{
    frmEditConfidential dialog(Input(7, kCard));
    ASSERT_TRUE(Activate(dialog));
    // setText puts the characters in directly, so they are judged at OK. One goes into the plain
    // name and one into the masked PIN, to see both parts of the message.
    Box(dialog, 0)->setText(QStringLiteral("Visa Ψ"));
    Box(dialog, 4)->setText(QStringLiteral("98ω6"));
    ASSERT_EQ(Box(dialog, 4)->echoMode(), QLineEdit::Password);
    // No returns to the dialog, with the focus on the first field that holds such a character.
    shell.answers = {MessageAnswer::No};
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().front().startsWith(
        QStringLiteral("These characters cannot be stored: Ψ\r\nA masked field holds characters "
                       "that cannot be stored.")))
        << Messages().front().toStdString();
    EXPECT_FALSE(Messages().front().contains(QStringLiteral("ω")));
    EXPECT_EQ(QApplication::focusWidget(), Box(dialog, 0));

    // Yes puts a question mark in place of each of these characters, so 98ω6 becomes 98?6 at the
    // same length.
    shell.answers = {MessageAnswer::Yes};
    Click(dialog, "cmdOK");
    const frmEditConfidential::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.Values.Fields[0], QStringLiteral("Visa ?"));
    EXPECT_EQ(result.Values.Fields[4], QStringLiteral("98?6"));
}
