/*
 * Links the memo section to the main window: its menu entries, imports and search hits are passed
 * to the memo window that CreateWindow made last. window_ turns null when that window is
 * destroyed, and these calls then do nothing. ConnectActions fills links_, which CreateWindow
 * hands to the new window, so it has to run first for the window to be built with the links.
 * Searching reads the memo cache and needs no window.
 */
#include "notes/view/MemoModule.h"

#include "notes/records/NoteStores.h"
#include "records/StoreSearch.h"
#include "storage/Session.h"

#include <QAction>

namespace kv {

// The window is looked up at each call, so entries connected once also serve a window created
// later. Args is deduced from both the command and the values, so the two must agree exactly, as
// bool does for mnuMemoDeleteAll.
template <class... Args>
void MemoModule::OnWindow(void (frmNotepad::*command)(Args...), Args... args)
{
    if (window_)
        (window_.data()->*command)(args...);
}

int MemoModule::Code() const
{
    return MemoSectionCode;
}

void MemoModule::RegisterRecords()
{
    (void)MemoCache();
}

QWidget* MemoModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmNotepad(links_);
    window_ = window;
    return window;
}

void MemoModule::RefreshPrivate(QWidget* window)
{
    RefreshMemoTaskWindow(window);
}

void MemoModule::CoverRecords(QWidget* window, TextSeal& seal)
{
    CoverMemoTaskWindow(window, seal);
}

void MemoModule::UncoverRecords(QWidget* window)
{
    UncoverMemoTaskWindow(window);
}

void MemoModule::ConnectActions(SectionActions& actions)
{
    const auto on = [&](const char* entry, auto handler) {
        // With the module as context, Qt drops the connections when the module is destroyed.
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    on("mnuMemoAdd", [this] { OnWindow(&frmNotepad::cmdAdd_Click); });
    on("mnuMemoEdit", [this] { OnWindow(&frmNotepad::cmdEdit_Click); });
    on("mnuMemoDeleteSelected", [this] { OnWindow(&frmNotepad::cmdDelete_Click); });
    // This entry and the next run the same command and differ only in the flag.
    on("mnuMemoDeleteCategory", [this] { OnWindow(&frmNotepad::mnuMemoDeleteAll, true); });
    on("mnuMemoDeleteAll", [this] { OnWindow(&frmNotepad::mnuMemoDeleteAll, false); });
    links_ = MemoTaskLinks(actions, "mnuMemo");
}

QWidget* MemoModule::ShownWindow() const
{
    return window_.data();
}

void MemoModule::RunImport(const SectionImport& import)
{
    if (window_)
        window_->RunImport(import);
}

void MemoModule::SearchRecords(const SearchVisitor& visit)
{
    // Private memos are not dropped by the callback but passed on with their flag, and the subject
    // stands as the hit's item.
    SearchStore(MemoCache(), Session().CurrentDatabase, MemoScope(-1), visit,
                [](const CachedRecord<MemoRecord>& row) -> std::optional<SearchCandidate> {
                    SearchCandidate candidate;
                    candidate.Key = row.Key;
                    candidate.Private = row.Value.Private;
                    candidate.Item = row.Value.Subject;
                    return candidate;
                });
}

void MemoModule::OpenSearchHit(const SearchHit& hit)
{
    if (!window_)
        return;
    // If the memo is no longer found, the category stays 0 and the window is still asked to show
    // the key.
    int category = 0;
    if (std::optional<CachedRecord<MemoRecord>> row =
            FindSearchHit(MemoCache(), Session().CurrentDatabase, hit.Key)) {
        // The category is read before the wipe, which clears this copy of the memo before the
        // window is called.
        category = row->Value.Category;
        WipeMemo(row->Value);
    }
    window_->ShowSearchHit(hit.Key, category);
}

} // namespace kv
