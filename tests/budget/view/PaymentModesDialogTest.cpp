// The payment-mode editor driven by its control names, the payment lists, and Budget > Payment
// Modes, on a real database file.
#include "ListDialogFixture.h"
#include "budget/records/PaymentModes.h"
#include "budget/view/BudgetListEditors.h"
#include "budget/view/PaymentCombo.h"
#include "budget/view/frmEditBudgetPaymode.h"

#include <QComboBox>
#include <QListWidget>
#include <QMainWindow>
#include <memory>

using namespace kv;
using namespace kvtest;

namespace {

class PaymentModesDialog : public ListDialogFixture {
protected:
    // With a list given, it is saved first so that the dialog finds it; without one the dialog
    // meets whatever the file holds. A second call builds the new dialog before the assignment
    // destroys the previous one.
    void Open(const std::optional<PaymentModeList>& stored = std::nullopt)
    {
        if (stored) {
            ASSERT_EQ(SavePaymentModes(db_, kDialogUser, *stored), 0);
        }
        dialog = std::make_unique<frmEditBudgetPaymode>();
        dialog->show();
    }
    QListWidget* CatList() const
    {
        return dialog->findChild<QListWidget*>(QStringLiteral("CatList"));
    }
    // Hides the static Click of the base class, so a click on another form needs the qualified
    // name.
    void Click(const char* name) { ListDialogFixture::Click(dialog.get(), name); }
    void Select(int row) { CatList()->setCurrentRow(row); }

    // The entries as "name=id".
    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < CatList()->count(); ++i)
            entries << CatList()->item(i)->text() + QLatin1Char('=') +
                           CatList()->item(i)->data(Qt::UserRole).toString();
        return entries;
    }

    // Expects at least one mode, so a list that was emptied on purpose has to be read with
    // GetPaymentModes directly.
    PaymentModeList Stored(const BudgetUser& user = kDialogUser)
    {
        PaymentModeList modes;
        EXPECT_GT(GetPaymentModes(db_, user, modes), 0);
        return modes;
    }

    // Destroyed with the fixture, which is after TearDown has closed the session's database.
    std::unique_ptr<frmEditBudgetPaymode> dialog;
};

// Names follow the ids: Modes({5, 32001}) gives "m5" and "m32001". The ids must fit 16 signed
// bits, since the cast would change larger ones.
PaymentModeList Modes(std::initializer_list<int> ids)
{
    PaymentModeList modes;
    for (const int id : ids)
        modes.push_back({static_cast<std::int16_t>(id), QStringLiteral("m%1").arg(id)});
    return modes;
}

// What a user without a stored list gets. Row and id differ by one: row 2 is "CC Visa" with id 3.
const QStringList kDefaultEntries = {"Cash=1",          "Bank Transfer=2", "CC Visa=3",
                                     "CC Mastercard=4", "CC Amex=5",       "CC Other=6",
                                     "Check=7",         "Prepaid=8",       "Bankomat=9"};

} // namespace

TEST_F(PaymentModesDialog, PaymentListsWithAndWithoutTheExtras)
{
    QComboBox combo;
    // A leftover entry, to show that filling replaces the contents and does not append to them.
    combo.addItem(QStringLiteral("stale"), 77);
    // The result counts the modes alone: 9, although the combo then holds 11 entries with the two
    // extras.
    EXPECT_EQ(FillPaymentCombo(combo, true), 9);
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i)
        entries << combo.itemText(i) + QLatin1Char('=') + combo.itemData(i).toString();
    // The extras carry ids no mode has: -1 for every payment and 0 for not specified.
    EXPECT_EQ(entries, QStringList({"< All >=-1", "<N.S.>=0"}) + kDefaultEntries);

    QListWidget list;
    EXPECT_EQ(FillPaymentCombo(list, false), 9);
    ASSERT_EQ(list.count(), 9);
    EXPECT_EQ(list.item(8)->text(), QStringLiteral("Bankomat"));
    EXPECT_EQ(list.item(8)->data(Qt::UserRole).toInt(), 9);

    // An unusable row: the extras only, and nothing rewritten.
    ASSERT_EQ(WriteListRow(db_, PaymentModeListsCode, kDialogUser.Id,
                           EncodePaymentModes(kOtherDialogUser.Id, Modes({1}))),
              0);
    EXPECT_EQ(FillPaymentCombo(combo, true), 0);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(FillPaymentCombo(list, false), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(MessageTexts().isEmpty());

    // No row, and none can be written: a message, and the extras only.
    db_.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=8"));
    // With no row a fill has to store the defaults first, and that write cannot be encrypted once
    // the key material is gone.
    WipeMasterKeyMaterial();
    EXPECT_EQ(FillPaymentCombo(combo, true), 0);
    EXPECT_EQ(combo.count(), 2);
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0].startsWith(QStringLiteral("Error #")));
}

// The next id comes from the entries now in the dialog, not from a counter that remembers deleted
// ones.
TEST_F(PaymentModesDialog, NewModesTakeTheHighestIdPlusOne)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Payment Modes"));
    EXPECT_EQ(Entries(), kDefaultEntries);
    EXPECT_EQ(DialogState().NewCategoryId, 0);

    // Cancel and an empty answer add nothing.
    inputs = {std::nullopt, QString()};
    Click("cmdNew");
    Click("cmdNew");
    EXPECT_EQ(CatList()->count(), 9);
    // The prompts speak of payment modes.
    EXPECT_EQ(prompts,
              QStringList(2, QStringLiteral("New payment mode|Name of the payment mode:|")));

    inputs = {QStringLiteral("Voucher")};
    // A row in the middle is selected to show that the new entry still goes to the end.
    Select(2);
    Click("cmdNew");
    EXPECT_EQ(Entries().back(), QStringLiteral("Voucher=10"));
    EXPECT_EQ(DialogState().NewCategoryId, 10);

    // Deleting 9 and 10 in the same visit frees 9 again.
    for (const int row : {9, 8}) {
        // Set again on each pass because each deletion asks its own question.
        shell.answers = {MessageAnswer::Ok};
        Select(row);
        Click("cmdDelete");
    }
    inputs = {QStringLiteral("Coupon")};
    Click("cmdNew");
    EXPECT_EQ(Entries().back(), QStringLiteral("Coupon=9"));
    EXPECT_EQ(DialogState().NewCategoryId, 9);

    Click("cmdOK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(DialogState().DialogCancelled);
    EXPECT_EQ(DialogState().NewCategoryId, 9);
    const PaymentModeList stored = Stored();
    // Nine defaults and "Voucher" make ten, less two deleted, plus "Coupon".
    ASSERT_EQ(stored.size(), 9u);
    EXPECT_EQ(stored.back(), (PaymentMode{9, QStringLiteral("Coupon")}));
}

TEST_F(PaymentModesDialog, NoIdAbove32001)
{
    // The highest id counts, not the number of entries: 32001 + 1 is refused although 6 and many
    // other ids are unused.
    Open(Modes({5, 32001}));
    inputs = {QStringLiteral("One more")};
    Click("cmdNew");
    EXPECT_EQ(MessageTexts(), QStringList({"Maximum number of items reached."}));
    EXPECT_EQ(CatList()->count(), 2);
}

TEST_F(PaymentModesDialog, RenameAndMoveKeepTheIds)
{
    // The last argument is the payment mode, here 3: the mode that is renamed and moved below.
    const std::int32_t key = Add(0, QDate(2007, 1, 1), "1", 0, 0, 3);
    Open(Modes({1, 2, 3, 4}));

    // Nothing is selected after opening, so the button gives a message and asks for no name; the
    // prompts checked below hold only the two later requests.
    Click("cmdRename");
    EXPECT_EQ(MessageTexts(), QStringList({"Select item"}));
    Select(2);
    inputs = {QString(), QStringLiteral("Card")};
    Click("cmdRename"); // an empty answer keeps the name
    Click("cmdRename");
    // Both prompts offer "m3", which shows that the empty answer in between left the name as it
    // was.
    EXPECT_EQ(prompts,
              QStringList(2, QStringLiteral("Rename payment mode|Name of the payment mode:|m3")));

    // (selected row, button) -> entries after the move and the row selected.
    struct Move {
        int row;
        const char* button;
        QStringList entries;
        int selected;
    };
    // Each move starts from the order the one before it left, so the rows cannot be reordered or
    // run alone. The first starts from m1, Card, m2, m4 and lifts Card from row 2 to row 1; the
    // selection follows the moved entry.
    const Move moves[] = {
        {2, "cmdMove_0", {"m1=1", "Card=3", "m2=2", "m4=4"}, 1},
        {1, "cmdMove_0", {"Card=3", "m1=1", "m2=2", "m4=4"}, 0},
        {0, "cmdMove_0", {"Card=3", "m1=1", "m2=2", "m4=4"}, 0}, // first stays
        {3, "cmdMove_1", {"Card=3", "m1=1", "m2=2", "m4=4"}, 3}, // last stays
        {1, "cmdMove_1", {"Card=3", "m2=2", "m1=1", "m4=4"}, 2},
    };
    for (const Move& move : moves) {
        Select(move.row);
        Click(move.button);
        EXPECT_EQ(Entries(), move.entries) << move.row << move.button;
        EXPECT_EQ(CatList()->currentRow(), move.selected) << move.row << move.button;
    }
    // Qt keeps the current row when the selection is cleared. That row is 2 of 0 to 3, so a button
    // that went by it would visibly move "m1" down.
    CatList()->clearSelection();
    Click("cmdMove_1"); // nothing selected: nothing moves
    EXPECT_EQ(Entries(), moves[4].entries);

    // Ctrl+Return in the list has to act as OK: the new order is stored and the dialog closes.
    QTest::keyClick(CatList(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Stored(), (PaymentModeList{{3, QStringLiteral("Card")},
                                         {2, QStringLiteral("m2")},
                                         {1, QStringLiteral("m1")},
                                         {4, QStringLiteral("m4")}}));
    // Transactions refer to the id, so neither the new name nor the new place of mode 3 touches
    // them.
    EXPECT_EQ(ModeOf(key), 3);
}

TEST_F(PaymentModesDialog, ADeletionReachesTheFileOnlyWithOK)
{
    // Four transactions mark the limits of the rewrite: two of the user's with mode 3, in
    // different budgets and decades apart, one with another mode, and one of another user with the
    // same mode id.
    const std::int32_t mine0 = Add(0, QDate(2007, 1, 1), "1", 0, 5, 3);
    const std::int32_t mine2 = Add(2, QDate(1950, 1, 1), "2", 3, 0, 3);
    const std::int32_t kept = Add(2, QDate(2007, 1, 1), "3", 0, 0, 4);
    const std::int32_t theirs = Add(0, QDate(2007, 1, 1), "4", 0, 0, 3, kOtherDialogUser.Number);
    Open(DefaultPaymentModes());
    const ByteString before = StoredCipher(PaymentModeListsCode);

    // Cancel in the question keeps the mode.
    Select(2);
    // No answer is scripted here, and the question then counts as cancelled.
    Click("cmdDelete");
    ASSERT_EQ(shell.messages.size(), 1u);
    // The question names the mode and what becomes of its transactions.
    EXPECT_EQ(shell.messages[0].text,
              QStringLiteral("Confirm deletion of the payment mode \"CC Visa\". Its transactions "
                             "will show the payment mode <N.S.>."));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::Exclamation);
    ASSERT_EQ(shell.defaultButtons.size(), 1u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::Cancel) << "Enter keeps the mode";
    EXPECT_EQ(CatList()->count(), 9);

    // Deleted, then Esc: the file is as it was.
    shell.answers = {MessageAnswer::Ok};
    // The cancelled question left row 2 selected, so this click needs no new Select. "CC
    // Mastercard" then moves up into row 2.
    Click("cmdDelete");
    EXPECT_EQ(Entries().at(2), QStringLiteral("CC Mastercard=4"));
    shell.answers = {MessageAnswer::Yes};
    QTest::keyClick(CatList(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(StoredCipher(PaymentModeListsCode), before);
    EXPECT_EQ(ModeOf(mine0), 3);
    EXPECT_EQ(ModeOf(mine2), 3);

    // Deleted, then OK: the user's transactions of every budget lose the mode.
    Open();
    // A fresh dialog reads the file again and shows all nine, so the abandoned deletion left
    // nothing behind.
    EXPECT_EQ(Entries(), kDefaultEntries);
    shell.answers = {MessageAnswer::Ok};
    Select(2);
    Click("cmdDelete");
    Click("cmdOK");
    EXPECT_FALSE(DialogState().DialogCancelled);
    EXPECT_EQ(ModeOf(mine0), 0);
    EXPECT_EQ(ModeOf(mine2), 0);
    EXPECT_EQ(ModeOf(kept), 4);
    EXPECT_EQ(ModeOf(theirs), 3);
    // The group given to Add as 5 is still there: the rewrite changes the mode and leaves this
    // column alone.
    EXPECT_EQ(Column(mine0, "fG1").AsInteger(), 5);
    const PaymentModeList stored = Stored();
    EXPECT_EQ(stored.size(), 8u);
    // The remaining modes keep their ids: index 2, where 3 was, now holds 4.
    EXPECT_EQ(stored[2].Id, 4);
}

TEST_F(PaymentModesDialog, AFailedRewriteChangesNothingAndKeepsTheDialog)
{
    const std::int32_t first = Add(0, QDate(2007, 1, 1), "1", 0, 0, 7);
    const std::int32_t second = Add(1, QDate(2007, 1, 2), "2", 0, 0, 7);
    Open(DefaultPaymentModes());
    const ByteString before = StoredCipher(PaymentModeListsCode);
    // The failure is set on the higher key, so the other transaction may already have been
    // rewritten when it strikes. Both must still show 7 afterwards, and the list row must be
    // unchanged: the rewrite and the list succeed or fail together.
    FailOn("UPDATE", std::max(first, second));

    shell.answers = {MessageAnswer::Ok};
    Select(6); // "Check", id 7
    Click("cmdDelete");
    Click("cmdOK");
    // One message is the deletion question, the other the error that OK reports.
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_TRUE(shell.messages[1].text.startsWith(QStringLiteral("Error #")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ModeOf(first), 7);
    EXPECT_EQ(ModeOf(second), 7);
    EXPECT_EQ(StoredCipher(PaymentModeListsCode), before);

    // Once the file takes it, OK again completes.
    RawSql("DROP TRIGGER injected_UPDATE");
    // The dialog still holds the pending deletion, so OK repeats the whole save without asking
    // again.
    Click("cmdOK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ModeOf(first), 0);
    EXPECT_EQ(ModeOf(second), 0);
}

TEST_F(PaymentModesDialog, EveryModeDeletedLeavesAnEmptyListThatCanBeRefilled)
{
    Open(Modes({1, 2}));
    for (int i = 0; i < 2; ++i) {
        shell.answers = {MessageAnswer::Ok};
        // Row 0 both times: once "m1" is gone, "m2" takes its place.
        Select(0);
        Click("cmdDelete");
    }
    Click("cmdOK");
    PaymentModeList modes;
    // A stored empty list differs from no list at all: only the latter brings the defaults back.
    EXPECT_EQ(GetPaymentModes(db_, kDialogUser, modes), 0); // no defaults written again

    Open();
    EXPECT_EQ(CatList()->count(), 0);
    inputs = {QStringLiteral("Cash")};
    Click("cmdNew");
    Click("cmdOK");
    // With no entry to count from, numbering starts at 1.
    EXPECT_EQ(Stored(), (PaymentModeList{{1, QStringLiteral("Cash")}}));
}

// Budget > Payment Modes, with a stand-in for the budget window's filter.
class PaymentMenu : public PaymentModesDialog {
protected:
    void SetUp() override
    {
        PaymentModesDialog::SetUp();
        ASSERT_EQ(SavePaymentModes(db_, kDialogUser, Modes({1, 2, 3})), 0);
        budgetWindow = new QWidget(&mainWindow);
        budgetWindow->setObjectName(QStringLiteral("frmBudget"));
        filter = new QComboBox(budgetWindow);
        filter->setObjectName(QStringLiteral("ctlPayment"));
        FillPaymentCombo(*filter, true);
        MainWindowServices().MainWindow = &mainWindow;
        // Shows the dialog without an event loop of its own, which would block the test, and lets
        // during play the user. By the time result() is read, during has to have closed the
        // dialog, or the caller gets the result of one still open.
        MainWindowSlots().ShowModal = [this](QDialog& shown) {
            shownName = shown.objectName();
            shown.show();
            if (during)
                during(shown);
            return shown.result();
        };
    }

    void Run()
    {
        // The menu handler gets the filter through a callback and reports through another that the
        // window has to recalculate; the test counts those reports.
        mnuBudgetPayment_Click(
            &mainWindow, [this] { return filter; }, [this] { ++recalcs; });
    }

    QMainWindow mainWindow;
    // Owned by mainWindow, as is the filter through this widget, so neither is deleted here.
    QWidget* budgetWindow = nullptr;
    QComboBox* filter = nullptr;
    int recalcs = 0;
    QString shownName;
    std::function<void(QDialog&)> during;
};

// The choice is kept by mode id, not by row, and falls back to "< All >" when that mode is gone.
TEST_F(PaymentMenu, TheFilterIsRefilledAfterOKAndKeepsItsMode)
{
    struct Case {
        int selectedId;  // the filter's mode before
        bool deleteIt;   // the dialog deletes that mode
        int expectedRow; // the filter's row after
    };
    const Case cases[] = {
        {2, false, 3},  // "< All >", "<N.S.>", m1, m2 ...: m2 stays chosen
        {0, false, 1},  // not specified stays
        {-1, false, 0}, // every mode: the first entry
        {2, true, 0},   // the mode is gone: the first entry
    };
    for (const Case& c : cases) {
        // Each case starts from the same three modes, since the one before it has renamed or
        // deleted one in the file.
        ASSERT_EQ(SavePaymentModes(db_, kDialogUser, Modes({1, 2, 3})), 0);
        FillPaymentCombo(*filter, true);
        // The two extras come first, so id 2 is row 3, id 0 is row 1 and id -1 is row 0.
        filter->setCurrentIndex(filter->findData(c.selectedId));
        recalcs = 0;
        during = [&](QDialog& shown) {
            auto* list = shown.findChild<QListWidget*>(QStringLiteral("CatList"));
            // The dialog lists no extras, so row 1 is mode 2, the one to delete, and row 0 is mode
            // 1, the one to rename.
            list->setCurrentRow(c.deleteIt ? 1 : 0);
            // Both kinds of answer are set whichever button follows: the rename takes the text,
            // the deletion the Ok.
            inputs = {QStringLiteral("renamed")};
            shell.answers = {MessageAnswer::Ok};
            ListDialogFixture::Click(&shown, c.deleteIt ? "cmdDelete" : "cmdRename");
            ListDialogFixture::Click(&shown, "cmdOK");
        };
        Run();
        EXPECT_EQ(shownName, QStringLiteral("frmEditBudgetPaymode"));
        EXPECT_EQ(filter->currentIndex(), c.expectedRow) << c.selectedId << c.deleteIt;
        // Two extras plus three modes make 5, or 4 after the deletion.
        EXPECT_EQ(filter->count(), c.deleteIt ? 4 : 5);
        // Row 2 is the first real mode; its new name shows that the filter was filled again and
        // not merely left alone.
        EXPECT_EQ(filter->itemText(2),
                  c.deleteIt ? QStringLiteral("m1") : QStringLiteral("renamed"));
        EXPECT_EQ(recalcs, 1);
    }
}

TEST_F(PaymentMenu, EscLeavesTheFilterAlone)
{
    // Row 3 is m2, a choice that a refill falling back to the first entry would lose.
    filter->setCurrentIndex(3);
    // A mode is added before leaving, so there is a change to discard: neither the file nor the
    // filter may gain a fourth mode, and no recalculation is due.
    during = [&](QDialog& shown) {
        inputs = {QStringLiteral("new")};
        ListDialogFixture::Click(&shown, "cmdNew");
        shell.answers = {MessageAnswer::Yes};
        ListDialogFixture::Click(&shown, "cmdEsc");
    };
    Run();
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(filter->count(), 5);
    EXPECT_EQ(filter->currentIndex(), 3);
    EXPECT_EQ(recalcs, 0);
    EXPECT_EQ(Stored().size(), 3u);
}
