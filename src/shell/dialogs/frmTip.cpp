/*
 * Builds the tip window and decides in the constructor whether it may appear at all. A draw picks
 * a tip text, which is split into a section word and a hint for the two labels; the Next Tip
 * button takes the same path again. If loading ends early, closedAtLoad_ is set, and both exec and
 * setVisible check it before handing over to QDialog.
 */
#include "shell/dialogs/frmTip.h"

#include "platform/Registry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/SystemServices.h"
#include "storage/RandomValues.h"
#include "texts/FormTexts.h"
#include "texts/Tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kv {

// An empty draw falls back to RandomDraw, so draw_ can be called without a check.
frmTip::frmTip(QWidget* parent, std::function<double()> draw)
    : QDialog(parent), draw_(draw ? std::move(draw) : std::function<double()>(RandomDraw))
{
    setObjectName(QStringLiteral("frmTip"));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto* label1 = new QLabel(this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont headingFont = label1->font();
    headingFont.setBold(true);
    label1->setFont(headingFont);
    lblTipSection_ = new QLabel(this);
    lblTipSection_->setObjectName(QStringLiteral("lblTipSection"));
    lblTipSection_->setFont(headingFont);
    lblTipText_ = new QLabel(this);
    lblTipText_->setObjectName(QStringLiteral("lblTipText"));
    lblTipText_->setWordWrap(true);
    lblTipText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTipText_->setMinimumHeight(110);

    chkLoadTipsAtStartup_ = new QCheckBox(this);
    chkLoadTipsAtStartup_->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    auto* cmdNextTip = new QPushButton(this);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    auto* cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    connect(chkLoadTipsAtStartup_, &QCheckBox::toggled, this,
            [this](bool checked) { chkLoadTipsAtStartup_Click(checked); });
    connect(cmdNextTip, &QPushButton::clicked, this, [this] { cmdNextTip_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkLoadTipsAtStartup_);
    buttons->addStretch(1);
    buttons->addWidget(cmdNextTip);
    buttons->addWidget(cmdOK);
    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, 3, 1);
    layout->addWidget(label1, 0, 1);
    layout->addWidget(lblTipSection_, 1, 1);
    layout->addWidget(lblTipText_, 2, 1);
    layout->addLayout(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    setMinimumWidth(440);

    // The order matters: with the switch at "0" the test stops there and no tip is drawn. Any
    // other text counts as on, and the second test then fills the labels as it checks.
    if (RegReadString(TipsAtStartupSetting) == QLatin1String("0") ||
        DisplayCurrentTip().isEmpty()) {
        closedAtLoad_ = true;
        return;
    }
    ApplyFormTexts(this);
    // The box starts unchecked and its signal is already connected, so this tick runs the handler
    // and writes 1.
    chkLoadTipsAtStartup_->setChecked(true);
    ReseedRandomDraw();
}

QString frmTip::DisplayCurrentTip()
{
    const QString tip = GetTipText(draw_());
    // A text that does not split leaves the labels alone but is still returned, so callers see it
    // as a tip.
    if (const auto parts = SplitTip(tip)) {
        lblTipSection_->setText(parts->section);
        lblTipText_->setText(parts->hint);
    }
    return tip;
}

int frmTip::exec()
{
    if (closedAtLoad_)
        return QDialog::Rejected;
    return QDialog::exec();
}

void frmTip::setVisible(bool visible)
{
    // show() arrives here too, so the flag also covers callers that bypass exec; hiding still
    // passes through.
    if (visible && closedAtLoad_)
        return;
    QDialog::setVisible(visible);
}

void frmTip::cmdNextTip_Click()
{
    if (DisplayCurrentTip().isEmpty())
        close();
}

void frmTip::chkLoadTipsAtStartup_Click(bool checked)
{
    // Written at each toggle, so leaving the dialog by any route keeps the choice.
    RegWriteDword(TipsAtStartupSetting, checked ? 1 : 0);
}

void frmTip::cmdOK_Click()
{
    accept();
}

} // namespace kv
