#include "contacts/view/ContactsModule.h"

#include "contacts/records/ContactStore.h"
#include "exchange/view/OutlookImportView.h"
#include "records/StoreSearch.h"
#include "shell/AddressBox.h"
#include "shell/frmMDI.h"
#include "storage/Session.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace kv {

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
    ContactCache();
}

QWidget* ContactsModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmAddress(nullptr, links_);
    window_ = window;
    return window;
}

void ContactsModule::RefreshPrivate(QWidget* window)
{
    if (auto* address = dynamic_cast<frmAddress*>(window))
        address->ShowListItems();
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
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    on("mnuAddressAdd", [this] { OnWindow(&frmAddress::cmdAdd_Click); });
    on("mnuAddressEdit", [this] { OnWindow(&frmAddress::cmdEdit_Click); });
    on("mnuAddressRCEdit", [this] { OnWindow(&frmAddress::cmdEdit_Click); });
    on("mnuAddressDeleteSelected", [this] { OnWindow(&frmAddress::cmdDelete_Click); });
    on("mnuAddressRCDelete", [this] { OnWindow(&frmAddress::cmdDelete_Click); });
    on("mnuAddressDeleteCategory", [this] { OnWindow(&frmAddress::mnuAddressDeleteAll, true); });
    on("mnuAddressDeleteAll", [this] { OnWindow(&frmAddress::mnuAddressDeleteAll, false); });
    on("mnuAddressImportPalm", [this] { OnWindow(&frmAddress::ImportPalmAddressbook); });
    on("mnuAddressImportOutlook", [this] {
        if (!window_)
            return;
        QPointer<frmAddress> window = window_;
        ImportOutlookAddressbook(window, [window] {
            if (!window)
                return;
            window->FillCategoryCombo();
            window->ShowListItems();
        });
    });
    on("mnuAddressExportTab", [this] {
        if (window_)
            ExportAddressTabDelimited(window_);
    });

    // What the window itself switches of the main window.
    links_.AddressMenu = &actions.Menu("mnuAddress");
    links_.AddEntry = &actions.Action("mnuAddressAdd");
    links_.EditEntry = &actions.Action("mnuAddressEdit");
    links_.DeleteMenu = &actions.Menu("mnuAddressDelete");
    links_.ListMenu = &actions.Menu("mnuAddressListRC");
    QPointer<frmMDI> main = &actions.Window();
    links_.SectionBarEnabled = [main](bool enabled) {
        if (main)
            main->OutlookBarEnabled(enabled);
    };
}

void ContactsModule::SearchRecords(const SearchVisitor& visit)
{
    const auto texts = [](const CachedRecord<ContactEntry>& row) { return row.Value.Texts; };
    SearchStore(ContactCache(), Session().CurrentDatabase, AllContactsScope(), visit, texts,
                [](const CachedRecord<ContactEntry>& row) -> std::optional<SearchCandidate> {
                    SearchCandidate candidate;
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
    if (window_)
        window_->ShowSearchHit(hit.Key);
}

} // namespace kv
