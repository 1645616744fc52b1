/*
 * Builds and runs the edit form for one confidential record: a fixed-size pane laid out for the
 * record's kind and filled from the caller's input. Building the controls also connects their
 * change signals, so the constructor fills them afterwards with those signals blocked. The second
 * field has two boxes in the same place, a line box and a multi-line one, and the kind decides
 * which is shown and read back. OK checks the texts before it accepts, and the caller then
 * collects the outcome through DialogResult, which reads the controls directly.
 */
#include "notes/view/frmEditConfidential.h"

#include "notes/view/ConfidentialFields.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/Controls.h"
#include "shell/controls/TextLimit.h"
#include "shell/services/Twips.h"
#include "storage/PayloadCodec.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace kv {
namespace {

// Shown by cmdOK_Click when the first field is empty, followed by a colon and that field's label.
constexpr int kMissingMessage = 362;

} // namespace

frmEditConfidential::frmEditConfidential(const Input& input, QWidget* parent)
    : NoteEditDialog("frmEditConfidential", parent), key_(input.Key)
{
    // Has to come first, since everything below works on the controls it creates.
    BuildControls(input.Kind, input.PaneHeight, input.PaneWidth);

    // The pane's state: captions, masking, texts. No change handler runs for it.
    std::array<QWidget*, 5> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = txtCtl_[i];
    ApplyConfidentialKind(lblTxt_, boxes, input.Kind, input.ShowPlain);
    lblCategory_->setText(ConfidentialKindHeading(input.Kind));
    lblNotes_->setText(GetMessageText(ConfidentialNotesMessage(input.Kind)));
    // Decides which second box is used: a height factor of 1 gives the line box, a factor of 2 or
    // more gives tmpTxt_. DialogResult and cmdOK_Click follow the same flag.
    secondSingleLine_ = ConfidentialHeightFactor(input.Kind) < 2;
    txtCtl_[1]->setVisible(secondSingleLine_);
    tmpTxt_->setVisible(!secondSingleLine_);

    // The blockers last until the constructor returns. Without them, filling the boxes would reach
    // MarkChanged, and an untouched record would count as edited.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QLineEdit* box : txtCtl_)
        quiet.push_back(std::make_unique<QSignalBlocker>(box));
    quiet.push_back(std::make_unique<QSignalBlocker>(tmpTxt_));
    quiet.push_back(std::make_unique<QSignalBlocker>(txtNotes_));
    quiet.push_back(std::make_unique<QSignalBlocker>(ctlPrivate_));
    for (std::size_t i = 0; i < txtCtl_.size(); ++i)
        txtCtl_[i]->setText(input.Values.Fields[i]);
    // Both second boxes receive the same text, whichever of them is visible.
    tmpTxt_->setPlainText(input.Values.Fields[1]);
    txtNotes_->setPlainText(input.Values.Notes);
    txtNotes_->setProperty(ControlTagProperty, QString::number(input.Key));
    ctlPrivate_->setChecked(input.Values.Private);
}

void frmEditConfidential::BuildControls(int kind, int paneHeight, int paneWidth)
{
    padFrame_ = new QFrame(this);
    padFrame_->setObjectName(QStringLiteral("padFrame"));
    padFrame_->setFrameShape(QFrame::StyledPanel);
    lblCategory_ = new QLabel(padFrame_);
    lblCategory_->setObjectName(QStringLiteral("lblCategory"));
    QFont heading = lblCategory_->font();
    heading.setBold(true);
    lblCategory_->setFont(heading);
    ctlPrivate_ = new QCheckBox(padFrame_);
    ctlPrivate_->setObjectName(QStringLiteral("ctlPrivate"));
    for (std::size_t i = 0; i < txtCtl_.size(); ++i) {
        lblTxt_[i] = new QLabel(padFrame_);
        lblTxt_[i]->setObjectName(QStringLiteral("lblTxt_%1").arg(i));
        txtCtl_[i] = new QLineEdit(padFrame_);
        txtCtl_[i]->setObjectName(QStringLiteral("txtCtl_%1").arg(i));
        // Only the line boxes are limited here; cmdOK_Click checks the multi-line ones by their
        // size instead.
        LimitText(txtCtl_[i], MaxTextLength);
        GuardContextMenuCopy(txtCtl_[i]);
        KeepMaskedOffSelection(txtCtl_[i], lblTxt_[i]);
    }
    QFont bold = txtCtl_[0]->font();
    bold.setBold(true);
    txtCtl_[0]->setFont(bold);
    tmpTxt_ = new QPlainTextEdit(padFrame_);
    tmpTxt_->setObjectName(QStringLiteral("tmpTxt"));
    // Tab moves on to the next control instead of being typed into the text.
    tmpTxt_->setTabChangesFocus(true);
    lblNotes_ = new QLabel(padFrame_);
    lblNotes_->setObjectName(QStringLiteral("lblNotes"));
    txtNotes_ = new QPlainTextEdit(padFrame_);
    txtNotes_->setObjectName(QStringLiteral("txtNotes"));
    txtNotes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNotes_->setTabChangesFocus(true);
    QPushButton* cmdEsc = NewButton(padFrame_, "cmdEsc");
    QPushButton* cmdOK = NewButton(padFrame_, "cmdOK");

    FinishLoad();
    ConfidentialPaneControls pane;
    pane.Heading = lblCategory_;
    pane.PrivateBox = ctlPrivate_;
    pane.LeftButton = cmdEsc;
    pane.RightButton = cmdOK;
    pane.Labels = lblTxt_;
    for (std::size_t i = 0; i < txtCtl_.size(); ++i)
        pane.Boxes[i] = txtCtl_[i];
    pane.NotesLabel = lblNotes_;
    pane.Notes = txtNotes_;
    // The larger value wins, so a pane lower or narrower than the design size still leaves room
    // for the kind's whole layout.
    const int height = std::max(paneHeight, ConfidentialDesignPaneHeight(kind));
    const int width = std::max(paneWidth, ConfidentialPaneWidth);
    PlaceConfidentialPane(pane, kind, height, width);
    // Must follow the placing above, which gives the line box the geometry copied here.
    tmpTxt_->setGeometry(txtCtl_[1]->geometry());
    // The fields in their order on screen, the buttons after them: the tall second box stands
    // where the second field does, so that Tab leaves it for the third field (hidden boxes are
    // passed over).
    SetTabOrder({ctlPrivate_, txtCtl_[0], txtCtl_[1], tmpTxt_, txtCtl_[2], txtCtl_[3], txtCtl_[4],
                 txtNotes_, cmdEsc, cmdOK});
    PlaceTwips(padFrame_, 0, 0, width, height);
    // Taken from the frame once it is placed, so that the dialog encloses it exactly.
    setFixedSize(padFrame_->size());

    const auto changed = [this] { MarkChanged(); };
    for (QLineEdit* box : txtCtl_)
        connect(box, &QLineEdit::textChanged, this, changed);
    // A change of the substitute box counts at once, so that Esc asks about it too.
    connect(tmpTxt_, &QPlainTextEdit::textChanged, this, changed);
    connect(txtNotes_, &QPlainTextEdit::textChanged, this, changed);
    connect(ctlPrivate_, &QCheckBox::toggled, this, changed);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdEsc, &QPushButton::clicked, this, [this] { cmdEsc_Click(); });
}

void frmEditConfidential::showEvent(QShowEvent* event)
{
    NoteEditDialog::showEvent(event);
    // Typing starts in the first field, although the check box comes before it in the tab order.
    txtCtl_[0]->setFocus();
}

frmEditConfidential::Result frmEditConfidential::DialogResult() const
{
    Result result;
    result.Accepted = Accepted();
    result.Changed = Changed();
    result.Key = key_;
    // For a multi-line kind, the second value read here is replaced below by the text of tmpTxt_.
    for (std::size_t i = 0; i < txtCtl_.size(); ++i)
        result.Values.Fields[i] = txtCtl_[i]->text();
    if (!secondSingleLine_)
        result.Values.Fields[1] = tmpTxt_->toPlainText();
    result.Values.Notes = txtNotes_->toPlainText();
    result.Values.Private = ctlPrivate_->isChecked();
    return result;
}

QString frmEditConfidential::DiscardedText() const
{
    return txtCtl_[0]->text();
}

QString frmEditConfidential::CoveredText() const
{
    // A fixed phrase that carries none of the record's values.
    return QStringLiteral("a changed confidential record");
}

// Each failed check returns before Accept, leaving the dialog open with its texts in place.
void frmEditConfidential::cmdOK_Click()
{
    if (!secondSingleLine_) {
        if (!TextFitsPayload(tmpTxt_, tmpTxt_->toPlainText()))
            return;
        txtCtl_[1]->setText(tmpTxt_->toPlainText());
    }
    // An empty first field is refused only once something was changed; an untouched record passes
    // this check even without one.
    if (txtCtl_[0]->text().isEmpty() && IsChanged()) {
        ShowOkMessage(GetMessageText(kMissingMessage) + QStringLiteral(": ") + lblTxt_[0]->text());
        txtCtl_[0]->setFocus();
        return;
    }
    if (!TextFitsPayload(txtNotes_, txtNotes_->toPlainText()))
        return;
    if (!ConfirmStoredTexts())
        return;
    if (!secondSingleLine_)
        txtCtl_[1]->setText(tmpTxt_->toPlainText());
    Accept();
}

} // namespace kv
