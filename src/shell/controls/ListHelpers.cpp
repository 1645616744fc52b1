/*
 * Finds rows by stored number or by mouse position, and puts a lock on a widget's header and
 * context menu. The lookups run over the model under the view's root index and answer with a row
 * number, counted from 0 for lists and combo boxes and from 1 for list views. The tool-tip
 * functions build on the point lookups and leave the old tip alone when nothing is hit. The lock
 * is a child object of the widget holding all the state needed to undo it, so hooking, unhooking
 * and asking all go through one search of the widget's children.
 */
#include "shell/controls/ListHelpers.h"

#include "shell/services/LocaleParsing.h"
#include "shell/services/Twips.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kv {
namespace {

const QString kHookName = QStringLiteral("kvListViewHook");

// The value as a 32-bit whole number, rounded half to even; nothing when it is not numeric or
// does not fit.
std::optional<qint64> WholeValue(const QVariant& value)
{
    const auto number = NumericValue(value);
    if (!number)
        return std::nullopt;
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(*number);
    if (rounded < std::numeric_limits<qint32>::min() ||
        rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

// The empty test comes first, so an empty list gives -1 even for a value that is not numeric. A
// result of 0 does not tell a match in the first row from no match.
int IndexFromItemData(const QAbstractItemModel* model, int column, const QModelIndex& root,
                      const QVariant& value)
{
    const int count = model ? model->rowCount(root) : 0;
    if (count <= 0)
        return -1;
    const auto wanted = WholeValue(value);
    if (!wanted)
        return 0;
    for (int row = 0; row < count; ++row) {
        const QVariant data = model->data(model->index(row, column, root), ItemDataRole);
        bool ok = true;
        // Data that does not convert to a number clears ok and is passed over, so it cannot pass
        // for id 0.
        const qint64 id = data.isValid() ? data.toLongLong(&ok) : 0;
        if (ok && id == *wanted)
            return row;
    }
    return 0;
}

// The value as the text a tag would hold: a text as it is, a whole number without decimals,
// any other number as the locale writes it.
QString TagText(const QVariant& value, double number)
{
    // Text is compared as typed: "007" does not find a row tagged 7, while the number 7.0 becomes
    // "7" and does.
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    // The bound keeps the cast within 64 bits; larger numbers take the locale's form below.
    if (number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number, 'g', 15);
}

QModelIndex EntryAt(const QAbstractItemView* list, double x, double y)
{
    if (!list || !list->model())
        return {};
    return list->indexAt(QPoint(TwipsToPixelsX(x, list), TwipsToPixelsY(y, list)));
}

// A whole number as the system takes a value for an integer division: rounded half to even.
qint64 WholeForDivision(double value)
{
    constexpr double limit = 1e15;
    if (std::isnan(value))
        return 0;
    // Clamping first keeps the cast in range for huge or infinite values.
    return static_cast<qint64>(std::nearbyint(std::clamp(value, -limit, limit)));
}

// Eats context-menu requests of the hooked widget and its parts, and remembers how its header
// was set so that unhooking can put it back.
class ListViewHook : public QObject {
public:
    explicit ListViewHook(QWidget* owner) : QObject(owner) { setObjectName(kHookName); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ContextMenu)
            return true;
        return QObject::eventFilter(watched, event);
    }

    void watch(QObject* object)
    {
        if (!object)
            return;
        object->installEventFilter(this);
        // Weak pointers, since a watched part may be destroyed before release runs.
        watched_.emplace_back(object);
    }

    void lockHeader(QHeaderView* header)
    {
        if (!header)
            return;
        header_ = header;
        movable_ = header->sectionsMovable();
        // The modes must be read before the header-wide Fixed below overwrites them.
        for (int i = 0; i < header->count(); ++i)
            modes_.push_back(header->sectionResizeMode(i));
        header->setSectionsMovable(false);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }

    // Must run before the hook is deleted: deletion alone would end the event filtering but leave
    // the header fixed.
    void release()
    {
        for (const QPointer<QObject>& object : watched_) {
            if (object)
                object->removeEventFilter(this);
        }
        watched_.clear();
        if (header_) {
            // Frees every section first, so columns added while hooked do not stay fixed; the
            // saved modes then go back by index, as far as both counts reach.
            header_->setSectionResizeMode(QHeaderView::Interactive);
            for (int i = 0; i < static_cast<int>(modes_.size()) && i < header_->count(); ++i)
                header_->setSectionResizeMode(i, modes_[static_cast<std::size_t>(i)]);
            header_->setSectionsMovable(movable_);
        }
    }

private:
    std::vector<QPointer<QObject>> watched_;
    QPointer<QHeaderView> header_;
    bool movable_ = false;
    std::vector<QHeaderView::ResizeMode> modes_;
};

ListViewHook* HookOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Looks at direct children only, so a hook on a nested widget is not taken for this one's.
    for (QObject* child : widget->children()) {
        if (child->objectName() == kHookName)
            return dynamic_cast<ListViewHook*>(child);
    }
    return nullptr;
}

QHeaderView* HeaderOf(QWidget* widget)
{
    if (auto* tree = qobject_cast<QTreeView*>(widget))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(widget))
        return table->horizontalHeader();
    return nullptr;
}

} // namespace

int ListIndexFromItemData(const QComboBox* combo, const QVariant& value)
{
    if (!combo)
        return -1;
    return IndexFromItemData(combo->model(), combo->modelColumn(), combo->rootModelIndex(), value);
}

int ListIndexFromItemData(const QListWidget* list, const QVariant& value)
{
    if (!list)
        return -1;
    return IndexFromItemData(list->model(), 0, QModelIndex(), value);
}

// Here the numeric test comes before the empty one, so a value that is not numeric gives nothing
// even for an empty view.
std::optional<int> ListViewIndexFromTag(const QAbstractItemView* view, const QVariant& value)
{
    const auto number = NumericValue(value);
    if (!number)
        return std::nullopt;
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    const QModelIndex root = view ? view->rootIndex() : QModelIndex();
    const int count = model ? model->rowCount(root) : 0;
    if (count <= 0)
        return -1;
    const QString wanted = TagText(value, *number);
    for (int row = 0; row < count; ++row) {
        if (model->data(model->index(row, 0, root), ListViewTagRole).toString() == wanted)
            return row + 1;
    }
    return 1;
}

int ListItemFromPoint(const QAbstractItemView* list, double x, double y)
{
    const QModelIndex index = EntryAt(list, x, y);
    return index.isValid() ? index.row() : -1;
}

void ListShowTooltipAtPoint(QAbstractItemView* list, double x, double y)
{
    const QModelIndex index = EntryAt(list, x, y);
    if (index.isValid())
        list->setToolTip(index.data(Qt::DisplayRole).toString());
}

// With 15 twips to the pixel, rows 20 pixels high and row 1 at the top, y = 900 gives p = 60, then
// 57 / 20 = 2.85, so row 3. With row 5 at the top it is 6.85, so row 7. The first row's height
// stands for all rows.
int ListViewItemFromPoint(const QAbstractItemView* view, double /*x*/, double y)
{
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return -1;
    const QModelIndex root = view->rootIndex();
    const int count = model->rowCount(root);
    if (count <= 0)
        return -1;
    const QRect first = view->visualRect(model->index(0, 0, root));
    const int height = first.height();
    const qint64 twipsPerPixel = WholeForDivision(TwipsPerPixelY(view));
    if (height <= 0 || twipsPerPixel <= 0)
        return -1;
    const qint64 p = WholeForDivision(y) / twipsPerPixel;

    // Probes the viewport's top edge at the middle of the first column; when no row is there,
    // counting starts from row 1.
    const QModelIndex top = view->indexAt(QPoint(first.center().x(), 0));
    const int firstVisible = top.isValid() ? top.row() + 1 : 1;
    const double row = std::nearbyint(static_cast<double>(p - 3) / height + (firstVisible - 1));
    // At the top, p = 13 gives 0.5, which rounds to 0 and so to -1; p = 14 is the first to reach
    // row 1.
    if (row < 1 || row > count)
        return -1;
    return static_cast<int>(row);
}

void ListViewShowTooltipAtPoint(QAbstractItemView* view, double x, double y)
{
    const int row = ListViewItemFromPoint(view, x, y);
    if (row < 1)
        return;
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    if (model->columnCount(root) < 3)
        return;
    // The row counts from 1 and the model from 0, hence the step down.
    view->setToolTip(model->data(model->index(row - 1, 2, root), Qt::DisplayRole).toString());
}

// The index counts from 0, so a row from ListViewItemFromPoint needs one taken off first.
void ListViewSetChecked(QAbstractItemView* view, int index, bool checked)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model || index < 0 || index >= model->rowCount(view->rootIndex()))
        return;
    model->setData(model->index(index, 0, view->rootIndex()), checked ? Qt::Checked : Qt::Unchecked,
                   Qt::CheckStateRole);
}

void HookListView(QWidget* widget)
{
    // A second hook would save the already fixed modes as the ones to put back.
    if (!widget || HookOf(widget))
        return;
    auto* hook = new ListViewHook(widget);
    hook->watch(widget);
    // A scroll area's mouse-driven menu requests arrive at its viewport, so that is watched as
    // well.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        hook->watch(area->viewport());
    if (QHeaderView* header = HeaderOf(widget)) {
        hook->watch(header);
        hook->watch(header->viewport());
        hook->lockHeader(header);
    }
}

void UnhookListView(QWidget* widget)
{
    ListViewHook* hook = HookOf(widget);
    if (!hook)
        return;
    hook->release();
    // Deleted at once rather than later, so that IsListViewHooked is false on return and the
    // widget can be hooked again.
    delete hook;
}

bool IsListViewHooked(const QWidget* widget)
{
    return HookOf(widget) != nullptr;
}

} // namespace kv
