#pragma once
// The confidential records window: the sixteen kinds as a grid of option buttons under five
// headings, the list of the chosen kind's records by title, and the record pane showing the
// selected record read-only with its password and PIN fields masked. "New Record", "Edit" and
// "Delete" work through the edit dialog frmEditConfidential laid over the pane; the records are
// read through the record cache (ConfidentialStore.h) and written by the record layer.
//
// Masked values leave the window only by the user's copy (Ctrl+C, Edit > Copy), through the
// clipboard guard; a masked box shown plain gives nothing to the X11 selection, and a right
// click on a masked box shows no menu.
//
// Every control's objectName is its name in the form texts; control arrays are name_index
// (cat_0 to cat_16, lblMainCategory_0 to _4, lblTxt_0 to _4, txtCtl_0 to _4).
#include "notes/records/ConfidentialRecord.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class TextSeal;

class frmClassified : public QWidget {
public:
    explicit frmClassified(QWidget* parent = nullptr);
    ~frmClassified() override;

    // --- Public operations, in the order of the window's method table.
    // Chooses a kind (1 to 16); 0, or a number outside, does nothing.
    void cat_Click(int index);
    // Reads the list of the chosen kind again and shows its first entry.
    void listSelect_Initialize();
    // Shows the record of a search hit: its kind chosen, then its entry (the first entry when
    // the list lacks it).
    void ShowSearchHit(int kind, std::int32_t key);

    // --- Commands of the window's buttons and keys.
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void ListSelect_Click();
    void chkPlainPW_Click();

    // The idle time-out covers the record's editor over the window: the record in hand goes into
    // the seal (SectionModule::CoverRecords).
    void CoverRecords(TextSeal& seal);

    // --- State, for the module and for tests.
    // The record shown in the pane: its id while its payload was read, nothing otherwise (no
    // record, a new one being made, or one that cannot be read).
    std::optional<std::int32_t> ShownRecord() const { return shownKey_; }
    // The box whose standard context menu is switched off now (the last one pressed).
    QWidget* HookedTextBox() const { return hookedBox_.data(); }
    // The selection of the first field's box, which the main window's Dial goes with.
    QString DialSelection() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void LayOutKind(int kind);
    // Places the pane's controls for the kind in the pane's present height.
    void PlacePane(int kind);
    // "Last modified" ends where the Delete button does and reaches left as far as its text
    // needs, up to the check box beside it; shown whole, or cut at its end with the whole text
    // as its tip where even that room is too small.
    void PlaceLastModified();
    void SetLastModifiedText(const QString& text);
    void Form_Resize();
    // Form_KeyDown; true when the key was taken.
    bool HandleKey(QKeyEvent* key);
    bool HandleBoxMouse(QWidget* box, QEvent* event);
    void EditClassifiedRecord(int mode);
    void ShowRecordInPane();
    void EmptyPane();
    void SelectKey(std::int32_t key);
    void UnhookTextBox();
    std::optional<std::int32_t> SelectedKey() const;
    // The pane's text boxes: the five fields and the notes.
    std::array<QWidget*, 6> PaneBoxes() const;
    // The field box i as a line box; nullptr for the multi-line second field.
    QLineEdit* LineBox(std::size_t i) const;

    ConfidentialRecord record_; // FieldValues: the record in hand
    std::optional<std::int32_t> shownKey_;
    QPointer<QWidget> hookedBox_;
    bool filling_ = false; // the list is filled by code: its selection handler waits

    std::array<QPushButton*, ConfidentialKindCount + 1> cat_{};
    std::array<QLabel*, ConfidentialGroupCount> lblMainCategory_{};
    QListWidget* ListSelect_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QFrame* padFrame_ = nullptr;
    QLabel* lblCategory_ = nullptr;
    QCheckBox* ctlPrivate_ = nullptr;
    std::array<QLabel*, ConfidentialFieldCount> lblTxt_{};
    // Read-only line boxes, but the second field's, which is multi-line (a QPlainTextEdit).
    std::array<QWidget*, ConfidentialFieldCount> txtCtl_{};
    QLabel* lblNotes_ = nullptr;
    QPlainTextEdit* txtNotes_ = nullptr;
    QLabel* lblLastModified_ = nullptr;
    QCheckBox* chkPlainPW_ = nullptr;
    QPushButton* cmdEdit_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
};

} // namespace kv
