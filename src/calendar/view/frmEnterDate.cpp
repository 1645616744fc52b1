/*
 * Asks for a date, or for the choice to delete everything, and leaves the answer in the shared
 * DialogState() instead of returning it. Ask builds the dialog, shows it modally and is done once
 * it closes. The constructor turns the request into prompt, date range and visible boxes before it
 * connects the signals. The handlers of the two boxes change only what is shown; the state is
 * written by cmdOK_Click or cmdCancel_Click, and reject leads to the latter.
 */
#include "calendar/view/frmEnterDate.h"

#include "records/RecordMessages.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "storage/BaseDates.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

frmEnterDate::frmEnterDate(const EnterDateRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEnterDate"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblDate_ = new QLabel(this);
    lblDate_->setObjectName(QStringLiteral("lblDate"));
    ctlDate_ = new WholeDateEdit(this);
    ctlDate_->setObjectName(QStringLiteral("ctlDate"));
    ctlDate_->setCalendarPopup(true);
    chkArchive_ = new QCheckBox(this);
    chkArchive_->setObjectName(QStringLiteral("chkArchive"));
    chkDeleteAll_ = new QCheckBox(this);
    chkDeleteAll_->setObjectName(QStringLiteral("chkDeleteAll"));
    cmdOK_ = new QPushButton(this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(lblDate_);
    layout->addWidget(ctlDate_);
    layout->addWidget(chkArchive_);
    layout->addWidget(chkDeleteAll_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    layout->addLayout(buttons);

    // The form's texts go in before the request's prompt, so the prompt set below is the one
    // lblDate ends up with.
    ApplyFormTexts(this);
    ApplyFormFont(this);
    // The range is set before the date, so the picker brings a starting date outside it to the
    // nearer limit.
    ctlDate_->setMinimumDate(CalendarMinDate);
    ctlDate_->setMaximumDate(CalendarMaxDate);
    prompt_ = request.Prompt;
    // Without an archive prompt of its own the label keeps the one prompt, whichever way the box
    // is ticked.
    archivePrompt_ = request.ArchivePrompt.isEmpty() ? request.Prompt : request.ArchivePrompt;
    lblDate_->setText(prompt_);
    ctlDate_->setDate(request.Date.isValid() ? request.Date : QDate::currentDate());
    // Boxes that stay hidden stay unticked, so a plain date question answers with both flags
    // false.
    chkArchive_->setVisible(request.Archive);
    chkDeleteAll_->setVisible(request.Archive);

    connect(chkDeleteAll_, &QCheckBox::toggled, this, [this] { chkDeleteAll_Click(); });
    connect(chkArchive_, &QCheckBox::toggled, this, [this] { chkArchive_Click(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmEnterDate::Ask(const EnterDateRequest& request, QWidget* parent)
{
    frmEnterDate dialog(request, parent);
    ShowModalDialog(dialog);
}

void frmEnterDate::chkDeleteAll_Click()
{
    const bool dated = !chkDeleteAll_->isChecked();
    ctlDate_->setVisible(dated);
    lblDate_->setVisible(dated);
}

void frmEnterDate::chkArchive_Click()
{
    // The prompt says what OK will do: remove the appointments, or move them to the archive.
    lblDate_->setText(chkArchive_->isChecked() ? archivePrompt_ : prompt_);
}

void frmEnterDate::cmdOK_Click()
{
    // Enter in the box takes a date it can read; a click on OK takes it here. A text it cannot
    // read stays in the box, and the dialog with it.
    QString refused;
    // With "Delete All Records" ticked the picker is hidden and its text is not read, so a
    // half-typed date cannot hold up OK.
    if (ctlDate_->isVisible() && !WholeDateEdit::TakeTypedIn(this, &refused)) {
        ShowOkMessage(GetMessageText(InvalidDateMessage) + QStringLiteral("\n\n") + refused);
        return;
    }
    DialogStateValues& state = DialogState();
    state.DialogCancelled = false;
    // Written even while the picker is hidden: when DialogFlag2 is true this is merely the date
    // the picker last held.
    state.DialogResult = ctlDate_->date();
    state.DialogFlag1 = chkArchive_->isChecked();
    state.DialogFlag2 = chkDeleteAll_->isChecked();
    accept();
}

void frmEnterDate::cmdCancel_Click()
{
    DialogStateValues& state = DialogState();
    state.DialogCancelled = true;
    state.DialogResult = 0;
    // The base class is named because this class's own reject() calls back here; an unqualified
    // call would recurse without end.
    QDialog::reject();
}

void frmEnterDate::reject()
{
    // Esc and the close box answer as Cancel does.
    cmdCancel_Click();
}

} // namespace kv
