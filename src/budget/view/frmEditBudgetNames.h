#pragma once
// The budgets dialog: the current user's budgets with their Show Private and Request PIN flags,
// edited on a copy of the list. New and Edit open an edit panel under the list; OK saves the
// list as it stands, Esc drops every change. Delete removes a budget with the user's
// transactions of it, after two questions, saves the list at once and closes.
//
// Out (DialogState): DialogCancelled, false after OK and after a deletion, true after Esc.
// Works on Session().CurrentDatabase for the logged-in user.
#include "budget/records/BudgetNames.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

class frmEditBudgetNames : public QDialog {
public:
    explicit frmEditBudgetNames(QWidget* parent = nullptr);

    // Esc: closes the edit panel while it is open, otherwise leaves without saving.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void cmdNew_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdOK_Click();
    void cmdEsc_Click();
    void cmdOK_Edit_Click();
    void cmdEsc_Edit_Click();

    void OpenPanel();
    void ClosePanel();
    bool PanelOpen() const;
    // The list as its entries show it, in their order.
    BudgetNameList EntriesToList() const;
    QTreeWidgetItem* AddEntry(const BudgetName& budget);
    static void SetEntry(QTreeWidgetItem* entry, const QString& name, bool showPrivate,
                         bool requestPin);

    QTreeWidget* LV1_ = nullptr;
    QWidget* picButtons_ = nullptr;
    QWidget* picEdit_ = nullptr;
    QLineEdit* txtBudgetName_ = nullptr;
    QCheckBox* chkShowPrivate_ = nullptr;
    QCheckBox* chkRequestPIN_ = nullptr;
    bool AddingBudget = false;
    // The stored list could not be read: nothing may be written over it.
    int loadError_ = 0;
    // The stored list was unusable and the dialog started empty.
    bool loadedEmpty_ = false;
};

} // namespace kv
