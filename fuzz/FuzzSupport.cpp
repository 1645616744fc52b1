/*
 * Prepares the process a fuzz target runs in: a temporary home, the Qt application object and the
 * scripted shell, all in place before the first input. When started with the seed option it runs
 * the registered seed writers instead and exits before fuzzing begins. The session, the shell and
 * the work folder last as long as the process, so a target that uses them has to call ResetSession
 * and ClearWorkFolder between inputs, or one input would influence the next. MakeKeyedDatabase
 * fills that same session.
 */
#include "FuzzSupport.h"

#include "storage/CloseDatabase.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseInfo.h"
#include "storage/FieldCodec.h"
#include "storage/Hashes.h"
#include "storage/KeyRecords.h"
#include "storage/Session.h"
#include "texts/MessageTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kvfuzz {
namespace {

// A static inside the function, because SeedRegistration objects at file scope push into it during
// static initialization, when a global vector of this file might not be constructed yet.
std::vector<SeedWriter>& SeedWriters()
{
    static std::vector<SeedWriter> writers;
    return writers;
}

// Stays empty until the seed option names a folder; WriteSeed treats empty as a failure.
QString& SeedFolder()
{
    static QString folder;
    return folder;
}

// A folder made for this process and removed at its end.
QTemporaryDir* MakeFolder(const char* name)
{
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                             ? QStringLiteral("/dev/shm")
                             : QDir::tempPath();
    // QTemporaryDir replaces the XXXXXX at the end of the name with random characters, so
    // processes running side by side get separate folders. The caller owns the returned object,
    // and deleting it removes the folder.
    auto* dir = new QTemporaryDir(base + QLatin1Char('/') + QLatin1String(name));
    if (!dir->isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        std::abort();
    }
    return dir;
}

// The settings the program writes go to a home of this process, never to the user's.
void IsolateEnvironment()
{
    static std::unique_ptr<QTemporaryDir> home(MakeFolder("kelvane-fuzz-home-XXXXXX"));
    const QByteArray h = home->path().toLocal8Bit();
    // Qt derives its settings and data paths from these variables, so they are set before the
    // application object exists.
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", h.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace

kv::ByteString PassphraseHash()
{
    return kv::HashString256(Passphrase);
}

QString WorkFolder()
{
    static std::unique_ptr<QTemporaryDir> work(MakeFolder("kelvane-fuzz-XXXXXX"));
    return work->path();
}

void ClearWorkFolder()
{
    QDir dir(WorkFolder());
    // System also lists links whose target is gone, and Hidden lists dot files; without them such
    // entries would survive into the next input.
    for (const QString& entry :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(entry);
        // isDir follows links, so a link to a folder is singled out and removed as a link;
        // recursing through it would delete files outside the work folder.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void ResetSession()
{
    kv::StorageSession& s = kv::Session();
    if (s.DatabaseOpen)
        kv::CloseDatabase();
    // Done whatever DatabaseOpen says, so that the file object is closed after an opening that
    // never set the flag.
    s.CurrentDatabase.Close();
    kv::WipeOpeningSecrets();
    s.DbPath.clear();
    s.DatabaseOpen = false;
    s.LastUserName.clear();
    s.CurrentUser = kv::CurrentUserValues();
    s.UserOptions = kv::UserOptionsValues();
    s.UserSettings = kv::UserSettingsValues();
    s.ShowPrivate = false;
    s.OpenAttempts = 0;
    s.CreateAtDefaultPath = false;
    s.DatabaseInfo = kv::DatabaseInfoValues();
    s.UserFieldLabels = {};
    s.CurrentSection = 0;
    s.ProgramEnding = false;
    s.Closing = false;
    s.SoundMarkSetAside.clear();
    // Gives the next input its one Yes to the repair question again.
    Shell().Reset();
}

int MakeKeyedDatabase(const QString& path)
{
    kv::StorageSession& s = kv::Session();
    // The steps below get at most the path as an argument, so the path and both hashes have to be
    // in the session first. A failing step returns its code at once and undoes nothing.
    s.DbPath = path;
    s.PassphraseHash256.Assign(kv::HashString256(Passphrase));
    s.PassphraseHash160.Assign(kv::HashString160(Passphrase));
    if (const int code = kv::CreateDatabaseFile(path))
        return code;
    if (const int code = kv::InitDatabaseKeys())
        return code;
    s.DatabaseInfo = kv::NewDatabaseInfo();
    return kv::SaveDatabaseInfo();
}

kv::MessageAnswer FuzzShell::ShowMessage(const QString& text, kv::MessageButtons buttons,
                                         kv::MessageIcon)
{
    switch (buttons) {
    case kv::MessageButtons::Ok:
        return kv::MessageAnswer::Ok;
    case kv::MessageButtons::YesNo:
        // The repair question ends with message 46; every other question (a safety copy in the
        // file's place, a file without locks) keeps what is there.
        if (yesLeft_ > 0 && text.endsWith(kv::GetMessageText(46))) {
            // With yesLeft_ at 1 after a reset, the first repair question takes it to 0 and a
            // second one for the same input gets No.
            --yesLeft_;
            return kv::MessageAnswer::Yes;
        }
        return kv::MessageAnswer::No;
    default:
        return kv::MessageAnswer::Cancel;
    }
}

bool FuzzShell::ShowPassphraseDialog(const kv::PassphraseDialogRequest&)
{
    kv::Session().PassphraseText.Assign(QString(Passphrase));
    return true;
}

FuzzShell& Shell()
{
    static FuzzShell shell;
    return shell;
}

// Ends the process with status 1 on failure, so an incomplete seed set is not taken for a finished
// one.
void WriteSeed(const QString& name, std::string_view bytes)
{
    if (SeedFolder().isEmpty() || !WriteFile(QDir(SeedFolder()).filePath(name), bytes)) {
        std::fprintf(stderr, "cannot write the seed %s\n", qPrintable(name));
        std::exit(1);
    }
}

void WriteSeed(const QString& name, const QByteArray& bytes)
{
    // The size is passed along explicitly, so zero bytes inside a seed do not cut it short.
    WriteSeed(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An existing file is truncated first, and writing fewer bytes than given counts as failure.
bool WriteFile(const QString& path, std::string_view bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Runs before main and only stores the writer; calling it here would be too early, as there is no
// Qt application object yet.
SeedRegistration::SeedRegistration(SeedWriter writer)
{
    SeedWriters().push_back(std::move(writer));
}

} // namespace kvfuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kvfuzz::IsolateEnvironment();
    // QCoreApplication keeps references to these for its whole life, hence the statics. It gets
    // just the program name, so the fuzzer's own options stay out of Qt's argument handling.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    kv::InstallShellServices(&kvfuzz::Shell());

    const char* const option = "--write-seeds=";
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], option, std::strlen(option)) != 0)
            continue;
        // Skips the 14 characters of the option, so "--write-seeds=/tmp/s" gives "/tmp/s".
        const QString folder = QString::fromLocal8Bit((*argv)[i] + std::strlen(option));
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            std::exit(1);
        }
        // Has to be set before the writers run, since WriteSeed exits while it is empty.
        kvfuzz::SeedFolder() = folder;
        for (const kvfuzz::SeedWriter& writer : kvfuzz::SeedWriters())
            writer();
        // The session is reset first, so that database files are closed before the folder is
        // emptied.
        kvfuzz::ResetSession();
        kvfuzz::ClearWorkFolder();
        // Leaving through exit keeps the fuzzing loop from starting and still runs the static
        // destructors, which remove the temporary folders.
        std::exit(0);
    }
    return 0;
}
