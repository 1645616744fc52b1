#include "shell/services/UiHooks.h"

#include "shell/services/MainWindowServices.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace kv {
namespace {

const QString kBoxTitle = QStringLiteral("Kelvane");

} // namespace

QWidget* DialogOwner()
{
    // The modal dialog being worked in owns a box it asks, even while it is disabled for its
    // work or not yet active again after a dialog of its own closed: without it the box opened
    // at the screen's corner, far from the window it belongs to.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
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
    // The program puts its own prompt in place at start (shell/window/Start.cpp), whose typed
    // text outlasts the idle time-out; this plain one serves only what runs without it.
    table.InputBox = [](const QString& prompt, const QString& title,
                        const QString& defaultText) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(DialogOwner(), title, prompt,
                                                     QLineEdit::Normal, defaultText, &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    };
    table.PopupMenu = [](QMenu* menu) {
        if (menu)
            menu->exec(QCursor::pos());
    };
    table.ChooseFolder = [](QWidget* owner, const QString& title, const QString& startFolder) {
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
