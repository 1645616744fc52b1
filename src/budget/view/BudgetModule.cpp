#include "budget/view/BudgetModule.h"

#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetTypes.h"
#include "budget/view/BudgetListEditors.h"
#include "platform/DaoErrors.h"
#include "shell/frmMDI.h"
#include "storage/ShellServices.h"

#include <QAction>
#include <QMenu>

namespace kv {

template <class... Args>
void BudgetModule::OnWindow(void (frmBudget::*command)(Args...), Args... args)
{
    if (window_)
        (window_.data()->*command)(args...);
}

int BudgetModule::Code() const
{
    return BudgetSectionCode;
}

void BudgetModule::RegisterRecords()
{
    InitBudgetRecords();
}

QWidget* BudgetModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmBudget(nullptr, {}, links_);
    window_ = window;
    return window;
}

void BudgetModule::RefreshPrivate(QWidget* window)
{
    if (auto* budget = dynamic_cast<frmBudget*>(window))
        budget->PrivateRecordsSwitched();
}

void BudgetModule::ConnectActions(SectionActions& actions)
{
    const auto on = [&](const char* entry, auto handler) {
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    on("mnuBudgetEdit", [this] { OnWindow(&frmBudget::cmdEdit_Click); });
    on("mnuBudgetAdd_0", [this] { OnWindow(&frmBudget::addTransaction, 0); });
    on("mnuBudgetAdd_1", [this] { OnWindow(&frmBudget::addTransaction, 1); });
    on("mnuBudgetAdd_2", [this] { OnWindow(&frmBudget::addTransaction, 2); });
    on("mnuBudgetDelete", [this] { OnWindow(&frmBudget::cmdDelete_Click); });
    on("mnuBudgetPayment", [this] { mnuBudgetPayment_Click(); });
    on("mnuBudgetBudgets", [this] { OnWindow(&frmBudget::EditBudget); });
    on("mnuBudgetShowPrivate", [this] { OnWindow(&frmBudget::ShowPrivateBudget); });
    for (const int item : {0, 2, 3, 4, 6}) {
        const QByteArray entry = "mnuBudgetItemlistRC_" + QByteArray::number(item);
        on(entry.constData(), [this, item] { OnWindow(&frmBudget::mnuListitemRC, item); });
    }

    // What the window itself switches of the main window.
    links_.Lock = &actions.Action("Lock");
    links_.ShowPrivateEntry = &actions.Action("mnuViewShowPrivate");
    links_.BudgetShowPrivate = &actions.Action("mnuBudgetShowPrivate");
    links_.BudgetDelete = &actions.Action("mnuBudgetDelete");
    links_.BudgetMenu = &actions.Menu("mnuBudget");
    links_.ItemMenu = &actions.Menu("mnuBudgetItemlistRClk");
    main_ = &actions.Window();
    QPointer<frmMDI> main = main_;
    links_.SectionBarEnabled = [main](bool enabled) {
        if (main)
            main->OutlookBarEnabled(enabled);
    };
}

void BudgetModule::mnuBudgetPayment_Click()
{
    kv::mnuBudgetPayment_Click(
        main_ ? static_cast<QWidget*>(main_.data()) : nullptr,
        [this]() -> QComboBox* { return window_ ? &window_->PaymentFilter() : nullptr; },
        [this] {
            if (!window_)
                return;
            try {
                window_->Recalc1();
            } catch (const DaoError& error) {
                ShowOkMessage(error.description());
            }
        });
}

} // namespace kv
