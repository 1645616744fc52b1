#include "shell/controls/ListColumns.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

// The weighted columns' widths for a scale: each its weight times the scale, kept between its
// least and its need.
int ScaledWidth(const ColumnClaim& c, double scale)
{
    const double width = scale * c.Weight;
    if (width <= c.Least)
        return c.Least;
    if (width >= c.Needed)
        return c.Needed;
    return static_cast<int>(width);
}

// Shows the whole text of an entry its column or its view cuts short.
class WholeTextTips : public QObject {
public:
    explicit WholeTextTips(QAbstractItemView* view) : QObject(view), view_(view)
    {
        setObjectName(QStringLiteral("WholeTextTips"));
        viewport_ = view->viewport();
        viewport_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != viewport_ || event->type() != QEvent::ToolTip || !view_)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return false;
        const QRect shown = view_->visualRect(index) & view_->viewport()->rect();
        QStyleOptionViewItem option;
        option.initFrom(view_);
        option.font = view_->font();
        option.features |= QStyleOptionViewItem::HasDisplay;
        if (view_->iconSize().isValid())
            option.decorationSize = view_->iconSize();
        const int whole = view_->itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (whole <= shown.width())
            return false;
        QToolTip::showText(help->globalPos(), text, view_->viewport(), shown);
        return true;
    }

private:
    QPointer<QAbstractItemView> view_;
    QObject* viewport_ = nullptr;
};

// The text of an entry that shows nothing but its text: no icon, check box, font or size of its
// own, no control character. Anything else is measured by the view.
bool PlainLine(const QModelIndex& index, QString& text)
{
    const QVariant display = index.data(Qt::DisplayRole);
    if (display.typeId() != QMetaType::QString)
        return false;
    for (const int role : {Qt::DecorationRole, Qt::CheckStateRole, Qt::FontRole, Qt::SizeHintRole})
        if (index.data(role).isValid())
            return false;
    text = display.toString();
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    return true;
}

// The width of a text laid out on one line as the style lays out an item's text when it measures
// it: the natural width of the line (the last glyph's overhang with it), rounded up.
int LineWidth(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    // The width the style gives a line that is not wrapped: as good as unbounded.
    constexpr int kUnbounded = std::numeric_limits<int>::max() / 256;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kUnbounded);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(widest));
}

} // namespace

std::vector<int> FitColumnWidths(const std::vector<ColumnClaim>& columns, int available)
{
    std::vector<int> widths;
    widths.reserve(columns.size());
    int needed = 0;
    int fixed = 0;
    int weightedNeed = 0;
    std::size_t last = columns.size();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        needed += columns[c].Needed;
        if (columns[c].Weight > 0) {
            weightedNeed += columns[c].Needed;
            last = c;
        } else {
            fixed += columns[c].Needed;
        }
        widths.push_back(columns[c].Needed);
    }
    if (last == columns.size())
        return widths;

    if (needed <= available) {
        // Room to spare: the text columns grow with what they show.
        const int spare = available - needed;
        int given = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].Weight <= 0)
                continue;
            const int share =
                c == last ? spare - given
                          : (weightedNeed > 0 ? static_cast<int>(static_cast<long long>(spare) *
                                                                 columns[c].Needed / weightedNeed)
                                              : 0);
            given += share;
            widths[c] += share;
        }
        return widths;
    }

    // Too little room: the text columns are cut, each in proportion to its weight.
    const int room = available - fixed;
    const auto total = [&](double scale) {
        int sum = 0;
        for (const ColumnClaim& c : columns)
            if (c.Weight > 0)
                sum += ScaledWidth(c, scale);
        return sum;
    };
    if (total(0) >= room) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].Weight > 0)
                widths[c] = columns[c].Least;
        return widths;
    }
    double low = 0;
    double high = 1;
    while (total(high) < room)
        high *= 2;
    for (int step = 0; step < 60; ++step) {
        const double middle = (low + high) / 2;
        (total(middle) <= room ? low : high) = middle;
    }
    int left = room;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].Weight > 0) {
            widths[c] = ScaledWidth(columns[c], low);
            left -= widths[c];
        }
    // What rounding left over goes to the columns still cut, so that the last ends at the edge.
    for (std::size_t c = 0; c < columns.size() && left > 0; ++c) {
        if (columns[c].Weight <= 0)
            continue;
        const int more = std::min(left, columns[c].Needed - widths[c]);
        widths[c] += more;
        left -= more;
    }
    return widths;
}

void ShowWholeTextInTips(QAbstractItemView* view)
{
    if (view &&
        !view->findChild<QObject*>(QStringLiteral("WholeTextTips"), Qt::FindDirectChildrenOnly))
        new WholeTextTips(view);
}

ListColumnLayout::ListColumnLayout(QTreeView* list, std::vector<int> designPixels,
                                   std::vector<int> stretch)
    : QObject(list), list_(list), design_(std::move(designPixels)), stretch_(std::move(stretch)),
      needed_(design_), least_(design_), userSized_(design_.size(), false)
{
    list_->header()->setStretchLastSection(false);
    list_->setTextElideMode(Qt::ElideRight);
    viewport_ = list_->viewport();
    viewport_->installEventFilter(this);
    ShowWholeTextInTips(list_);
    connect(list_->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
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
    const int fewest = list_->fontMetrics().horizontalAdvance(QStringLiteral("MMMM"));
    for (std::size_t c = 0; c < design_.size(); ++c) {
        const int column = static_cast<int>(c);
        if (design_[c] == 0 || list_->isColumnHidden(column) || userSized_[c])
            continue;
        const int heading = header->isHidden() ? 0 : header->sectionSizeHint(column);
        const int entries = EntriesWidth(column);
        needed_[c] = std::max({design_[c], heading, entries});
        least_[c] = std::min(needed_[c], std::max(heading, fewest));
    }
    Stretch();
}

int ListColumnLayout::EntriesWidth(int column) const
{
    QAbstractItemModel* model = list_->model();
    const QModelIndex root = list_->rootIndex();
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list_->itemDelegateForColumn(column));
    if (!delegate)
        delegate = qobject_cast<QStyledItemDelegate*>(list_->itemDelegate());
    const int rows = model ? model->rowCount(root) : 0;
    // The view's own measure, through the delegate, for every list this one does not stand for:
    // a delegate of the list's own, rows of their own delegates, a style sheet, or a tree.
    const auto viewsOwn = [&] {
        return static_cast<const QAbstractItemView*>(list_)->sizeHintForColumn(column);
    };
    const int precision = list_->header()->resizeContentsPrecision();
    if (!model || !delegate || delegate->metaObject() != &QStyledItemDelegate::staticMetaObject ||
        precision <= 0 || list_->style()->inherits("QStyleSheetStyle"))
        return viewsOwn();
    for (int row = 0; row < rows; ++row)
        if (list_->itemDelegateForRow(row) || model->hasChildren(model->index(row, 0, root)))
            return viewsOwn();

    // The view measures the rows shown and those around them, as many as its header's precision
    // allows, every entry through its delegate, which lays the text out anew each time. The
    // entries of a search's hits repeat (the section of every row): each distinct text is
    // measured once, laid out as the style lays it out, plus the margins it puts around an item's
    // text. An entry of any other kind has the view measure the column.
    int first = 0;
    int last = rows; // one past
    if (rows > precision) {
        const QModelIndex top = list_->indexAt(QPoint(0, 0));
        first = std::min(top.isValid() ? top.row() : 0, rows - precision);
        last = first + precision;
    }
    QStyleOptionViewItem option;
    option.initFrom(list_);
    const int margins =
        2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, list_) + 1);
    // The first column of the tree holds the indent of the top-level rows.
    const int treeColumn =
        list_->treePosition() < 0 ? list_->header()->logicalIndex(0) : list_->treePosition();
    const int indent = column == treeColumn && list_->rootIsDecorated() ? list_->indentation() : 0;
    QHash<QString, int> measured;
    int widest = -1;
    QString text;
    for (int row = first; row < last; ++row) {
        if (list_->isRowHidden(row, root))
            continue;
        // A row across the columns, or a widget in the entry's place, is the view's to measure.
        const QModelIndex index = model->index(row, column, root);
        if (list_->isFirstColumnSpanned(row, root) || list_->indexWidget(index) ||
            !PlainLine(index, text))
            return viewsOwn();
        auto known = measured.constFind(text);
        if (known == measured.constEnd())
            known = measured.insert(text, LineWidth(text, list_->font(), list_->layoutDirection()) +
                                              margins);
        widest = std::max(widest, *known + indent);
    }
    return widest;
}

void ListColumnLayout::Stretch()
{
    if (laying_)
        return;
    laying_ = true;
    std::vector<ColumnClaim> claims;
    std::vector<int> shown;
    for (std::size_t c = 0; c < design_.size(); ++c) {
        if (design_[c] == 0 || list_->isColumnHidden(static_cast<int>(c)))
            continue;
        const bool stretches = !userSized_[c] && std::find(stretch_.begin(), stretch_.end(),
                                                           static_cast<int>(c)) != stretch_.end();
        claims.push_back({needed_[c], least_[c], stretches ? design_[c] : 0});
        shown.push_back(static_cast<int>(c));
    }
    // A list in a window not shown yet has no width of its own: its columns take what they need
    // until the window is laid out and the list's resize hands them the real width.
    int available = list_->viewport()->width();
    if (!list_->window()->isVisible()) {
        available = 0;
        for (const ColumnClaim& claim : claims)
            available += claim.Needed;
    }
    const std::vector<int> widths = FitColumnWidths(claims, available);
    bool resized = false;
    {
        // Told of a column's new width, the view repaints the columns from it on by a timer,
        // after the paint under way: rows just listed would be painted twice. It is done here
        // instead, in the same paint.
        const QSignalBlocker quiet(list_->header());
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (list_->columnWidth(shown[i]) != widths[i]) {
                list_->setColumnWidth(shown[i], widths[i]);
                resized = true;
            }
    }
    if (resized) {
        QMetaObject::invokeMethod(list_, "updateGeometries");
        list_->viewport()->update();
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
