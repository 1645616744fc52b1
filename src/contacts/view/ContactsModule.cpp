/*
 * Connects the address book to the main window: it creates the contact window, routes menu actions
 * to it and feeds contacts to the search. CreateWindow remembers the window in window_, and menu
 * commands, imports and opened search hits go there, doing nothing while it is unset. The calls
 * that are handed a window check its type instead. ConnectActions fills links_, the menu entries
 * and callback that CreateWindow passes to the window.
 */
#include "contacts/view/ContactsModule.h"

#include "contacts/records/ContactStore.h"
#include "records/StoreSearch.h"
#include "shell/controls/AddressBox.h"
#include "shell/window/frmMDI.h"
#include "storage/Session.h"
#include "storage/Wipe.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace kv {

// Args is deduced from the command and from the arguments, and both must agree exactly: a bool
// parameter needs a bool, not an int.
template <class... Args>
void ContactsModule::OnWindow(void (frmAddress::*command)(Args...), Args... args)
{
    if (window_)
        (window_.data()->*command)(args...);
}

int ContactsModule::Code() const
{
    return ContactSectionCode;
}

void ContactsModule::RegisterRecords()
{
    // Called only for its effect: the first use of the store registers it with the cache.
    ContactCache();
}

QWidget* ContactsModule::CreateWindow(frmMDI& main)
{
    (void)main;
    // Created without a parent; the caller receives the window, while window_ keeps a pointer for
    // later commands.
    auto* window = new frmAddress(nullptr, links_);
    window_ = window;
    return window;
}

void ContactsModule::RefreshPrivate(QWidget* window)
{
    // A null pointer or a window of another type fails the cast and is ignored.
    if (auto* address = dynamic_cast<frmAddress*>(window))
        address->ShowListItems();
}

void ContactsModule::CoverRecords(QWidget* window, TextSeal& seal)
{
    if (auto* address = dynamic_cast<frmAddress*>(window))
        address->CoverRecords(seal);
}

void ContactsModule::UncoverRecords(QWidget* window)
{
    if (auto* address = dynamic_cast<frmAddress*>(window))
        address->UncoverRecords();
}

QString ContactsModule::DialSelection(QWidget* window) const
{
    if (auto* address = dynamic_cast<frmAddress*>(window))
        return SelectedBoxText(address->NameLine());
    return QString();
}

void ContactsModule::ConnectActions(SectionActions& actions)
{
    const auto on = [&](const char* entry, auto handler) {
        // With the module as context object, Qt ends these connections when the module is
        // destroyed, so no handler runs on a dead this.
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    on("mnuAddressAdd", [this] { OnWindow(&frmAddress::cmdAdd_Click); });
    on("mnuAddressEdit", [this] { OnWindow(&frmAddress::cmdEdit_Click); });
    on("mnuAddressRCEdit", [this] { OnWindow(&frmAddress::cmdEdit_Click); });
    on("mnuAddressDeleteSelected", [this] { OnWindow(&frmAddress::cmdDelete_Click); });
    on("mnuAddressRCDelete", [this] { OnWindow(&frmAddress::cmdDelete_Click); });
    // Both delete entries run the same command; the flag alone tells the category's deletion from
    // that of all contacts.
    on("mnuAddressDeleteCategory", [this] { OnWindow(&frmAddress::mnuAddressDeleteAll, true); });
    on("mnuAddressDeleteAll", [this] { OnWindow(&frmAddress::mnuAddressDeleteAll, false); });

    // What the window itself switches of the main window.
    links_.AddressMenu = &actions.Menu("mnuAddress");
    links_.AddEntry = &actions.Action("mnuAddressAdd");
    links_.EditEntry = &actions.Action("mnuAddressEdit");
    links_.DeleteMenu = &actions.Menu("mnuAddressDelete");
    links_.ListMenu = &actions.Menu("mnuAddressListRC");
    // The callback holds its own QPointer, which turns null when the main window is destroyed, so
    // a late call does nothing instead of reaching a deleted window.
    QPointer<frmMDI> main = &actions.Window();
    links_.SectionBarEnabled = [main](bool enabled) {
        if (main)
            main->OutlookBarEnabled(enabled);
    };
}

QWidget* ContactsModule::ShownWindow() const
{
    return window_.data();
}

void ContactsModule::RunImport(const SectionImport& import)
{
    if (window_)
        window_->RunImport(import);
}

void ContactsModule::SearchRecords(const SearchVisitor& visit)
{
    // The cache keeps what the list shows of each contact and, once a search has read them, the
    // texts of its payload as they are stored: the first search decrypts every payload once
    // more (the list decrypted them for their list texts), the next ones decrypt nothing.
    SearchStore(ContactCache(), Session().CurrentDatabase, AllContactsScope(), visit,
                [](const CachedRecord<ContactEntry>& row) -> std::optional<SearchCandidate> {
                    SearchCandidate candidate;
                    // Key and private flag are set for every row, and a candidate is always
                    // returned: a contact without a list name is still handed to the search, with
                    // Item and Spec left empty.
                    candidate.Key = row.Key;
                    candidate.Private = row.Value.Private;
                    // A contact without a list name is listed without its info line too.
                    if (!row.Value.FileAs.isEmpty()) {
                        candidate.Item = row.Value.FileAs;
                        candidate.Spec = row.Value.InfoText;
                    }
                    return candidate;
                });
}

void ContactsModule::OpenSearchHit(const SearchHit& hit)
{
    // The hit is passed on by its key alone, so the window finds the contact itself.
    if (window_)
        window_->ShowSearchHit(hit.Key);
}

} // namespace kv
