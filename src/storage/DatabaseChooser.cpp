#include "storage/DatabaseChooser.h"

#include "platform/Dao.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseOpening.h"
#include "storage/KeyRecords.h"
#include "storage/PassphraseEntry.h"
#include "storage/RestoreLeftovers.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kv {

namespace {

constexpr int kMessageAlreadyRunning = 135;

// The files the user chose to open although they cannot be locked, for the program's run.
QStringList& OpenedWithoutLock()
{
    static QStringList files;
    return files;
}

QString Canonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

} // namespace

bool ConfirmOpeningWithoutLock(const QString& path)
{
    if (path.isEmpty() || OpenedWithoutLock().contains(Canonical(path)))
        return true;
    const std::optional<QString> reason = DBEngine::LockUnavailable(path);
    if (!reason)
        return true;
    const QString text =
        QStringLiteral("The database file\n") + QDir::toNativeSeparators(path) +
        QStringLiteral("\ncannot be locked: its file system offers no locks (") + *reason +
        QStringLiteral(").\n\nWhile Kelvane has it open, nothing keeps another Kelvane, on this "
                       "computer or another, from opening it too, and what one of them saves "
                       "can then be refused or lost in the other.\n\nOpen it all the same?");
    if (Shell().ShowMessageWithDefault(text, MessageButtons::YesNo, MessageIcon::Exclamation,
                                       MessageAnswer::No) != MessageAnswer::Yes)
        return false;
    OpenedWithoutLock() << Canonical(path);
    return true;
}

void TellOfJournalSetAside(const QString& path)
{
    if (const std::optional<QString> journal = DBEngine::TakeJournalSetAside(path))
        Shell().ShowMessage(*journal +
                                QStringLiteral("\n\nThe database file itself is as it was; it "
                                               "opens as it is."),
                            MessageButtons::Ok, MessageIcon::Exclamation);
}

std::optional<QString> NotThisProgramsDatabase(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (QString problem = FileProblemText(path); !problem.isEmpty())
        return problem;
    // The engine would settle a journal or log beside the file at its open, which writes: that
    // is the opening's to do, with its own message.
    for (const char* beside : {"-journal", "-wal"})
        if (QFileInfo::exists(path + QLatin1String(beside)))
            return std::nullopt;
    try {
        Database db = DBEngine::OpenDatabaseUnchecked(path, true);
        const bool ours = HasProgramTable(db);
        db.Close();
        if (!ours)
            return FileProblemText(path, false);
    } catch (const DaoError&) {
        // Table definitions that do not read: damaged, maybe one of ours.
    }
    return std::nullopt;
}

QString NotThisProgramsDatabaseText(const QString& path, const QString& problem)
{
    return QStringLiteral("The file\n") + QDir::toNativeSeparators(path) +
           QStringLiteral("\ncannot be opened as a Kelvane database. ") + problem +
           QStringLiteral("\n\nKelvane opens only its own database files. Nothing in this one "
                          "has been read or changed, and there is nothing of Kelvane's in it to "
                          "repair.");
}

namespace {

// What is said of a database path where no regular file stands.
QString NotARegularFileText(const QString& path, const QString& kind)
{
    return QStringLiteral("The database path\n") + QDir::toNativeSeparators(path) +
           QStringLiteral("\nis ") + kind +
           QStringLiteral(", not a file. Kelvane opens only database files; nothing there has "
                          "been read or changed.");
}

// A file that plainly is no database of the program, and no copy of one of its databases to put
// in its place either: the problem in words.
std::optional<QString> RefusedAsNotOurs(const QString& file)
{
    std::optional<QString> problem = NotThisProgramsDatabase(file);
    if (problem && FindSoundSafetyCopy(file, false))
        return std::nullopt;
    return problem;
}

} // namespace

std::optional<QString> RefusalBeforeClosing(const QString& path)
{
    if (const std::optional<QString> kind = DBEngine::NotARegularFile(path))
        return NotARegularFileText(path, *kind);
    if (DBEngine::HeldByAnotherProgram(path))
        return GetMessageText(kMessageAlreadyRunning);
    if (const std::optional<QString> problem = RefusedAsNotOurs(path))
        return NotThisProgramsDatabaseText(path, *problem);
    return std::nullopt;
}

namespace {

// Names the file as no database of the program; DbPath forgets it.
int RefuseNotThisProgramsFile(const QString& file, const QString& problem)
{
    Shell().ShowMessage(NotThisProgramsDatabaseText(file, problem), MessageButtons::Ok,
                        MessageIcon::Exclamation);
    Session().DbPath.clear();
    return NotThisProgramsFileCode;
}

int TestOpen(const QString& file)
{
    // Refused before anything opens it or reads beside it: the open of a named pipe would wait
    // for a writer for ever.
    if (const std::optional<QString> kind = DBEngine::NotARegularFile(file)) {
        Shell().ShowMessage(NotARegularFileText(file, *kind), MessageButtons::Ok,
                            MessageIcon::Exclamation);
        Session().DbPath.clear();
        return DaoErr::CannotOpen;
    }
    SettleInterruptedSteps(file);
    if (!ConfirmOpeningWithoutLock(file)) {
        Session().DbPath.clear();
        return DaoErr::CannotLock;
    }
    int result = 0;
    try {
        Database test = DBEngine::OpenDatabase(file, true);
        TellOfJournalSetAside(file);
        // A sound file of the engine that is not this program's (an empty one, another
        // program's) is refused here, before anything reads or repairs it as a database of ours.
        const bool ours = HasProgramTable(test);
        test.Close();
        // The engine reads a file of a version it cannot write; the opening would fail at its
        // first write, long after the passphrase.
        if (const QString problem = FileProblemText(file, ours); !problem.isEmpty())
            return RefuseNotThisProgramsFile(file, problem);
    } catch (const DaoError& e) {
        result = e.number();
        if (result == DaoErr::Locked) {
            // Another instance of this program has the file open, from whatever session.
            if (DBEngine::HeldByAnotherProgram(file))
                ShowOkMessage(GetMessageText(kMessageAlreadyRunning));
            else
                ShowOkMessage(file + QStringLiteral("\n\n") + DaoErrorText(DaoErr::Locked));
            return result;
        }
        // The journal set aside first, then the damage of the file itself.
        TellOfJournalSetAside(file);
        if (result == DaoErr::NotADatabase) {
            // Nothing to repair in a file that never was one of ours; but a file of ours that
            // something wrote over has its sound safety copy beside it, which is offered.
            if (const std::optional<QString> problem = RefusedAsNotOurs(file))
                return RefuseNotThisProgramsFile(file, *problem);
            bool copyInPlace = false;
            return OfferSafetyCopyThenRepair(e.description(), copyInPlace);
        }
    }
    if (result != 0)
        Session().DbPath.clear();
    return result;
}

} // namespace

int TryOpenDatabaseFile(const QString& path)
{
    if (path.isEmpty())
        return -1;
    // The path is taken by value: it may be DbPath itself, which a refusal clears.
    const QString file = path;
    try {
        return TestOpen(file);
    } catch (const std::exception& e) {
        const int code = OpeningFailedUnexpectedly(e);
        Session().DbPath.clear();
        return code;
    }
}

int OfferRepair(const QString& description, bool* copyInPlace)
{
    // The file first: the question may follow the choice of a file, or come at the start.
    QString text = description;
    if (const QString& path = Session().DbPath; !path.isEmpty())
        text = QDir::toNativeSeparators(path) + QStringLiteral("\n\n") + text;
    const MessageAnswer answer =
        Shell().ShowMessage(text + QStringLiteral("\n\n") + GetMessageText(46) +
                                QStringLiteral("\n\n") + QString::fromUtf8(RepairQuestion),
                            MessageButtons::YesNo, MessageIcon::Exclamation);
    if (answer == MessageAnswer::Yes)
        return RepairDatabaseFile(copyInPlace);
    Session().DbPath.clear();
    return DaoErr::NotADatabase;
}

std::optional<QString> DamageBehindFailure(int code, const QString& path)
{
    switch (code) {
    case 0:
    case ProgramEndingCode:
    case PassphraseCancelledCode:
    case PassphraseTooShortCode:
    case DaoErr::Locked:
    case DaoErr::CannotLock:
    case DaoErr::FileInUse:
    case DaoErr::FileNotFound:
    case DaoErr::PathNotFound:
    case DaoErr::CannotOpen:
    case DaoErr::DiskFull:
    case DaoErr::OutOfMemory:
        return std::nullopt;
    default:
        break;
    }
    if (ProgramEnding() || path.isEmpty())
        return std::nullopt;
    const std::optional<DaoError> damage = DBEngine::CheckDatabase(path);
    if (damage && damage->number() == DaoErr::NotADatabase)
        return damage->description();
    // A file that lacks the records that open it is damaged, whatever the check found: rows
    // another program took out leave every page sound.
    if (const QString missing = OpeningRecordsDamageText(code); !missing.isEmpty())
        return missing;
    return std::nullopt;
}

int RepairDatabaseFile(bool* copyInPlace)
{
    StorageSession& s = Session();
    ShellServices& shell = Shell();
    shell.SetMainPointerBusy(true);
    const int repaired = RepairWithReport(s.DbPath, true, copyInPlace);
    shell.SetMainPointerBusy(false);
    if (repaired != 0) {
        s.DbPath.clear();
        return repaired;
    }
    return TryOpenDatabaseFile(s.DbPath);
}

std::optional<QString> ChooseDatabaseFile()
{
    FileDialogRequest request;
    request.Save = false;
    request.Filter = QStringLiteral("Kelvane KVN (*.kvn)|*.kvn|") + GetMessageText(87) +
                     QStringLiteral(" (*.*)|*.*");
    request.Title = GetMessageText(88) + QStringLiteral(" KVN Velmora");
    request.FilterIndex = 1;
    request.FileMustExist = true;
    std::optional<QString> chosen = Shell().ShowFileDialog(request);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

int OpenChosenDatabaseFile(const QString& path)
{
    StorageSession& s = Session();
    s.DbPath = path;
    const int code = TryOpenDatabaseFile(s.DbPath);
    // A file the user chose not to open without a lock is no unknown format; one named as no
    // database of the program has been said to be one.
    if (code != 0 && code != DaoErr::CannotLock && code != NotThisProgramsFileCode)
        ShowOkMessage(GetMessageText(51));
    return code;
}

int OpenDatabaseDialog()
{
    Session().DbPath.clear();
    const std::optional<QString> chosen = ChooseDatabaseFile();
    if (!chosen)
        return FileDialogCancelledCode;
    return OpenChosenDatabaseFile(*chosen);
}

} // namespace kv
