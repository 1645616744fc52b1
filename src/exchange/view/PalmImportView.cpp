/*
 * Gives the imports their dialogs, messages, busy state and throttled status line, and starts the
 * four Palm imports with them. A running import calls back into ShellPalmImportUi:
 * SetStatusComment keeps the newest text, and ShowHeldComment puts it on the status line once a
 * frame is due, or earlier when a dialog, an event pass or the destructor needs it. Comments and
 * event passes share one clock but are timed separately.
 */
#include "exchange/view/PalmImportView.h"

#include "exchange/PalmRecordImports.h"
#include "shell/services/AddressText.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/LocaleParsing.h"
#include "storage/ShellServices.h"

#include <QCoreApplication>
#include <QWidget>
#include <chrono>

namespace kv {

ShellPalmImportUi::ShellPalmImportUi(QWidget* window, Clock clock)
    : window_(window), clock_(std::move(clock))
{
    // Calling an empty std::function throws, so the default is in place before anything is timed.
    if (!clock_)
        clock_ = [] {
            return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        };
}

ShellPalmImportUi::~ShellPalmImportUi()
{
    // An import that ends without a closing message still gets its last comment shown.
    ShowHeldComment();
}

void ShellPalmImportUi::ShowHeldComment()
{
    if (!commentHeld_)
        return;
    commentHeld_ = false;
    kv::SetStatusComment(heldComment_);
    lastComment_ = clock_();
}

bool ShellPalmImportUi::FrameDue(const std::optional<qint64>& last) const
{
    // With no earlier time a frame is due at once. After one at 1000 ms the next is due at 1016,
    // not yet at 1015.
    return !last || clock_() - *last >= RepaintIntervalMs;
}

QString ShellPalmImportUi::ShowOpenFileDialog(const QString& title, const QString& filter)
{
    ShowHeldComment();
    FileDialogRequest request;
    request.Title = title;
    request.Filter = filter;
    request.FilterIndex = 1;
    request.FileMustExist = true;
    return Shell().ShowFileDialog(request).value_or(QString());
}

void ShellPalmImportUi::ShowMessage(const QString& text)
{
    ShowHeldComment();
    Shell().ShowMessage(text, MessageButtons::Ok, MessageIcon::None);
}

bool ShellPalmImportUi::AskOkCancel(const QString& text)
{
    ShowHeldComment();
    return Shell().ShowMessage(text, MessageButtons::OkCancel, MessageIcon::Question) ==
           MessageAnswer::Ok;
}

void ShellPalmImportUi::SetBusy(bool busy)
{
    // The busy change clears the comment: one held back from before it is out of date.
    commentHeld_ = false;
    heldComment_.clear();
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    kv::SetBusy(window_, busy);
}

void ShellPalmImportUi::SetStatusComment(const QString& text)
{
    // Each text replaces the one held, so those overtaken within a frame are never shown.
    heldComment_ = text;
    commentHeld_ = true;
    if (FrameDue(lastComment_))
        ShowHeldComment();
}

void ShellPalmImportUi::ProcessEvents()
{
    if (!FrameDue(lastPass_))
        return;
    // Shown even if the comment's own interval is not over, so that this pass paints the newest
    // text.
    ShowHeldComment();
    // Only repaints and queued work: the windows are disabled, and input that arrives now is
    // for after the import.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Read after the pass, so the interval counts from its end and a slow pass is not followed by
    // another at once.
    lastPass_ = clock_();
}

void ImportPalmDatebookFile(QWidget* calendarWindow)
{
    ShellPalmImportUi ui(calendarWindow);
    ui.SetBusy(true);
    ImportPalmDatebook(ui);
    ui.SetBusy(false);
}

void ImportPalmMemoFile(QWidget* memoWindow, const std::function<void()>& refresh)
{
    ShellPalmImportUi ui(memoWindow);
    ImportPalmMemopad(ui, refresh);
}

void ImportPalmTodoFile(QWidget* taskWindow, const std::function<void()>& refresh)
{
    ShellPalmImportUi ui(taskWindow);
    ImportPalmTodo(ui, refresh);
}

void ImportPalmAddressFile(QWidget* addressWindow, const std::function<void()>& refresh)
{
    PalmTextRules rules;
    rules.Email = &CheckEmailPattern;
    rules.ParseDate = [](const QString& text) {
        // The parameter is const, so ParseDateText gets a copy it can change.
        QString typed = text;
        return ParseDateText(typed);
    };
    rules.IsNumeric = [](const QString& text) { return SystemNumberFromText(text).has_value(); };
    ShellPalmImportUi ui(addressWindow);
    ImportPalmAddressbook(ui, rules, refresh);
}

} // namespace kv
