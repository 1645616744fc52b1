/*
 * Offers four buttons, each tied to one Choice, and closes with the first one pressed. The buttons
 * and reject() meet in Choose, which stores the choice and then ends the dialog; Chosen() tells
 * afterwards which command to run.
 */
#include "shell/dialogs/frmMenuDB.h"

#include "shell/services/ApplyFormTexts.h"
#include "shell/services/ShellIcons.h"
#include "texts/FormTexts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kv {

frmMenuDB::frmMenuDB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMenuDB"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(ProgramIcon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);

    auto button = [this](const char* name, Choice choice) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        // Without auto-default a focused button does not take over Enter, so Enter keeps pressing
        // New, which is made the default below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, choice] { Choose(choice); });
        return b;
    };
    QPushButton* cmdNewDB = button("cmdNewDB", Choice::NewDatabase);
    QPushButton* cmdOldDB = button("cmdOldDB", Choice::OpenDatabase);
    // The way back to a backup or a kept copy while no database is open.
    QPushButton* cmdRestore = button("cmdRestore", Choice::RestoreDatabase);
    cmdRestore->setText(QStringLiteral("&Restore Earlier DB"));
    QPushButton* cmdCancel = button("cmdCancel", Choice::Exit);
    cmdNewDB->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, 4, 1);
    layout->addWidget(cmdNewDB, 0, 1);
    layout->addWidget(cmdOldDB, 1, 1);
    layout->addWidget(cmdRestore, 2, 1);
    layout->addWidget(cmdCancel, 3, 1);
    layout->setColumnMinimumWidth(1, 180);
    layout->setHorizontalSpacing(18);

    ApplyFormTexts(this);
}

void frmMenuDB::Choose(Choice choice)
{
    // Stored before done(), so the choice is there when the event loop returns. Exit and Dismissed
    // both end as Rejected, so the result code alone cannot tell them apart.
    chosen_ = choice;
    QDialog::done(choice == Choice::Exit || choice == Choice::Dismissed ? QDialog::Rejected
                                                                        : QDialog::Accepted);
}

void frmMenuDB::reject()
{
    // Esc and the title bar's button choose nothing: the program asks before it ends over them.
    Choose(Choice::Dismissed);
}

} // namespace kv
