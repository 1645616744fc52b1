/*
 * Gathers the shell's calls to message boxes, prompts, menus, folder dialogs and the browser in
 * one table of callable entries. UiHooks fills it with the defaults at its first call and returns
 * it by reference, so an entry replaced there holds for later callers.
 */
#include "shell/UiHooks.h"

#include "shell/MainWindowServices.h"
#include "shell/frmInputbox.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace kv {
namespace {

const QString kBoxTitle = QStringLiteral("Kelvane");

} // namespace

// The active window comes first, so that a box opened from a dialog belongs to that dialog and not
// to the main window behind it.
QWidget* DialogOwner()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return MainWindowServices().MainWindow.data();
}

UiHookTable DefaultUiHooks()
{
    UiHookTable table;
    table.OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    table.ShowMessage = [](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, kBoxTitle, text, QMessageBox::Ok, DialogOwner());
        box.exec();
    };
    // The program's own prompt: what was typed into it outlasts the idle time-out.
    table.InputBox = AskInPrompt;
    table.PopupMenu = [](QMenu* menu) {
        // exec returns only when the menu has closed, so the caller waits here.
        if (menu)
            menu->exec(QCursor::pos());
    };
    table.ChooseFolder = [](QWidget* owner, const QString& title, const QString& startFolder) {
        // A cancelled dialog gives an empty string.
        return QFileDialog::getExistingDirectory(owner, title, startFolder,
                                                 QFileDialog::ShowDirsOnly);
    };
    return table;
}

UiHookTable& UiHooks()
{
    static UiHookTable table = DefaultUiHooks();
    return table;
}

} // namespace kv
