#include "shell/services/ProgramStyle.h"

#include <QApplication>
#include <algorithm>
#include <iterator>

namespace kv {
namespace {

// The standard icons that are image files and depend on nothing but the icon theme: no option,
// widget, palette, window icon or state changes what the style hands back for them. The
// title bar's buttons are asked for by every sub-window of the main window's area as it is made.
constexpr QStyle::StandardPixmap kKeptIcons[] = {QStyle::SP_ArrowUp,
                                                 QStyle::SP_ArrowDown,
                                                 QStyle::SP_ArrowLeft,
                                                 QStyle::SP_ArrowRight,
                                                 QStyle::SP_ArrowBack,
                                                 QStyle::SP_ArrowForward,
                                                 QStyle::SP_TitleBarMenuButton,
                                                 QStyle::SP_TitleBarMinButton,
                                                 QStyle::SP_TitleBarMaxButton,
                                                 QStyle::SP_TitleBarCloseButton,
                                                 QStyle::SP_TitleBarNormalButton};

} // namespace

ProgramStyle::ProgramStyle(QStyle* base) : QProxyStyle(base ? base : QApplication::style()) {}

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const
{
    static_assert(std::size(kKeptIcons) == std::tuple_size_v<decltype(icons_)>);
    const auto* kept = std::find(std::begin(kKeptIcons), std::end(kKeptIcons), icon);
    if (kept == std::end(kKeptIcons) || option)
        return QProxyStyle::standardIcon(icon, option, widget);
    const QString theme = QIcon::themeName();
    if (theme != iconTheme_) {
        icons_.fill(QIcon());
        iconTheme_ = theme;
    }
    QIcon& decoded = icons_[static_cast<std::size_t>(kept - std::begin(kKeptIcons))];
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
