#pragma once
// The contact editor: the modal dialog in which one contact is entered or changed. It is filled
// from the contact handed to its constructor (or blank for a new one) and hands back the
// contact read from its controls, with the flags its caller stores by.
//
// Field controls are named "ctl" followed by the payload field's name. Every text box, drop-down
// and check box carries a changed mark that any change of its content sets; the fill clears the
// marks at its end, so a set mark means the user changed that control, and the changed test
// reads the marks of the "ctl" controls. RecordStored is the dialog's dirty flag: cleared when
// the dialog opens and when it comes back from the date picker or the category editor, set by
// character keys, the gender options and the changed test, cleared again by Esc when the user
// discards; it is written to DialogState when the dialog closes.
//
// The name forms of FileAs are rebuilt from the names when the focus leaves a name box, when Ctrl
// is pressed in the last-name box and by OK, each time only when the first or last name differs
// from the names they were last built from: Enter, Ctrl+Enter and a click on OK give one FileAs,
// and a FileAs the user chose or typed after the names were last changed is kept.
// OK (also Ctrl+Enter) needs a FileAs (rebuilt from the names when it is empty) and dates the
// payload can keep. Every way out but OK is the editor frame's (shell/guards/EditorFrame.h): it
// asks "Discard changes?" when something changed.
#include "contacts/records/ContactRecord.h"
#include "contacts/view/frmPopUpCalendar.h"
#include "shell/guards/EditorFrame.h"

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

struct ContactEditorInput {
    // The contact as it was loaded; nothing for a new contact.
    std::optional<Contact> Existing;
    // The address-book window's category filter: a new contact starts in that category (the
    // "All" entry -1 and "Edit categories" 9999 count as unfiled).
    int FilterCategory = -1;
    // The category editor was closed: the window refills its category filter.
    std::function<void()> CategoriesEdited;
    // The date picker's clock; Today when empty.
    frmPopUpCalendar::Clock PickerToday;
};

struct ContactEditorResult {
    bool Accepted = false;     // left with OK
    bool RecordStored = false; // the dirty flag when the dialog closed
    bool Changed = false;      // a field control reports a change
    bool BirthdayChanged = false;
    bool AnniversaryChanged = false;
    // The editor read back: the values it was filled with (none for a new contact), overwritten
    // by every field control; FileAs, CategoryIds and Key (0 for a new contact) as it shows them.
    Contact Edited;
};

// True while a contact editor exists.
bool ContactEditorLoaded();

class frmEditAddress : public EditorFrame {
public:
    explicit frmEditAddress(ContactEditorInput input, QWidget* parent = nullptr);
    ~frmEditAddress() override;

    // The contact and flags as the controls hold them now.
    ContactEditorResult Result() const;

    // The 21 communication values of the contact being edited (field ComStart + index).
    const std::array<QString, ComFieldCount>& ComValues() const { return ComValues_; }
    bool RecordStored() const { return recordStored_; }

    // The changed test: true, and RecordStored set, when a "ctl" control's mark is set.
    bool CheckControlsChanged();
    void BuildFileAsChoices();
    void ShowAddressBlock(int kind);

    void cmdOK_Click() override;
    // Esc, key and button: the changed test, then the frame's way out.
    void cmdEsc_Click();
    void cmdEditCat_Click();
    void cmdBirthday_Click();
    void cmdAnniversary_Click();
    void cboCategory_Click(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void EscapePressed() override { cmdEsc_Click(); }
    // A change mark, the dirty flag or a changed control.
    bool ValuesChanged() const override;
    void AddStoredTexts(StorableTextCheck& check) override;
    QString DiscardedText() const override;
    QString CoveredText() const override;
    void Closing(bool accepted) override;
    void TakeHeldTexts(TextSeal& seal) override;

private:
    void BuildControls();
    QGroupBox* BuildNameFrame();
    QGroupBox* BuildAddressFrame();
    QGroupBox* BuildComFrame();
    QGroupBox* BuildPersonalFrame();
    QGroupBox* BuildUserFrame();
    QGroupBox* BuildNotesFrame();
    QWidget* BuildCategoryArea();
    void SetTabOrder();
    void TrackChanges();
    void Form_Load();
    void Form_Activate();

    void ClearEditForm();
    void LoadNew(int filterCategory);
    void LoadExisting(const Contact& contact);
    void SetComLabels(const QVariant& order);
    void ClearChangeMarks();
    bool HasChangeMark(const QObject* control) const;
    void FillCategoryCombo();
    QString CategoryNames(const QString& ids) const;
    void RemoveFileAsItem(int itemData);
    // The first or last name differs from the names the forms were last built from.
    bool NamesChangedSinceBuilt() const;
    bool ValidateDateBox(QLineEdit* box, bool leaving);
    bool HandleKey(QObject* watched, QKeyEvent* key);
    void ctlCom_Change(int slot);
    void ctlComLabel_Click(int slot);
    bool AnyChangeMark() const;

    ContactEditorInput input_;
    bool recordStored_ = false;
    bool validating_ = false;
    std::array<QString, ComFieldCount> ComValues_;
    std::map<int, QLineEdit*> fieldBoxes_; // field number -> its "ctl" text box
    // The names the FileAs forms were last built from (those loaded, before any build): texts of
    // the record, sealed with the controls' while covered and overwritten at the end.
    QString builtFirst_;
    QString builtLast_;

    QLineEdit* ctlFirstName_ = nullptr;
    QLineEdit* ctlLastName_ = nullptr;
    QLineEdit* ctlCompanyName_ = nullptr;
    QLineEdit* ctlHomeAddressCity_ = nullptr;
    QComboBox* ctlFileAs_ = nullptr;
    std::array<QRadioButton*, 3> ctlAddress_{};
    std::array<std::array<QLineEdit*, 5>, 3> addressBoxes_{}; // Home, Business, Other
    std::array<QComboBox*, ComSlotCount> ctlComLabel_{};
    std::array<QLineEdit*, ComSlotCount> ctlCom_{};
    QComboBox* ctlComDisplay_ = nullptr;
    QLineEdit* ctlBirthday_ = nullptr;
    QLineEdit* ctlAnniversary_ = nullptr;
    QToolButton* cmdBirthday_ = nullptr;
    QToolButton* cmdAnniversary_ = nullptr;
    QCheckBox* chkAdd2CalendarB_ = nullptr;
    QCheckBox* chkAdd2CalendarA_ = nullptr;
    std::array<QRadioButton*, 2> ctlGender_{};
    std::array<QLabel*, UserFieldCount> lblUserDef_{};
    QPlainTextEdit* ctlNotes_ = nullptr;
    QPlainTextEdit* txtCategories_ = nullptr;
    QComboBox* cboCategory_ = nullptr;
    QPushButton* cmdEditCat_ = nullptr;
    QCheckBox* ctlPrivate_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdEsc_ = nullptr;
    QLineEdit* ctlOwner_ = nullptr;
    QLineEdit* ctlComSort_ = nullptr;
    QLineEdit* ctlID_ = nullptr;
    QLineEdit* ctlCategories_ = nullptr;
};

} // namespace kv
