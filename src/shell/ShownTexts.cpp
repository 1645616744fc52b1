/*
 * Empties the text-showing controls of a window and overwrites the texts they let go of.
 * WipeShownTexts picks a routine by control type. For lists, trees, line boxes and labels the
 * routine takes a copy of the text, makes the control drop its own and then overwrites the copy;
 * text boxes are only emptied.
 */
#include "shell/ShownTexts.h"

#include "storage/Wipe.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeWidget>

namespace kv {
namespace {

// The roles a list entry keeps texts under.
constexpr int kTextRoles[] = {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole,
                              Qt::WhatsThisRole};

// The order matters: the variant and the entry must both give up the text before WipeString runs.
// While either still shares the buffer, writing to the string would detach it and overwrite a
// fresh copy, leaving the shown text in memory.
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
    // Signals stay blocked so that handlers of changed or current entries do not run on
    // half-emptied rows. The texts go before clear(), which deletes the entries and would free
    // their buffers as they are.
    const QSignalBlocker quiet(list);
    for (int row = 0; row < list->count(); ++row) {
        ListItem item{list->item(row)};
        WipeItemTexts(&item, 0);
    }
    list->clear();
}

// Goes down through all levels, since a child's texts are held by the child and not by its parent.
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

void WipeLine(QLineEdit* line)
{
    const QSignalBlocker quiet(line);
    QString text = line->text();
    line->clear();
    WipeString(text);
}

void WipeLabel(QLabel* label)
{
    QString text = label->text();
    label->clear();
    WipeString(text);
}

template <class Edit> void WipeDocument(Edit* edit)
{
    const QSignalBlocker quiet(edit);
    // Turning undo off first drops the recorded steps and keeps clear() from recording the old
    // text as a new one.
    edit->document()->setUndoRedoEnabled(false);
    edit->clear();
}

} // namespace

void WipeShownTexts(QWidget* root)
{
    if (!root)
        return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on.
    widgets.prepend(root);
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
}

} // namespace kv
