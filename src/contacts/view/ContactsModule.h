#pragma once
// The address book as a module of the main window (shell/window/SectionModule.h): code 11, the
// address-book window, its refill after the private-records switch, the registration of its
// records, and the Contacts menu's and the contact list's pop-up menu's entries.
#include "contacts/view/frmAddress.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class ContactsModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    void RefreshPrivate(QWidget* window) override;
    void CoverRecords(QWidget* window, TextSeal& seal) override;
    void UncoverRecords(QWidget* window) override;
    void ConnectActions(SectionActions& actions) override;
    QString DialSelection(QWidget* window) const override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;
    QWidget* ShownWindow() const override;
    void RunImport(const SectionImport& import) override;

    // The address-book window shown now, or nullptr.
    frmAddress* Window() const { return window_.data(); }

private:
    template <class... Args> void OnWindow(void (frmAddress::*command)(Args...), Args... args);

    AddressWindowLinks links_;
    QPointer<frmAddress> window_;
};

} // namespace kv
