#pragma once
// The address book's section window: the contacts of one category in a list, the selected
// contact formatted beside it (its name line and pane), and the commands that add, edit and
// delete contacts, delete a category's or all contacts and edit the contact categories. The
// main window's Contacts menu and the list's pop-up menu reach it through ContactsModule.
//
// The list is read through the contact store of the record cache; the current contact (the
// one the pane shows and Edit opens) is always loaded from its row when it is selected, so a
// failed load leaves no contact behind that another key could be written with.
#include "contacts/records/ContactPane.h"
#include "contacts/records/ContactRecord.h"
#include "shell/window/SectionModule.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolButton;
class QTreeView;

namespace kv {

class TextSeal;

class ContactListModel;
struct ContactEditorResult;

// What the window switches and pops up of the main window.
struct AddressWindowLinks {
    QPointer<QMenu> AddressMenu; // the Contacts menu, shown while the window is
    QPointer<QAction> AddEntry;  // Contacts > Add new
    QPointer<QAction> EditEntry; // Contacts > Edit
    QPointer<QMenu> DeleteMenu;  // Contacts > Delete
    QPointer<QMenu> ListMenu;    // the list's pop-up menu (Edit, Delete)
    std::function<void(bool enabled)> SectionBarEnabled;
};

class frmAddress : public QWidget {
public:
    explicit frmAddress(QWidget* parent = nullptr, AddressWindowLinks links = {});
    ~frmAddress() override;

    // --- Public operations.
    // Takes the ids of deleted categories out of the contacts of the logged-in user.
    void RefreshCategories();
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    // Refills the list for the filter and selects and shows the first row.
    void ShowListItems();
    // The idle time-out covers a contact's editor over the window: the contact in hand and the
    // list's rows go into seals, and come back when uncovered (SectionModule::CoverRecords).
    void CoverRecords(TextSeal& seal);
    void UncoverRecords();
    // Loads and shows the contact of the list's row (none: -1).
    void ListSelect_ItemClick(int row);
    // Deletes the contacts listed under the selected category (onlyCategory) or all contacts
    // with the address book's category lists; administrators only.
    void mnuAddressDeleteAll(bool onlyCategory);
    void FillCategoryCombo();
    // Shows the contact of a search hit: every category listed, its row (the first row when
    // the list lacks it) selected and shown.
    void ShowSearchHit(std::int32_t key);
    // Runs an import into the address book (shell/window/SectionModule.h); the window refills its
    // categories and list when the import says, and shows the count once it is over.
    void RunImport(const SectionImport& import);

    // --- What the main window's dial entry and the tests read.
    QLineEdit* NameLine() const { return showName_; }
    QTextEdit* Pane() const { return showContact_; }
    QTreeView* List() const { return ListSelect_; }
    QComboBox* CategoryFilter() const { return cboCategories_; }
    std::int32_t CurrentContactKey() const { return currentKey_; }
    bool IsNewRecord() const { return isNewRecord_; }

    // Handlers of the window's own controls.
    void cboCategories_Click();
    void cmdEditCat_Click();
    void ListSelect_DblClick();
    void ListSelect_MouseDown(const QPoint& position);
    void showContact_Click();
    void showContact_MouseDown(const QPoint& position);
    void showName_MouseDown(const QPoint& position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The status line: the listed contacts' count and the filter.
    void ShowContactCount();
    // The category filter filled again after the editor's category editor, keeping its entry.
    void RefillCategoryFilter();
    void BuildControls();
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void ReplaceCurrent(Contact next);
    // The contact of key as it is stored now, into contact. False when it is gone or does not
    // read: nothing of the contact shown before stays current then, and the user is told.
    bool LoadListedContact(std::int32_t key, Contact& contact);
    void SetButtonState(bool add, bool edit, bool remove);
    void ShowContactText();
    void ClearPane();
    void ShowPaneForList();
    bool SaveEdited(const ContactEditorResult& result);
    void SelectCategoryEntry(int id);
    // The selected row of the list; -1 when none is.
    int SelectedRow() const;
    void SelectRow(int row);
    void Guarded(const std::function<void()>& action);

    AddressWindowLinks links_;
    ContactPaneLabels labels_;
    bool unloaded_ = false;
    bool watchingClipboardKeys_ = false;

    // The current contact and what the last save left.
    Contact current_;
    std::int32_t currentKey_ = 0;
    int contactCategoryId_ = 0;
    QString contactCategoryIds_;
    QString savedFileAs_;
    QString savedContactInfoText_;
    bool isNewRecord_ = false;

    QLabel* Titel_ = nullptr;
    QComboBox* cboCategories_ = nullptr;
    QFrame* picEditCat_ = nullptr;
    QToolButton* cmdEditCat_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QPushButton* cmdEdit_ = nullptr;
    QTreeView* ListSelect_ = nullptr;
    ContactListModel* listRows_ = nullptr;
    QFrame* showContactFrame_ = nullptr;
    QLineEdit* showName_ = nullptr;
    QTextEdit* showContact_ = nullptr;
};

} // namespace kv
