/*
 * Sets the column widths of a QTreeView so that the entries fit and leftover space goes to chosen
 * columns. Fit measures the shown columns that the user has not sized, then calls Stretch, which
 * shares out the viewport's spare width. A viewport resize runs Stretch alone on the stored
 * widths; a change of the entries is not noticed here, so Fit has to be called after one. A design
 * width of 0 keeps a column out of the layout.
 */
#include "shell/ListColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace kv {

ListColumnLayout::ListColumnLayout(QTreeView* list, std::vector<int> designPixels,
                                   std::vector<int> stretch)
    : QObject(list), list_(list), design_(std::move(designPixels)), stretch_(std::move(stretch)),
      needed_(design_), userSized_(design_.size(), false)
{
    list_->header()->setStretchLastSection(false);
    viewport_ = list_->viewport();
    viewport_->installEventFilter(this);
    connect(list_->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                // laying_ marks the changes Stretch makes itself, which must not count as the
                // user's. A width of 0 is what the header reports when a column is hidden.
                if (laying_ || column < 0 || static_cast<std::size_t>(column) >= needed_.size() ||
                    width == 0)
                    return;
                needed_[static_cast<std::size_t>(column)] = width;
                userSized_[static_cast<std::size_t>(column)] = true;
            });
    Fit();
}

int ListColumnLayout::NeededWidth(int column) const
{
    return column >= 0 && static_cast<std::size_t>(column) < needed_.size()
               ? needed_[static_cast<std::size_t>(column)]
               : 0;
}

void ListColumnLayout::Fit()
{
    QHeaderView* header = list_->header();
    for (std::size_t c = 0; c < design_.size(); ++c) {
        const int column = static_cast<int>(c);
        if (design_[c] == 0 || list_->isColumnHidden(column) || userSized_[c])
            continue;
        const int heading = header->isHidden() ? 0 : header->sectionSizeHint(column);
        // The view's own measure: text, icon and check box of the widest entry.
        const int entries = static_cast<const QAbstractItemView*>(list_)->sizeHintForColumn(column);
        needed_[c] = std::max({design_[c], heading, entries});
    }
    Stretch();
}

void ListColumnLayout::Stretch()
{
    if (laying_)
        return;
    laying_ = true;
    const auto shown = [this](std::size_t c) {
        return design_[c] > 0 && !list_->isColumnHidden(static_cast<int>(c));
    };
    const auto stretches = [this, &shown](std::size_t c) {
        return shown(c) && !userSized_[c] &&
               std::find(stretch_.begin(), stretch_.end(), static_cast<int>(c)) != stretch_.end();
    };
    int sum = 0;
    int stretchSum = 0;
    std::size_t last = design_.size();
    for (std::size_t c = 0; c < design_.size(); ++c) {
        if (!shown(c))
            continue;
        sum += needed_[c];
        if (stretches(c)) {
            stretchSum += needed_[c];
            last = c;
        }
    }
    const int spare = std::max(0, list_->viewport()->width() - sum);
    int given = 0;
    for (std::size_t c = 0; c < design_.size(); ++c) {
        if (!shown(c))
            continue;
        int width = needed_[c];
        if (stretchSum > 0 && stretches(c)) {
            // The last stretching column takes the remainder, so rounding loses no pixel: with
            // needs of 100 and 50 and a spare of 50, the shares are 50 * 100 / 150 = 33 and 50 -
            // 33 = 17.
            const int share = c == last ? spare - given : spare * needed_[c] / stretchSum;
            given += share;
            width += share;
        }
        if (list_->columnWidth(static_cast<int>(c)) != width)
            list_->setColumnWidth(static_cast<int>(c), width);
    }
    laying_ = false;
}

bool ListColumnLayout::eventFilter(QObject* watched, QEvent* event)
{
    // By the stored viewport, never through the list: the viewport still sends events while the
    // list around it is being destroyed.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        Stretch();
    return QObject::eventFilter(watched, event);
}

} // namespace kv
