#pragma once
// Budget > Payment Modes, as the budget's module runs it.
#include <functional>

class QComboBox;
class QWidget;

namespace kv {

// Shows the payment-mode editor modally over owner. After OK, when filter gives a payment filter
// (the budget window's, while that window is open), the filter is filled again and keeps the mode
// it showed (the first entry when it showed every mode or the mode is gone), and recalc lists the
// month again. Nothing happens without an open database.
void mnuBudgetPayment_Click(QWidget* owner, const std::function<QComboBox*()>& filter,
                            const std::function<void()>& recalc);

} // namespace kv
