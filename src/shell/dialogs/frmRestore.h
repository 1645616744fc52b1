#pragma once
// The restore dialog: the backups (*.kvz) of a folder and every copy the program keeps beside
// the database (its safety copies, the changed and damaged files a copy took the place of, the
// files restores replaced, the leftovers of a step that was cut off), each with its size, what
// it holds and the time of its newest entry, in one list, the newest data first; and the
// restore or the deletion of the one chosen. A restore expands the backup (or copies the kept copy)
// beside the database it replaces under a temporary name, checks that the result opens as a
// database (and, while a database is open, that the current passphrase unlocks it), and only after
// the user's consent closes the open database and puts the restored file in its place. The stored
// path inside a backup only names the file; its folders are never used.
#include "storage/DatabaseMaintenance.h"
#include "storage/KeptCopyList.h"

#include <QDateTime>
#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class ListColumnLayout;

class frmRestore : public QDialog {
public:
    enum class Outcome {
        Cancelled, // nothing was closed or moved
        Restored,  // DbPath names the restored file; the open database was closed
        Failed,    // the open database was closed, the files on disk are as before the restore
    };

    explicit frmRestore(QWidget* parent = nullptr);

    bool ClosedAtLoad() const { return closedAtLoad_; }
    Outcome Result() const { return outcome_; }
    // The passphrase of the database open when the dialog was made.
    const HeldPassphrase& Held() const { return held_; }
    // DbPath before the restore closed it.
    const QString& PreviousPath() const { return previousPath_; }
    // After a restore: the database file restored, the file it came from and what it holds.
    const QString& RestoredText() const { return restoredText_; }

    void FillBackupList();
    void cmdChangeDir_Click(int index);
    void cmdDelete_Click();
    void cmdCancel_Click();
    void cmdRestore_Click();

    void reject() override;

private:
    void Form_Load();
    void ShowFolder(const QString& folder);
    // The folder the restored file goes to, chosen by the user in the folder dialog; it
    // proposes the backup's own folder (storedPath's, when plain and existing), else the open
    // database's, else the documents folder. Empty when the choice was cancelled.
    QString TargetFolder(const QString& storedPath);
    // Expands and checks the backup; the path of the checked expanded file, or empty after the
    // failure's message.
    QString ExpandAndCheck(const QString& backupPath, QString& databasePath);
    // The same for a copy kept beside the database (KeptCopies), which goes back to that
    // database's place.
    QString CopyAndCheck(const QString& copyPath, QString& databasePath);
    void Finish(Outcome outcome);
    // The question before a restore of the chosen row into databasePath (message 138 for a
    // backup), with where the file there now is kept.
    QString RestoreQuestion(const QString& databasePath, const QTreeWidgetItem& chosen);

    QTreeWidget* LV_ = nullptr;
    ListColumnLayout* columns_ = nullptr;
    QLineEdit* txtBackupFolder_ = nullptr;
    QPushButton* cmdRestore_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QLabel* lblSelect_ = nullptr;
    QString backupFolder_;
    HeldPassphrase held_;
    QString previousPath_;
    QString databasePath_;
    // The name the question said the replaced file is kept under.
    QString askedKeptAs_;
    QString restoredText_;
    Outcome outcome_ = Outcome::Cancelled;
    bool closedAtLoad_ = false;
    // Left by a way out (Cancel, Esc, the close button, the time-out), also while a restore's
    // question stood over the window: the restore goes no further.
    bool cancelled_ = false;
};

// How the restore list shows a backup's file name: the original database name and the time of
// the backup, both read from the part of the name before its first "." (title, then twelve
// digits yymmddHHnnss). A name without a valid stamp gives the whole part as title and no time.
struct BackupListEntry {
    QString OriginalName; // title + ".kvn"
    QDateTime Stamp;      // invalid when the name carries no stamp
};
BackupListEntry ReadBackupFileName(const QString& fileName);

// A row of the restore list: a backup or a kept copy, with what could be read of it.
struct RestoreCandidate {
    QString Path;
    std::optional<KeptCopyDescription> Kept; // nothing for a backup
    DatabaseContents Contents;
    // Why its contents are unknown, in a few words; empty when they were read.
    QString Unread;
    // A backup's moment (its name's stamp, else the file's last write); a kept copy's last
    // write.
    QDateTime Made;
    qint64 Size = 0;

    // The time the list orders by and shows: the newest entry inside, else Made.
    QDateTime DataTime() const
    {
        return Contents.NewestEntry.isValid() ? Contents.NewestEntry : Made;
    }
};

// The newest data first, backups and kept copies alike; between equal times the one made later.
void OrderRestoreCandidates(std::vector<RestoreCandidate>& candidates);

// The row the list preselects: the first, when what it holds was read; else none (-1), the user
// choosing, for no one can tell which holds the newest data.
int PreselectedCandidate(const std::vector<RestoreCandidate>& candidates);

} // namespace kv
