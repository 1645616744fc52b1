/*
 * Computes where the fields of a confidential record stand, places a pane's controls there, and
 * steers copies from the boxes through the clipboard guard. The layout depends on the kind alone,
 * and the pane and notes heights are derived from it, so callers that pass the same kind get
 * matching positions. ApplyConfidentialKind sets the echo mode of the boxes; the menu and the key
 * filter read that mode when they are used, so they follow later changes of masking.
 * GuardContextMenuCopy installs the key filter as well, so a box needs only one of the two guard
 * calls.
 */
#include "notes/view/ConfidentialFields.h"

#include "notes/records/ConfidentialKinds.h"
#include "notes/view/NoteEditDialog.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/services/UiHooks.h"
#include "texts/FormTexts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <algorithm>

namespace kv {
namespace {

constexpr int kFirstFieldHeight = 360;
constexpr int kThirdFieldHeight = 315;
constexpr int kFieldGap = ConfidentialFieldStep - ConfidentialLineHeight;
constexpr int kNotesMargin = 90;
constexpr int kButtonWidth = 1200;

} // namespace

// Each top builds on the one before, so a taller second box pushes down everything below it. With
// a height factor of 1 and the gap of 48, the tops are 900, 1308, 1656, 2004 and 2352.
ConfidentialFieldGeometry ConfidentialFieldLayout(int kind)
{
    ConfidentialFieldGeometry g;
    g.Tops[0] = ConfidentialFieldTop;
    g.Heights[0] = kFirstFieldHeight;
    g.Tops[1] = g.Tops[0] + kFirstFieldHeight + kFieldGap;
    g.Heights[1] = ConfidentialLineHeight * ConfidentialHeightFactor(kind);
    for (int i = 2; i < 5; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // The step is fixed from top to top, so the third box, 315 high, leaves 33 below it where
        // a box of 300 leaves 48.
        g.Tops[index] = g.Tops[1] + g.Heights[1] + kFieldGap + (i - 2) * ConfidentialFieldStep;
        g.Heights[index] = i == 2 ? kThirdFieldHeight : ConfidentialLineHeight;
    }
    // A kind with fewer than four labels still keeps the room of four, so its notes do not move
    // up. With a factor of 1 and four labels, Bottom is 2304, NotesLabelTop 2484 and NotesTop
    // 2769. ConfidentialKindLabels must give at most five labels, since the last one indexes
    // arrays of five.
    const int count = std::max<int>(4, static_cast<int>(ConfidentialKindLabels(kind).size()));
    const auto last = static_cast<std::size_t>(count - 1);
    g.Bottom = g.Tops[last] + g.Heights[last];
    g.NotesLabelTop = g.Bottom + 180;
    g.NotesTop = g.NotesLabelTop + 285;
    return g;
}

// With a height factor of 1 and up to four labels this is 2769 + 1800 + 90 = 4659.
int ConfidentialDesignPaneHeight(int kind)
{
    return ConfidentialFieldLayout(kind).NotesTop + ConfidentialDesignNotesHeight + kNotesMargin;
}

// Reverses ConfidentialDesignPaneHeight: the design height gives back 1800, and a pane too low for
// the notes still gets 300.
int ConfidentialNotesHeight(int kind, int paneHeight)
{
    return std::max(ConfidentialLineHeight,
                    paneHeight - ConfidentialFieldLayout(kind).NotesTop - kNotesMargin);
}

void PlaceConfidentialPane(const ConfidentialPaneControls& pane, int kind, int paneHeight,
                           int paneWidth)
{
    const ConfidentialFieldGeometry g = ConfidentialFieldLayout(kind);
    // The design height must be filled in before ConfidentialNotesHeight uses it below, or the
    // notes would shrink to one line.
    if (paneHeight <= 0)
        paneHeight = ConfidentialDesignPaneHeight(kind);
    const int width = std::max(paneWidth, ConfidentialLeastPaneWidth);
    // The boxes take up the whole difference in width, so their right margin stays 180: a pane of
    // 7620 gives 5100, one of 5715 gives 3195.
    const int boxWidth = ConfidentialBoxWidth + width - ConfidentialPaneWidth;
    PlaceTwips(pane.Heading, ConfidentialLabelLeft, 150, 4800, 300);
    // The buttons are placed from the right edge with 60 between them: in a pane of 7620 they span
    // 5040 to 6240 and 6300 to 7500.
    PlaceTwips(pane.LeftButton, width - 2 * kButtonWidth - 180, 90, kButtonWidth, 360);
    PlaceTwips(pane.RightButton, width - kButtonWidth - 120, 90, kButtonWidth, 360);
    PlaceTwips(pane.PrivateBox, ConfidentialLabelLeft, 510, 1200, 300);
    for (std::size_t i = 0; i < pane.Boxes.size(); ++i) {
        PlaceTwips(pane.Labels[i], ConfidentialLabelLeft, g.Tops[i] + 30, ConfidentialLabelWidth,
                   255);
        PlaceTwips(pane.Boxes[i], ConfidentialBoxLeft, g.Tops[i], boxWidth, g.Heights[i]);
    }
    PlaceTwips(pane.NotesLabel, ConfidentialLabelLeft, g.NotesLabelTop, ConfidentialLabelWidth,
               255);
    PlaceTwips(pane.Notes, ConfidentialLabelLeft, g.NotesTop, width - 2 * ConfidentialLabelLeft,
               ConfidentialNotesHeight(kind, paneHeight));
}

void SetFieldMasked(QLineEdit* box, bool masked)
{
    // The box's password character is "?" (code 63).
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 63; }"));
    box->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void ApplyConfidentialKind(const std::array<QLabel*, 5>& labels,
                           const std::array<QWidget*, 5>& boxes, int kind, bool showPlain)
{
    const QStringList texts = ConfidentialKindLabels(kind);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool shown = static_cast<qsizetype>(i) < texts.size();
        const QString text = shown ? texts[static_cast<qsizetype>(i)] : QString();
        if (shown)
            labels[i]->setText(text);
        labels[i]->setVisible(shown);
        boxes[i]->setVisible(shown);
        // The mask is set anew on each call, so a line edit reused for another kind does not keep
        // the old one. A field beyond the kind's labels is hidden and set to normal echo.
        if (auto* line = qobject_cast<QLineEdit*>(boxes[i]))
            SetFieldMasked(line, shown && IsMaskedLabel(text) && !showPlain);
    }
}

void ShowFieldEditMenu(QLineEdit* box)
{
    // The main window's Edit commands, which copy through the guard.
    QMenu menu(box);
    const auto add = [&](const char* name, auto command, bool enabled) {
        // The entry's own name serves as its caption when the form texts have none.
        QAction* action = menu.addAction(FormCaption("frmMDI", name).value_or(QLatin1String(name)));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        // The guard is looked up when the entry is chosen, not when the menu is built, and the
        // command is skipped if the guard or the box is gone by then.
        QObject::connect(action, &QAction::triggered, box, [box = QPointer(box), command] {
            if (ClipboardGuard* guard = ClipboardGuard::Instance(); guard && box)
                (guard->*command)(box);
        });
    };
    // A masked box copies its whole text when nothing of it is selected.
    const bool masked = box->echoMode() != QLineEdit::Normal;
    const bool canCopy = box->hasSelectedText() || (masked && !box->text().isEmpty());
    // Cut needs a selection even in a masked box, where Copy can do without one.
    add("mnuEditCut", &ClipboardGuard::mnuEditCut_Click,
        box->hasSelectedText() && !box->isReadOnly());
    add("mnuEditCopy", &ClipboardGuard::mnuEditCopy_Click, canCopy);
    add("mnuEditPaste", &ClipboardGuard::mnuEditPaste_Click, !box->isReadOnly());
    // The menu lives on this function's stack, so the hook must be finished with it when it
    // returns. Without a hook no menu appears.
    if (UiHooks().PopupMenu)
        UiHooks().PopupMenu(&menu);
}

namespace {

// A masked box's own copy keys do nothing; they copy through the guard instead.
class MaskedCopyKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (!box || box->echoMode() == QLineEdit::Normal ||
            (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool cut = key->matches(QKeySequence::Cut);
        if (!cut && !key->matches(QKeySequence::Copy))
            return false;
        // Accepting ShortcutOverride makes Qt deliver the keys to the box as a KeyPress instead of
        // firing a shortcut bound to them. The copy is made only on that KeyPress, so one press
        // does not copy twice.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            if (ClipboardGuard* guard = ClipboardGuard::Instance())
                guard->CopySelectionOf(box, cut);
        }
        return true;
    }
};

} // namespace

void GuardContextMenuCopy(QLineEdit* box)
{
    // With this policy Qt emits the signal below instead of opening the line edit's standard menu.
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, box,
                     [box](const QPoint&) { ShowFieldEditMenu(box); });
    GuardMaskedCopyKeys(box);
}

void GuardMaskedCopyKeys(QLineEdit* box)
{
    // The box is the filter's parent, so the filter lives exactly as long as it is needed.
    box->installEventFilter(new MaskedCopyKeys(box));
}

void KeepMaskedOffSelection(QLineEdit* box, QLabel* label)
{
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, box,
                     [box, label = QPointer<QLabel>(label)](QClipboard::Mode mode) {
                         QClipboard* clipboard = QGuiApplication::clipboard();
                         // The label is read at each change, so the check follows a change of
                         // kind. Owning the selection and matching its text to the box's keeps a
                         // selection made elsewhere from being cleared. The clear itself signals
                         // another change, which stops here because the selection is then empty
                         // and no longer matches.
                         if (mode != QClipboard::Selection || !label ||
                             !IsMaskedLabel(label->text()) || !box->hasSelectedText() ||
                             !clipboard->ownsSelection() ||
                             clipboard->text(QClipboard::Selection) != box->selectedText())
                             return;
                         clipboard->clear(QClipboard::Selection);
                     });
}

} // namespace kv
