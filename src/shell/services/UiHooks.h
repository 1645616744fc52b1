#pragma once
// The shell's few direct requests to the desktop and the user: open a URL, show an OK message,
// ask for a line of text, pop up a menu, choose a folder. Each is a replaceable function so that
// tests (and a headless run) can watch them without a browser, mail program or modal box.
// The defaults go to QDesktopServices, QMessageBox, QInputDialog, QMenu::exec and QFileDialog.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace kv {

struct UiHookTable {
    // Hands a URL to the system's handler; false when it could not.
    std::function<bool(const QUrl& url)> OpenUrl;
    // A message box with the text and an OK button.
    std::function<void(const QString& text)> ShowMessage;
    // A one-line text prompt; nothing when cancelled.
    std::function<std::optional<QString>(const QString& prompt, const QString& title,
                                         const QString& defaultText)>
        InputBox;
    // Pops the menu up at the pointer and returns when it has closed.
    std::function<void(QMenu* menu)> PopupMenu;
    // The folder dialog opened at startFolder (its own default when empty); the chosen folder,
    // or the empty text on cancel.
    std::function<QString(QWidget* owner, const QString& title, const QString& startFolder)>
        ChooseFolder;
};

// The table in use; starts with the defaults.
UiHookTable& UiHooks();
// A table holding the defaults, to put back after a test.
UiHookTable DefaultUiHooks();

// The window that owns message and input boxes: the active window, else the main window.
QWidget* DialogOwner();

} // namespace kv
