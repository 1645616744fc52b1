// Every entry of the Budget menu and of the month list's pop-up menu, in the main window with
// the budget's module, runs the budget window's command it names.
#include "BudgetWindowFixture.h"
#include "budget/view/BudgetModule.h"
#include "platform/DateTime.h"
#include "shell/window/frmMDI.h"

#include <QAction>
#include <QToolButton>

using namespace kv;
using namespace kvtest;

namespace {

class BudgetRoutes : public BudgetWindowTest {};

// What a triggered entry led to: the dialog shown (none: ""), with the transaction dialog's
// description and kind buttons, and the message boxes asked.
struct Seen {
    QString dialog;
    QString description;
    bool credit = false;
    bool debit = false;
    std::size_t messages = 0;
};

} // namespace

TEST_F(BudgetRoutes, EveryEntryRunsItsCommand)
{
    // The window the module makes runs on the real clock.
    Add(0, kv::Today(), "5", 1, QStringLiteral("lunch"));
    auto module = std::make_shared<BudgetModule>();
    RegisterSectionModule(module);
    frmMDI main(QStringLiteral("17"), folder.file(QStringLiteral("instance.lock")));
    ASSERT_TRUE(main.MDIForm_Load());
    main.optSection_ButtonClick(BudgetSectionCode);
    frmBudget* budget = module->Window();
    ASSERT_NE(budget, nullptr);
    auto* list = Child<QTreeView>(*budget, "LV1");

    struct Case {
        const char* entry;
        const char* dialog;
        const char*
            description;      // the transaction dialog's: the edited row's, or empty for a new one
        bool credit, debit;   // the kind buttons the dialog opened with
        std::size_t messages; // message boxes: the deletion's question
    };
    const Case cases[] = {
        {"mnuBudgetEdit", "frmEditBudget", "lunch", false, true, 0},
        {"mnuBudgetAdd_0", "frmEditBudget", "", false, false, 0},
        {"mnuBudgetAdd_1", "frmEditBudget", "", true, false, 0},
        {"mnuBudgetAdd_2", "frmEditBudget", "", false, true, 0},
        {"mnuBudgetItemlistRC_0", "frmEditBudget", "lunch", false, true, 0},
        {"mnuBudgetItemlistRC_2", "frmEditBudget", "", false, false, 0},
        {"mnuBudgetItemlistRC_3", "frmEditBudget", "", true, false, 0},
        {"mnuBudgetItemlistRC_4", "frmEditBudget", "", false, true, 0},
        {"mnuBudgetPayment", "frmEditBudgetPaymode", "", false, false, 0},
        {"mnuBudgetBudgets", "frmEditBudgetNames", "", false, false, 0},
        {"mnuBudgetDelete", "", "", false, false, 1},
        {"mnuBudgetItemlistRC_6", "", "", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        list->setCurrentIndex(budget->MonthModel()->index(0, 0));
        Seen seen;
        scripts.push_back([&seen](QDialog& dialog) {
            seen.dialog = dialog.objectName();
            if (auto* subject = dialog.findChild<QLineEdit*>(QStringLiteral("ctlSubject")))
                seen.description = subject->text();
            if (auto* credit = dialog.findChild<QToolButton*>(QStringLiteral("ctlCD_0")))
                seen.credit = credit->isChecked();
            if (auto* debit = dialog.findChild<QToolButton*>(QStringLiteral("ctlCD_1")))
                seen.debit = debit->isChecked();
            dialog.reject();
        });
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::Cancel};
        const std::size_t messages = shell.messages.size();
        main.findChild<QAction*>(QLatin1String(c.entry))->trigger();
        seen.messages = shell.messages.size() - messages;
        if (*c.dialog == '\0')
            scripts.clear();
        EXPECT_EQ(seen.dialog, QLatin1String(c.dialog));
        EXPECT_EQ(seen.description, QLatin1String(c.description));
        EXPECT_EQ(seen.credit, c.credit);
        EXPECT_EQ(seen.debit, c.debit);
        EXPECT_EQ(seen.messages, c.messages);
    }
    EXPECT_EQ(BudgetRows(), 1); // every dialog and question was left without a change

    // Show Private hides the private filters while they show, and asks the passphrase to show
    // them again.
    auto* frame = Child<QWidget>(*budget, "showBWframe");
    ASSERT_TRUE(frame->isVisibleTo(budget));
    main.findChild<QAction*>(QStringLiteral("mnuBudgetShowPrivate"))->trigger();
    EXPECT_FALSE(frame->isVisibleTo(budget));
    shell.entries = {passphrase};
    main.findChild<QAction*>(QStringLiteral("mnuBudgetShowPrivate"))->trigger();
    EXPECT_TRUE(frame->isVisibleTo(budget));
}
