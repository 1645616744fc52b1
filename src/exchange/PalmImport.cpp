/*
 * Drives one binary Palm import from the file dialog to the end message. RunPalmImport picks and
 * checks the file, ImportPalmRecords adds the busy state and a last catch, and RunFrame reads the
 * header, maps categories, asks, and has StoreRecords loop over the records. One PalmReader walks
 * the file in memory, so the header must be read before the records and from the same reader. The
 * category mapping passes through ExchangeState: MapFileCategories fills it and StoreRecords looks
 * every record up in it, so that order is fixed too.
 */
#include "exchange/PalmImport.h"

#include "exchange/ExchangeState.h"
#include "exchange/ImportCommon.h"
#include "platform/Dao.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <optional>

namespace kv {
namespace {

constexpr int kImportAbortedMessage = 9;
constexpr int kNoFreeIdMessage = 52;
constexpr int kWrongVersionMessage = 129;

// Rows are positional: kind, section, title, filter, check kind, end message, busy flag. The
// datebook's check kind of 0 skips the signature check, so a wrong file of that kind is first
// noticed by its version tag in RunFrame.
const PalmImportSpec kSpecs[] = {
    {PalmFileKind::Datebook, 12, QStringLiteral("Enter Palm Datebook File"),
     QStringLiteral("Palm exported datebook |*.dba"), 0, 8, false},
    {PalmFileKind::Address, 11, QStringLiteral("Enter Palm Address Book File"),
     QStringLiteral("Palm addressbook (*.aba;*.tab;*.txt)|*.aba;*.tab;*.txt"), PalmCheckAddress, 17,
     true},
    {PalmFileKind::Memo, 14, QStringLiteral("Enter Palm Memopad File"),
     QStringLiteral("Palm Memopad |*.mpa;*.dat"), PalmCheckMemo, 28, true},
    {PalmFileKind::Todo, 15, QStringLiteral("Enter Palm ToDo File"),
     QStringLiteral("Palm ToDo |*.tda;*.dat"), PalmCheckTodo, 30, true},
};

// A damaged record does not throw: the reader turns not Ok() and the fields read after that point
// are zero or empty. The caller must test Ok() before it uses the result.
PalmRecord ReadRecord(PalmReader& file, PalmFileKind kind)
{
    switch (kind) {
    case PalmFileKind::Datebook:
        return ReadPalmDatebookRecord(file);
    case PalmFileKind::Address:
        return ReadPalmAddressRecord(file);
    case PalmFileKind::Memo:
        return ReadPalmMemoRecord(file);
    case PalmFileKind::Todo:
        return ReadPalmTodoRecord(file);
    }
    return PalmMemoRecord();
}

// The error step's message. The records are one transaction, so after a failure none of them
// is stored, whichever record failed.
PalmImportResult Failed(PalmImportUi& ui)
{
    ui.ShowMessage(GetMessageText(ImportErrorMessage) + QStringLiteral(" 0 ") +
                   GetMessageText(RecordsImportedMessage));
    return {PalmImportOutcome::Failed, 0};
}

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    QByteArray bytes = file.readAll();
    // A read shorter than the reported size counts as a failure. An empty file passes as an empty
    // array and is stopped later, when the header read runs past the end.
    if (file.error() != QFileDevice::NoError || bytes.size() != size)
        return std::nullopt;
    return bytes;
}

// Maps the file's categories onto the section's and saves the extended catalogue; false when
// the catalogue cannot be read or saved. A file without categories leaves it as it is.
bool MapFileCategories(int section, const PalmFileHeader& header, PalmImportUi& ui)
{
    PalmCategoryMapping& mapping = ExchangeState().PalmCategories;
    // Reset before the early return, since the mapping is shared state and would otherwise still
    // hold an earlier import's categories.
    mapping = PalmCategoryMapping();
    if (header.Categories.empty())
        return true;
    std::vector<CategoryEntry> entries;
    if (LoadSectionCategories(section, entries) != 0)
        return false;
    mapping = MapPalmCategories(std::move(entries), header.Categories);
    for (int k = 0; k < mapping.NoFreeId; ++k)
        ui.ShowMessage(GetMessageText(kNoFreeIdMessage));
    return SaveImportedCategories(section, mapping.ImportCategories) == 0;
}

enum class LoopEnd { Stored, Failed, Abandoned };

// Reads and stores every record inside one transaction, committed only after the last; the
// records the target leaves out are noted in refusals.
LoopEnd StoreRecords(PalmFileKind kind, PalmReader& file, const PalmFileHeader& header,
                     PalmImportUi& ui, PalmImportTarget& target, ImportRefusals& refusals)
{
    Database& db = Session().CurrentDatabase;
    const PalmCategoryMapping& mapping = ExchangeState().PalmCategories;
    const std::int64_t count = header.RecordCount;
    try {
        // A return before Commit leaves through the guard's destructor, which drops the rows
        // already stored: if record 7 of 10 fails, the first six go with it.
        TransactionGuard transaction(db);
        for (std::int64_t i = 1; i <= count; ++i) {
            const PalmRecord record = ReadRecord(file, kind);
            // Tested before the record is used, or the zeros of a failed read would be stored as a
            // real record.
            if (!file.Ok())
                return LoopEnd::Failed;
            const std::int32_t recordId =
                std::visit([](const auto& r) { return r.RecordId; }, record);
            // An empty result is a category number the mapping does not accept and ends the
            // import; 0 is a valid result, Unfiled, and passes the test below.
            const std::optional<int> category = mapping.SectionCategory(
                std::visit([](const auto& r) { return r.Category; }, record));
            if (!category)
                return LoopEnd::Failed;
            ExchangeState().CurrentPalmRecordId = recordId;
            const PalmRecordContext context{db, header, i, count, recordId, *category};
            const StoreOutcome outcome = target.StoreRecord(record, context);
            if (outcome.Code != 0)
                return LoopEnd::Failed;
            // A refused record has code 0, so it is noted under its 1-based number and the loop
            // goes on.
            if (outcome.Refused)
                refusals.Add(QStringLiteral("Record %1").arg(i), *outcome.Refused);
            ui.SetStatusComment(QStringLiteral("Importing Record %1/%2").arg(i).arg(count));
            ui.ProcessEvents();
            // The events may have ended the program or closed the database under the import.
            if (ProgramEnding() || !Session().DatabaseOpen)
                return LoopEnd::Abandoned;
        }
        transaction.Commit();
    } catch (const std::exception&) {
        return LoopEnd::Failed;
    } catch (...) {
        return LoopEnd::Failed;
    }
    return LoopEnd::Stored;
}

PalmImportResult RunFrame(const PalmImportSpec& spec, const QString& path, PalmImportUi& ui,
                          PalmImportTarget& target)
{
    const std::optional<QByteArray> bytes = ReadWholeFile(path);
    if (!bytes)
        return Failed(ui);
    ui.SetStatusComment(QStringLiteral("Importing Categories"));
    // The reader only views the bytes, so they must stay alive and unchanged until StoreRecords is
    // done. The header read leaves it at the first record.
    PalmReader file(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    const PalmFileHeader header = ReadPalmFileHeader(file, spec.Kind);
    bool usable = file.Ok();
    if (file.Error() == PalmError::WrongVersion)
        ui.ShowMessage(GetMessageText(kWrongVersionMessage));
    try {
        // The short circuit keeps a failed header, whose fields may be partly filled, from
        // changing the saved categories.
        usable = usable && MapFileCategories(spec.Section, header, ui);
    } catch (const std::exception&) {
        usable = false;
    }
    if (!usable) {
        ui.ShowMessage(GetMessageText(kImportAbortedMessage));
        return {PalmImportOutcome::HeaderUnusable, 0};
    }
    bool headerTaken = false;
    try {
        // Runs even for a file with no records and before the question, so what a target saves
        // here, such as the address book's custom labels, stays after a cancel.
        headerTaken = target.HeaderRead(header);
    } catch (...) {
    }
    if (!headerTaken)
        return Failed(ui);
    if (header.RecordCount == 0) {
        ui.ShowMessage(GetMessageText(NoRecordsMessage));
        return {PalmImportOutcome::NoRecords, 0};
    }
    if (!ui.AskOkCancel(QString::number(header.RecordCount) + QLatin1Char(' ') +
                        GetMessageText(StartImportingMessage)))
        return {PalmImportOutcome::Declined, 0};

    ImportRefusals refusals;
    switch (StoreRecords(spec.Kind, file, header, ui, target, refusals)) {
    case LoopEnd::Failed:
        return Failed(ui);
    case LoopEnd::Abandoned:
        return {PalmImportOutcome::Abandoned, 0};
    case LoopEnd::Stored:
        break;
    }
    try {
        target.Refresh();
    } catch (...) {
        // The records are stored; a window that could not refill shows them at its next fill.
    }
    // Holds because a completed loop has either stored or refused each record: 20 records with 2
    // refused give 18.
    const std::int64_t stored = header.RecordCount - refusals.Count();
    QString end = refusals.EndText(GetMessageText(spec.EndMessage), stored);
    ui.ShowMessage(end);
    // The message can name left-out records by their own text, so it is wiped after being shown.
    WipeString(end);
    return {PalmImportOutcome::Imported, stored, refusals.Count()};
}

} // namespace

const PalmImportSpec& PalmImportSpecOf(PalmFileKind kind)
{
    for (const PalmImportSpec& spec : kSpecs)
        if (spec.Kind == kind)
            return spec;
    // A kind without a row gets the datebook's facts.
    return kSpecs[0];
}

int CheckPalmFile(PalmImportUi& ui, const QString& path, int kind)
{
    const PalmSignatureCheck check = CheckPalmSignature(path, kind);
    if (check.Message != 0)
        ui.ShowMessage(GetMessageText(check.Message));
    return check.Result;
}

PalmImportResult RunPalmImport(PalmFileKind kind, PalmImportUi& ui, PalmImportTarget& target,
                               const std::function<void(const QString& path)>& tabDelimited)
{
    const PalmImportSpec& spec = PalmImportSpecOf(kind);
    const QString path = ui.ShowOpenFileDialog(spec.DialogTitle, spec.DialogFilter);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (kind == PalmFileKind::Datebook)
            ui.ShowMessage(GetMessageText(kImportAbortedMessage));
        return {PalmImportOutcome::NoFile, 0};
    }
    if (spec.CheckKind != 0) {
        const int result = CheckPalmFile(ui, path, spec.CheckKind);
        // The result is TabDelimited however the callback fares, so a caller that needs the text
        // import's own outcome must capture it inside the callback.
        if (kind == PalmFileKind::Address && result == PalmCheckAddressText) {
            if (tabDelimited)
                tabDelimited(path);
            return {PalmImportOutcome::TabDelimited, 0};
        }
        // A good address file answers with another code than the one asked with: 2 is asked and 3
        // expected. The other kinds answer with their own code, 8 for a memo file.
        const int wanted = kind == PalmFileKind::Address ? PalmCheckAddressBinary : spec.CheckKind;
        if (result != wanted)
            return {PalmImportOutcome::Refused, 0};
    }
    return ImportPalmRecords(kind, path, ui, target);
}

PalmImportResult ImportPalmRecords(PalmFileKind kind, const QString& path, PalmImportUi& ui,
                                   PalmImportTarget& target)
{
    const PalmImportSpec& spec = PalmImportSpecOf(kind);
    if (spec.FrameSetsBusy)
        ui.SetBusy(true);
    PalmImportResult result;
    try {
        // Both paths only assign the result, with no return in between, so the busy state set
        // above is also cleared after a failure.
        result = RunFrame(spec, path, ui, target);
    } catch (...) {
        // Nothing may leave the frame as an exception: it runs inside an event handler.
        result = Failed(ui);
    }
    if (spec.FrameSetsBusy)
        ui.SetBusy(false);
    return result;
}

} // namespace kv
