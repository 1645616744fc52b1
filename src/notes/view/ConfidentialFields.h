#pragma once
// The five labelled fields of a confidential record as the record pane of the confidential
// window and the edit dialog show them: which are shown, what their labels say, which are
// masked, and where they stand. Both use these, so the dialog laid over the pane shows the same
// fields at the same places.
#include <QLineEdit>
#include <array>

class QLabel;
class QWidget;

namespace kv {

// The design geometry of the fields, in twips from the top of the pane: the first box is 360
// high, the second the kind's height factor times a single-line box (300), the third 315 and the
// others 300; from the third on the boxes stand 348 apart, top to top, and each label stands at
// its box's top.
struct ConfidentialFieldGeometry {
    std::array<int, 5> Tops{};
    std::array<int, 5> Heights{};
    int Bottom = 0;        // below the last box of the kind
    int NotesLabelTop = 0; // the notes' label, 180 below the last box
    int NotesTop = 0;      // the notes' box, under its label
};
inline constexpr int ConfidentialFieldTop = 900;
// Across: the labels' column and the boxes' column of a pane this wide.
inline constexpr int ConfidentialPaneWidth = 7620;
// The least width the pane gives up to on a small screen rather than run past its window.
inline constexpr int ConfidentialLeastPaneWidth = ConfidentialPaneWidth * 3 / 4;
inline constexpr int ConfidentialLabelLeft = 120;
inline constexpr int ConfidentialLabelWidth = 2160;
inline constexpr int ConfidentialBoxLeft = 2340;
inline constexpr int ConfidentialBoxWidth = ConfidentialPaneWidth - ConfidentialBoxLeft - 180;
inline constexpr int ConfidentialLineHeight = 300;
inline constexpr int ConfidentialFieldStep = 348;
ConfidentialFieldGeometry ConfidentialFieldLayout(int kind);
// The pane's height as designed (the notes box 1800 high), and the notes box's height in a pane
// of a height (90 left below it; never less than a line).
inline constexpr int ConfidentialDesignNotesHeight = 1800;
int ConfidentialDesignPaneHeight(int kind);
int ConfidentialNotesHeight(int kind, int paneHeight);

// The controls of the record pane, which the window's pane and the dialog share by place: the
// kind heading, the private box and two buttons at the top right (the window's Edit and
// Delete, the dialog's Esc and OK), the five labelled fields, and the notes.
struct ConfidentialPaneControls {
    QWidget* Heading = nullptr;
    QWidget* PrivateBox = nullptr;
    QWidget* LeftButton = nullptr;
    QWidget* RightButton = nullptr;
    std::array<QLabel*, 5> Labels{};
    std::array<QWidget*, 5> Boxes{};
    QWidget* NotesLabel = nullptr;
    QWidget* Notes = nullptr;
};
// Places the pane's controls for a kind in a pane of a height (twips); 0 is the design height.
// paneWidth: the pane's width in twips, at least ConfidentialPaneWidth (0: that width); the
// boxes, the notes and the buttons follow its right edge.
void PlaceConfidentialPane(const ConfidentialPaneControls& pane, int kind, int paneHeight = 0,
                           int paneWidth = 0);

// A field box masks its text with "?" while masked; a masked box gives nothing to copy, cut or
// drag.
void SetFieldMasked(QLineEdit* box, bool masked);

// Applies a kind to the labels and boxes of fields 1 to 5: the labels' texts, the fields beyond
// the kind's last label hidden, and the masking of the single-line boxes (a masked label's box
// masks unless showPlain). Boxes that are not line edits are only shown or hidden.
void ApplyConfidentialKind(const std::array<QLabel*, 5>& labels,
                           const std::array<QWidget*, 5>& boxes, int kind, bool showPlain);

// Gives the box a context menu of the main window's Cut, Copy and Paste, which go through the
// clipboard guard (a copy is marked secret and wiped after its time; without a guard nothing is
// copied), in place of the standard menu, whose copy would bypass the guard. While the box is
// masked its copy keys (Ctrl+C, Ctrl+X), which the box itself ignores, copy through the guard
// too: its selection, or its whole text when nothing is selected.
void GuardContextMenuCopy(QLineEdit* box);
// That menu, popped up for the box now.
void ShowFieldEditMenu(QLineEdit* box);
// Only the copy keys of a masked box, through the guard.
void GuardMaskedCopyKeys(QLineEdit* box);

// While the label names a masked field, a selection in the box, shown plain, is taken off the
// X11 selection again as soon as the box puts it there: a masked value reaches no clipboard
// but by the user's copy.
void KeepMaskedOffSelection(QLineEdit* box, QLabel* label);

} // namespace kv
