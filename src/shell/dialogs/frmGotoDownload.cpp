/*
 * Builds a small dialog with an information icon, a sentence naming the suite and its maker, and
 * one button. Pressing the button hands the maker's download page to OpenWebDocument and then
 * closes the dialog. No outcome is kept for whoever opened it.
 */
#include "shell/dialogs/frmGotoDownload.h"

#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DesktopActions.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MakerInfo.h"
#include "texts/FormTexts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kv {

frmGotoDownload::frmGotoDownload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGotoDownload"));
    setWindowTitle(ProgramTitle());

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* labGotoDownload = new QLabel(this);
    labGotoDownload->setObjectName(QStringLiteral("labGotoDownload"));
    // One arg call fills both places at once, so a percent sign and digit inside the title is not
    // mistaken for the second place.
    labGotoDownload->setText(
        QStringLiteral("This section is part of the full %1 suite with all sections.\n"
                       "Get it as freeware from the %2 download site.")
            .arg(ProgramTitle(), MakerName()));
    auto* cmdGotoDownload = new QPushButton(this);
    cmdGotoDownload->setObjectName(QStringLiteral("cmdGotoDownload"));
    // Enter presses the button, as it is the default one.
    cmdGotoDownload->setDefault(true);
    connect(cmdGotoDownload, &QPushButton::clicked, this, [this] { cmdGotoDownload_Click(); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0);
    layout->addWidget(labGotoDownload, 0, 1);
    layout->addWidget(cmdGotoDownload, 1, 1, Qt::AlignRight);
    layout->setColumnStretch(1, 1);

    ApplyFormTexts(this);
    ApplyFormFont(this);
}

void frmGotoDownload::cmdGotoDownload_Click()
{
    OpenWebDocument(MakerDownloadPage());
    close();
}

} // namespace kv
