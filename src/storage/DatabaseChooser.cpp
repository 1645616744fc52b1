#include "storage/DatabaseChooser.h"

#include "platform/Dao.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseOpening.h"
#include "storage/PassphraseEntry.h"
#include "storage/RestoreLeftovers.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

namespace kv {

namespace {
constexpr int kMessageAlreadyRunning = 135;
} // namespace

int TryOpenDatabaseFile(const QString& path)
{
    if (path.isEmpty())
        return -1;
    // The path is taken by value: it may be DbPath itself, which a refusal clears.
    const QString file = path;
    SettleInterruptedRestore(file);
    int result = 0;
    try {
        Database test = DBEngine::OpenDatabase(file, true);
        // A sound file of the engine that is not this program's (an empty one, another
        // program's) is refused here, before anything reads or repairs it as a database of ours.
        const bool ours = HasProgramTable(test);
        test.Close();
        // The engine reads a file of a version it cannot write; the opening would fail at its
        // first write, long after the passphrase.
        const QString problem = FileProblemText(file, ours);
        if (!problem.isEmpty()) {
            Shell().ShowMessage(DaoErrorText(DaoErr::NotADatabase) + QLatin1Char('\n') + problem +
                                    QStringLiteral("\n\n") + GetMessageText(46),
                                MessageButtons::Ok, MessageIcon::Exclamation);
            Session().DbPath.clear();
            return DaoErr::NotADatabase;
        }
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
        if (result == DaoErr::NotADatabase) {
            bool copyInPlace = false;
            return OfferSafetyCopyThenRepair(e.description(), copyInPlace);
        }
    }
    if (result != 0)
        Session().DbPath.clear();
    return result;
}

int OfferRepair(const QString& description)
{
    const MessageAnswer answer =
        Shell().ShowMessage(description + QStringLiteral("\n\n") + GetMessageText(46),
                            MessageButtons::YesNo, MessageIcon::Exclamation);
    if (answer == MessageAnswer::Yes)
        return RepairDatabaseFile();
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
    // A journal that was not the file's own was kept aside, and the file may check sound now;
    // it is damage all the same.
    if (std::optional<QString> journal = DBEngine::TakeJournalSetAside(path))
        return journal;
    const std::optional<DaoError> damage = DBEngine::CheckDatabase(path);
    if (!damage || damage->number() != DaoErr::NotADatabase)
        return std::nullopt;
    return damage->description();
}

int RepairDatabaseFile()
{
    StorageSession& s = Session();
    ShellServices& shell = Shell();
    shell.SetMainPointerBusy(true);
    const int repaired = RepairWithReport(s.DbPath);
    shell.SetMainPointerBusy(false);
    if (repaired != 0) {
        s.DbPath.clear();
        return repaired;
    }
    return TryOpenDatabaseFile(s.DbPath);
}

int OpenDatabaseDialog()
{
    StorageSession& s = Session();
    s.DbPath.clear();
    FileDialogRequest request;
    request.Save = false;
    request.Filter = QStringLiteral("Kelvane KVN (*.kvn)|*.kvn|") + GetMessageText(87) +
                     QStringLiteral(" (*.*)|*.*");
    request.Title = GetMessageText(88) + QStringLiteral(" KVN Velmora");
    request.FilterIndex = 1;
    request.FileMustExist = true;
    const std::optional<QString> chosen = Shell().ShowFileDialog(request);
    if (!chosen || chosen->isEmpty())
        return FileDialogCancelledCode;
    s.DbPath = *chosen;
    const int code = TryOpenDatabaseFile(s.DbPath);
    if (code != 0) {
        ShowOkMessage(GetMessageText(51));
        return code;
    }
    return 0;
}

} // namespace kv
