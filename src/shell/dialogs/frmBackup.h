#pragma once
// The folder dialog of backup and restore. Its mode is chosen at load by DialogResult: empty
// selects backup mode (the backup folder, proposed from the registry or beside the database,
// written back to "BackupPath"); a folder selects restore-folder mode, preset with that folder.
// On close DialogResult holds the folder accepted, or the empty text after Cancel, Esc or the
// close box: in either mode a way out that acts on nothing.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

// The registry values the backup and restore dialogs read: the backup folder last used and the
// database opened last.
inline const QString BackupPathSetting = QStringLiteral("BackupPath");
inline const QString RecentFileSetting = QStringLiteral("MostRecentFiles\\1");

class frmBackup : public QDialog {
public:
    explicit frmBackup(QWidget* parent = nullptr);

    // The load found no folder and the user chose none: the dialog ended as cancelled before
    // it was shown.
    bool ClosedAtLoad() const { return closedAtLoad_; }

    void cmdChangeDir_Click();
    void cmdBackup_Click();
    void cmdCancel_Click();
    void reject() override;

private:
    void Form_Load();
    void ShowFolder(const QString& folder);

    QLineEdit* txtBackupTo_ = nullptr;
    QPushButton* cmdChangeDir_ = nullptr;
    QPushButton* cmdBackup_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QLabel* heading_ = nullptr;
    bool closedAtLoad_ = false;
};

// The backup folder proposed when "BackupPath" names no folder: "Backup" inside the folder of
// the database opened last (or of DbPath when none is remembered); empty when neither is known.
QString ProposedBackupFolder();

} // namespace kv
