/*
 * Links the confidential records and their window to the main window. Calls that are handed a
 * window cast it first and do nothing for one of another type, while OpenSearchHit uses the window
 * that CreateWindow remembered. Searching reads the record cache and not the window, so it needs
 * no window to be open.
 */
#include "notes/view/ConfidentialModule.h"

#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteRows.h"
#include "records/StoreSearch.h"
#include "storage/Session.h"

namespace kv {

int ConfidentialModule::Code() const
{
    return ConfidentialSectionCode;
}

void ConfidentialModule::RegisterRecords()
{
    ConfidentialCache();
}

QWidget* ConfidentialModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmClassified;
    // The QPointer turns null when the window is destroyed, so the module need not be told of its
    // closing.
    window_ = window;
    return window;
}

void ConfidentialModule::RefreshPrivate(QWidget* window)
{
    if (auto* classified = dynamic_cast<frmClassified*>(window))
        classified->listSelect_Initialize();
}

void ConfidentialModule::CoverRecords(QWidget* window, TextSeal& seal)
{
    if (auto* classified = dynamic_cast<frmClassified*>(window))
        classified->CoverRecords(seal);
}

void ConfidentialModule::ConnectActions(SectionActions& actions)
{
    (void)actions;
}

QString ConfidentialModule::DialSelection(QWidget* window) const
{
    if (const auto* classified = dynamic_cast<const frmClassified*>(window))
        return classified->DialSelection();
    return QString();
}

void ConfidentialModule::SearchRecords(const SearchVisitor& visit)
{
    // The callback turns down no row: a private one is passed on with its flag, and the first
    // field stands as the hit's item.
    SearchStore(ConfidentialCache(), Session().CurrentDatabase, RecordScope(), visit,
                ConfidentialFields,
                [](const CachedConfidential& row) -> std::optional<SearchCandidate> {
                    const ConfidentialRecord& record = row.Value;
                    SearchCandidate candidate;
                    candidate.Key = row.Key;
                    candidate.Private = record.Private;
                    candidate.Item = record.Fields[0];
                    return candidate;
                });
}

void ConfidentialModule::OpenSearchHit(const SearchHit& hit)
{
    if (!window_)
        return;
    std::optional<CachedConfidential> row =
        FindSearchHit(ConfidentialCache(), Session().CurrentDatabase, hit.Key);
    // A record that can no longer be found opens nothing, since its kind is unknown.
    if (!row)
        return;
    // The kind is read out before the wipe, and the wipe comes before the window is called, so
    // this copy of the record is not held while the window works.
    const int kind = row->Columns[ConfidentialColumn::Kind];
    WipeConfidential(row->Value);
    window_->ShowSearchHit(kind, hit.Key);
}

} // namespace kv
