/*
 * Fills combo boxes and list boxes with a section's categories, reads and sets the selected one,
 * and saves an edited list. ComboControl and ListControl give both widgets the same few
 * operations, so each template is written once. A category's id travels as item data beside its
 * name, and the fixed entries for all, unfiled and editing carry ids of their own. Loading goes
 * from the stored catalogue through sorted insertion to the fixed entries; saving joins the rows
 * into a catalogue again.
 */
#include "shell/controls/CategoryCombo.h"

#include "platform/DaoErrors.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/LongTexts.h"
#include "shell/services/DialogState.h"
#include "storage/Categories.h"
#include "storage/Session.h"
#include "texts/MessageTable.h"

#include <QCollator>
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QStringList>

namespace kv {
namespace {

const QString kEditCategories = QStringLiteral("Edit categories");

// The few list members the category operations use, for combo boxes and list boxes alike.
struct ComboControl {
    QComboBox* c;
    int Count() const { return c->count(); }
    QString Text(int i) const { return c->itemText(i); }
    QVariant Data(int i) const { return c->itemData(i, ItemDataRole); }
    // QComboBox keeps this id under Qt::UserRole, so Data finds it only as long as ItemDataRole is
    // that same role.
    void Insert(int i, const QString& text, int id) { c->insertItem(i, text, id); }
    void Add(const QString& text, int id) { c->addItem(text, id); }
    void Select(int i) { c->setCurrentIndex(i); }
    QObject* Object() const { return c; }
};

struct ListControl {
    QListWidget* l;
    int Count() const { return l->count(); }
    QString Text(int i) const { return l->item(i)->text(); }
    QVariant Data(int i) const { return l->item(i)->data(ItemDataRole); }
    void Insert(int i, const QString& text, int id)
    {
        auto* item = new QListWidgetItem(text);
        item->setData(ItemDataRole, id);
        l->insertItem(i, item);
    }
    void Add(const QString& text, int id) { Insert(l->count(), text, id); }
    void Select(int i) { l->setCurrentRow(i); }
    QObject* Object() const { return l; }
};

// Compares by the default locale's rules without regard to case, so "bank" and "Bank" rank as
// equal.
QCollator CategoryCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Walks up from the end past the entries that sort after the text, so the rows must already be in
// order. Equal names go behind those present: "mail" put into Bank, Mail, Work passes Work, stops
// at Mail and lands in row 2. Returns the new row.
template <typename Control> int InsertSorted(Control control, const QString& text, int id)
{
    const QCollator collator = CategoryCollator();
    int row = control.Count();
    while (row > 0 && collator.compare(control.Text(row - 1), text) > 0)
        --row;
    control.Insert(row, text, id);
    return row;
}

// Nothing is cleared first: entries already in the control would be sorted among the new ones and
// their ids listed with them. The fixed entries are added whatever code the loading gives, and
// that code is returned.
template <typename Control>
int FillCategories(Control control, int section, bool withAll, bool withUnfiled, bool withEdit,
                   std::optional<int> budget)
{
    // Names get two leading blanks with all three fixed entries, one with unfiled and edit only,
    // and none otherwise. The blanks become part of the item's text.
    QString prefix;
    if (withAll && withUnfiled && withEdit)
        prefix = QStringLiteral("  ");
    else if (!withAll && withUnfiled && withEdit)
        prefix = QStringLiteral(" ");

    QString catalogue;
    const int code = LoadCategories(section, budget, catalogue);
    for (const CategoryEntry& entry : ParseCatalogue(catalogue))
        InsertSorted(control, prefix + entry.Name, entry.Id);

    // The ids are collected before the fixed entries go in, so the property lists categories only,
    // in row order: ids 7, 3 and 12 give "7 3 12".
    QStringList ids;
    for (int i = 0; i < control.Count(); ++i)
        ids << QString::number(control.Data(i).toInt());
    control.Object()->setProperty(ControlTagProperty, ids.join(QLatin1Char(' ')));

    if (withAll)
        control.Insert(0, QStringLiteral("<  ") + GetMessageText(382) + QStringLiteral("  >"),
                       CategoryAllId);
    if (withUnfiled)
        control.Add(QStringLiteral("< ") + GetMessageText(66) + QStringLiteral(" >"),
                    CategoryUnfiledId);
    if (withEdit)
        control.Add(kEditCategories, CategoryEditId);
    if (control.Count() > 0)
        control.Select(0);
    return code;
}

// With no current row the first one counts, so a filled control always yields an entry's id; 0
// comes back for an empty one.
template <typename Control> int SelectedId(Control control, int current)
{
    if (control.Count() == 0)
        return 0;
    return control.Data(current >= 0 ? current : 0).toInt();
}

template <typename Control, typename Widget> void SelectId(Control control, Widget* w, int id)
{
    if (control.Count() == 0)
        return;
    // With CatShow at 0 the wanted id is ignored and the entry for all categories is looked for.
    // An id that is not found selects the first row.
    const int wanted = Session().UserSettings.CatShow != 0 ? id : CategoryAllId;
    const int index = ListIndexFromItemData(w, wanted);
    control.Select(index >= 0 ? index : 0);
}

} // namespace

int LoadCategoryCombo(QComboBox* combo, int section, bool withAll, bool withUnfiled, bool withEdit,
                      std::optional<int> budget)
{
    if (!combo)
        return 0;
    // Category names are the user's, of any length: the window does not grow for them.
    KeepDropDownWidth(combo);
    return FillCategories(ComboControl{combo}, section, withAll, withUnfiled, withEdit, budget);
}

int LoadCategoryCombo(QListWidget* list, int section, bool withAll, bool withUnfiled, bool withEdit,
                      std::optional<int> budget)
{
    return list ? FillCategories(ListControl{list}, section, withAll, withUnfiled, withEdit, budget)
                : 0;
}

int GetSelectedCategoryId(const QComboBox* combo)
{
    if (!combo)
        return 0;
    // The cast only serves the shared wrapper, which holds a non-const pointer; SelectedId does
    // nothing but read.
    return SelectedId(ComboControl{const_cast<QComboBox*>(combo)}, combo->currentIndex());
}

int GetSelectedCategoryId(const QListWidget* list)
{
    if (!list)
        return 0;
    const QListWidgetItem* item = list->currentItem();
    // A list's current row may be unselected. It then counts as no choice, and SelectedId falls
    // back to the first row.
    const int current = item && item->isSelected() ? list->row(item) : -1;
    return SelectedId(ListControl{const_cast<QListWidget*>(list)}, current);
}

void SelectCategoryInCombo(QComboBox* combo, int id)
{
    if (combo)
        SelectId(ComboControl{combo}, combo, id);
}

void SelectCategoryInCombo(QListWidget* list, int id)
{
    if (list)
        SelectId(ListControl{list}, list, id);
}

// The list must not be null, unlike in the functions above, and must already be sorted.
int InsertCategorySorted(QListWidget* list, const QString& text, int id)
{
    return InsertSorted(ListControl{list}, text, id);
}

// Accepts 0 to 255: "12" gives 12, while 256, -1 or "abc" give no value. An empty result counts as
// 0, and that 0 is written back into the shared DialogResult, because result is a reference.
std::optional<int> CategoryBudgetFromDialogResult()
{
    QVariant& result = DialogState().DialogResult;
    if (result.isNull() || !result.isValid() ||
        (result.typeId() == QMetaType::QString && result.toString().isEmpty()))
        result = 0;
    bool ok = false;
    const int budget = result.toInt(&ok);
    if (!ok || budget < 0 || budget > 255)
        return std::nullopt;
    return budget;
}

// Texts and ids are passed on as they stand in the rows; fixed entries and leading blanks are not
// taken out here. A null list gives an empty catalogue.
int SaveCategoryList(const QListWidget* list, int section)
{
    int budget = 0;
    if (section == BudgetSectionCode) {
        const auto fromDialog = CategoryBudgetFromDialogResult();
        // Returns before anything is saved, so a budget out of range leaves the stored catalogue
        // as it was.
        if (!fromDialog)
            return DaoErr::Overflow;
        budget = *fromDialog;
    }
    std::vector<CategoryEntry> entries;
    for (int i = 0; list && i < list->count(); ++i)
        entries.push_back({list->item(i)->text(), list->item(i)->data(ItemDataRole).toInt()});
    return SaveCategory(JoinCatalogue(entries), section, budget);
}

} // namespace kv
