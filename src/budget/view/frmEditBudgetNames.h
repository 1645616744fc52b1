#pragma once
// The budgets dialog: the current user's budgets with their Show Private and Request PIN flags,
// edited on a copy of the list. New and Edit open an edit panel under the list, whose OK names
// the characters of the name the file cannot keep; OK saves the list as it stands. Every other
// way out is the editor frame's (shell/guards/EditorFrame.h) and drops every change, asking
// "Discard changes?" first when the list or the open panel was changed; Esc closes the open panel
// first. Delete removes a budget with the user's transactions of it, after two questions, saves the
// list at once and closes.
//
// Out (DialogState): DialogCancelled, false after OK and after a deletion, true after Esc.
// Works on Session().CurrentDatabase for the logged-in user.
#include "budget/records/BudgetNames.h"
#include "shell/guards/EditorFrame.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

class frmEditBudgetNames : public EditorFrame {
public:
    explicit frmEditBudgetNames(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+Enter: the panel's OK while it is open, else the dialog's.
    void cmdOK_Click() override;
    // Esc: closes the edit panel while it is open, otherwise leaves.
    void EscapePressed() override;
    // The list differs from the one loaded, or the open panel from what it opened with.
    bool ValuesChanged() const override;
    // The names in the list.
    void AddStoredTexts(StorableTextCheck& check) override;
    void Closing(bool accepted) override;

private:
    void Form_Load();
    void cmdNew_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdOKList_Click();
    void cmdOK_Edit_Click();
    void cmdEsc_Edit_Click();

    void OpenPanel();
    void ClosePanel();
    bool PanelOpen() const;
    // The open panel differs from what it opened with.
    bool PanelChanged() const;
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
    // The list as loaded, and the panel's values as it opened.
    BudgetNameList loaded_;
    BudgetName panelOpenedWith_;
    // The stored list could not be read: nothing may be written over it.
    int loadError_ = 0;
    // The stored list was unusable and the dialog started empty.
    bool loadedEmpty_ = false;
};

} // namespace kv
