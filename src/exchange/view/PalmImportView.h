#pragma once
// The Palm import frame's user interface in the program: the main window's file dialog and
// message boxes, its status comment, and the busy state of the section window that runs the
// import.
//
// The imports report every record, thousands a second, but a screen shows a new frame only every
// 16 ms or so: the status comment and the event pass that repaints it run at most once in that
// time, and a comment held back meanwhile is shown before any dialog or message box, so the
// last record's count is what the user sees at the end.
#include "exchange/PalmImport.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

class ShellPalmImportUi final : public PalmImportUi {
public:
    // A monotonic clock in milliseconds.
    using Clock = std::function<qint64()>;

    // window: the section window the import fills (the calendar's for the datebook); it is
    // disabled with the main window while the import is busy. May be null. clock: the steady
    // clock unless a test steps its own.
    explicit ShellPalmImportUi(QWidget* window, Clock clock = {});
    ~ShellPalmImportUi() override;
    ShellPalmImportUi(const ShellPalmImportUi&) = delete;
    ShellPalmImportUi& operator=(const ShellPalmImportUi&) = delete;

    QString ShowOpenFileDialog(const QString& title, const QString& filter) override;
    void ShowMessage(const QString& text) override;
    bool AskOkCancel(const QString& text) override;
    void SetBusy(bool busy) override;
    void SetStatusComment(const QString& text) override;
    void ProcessEvents() override;

    // The least time between two comments shown, and between two event passes.
    static constexpr qint64 RepaintIntervalMs = 16;

private:
    void ShowHeldComment();

    bool FrameDue(const std::optional<qint64>& last) const;

    QPointer<QWidget> window_;
    Clock clock_;
    std::optional<qint64> lastComment_;
    std::optional<qint64> lastPass_;
    QString heldComment_;
    bool commentHeld_ = false;
};

// What the sections' Palm menu entries run, with the program's dialogs and messages.
// The calendar window's import of a Palm datebook, busy around it; the calendar reloads after.
void ImportPalmDatebookFile(QWidget* calendarWindow);
// The memo, task and address windows' Palm imports; refresh() refills the window afterwards.
void ImportPalmMemoFile(QWidget* memoWindow, const std::function<void()>& refresh);
void ImportPalmTodoFile(QWidget* taskWindow, const std::function<void()>& refresh);
void ImportPalmAddressFile(QWidget* addressWindow, const std::function<void()>& refresh);

} // namespace kv
