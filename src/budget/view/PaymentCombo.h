#pragma once
// Filling a payment list (the budget window's filter, the transaction dialog's choice, the
// editor's list) with the current user's payment modes.
class QComboBox;
class QListWidget;

namespace kv {

// Clears the list and fills it: with extras first "< All >" (item data -1) and "<N.S.>" (0),
// then the modes in the user's order, the name as text and the id as item data (Qt::UserRole).
// Reads Session().CurrentDatabase for the logged-in user, writing the default list first when
// the user has none. Returns the number of modes listed: 0 when the stored list is unusable, and
// 0 with a message shown when it cannot be read; the extras are listed either way.
int FillPaymentCombo(QComboBox& combo, bool withExtras);
int FillPaymentCombo(QListWidget& list, bool withExtras);

} // namespace kv
