#include "budget/view/MonthListView.h"

namespace kv {

MonthListView::MonthListView(QWidget* parent) : QTreeView(parent)
{
    setHeader(new MonthListHeader(this));
}

void MonthListView::LayOutRows()
{
    executeDelayedItemsLayout();
}

MonthListHeader::MonthListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // As a tree view makes its own header.
    setSectionsMovable(true);
    setStretchLastSection(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

std::vector<int> MonthListHeader::Placement() const
{
    std::vector<int> placement;
    const int sections = count();
    placement.reserve(static_cast<std::size_t>(3 * sections + 3));
    placement.push_back(sections);
    placement.push_back(offset());
    placement.push_back(length());
    for (int section = 0; section < sections; ++section) {
        placement.push_back(visualIndex(section));
        placement.push_back(sectionSize(section));
        placement.push_back(isSectionHidden(section) ? 1 : 0);
    }
    return placement;
}

void MonthListHeader::doItemsLayout()
{
    // The getters below carry out a layout still posted first, which comes back here: that
    // one paints as the base has it.
    if (layingOut_) {
        QHeaderView::doItemsLayout();
        return;
    }
    layingOut_ = true;
    const std::vector<int> before = Placement();
    // The base has the whole header painted again after every layout; that paint is held back
    // and asked for only when the sections moved.
    QWidget* area = viewport();
    const bool held = area->testAttribute(Qt::WA_UpdatesDisabled);
    area->setAttribute(Qt::WA_UpdatesDisabled, true);
    QHeaderView::doItemsLayout();
    area->setAttribute(Qt::WA_UpdatesDisabled, held);
    if (Placement() != before)
        area->update();
    layingOut_ = false;
}

} // namespace kv
