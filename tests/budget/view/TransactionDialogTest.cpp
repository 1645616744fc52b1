// Adding, editing and deleting transactions through the budget window and its transaction
// dialog, driven by control names on a real keyed database.
#include "BudgetWindowFixture.h"
#include "budget/view/AmountText.h"
#include "shell/controls/InputNote.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "texts/MessageTable.h"

#include <QGroupBox>

using namespace kv;
using namespace kvtest;

namespace {

// Drives the dialogs without a user: a test that goes through the window queues a callback in
// scripts before it calls the command that opens a dialog. The callback gets that dialog, fills
// its controls by name and has to end it, because the command returns only once the dialog is
// closed. Replies to message boxes wait in shell.answers in the order the questions will come.
// Afterwards the test compares the stored row, the list model, the totals and the messages. A few
// tests of focus and keys build frmEditBudget directly instead.
class TransactionDialog : public BudgetWindowTest {};

// Fills the fields of a new transaction and accepts it.
std::function<void(QDialog&)> Enter(const QString& amount, const QString& description,
                                    const char* kindButton = nullptr)
{
    // The copy capture is needed: the function runs after Enter has returned, when references to
    // its parameters would be dangling. kindButton is copied only as a pointer, so it must point
    // to text that lives on, as a string literal does.
    return [=](QDialog& dialog) {
        // Null means that the command has already preset the kind. Otherwise the kind is chosen
        // first, because EditBudgetFrame stays hidden until then.
        if (kindButton)
            Click(dialog, kindButton);
        SetText(dialog, "ctlAmount", amount);
        SetText(dialog, "ctlSubject", description);
        SetText(dialog, "ctlPartner", QStringLiteral("Landlord"));
        SetText(dialog, "ctlNote", QStringLiteral("paid late"));
        // OK comes last, so that its checks see all the fields filled.
        Click(dialog, "cmdOK");
    };
}

} // namespace

// Follows one credit from the typed text to the places where it shows up: the stored row, the
// credit column, the two month totals and the selection in the list.
TEST_F(TransactionDialog, AddCreditStoresTheRowListsItAndUpdatesTheTotals)
{
    frmBudget& w = Open();
    scripts.push_back(Enter(QStringLiteral("1,234.50"), QStringLiteral("Salary")));
    Click(w, "cmdAdd_0");

    // The ASSERT stops the test here if nothing was added, since Row(0) below needs a row to read.
    ASSERT_EQ(Model().rowCount(), 1);
    const std::int32_t key = Model().Row(0).Key;
    const auto stored = Stored(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Description, QStringLiteral("Salary"));
    EXPECT_EQ(stored->BizPartner, QStringLiteral("Landlord"));
    EXPECT_EQ(stored->Note, QStringLiteral("paid late"));
    EXPECT_TRUE(stored->HasNote);
    // The typed text has a group comma and the expected text has none. Equal Currency values show
    // that the comma was read as a separator and changed nothing in the amount.
    EXPECT_EQ(stored->Amount, *ParseAmount(u"1234.5"));
    EXPECT_EQ(stored->DCWB, 0);
    EXPECT_EQ(stored->DatePaid, today);
    // Column 2 holds the credits and column 3 the debits; a row has a single blank in the column
    // that is not its own.
    EXPECT_EQ(Column(2), QStringList{QStringLiteral("1,234.50")});
    // The total is grouped as the list's amount above it.
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 1,234.50"));
    // The debit total is untouched by a credit. Both totals carry a leading blank, which belongs
    // to the expected text.
    EXPECT_EQ(Text("lblSollHaben_1"), QStringLiteral(" 0.00"));
    // isVisibleTo asks whether the button would show if the window did, so the check does not
    // depend on the window being on the screen.
    EXPECT_TRUE(Child<QWidget>(w, "cmdEdit")->isVisibleTo(&w));
    // The added row becomes the current one, so an edit or delete that follows has a row to act
    // on.
    EXPECT_EQ(Child<QTreeView>(w, "LV1")->currentIndex().row(), 0);
}

// Opens the dialog once with the kind left open and twice through menu entries that preset it,
// then tells the kinds apart by column and total.
TEST_F(TransactionDialog, AddPresetsTheKindOrLetsTheUserChooseFirst)
{
    frmBudget& w = Open();
    // Starts as true so that the check below also fails when the script did not run at all.
    bool frameShownBeforeChoice = true;
    scripts.push_back([&](QDialog& dialog) {
        // Has to be read before Enter clicks ctlCD_1, as the state wanted is the one before the
        // choice.
        frameShownBeforeChoice = Child<QWidget>(dialog, "EditBudgetFrame")->isVisibleTo(&dialog);
        Enter(QStringLiteral("7"), QStringLiteral("Fuel"), "ctlCD_1")(dialog);
    });
    // The argument is 0 for a kind left open, 1 for debit and 2 for credit. It differs from the
    // stored DCWB, where 0 is a credit and 1 a debit.
    w.addTransaction(0);
    EXPECT_FALSE(frameShownBeforeChoice);

    scripts.push_back(Enter(QStringLiteral("3"), QStringLiteral("Bread")));
    w.mnuListitemRC(4); // Add Debit
    scripts.push_back(Enter(QStringLiteral("5"), QStringLiteral("Gift")));
    w.mnuListitemRC(3); // Add Credit

    // Sorting makes the comparison independent of the order of three rows with the same date. The
    // credit's blank sorts before the digits, so it comes first.
    QStringList debits = Column(3);
    debits.sort();
    EXPECT_EQ(debits,
              (QStringList{QStringLiteral(" "), QStringLiteral("3.00"), QStringLiteral("7.00")}));
    // The debits 7 and 3 make 10.00, one from the button and one from the menu; the only credit is
    // 5.
    EXPECT_EQ(Text("lblSollHaben_1"), QStringLiteral(" 10.00"));
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 5.00"));
}

// Runs each bad entry through the same window and collects what OK says before the dialog is given
// up. The description is tested with the valid amount 12, so that the amount check cannot be the
// one that refuses.
TEST_F(TransactionDialog, ChecksOnOkKeepTheDialogOpenAndStoreNothing)
{
    // message is the number of the expected text in the message table.
    struct Case {
        const char* amount;
        const char* description;
        int message;
    };
    const Case cases[] = {
        {"", "Rent", 21},      {"12a", "Rent", 21},
        {"1.2.3", "Rent", 21}, {"99999999999999999999", "Rent", 21}, // beyond the amount range
        {"12", "", 363},
    };
    frmBudget& w = Open();
    for (const Case& c : cases) {
        // Messages() is compared as a whole list below, so the texts of the case before must be
        // gone.
        shell.messages.clear();
        // Both results live outside the script, because the dialog can be asked only while the
        // script runs and the checks follow after the command has returned.
        bool stillOpen = false;
        QStringList refusals;
        // The refusal's OK, then Yes to leave the typed values.
        shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
        scripts.push_back([&](QDialog& dialog) {
            SetText(dialog, "ctlAmount", QLatin1String(c.amount));
            SetText(dialog, "ctlSubject", QLatin1String(c.description));
            Click(dialog, "cmdOK");
            // QDialog's result is 0 both while it is open and after a rejection, so the result
            // alone would not prove that the dialog stayed open. DialogCancelled tells the two
            // apart.
            stillOpen = dialog.result() == 0 && !DialogState().DialogCancelled;
            // Copied before reject(), which adds the question about the typed values. So refusals
            // holds one text, while the full list holds two in the end.
            refusals = Messages();
            dialog.reject();
        });
        w.addTransaction(1);
        EXPECT_TRUE(stillOpen) << c.amount;
        // A refused amount says what form is expected.
        const QString hint = c.message == NoValidAmountMessage
                                 ? QStringLiteral("\n\nExpected form: 1234.56 or 1,234.56")
                                 : QString();
        EXPECT_EQ(refusals, QStringList{GetMessageText(c.message) + hint}) << c.amount;
        EXPECT_EQ(Messages().size(), 2) << c.amount;
        // Only the beginning is compared, because the question goes on with the typed transaction,
        // which differs from case to case.
        EXPECT_TRUE(Messages().last().startsWith(GetMessageText(20))) << c.amount;
    }
    // Checked once after the loop: a row stored by any one of the cases would show here.
    EXPECT_EQ(BudgetRows(), 0);
}

// A zero amount is no error but a question. The first click is answered with Cancel and must leave
// the dialog open; the second is answered with OK and stores the row.
TEST_F(TransactionDialog, ZeroAmountIsStoredOnlyAfterTheQuestionIsAccepted)
{
    frmBudget& w = Open();
    shell.answers = {MessageAnswer::Cancel, MessageAnswer::Ok};
    scripts.push_back([&](QDialog& dialog) {
        SetText(dialog, "ctlAmount", QStringLiteral("0.00"));
        SetText(dialog, "ctlSubject", QStringLiteral("Nothing"));
        Click(dialog, "cmdOK"); // Cancel: back to the dialog
        EXPECT_EQ(dialog.result(), 0);
        Click(dialog, "cmdOK"); // OK: accepted
    });
    w.addTransaction(1);
    // QStringList(2, text) is a list with the same text twice, one question for each click on OK.
    EXPECT_EQ(Messages(), QStringList(2, GetMessageText(22)));
    EXPECT_EQ(BudgetRows(), 1);
}

// Runs the same row through one edit that is discarded and three that change nothing, leaving by
// the key, the button and OK.
TEST_F(TransactionDialog, EscDiscardsAndAsksOnlyWhenSomethingChanged)
{
    const std::int32_t key = Add(0, today, "10", 1, QStringLiteral("Lunch"));
    frmBudget& w = Open();
    Select(0);

    // The Esc key with a change: No keeps the dialog open, Yes discards; nothing is stored.
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    // The key goes first to the description box and then to the amount box, so Esc has to work
    // from either of them and not only from the dialog itself.
    scripts.push_back([&](QDialog& dialog) {
        SetText(dialog, "ctlSubject", QStringLiteral("Dinner"));
        QTest::keyClick(Child<QLineEdit>(dialog, "ctlSubject"), Qt::Key_Escape);
        EXPECT_FALSE(DialogState().DialogCancelled);
        QTest::keyClick(Child<QLineEdit>(dialog, "ctlAmount"), Qt::Key_Escape);
    });
    w.cmdEdit_Click();
    // The question names the description as typed, Dinner, not the stored Lunch, together with the
    // amount in the box.
    EXPECT_EQ(Messages(), QStringList(2, GetMessageText(20) + "\r\n\r\n   Dinner (10.00)"));
    EXPECT_EQ(Stored(key)->Description, QStringLiteral("Lunch"));

    // Without a change neither the key nor the button asks, and nothing is written.
    const DbValue before = [&] {
        // The database object is local to the lambda, so it is gone again before the dialogs below
        // run.
        Database db = DBEngine::OpenDatabase(path);
        return db
            .OpenRecordset(QStringLiteral("SELECT AE FROM tt WHERE fPK=?"), dbOpenSnapshot,
                           {DbValue(key)})
            .Value(0);
    }();
    // Drops the two questions from above, so that the empty list expected below speaks for the
    // three unchanged edits alone.
    shell.messages.clear();
    scripts.push_back([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    w.cmdEdit_Click();
    scripts.push_back([](QDialog& dialog) { Click(dialog, "cmdEsc"); });
    w.cmdEdit_Click();
    // OK on an unchanged dialog is also expected to write nothing, which only the comparison with
    // the value read before can show.
    scripts.push_back([](QDialog& dialog) { Click(dialog, "cmdOK"); });
    w.cmdEdit_Click();
    EXPECT_TRUE(Messages().isEmpty());
    Database db = DBEngine::OpenDatabase(path);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT AE FROM tt WHERE fPK=?"), dbOpenSnapshot,
                               {DbValue(key)})
                  .Value(0)
                  .AsInteger(),
              before.AsInteger());
}

// The question defaults to No, which keeps the typing, and names the transaction in the user's
// number format; a dialog whose values are as it opened them loses nothing and asks nothing,
// also a new one whose kind the add command preset, and a text typed and put back.
TEST_F(TransactionDialog, TheDiscardQuestionDefaultsToKeepingAndComesOnlyWhenSomethingWouldGo)
{
    // named is the part of the question that depends on the locale: 1234.5 is written 1,234.50 in
    // the first case and 1.234,50 in the second.
    struct Case {
        QLocale locale;
        const char* named;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Dinner (1,234.50)"},
        {QLocale(QLocale::German, QLocale::Germany), "Dinner (1.234,50)"},
    };
    for (const Case& c : cases) {
        const std::int32_t key = Add(0, today, "1234.5", 1, QStringLiteral("Lunch"));
        // The locale is set before the window and its dialog are made, as their texts are
        // formatted with the default locale.
        QLocale::setDefault(c.locale);
        frmBudget& w = Open();
        // The row is looked up by its key instead of assuming a position in the list.
        Select(w.MonthModel()->RowOfKey(key));
        shell.messages.clear();
        shell.defaultButtons.clear();
        shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
        scripts.push_back([&](QDialog& dialog) {
            SetText(dialog, "ctlSubject", QStringLiteral("Dinner"));
            Click(dialog, "cmdEsc");
            EXPECT_FALSE(DialogState().DialogCancelled) << "No keeps the dialog";
            Click(dialog, "cmdEsc");
        });
        w.cmdEdit_Click();
        const QString question = GetMessageText(20) + "\r\n\r\n   " + QString::fromUtf8(c.named);
        EXPECT_EQ(Messages(), QStringList(2, question)) << c.locale.name().toStdString();
        // Without this size check an empty list would pass the loop below without testing
        // anything.
        ASSERT_EQ(shell.defaultButtons.size(), 2u);
        for (const auto& [text, button] : shell.defaultButtons)
            EXPECT_EQ(button, MessageAnswer::No);
        EXPECT_EQ(Stored(key)->Description, QStringLiteral("Lunch"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The row is deleted straight in the database, past the window's own delete command. The
        // cache is therefore wiped as well, so that the next window starts from the rows that are
        // really there.
        ExecuteOn(path, QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(key)});
        WipeBudgetCache();
    }

    const std::int32_t key = Add(0, today, "10", 1, QStringLiteral("Lunch"));
    frmBudget& w = Open();
    shell.messages.clear();
    // A new transaction, with the kind left open, preset to debit, or preset to credit.
    for (const int preset : {0, 1, 2}) {
        // Nothing is typed in these three dialogs. A preset kind differs from an open one, yet it
        // must not count as a change made by the user.
        scripts.push_back([](QDialog& dialog) { Click(dialog, "cmdEsc"); });
        w.addTransaction(preset);
    }
    // A text typed and put back.
    Select(w.MonthModel()->RowOfKey(key));
    // Real keys are used here, so the text passes through Lunchx and back to Lunch. end(false)
    // puts the cursor at the end without selecting; with the text selected, X would replace all of
    // it and Backspace would leave the box empty.
    scripts.push_back([](QDialog& dialog) {
        auto* subject = Child<QLineEdit>(dialog, "ctlSubject");
        subject->setFocus();
        subject->end(false);
        QTest::keyClick(subject, Qt::Key_X);
        QTest::keyClick(subject, Qt::Key_Backspace);
        QTest::keyClick(subject, Qt::Key_Escape);
    });
    w.cmdEdit_Click();
    // The amount typed in another form of the same value.
    Select(w.MonthModel()->RowOfKey(key));
    // The box opens with 10.00 and gets 10. The texts differ but the values do not, so the
    // comparison has to be made by value.
    scripts.push_back([](QDialog& dialog) {
        SetText(dialog, "ctlAmount", QStringLiteral("10"));
        Click(dialog, "cmdEsc");
    });
    w.cmdEdit_Click();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    // An empty queue proves that the dialogs were really opened. Otherwise the absence of
    // questions could simply mean that no script had run.
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(Model().rowCount(), 1) << "nothing was added";
}

// The keys go to the note box, where Return normally starts a new line. With Ctrl it must reach
// the dialog as OK, and with Ctrl and Shift it must leave the dialog open.
TEST_F(TransactionDialog, CtrlEnterRunsOkAndCtrlShiftEnterDoesNothing)
{
    frmBudget& w = Open();
    scripts.push_back([](QDialog& dialog) {
        SetText(dialog, "ctlAmount", QStringLiteral("4"));
        SetText(dialog, "ctlSubject", QStringLiteral("Tea"));
        QTest::keyClick(Child<QPlainTextEdit>(dialog, "ctlNote"), Qt::Key_Return,
                        Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(dialog.result(), 0);
        QTest::keyClick(Child<QPlainTextEdit>(dialog, "ctlNote"), Qt::Key_Return,
                        Qt::ControlModifier);
    });
    w.addTransaction(2);
    ASSERT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(Model().Row(0).Description, QStringLiteral("Tea"));
}

// Makes one change per edit to the same row, so the changes add up and are checked together at the
// end. The new date stays in May 2024, the month of today, so the row is still listed for the
// edits that follow.
TEST_F(TransactionDialog, ChangesOutsideTheTextBoxesCountAsChanges)
{
    using Change = std::function<void(QDialog&)>;
    const std::pair<const char*, Change> changes[] = {
        {"date", [](QDialog& d) { Child<QDateEdit>(d, "ctlXDate")->setDate(QDate(2024, 5, 1)); }},
        {"private", [](QDialog& d) { Child<QCheckBox>(d, "ctlBW")->setChecked(true); }},
        {"kind", [](QDialog& d) { Click(d, "ctlCD_0"); }},
        {"payment", [](QDialog& d) { Child<QComboBox>(d, "ctlPayment")->setCurrentIndex(1); }},
    };
    const std::int32_t key = Add(0, today, "10", 1, QStringLiteral("Lunch"));
    frmBudget& w = Open();
    for (const auto& [name, change] : changes) {
        Select(w.MonthModel()->RowOfKey(key));
        // The init capture change = change makes an ordinary variable of the structured binding,
        // which a lambda could not capture directly before C++20.
        scripts.push_back([&, change = change](QDialog& dialog) {
            change(dialog);
            // A change alone stores nothing; RecordStored has to be still false just before OK.
            EXPECT_FALSE(DialogState().RecordStored);
            Click(dialog, "cmdOK");
        });
        w.cmdEdit_Click();
        EXPECT_FALSE(DialogState().DialogCancelled) << name;
    }
    const auto stored = Stored(key);
    EXPECT_EQ(stored->DatePaid, QDate(2024, 5, 1));
    // The row began as a debit. The second edit ticked private and the third chose credit, so 2
    // shows that neither of them undid the other.
    EXPECT_EQ(stored->DCWB, 2); // private credit
    EXPECT_EQ(stored->PayMode, 1);
}

// The row is saved with owner 7 before the window opens. Editing only its amount must update that
// same row and leave the owner alone.
TEST_F(TransactionDialog, EditKeepsTheKeyAndTheOwner)
{
    BudgetTransaction other = InitTransaction(7, 0, today);
    other.Amount = *ParseAmount(u"20");
    other.Description = QStringLiteral("Theirs");
    // Zero is the success result. The call also puts the new row's key into other.Key, which is
    // used below to read the row back.
    ASSERT_EQ(SaveTransaction(Session().CurrentDatabase, other, 0), 0);
    frmBudget& w = Open();
    Select(0);
    scripts.push_back([](QDialog& dialog) {
        SetText(dialog, "ctlAmount", QStringLiteral("25.10"));
        Click(dialog, "cmdOK");
    });
    w.cmdEdit_Click();
    // Still one row: the edit replaced the old values and did not add a second transaction.
    EXPECT_EQ(BudgetRows(), 1);
    const auto stored = Stored(other.Key);
    EXPECT_EQ(stored->Owner, 7);
    EXPECT_EQ(stored->Amount, *ParseAmount(u"25.1"));
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 25.10"));
}

// Covers two refusals that come before a dialog is opened: message 100 when no row is selected and
// message 101 when the selected row cannot be read.
TEST_F(TransactionDialog, EditWithoutSelectionOrOfAnUnreadableRowIsRefused)
{
    const std::int32_t key = Add(0, today, "10", 0, QStringLiteral("Lunch"));
    frmBudget& w = Open();
    w.cmdEdit_Click();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(100)});

    // The row is damaged after it was listed: the edit must not write the dialog over it.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
              {DbValue(ByteString("garbage")), DbValue(key)});
    shell.messages.clear();
    Select(0);
    w.cmdEdit_Click();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(101)});
    EXPECT_EQ(dialogsShown, 0);
    // The row stays unreadable but is still counted below. If the edit had written over it, Stored
    // would find a readable transaction again.
    EXPECT_FALSE(Stored(key));
    EXPECT_EQ(BudgetRows(), 1);
}

// Cancels the first delete and accepts the second, comparing rows and balance after both. The rows
// are one day apart, which puts Drop at position 1.
TEST_F(TransactionDialog, DeleteAsksAndRemovesOnlyAfterOk)
{
    Add(0, today, "10", 0, QStringLiteral("Keep"));
    const std::int32_t gone = Add(0, today.addDays(1), "4", 0, QStringLiteral("Drop"));
    frmBudget& w = Open();
    Select(1);
    shell.answers = {MessageAnswer::Cancel};
    w.cmdDelete_Click();
    EXPECT_EQ(BudgetRows(), 2);
    ASSERT_EQ(shell.messages.size(), 1u);
    // The question names the row by description and short date: today is 15 May 2024 in these
    // tests, so the next day reads 5/16/24.
    EXPECT_EQ(shell.messages[0].text,
              GetMessageText(25) + QStringLiteral(" \n\n   Drop (5/16/24)"));

    // Enter in the question keeps the row: Cancel is its default button.
    ASSERT_EQ(shell.defaultButtons.size(), 1u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::Cancel);
    // Choosing the year gives a balance of 10 + 4 = 14.00 while both rows exist. That is the value
    // which has to fall to 10.00 after the delete.
    QTest::mousePress(Child<QWidget>(w, "cPeriod_0"), Qt::LeftButton); // the whole year
    EXPECT_EQ(Text("result_0"), QStringLiteral(" 14.00"));

    shell.answers = {MessageAnswer::Ok};
    Select(1);
    w.cmdDelete_Click();
    EXPECT_EQ(BudgetRows(), 1);
    EXPECT_FALSE(Stored(gone));
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("Keep")});
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 10.00"));
    // The balance no longer counts the deleted amount.
    EXPECT_EQ(Text("result_0"), QStringLiteral(" 10.00"));
}

TEST_F(TransactionDialog, EnterF2AndDeleteOnTheListActOnTheSelectedRow)
{
    Add(0, today, "3", 0, QStringLiteral("Only"));
    frmBudget& w = Open();
    auto* list = Child<QTreeView>(w, "LV1");
    Select(0);
    // Return and the keypad's Enter are different key codes in Qt, so both are tried along with
    // F2.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2}) {
        scripts.push_back([](QDialog& dialog) { dialog.reject(); });
        QTest::keyClick(list, key);
    }
    EXPECT_EQ(dialogsShown, 3);
    shell.answers = {MessageAnswer::Ok};
    QTest::keyClick(list, Qt::Key_Delete);
    // The single message is the delete question, so the three dialogs rejected above without a
    // change asked nothing.
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(BudgetRows(), 0);
}

// Filters the list to one category, then lets the category editor reset the filter from inside a
// dialog that is itself discarded. Filter, list and total must agree afterwards.
TEST_F(TransactionDialog, TheCategoryFilterShownIsTheOneApplied)
{
    // The number after the semicolon is the category's id, by which the filter is found below and
    // the first transaction is assigned.
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;4"), BudgetSectionCode, 0), 0);
    Add(0, today, "5", 0, QStringLiteral("bread"), 4);
    Add(0, today, "7", 0, QStringLiteral("misc"), 0);
    // Stands in for the name prompt that the editor's New button brings up, so that no real input
    // box waits for a user.
    UiHooks().InputBox = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("Travel"));
    };
    frmBudget& w = Open();
    auto* filter = Child<QComboBox>(w, "cboCategories");
    filter->setCurrentIndex(filter->findData(4));
    ASSERT_EQ(Column(1), QStringList{QStringLiteral("bread")});

    // The category editor, left with OK, resets the filter; the transaction is then dropped.
    shell.answers = {MessageAnswer::Yes};
    // The editor's script is queued from within the outer one, just before the click that opens
    // the editor, so the next dialog shown is the one that takes it.
    scripts.push_back([this](QDialog& dialog) {
        scripts.push_back([](QDialog& editor) {
            Click(editor, "cmdNew");
            Click(editor, "cmdOK");
        });
        Click(dialog, "cmdEditCat");
        Click(dialog, "cmdEsc");
    });
    w.addTransaction(1);
    UiHooks() = DefaultUiHooks();
    EXPECT_EQ(BudgetRows(), 2);
    // The filter went back to all categories although the transaction was dropped, so both rows
    // must be listed and the total must be 5 + 7 = 12.00.
    EXPECT_EQ(filter->currentData().toInt(), AllCategoriesId);
    QStringList listed = Column(1);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("bread"), QStringLiteral("misc")}));
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 12.00"));
}

// Checks the amount box of a dialog made without the window: first the focus and selection, then
// the editing keys, then the refusal.
TEST_F(TransactionDialog, TheKeyboardStartsInTheAmountAndEditsIt)
{
    frmEditBudget dialog(
        nullptr, frmEditBudget::Input{EntryFromTransaction(InitTransaction(1, 0, today)), 1, {}});
    dialog.show();
    auto* amount = Child<QLineEdit>(dialog, "ctlAmount");
    // focusWidget() gives the child chosen for the focus even if the dialog is not the active
    // window.
    EXPECT_EQ(dialog.focusWidget(), amount);
    EXPECT_EQ(amount->selectedText(), QStringLiteral("0.00"));
    EXPECT_EQ(Child<QWidget>(dialog, "cmdOK")->toolTip(), QStringLiteral("Ctrl+Enter"));

    // Typing replaces the selected text; Home and Ctrl+A do their work.
    QTest::keyClicks(amount, QStringLiteral("24.50"));
    EXPECT_EQ(amount->text(), QStringLiteral("24.50"));
    QTest::keyClick(amount, Qt::Key_Home);
    EXPECT_EQ(amount->cursorPosition(), 0);
    QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(amount->selectedText(), QStringLiteral("24.50"));

    // Entering by Tab selects the text, and the Tab's release leaves it selected.
    amount->deselect();
    // The event is sent by hand so that its reason is surely Tab, because the selection depends on
    // how the box was entered.
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(amount, &tabIn);
    // When Tab moves the focus, the press goes to the box before and the release arrives here. The
    // box also acts on released keys, and that must not undo the selection.
    QTest::keyRelease(amount, Qt::Key_Tab);
    EXPECT_EQ(amount->selectedText(), QStringLiteral("24.50"));

    // A refused amount says what form is expected, on leaving and on OK.
    amount->setText(QStringLiteral("12a"));
    QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(amount, &tabOut);
    EXPECT_EQ(ShownInputNote(amount), QStringLiteral("Cannot read \u201c12a\u201d as an amount.\n"
                                                     "Expected form: 1234.56 or 1,234.56"));
    SetText(dialog, "ctlSubject", QStringLiteral("Rent"));
    Click(dialog, "cmdOK");
    // Exactly one message, from OK. The note shown on leaving the box is not a message box.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], GetMessageText(NoValidAmountMessage) +
                                 QStringLiteral("\n\nExpected form: 1234.56 or 1,234.56"));
    EXPECT_EQ(amount->text(), QStringLiteral("12a"));
}

// The preset is 0 here, so the amount cannot take the focus yet; the first of the kind buttons has
// it.
TEST_F(TransactionDialog, TheKindChoiceHasTheFocusWhenNoKindIsPreset)
{
    frmEditBudget dialog(
        nullptr, frmEditBudget::Input{EntryFromTransaction(InitTransaction(1, 0, today)), 0, {}});
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(dialog, "ctlCD_0"));
}

// Closing the window counts like Esc: No leaves it open and Yes lets it go. The amount is named as
// it stands in the box, 9 and not 9.00.
TEST_F(TransactionDialog, TheCloseControlAsksBeforeTheTypedValuesGo)
{
    frmBudget& w = Open();
    const QString question = GetMessageText(20) + QStringLiteral("\r\n\r\n   Taxi (9)");
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    scripts.push_back([&](QDialog& dialog) {
        // Shown explicitly, since the isVisible checks below would mean nothing for a hidden
        // dialog.
        dialog.show();
        SetText(dialog, "ctlAmount", QStringLiteral("9"));
        SetText(dialog, "ctlSubject", QStringLiteral("Taxi"));
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog";
        EXPECT_EQ(Messages(), QStringList{question});
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    });
    w.addTransaction(1);
    EXPECT_EQ(Messages(), (QStringList{question, question}));
    EXPECT_EQ(BudgetRows(), 0);
}

TEST(AmountText, ReadsLocaleAmountsExactly)
{
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        const char* text;
        // The expected value in plain point form; an empty optional means that the text must be
        // refused.
        std::optional<const char16_t*> amount;
    };
    // Amounts are whole numbers of ten-thousandths in 64 bits. 922337203685477.5807 is
    // 9223372036854775807 of them, the largest value that fits, so the text ending in 5808 is one
    // step too far and must be refused, not wrapped or rounded.
    const Case cases[] = {
        {QLocale::English, QLocale::UnitedStates, "1,234.50", u"1234.5"},
        {QLocale::English, QLocale::UnitedStates, "-3", u"-3"},
        {QLocale::English, QLocale::UnitedStates, "0.1", u"0.1"},
        {QLocale::English, QLocale::UnitedStates, "922337203685477.5807", u"922337203685477.5807"},
        {QLocale::English, QLocale::UnitedStates, "922337203685477.5808", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "12a", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "1.2.3", std::nullopt},
        {QLocale::German, QLocale::Germany, "0,50", u"0.5"},
        {QLocale::German, QLocale::Germany, "1.234,56", u"1234.56"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.language, c.territory));
        const std::optional<Currency> amount = AmountFromText(QLatin1String(c.text));
        if (c.amount)
            EXPECT_EQ(amount, ParseAmount(*c.amount)) << c.text;
        else
            EXPECT_FALSE(amount) << c.text;
    }
    // The default locale holds for the whole process, so the German one of the last case is not
    // left to the tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST_F(TransactionDialog, NestedEditorsSelectWhatTheyCreated)
{
    // The names are handed out in this order: Travel to the category editor, then the two cards to
    // the payment-mode editor.
    std::deque<QString> names = {QStringLiteral("Travel"), QStringLiteral("Card A"),
                                 QStringLiteral("Card B")};
    UiHooks().InputBox = [&](const QString&, const QString&, const QString&) {
        std::optional<QString> answer;
        if (!names.empty()) {
            answer = names.front();
            names.pop_front();
        }
        return answer;
    };
    // Builds an editor script that creates the given number of entries. times is captured by value
    // because the script runs after this function has returned.
    const auto createAndAccept = [](int times) {
        return [times](QDialog& editor) {
            for (int i = 0; i < times; ++i)
                Click(editor, "cmdNew");
            Click(editor, "cmdOK");
        };
    };
    frmBudget& w = Open();
    QString category, payment;
    scripts.push_back([&](QDialog& dialog) {
        scripts.push_back(createAndAccept(1)); // the category editor
        Click(dialog, "cmdEditCat");
        // Queued only now: the click on cmdEditCat returned after the category editor had closed,
        // so the next dialog shown is the payment-mode editor.
        scripts.push_back(createAndAccept(2)); // the payment-mode editor
        Click(dialog, "cmdEditPayment");
        category = Child<QComboBox>(dialog, "cboCategory")->currentText().trimmed();
        payment = Child<QComboBox>(dialog, "ctlPayment")->currentText();
        SetText(dialog, "ctlAmount", QStringLiteral("12"));
        SetText(dialog, "ctlSubject", QStringLiteral("Train"));
        Click(dialog, "cmdOK");
    });
    w.addTransaction(2);
    EXPECT_EQ(category, QStringLiteral("Travel"));
    // Two modes were created, and the one selected is the last of them.
    EXPECT_EQ(payment, QStringLiteral("Card B"));
    ASSERT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(Column(8), QStringList{QStringLiteral("Travel")});
    EXPECT_EQ(Column(4), QStringList{QStringLiteral("Card B")});
    // The window's filters know the new entries too.
    EXPECT_NE(
        Child<QComboBox>(w, "cboCategories")->findText(QStringLiteral("Travel"), Qt::MatchContains),
        -1);
    EXPECT_NE(Child<QComboBox>(w, "ctlPayment")->findText(QStringLiteral("Card B")), -1);
    UiHooks() = DefaultUiHooks();
}

TEST_F(TransactionDialog, MonthTotalsAreSumsOfTheExactAmounts)
{
    // Each amount shows as 0.00; their sum is 0.012.
    for (int day = 1; day <= 3; ++day)
        Add(0, QDate(2024, 5, day), "0.004", 0, QStringLiteral("fraction"));
    Add(0, QDate(2024, 5, 4), "0.0049", 1, QStringLiteral("fraction"));
    Add(0, QDate(2024, 5, 5), "0.0049", 1, QStringLiteral("fraction"));
    Open();
    EXPECT_EQ(Column(2).first(), QStringLiteral("0.00"));
    EXPECT_EQ(Text("lblSollHaben_0"), QStringLiteral(" 0.01"));
    EXPECT_EQ(Text("lblSollHaben_1"), QStringLiteral(" 0.01"));
}

// The box is cleaned when a key is released. Typed one key at a time, 1e3 loses its e at once and
// ends as 13; text put in whole is cleaned by the first key that follows.
TEST_F(TransactionDialog, TheAmountBoxKeepsOnlyANumberAfterEveryKey)
{
    struct Case {
        QLocale locale;
        const char* typed;
        const char* kept;
        bool pasted = false; // put in whole, then one key released in the box
    };
    const Case cases[] = {
        // The comma stays where it is not the decimal separator: the amount is then refused
        // with a message instead of becoming 125.
        {QLocale(QLocale::English, QLocale::UnitedStates), "12a,5", "12,5"},
        {QLocale(QLocale::German, QLocale::Germany), "12a,5", "12,5", true},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12a,5", "12,5", true},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1e3", "13"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "-3", "-3", true},
    };
    // caret: where the key left it when the text was a number already (Home: 0), else at the end.
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        frmEditBudget dialog;
        auto* amount = Child<QLineEdit>(dialog, "ctlAmount");
        amount->clear();
        if (c.pasted) {
            amount->setText(QLatin1String(c.typed));
            // Home changes no text itself, so whatever differs afterwards comes from the cleaning.
            QTest::keyClick(amount, Qt::Key_Home);
        } else {
            QTest::keyClicks(amount, QLatin1String(c.typed));
        }
        EXPECT_EQ(amount->text(), QLatin1String(c.kept)) << c.typed;
        const bool cleaned = amount->text() != QLatin1String(c.typed);
        // The condition groups as (cleaned or typed), then the end of the text, else 0. The pasted
        // 12a,5 becomes 12,5 with the caret at 4, while the pasted -3 is left alone and the caret
        // stays at 0, where Home put it.
        EXPECT_EQ(amount->cursorPosition(), cleaned || !c.pasted ? amount->text().size() : 0)
            << c.typed;
    }
}
