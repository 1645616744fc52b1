#pragma once
// Lookups in lists, combo boxes and list views by record id, the entry under the mouse with its
// tool tip, check boxes of list-view rows, and locking a list view's columns.
//
// A list or combo box keeps each entry's record id as its item data (Qt::UserRole, what
// QComboBox::addItem(text, id) sets). A list view is a QAbstractItemView (a QTreeWidget, or any
// view over a table model) with one row per item; the row's record id, its tag, is the user role
// of its first column. Points are in twips, relative to the widget as its mouse events give them.
#include <QVariant>
#include <optional>

class QAbstractItemView;
class QComboBox;
class QListWidget;
class QWidget;

namespace kv {

inline constexpr int ItemDataRole = Qt::UserRole;
inline constexpr int ListViewTagRole = Qt::UserRole;

// The index (from 0) of the first entry whose item data equals the value as a whole number
// (rounded half to even); 0 when none does or the value is not numeric; -1 for an empty list.
// An entry without item data counts as 0.
int ListIndexFromItemData(const QComboBox* combo, const QVariant& value);
int ListIndexFromItemData(const QListWidget* list, const QVariant& value);

// The number (from 1) of the first row whose tag, as text, equals the value as text; 1 when
// none does; -1 for an empty view; nothing when the value is not numeric.
std::optional<int> ListViewIndexFromTag(const QAbstractItemView* view, const QVariant& value);

// The index of the list entry at the point, or -1 when no entry lies there. x and y are twips
// in the list's viewport.
int ListItemFromPoint(const QAbstractItemView* list, double x, double y);
// Puts the entry's text in the list's tool tip when an entry lies at the point.
void ListShowTooltipAtPoint(QAbstractItemView* list, double x, double y);

// The row (from 1) at height y (twips, relative to the view's frame, its header included):
// with h the first row's height and p = y in whole pixels, the row nearest to
// (p - 3) / h + (first visible row - 1), ties to even; -1 when outside 1..row count or the
// view is empty. x is not used.
int ListViewItemFromPoint(const QAbstractItemView* view, double x, double y);
// Puts the third column's text of the row at the point in the view's tool tip.
void ListViewShowTooltipAtPoint(QAbstractItemView* view, double x, double y);

// Ticks or clears the check box of row index (from 0); out-of-range rows are ignored.
void ListViewSetChecked(QAbstractItemView* view, int index, bool checked);

// While hooked, the view's columns cannot be resized or moved by the user (dragging a divider
// or double-clicking it does nothing; code may still set widths) and the widget shows no
// built-in context menu; the window shows its own menus from its mouse handlers. Works on any
// widget (a text box drops its standard menu). Each widget keeps its own hook; unhooking puts
// back what hooking changed and does nothing for a widget that is not hooked.
void HookListView(QWidget* widget);
void UnhookListView(QWidget* widget);
bool IsListViewHooked(const QWidget* widget);

} // namespace kv
