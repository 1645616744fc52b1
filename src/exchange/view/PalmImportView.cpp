#include "exchange/view/PalmImportView.h"

#include "exchange/PalmRecordImports.h"
#include "shell/AddressText.h"
#include "shell/FormHelpers.h"
#include "shell/LocaleParsing.h"
#include "storage/ShellServices.h"

#include <QCoreApplication>
#include <QWidget>

namespace kv {

ShellPalmImportUi::~ShellPalmImportUi()
{
    ShowHeldComment();
}

void ShellPalmImportUi::ShowHeldComment()
{
    if (!commentHeld_)
        return;
    commentHeld_ = false;
    kv::SetStatusComment(heldComment_);
    lastComment_.start();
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
    kv::SetBusy(window_, busy);
}

void ShellPalmImportUi::SetStatusComment(const QString& text)
{
    heldComment_ = text;
    commentHeld_ = true;
    if (!lastComment_.isValid() || lastComment_.elapsed() >= RepaintIntervalMs)
        ShowHeldComment();
}

void ShellPalmImportUi::ProcessEvents()
{
    if (lastPass_.isValid() && lastPass_.elapsed() < RepaintIntervalMs)
        return;
    ShowHeldComment();
    // Only repaints and queued work: the windows are disabled, and input that arrives now is
    // for after the import.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    lastPass_.start();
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
        QString typed = text;
        return ParseDateText(typed);
    };
    rules.IsNumeric = [](const QString& text) { return SystemNumberFromText(text).has_value(); };
    ShellPalmImportUi ui(addressWindow);
    ImportPalmAddressbook(ui, rules, refresh);
}

} // namespace kv
