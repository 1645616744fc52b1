#pragma once
// The memo section as a module of the main window (shell/window/SectionModule.h): code 14, the memo
// window, its refresh after the private-records switch, the registration of the memo records,
// and the Memo menu's entries.
#include "notes/view/frmNotepad.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class MemoModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    void RefreshPrivate(QWidget* window) override;
    void CoverRecords(QWidget* window, TextSeal& seal) override;
    void UncoverRecords(QWidget* window) override;
    void ConnectActions(SectionActions& actions) override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;
    QWidget* ShownWindow() const override;
    void RunImport(const SectionImport& import) override;

    // The memo window shown now, or nullptr.
    frmNotepad* Window() const { return window_.data(); }

private:
    // Runs a command of the window shown, if any.
    template <class... Args> void OnWindow(void (frmNotepad::*command)(Args...), Args... args);

    MemoTaskWindowLinks links_;
    QPointer<frmNotepad> window_;
};

} // namespace kv
