#pragma once
// The Palm import frame's user interface in the program: the main window's file dialog and
// message boxes, its status comment, and the busy state of the section window that runs the
// import.
#include "exchange/PalmImport.h"

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace kv {

class ShellPalmImportUi final : public PalmImportUi {
public:
    // window: the section window the import fills (the calendar's for the datebook); it is
    // disabled with the main window while the import is busy. May be null.
    explicit ShellPalmImportUi(QWidget* window) : window_(window) {}

    QString ShowOpenFileDialog(const QString& title, const QString& filter) override;
    void ShowMessage(const QString& text) override;
    bool AskOkCancel(const QString& text) override;
    void SetBusy(bool busy) override;
    void SetStatusComment(const QString& text) override;
    void ProcessEvents() override;

private:
    QPointer<QWidget> window_;
};

// What the sections' Palm menu entries run, with the program's dialogs and messages.
// The calendar window's import of a Palm datebook, busy around it; the calendar reloads after.
void ImportPalmDatebookFile(QWidget* calendarWindow);
// The memo, task and address windows' Palm imports; refresh() refills the window afterwards.
void ImportPalmMemoFile(QWidget* memoWindow, const std::function<void()>& refresh);
void ImportPalmTodoFile(QWidget* taskWindow, const std::function<void()>& refresh);
void ImportPalmAddressFile(QWidget* addressWindow, const std::function<void()>& refresh);

} // namespace kv
