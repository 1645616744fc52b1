#pragma once
// The budget section as a module of the main window (shell/window/SectionModule.h): code 17, the
// budget window, the refresh after the private-records switch, the registration of its records, and
// the Budget menu's and the month list's pop-up menu's entries.
#include "budget/view/frmBudget.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class BudgetModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    void RefreshPrivate(QWidget* window) override;
    void CoverRecords(QWidget* window, TextSeal& seal) override;
    void UncoverRecords(QWidget* window) override;
    void ConnectActions(SectionActions& actions) override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;

    // The budget window shown now, or nullptr.
    frmBudget* Window() const { return window_.data(); }

    // Budget > Payment Modes.
    void mnuBudgetPayment_Click();

private:
    // Runs a command of the window shown, if any.
    template <class... Args> void OnWindow(void (frmBudget::*command)(Args...), Args... args);

    BudgetWindowLinks links_;
    QPointer<frmMDI> main_;
    QPointer<frmBudget> window_;
};

} // namespace kv
