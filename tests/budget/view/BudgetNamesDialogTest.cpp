// The budgets dialog driven by its control names on a real database file.
#include "ListDialogFixture.h"
#include "budget/records/BudgetNames.h"
#include "budget/view/frmEditBudgetNames.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <memory>

using namespace kv;
using namespace kvtest;

namespace {

// Finds the dialog's controls by object name, so renaming one in the form breaks these tests.
// Answers to message boxes are laid down beforehand in shell.answers, and the messages shown are
// collected in shell.messages. The tests then compare what the dialog shows, through Entries, with
// what the database holds, through Stored or the stored bytes.
class BudgetNamesDialog : public ListDialogFixture {
protected:
    // Stores the list as the user's row and shows the dialog on it.
    void Open(const std::optional<BudgetNameList>& stored = std::nullopt)
    {
        // Without a list, the dialog opens on whatever row the user has, or on none, so a test can
        // call Open again to see what an earlier visit left behind.
        if (stored) {
            ASSERT_EQ(SaveBudgetNames(db_, kDialogUser, *stored), 0);
        }
        // A second Open destroys the previous dialog and starts a fresh one.
        dialog = std::make_unique<frmEditBudgetNames>();
        dialog->show();
    }

    QTreeWidget* LV1() const { return dialog->findChild<QTreeWidget*>(QStringLiteral("LV1")); }
    QWidget* Panel() const { return dialog->findChild<QWidget*>(QStringLiteral("picEdit")); }
    QLineEdit* NameBox() const
    {
        return dialog->findChild<QLineEdit*>(QStringLiteral("txtBudgetName"));
    }
    QCheckBox* Check(const char* name) const
    {
        return dialog->findChild<QCheckBox*>(QLatin1String(name));
    }
    void Click(const char* name) { ListDialogFixture::Click(dialog.get(), name); }
    void Select(int row) { LV1()->setCurrentItem(LV1()->topLevelItem(row)); }

    // The entries as "key|checked|name|pin".
    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < LV1()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* e = LV1()->topLevelItem(i);
            // The name and the pin mark go in with one two-argument call, so a name that contains
            // %4 is not taken for a place to fill.
            entries << QStringLiteral("%1|%2|%3|%4")
                           .arg(e->data(0, Qt::UserRole).toString())
                           .arg(e->checkState(0) == Qt::Checked ? 1 : 0)
                           .arg(e->text(1), e->text(2));
        }
        return entries;
    }

    // Reads the list from the database and not from the dialog, so it shows what was saved. The
    // check for a result above 0 fails the test when no usable list is there.
    BudgetNameList Stored()
    {
        BudgetNameList budgets;
        EXPECT_GT(LoadBudgetNames(db_, kDialogUser, budgets), 0);
        return budgets;
    }

    // Fills the open panel and applies it with its OK button.
    void ApplyPanel(const QString& name, bool showPrivate, bool requestPin)
    {
        NameBox()->setText(name);
        Check("chkShowPrivate")->setChecked(showPrivate);
        Check("chkRequestPIN")->setChecked(requestPin);
        Click("cmdOK_Edit");
    }

    std::unique_ptr<frmEditBudgetNames> dialog;
};

// Budget numbers are one byte, so the count may be at most 256; beyond that the cast would start
// again at 0.
BudgetNameList Numbered(int count)
{
    BudgetNameList budgets;
    for (int n = 0; n < count; ++n)
        budgets.push_back(
            {static_cast<std::uint8_t>(n), QStringLiteral("B%1").arg(n), true, false});
    return budgets;
}

} // namespace

TEST_F(BudgetNamesDialog, ANewUserSeesTheDefaultBudgets)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Budgets"));
    // Numbers start at 0 and names at 1, so "Budget 1" has the key k000. The second field is Show
    // Private; the last is X when a PIN is requested.
    EXPECT_EQ(Entries(), QStringList({"k000|1|Budget 1|", "k001|1|Budget 2|", "k002|1|Budget 3|"}));
    EXPECT_TRUE(LV1()->isHeaderHidden());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("labLV_3"))->text(),
              QStringLiteral(" Budget Name"));
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_FALSE(DialogState().DialogCancelled);
    // The default row is there now, one for the user.
    EXPECT_EQ(Count(QStringLiteral("fSec=9 And fSub=17 And fR1=?"), {DbValue(kDialogUser.Id)}), 1);
}

// With number 1 removed, the stored numbers are 0 and 2. The new budget fills the gap with 1 but
// stands at the end, so position and number are independent.
TEST_F(BudgetNamesDialog, ANewBudgetTakesTheLowestFreeNumberAndGoesLast)
{
    BudgetNameList stored = DefaultBudgetNames();
    stored.erase(stored.begin() + 1); // "Budget 2", number 1
    Open(stored);
    Click("cmdNew");
    ASSERT_TRUE(Panel()->isVisible());
    EXPECT_TRUE(NameBox()->text().isEmpty());
    EXPECT_TRUE(Check("chkShowPrivate")->isChecked());
    EXPECT_FALSE(Check("chkRequestPIN")->isChecked());
    // While the panel is open the list is disabled and the main buttons are hidden, so no other
    // entry can be chosen in the middle of an edit.
    EXPECT_FALSE(LV1()->isEnabled());
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("picButtons"))->isVisible());

    ApplyPanel(QStringLiteral("Car"), false, true);
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_EQ(Entries(), QStringList({"k000|1|Budget 1|", "k002|1|Budget 3|", "k001|0|Car|X"}));
    // Nothing reaches the row before OK.
    EXPECT_EQ(Stored(), stored);

    Click("cmdOK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(DialogState().DialogCancelled);
    EXPECT_EQ(Stored(), (BudgetNameList{{0, QStringLiteral("Budget 1"), true, false},
                                        {2, QStringLiteral("Budget 3"), true, false},
                                        {1, QStringLiteral("Car"), false, true}}));
}

// An edit replaces name and switches in place: the second entry stays second and keeps number 1.
// The change of a check box in the list itself needs no panel and is saved by OK as well.
TEST_F(BudgetNamesDialog, EditingKeepsNumberAndPositionAndOnlyOKSaves)
{
    Open(DefaultBudgetNames());
    Select(1);
    Click("cmdEdit");
    EXPECT_EQ(NameBox()->text(), QStringLiteral("Budget 2"));
    EXPECT_TRUE(Check("chkShowPrivate")->isChecked());
    ApplyPanel(QStringLiteral("Holidays"), true, true);
    EXPECT_EQ(Entries(),
              QStringList({"k000|1|Budget 1|", "k001|1|Holidays|X", "k002|1|Budget 3|"}));

    // The list's own check box is Show Private too.
    LV1()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    Click("cmdOK");
    BudgetNameList expected = DefaultBudgetNames();
    expected[1] = {1, QStringLiteral("Holidays"), true, true};
    expected[2].ShowPrivate = false;
    EXPECT_EQ(Stored(), expected);
}

TEST_F(BudgetNamesDialog, EscWritesNothing)
{
    Open(DefaultBudgetNames());
    // The stored bytes are compared as they are, without decoding, to show that the row was not
    // touched.
    const ByteString before = StoredCipher(SectionListsCode);
    Click("cmdNew");
    ApplyPanel(QStringLiteral("Extra"), true, false);
    Select(0);
    Click("cmdEdit");
    ApplyPanel(QStringLiteral("Renamed"), false, true);
    // The changed list is named in the one question; No keeps the dialog.
    shell.answers = {MessageAnswer::No};
    Click("cmdEsc");
    EXPECT_TRUE(dialog->isVisible());
    // The question is message 20, an empty line and the name of what would be lost, here the
    // dialog's title because the list itself was changed.
    EXPECT_EQ(MessageTexts(), QStringList{GetMessageText(20) + QStringLiteral("\r\n\r\n   ") +
                                          dialog->windowTitle()});
    shell.answers = {MessageAnswer::Yes};
    Click("cmdEsc");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(StoredCipher(SectionListsCode), before);

    // The Esc key and the window's close control leave the same way.
    for (const bool byKey : {true, false}) {
        // Opens on the stored list again, which still has its three default budgets.
        Open();
        Click("cmdNew");
        ApplyPanel(QStringLiteral("Extra"), true, false);
        // The flag is still true from the cancel before. Without this reset the check below would
        // pass even if this way out did not set it.
        DialogState().DialogCancelled = false;
        shell.answers = {MessageAnswer::Yes};
        if (byKey)
            QTest::keyClick(LV1(), Qt::Key_Escape);
        else
            dialog->close();
        EXPECT_FALSE(dialog->isVisible()) << byKey;
        EXPECT_TRUE(DialogState().DialogCancelled) << byKey;
        EXPECT_EQ(StoredCipher(SectionListsCode), before) << byKey;
    }
}

TEST_F(BudgetNamesDialog, ThePanelsKeysAndAnEmptyName)
{
    Open(DefaultBudgetNames());
    // Esc closes the panel and keeps the dialog open; a name typed into it goes only after the
    // one question, No keeping the panel with the name.
    Click("cmdNew");
    NameBox()->setText(QStringLiteral("Dropped"));
    // The first Esc gets No and keeps the panel, the second gets Yes and closes it.
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    QTest::keyClick(NameBox(), Qt::Key_Escape);
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_EQ(NameBox()->text(), QStringLiteral("Dropped"));
    QTest::keyClick(NameBox(), Qt::Key_Escape);
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(LV1()->topLevelItemCount(), 3);
    // The same question came twice. It names the text typed into the panel, not the dialog,
    // because the panel is what would be dropped.
    EXPECT_EQ(MessageTexts(),
              QStringList(2, GetMessageText(20) + QStringLiteral("\r\n\r\n   Dropped")));
    // Cleared so that the check for no messages further down covers just the steps from here on.
    shell.messages.clear();

    // Ctrl+Enter applies the panel; Enter alone too.
    Click("cmdNew");
    NameBox()->setText(QStringLiteral("ByCtrlEnter"));
    QTest::keyClick(NameBox(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(Panel()->isVisible());
    Click("cmdNew");
    NameBox()->setText(QStringLiteral("ByEnter"));
    QTest::keyClick(NameBox(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // The first three entries are the defaults, so the two new ones take numbers 3 and 4.
    EXPECT_EQ(Entries().mid(3), QStringList({"k003|1|ByCtrlEnter|", "k004|1|ByEnter|"}));

    // An empty name closes the panel and changes nothing, for a new and for an edited budget.
    Click("cmdNew");
    // The switches were changed too, but without a name nothing of the panel is applied and no
    // message appears.
    ApplyPanel(QString(), false, true);
    Select(0);
    Click("cmdEdit");
    ApplyPanel(QString(), false, true);
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_EQ(LV1()->topLevelItemCount(), 5);
    // Neither switch of the edited budget changed: it still shows private items and has no PIN
    // mark.
    EXPECT_EQ(Entries().front(), QStringLiteral("k000|1|Budget 1|"));
    EXPECT_TRUE(MessageTexts().isEmpty());

    // Without the panel, Ctrl+Enter is OK.
    QTest::keyClick(LV1(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Stored().size(), 5u);
}

// Numbers 0 to 254 are taken, which leaves 255, the highest value a one-byte number can hold. The
// 256th budget is accepted, and the next request is refused before the panel opens.
TEST_F(BudgetNamesDialog, AtMost256Budgets)
{
    Open(Numbered(255));
    Click("cmdNew");
    ApplyPanel(QStringLiteral("Last"), true, false);
    EXPECT_EQ(Entries().back(), QStringLiteral("k255|1|Last|"));
    Click("cmdOK");
    const BudgetNameList stored = Stored();
    ASSERT_EQ(stored.size(), 256u);
    EXPECT_EQ(stored.back(), (BudgetName{255, QStringLiteral("Last"), true, false}));

    Open();
    Click("cmdNew");
    EXPECT_EQ(MessageTexts(), QStringList({"Maximum number of budgets = 256!"}));
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_EQ(LV1()->topLevelItemCount(), 256);
}

// The primary budget is number 0. It is refused with one message and without either question, and
// both its transaction and the stored list stay.
TEST_F(BudgetNamesDialog, ThePrimaryBudgetCannotBeDeleted)
{
    Add(0, QDate(2007, 1, 1), "1", 0);
    Open(DefaultBudgetNames());
    const ByteString before = StoredCipher(SectionListsCode);
    Select(0);
    Click("cmdDelete");
    EXPECT_EQ(MessageTexts(), QStringList({"You cannot erase the primary budget!"}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(LV1()->topLevelItemCount(), 3);
    // Transactions are the rows with fSec 17, and their fSub holds the budget number.
    EXPECT_EQ(Count(QStringLiteral("fSec=17")), 1);
    EXPECT_EQ(StoredCipher(SectionListsCode), before);
}

TEST_F(BudgetNamesDialog, NoToEitherQuestionChangesNothing)
{
    Add(1, QDate(2007, 1, 1), "1", 0);
    Open(DefaultBudgetNames());
    const ByteString before = StoredCipher(SectionListsCode);
    // A deletion asks twice. The first pass refuses at the first question; the second pass agrees
    // once and refuses then. The number of messages must match the number of answers, which proves
    // that a No ends the questions.
    for (const std::vector<MessageAnswer>& answers :
         {std::vector{MessageAnswer::No}, std::vector{MessageAnswer::Yes, MessageAnswer::No}}) {
        shell.messages.clear();
        shell.answers.assign(answers.begin(), answers.end());
        Select(1);
        Click("cmdDelete");
        EXPECT_EQ(shell.messages.size(), answers.size());
        // Each question names the budget; No, which keeps it, is the default.
        EXPECT_EQ(shell.messages[0].text,
                  QStringLiteral("WARNING: all items of this budget will be definitively erased! "
                                 "Proceed?\r\n\r\n   \"Budget 2\""));
        EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo);
        // The loop below would check nothing if the list were empty, so its size is checked first.
        ASSERT_EQ(shell.defaultButtons.size(), answers.size());
        for (const auto& [text, button] : shell.defaultButtons)
            EXPECT_EQ(button, MessageAnswer::No);
        // Emptied for the next pass, or its size would include this pass as well.
        shell.defaultButtons.clear();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(LV1()->topLevelItemCount(), 3);
        EXPECT_EQ(Count(QStringLiteral("fSec=17 And fSub=1")), 1);
        EXPECT_EQ(StoredCipher(SectionListsCode), before);
    }
}

// The four rows separate the conditions: two of this user in budget 1, one of them from 1950, one
// of another user in budget 1, and one of this user in budget 2. The first two alone are deleted.
TEST_F(BudgetNamesDialog, ADeletionTakesTheUsersRowsAndSavesTheListAsShown)
{
    const std::int32_t mine = Add(1, QDate(2007, 1, 1), "1", 0);
    const std::int32_t old = Add(1, QDate(1950, 6, 1), "2", 3);
    const std::int32_t theirs = Add(1, QDate(2007, 1, 1), "3", 0, 0, 0, kOtherDialogUser.Number);
    const std::int32_t elsewhere = Add(2, QDate(2007, 1, 1), "4", 0);
    Open(DefaultBudgetNames());
    // A rename earlier in the same visit is saved with the deletion.
    Select(2);
    Click("cmdEdit");
    ApplyPanel(QStringLiteral("Renamed"), true, false);

    shell.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    Select(1);
    Click("cmdDelete");
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[1].text,
              QStringLiteral("Are you absolutely sure?\r\n\r\n   \"Budget 2\""));
    // A confirmed deletion saves the list and closes the dialog by itself, without a click on OK,
    // and does not count as cancelled.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(DialogState().DialogCancelled);

    // Column gives null for a key that has no row any more.
    EXPECT_EQ(Column(mine, "fPK").IsNull(), true);
    EXPECT_EQ(Column(old, "fPK").IsNull(), true);
    EXPECT_EQ(Column(theirs, "fSub").AsInteger(), 1); // another user's row stays
    EXPECT_EQ(Column(elsewhere, "fSub").AsInteger(), 2);
    EXPECT_EQ(Stored(), (BudgetNameList{{0, QStringLiteral("Budget 1"), true, false},
                                        {2, QStringLiteral("Renamed"), true, false}}));

    // Another user's rows keep number 1 taken: a budget made later starts empty under the next
    // number free of rows.
    Open();
    Click("cmdNew");
    ApplyPanel(QStringLiteral("Again"), true, false);
    // The list now holds 0 and 2, so 1 is unused there, but the other user's row still carries it.
    // Reusing 1 would put two users' items under one number, so 3 is taken.
    EXPECT_EQ(Entries().back(), QStringLiteral("k003|1|Again|"));
    EXPECT_EQ(Count(QStringLiteral("fSec=17 And fSub=3"), {}), 0);
}

TEST_F(BudgetNamesDialog, AFailedDeletionChangesNothingAndKeepsTheDialog)
{
    const std::int32_t first = Add(1, QDate(2007, 1, 1), "1", 0);
    const std::int32_t second = Add(1, QDate(2007, 2, 1), "2", 0);
    Open(DefaultBudgetNames());
    const ByteString before = StoredCipher(SectionListsCode);
    // The larger of the two keys is made to fail, so a deletion in key order has already removed
    // the other row when the error comes.
    FailOn("DELETE", std::max(first, second));

    shell.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    Select(1);
    Click("cmdDelete");
    // The two questions are followed by the error message.
    ASSERT_EQ(shell.messages.size(), 3u);
    EXPECT_TRUE(shell.messages[2].text.startsWith(QStringLiteral("Error #")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(LV1()->topLevelItemCount(), 3);
    // Both rows are still there, so the deletion was undone as a whole.
    EXPECT_EQ(Count(QStringLiteral("fSec=17 And fSub=1")), 2);
    EXPECT_EQ(StoredCipher(SectionListsCode), before);
}

TEST_F(BudgetNamesDialog, ARowThatCannotBeReadIsNeverOverwritten)
{
    // Unusable (another user's id inside): the dialog starts empty and OK alone writes nothing.
    ASSERT_EQ(WriteListRow(db_, SectionListsCode, kDialogUser.Id,
                           EncodeBudgetNames(kOtherDialogUser.Id, DefaultBudgetNames())),
              0);
    const ByteString unusable = StoredCipher(SectionListsCode);
    Open();
    EXPECT_EQ(LV1()->topLevelItemCount(), 0);
    // The empty list on screen does not stand for the user's budgets, so OK must not replace the
    // stored row with it.
    Click("cmdOK");
    EXPECT_EQ(StoredCipher(SectionListsCode), unusable);

    // A read that fails: a message, no commands, and OK leaves as cancelled, even once the file
    // could be written again.
    RawSql("ALTER TABLE tt RENAME TO hidden");
    Open();
    RawSql("ALTER TABLE hidden RENAME TO tt");
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0].startsWith(QStringLiteral("Error #")))
        << MessageTexts()[0].toStdString();
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>(QStringLiteral("cmdNew"))->isEnabled());
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>(QStringLiteral("cmdDelete"))->isEnabled());
    // OK counts as a cancel here, so the caller does not take the empty list for a saved one.
    Click("cmdOK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(StoredCipher(SectionListsCode), unusable);
}

// A user without a row normally gets the default budgets on opening. When that write fails, the
// dialog shows one message, stays empty and disables New, and OK leaves as cancelled.
TEST_F(BudgetNamesDialog, ADefaultRowThatCannotBeWrittenEndsInAMessage)
{
    WipeMasterKeyMaterial(); // no row, and none can be encrypted
    Open();
    EXPECT_EQ(MessageTexts().size(), 1);
    EXPECT_EQ(LV1()->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>(QStringLiteral("cmdNew"))->isEnabled());
    Click("cmdOK");
    EXPECT_TRUE(DialogState().DialogCancelled);
    // No list row may be left behind by the failed attempt.
    EXPECT_EQ(Count(QStringLiteral("fSec=9")), 0);
}
