#pragma once
// The diary as a module of the main window (shell/window/SectionModule.h): code 13, the diary
// window, and the registration of its records. The diary has no menu of its own; the section switch
// offers it only while private records are shown (PassSectionGate) and leaves it when they are
// hidden (frmMDI::HideShow). Connecting it lends the pop-up text editor to the shell.
#include "calendar/view/frmDiary.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class DiaryModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    void RefreshPrivate(QWidget* window) override;
    void ConnectActions(SectionActions& actions) override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;

    // The diary window shown now, or nullptr.
    frmDiary* Window() const { return window_.data(); }

private:
    QPointer<frmMDI> main_;
    QPointer<frmDiary> window_;
};

} // namespace kv
