// The memo dialog driven by its control names on a real keyed database.
#include "NoteDialogFixture.h"
#include "notes/records/MemoRecord.h"
#include "notes/view/NotesStore.h"
#include "notes/view/frmEditNotepad.h"
#include "records/RecordState.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/TextLimit.h"
#include "shell/guards/ProtectedEntry.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>

using namespace kv;
using namespace kvtest;

namespace {

// Each test builds a frmEditNotepad from a MemoEntry, works its controls by name, leaves through
// cmdOK or cmdEsc and then reads DialogResult() together with the flags in the shared
// DialogState(). Where a memo is to reach the database, the test itself carries the result's
// Values through ApplyMemoEntry to StoreMemo.
class MemoDialog : public NoteDialogTest {
protected:
    // The default subject and the text "milk\neggs" are both nine characters long. The paste test
    // counts on this for the numbers it expects from both boxes, so a change here must be carried
    // over there.
    MemoEntry Entry(const QString& subject = QStringLiteral("Groceries"), int category = 0)
    {
        return MemoEntry{subject, QStringLiteral("milk\neggs"), true, category};
    }
};

} // namespace

TEST_F(MemoDialog, ShowsTheMemoAndOkWithoutAChangeStoresNothing)
{
    // The catalogue is name and number in pairs, so category 2 is Work. It has to be saved before
    // the dialog is built, because the category list is already read below before the dialog is
    // shown.
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), 14, 0), 0);
    // Both flags start as the opposite of what is expected, so finding them false after OK proves
    // that the dialog cleared them.
    DialogState().DialogCancelled = true;
    DialogState().RecordStored = true;
    frmEditNotepad dialog(Entry(QStringLiteral("Groceries"), 2));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Memo"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblTxt_0")->text(), QStringLiteral("Subject"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblTxt_1")->text(), QStringLiteral("Category"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblNotes")->text(), QStringLiteral("Body:"));
    EXPECT_EQ(Child<QAbstractButton>(dialog, "cmdEsc")->text(), QStringLiteral("Esc"));
    EXPECT_EQ(TextOf(dialog, "ctlSubject"), QStringLiteral("Groceries"));
    EXPECT_EQ(TextOf(dialog, "ctlNote"), QStringLiteral("milk\neggs"));
    EXPECT_TRUE(Child<QCheckBox>(dialog, "ctlPrivate")->isChecked());
    auto* category = Child<QComboBox>(dialog, "ctlCategory");
    EXPECT_EQ(ComboTexts(category), (QStringList{"Home", "Work", "< Unfiled >"}));
    EXPECT_EQ(category->currentData().toInt(), 2);
    EXPECT_EQ(Child<QLineEdit>(dialog, "ctlSubject")->font().family(), QStringLiteral("Tahoma"));

    // Keyboard focus can only be checked in the active window, hence the activation before the
    // focus is compared.
    ASSERT_TRUE(Activate(dialog));
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "ctlNote"));
    Click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.isVisible());
    const frmEditNotepad::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Accepted);
    EXPECT_FALSE(result.Changed) << "filling the controls is no change";
    EXPECT_FALSE(DialogState().RecordStored);
    EXPECT_FALSE(DialogState().DialogCancelled);
    EXPECT_EQ(result.Values, Entry(QStringLiteral("Groceries"), 2));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MemoDialog, TypedTextGoesThroughProtectedEntryAndCountsAsAChange)
{
    // With an empty subject to start from, the subject in the result is exactly what was typed.
    frmEditNotepad dialog(Entry(QString()));
    ASSERT_TRUE(Activate(dialog));
    EXPECT_TRUE(dialog.KeyboardGuard()->HookHeld());
    Type(dialog, "ctlSubject", QStringLiteral("Caf\u00E9 \u20AC5"));
    // The note's caret stands at the start of the text when the dialog opens, so the "!" lands in
    // front of "milk".
    Type(dialog, "ctlNote", QStringLiteral("!"));
    Child<QComboBox>(dialog, "ctlCategory")->setCurrentIndex(0);
    Click(dialog, "cmdOK");
    const frmEditNotepad::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(DialogState().RecordStored);
    EXPECT_EQ(result.Values.Subject, QStringLiteral("Caf\u00E9 \u20AC5"));
    EXPECT_EQ(result.Values.Memo, QStringLiteral("!milk\neggs")) << "typed at the caret";
}

TEST_F(MemoDialog, EveryFieldMarksTheDialogChanged)
{
    // Each change has to differ from what Entry() fills in: the click on ctlPrivate clears a box
    // that starts checked, and index -1 leaves no category current, whichever one the dialog had
    // selected.
    const std::pair<const char*, std::function<void(QDialog&)>> changes[] = {
        {"subject", [](QDialog& d) { Child<QLineEdit>(d, "ctlSubject")->setText("x"); }},
        {"text", [](QDialog& d) { Child<QPlainTextEdit>(d, "ctlNote")->setPlainText("x"); }},
        {"private", [](QDialog& d) { Click(d, "ctlPrivate"); }},
        {"category", [](QDialog& d) { Child<QComboBox>(d, "ctlCategory")->setCurrentIndex(-1); }},
    };
    for (const auto& [name, change] : changes) {
        // A fresh dialog for each change, so that Changed can come from that one control alone.
        frmEditNotepad dialog(Entry());
        change(dialog);
        Click(dialog, "cmdOK");
        EXPECT_TRUE(dialog.DialogResult().Changed) << name;
    }
}

TEST_F(MemoDialog, EscAsksOnlyAfterAChangeAndYesNeverStores)
{
    // Unchanged: Esc closes at once, without a question.
    {
        frmEditNotepad dialog(Entry());
        ASSERT_TRUE(Activate(dialog));
        // The key goes to the note box, not to the dialog, which shows that Esc also works from
        // inside the text.
        QTest::keyClick(Child<QWidget>(dialog, "ctlNote"), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.DialogResult().Accepted);
        EXPECT_TRUE(Messages().isEmpty());
    }
    // Changed: No keeps the dialog open with the change, Yes discards it.
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    // OK clears this flag, so it is set here to show that leaving with Esc does not touch it.
    DialogState().DialogCancelled = true;
    frmEditNotepad dialog(Entry());
    ASSERT_TRUE(Activate(dialog));
    // Here the caret stands after the existing text, so " list" is appended and gives "Groceries
    // list".
    Type(dialog, "ctlSubject", QStringLiteral(" list"));
    Click(dialog, "cmdEsc");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(TextOf(dialog, "ctlSubject"), QStringLiteral("Groceries list"));
    QTest::keyClick(Child<QWidget>(dialog, "ctlSubject"), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // One question for each Esc. Both name the subject as edited, since No kept the change.
    EXPECT_EQ(Messages(), QStringList(2, GetMessageText(20) + "\r\n\r\n   Groceries list"));
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
    const frmEditNotepad::Result result = dialog.DialogResult();
    EXPECT_FALSE(result.Accepted);
    // A discarded edit is reported as no change, although text was typed.
    EXPECT_FALSE(result.Changed);
    EXPECT_FALSE(DialogState().RecordStored);
    EXPECT_TRUE(DialogState().DialogCancelled) << "Esc leaves it as it was";

    // The memo window adds a memo only when its dialog was accepted.
    MemoRecord memo = NewMemoDefaults(0, -1, QDateTime::currentDateTime());
    // The entry is applied whatever the result; only the test of Accepted keeps the memo out of
    // the database.
    ApplyMemoEntry(result.Values, memo);
    if (result.Accepted)
        StoreMemo(Session().CurrentDatabase, memo);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 0);
}

TEST_F(MemoDialog, CtrlEnterInAnyBoxIsOk)
{
    for (const char* box : {"ctlSubject", "ctlNote", "ctlCategory"}) {
        frmEditNotepad dialog(Entry());
        ASSERT_TRUE(Activate(dialog));
        // The key is sent to the box itself, so a box that kept Return for its own use would fail
        // the test.
        QTest::keyClick(Child<QWidget>(dialog, box), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(dialog.isVisible()) << box;
        EXPECT_TRUE(dialog.DialogResult().Accepted) << box;
    }
    // Enter alone in the text is a line break.
    frmEditNotepad dialog(Entry());
    ASSERT_TRUE(Activate(dialog));
    QTest::keyClick(Child<QWidget>(dialog, "ctlNote"), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MemoDialog, TheCategoryEditorRefillsTheListsAndMovesTheMemo)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), 14, 0), 0);
    // Declared before the dialog, and so destroyed after it, because the callback holds the
    // counter by reference.
    int windowRefills = 0;
    frmEditNotepad::Links links;
    links.CategoriesEdited = [&] { ++windowRefills; };
    frmEditNotepad dialog(Entry(QStringLiteral("Trip"), 2), links);
    auto* category = Child<QComboBox>(dialog, "ctlCategory");

    // Closed without a new category: the memo goes to the unfiled entry and counts as changed.
    scripts.push_back(CategoryEditor({}));
    // The editor's script must be queued before the click: by the time Click returns, the editor
    // has been opened and closed.
    Click(dialog, "cmdEditCat");
    EXPECT_EQ(DialogState().CategorySection, 14);
    // The memo came in under Work, which still exists, yet the selection moves to the unfiled
    // entry, number 0.
    EXPECT_EQ(category->currentData().toInt(), 0);
    EXPECT_EQ(windowRefills, 1);

    scripts.push_back(CategoryEditor({QStringLiteral("Travel")}));
    Click(dialog, "cmdEditCat");
    // The refilled list is in name order, with Travel between Home and Work, while the unfiled
    // entry stays last.
    EXPECT_EQ(ComboTexts(category), (QStringList{"Home", "Travel", "Work", "< Unfiled >"}));
    EXPECT_EQ(category->currentText(), QStringLiteral("Travel"));
    EXPECT_EQ(windowRefills, 2);
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Changed);
    // Numbers 1 and 2 are taken by Home and Work, so Travel got 3.
    EXPECT_EQ(dialog.DialogResult().Values.Category, 3);
}

TEST_F(MemoDialog, BoxesStopAtWhatAMemoKeepsAndSayWhereTheyCutAPaste)
{
    frmEditNotepad dialog(Entry());
    ASSERT_TRUE(Activate(dialog));
    // The subject is kept whole in the payload: the box takes what the payload keeps.
    for (const char* name : {"ctlSubject", "ctlNote"}) {
        SCOPED_TRACE(name);
        QWidget* box = Child<QWidget>(dialog, name);
        EXPECT_EQ(TextLimitOf(box), MaxTextLength);
        box->setFocus();
        // The paste is 100 characters over the limit. With nine already in the box there is room
        // for 65,000 - 9 = 64,991, which leaves out 65,100 - 64,991 = 109.
        QApplication::clipboard()->setText(QString(MaxTextLength + 100, 'x'));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(LimitedLength(box), MaxTextLength);
        // Nine characters were there before.
        EXPECT_EQ(ShownInputNote(box),
                  QStringLiteral("This box keeps 65,000 characters.\nOf the 65,100 characters "
                                 "put in, the first 64,991 were taken and the last 109 left out."));
    }
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Accepted);
    EXPECT_EQ(dialog.DialogResult().Values.Subject.size(), MaxTextLength);
    // The cut was told beside the box at the paste, so OK accepts the shortened texts without a
    // message.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MemoDialog, AnEditedMemoIsStoredAndMarksTheDataChanged)
{
    MemoRecord memo = NewMemoDefaults(0, -1, QDateTime::currentDateTime());
    memo.Subject = QStringLiteral("Draft");
    // After this first store memo.Key identifies the saved row, and the LoadMemo below reads the
    // edited memo back by it.
    ASSERT_TRUE(StoreMemo(Session().CurrentDatabase, memo));
    EXPECT_TRUE(RecordState().DataChanged);
    // Cleared so that the flag found set further down can only come from the second store.
    RecordState().DataChanged = false;

    frmEditNotepad dialog(EntryFromMemo(memo));
    Child<QLineEdit>(dialog, "ctlSubject")->setText(QStringLiteral("Final"));
    Click(dialog, "cmdOK");
    ASSERT_TRUE(dialog.DialogResult().Changed);
    ApplyMemoEntry(dialog.DialogResult().Values, memo);
    ASSERT_TRUE(StoreMemo(Session().CurrentDatabase, memo));
    MemoRecord stored;
    ASSERT_EQ(LoadMemo(Session().CurrentDatabase, memo.Key, stored), NoteLoad::Loaded);
    EXPECT_EQ(stored.Subject, QStringLiteral("Final"));
    EXPECT_TRUE(RecordState().DataChanged);

    // A refused save says so and leaves DataChanged alone.
    RecordState().DataChanged = false;
    // One character over the limit. The dialog's box would cut it, so the text is put straight
    // into the record to reach the refusal in StoreMemo.
    memo.Subject = QString(MaxTextLength + 1, 'x');
    EXPECT_FALSE(StoreMemo(Session().CurrentDatabase, memo));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(16)});
    EXPECT_FALSE(RecordState().DataChanged);
}

// OK names the characters the stored form has no place for; No (the default) goes back to the
// text, Yes stores each of them as "?" and the dialog hands back what will be stored.
TEST_F(MemoDialog, CharactersThatCannotBeStoredAreNamedAtOk)
{
    frmEditNotepad dialog(Entry());
    ASSERT_TRUE(Activate(dialog));
    Child<QLineEdit>(dialog, "ctlSubject")->setText(QStringLiteral("Ψ and ω"));
    Child<QPlainTextEdit>(dialog, "ctlNote")->setPlainText(QStringLiteral("Dvořák Ψ, €5"));
    shell.answers = {MessageAnswer::No};
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.isVisible());
    // Each character is named once, in the order first met, subject before note: Ψ occurs in both
    // but is listed once, and ř comes last. The á and the € can be stored and are not named.
    EXPECT_EQ(Messages(),
              QStringList{"These characters cannot be stored: Ψ  ω  ř\r\n\r\nStore each "
                          "of them as \"?\"? No goes back to the text."});
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
    // Both boxes hold such characters; the focus goes to the first of them.
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "ctlSubject"));
    EXPECT_EQ(TextOf(dialog, "ctlSubject"), QStringLiteral("Ψ and ω"));

    shell.answers = {MessageAnswer::Yes};
    Click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.isVisible());
    const frmEditNotepad::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    // One "?" stands for each character, so the lengths stay the same, and in the note ř and Ψ are
    // replaced while á and € remain.
    EXPECT_EQ(result.Values.Subject, QStringLiteral("? and ?"));
    EXPECT_EQ(result.Values.Memo, QStringLiteral("Dvo?ák ?, €5"));
}
