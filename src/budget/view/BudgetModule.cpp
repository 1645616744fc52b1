/*
 * Connects the main window with the budget window: menu entries, the private-records switch, the
 * covering of records and the search pass through here. CreateWindow keeps the window in a
 * QPointer, which turns null once the window is destroyed, so menu commands arriving later do
 * nothing to it. ConnectActions fills the links that CreateWindow hands on and the main window
 * pointer that the payment-mode command uses as owner. SearchRecords writes each hit's section key
 * in the form that OpenSearchHit takes apart again.
 */
#include "budget/view/BudgetModule.h"

#include "budget/records/BudgetFormat.h"
#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTypes.h"
#include "budget/view/BudgetListEditors.h"
#include "platform/DaoErrors.h"
#include "records/StoreSearch.h"
#include "shell/window/frmMDI.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QAction>
#include <QMenu>
#include <map>
#include <optional>
#include <vector>

namespace kv {

// Args is deduced from the member pointer and from the arguments alike, so both must agree
// exactly: the int 1 fits addTransaction, a short would not compile.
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
    // A null pointer or a window of another type gives a null cast and is passed over.
    if (auto* budget = dynamic_cast<frmBudget*>(window))
        budget->PrivateRecordsSwitched();
}

void BudgetModule::CoverRecords(QWidget* window, TextSeal& seal)
{
    if (auto* budget = dynamic_cast<frmBudget*>(window))
        budget->CoverRecords(seal);
}

void BudgetModule::UncoverRecords(QWidget* window)
{
    if (auto* budget = dynamic_cast<frmBudget*>(window))
        budget->UncoverRecords();
}

void BudgetModule::ConnectActions(SectionActions& actions)
{
    const auto on = [&](const char* entry, auto handler) {
        // With this as context the connection ends when the module is destroyed, so no handler
        // runs on a dead module.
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
        // item is captured by value because the loop is over by the time the action fires; the
        // entry ending in 3 calls mnuListitemRC with 3.
        on(entry.constData(), [this, item] { OnWindow(&frmBudget::mnuListitemRC, item); });
    }

    // What the window itself switches of the main window.
    links_.BudgetShowPrivate = &actions.Action("mnuBudgetShowPrivate");
    links_.BudgetDelete = &actions.Action("mnuBudgetDelete");
    links_.BudgetMenu = &actions.Menu("mnuBudget");
    links_.ItemMenu = &actions.Menu("mnuBudgetItemlistRClk");
    main_ = &actions.Window();
    // The callback holds its own QPointer instead of this, so it does nothing once the main window
    // is gone.
    QPointer<frmMDI> main = main_;
    links_.SectionBarEnabled = [main](bool enabled) {
        if (main)
            main->OutlookBarEnabled(enabled);
    };
}

void BudgetModule::SearchRecords(const SearchVisitor& visit)
{
    Database& db = Session().CurrentDatabase;
    BudgetNameList budgets;
    // Zero or a negative result ends the search before any row is visited.
    if (LoadBudgetNames(db, CurrentBudgetUser(), budgets) <= 0)
        return;
    // The user's own budgets only, and of those guarded by a PIN only the ones whose PIN was
    // given: rows under any other number cannot be shown in the budget window anyway.
    // A hit's section texts are its budget's, made once here and shared by its hits.
    struct Searched {
        QString Text;
        QString Key;
    };
    std::map<int, Searched> searched;
    for (const BudgetName& budget : budgets)
        if (!budget.RequestPin || PinVerifiedBudgets()[budget.Number])
            searched.emplace(budget.Number,
                             Searched{QStringLiteral("$ ") + budget.Name,
                                      QStringLiteral("$") + QString::number(budget.Number)});

    const RecordScope every = BudgetScope(-1);
    SearchStore(BudgetCache(), db, every, visit, TransactionFields,
                [&](const CachedTransaction& row) -> std::optional<SearchCandidate> {
                    const int number = row.Columns[BudgetColumn::Budget];
                    const auto budget = searched.find(number);
                    // The scope is not narrowed to the budgets collected above, so rows of any
                    // other budget end here without a candidate.
                    if (budget == searched.end())
                        return std::nullopt;
                    SearchCandidate candidate;
                    candidate.Key = row.Value.Key;
                    candidate.Private = row.Value.Private;
                    candidate.SectionText = budget->second.Text;
                    candidate.SectionKey = budget->second.Key;
                    candidate.Item = row.Value.Description;
                    candidate.Date = row.Value.DatePaid;
                    candidate.Spec = ShortDateText(row.Value.DatePaid);
                    return candidate;
                });
}

void BudgetModule::OpenSearchHit(const SearchHit& hit)
{
    bool ok = false;
    // Drops the leading "$": "$3" gives 3, while a key with nothing after the sign leaves ok
    // false.
    const int number = hit.SectionKey.mid(1).toInt(&ok);
    // The range is checked before the cast to eight bits, which would turn 258 into 2.
    if (!window_ || !ok || number < 0 || number >= MaxBudgets)
        return;
    window_->ShowSearchHit(static_cast<std::uint8_t>(number), hit.Date, hit.Key);
}

void BudgetModule::mnuBudgetPayment_Click()
{
    // The kv:: is needed because the member of the same name hides the free function inside this
    // class.
    kv::mnuBudgetPayment_Click(
        main_ ? static_cast<QWidget*>(main_.data()) : nullptr,
        [this]() -> QComboBox* { return window_ ? &window_->PaymentFilter() : nullptr; },
        [this] {
            if (!window_)
                return;
            // Caught here because an exception must not escape into Qt's signal delivery.
            try {
                window_->Recalc1();
            } catch (const DaoError& error) {
                ShowOkMessage(error.description());
            }
        });
}

} // namespace kv
