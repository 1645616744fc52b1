/*
 * Gives the note edit dialogs their common behaviour on top of EditorFrame. A derived dialog
 * creates its controls, names its category box with UseCategories before the first FillCategories,
 * connects its buttons and calls FinishLoad. On closing, the outcome goes to the opener through
 * DialogState. The free functions build, place and check single controls.
 */
#include "notes/view/NoteEditDialog.h"

#include "notes/records/NoteRows.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListHelpers.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "storage/PayloadCodec.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>

namespace kv {

NoteEditDialog::NoteEditDialog(const char* formName, QWidget* parent) : EditorFrame(parent)
{
    setObjectName(QLatin1String(formName));
}

void NoteEditDialog::FinishLoad()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    guard_ = ProtectedEntry::Attach(this);
}

void NoteEditDialog::UseCategories(QComboBox* box, int section, std::function<void()> edited)
{
    categoryBox_ = box;
    categorySection_ = section;
    categoriesEdited_ = std::move(edited);
}

void NoteEditDialog::FillCategories(int selectId)
{
    // UseCategories must have run: the box is null until then and is used here without a check.
    const QSignalBlocker quiet(categoryBox_);
    categoryBox_->clear();
    LoadCategoryCombo(categoryBox_, categorySection_, false, true, false);
    categoryBox_->setCurrentIndex(ListIndexFromItemData(categoryBox_, selectId));
}

void NoteEditDialog::ConnectButtons(QPushButton* ok, QPushButton* esc, QPushButton* editCategories)
{
    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(esc, &QPushButton::clicked, this, [this] { cmdEsc_Click(); });
    if (editCategories)
        connect(editCategories, &QPushButton::clicked, this, [this] { cmdEditCat_Click(); });
}

void NoteEditDialog::cmdEditCat_Click()
{
    if (!categoryBox_)
        return;
    DialogState().CategorySection = categorySection_;
    {
        // Declared before the editor, so it is destroyed after it and spans the editor's whole
        // life.
        ProtectedEntry::NestedEditorScope nested(KeyboardGuard());
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    FillCategories(DialogState().NewCategoryId);
    // The quiet fill marks nothing itself, so the change is recorded here, even when the same
    // category is chosen again.
    MarkChanged();
    if (categoriesEdited_)
        categoriesEdited_();
}

void NoteEditDialog::Closing(bool)
{
    // Changed() asks the frame itself whether OK was pressed, so the parameter is not needed;
    // edits left with Esc give false.
    DialogState().RecordStored = Changed();
    Closed();
}

QLabel* NewNoteLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* NewNoteButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Qt makes buttons in a dialog auto-default, and Enter in a field could then press one.
    button->setAutoDefault(false);
    return button;
}

void PlaceTwips(QWidget* control, int left, int top, int width, int height, bool growLeft)
{
    int x = TwipsToPixelsX(left, control);
    const int design = TwipsToPixelsX(width, control);
    int pixels = design;
    if (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control) ||
        qobject_cast<QRadioButton*>(control))
        pixels = std::max(pixels, control->sizeHint().width());
    // With a design width of 100 pixels at x 200 and a text needing 130, x becomes 170 and the
    // right edge stays at 300. At x 20 the result stops at 0, and the control ends at 130 instead
    // of 120. The width is taken from the font set at the time of the call.
    if (growLeft)
        x = std::max(0, x - (pixels - design));
    control->setGeometry(x, TwipsToPixelsY(top, control), pixels, TwipsToPixelsY(height, control));
}

void ShowNoteMessage(int message, QWidget* focus)
{
    ShowOkMessage(GetMessageText(message));
    if (focus)
        focus->setFocus();
}

bool TextFitsPayload(QWidget* box, const QString& text)
{
    // A text of exactly MaxTextLength passes. QString counts UTF-16 units, so a character outside
    // the basic plane counts as two.
    if (text.size() <= MaxTextLength)
        return true;
    ShowNoteMessage(UpdateImpossibleMessage, box);
    return false;
}

} // namespace kv
