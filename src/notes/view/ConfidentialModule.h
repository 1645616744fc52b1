#pragma once
// The confidential records as a module of the main window (shell/window/SectionModule.h): code 16,
// the confidential window, its list read again after the private-records switch, and the record
// cache's store of its rows. The window has no menu of the main window: its commands are its
// own buttons and keys. The section PIN is the section switch's (PassSectionGate).
#include "notes/view/frmClassified.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class ConfidentialModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    void RefreshPrivate(QWidget* window) override;
    void CoverRecords(QWidget* window, TextSeal& seal) override;
    void ConnectActions(SectionActions& actions) override;
    QString DialSelection(QWidget* window) const override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;

    // The confidential window shown now, or nullptr.
    frmClassified* Window() const { return window_.data(); }

private:
    QPointer<frmClassified> window_;
};

} // namespace kv
