/*
 * The dialog settles on a folder and hands it back through the shared DialogResult; it copies no
 * data itself. Construction already runs Form_Load, which reads DialogResult to choose the mode,
 * so a caller has to set or empty that value before creating the dialog. From then on the folder
 * lives in the read-only text box until cmdBackup_Click returns it or reject empties the result.
 */
#include "shell/dialogs/frmBackup.h"

#include "platform/Registry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/SystemServices.h"
#include "storage/Session.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

QString ProposedBackupFolder()
{
    QString database = RegReadString(RecentFileSetting);
    if (database.isEmpty())
        database = Session().DbPath;
    if (database.isEmpty())
        return QString();
    // For a database C:/Data/home.db this gives C:/Data/Backup. The path is only composed here;
    // Form_Load creates the folder.
    return QDir(QFileInfo(database).absolutePath()).filePath(QStringLiteral("Backup"));
}

frmBackup::frmBackup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackup"));
    setModal(true);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    heading_ = new QLabel(frame);
    heading_->setObjectName(QStringLiteral("lblBackup_0"));
    auto* browse = new QLabel(frame);
    browse->setObjectName(QStringLiteral("lblBackup_1"));
    txtBackupTo_ = new QLineEdit(frame);
    txtBackupTo_->setObjectName(QStringLiteral("txtBackupTo"));
    txtBackupTo_->setReadOnly(true);
    txtBackupTo_->setMinimumWidth(320);
    cmdChangeDir_ = new QPushButton(QStringLiteral("..."), frame);
    cmdChangeDir_->setObjectName(QStringLiteral("cmdChangeDir"));
    cmdBackup_ = new QPushButton(this);
    cmdBackup_->setObjectName(QStringLiteral("cmdBackup"));
    cmdBackup_->setDefault(true);
    cmdCancel_ = new QPushButton(this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    auto* grid = new QGridLayout(frame);
    grid->addWidget(heading_, 0, 0, 1, 2);
    grid->addWidget(txtBackupTo_, 1, 0);
    grid->addWidget(cmdChangeDir_, 1, 1);
    grid->addWidget(browse, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdBackup_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(cmdChangeDir_, &QPushButton::clicked, this, [this] { cmdChangeDir_Click(); });
    connect(cmdBackup_, &QPushButton::clicked, this, [this] { cmdBackup_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Loading comes last because it writes to the labels, buttons and text box made above.
    Form_Load();
}

void frmBackup::Form_Load()
{
    ApplyFormTexts(this);
    const QString preset = DialogState().DialogResult.toString();
    const bool restoreMode = !preset.isEmpty();
    const int caption = restoreMode ? 274 : 277;
    setWindowTitle(GetMessageText(caption));
    heading_->setText(GetMessageText(restoreMode ? 275 : 278));
    cmdBackup_->setText(GetMessageText(restoreMode ? 276 : 277));

    QString folder;
    if (restoreMode) {
        // A preset that is no longer a folder gives way to the user's personal folder. Restore
        // mode neither reads nor writes BackupPath.
        folder = QFileInfo(preset).isDir() ? preset : GetSpecialFolder(SpecialFolderPersonal);
    } else {
        // Backup mode tries the remembered folder first, then the one beside the database, and
        // asks the user only when neither gives a path.
        folder = RegReadString(BackupPathSetting);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            folder = ProposedBackupFolder();
            if (!folder.isEmpty())
                QDir().mkpath(folder);
        }
        if (folder.isEmpty()) {
            folder =
                BrowseForFolder(GetSpecialFolder(SpecialFolderPersonal), this, GetMessageText(132));
            if (folder.isEmpty()) {
                DialogState().DialogResult = QString();
                // A constructor cannot return a dialog result, so the flag tells the caller not to
                // show the dialog. Leaving here also skips the registry write, and BackupPath
                // keeps what it held.
                closedAtLoad_ = true;
                return;
            }
        }
        // This remembers the folder found at load. One chosen later with the browse button leaves
        // this dialog through DialogResult alone.
        RegWriteString(BackupPathSetting, folder);
    }
    ShowFolder(folder);
    cmdBackup_->setEnabled(true);
}

void frmBackup::ShowFolder(const QString& folder)
{
    txtBackupTo_->setText(folder);
    // The tooltip shows the whole path where it is longer than the box.
    txtBackupTo_->setToolTip(folder);
}

void frmBackup::cmdChangeDir_Click()
{
    const QString folder = BrowseForFolder(txtBackupTo_->text(), this, GetMessageText(144));
    // An empty answer means that the browsing was cancelled, and the folder shown before stays.
    if (!folder.isEmpty())
        ShowFolder(folder);
}

void frmBackup::cmdBackup_Click()
{
    // The result is stored before accept ends the dialog, so it is in place when the caller goes
    // on.
    DialogState().DialogResult = txtBackupTo_->text();
    accept();
}

void frmBackup::cmdCancel_Click()
{
    reject();
}

// Cancel comes here through cmdCancel_Click, Esc and the close box through QDialog itself, so one
// override covers the three.
void frmBackup::reject()
{
    // The preset folder of the restore stays in DialogResult until a way out empties it: left
    // there, Esc would have restored to it as OK does.
    DialogState().DialogResult = QString();
    QDialog::reject();
}

} // namespace kv
