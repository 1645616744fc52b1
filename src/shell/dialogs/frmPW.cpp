/*
 * Asks for a passphrase or PIN and passes the accepted entry on in Session().PassphraseText. A
 * caller sets the modes with Configure; each OK then runs the checks that are switched on, in a
 * fixed order: empty entry, quality, confirmation, the caller's own check. Between the two passes
 * of a confirmed entry the state lives in firstEntry_: while it is empty, the next OK counts as
 * the first pass. The ways out end in done(), which readies the dialog for another showing. Copies
 * of the entry sit in buffers of their own and are overwritten before they are let go.
 */
#include "shell/dialogs/frmPW.h"

#include "platform/ByteString.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/MakerInfo.h"
#include "storage/Session.h"
#include "storage/Wipe.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <openssl/crypto.h>

namespace kv {
namespace {

constexpr int kMinimumLength = 8;
const QColor kConfirmColour(255, 255, 0);

} // namespace

// Stops at the first character that is neither an unaccented letter nor a blank. "Sunny Day" is
// weak; "Sunny Day1", "Sunny-Day" and "café" are not, since é lies outside A-Z and a-z. An empty
// entry counts as weak, so callers sort that case out first.
bool IsWeakPassphrase(const QString& entry)
{
    for (const QChar ch : entry) {
        const unsigned char b = CharToByte(ch.unicode());
        const bool digit = b >= '0' && b <= '9';
        const bool letterOrBlank = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == ' ';
        if (digit || !letterOrBlank)
            return false;
    }
    return true;
}

frmPW::frmPW(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPW"));
    setModal(true);

    lblTitle_ = new QLabel(this);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle_->font();
    titleFont.setBold(true);
    lblTitle_->setFont(titleFont);
    lblPath_ = new QLabel(this);
    lblPath_->setObjectName(QStringLiteral("lblPath"));
    lblPrompt_ = new QLabel(this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    txtInput_ = new QLineEdit(this);
    txtInput_->setObjectName(QStringLiteral("txtInput"));
    txtInput_->setEchoMode(QLineEdit::Password);
    txtInput_->setMinimumWidth(260);
    chkShowClear_ = new QCheckBox(this);
    chkShowClear_->setObjectName(QStringLiteral("chkShowClear"));
    chkPwLength_ = new QCheckBox(this);
    chkPwLength_->setObjectName(QStringLiteral("chkPwLength"));
    // The three hidden check boxes are never shown to the user here; they only hold the mode
    // switches. Until Configure says otherwise, the length rule is on and confirmation and quality
    // are off.
    chkPwLength_->setChecked(true);
    chkPwLength_->setVisible(false);
    chkConfirm_ = new QCheckBox(this);
    chkConfirm_->setObjectName(QStringLiteral("chkConfirm"));
    chkConfirm_->setVisible(false);
    chkCheckPWquality_ = new QCheckBox(this);
    chkCheckPWquality_->setObjectName(QStringLiteral("chkCheckPWquality"));
    chkCheckPWquality_->setVisible(false);
    cmdOK_ = new QPushButton(this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle_);
    layout->addWidget(lblPath_);
    layout->addSpacing(8);
    layout->addWidget(lblPrompt_);
    layout->addWidget(txtInput_);
    layout->addWidget(chkShowClear_);
    layout->addWidget(chkPwLength_);
    layout->addWidget(chkConfirm_);
    layout->addWidget(chkCheckPWquality_);
    layout->addLayout(buttons);

    // textChanged also fires when WipeEntry empties a filled box, so the state of OK follows a
    // wipe without further code.
    connect(txtInput_, &QLineEdit::textChanged, this,
            [this](const QString& text) { txtInput_Change(text); });
    connect(chkShowClear_, &QCheckBox::toggled, this,
            [this](bool checked) { chkShowClear_Click(checked); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Activation takes the hook anew, so that no hook installed meanwhile comes before it.
    guard_ = ProtectedEntry::Attach(this, ProtectedEntry::ActivateRule::Reinstall);
    Form_Load();
}

frmPW::~frmPW()
{
    // Covers a dialog destroyed without OK or Cancel. The entry box is a child widget and still
    // exists while this body runs.
    WipeHeldEntries();
    WipeEntry();
}

void frmPW::Configure(const PassphraseDialogRequest& request)
{
    setWindowTitle(request.WindowTitle.isEmpty() ? ProgramTitle() : request.WindowTitle);
    lblTitle_->setText(request.Title);
    lblTitle_->setVisible(request.TitleVisible);
    lblPath_->setText(request.Path);
    lblPath_->setVisible(request.PathVisible);
    lblPrompt_->setText(request.Prompt);
    chkConfirm_->setChecked(request.Confirm);
    chkCheckPWquality_->setChecked(request.CheckQuality);
    chkPwLength_->setChecked(request.MinimumLength);
    onMismatchCancel_ = request.OnMismatchCancel;
    // May be empty: cmdOK_Click then takes the entry without a further check.
    accepts_ = request.Accepts;
    if (request.WindowBackground)
        SetBackground(QApplication::palette().color(QPalette::Base));
}

void frmPW::reject()
{
    // cmdCancel_Click closes through done(), not reject(), so this does not call itself again.
    cmdCancel_Click();
}

void frmPW::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can get further show events while it is open, for instance when restored from
    // minimised; without the flag each would wipe a half-typed entry.
    if (!activated_) {
        activated_ = true;
        Form_Activate();
    }
}

void frmPW::done(int result)
{
    guard_->RemoveHook();
    // Lets the next showing run Form_Activate again and so start with an empty box.
    activated_ = false;
    QDialog::done(result);
}

// Runs at construction and again when the user chooses Retry after a mismatch; dropping the held
// entries makes the next OK a first pass.
void frmPW::Form_Load()
{
    ApplyFormTexts(this);
    cmdOK_->setEnabled(false);
    WipeHeldEntries();
}

void frmPW::Form_Activate()
{
    WipeEntry();
    txtInput_->setFocus();
}

void frmPW::txtInput_Change(const QString& text)
{
    // With the length rule on, 7 characters leave OK disabled and 8 enable it. With it off, any
    // change enables OK, even one that empties the box; cmdOK_Click takes that as a cancel.
    cmdOK_->setEnabled(text.size() >= kMinimumLength || !chkPwLength_->isChecked());
}

void frmPW::chkShowClear_Click(bool checked)
{
    txtInput_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
    txtInput_->setFocus();
}

void frmPW::cmdOK_Click()
{
    DialogState().DialogCancelled = false;
    QString entry = EntryCopy();

    // Only an empty first pass cancels. An empty second pass goes on to the comparison and is
    // reported as a mismatch.
    if (entry.isEmpty() && firstEntry_.isEmpty()) {
        Session().PassphraseText.Wipe();
        DialogState().DialogCancelled = true;
        done(Rejected);
        return;
    }

    // Asked on the first pass only, as the second must equal it anyway. Any answer but Yes drops
    // the entry and keeps the dialog open.
    if (chkCheckPWquality_->isChecked() && firstEntry_.isEmpty() && IsWeakPassphrase(entry)) {
        const MessageAnswer answer =
            Shell().ShowMessage(GetMessageText(158), MessageButtons::YesNo, MessageIcon::None);
        if (answer != MessageAnswer::Yes) {
            WipeString(entry);
            WipeEntry();
            txtInput_->setFocus();
            return;
        }
    }

    if (chkConfirm_->isChecked()) {
        if (firstEntry_.isEmpty()) {
            // The first pass ends here, with the dialog still open: the colour and the new prompt
            // ask for the entry again, and the next OK finds firstEntry_ filled.
            firstEntry_ = std::move(entry);
            SetBackground(kConfirmColour);
            lblPrompt_->setText(GetMessageText(42));
            WipeEntry();
            txtInput_->setFocus();
            return;
        }
        WipeString(confirmEntry_);
        confirmEntry_ = std::move(entry);
        if (confirmEntry_ != firstEntry_) {
            const MessageAnswer answer = Shell().ShowMessage(
                GetMessageText(84), MessageButtons::RetryCancel, MessageIcon::None);
            if (answer == MessageAnswer::Retry) {
                Form_Load();
                return;
            }
            WipeHeldEntries();
            WipeEntry();
            // Giving up after a mismatch either cancels just this entry or, in the other mode,
            // ends the program; the dialog is closed before the shutdown starts.
            if (onMismatchCancel_ == MismatchCancel::CancelsEntry) {
                DialogState().DialogCancelled = true;
                done(Rejected);
                return;
            }
            done(Rejected);
            ShutdownProgram();
            return;
        }
    }

    // Without confirmation the entry is still in the local variable and moves over now; with it,
    // firstEntry_ already holds the first pass. Either way the check and the session get
    // firstEntry_.
    if (firstEntry_.isEmpty())
        firstEntry_ = std::move(entry);
    if (accepts_ && !accepts_(firstEntry_)) {
        // Refused (the check said why): the dialog stays for another try, its box empty.
        WipeString(entry);
        WipeHeldEntries();
        WipeEntry();
        // The program may have begun to end during the caller's check; the dialog then closes
        // instead of waiting for another try.
        if (ProgramEnding()) {
            done(Rejected);
            return;
        }
        // The message and the pause took the focus away: the box gets it back for the next try.
        activateWindow();
        txtInput_->setFocus();
        return;
    }
    Session().PassphraseText.Assign(std::move(firstEntry_));
    // Parts the member from whatever the move left in it, before the wipes below.
    firstEntry_ = QString();
    WipeString(entry);
    WipeHeldEntries();
    WipeEntry();
    done(Accepted);
}

void frmPW::cmdCancel_Click()
{
    // Session().PassphraseText is left as it was, unlike after an empty OK, so a caller must look
    // at DialogCancelled before using it.
    DialogState().DialogCancelled = true;
    WipeHeldEntries();
    WipeEntry();
    done(Rejected);
}

void frmPW::SetBackground(const QColor& colour)
{
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(chkShowClear_)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
}

QString frmPW::EntryCopy() const
{
    const QString shared = txtInput_->text();
    // Building from pointer and length forces a real copy. A plain text() would share the box's
    // buffer, and WipeEntry would then overwrite firstEntry_ along with the box.
    return QString(shared.constData(), shared.size());
}

void frmPW::WipeEntry()
{
    // text() hands out the box's own buffer (shared, not copied): overwriting it there clears
    // the box's copy before the box lets it go.
    const QString shared = txtInput_->text();
    // constData() does not detach; a writable data() would copy the shared text first and clear
    // only that copy. The size is in bytes: 8 characters take 16. OPENSSL_cleanse is used because
    // a compiler may drop a plain memset on memory about to be freed.
    if (!shared.isEmpty())
        OPENSSL_cleanse(const_cast<QChar*>(shared.constData()),
                        static_cast<std::size_t>(shared.size()) * sizeof(QChar));
    txtInput_->clear();
}

void frmPW::WipeHeldEntries()
{
    WipeString(firstEntry_);
    WipeString(confirmEntry_);
}

} // namespace kv
