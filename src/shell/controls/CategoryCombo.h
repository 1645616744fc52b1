#pragma once
// Category lists and combo boxes: a section's catalogue (storage/Categories.h) shown sorted by
// name with the ids as item data (Qt::UserRole), the special entries "All" (-1), "Unfiled" (0)
// and "Edit categories" (9999), the selected id, and saving a list back as the catalogue.
#include <QString>
#include <optional>

class QComboBox;
class QListWidget;

namespace kv {

// The dynamic property that holds a control's tag text.
inline constexpr char ControlTagProperty[] = "Tag";

// Adds the logged-in user's categories of the section (of that budget for the budget section)
// to the control, each placed after the last entry whose text sorts before or equal to it
// (without regard to case, in the user's locale), with its id as item data. The names get two
// leading blanks when all three special entries are wanted, one when "Unfiled" and "Edit
// categories" are wanted without "All". The control's tag then holds the item data of all its
// entries, blank-separated; after that come "<  All  >" at the top, "< Unfiled >" and "Edit
// categories" at the end, as asked, and the first entry is selected. The control is not
// cleared first. 0, or the number of an engine error while reading the catalogue (the special
// entries are added all the same).
int LoadCategoryCombo(QComboBox* combo, int section, bool withAll, bool withUnfiled, bool withEdit,
                      std::optional<int> budget = std::nullopt);
int LoadCategoryCombo(QListWidget* list, int section, bool withAll, bool withUnfiled, bool withEdit,
                      std::optional<int> budget = std::nullopt);

// The item data of the selected entry, or of the first one when none is selected; 0 for an
// empty control.
int GetSelectedCategoryId(const QComboBox* combo);
int GetSelectedCategoryId(const QListWidget* list);

// Selects the entry of the id when the user's CatShow setting asks for the category used last
// (the first entry when the id is not listed), else the "All" entry (or the first one).
// Nothing happens to an empty control.
void SelectCategoryInCombo(QComboBox* combo, int id);
void SelectCategoryInCombo(QListWidget* list, int id);

// Puts a new entry where LoadCategoryCombo would place it; returns its row.
int InsertCategorySorted(QListWidget* list, const QString& text, int id);

// The budget number that the category operations of the budget section take from
// DialogResult: an empty DialogResult is first set to 0. Nothing for a value that is no
// budget number (0 to 255).
std::optional<int> CategoryBudgetFromDialogResult();

// Saves the list's entries, in their order, as the section's catalogue (names cleaned of ";"
// and control characters), for the budget section as the catalogue of the budget in
// DialogResult. 0, or the failure's code (6 for a DialogResult that is no budget number).
int SaveCategoryList(const QListWidget* list, int section);

} // namespace kv
