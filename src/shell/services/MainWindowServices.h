#pragma once
// What the main window lends to the rest of the shell. The helpers that act on the main window
// (status comment, busy state, the address-box pop-up menu, the pop-up text editor) reach it only
// through this registration, so they work, doing less, before the main window exists and in
// tests. The main window fills the slots when it loads and clears them when it goes.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace kv {

struct MainWindowServicesValues {
    // The main window; disabled while busy and the owner of the shell's pop-up menus.
    QPointer<QWidget> MainWindow;
    // Writes the text of the status bar's comment panel ("kComment").
    std::function<void(const QString& text)> StatusComment;
    // The address-box pop-up menu ("mnuAddressBoxRC"), built by BuildAddressBoxMenu into the
    // main window; its entries' handlers are the main window's.
    QPointer<QMenu> AddressBoxMenu;
    // The pop-up text editor: whether it is shown now, and showing it modally with its top-left
    // corner at a screen position in pixels, with or without its subject line.
    std::function<bool()> TextEditorShown;
    std::function<void(const QPoint& screenPos, bool withSubject)> ShowTextEditor;
    // Applies the private-records setting to the main window and the section shown again
    // (frmMDI::HideShow): the preferences run it once they have closed with new settings.
    std::function<void()> HideShow;
};

MainWindowServicesValues& MainWindowServices();

} // namespace kv
