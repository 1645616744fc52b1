#include "shell/ProgramStyle.h"

#include <QApplication>

namespace kv {
namespace {

// The standard icons that are image files and depend on nothing but the icon theme: no option,
// widget, palette or state changes what the style hands back for them.
int ArrowSlot(QStyle::StandardPixmap icon)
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
    default:
        return -1;
    }
}

} // namespace

ProgramStyle::ProgramStyle(QStyle* base) : QProxyStyle(base ? base : QApplication::style()) {}

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const
{
    const int slot = ArrowSlot(icon);
    if (slot < 0 || option)
        return QProxyStyle::standardIcon(icon, option, widget);
    const QString theme = QIcon::themeName();
    if (theme != arrowTheme_) {
        arrows_.fill(QIcon());
        arrowTheme_ = theme;
    }
    QIcon& arrow = arrows_[static_cast<std::size_t>(slot)];
    if (arrow.isNull())
        arrow = QProxyStyle::standardIcon(icon, nullptr, widget);
    return arrow;
}

void InstallProgramStyle()
{
    if (!dynamic_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle);
}

} // namespace kv
