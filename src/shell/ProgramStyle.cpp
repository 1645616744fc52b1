#include "shell/ProgramStyle.h"

#include <QApplication>

namespace kv {
namespace {

// The standard icons that are image files and depend on nothing but the icon theme: no option,
// widget, palette, window icon or state changes what the style hands back for them. The
// title bar's buttons are asked for by every sub-window of the main window's area as it is made.
int IconSlot(QStyle::StandardPixmap icon)
{
    switch (icon) {
    case QStyle::SP_ArrowUp:
        return 0;
    case QStyle::SP_ArrowDown:
        return 1;
    case QStyle::SP_ArrowLeft:
        return 2;
    case QStyle::SP_ArrowRight:
        return 3;
    case QStyle::SP_ArrowBack:
        return 4;
    case QStyle::SP_ArrowForward:
        return 5;
    case QStyle::SP_TitleBarMenuButton:
        return 6;
    case QStyle::SP_TitleBarMinButton:
        return 7;
    case QStyle::SP_TitleBarMaxButton:
        return 8;
    case QStyle::SP_TitleBarCloseButton:
        return 9;
    case QStyle::SP_TitleBarNormalButton:
        return 10;
    default:
        return -1;
    }
}

} // namespace

ProgramStyle::ProgramStyle(QStyle* base) : QProxyStyle(base ? base : QApplication::style()) {}

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const
{
    const int slot = IconSlot(icon);
    if (slot < 0 || option)
        return QProxyStyle::standardIcon(icon, option, widget);
    const QString theme = QIcon::themeName();
    if (theme != iconTheme_) {
        icons_.fill(QIcon());
        iconTheme_ = theme;
    }
    QIcon& decoded = icons_[static_cast<std::size_t>(slot)];
    if (decoded.isNull())
        decoded = QProxyStyle::standardIcon(icon, nullptr, widget);
    return decoded;
}

void InstallProgramStyle()
{
    if (!dynamic_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle);
}

} // namespace kv
