#pragma once
// The confidential record dialog: one record of a kind, edited under protected entry and laid
// out like the record pane of the confidential window (ConfidentialFields.h), so that placed
// over the pane it looks like the pane made editable. The window creates it with the kind, the
// record's values and key and the state of its "Show Plain Password" box, places it, shows it
// modally and, when the result is Changed, stores the record; the dialog stores nothing.
//
// Masked fields (labels with "Password" or "PIN") are password boxes showing "?" unless the
// window shows plain passwords; their text leaves the dialog only by the user's copy, through
// the clipboard guard. For kinds whose second field is taller than a line (5, 9 and 15) it is
// edited in the multi-line box tmpTxt. OK with a change and an empty first field is refused with
// "Missing: " and the first field's label. Tab moves on to the next field shown (from the first
// to tmpTxt when that is shown, from the last to the notes); Enter in a field box is OK, as in
// every editor.
#include "notes/records/ConfidentialRecord.h"
#include "notes/view/NoteEditDialog.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

class frmEditConfidential : public NoteEditDialog {
public:
    struct Input {
        int Kind = 0;
        ConfidentialEntry Values;
        std::int32_t Key = -1;  // the record's id, -1 for a new record; kept as txtNotes' Tag
        bool ShowPlain = false; // the window's "Show Plain Password" is ticked
        int PaneHeight = 0;     // the window's record pane, in twips: the dialog covers it
        int PaneWidth = 0;      // likewise; 0 the pane's designed width
    };
    struct Result {
        bool Accepted = false; // left with OK
        bool Changed = false;  // RecordStored: only then is the record stored
        std::int32_t Key = -1; // the record the dialog was opened for
        ConfidentialEntry Values;
    };

    explicit frmEditConfidential(const Input& input, QWidget* parent = nullptr);

    Result DialogResult() const;
    // True when the second field is edited in its own single-line box, false when tmpTxt
    // replaces it.
    bool SecondFieldSingleLine() const { return secondSingleLine_; }

    void cmdOK_Click() override;
    QString DiscardedText() const override;
    QString CoveredText() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls(int kind, int paneHeight, int paneWidth);

    std::int32_t key_ = -1;
    bool secondSingleLine_ = true;
    QFrame* padFrame_ = nullptr;
    QLabel* lblCategory_ = nullptr;
    QCheckBox* ctlPrivate_ = nullptr;
    std::array<QLabel*, 5> lblTxt_{};
    std::array<QLineEdit*, 5> txtCtl_{};
    QPlainTextEdit* tmpTxt_ = nullptr;
    QLabel* lblNotes_ = nullptr;
    QPlainTextEdit* txtNotes_ = nullptr;
};

} // namespace kv
