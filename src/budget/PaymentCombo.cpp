/*
 * Empties the combo box or list widget it is given and returns 0.
 */
#include "budget/PaymentCombo.h"

#include <QComboBox>
#include <QListWidget>

namespace kv {

int FillPaymentCombo(QComboBox& combo, bool)
{
    combo.clear();
    return 0;
}

int FillPaymentCombo(QListWidget& list, bool)
{
    list.clear();
    return 0;
}

} // namespace kv
