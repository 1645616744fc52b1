#include "shell/dialogs/frmRestore.h"

#include "platform/Dao.h"
#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "records/TypedDates.h"
#include "shell/controls/ListColumns.h"
#include "shell/dialogs/frmBackup.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/CompressedBackup.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/RestoreBackup.h"
#include "shell/services/SystemServices.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/KeptCopyList.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int kStampLength = 12;
constexpr int kTagRole = Qt::UserRole;
// Set on the rows of the copies kept beside the database, which need no expanding.
constexpr int kKeptCopyRole = Qt::UserRole + 1;
// What a kept copy holds, in words, for the question that deletes it.
constexpr int kHoldsRole = Qt::UserRole + 2;
// The file a row restores from and what it holds, for the restore's question and the message
// after it.
constexpr int kRestoredRole = Qt::UserRole + 3;
constexpr int kColumnCount = 4;
constexpr int kSizeColumn = 2;
constexpr int kHoldsColumn = 3;
// How much of the list's width a long file name and what a copy holds claim when the dialog
// opens, and the room the dialog's frame and margins take beside the list.
constexpr int kWidestNameColumn = 320;
constexpr int kHoldsColumnShown = 220;
constexpr int kScreenMargin = 80;

QString FormatStamp(const QDateTime& stamp)
{
    if (!stamp.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(stamp.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(stamp.time(), LongTimeFormatWithoutZone(locale));
}

void ShowCodecMessage(const BackupResult& result)
{
    ShowOkMessage(GetMessageText(result.message != 0 ? result.message : 131));
}

// The size column counts whole kilobytes, a started one as one.
QString SizeInKilobytes(qint64 bytes)
{
    return QLocale().toString((bytes + 1023) / 1024);
}

void SetRowTip(QTreeWidgetItem* item, const QString& tip)
{
    for (int column = 0; column < item->columnCount(); ++column)
        item->setToolTip(column, tip);
}

// What a row holds, or that it cannot be read and what the list orders it by instead.
QString CandidateContents(const RestoreCandidate& candidate, bool brief)
{
    if (candidate.Contents.Rows)
        return ContentsText(candidate.Contents.Rows, brief);
    const QString time = candidate.Kept ? QStringLiteral("the time the file was last written")
                                        : QStringLiteral("the time the backup was made");
    if (brief)
        return QStringLiteral("contents unknown (") + candidate.Unread +
               QStringLiteral("), listed by ") + time;
    return QStringLiteral("contents unknown: it cannot be read (") + candidate.Unread +
           QStringLiteral("), so it is listed by ") + time;
}

QString CandidateTip(const RestoreCandidate& candidate)
{
    if (candidate.Kept) {
        QString tip = KeptCopyTip(*candidate.Kept);
        if (!candidate.Contents.Rows)
            tip += QStringLiteral("\nListed by the time the file was last written.");
        return tip;
    }
    QStringList lines;
    lines << QDir::toNativeSeparators(candidate.Path);
    lines << QStringLiteral("A backup made ") + FormatStamp(candidate.Made) +
                 QStringLiteral(", compressed; it is expanded beside the database it restores.");
    if (candidate.Contents.Rows) {
        lines << QStringLiteral("Holds ") + CandidateContents(candidate, false) + QLatin1Char('.');
        lines << (candidate.Contents.NewestEntry.isValid()
                      ? QStringLiteral("Newest entry inside: ") +
                            FormatStamp(candidate.Contents.NewestEntry) + QLatin1Char('.')
                      : QStringLiteral("No entry inside records its time."));
    } else {
        lines << QStringLiteral("Its contents cannot be read (") + candidate.Unread +
                     QStringLiteral("): it is listed by the time it was made.");
    }
    lines << QStringLiteral("Size: ") + QLocale().formattedDataSize(candidate.Size) +
                 QLatin1Char('.');
    return lines.join(QLatin1Char('\n'));
}

// The file a row restores from and what it holds, in the words of the restore's question and of
// the message after it.
QString RestoredFrom(const RestoreCandidate& candidate)
{
    QString text = candidate.Kept ? QStringLiteral("the copy\n") : QStringLiteral("the backup\n");
    text += QDir::toNativeSeparators(candidate.Path) + QLatin1Char('\n');
    text += candidate.Kept ? QLatin1Char('(') + DescribeKeptCopyKind(candidate.Kept->Copy.Kind) +
                                 QLatin1Char(')')
                           : QStringLiteral("made ") + FormatStamp(candidate.Made);
    if (candidate.Contents.Rows) {
        text += QStringLiteral(", which holds ") + CandidateContents(candidate, true);
        if (candidate.Contents.NewestEntry.isValid())
            text += QStringLiteral(", the newest entry of ") +
                    FormatStamp(candidate.Contents.NewestEntry);
    }
    return text;
}

} // namespace

void OrderRestoreCandidates(std::vector<RestoreCandidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RestoreCandidate& a, const RestoreCandidate& b) {
                         if (a.DataTime() != b.DataTime())
                             return a.DataTime() > b.DataTime();
                         return a.Made > b.Made;
                     });
}

int PreselectedCandidate(const std::vector<RestoreCandidate>& candidates)
{
    return !candidates.empty() && candidates.front().Contents.Rows ? 0 : -1;
}

QString frmRestore::RestoreQuestion(const QString& databasePath, const QTreeWidgetItem& chosen)
{
    // The table's question speaks of a backup; a kept copy is named for what it is.
    const bool kept = chosen.data(0, kKeptCopyRole).toBool();
    QString text = kept ? QStringLiteral("The database file is to be replaced with ") +
                              chosen.data(0, kRestoredRole).toString() + QLatin1Char('.')
                        : GetMessageText(138);
    text += QStringLiteral("\n\n");
    askedKeptAs_.clear();
    if (!QFileInfo::exists(databasePath)) {
        text += QStringLiteral("There is no database file at\n") +
                QDir::toNativeSeparators(databasePath) +
                QStringLiteral("\nnow: the restored file takes that name, and nothing is "
                               "replaced.");
    } else {
        askedKeptAs_ = NextReplacedDatabasePath(databasePath);
        text += QStringLiteral("The database file now at\n") +
                QDir::toNativeSeparators(databasePath) + QStringLiteral("\nis kept as\n") +
                QDir::toNativeSeparators(askedKeptAs_) +
                QStringLiteral("\nbeside the files earlier restores replaced. This window lists "
                               "it, and it stays until you delete it here.");
    }
    return kept ? text + QStringLiteral("\n\nAccept changes?") : text;
}

BackupListEntry ReadBackupFileName(const QString& fileName)
{
    const QString head = fileName.section(QLatin1Char('.'), 0, 0);
    BackupListEntry entry;
    if (head.size() >= kStampLength) {
        const QString digits = head.right(kStampLength);
        bool allDigits = true;
        for (QChar c : digits)
            allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (allDigits) {
            auto part = [&](int i) { return digits.mid(i * 2, 2).toInt(); };
            const QDate date(2000 + part(0), part(1), part(2));
            const QTime time(part(3), part(4), part(5));
            if (date.isValid() && time.isValid()) {
                entry.OriginalName = head.left(head.size() - kStampLength) + QStringLiteral(".kvn");
                entry.Stamp = MakeDateTime(date, time);
                return entry;
            }
        }
    }
    entry.OriginalName = head + QStringLiteral(".kvn");
    return entry;
}

frmRestore::frmRestore(QWidget* parent) : QDialog(parent), previousPath_(Session().DbPath)
{
    // The database whose kept copies the list offers: the open one, else the one opened last.
    databasePath_ = previousPath_.isEmpty() ? RegReadString(RecentFileSetting) : previousPath_;
    setObjectName(QStringLiteral("frmRestore"));
    setModal(true);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* picture1 = new QFrame(frame);
    picture1->setObjectName(QStringLiteral("Picture1"));
    auto* picture2 = new QFrame(frame);
    picture2->setObjectName(QStringLiteral("Picture2"));
    auto label = [&](int index, QWidget* parentWidget) {
        auto* l = new QLabel(parentWidget);
        l->setObjectName(QStringLiteral("lblRestore_%1").arg(index));
        return l;
    };
    QLabel* listHeading = label(0, picture1);
    lblSelect_ = label(1, picture1);
    QLabel* folderLabel = label(2, picture2);
    QLabel* changeLabel = label(3, picture2);

    LV_ = new QTreeWidget(frame);
    LV_->setObjectName(QStringLiteral("LV"));
    LV_->setRootIsDecorated(false);
    LV_->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_->setHeaderLabels({QStringLiteral("Original Filename"), QStringLiteral("Backup Date/Time"),
                          QStringLiteral("Dimensions (kByte)"), QStringLiteral("Holds")});
    LV_->header()->setSectionsMovable(false);
    const int widths[] = {1740, 2040, 1620, 2400};
    std::vector<int> design;
    for (int i = 0; i < kColumnCount; ++i) {
        LV_->setColumnWidth(i, widths[i] / 15);
        LV_->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
        design.push_back(widths[i] / 15);
    }
    LV_->headerItem()->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    // The date and the size show whole; a long file name and what a copy holds give way.
    columns_ = new ListColumnLayout(LV_, std::move(design), {0, kHoldsColumn});
    LV_->setMinimumWidth((1740 + 2040 + 1620) / 15 + 8);

    txtBackupFolder_ = new QLineEdit(picture2);
    txtBackupFolder_->setObjectName(QStringLiteral("txtBackupFolder"));
    txtBackupFolder_->setReadOnly(true);
    auto* cmdChangeDir = new QPushButton(QStringLiteral("..."), picture2);
    cmdChangeDir->setObjectName(QStringLiteral("cmdChangeDir_0"));
    cmdRestore_ = new QPushButton(this);
    cmdRestore_->setObjectName(QStringLiteral("cmdRestore"));
    cmdRestore_->setDefault(true);
    cmdDelete_ = new QPushButton(this);
    cmdDelete_->setObjectName(QStringLiteral("cmdDelete"));
    auto* cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* top = new QVBoxLayout(picture1);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(listHeading);
    top->addWidget(lblSelect_);
    auto* folderRow = new QGridLayout(picture2);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->addWidget(folderLabel, 0, 0);
    folderRow->addWidget(txtBackupFolder_, 0, 1);
    folderRow->addWidget(cmdChangeDir, 0, 2);
    folderRow->addWidget(changeLabel, 1, 2);
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->addWidget(picture1);
    inFrame->addWidget(LV_);
    inFrame->addWidget(picture2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdDelete_);
    buttons->addStretch();
    buttons->addWidget(cmdRestore_);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(cmdChangeDir, &QPushButton::clicked, this, [this] { cmdChangeDir_Click(0); });
    connect(cmdRestore_, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    Form_Load();
}

void frmRestore::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    QString folder = RegReadString(BackupPathSetting);
    if (folder.isEmpty()) {
        folder = ProposedBackupFolder();
        if (folder.isEmpty()) {
            folder =
                BrowseForFolder(GetSpecialFolder(SpecialFolderPersonal), this, GetMessageText(132));
            if (folder.isEmpty()) {
                DialogState().DialogResult = QString();
                DialogState().ProgrammaticChange = true;
                closedAtLoad_ = true;
                return;
            }
        }
        RegWriteString(BackupPathSetting, folder);
    }
    ShowFolder(folder);
    FillBackupList();
}

void frmRestore::ShowFolder(const QString& folder)
{
    backupFolder_ = folder;
    txtBackupFolder_->setText(folder);
    txtBackupFolder_->setToolTip(folder);
}

void frmRestore::FillBackupList()
{
    LV_->clear();
    std::vector<RestoreCandidate> candidates;
    const QDir dir(txtBackupFolder_->text());
    const QFileInfoList files =
        txtBackupFolder_->text().isEmpty()
            ? QFileInfoList()
            : dir.entryInfoList({QStringLiteral("*.kvz")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        RestoreCandidate backup;
        backup.Path = dir.filePath(file.fileName());
        const QDateTime stamp = ReadBackupFileName(file.fileName()).Stamp;
        backup.Made = stamp.isValid() ? stamp : file.lastModified();
        backup.Size = file.size();
        BackupContents read = ReadBackupContents(backup.Path);
        backup.Contents = std::move(read.Contents);
        backup.Unread = read.Unread;
        candidates.push_back(std::move(backup));
    }
    // Every copy the program keeps beside the database, whichever folder the backups are in.
    for (KeptCopyDescription& copy : DescribeKeptCopies(databasePath_)) {
        RestoreCandidate kept;
        kept.Path = copy.Copy.Path;
        kept.Contents.Rows = copy.Rows;
        kept.Contents.NewestEntry = copy.NewestEntry;
        if (!kept.Contents.Rows)
            kept.Unread = QStringLiteral("damaged");
        kept.Made = copy.Copy.Made;
        kept.Size = copy.Copy.Size;
        kept.Kept = std::move(copy);
        candidates.push_back(std::move(kept));
    }
    OrderRestoreCandidates(candidates);
    for (const RestoreCandidate& candidate : candidates) {
        const QString name =
            candidate.Kept ? QFileInfo(candidate.Path).fileName()
                           : ReadBackupFileName(QFileInfo(candidate.Path).fileName()).OriginalName;
        auto* item = new QTreeWidgetItem(LV_, {name, FormatStamp(candidate.DataTime()),
                                               SizeInKilobytes(candidate.Size),
                                               CandidateContents(candidate, true)});
        item->setData(0, kTagRole, candidate.Path);
        item->setData(0, kKeptCopyRole, candidate.Kept.has_value());
        item->setData(0, kHoldsRole, CandidateContents(candidate, false));
        item->setData(0, kRestoredRole, RestoredFrom(candidate));
        item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        SetRowTip(item, CandidateTip(candidate));
    }
    columns_->Fit();
    // The list is as wide as its names, dates and sizes need, for the dialog to open at that
    // width, but never wider than the screen: there the names and contents give way.
    int needed = 2 * LV_->frameWidth() + LV_->verticalScrollBar()->sizeHint().width() +
                 std::min(columns_->NeededWidth(0), kWidestNameColumn) + kHoldsColumnShown;
    for (int column : {1, kSizeColumn})
        needed += columns_->NeededWidth(column);
    if (const QScreen* screen = LV_->screen())
        needed = std::min(needed, screen->availableGeometry().width() - kScreenMargin);
    LV_->setMinimumWidth(std::max(LV_->minimumWidth(), needed));
    const bool any = LV_->topLevelItemCount() > 0;
    if (const int preselected = PreselectedCandidate(candidates); preselected >= 0) {
        LV_->setCurrentItem(LV_->topLevelItem(preselected));
        LV_->scrollToItem(LV_->topLevelItem(preselected));
    } else {
        LV_->setCurrentItem(nullptr);
        LV_->clearSelection();
    }
    cmdRestore_->setEnabled(any);
    cmdDelete_->setVisible(any);
    lblSelect_->setVisible(any);
}

void frmRestore::cmdChangeDir_Click(int)
{
    const QString folder = BrowseForFolder(txtBackupFolder_->text(), this, GetMessageText(144));
    if (folder.isEmpty())
        return;
    ShowFolder(folder);
    FillBackupList();
}

void frmRestore::cmdDelete_Click()
{
    QTreeWidgetItem* item = LV_->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString path = item->data(0, kTagRole).toString();
    if (item->data(0, kKeptCopyRole).toBool()) {
        // A kept copy may hold the only copy of what it holds: the question says what goes.
        const QString question =
            GetMessageText(145) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path) +
            QStringLiteral("\nholds ") + item->data(0, kHoldsRole).toString() +
            QStringLiteral(".\nIt may hold the only copy of some of your entries; deleted, it "
                           "cannot be restored.");
        if (Shell().ShowMessageWithDefault(question, MessageButtons::YesNo,
                                           MessageIcon::Exclamation,
                                           MessageAnswer::No) != MessageAnswer::Yes)
            return;
    } else if (!ConfirmLoss(GetMessageText(145), QFileInfo(path).fileName(), MessageButtons::YesNo,
                            MessageIcon::None)) {
        return;
    }
    if (!QFile::remove(path) && QFileInfo::exists(path)) {
        ShowOkMessage(QStringLiteral("The file\n") + QDir::toNativeSeparators(path) +
                      QStringLiteral("\ncould not be deleted; it stays where it is."));
        return;
    }
    delete item;
    const bool any = LV_->topLevelItemCount() > 0;
    cmdRestore_->setEnabled(any);
    cmdDelete_->setVisible(any);
    lblSelect_->setVisible(any);
}

void frmRestore::cmdCancel_Click()
{
    cancelled_ = true;
    DialogState().DialogResult = QString();
    DialogState().ProgrammaticChange = true;
    outcome_ = Outcome::Cancelled;
    QDialog::reject();
}

void frmRestore::reject()
{
    cmdCancel_Click();
}

QString frmRestore::TargetFolder(const QString& storedPath)
{
    // The user chooses where the backup goes back to. The dialog proposes the folder the backup
    // was made in when that is a plain existing folder (a path climbing with ".." is proposed
    // nowhere), else the open database's folder, else the documents folder; the backup's
    // stored folder is never used without the user's choice.
    QString preset;
    const QFileInfo stored(storedPath);
    const QString storedFolder = stored.path();
    if (stored.isAbsolute() &&
        QDir::cleanPath(storedPath) == QDir::fromNativeSeparators(storedPath) &&
        QFileInfo(storedFolder).isDir())
        preset = storedFolder;
    else if (!Session().DbPath.isEmpty())
        preset = QFileInfo(Session().DbPath).absolutePath();
    else
        preset = GetSpecialFolder(SpecialFolderPersonal);
    DialogState().DialogResult = preset;
    frmBackup folderDialog(this);
    ShowModalDialog(folderDialog);
    return DialogState().DialogResult.toString();
}

QString frmRestore::CopyAndCheck(const QString& copyPath, QString& databasePath)
{
    // A kept copy goes back to the database it was kept beside, through the restore's own
    // steps: copied to the name an expanded backup waits under, checked, then put in place. An
    // expanded backup left behind is itself copied, under a name of its own.
    databasePath = databasePath_;
    QString expanded = ExpandedBackupPath(databasePath);
    if (QFileInfo(copyPath).absoluteFilePath() == QFileInfo(expanded).absoluteFilePath())
        expanded = FreeFileName(expanded + QStringLiteral("-copy"));
    if (const QString full =
            NotEnoughSpaceText(QFileInfo(expanded).absolutePath(), QFileInfo(copyPath).size());
        !full.isEmpty()) {
        ShowOkMessage(full);
        return QString();
    }
    const PreparedKeptCopy prepared = PrepareKeptCopyForRestore(copyPath, expanded, held_.Hash());
    if (prepared.Code < 0) {
        ShowOkMessage(GetMessageText(-prepared.Code));
        return QString();
    }
    // The room may have gone since the check above: that is no fault of the copy.
    if (prepared.Code == DaoErr::DiskFull) {
        QString full =
            NotEnoughSpaceText(QFileInfo(expanded).absolutePath(), QFileInfo(copyPath).size());
        if (full.isEmpty())
            full = QStringLiteral("The disk holding ") +
                   QDir::toNativeSeparators(QFileInfo(expanded).absolutePath()) +
                   QStringLiteral(" has no room for a copy of ") +
                   QDir::toNativeSeparators(copyPath) +
                   QStringLiteral(". Nothing has been changed.");
        ShowOkMessage(full);
        return QString();
    }
    if (prepared.Code != 0) {
        ShowOkMessage(QStringLiteral("The copy ") + QDir::toNativeSeparators(copyPath) +
                      QStringLiteral(" cannot be read (") + DaoErrorText(prepared.Code) +
                      QStringLiteral("). Nothing has been changed."));
        return QString();
    }
    if (!prepared.Note.isEmpty())
        ShowOkMessage(prepared.Note);
    return expanded;
}

QString frmRestore::ExpandAndCheck(const QString& backupPath, QString& databasePath)
{
    const BackupResult trailer = ReadBackupTrailer(backupPath);
    if (!trailer.ok()) {
        ShowCodecMessage(trailer);
        return QString();
    }
    const QString folder = TargetFolder(trailer.backup.storedPath);
    if (folder.isEmpty())
        return QString();
    if (const QString full = NotEnoughSpaceText(folder, trailer.backup.uncompressedSize);
        !full.isEmpty()) {
        ShowOkMessage(full);
        return QString();
    }
    const ExpandedRestore restore =
        ExpandBackupForRestore(backupPath, trailer.backup, folder, held_.Hash());
    if (!restore.ok()) {
        ShowOkMessage(restore.FailureText());
        return QString();
    }
    databasePath = restore.DatabasePath;
    return restore.ExpandedPath;
}

void frmRestore::cmdRestore_Click()
{
    SetBusy(this, true);
    struct NotBusy {
        frmRestore* form;
        ~NotBusy() { SetBusy(form, false); }
    } notBusy{this};

    QTreeWidgetItem* item = LV_->currentItem();
    if (!item || !item->isSelected()) {
        ShowOkMessage(GetMessageText(161));
        return;
    }
    QString databasePath;
    const QString chosen = item->data(0, kTagRole).toString();
    const QString restoredFrom = item->data(0, kRestoredRole).toString();
    const bool fromKeptCopy = item->data(0, kKeptCopyRole).toBool();
    const QString expanded =
        fromKeptCopy ? CopyAndCheck(chosen, databasePath) : ExpandAndCheck(chosen, databasePath);
    if (expanded.isEmpty())
        return;
    // A restore that goes no further leaves an expanded backup where a later restore replaces it
    // whole and the next opening removes it; the copy made of a kept copy, which stays listed
    // itself, goes at once.
    const auto leaveUnplaced = [&] {
        if (fromKeptCopy)
            QFile::remove(expanded);
    };
    // The time-out may have closed this window over a note of the check: the restore stops.
    if (cancelled_) {
        leaveUnplaced();
        return;
    }

    // The file the restore replaces is kept beside those earlier restores replaced; where
    // they have reached their number, the oldest may go, on the user's word only. Asked first,
    // so that the restore's question names the name the replaced file then takes.
    if (QFileInfo::exists(databasePath))
        OfferToDeleteOldestKeptCopy(databasePath, KeptCopyKind::ReplacedByRestore);
    // The database in the restored file's place is replaced by an older copy: every way out of
    // both questions keeps it (Enter, Esc, the close button, the time-out: Cancel at the first,
    // Yes, cancel the restore, at the second), and the first names where it would be kept. The
    // time-out closes this window with the question over it: nothing more is asked then.
    ShellServices& shell = Shell();
    const bool accepted =
        !cancelled_ &&
        (shell.AskKeeping(RestoreQuestion(databasePath, *item), MessageButtons::OkCancel,
                          MessageIcon::Exclamation, MessageAnswer::Cancel) == MessageAnswer::Ok ||
         (!cancelled_ &&
          shell.AskKeeping(GetMessageText(139), MessageButtons::YesNo, MessageIcon::None,
                           MessageAnswer::Yes) == MessageAnswer::No));
    if (!accepted || cancelled_) {
        leaveUnplaced();
        DialogState().ProgrammaticChange = true;
        Finish(Outcome::Cancelled);
        return;
    }

    CloseDatabase();
    QString keptAs;
    QString failure;
    const int code = PlaceRestoredFile(expanded, databasePath, &keptAs, &failure);
    DialogState().ProgrammaticChange = false;
    if (code == 0) {
        restoredText_ = QStringLiteral("The database file\n") +
                        QDir::toNativeSeparators(databasePath) +
                        QStringLiteral("\nis restored from ") + restoredFrom + QLatin1Char('.');
        // Said when the name differs from the one the question gave (taken meanwhile).
        if (!keptAs.isEmpty() && keptAs != askedKeptAs_)
            ShowOkMessage(QStringLiteral("The database file the restore replaced is kept as\n") +
                          QDir::toNativeSeparators(keptAs) + QLatin1Char('.'));
        if (!held_.Held())
            ShowOkMessage(GetMessageText(140));
        Session().DbPath = databasePath;
        Finish(Outcome::Restored);
    } else {
        QFile::remove(expanded);
        ShowOkMessage(QStringLiteral("The restored file could not be put in the place of\n") +
                      QDir::toNativeSeparators(databasePath) + QStringLiteral("\n") + failure +
                      QStringLiteral("\n\nThe database file is as it was."));
        Session().DbPath = previousPath_;
        Finish(Outcome::Failed);
    }
}

void frmRestore::Finish(Outcome outcome)
{
    outcome_ = outcome;
    DialogState().DialogResult = QString();
    done(outcome == Outcome::Cancelled ? QDialog::Rejected : QDialog::Accepted);
}

} // namespace kv
