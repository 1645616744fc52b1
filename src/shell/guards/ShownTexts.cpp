#include "shell/guards/ShownTexts.h"

#include "shell/guards/QtTextStores.h"
#include "storage/Wipe.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeWidget>

namespace kv {
namespace {

// The roles a list entry keeps texts under.
constexpr int kTextRoles[] = {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole,
                              Qt::WhatsThisRole};

template <class Item> void WipeItemTexts(Item* item, int column)
{
    for (const int role : kTextRoles) {
        QVariant value = item->data(column, role);
        if (value.typeId() != QMetaType::QString)
            continue;
        QString text = value.toString();
        value = QVariant();
        item->setData(column, role, QVariant());
        WipeString(text);
    }
}

// A QListWidgetItem has no columns.
struct ListItem {
    QListWidgetItem* item;
    QVariant data(int, int role) const { return item->data(role); }
    void setData(int, int role, const QVariant& value) { item->setData(role, value); }
};

void WipeList(QListWidget* list)
{
    const QSignalBlocker quiet(list);
    for (int row = 0; row < list->count(); ++row) {
        ListItem item{list->item(row)};
        WipeItemTexts(&item, 0);
    }
    list->clear();
}

void WipeTreeItem(QTreeWidgetItem* item)
{
    for (int column = 0; column < item->columnCount(); ++column)
        WipeItemTexts(item, column);
    for (int child = 0; child < item->childCount(); ++child)
        WipeTreeItem(item->child(child));
}

void WipeTree(QTreeWidget* tree)
{
    const QSignalBlocker quiet(tree);
    for (int top = 0; top < tree->topLevelItemCount(); ++top)
        WipeTreeItem(tree->topLevelItem(top));
    tree->clear();
}

// Texts a control lets go of: each shares a buffer with a copy the control holds. Once the
// control has let go, an entry that is a buffer's only holder is overwritten; one still shared
// belongs to another holder too (a record, a literal) and is left to it.
class Released {
public:
    void Take(const QString& text) { texts_.push_back(text); }
    // The list the texts to overwrite go to.
    QList<QString>& Texts() { return texts_; }
    ~Released()
    {
        for (QString& text : texts_)
            WipeString(text);
    }
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

private:
    QList<QString> texts_;
};

void WipeLine(QLineEdit* line)
{
    const QSignalBlocker quiet(line);
    Released released;
    released.Take(line->text());
    // The copy it draws, with the characters it cannot draw replaced.
    released.Take(line->displayText());
    // Setting, unlike clearing, leaves no undo steps with the old characters.
    line->setText(QString());
}

void WipeLabel(QLabel* label)
{
    QString text = label->text();
    label->clear();
    WipeString(text);
}

// A document keeps every character ever put into it in one store its pieces point into, and
// each block laid out keeps a copy of its text in its layout: only Qt's private headers reach
// them (QtTextStores.h).
void TakeDocumentTexts(QTextDocument* document, Released& released)
{
    TakeQtDocumentStores(*document, released.Texts());
}

template <class Edit> void WipeDocument(Edit* edit)
{
    const QSignalBlocker quiet(edit);
    WipeTextDocument(edit->document());
}

// The tool tip shown is a window of its own, outside every section window; the texts it shows
// come from them.
void WipeToolTipLabels()
{
    // Hidden or not, a tip's label keeps its text until its deferred end.
    QToolTip::hideText();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->inherits("QTipLabel"))
            continue;
        if (auto* tip = qobject_cast<QLabel*>(widget))
            WipeLabel(tip);
    }
}

// The style keeps a copy of the last entry it laid out, text included, to spare laying out the
// same entry again; laying out an empty one in its place makes it let go of that text.
void ForgetLaidOutItem(QAbstractItemView* view)
{
    QStyleOptionViewItem empty;
    empty.initFrom(view);
    empty.widget = view;
    view->style()->subElementRect(QStyle::SE_ItemViewItemText, &empty, view);
}

// A model of one entry that holds nothing.
class BlankEntry final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

// A styled delegate keeps the values of the last entry it drew, the text among them, until it
// reads the next one; reading a blank entry makes it let go of them while it stays the view's.
void ForgetDrawnValues(QAbstractItemView* view)
{
    QAbstractItemDelegate* delegate = view->itemDelegate();
    if (!delegate)
        return;
    const BlankEntry blank;
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    delegate->sizeHint(option, blank.index(0, 0));
}

} // namespace

void WipeShownToolTip()
{
    WipeToolTipLabels();
}

void ReplaceLineText(QLineEdit* line, const QString& text)
{
    Released released;
    released.Take(line->text());
    released.Take(line->displayText());
    line->setText(text);
}

void WipeTextDocument(QTextDocument* document)
{
    if (!document)
        return;
    Released released;
    TakeDocumentTexts(document, released);
    document->setUndoRedoEnabled(false);
    document->clear();
}

void WipeTextLayout(QTextLayout& layout)
{
    Released released;
    released.Take(layout.text());
    TakeQtLayoutStore(layout, released.Texts());
    layout.clearLayout();
    layout.setText(QString());
}

void ForgetDrawnItems(QAbstractItemView* view)
{
    if (!view)
        return;
    QAbstractItemDelegate* drawn = view->itemDelegate();
    view->setItemDelegate(new QStyledItemDelegate(view));
    if (drawn && drawn->parent() == view)
        delete drawn;
    ForgetLaidOutItem(view);
}

void ForgetShownEntries(QAbstractItemView* view)
{
    if (!view)
        return;
    ForgetDrawnValues(view);
    ForgetLaidOutItem(view);
    WipeToolTipLabels();
}

void WipeShownTexts(QWidget* root)
{
    if (!root)
        return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    // Before the entries go: a share of one the delegate or the style keeps would keep it from
    // being overwritten.
    for (QWidget* widget : widgets)
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            ForgetDrawnItems(view);
    for (QWidget* widget : widgets) {
        if (auto* list = qobject_cast<QListWidget*>(widget))
            WipeList(list);
        else if (auto* tree = qobject_cast<QTreeWidget*>(widget))
            WipeTree(tree);
        else if (auto* line = qobject_cast<QLineEdit*>(widget))
            WipeLine(line);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            WipeLabel(label);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            WipeDocument(plain);
        else if (auto* rich = qobject_cast<QTextEdit*>(widget))
            WipeDocument(rich);
    }
    WipeToolTipLabels();
}

} // namespace kv
