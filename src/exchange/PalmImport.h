#pragma once
// The frame the four binary Palm imports share: the file dialog, the signature check, the
// header with its categories mapped onto the section's (missing ones created and saved), the
// count question, the loop that stores every record, the end message and the refresh, and one
// way of failing.
//
// What is particular to a kind is a PalmImportTarget: the frame reads each record whole, checks
// its category number and hands it over with the section category it maps to; the target
// stores its row(s) with its section's own record code. What the frame shows and asks goes
// through PalmImportUi (the widget side is exchange/view).
//
// The records are stored in one transaction: an import that fails on a damaged record or a
// database error leaves no record of the file behind, and says so ("... 0 records imported.").
// A record its section cannot keep as it stands (ImportRefusals.h) is left out and named at
// the end; the others are stored. The categories the header created are saved before the
// question and stay, as they do when the question is cancelled.
#include "exchange/ImportRefusals.h"
#include "exchange/ImportUi.h"
#include "exchange/PalmCategories.h"
#include "exchange/PalmFile.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <variant>

namespace kv {

class Database;

// What the frame shows and asks: the file dialog besides what every import shows.
class PalmImportUi : public ImportUi {
public:
    // The open-file dialog for an existing file; the chosen path, or the empty text on Cancel.
    virtual QString ShowOpenFileDialog(const QString& title, const QString& filter) = 0;
};

// One record as the frame read it; the alternative is that of the import's kind.
using PalmRecord =
    std::variant<PalmDatebookRecord, PalmAddressRecord, PalmMemoRecord, PalmTodoRecord>;

struct PalmRecordContext {
    Database& Db; // the open database; the frame holds the import's transaction on it
    const PalmFileHeader& Header;
    std::int64_t Number; // 1 to Count
    std::int64_t Count;
    std::int32_t RecordId; // the record's RecordId, for fR5
    int Category;          // the section category its Category maps to, 0 for Unfiled
};

// The section-specific part of an import.
class PalmImportTarget {
public:
    virtual ~PalmImportTarget() = default;
    // After a usable header, before its record count is looked at (the address import takes
    // the custom labels here). false ends the import with the error message.
    virtual bool HeaderRead(const PalmFileHeader& /*header*/) { return true; }
    // Stores one record, or leaves it out with the reason; a code other than 0 ends the import
    // with the error message. Database errors may be thrown as DaoError.
    virtual StoreOutcome StoreRecord(const PalmRecord& record,
                                     const PalmRecordContext& context) = 0;
    // After the records are stored and committed, before the end message: refresh the window.
    virtual void Refresh() {}
};

// The fixed facts of each import.
struct PalmImportSpec {
    PalmFileKind Kind;
    int Section;
    QString DialogTitle;
    QString DialogFilter;
    int CheckKind;      // CheckPalmFile's kind; 0 for none
    int EndMessage;     // shown after the last record
    bool FrameSetsBusy; // the datebook's busy state is set by the calendar around it all
};
const PalmImportSpec& PalmImportSpecOf(PalmFileKind kind);

enum class PalmImportOutcome {
    NoFile,         // dialog cancelled, or no file at the path
    Refused,        // the signature check refused the file (it has shown why)
    TabDelimited,   // an address file handed to the tab-delimited import
    HeaderUnusable, // "File import aborted!"
    NoRecords,      // "File contains no records."
    Declined,       // Cancel in the count question
    Failed,         // the error message; no record stored
    Imported,       // every record stored or left out and named; the end message shown
    Abandoned,      // the program ended or the database closed meanwhile; nothing stored
};

struct PalmImportResult {
    PalmImportOutcome Outcome = PalmImportOutcome::NoFile;
    std::int64_t Stored = 0;  // records stored and committed
    std::int64_t Refused = 0; // records left out and named
};

// The signature check with its message shown: the result code of CheckPalmSignature.
int CheckPalmFile(PalmImportUi& ui, const QString& path, int kind);

// What a menu entry runs: the dialog, the file and signature checks, then the frame on the
// file. A file the address check takes for the tab-delimited export goes to tabDelimited
// instead (nothing happens to it without one).
PalmImportResult RunPalmImport(PalmFileKind kind, PalmImportUi& ui, PalmImportTarget& target,
                               const std::function<void(const QString& path)>& tabDelimited = {});

// The frame on a chosen file, with the busy state where the kind's frame sets it: reads it,
// maps its categories, asks, and stores its records through the target.
PalmImportResult ImportPalmRecords(PalmFileKind kind, const QString& path, PalmImportUi& ui,
                                   PalmImportTarget& target);

} // namespace kv
