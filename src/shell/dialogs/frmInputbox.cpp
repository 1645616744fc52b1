/*
 * Asks for one line of text in a modal prompt and gives it back as an optional, so that an empty
 * entry differs from no entry. The constructor sets up the box, the keyboard guard and the
 * caller's texts; OK runs through Accept, and Closing then keeps the entry. AskInPrompt shows the
 * prompt and copies the answer out before deleting it, and InputBoxSecure adds the outcome to
 * DialogState.
 */
#include "shell/dialogs/frmInputbox.h"

#include "shell/controls/TextLimit.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/UiHooks.h"
#include "storage/PayloadCodec.h"
#include "storage/Wipe.h"
#include "texts/FormTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

frmInputbox::frmInputbox(const QString& prompt, const QString& title, const QString& defaultText,
                         QWidget* parent)
    : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmInputbox"));

    lblPrompt_ = new QLabel(this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setWordWrap(true);
    txtInput_ = new QLineEdit(this);
    txtInput_->setObjectName(QStringLiteral("txtInput"));
    // Every caller stores what it asks for as a record's or a list's text.
    LimitText(txtInput_, MaxTextLength);
    auto* cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt_);
    layout->addWidget(txtInput_);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    // The caller's editor checks what it stores of the answer, at its own OK.
    StoresNoText(txtInput_);

    guard_ = ProtectedEntry::Attach(this);
    ApplyFormTexts(this);
    ApplyFormFont(this);

    // The caller's prompt and title go in after ApplyFormTexts, so no form text can replace them;
    // an empty prompt takes no room.
    lblPrompt_->setText(prompt);
    lblPrompt_->setVisible(!prompt.isEmpty());
    setWindowTitle(title);
    txtInput_->setText(defaultText);
}

frmInputbox::~frmInputbox()
{
    if (answer_)
        WipeString(*answer_);
}

void frmInputbox::cmdOK_Click()
{
    Accept();
}

// A box of spaces alone counts as empty and gives the title; other text is returned as typed, with
// its outer spaces.
QString frmInputbox::DiscardedText() const
{
    const QString typed = txtInput_->text();
    return typed.trimmed().isEmpty() ? windowTitle() : typed;
}

QString frmInputbox::CoveredText() const
{
    return QStringLiteral("the typed text");
}

// The entry is taken here and not in cmdOK_Click, so the answer stays unset unless the frame
// closes as accepted.
void frmInputbox::Closing(bool accepted)
{
    if (accepted)
        answer_ = txtInput_->text();
}

std::optional<QString> AskInPrompt(const QString& prompt, const QString& title,
                                   const QString& defaultText)
{
    // On the heap: whatever closes the owner while the prompt runs takes the prompt with it.
    QPointer<frmInputbox> form = new frmInputbox(prompt, title, defaultText, DialogOwner());
    form->exec();
    std::optional<QString> answer;
    // The pointer is null when the owner took the prompt with it; the answer then stays unset and
    // the delete does nothing.
    if (form)
        answer = form->Answer();
    delete form.data();
    return answer;
}

QString InputBoxSecure(const QString& prompt, const QString& title, const QString& defaultText)
{
    // Any way out but OK reads as Cancel, also a prompt destroyed with its owner.
    auto& state = DialogState();
    state.DialogCancelled = true;
    state.DialogResult = QString();
    const std::optional<QString> answer = AskInPrompt(prompt, title, defaultText);
    if (!answer)
        return QString();
    // OK with an empty box returns the same empty text as Cancel; DialogCancelled, false here and
    // true above, tells the two apart.
    state.DialogCancelled = false;
    state.DialogResult = *answer;
    return *answer;
}

} // namespace kv
