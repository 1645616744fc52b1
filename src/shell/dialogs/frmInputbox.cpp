#include "shell/dialogs/frmInputbox.h"

#include "shell/guards/ProtectedEntry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/UiHooks.h"
#include "texts/FormTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

frmInputbox::frmInputbox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputbox"));

    lblPrompt_ = new QLabel(this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setWordWrap(true);
    txtInput_ = new QLineEdit(this);
    txtInput_->setObjectName(QStringLiteral("txtInput"));
    auto* cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt_);
    layout->addWidget(txtInput_);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    guard_ = ProtectedEntry::Attach(this);
    ApplyFormTexts(this);
    ApplyFormFont(this);
}

void frmInputbox::reject()
{
    cmdCancel_Click();
}

void frmInputbox::cmdOK_Click()
{
    auto& state = DialogState();
    state.DialogCancelled = false;
    state.DialogResult = txtInput_->text();
    accept();
}

void frmInputbox::cmdCancel_Click()
{
    auto& state = DialogState();
    state.DialogCancelled = true;
    state.DialogResult = QString();
    QDialog::reject();
}

QString InputBoxSecure(const QString& prompt, const QString& title, const QString& defaultText)
{
    // On the heap: whatever closes the owner while the prompt runs takes the prompt with it.
    QPointer<frmInputbox> form = new frmInputbox(DialogOwner());
    form->lblPrompt_->setText(prompt);
    form->setWindowTitle(title);
    form->txtInput_->setText(defaultText);
    // Any way out but OK reads as Cancel, also a prompt destroyed with its owner.
    auto& state = DialogState();
    state.DialogCancelled = true;
    state.DialogResult = QString();
    form->exec();
    delete form.data();

    if (state.DialogCancelled)
        return QString();
    return state.DialogResult.toString();
}

} // namespace kv
