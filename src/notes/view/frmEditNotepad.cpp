/*
 * Builds a memo's edit controls, fills them and hands back their contents. The constructor wires
 * the change handlers before the fill, so it holds back the signals of the subject, text and
 * private box; otherwise opening a memo would already count as a change. OK goes through
 * cmdOK_Click, which leaves the dialog open while the text is refused. DialogResult reads the live
 * controls, so the caller must ask for it while the dialog object still exists.
 */
#include "notes/view/frmEditNotepad.h"

#include "shell/controls/CategoryCombo.h"
#include "shell/controls/TextLimit.h"
#include "shell/services/DialogState.h"
#include "shell/services/Twips.h"
#include "storage/PayloadCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace kv {

frmEditNotepad::frmEditNotepad(const MemoEntry& memo, Links links, QWidget* parent)
    : NoteEditDialog("frmEditNotepad", parent), links_(std::move(links))
{
    BuildControls();
    // The callback has to come from links_, because the parameter was moved from in the
    // initializer list. ctlCategory_ is null until BuildControls has run, which fixes the order of
    // these two calls.
    UseCategories(ctlCategory_, MemoSectionCode, links_.CategoriesEdited);

    // The dialog's own fill: no change handler runs for it.
    const QSignalBlocker quietSubject(ctlSubject_);
    const QSignalBlocker quietNote(ctlNote_);
    const QSignalBlocker quietPrivate(ctlPrivate_);
    FillCategories(memo.Category);
    ctlSubject_->setText(memo.Subject);
    ctlNote_->setPlainText(memo.Memo);
    ctlPrivate_->setChecked(memo.Private);
}

void frmEditNotepad::BuildControls()
{
    QLabel* subjectLabel = NewNoteLabel(this, "lblTxt_0");
    ctlSubject_ = new QLineEdit(this);
    ctlSubject_->setObjectName(QStringLiteral("ctlSubject"));
    // The subject's length is limited here, while typing; cmdOK_Click measures only the note.
    LimitText(ctlSubject_, MaxTextLength);
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    ctlSubject_->setFont(bold);
    QLabel* notesLabel = NewNoteLabel(this, "lblNotes");
    ctlNote_ = new QPlainTextEdit(this);
    ctlNote_->setObjectName(QStringLiteral("ctlNote"));
    ctlNote_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the box instead of typing a tab character, so the keyboard can reach the controls
    // after it.
    ctlNote_->setTabChangesFocus(true);
    ctlPrivate_ = new QCheckBox(this);
    ctlPrivate_->setObjectName(QStringLiteral("ctlPrivate"));
    QLabel* categoryLabel = NewNoteLabel(this, "lblTxt_1");
    ctlCategory_ = new QComboBox(this);
    ctlCategory_->setObjectName(QStringLiteral("ctlCategory"));
    auto* picture6 = new QFrame(this);
    picture6->setObjectName(QStringLiteral("Picture6"));
    QPushButton* cmdEditCat = NewNoteButton(picture6, "cmdEditCat", QStringLiteral("..."));
    QPushButton* cmdEsc = NewNoteButton(this, "cmdEsc");
    QPushButton* cmdOK = NewNoteButton(this, "cmdOK");

    FinishLoad();
    PlaceTwips(subjectLabel, 150, 270, 540, 195);
    PlaceTwips(ctlSubject_, 1230, 225, 6180, 345);
    PlaceTwips(notesLabel, 150, 660, 405, 195);
    PlaceTwips(ctlNote_, 1230, 660, 6180, 4065);
    PlaceTwips(ctlPrivate_, 1230, 4950, 1770, 345);
    PlaceTwips(categoryLabel, 3870, 4980, 630, 195, true);
    PlaceTwips(ctlCategory_, 4665, 4950, 2295, 315);
    PlaceTwips(picture6, 7095, 4950, 315, 315);
    // The button is a child of picture6, so 0, 0 is the corner of that frame and not of the
    // dialog.
    PlaceTwips(cmdEditCat, 0, 0, 315, 315);
    PlaceTwips(cmdEsc, 285, 5535, 1200, 360);
    PlaceTwips(cmdOK, 6210, 5535, 1200, 360);
    // The controls share a right edge at 7410 twips (1230 + 6180 for the text boxes, 6210 + 1200
    // for OK), which leaves 300 of the 7710 as margin.
    setFixedSize(TwipsToPixelsX(7710, this), TwipsToPixelsY(6090, this));

    connect(ctlSubject_, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    connect(ctlNote_, &QPlainTextEdit::textChanged, this, [this] { MarkChanged(); });
    connect(ctlPrivate_, &QCheckBox::toggled, this, [this] { MarkChanged(); });
    connect(ctlCategory_, &QComboBox::currentIndexChanged, this, [this] { MarkChanged(); });
    ConnectButtons(cmdOK, cmdEsc, cmdEditCat);
}

void frmEditNotepad::showEvent(QShowEvent* event)
{
    NoteEditDialog::showEvent(event);
    ctlNote_->setFocus();
}

// Accepted and Changed are separate answers: OK on an untouched memo gives true and false. The
// memo window stores a new memo on Accepted but an edited one only on Changed.
frmEditNotepad::Result frmEditNotepad::DialogResult() const
{
    Result result;
    result.Accepted = Accepted();
    result.Changed = Changed();
    result.Values.Subject = ctlSubject_->text();
    result.Values.Memo = ctlNote_->toPlainText();
    result.Values.Private = ctlPrivate_->isChecked();
    result.Values.Category = GetSelectedCategoryId(ctlCategory_);
    return result;
}

void frmEditNotepad::cmdOK_Click()
{
    // A refused text returns before Accept, so the dialog stays open with everything typed still
    // in it.
    if (!TextFitsPayload(ctlNote_, ctlNote_->toPlainText()))
        return;
    Accept();
}

QString frmEditNotepad::DiscardedText() const
{
    return ctlSubject_->text();
}

QString frmEditNotepad::CoveredText() const
{
    // A fixed phrase, so nothing of the memo's own text is given out here.
    return QStringLiteral("a changed memo");
}

void frmEditNotepad::Closed()
{
    // DialogCancelled is shared with other dialogs, so it is cleared only after OK; any other way
    // out leaves it as it stands.
    if (Accepted())
        DialogState().DialogCancelled = false;
}

} // namespace kv
