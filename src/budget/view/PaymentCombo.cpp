/*
 * Fills a combo box or a list widget with the current user's payment modes. Both overloads clear
 * their control, take the same text and id pairs from one reader and append them in the order
 * given, so the two kinds of list show the same entries. They differ only in where the id is kept:
 * as the combo entry's data or under the list item's data role.
 */
#include "budget/view/PaymentCombo.h"

#include "budget/records/BudgetRecords.h"
#include "budget/records/PaymentModes.h"
#include "budget/view/ListEditorSupport.h"
#include "shell/controls/ListHelpers.h"
#include "storage/Session.h"

#include <QComboBox>
#include <QListWidget>

namespace kv {
namespace {

// The entries of the list and the number of modes among them. A failure to read shows its
// message and lists the extras only.
int ReadPaymentEntries(bool withExtras, std::vector<std::pair<QString, int>>& entries)
{
    PaymentModeList modes;
    int result = 0;
    try {
        result = GetPaymentModes(Session().CurrentDatabase, CurrentBudgetUser(), modes);
        if (result == PaymentModesRowMissing)
            result = DaoErr::NoCurrentRecord;
    } catch (const DaoError& error) {
        result = error.number();
    }
    // A result other than the number of modes read means the list cannot be used. Zero drops the
    // modes silently; another number, such as the one a missing row was turned into, is shown
    // first.
    if (result != static_cast<int>(modes.size())) {
        if (result != 0)
            ShowListFailure(result);
        modes.clear();
    }
    entries = PaymentComboEntries(modes, withExtras);
    return static_cast<int>(modes.size());
}

} // namespace

int FillPaymentCombo(QComboBox& combo, bool withExtras)
{
    combo.clear();
    std::vector<std::pair<QString, int>> entries;
    const int result = ReadPaymentEntries(withExtras, entries);
    for (const auto& [text, id] : entries)
        combo.addItem(text, id);
    return result;
}

int FillPaymentCombo(QListWidget& list, bool withExtras)
{
    list.clear();
    std::vector<std::pair<QString, int>> entries;
    const int result = ReadPaymentEntries(withExtras, entries);
    for (const auto& [text, id] : entries) {
        auto* item = new QListWidgetItem(text, &list);
        item->setData(ItemDataRole, id);
    }
    return result;
}

} // namespace kv
