#pragma once
// The month list's view and header, which paint a refilled list once, at once. The list lays
// its rows out again after every fill, filter click and sort. Left to the view, that layout
// waits for a timer of the event loop, or runs inside the next paint when something else asks
// for one first (the header did, at every fill), and then asks from inside that paint for the
// whole list to be painted again: the list was painted twice. Its header laid its sections out
// with it and painted itself again, though its captions, widths and places stayed as they were.
#include <QHeaderView>
#include <QTreeView>
#include <vector>

namespace kv {

class MonthListView final : public QTreeView {
public:
    explicit MonthListView(QWidget* parent = nullptr);

    // Lays out now the rows a change of the model has left to lay out, so that the paint that
    // follows shows them as laid out, once.
    void LayOutRows();
};

// Paints again after a layout only when a section moved, changed width, came or went;
// whatever else changes a header (captions, the sort indicator, the font, the pointer over a
// section) asks for its own paint as it does in any header.
class MonthListHeader final : public QHeaderView {
public:
    explicit MonthListHeader(QWidget* parent = nullptr);

    void doItemsLayout() override;

private:
    // Where the sections lie: their count, the scroll offset and the length, then each
    // section's visual place, width (0 while hidden) and whether it is hidden.
    std::vector<int> Placement() const;

    bool layingOut_ = false;
};

} // namespace kv
