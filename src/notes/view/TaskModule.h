#pragma once
// The task section as a module of the main window (shell/window/SectionModule.h): code 15, the task
// window, its refresh after the private-records switch, the registration of the task records,
// and the entries of the Tasks menu and of the task list's pop-up menu.
#include "notes/view/frmTodo.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class TaskModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    void RefreshPrivate(QWidget* window) override;
    void CoverRecords(QWidget* window, TextSeal& seal) override;
    void UncoverRecords(QWidget* window) override;
    void ConnectActions(SectionActions& actions) override;
    void EditRecord(std::int32_t key) override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;
    QWidget* ShownWindow() const override;
    void RunImport(const SectionImport& import) override;

    // The task window shown now, or nullptr.
    frmTodo* Window() const { return window_.data(); }

private:
    // Runs a command of the window shown, if any.
    template <class... Args> void OnWindow(void (frmTodo::*command)(Args...), Args... args);

    MemoTaskWindowLinks links_;
    QPointer<frmTodo> window_;
};

} // namespace kv
