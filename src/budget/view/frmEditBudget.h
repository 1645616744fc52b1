#pragma once
// The transaction dialog: one budget transaction entered or changed. The budget window hands it
// the transaction's values in the constructor (TransactionDialogInput), shows it modally and
// stores what Result hands back.
//
// The dirty flag of the four text boxes is the dialog's own (RecordStored is written from it
// when the dialog closes, with DialogCancelled); IsDialogChanged also compares the date, the
// private box, the credit/debit choice, the category and the payment mode with the values of the
// fill. OK closes with a result only for a changed transaction that passes the checks (a numeric
// amount in the amount range, the zero question, a description); OK without a change closes as
// cancelled. Every other way out is the editor frame's (shell/guards/EditorFrame.h) and never
// stores: it asks "Discard changes?" (No the default) only when a value differs from what the
// dialog opened with. Ctrl+Enter runs OK.
#include "budget/records/BudgetTransaction.h"
#include "shell/guards/EditorFrame.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kv {

class ProtectedEntry;

// Payment-mode entries (text, id) as the dialog lists them: "<N.S.>" (0) first, then the modes.
using PaymentEntries = std::vector<std::pair<QString, int>>;

struct TransactionDialogResult {
    TransactionEntry Entry;    // the values the dialog was left with
    bool TextsChanged = false; // the amount, description, partner or note was typed in
};

class frmEditBudget : public EditorFrame {
public:
    // What the dialog needs of the budget window.
    struct WindowLinks {
        int Budget = 0;              // the budget whose categories the dialog offers
        PaymentEntries PaymentModes; // the window's payment filter without its first entry
        // The category editor was left with OK: refill the window's category filter.
        std::function<void()> CategoriesEdited;
        // The payment-mode editor was left with OK: refill the window's payment filter and
        // return its entries without the first one.
        std::function<PaymentEntries()> PaymentModesEdited;
    };

    // What the dialog shows: the transaction's values, the add command's preset kind (0
    // neither credit nor debit, 1 credit, 2 debit; none for an edit) and the window's links.
    struct Input {
        TransactionEntry Entry;
        std::optional<int> PresetKind;
        WindowLinks Links;
    };

    // Without input the dialog shows its controls empty (for tests of single controls).
    explicit frmEditBudget(QWidget* parent = nullptr, std::optional<Input> input = std::nullopt);
    ~frmEditBudget() override;

    // The values after OK; nothing after a cancel (or while the dialog is open).
    const std::optional<TransactionDialogResult>& Result() const { return result_; }

    void SetWindowLinks(WindowLinks links);

    // Fills the controls from the transaction's values and keeps them for the change test;
    // clears the dirty flag.
    void TransactionToDialog(const TransactionEntry& entry);
    // The dialog's values; nothing when neither credit nor debit is chosen or the amount box
    // does not hold an amount.
    std::optional<TransactionEntry> DialogToTransaction() const;

    // The add command's preset: 0 neither credit nor debit (the field frame stays hidden until
    // the user chooses), 1 credit, 2 debit.
    void PresetKind(int kind);

    bool IsDialogChanged() const;
    void ArrangeDebitCredit();
    void cmdOK_Click() override;
    void cmdEsc_Click() { reject(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Whether leaving now would lose anything: a value differs from what the dialog opened with.
    // Unlike IsDialogChanged, a text typed and put back as it was is no change.
    bool ValuesChanged() const override;
    // What the discard question names: the description and the amount.
    QString DiscardedText() const override;
    QString CoveredText() const override;
    void TakeHeldTexts(TextSeal& seal) override;
    void Closing(bool accepted) override;

private:
    void Form_Load();
    void BuildControls();
    void ctlCD_Click(int index);
    void cmdEditCat_Click();
    void cmdEditPayment_Click();
    void FillCategories(int selectId);
    void FillPayments(const PaymentEntries& entries, int selectId);
    // 0 credit, 1 debit, -1 neither chosen.
    int ShownKind() const;

    // The values of the fill, for the change test.
    struct Filled {
        QDate Date;
        bool Private = false;
        int Kind = 0;
        int Category = 0;
        int PayMode = 0;
        int ShownKind = 0; // as the dialog opened, the add command's preset included
        QString Amount, Subject, Partner, Note;
    };

    WindowLinks links_;
    Filled filled_;
    bool textsChanged_ = false;
    std::optional<TransactionDialogResult> result_;
    ProtectedEntry* guard_ = nullptr;
    QGroupBox* cdFrame_ = nullptr;
    std::array<QToolButton*, 2> ctlCD_{};
    QFrame* EditBudgetFrame_ = nullptr;
    QLineEdit* ctlAmount_ = nullptr;
    QDateEdit* ctlXDate_ = nullptr;
    QLineEdit* ctlSubject_ = nullptr;
    QLineEdit* ctlPartner_ = nullptr;
    QPlainTextEdit* ctlNote_ = nullptr;
    QCheckBox* ctlBW_ = nullptr;
    QComboBox* cboCategory_ = nullptr;
    QComboBox* ctlPayment_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdEsc_ = nullptr;
};

} // namespace kv
