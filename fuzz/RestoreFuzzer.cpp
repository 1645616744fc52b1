// The restore of a backup: the .kvz trailer and expander, the check of the expanded file under
// the fixed passphrase, and putting it in the place of the database it replaces. Whatever the
// backup says, nothing may be written outside the folder chosen for the restore.
#include "FuzzSupport.h"
#include "shell/services/CompressedBackup.h"
#include "shell/services/RestoreBackup.h"
#include "storage/DatabaseMaintenance.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

using namespace kv;

namespace {

QString Folder(const char* name)
{
    return QDir(kvfuzz::WorkFolder()).filePath(QLatin1String(name));
}

// The backup's bytes with its stored path replaced.
QByteArray WithStoredPath(QByteArray backup, const QByteArray& path)
{
    const int length = static_cast<unsigned char>(backup.at(backup.size() - 6));
    const QByteArray tail = backup.right(5);
    backup.chop(6 + length);
    return backup + path + static_cast<char>(path.size()) + tail;
}

void WriteSeeds()
{
    QDir().mkpath(Folder("seed"));
    const QString database = QDir(Folder("seed")).filePath(QStringLiteral("mydata.kvn"));
    if (kvfuzz::MakeKeyedDatabase(database) != 0)
        std::abort();
    const QString backup = QDir(Folder("seed")).filePath(QStringLiteral("mydata.kvz"));
    if (!CompressFile(database, backup).ok())
        std::abort();
    const QByteArray bytes = kvfuzz::ReadFile(backup);
    kvfuzz::WriteSeed(QStringLiteral("backup"), bytes);
    kvfuzz::WriteSeed(QStringLiteral("backup-windows-path"),
                      WithStoredPath(bytes, "C:\\Data\\mydata.kvn"));
}

KELVANE_FUZZ_SEEDS(WriteSeeds)

// Every file below the work folder lies in one of the folders the restore may use, and the
// working directory stays empty.
void CheckNothingStrayed()
{
    const QString allowed[] = {Folder("backup"), Folder("target")};
    QDirIterator it(kvfuzz::WorkFolder(),
                    QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isDir() && !info.isSymLink())
            continue;
        const QString folder = info.absolutePath();
        if (folder != allowed[0] && folder != allowed[1]) {
            std::fprintf(stderr, "the restore wrote %s\n", qPrintable(info.filePath()));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvfuzz::ResetSession();
    kvfuzz::ClearWorkFolder();
    // Relative paths would land here, inside the work folder, where the check finds them.
    QDir().mkpath(Folder("current"));
    QDir::setCurrent(Folder("current"));
    QDir().mkpath(Folder("backup"));
    QDir().mkpath(Folder("target"));
    const QString backup = QDir(Folder("backup")).filePath(QStringLiteral("mydata.kvz"));
    if (!kvfuzz::WriteFile(backup, std::string_view(reinterpret_cast<const char*>(data), size)))
        std::abort();

    const BackupResult trailer = ReadBackupTrailer(backup);
    if (trailer.ok()) {
        const ExpandedRestore restore = ExpandBackupForRestore(
            backup, trailer.backup, Folder("target"), kvfuzz::PassphraseHash());
        if (restore.ok()) {
            // A database in the way, which the restore keeps as "<name>.kvb".
            kvfuzz::WriteFile(restore.DatabasePath, "the database the restore replaces");
            (void)PlaceRestoredFile(restore.ExpandedPath, restore.DatabasePath);
        }
    }
    QDir::setCurrent(kvfuzz::WorkFolder());
    CheckNothingStrayed();
    return 0;
}
