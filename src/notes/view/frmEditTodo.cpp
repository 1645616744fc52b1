/*
 * Edits a task and keeps its two date pickers consistent while the user works. The constructor
 * builds and wires the controls, then fills them from the task; from then on user edits end in
 * MarkChanged, the dates by way of their own change handlers. A picker's width doubles as state:
 * ctlDateDue_Change reads a collapsed width as a tick made just now. OK takes over half-typed
 * dates first, then checks description and note, and only then accepts. DialogResult reads the
 * controls, so it needs the dialog object alive.
 */
#include "notes/view/frmEditTodo.h"

#include "notes/view/CheckedDateEdit.h"
#include "platform/DateTime.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/Controls.h"
#include "shell/controls/TextLimit.h"
#include "shell/services/DialogState.h"
#include "shell/services/Twips.h"
#include "storage/BaseDates.h"
#include "storage/PayloadCodec.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace kv {
namespace {

// Numbers of entries in the message table. The date-in-the-past text is fetched with
// GetMessageText and shown by the shell; the other three go through ShowNoteMessage.
constexpr int kDescriptionMissingMessage = 297;
constexpr int kAlreadyCompletedMessage = 23;
constexpr int kDateInThePastMessage = 24;
constexpr int kNoDateMessage = 49;
// A picker narrower than this has only just been ticked from its collapsed state.
constexpr int kCollapsedLimit = 600;

QFont Verdana()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    return font;
}

// The picker as the window fills it: ticked and wide with the date, or collapsed and unticked.
// An unticked picker holds today, so that a tick starts from there.
void FillPicker(CheckedDateEdit* picker, bool has, const QDate& date, const QDate& today)
{
    // A task marked as having a date but holding an invalid one still opens ticked, with today in
    // the picker. The tick is set after the date, so that it has the last word.
    picker->SetDate(has && date.isValid() ? date : today);
    picker->SetTicked(has);
    picker->SetWidthTwips(has ? frmEditTodo::FilledWidth : frmEditTodo::CollapsedWidth);
}

} // namespace

frmEditTodo::frmEditTodo(const TaskEntry& task, Links links, QWidget* parent)
    : NoteEditDialog("frmEditTodo", parent), links_(std::move(links))
{
    BuildControls();
    UseCategories(cboCategory_, TaskSectionCode, links_.CategoriesEdited);

    // The dialog's own fill: no change handler runs for it.
    const QSignalBlocker quietTask(ctlTask_);
    const QSignalBlocker quietNote(ctlNote_);
    const QSignalBlocker quietPrivate(ctlPrivate_);
    FillCategories(task.Category);
    ctlTask_->setText(task.Subject);
    ctlNote_->setPlainText(task.Note);
    ctlPrivate_->setChecked(task.Private);
    // A priority outside 0 to 2 becomes -1, which matches no option: a stored 5 opens with none
    // selected, and DialogResult then reports Normal unless the user picks one.
    const int priority = task.Priority >= 0 && task.Priority <= 2 ? task.Priority : -1;
    for (std::size_t i = 0; i < ctlPri_.size(); ++i)
        ctlPri_[i]->setChecked(static_cast<int>(i) == priority);
    const QDate today = TodayDate();
    FillPicker(ctlDateDue_, task.HasDueDate, task.DueDate, today);
    FillPicker(ctlDateCompleted_, task.Completed, task.CompletionDate, today);
}

void frmEditTodo::BuildControls()
{
    QLabel* descriptionLabel = NewNoteLabel(this, "lblTxt_0");
    ctlTask_ = new QLineEdit(this);
    ctlTask_->setObjectName(QStringLiteral("ctlTask"));
    LimitText(ctlTask_, MaxTextLength);
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    ctlTask_->setFont(bold);
    QLabel* categoryLabel = NewNoteLabel(this, "lblTxt_1");
    cboCategory_ = new QComboBox(this);
    cboCategory_->setObjectName(QStringLiteral("cboCategory"));
    auto* picture6 = new QFrame(this);
    picture6->setObjectName(QStringLiteral("Picture6"));
    QPushButton* cmdEditCat = NewNoteButton(picture6, "cmdEditCat", QStringLiteral("..."));

    auto* priFrame = new QGroupBox(this);
    priFrame->setObjectName(QStringLiteral("PriFrame"));
    auto* picture1 = new QFrame(priFrame);
    picture1->setObjectName(QStringLiteral("Picture1"));
    // The index is the stored priority: option 0 stands for 0, option 2 for 2. The constructor and
    // DialogResult both rely on this, so the options cannot be reordered on their own.
    for (std::size_t i = 0; i < ctlPri_.size(); ++i) {
        auto* option = new QRadioButton(picture1);
        option->setObjectName(QStringLiteral("ctlPri_%1").arg(i));
        option->setFont(Verdana());
        ctlPri_[i] = option;
    }
    ctlPrivate_ = new QCheckBox(this);
    ctlPrivate_->setObjectName(QStringLiteral("ctlPrivate"));
    QLabel* notesLabel = NewNoteLabel(this, "lblNotes");
    ctlNote_ = new QPlainTextEdit(this);
    ctlNote_->setObjectName(QStringLiteral("ctlNote"));
    ctlNote_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ctlNote_->setTabChangesFocus(true);
    QLabel* dueLabel = NewNoteLabel(this, "lblTxt_4");
    ctlDateDue_ = new CheckedDateEdit(this);
    ctlDateDue_->setObjectName(QStringLiteral("ctlDateDue"));
    QLabel* completedLabel = NewNoteLabel(this, "lblTxt_5");
    ctlDateCompleted_ = new CheckedDateEdit(this);
    ctlDateCompleted_->setObjectName(QStringLiteral("ctlDateCompleted"));
    for (CheckedDateEdit* picker : {ctlDateDue_, ctlDateCompleted_}) {
        picker->setFont(Verdana());
        picker->SetRange(FillerThresholdDay, FillerThresholdDay.addYears(100));
    }
    QPushButton* cmdEsc = NewNoteButton(this, "cmdEsc");
    QPushButton* cmdOK = NewNoteButton(this, "cmdOK");

    FinishLoad();
    PlaceTwips(descriptionLabel, 150, 630, 1125, 255);
    PlaceTwips(ctlTask_, 1350, 585, 6180, 330);
    PlaceTwips(categoryLabel, 3780, 165, 1125, 255, true);
    PlaceTwips(cboCategory_, 4785, 135, 2295, 315);
    PlaceTwips(picture6, 7215, 135, 315, 315);
    PlaceTwips(cmdEditCat, 0, 0, 315, 315);
    PlaceTwips(priFrame, 105, 1095, 2310, 1515);
    // Tall enough for the three options of 360 twips each.
    PlaceTwips(picture1, 915, 285, 1230, 1080);
    // The options are stacked inside picture1 at 0, 360 and 720 twips; the last ends at 1080,
    // exactly the frame's height.
    for (std::size_t i = 0; i < ctlPri_.size(); ++i)
        PlaceTwips(ctlPri_[i], 0, static_cast<int>(i) * 360, 1050, 360);
    PlaceTwips(ctlPrivate_, 1005, 2925, 1365, 345);
    PlaceTwips(notesLabel, 3510, 1005, 1080, 255);
    PlaceTwips(ctlNote_, 3510, 1365, 4005, 3450);
    PlaceTwips(dueLabel, 120, 3615, 1230, 255);
    // Only the position is set for the pickers. Their width changes with the tick and is set by
    // FillPicker and the change handlers.
    ctlDateDue_->move(TwipsToPixelsX(1410, this), TwipsToPixelsY(3555, this));
    PlaceTwips(completedLabel, 120, 4515, 1230, 255);
    ctlDateCompleted_->move(TwipsToPixelsX(1410, this), TwipsToPixelsY(4455, this));
    PlaceTwips(cmdEsc, 120, 4980, 1350, 360);
    PlaceTwips(cmdOK, 6210, 4980, 1350, 360);
    setFixedSize(TwipsToPixelsX(7650, this), TwipsToPixelsY(5430, this));
    // As read: the category row, the description, the left column down, the notes beside it.
    SetTabOrder({cboCategory_, cmdEditCat, ctlTask_, ctlPri_[0], ctlPri_[1], ctlPri_[2],
                 ctlPrivate_, ctlDateDue_->CheckBox(), ctlDateDue_->DateBox(),
                 ctlDateCompleted_->CheckBox(), ctlDateCompleted_->DateBox(), ctlNote_, cmdEsc,
                 cmdOK});

    const auto changed = [this] { MarkChanged(); };
    connect(ctlTask_, &QLineEdit::textChanged, this, changed);
    connect(ctlNote_, &QPlainTextEdit::textChanged, this, changed);
    connect(ctlPrivate_, &QCheckBox::toggled, this, changed);
    connect(cboCategory_, &QComboBox::currentIndexChanged, this, changed);
    for (QRadioButton* option : ctlPri_)
        connect(option, &QRadioButton::clicked, this, changed);
    ctlDateDue_->Changed = [this] { ctlDateDue_Change(); };
    ctlDateCompleted_->Changed = [this] { ctlDateCompleted_Change(); };
    ConnectButtons(cmdOK, cmdEsc, cmdEditCat);
}

QDate frmEditTodo::TodayDate() const
{
    // Asked anew at each call, so a dialog left open past midnight works with the new day.
    return links_.Today ? links_.Today() : Today();
}

void frmEditTodo::showEvent(QShowEvent* event)
{
    NoteEditDialog::showEvent(event);
    ctlTask_->setFocus();
}

frmEditTodo::Result frmEditTodo::DialogResult() const
{
    Result result;
    result.Accepted = Accepted();
    result.Changed = Changed();
    TaskEntry& v = result.Values;
    v.Subject = ctlTask_->text();
    v.Note = ctlNote_->toPlainText();
    // Stands when no option is selected; otherwise the loop replaces it with the index of the
    // selected one.
    v.Priority = TaskPriority::Normal;
    for (std::size_t i = 0; i < ctlPri_.size(); ++i) {
        if (ctlPri_[i]->isChecked()) {
            v.Priority = static_cast<int>(i);
            break;
        }
    }
    v.Private = ctlPrivate_->isChecked();
    v.HasDueDate = ctlDateDue_->IsTicked();
    // An unticked picker still holds a day, so its date is left out and a null date returned.
    // Callers can rely on a date being present only together with its flag.
    v.DueDate = v.HasDueDate ? ctlDateDue_->Date() : QDate();
    v.Completed = ctlDateCompleted_->IsTicked();
    v.CompletionDate = v.Completed ? ctlDateCompleted_->Date() : QDate();
    v.Category = GetSelectedCategoryId(cboCategory_);
    return result;
}

QString frmEditTodo::DiscardedText() const
{
    return ctlTask_->text();
}

QString frmEditTodo::CoveredText() const
{
    return QStringLiteral("a changed task");
}

void frmEditTodo::cmdOK_Click()
{
    // Ctrl+Enter may come while a date is still being typed.
    const bool dueTaken = ctlDateDue_->FinishTyping();
    const bool completedTaken = ctlDateCompleted_->FinishTyping();
    if (!dueTaken || !completedTaken) {
        ShowNoteMessage(kNoDateMessage,
                        dueTaken ? ctlDateCompleted_->DateBox() : ctlDateDue_->DateBox());
        return;
    }
    // The dates are settled before this check, so a wrong date is reported ahead of a missing
    // description. Each refusal returns before Accept and leaves the dialog open. Only a
    // completely empty description is refused here; blanks pass.
    if (ctlTask_->text().isEmpty()) {
        ShowNoteMessage(kDescriptionMissingMessage, ctlTask_);
        return;
    }
    if (!TextFitsPayload(ctlNote_, ctlNote_->toPlainText()))
        return;
    Accept();
}

void frmEditTodo::ctlDateCompleted_Change()
{
    if (!ctlDateCompleted_->IsTicked()) {
        // The date is put back to today while unticked, so the next tick starts from today and not
        // from the day last chosen.
        ctlDateCompleted_->SetDate(TodayDate());
        ctlDateCompleted_->SetTicked(false);
        ctlDateCompleted_->SetWidthTwips(CollapsedWidth);
    } else {
        ctlDateCompleted_->SetWidthTwips(TickedWidth);
    }
    MarkChanged();
}

void frmEditTodo::ctlDateDue_Change()
{
    // Taken once for all passes of the loop, so the day a past date is replaced with is the same
    // day it is compared with next.
    const QDate today = TodayDate();
    for (;;) {
        // Tested first, because a ticked completion date fixes the due date whatever the user
        // chose: with completion on 3 May, a due date moved to 9 May goes back to 3 May.
        if (ctlDateDue_->IsTicked() && ctlDateCompleted_->IsTicked()) {
            ShowNoteMessage(kAlreadyCompletedMessage);
            ctlDateDue_->SetDate(ctlDateCompleted_->Date());
            return;
        }
        if (!ctlDateDue_->IsTicked()) {
            ctlDateDue_->SetWidthTwips(CollapsedWidth);
            break;
        }
        // The width still shows the state before the tick: 510 twips is under the limit of 600,
        // while 1800 (filled) and 2100 (ticked) are over it. Widening the picker here makes the
        // next change count as a choice of date.
        if (ctlDateDue_->WidthTwips() < kCollapsedLimit) {
            ctlDateDue_->SetDate(today);
            ctlDateDue_->SetWidthTwips(TickedWidth);
            break;
        }
        // Reached only when an open picker changes, so an old due date filled in by the window is
        // not questioned until the user touches it.
        if (ctlDateDue_->Date() < today) {
            Shell().ShowMessage(GetMessageText(kDateInThePastMessage), MessageButtons::Ok,
                                MessageIcon::Exclamation);
            ctlDateDue_->SetDate(today);
            // The second pass finds today, which is not before today, so it sets the width and
            // leaves the loop: the message appears once per change.
            continue;
        }
        ctlDateDue_->SetWidthTwips(TickedWidth);
        break;
    }
    MarkChanged();
}

} // namespace kv
