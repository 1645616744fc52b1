#pragma once
// The program's widget style: the platform's own, unchanged in every pixel, except that the
// standard icons it reads from image files are decoded once per process. Every date control
// asks for its two month arrows as it is built, and every sub-window of the main window's area
// for its title bar's buttons, and the style decodes each icon's images anew for every such
// control; a section window would otherwise pay for it on each open.
#include <QIcon>
#include <QProxyStyle>
#include <array>

namespace kv {

class ProgramStyle final : public QProxyStyle {
public:
    // base: the style drawn with (taken over); none for the application's present style.
    explicit ProgramStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // The arrows and the title bar's buttons, one to each kept icon; a null one is not decoded yet.
    mutable std::array<QIcon, 11> icons_;
    // The icon theme the icons were decoded under: another theme may give other icons.
    mutable QString iconTheme_;
};

// Makes ProgramStyle the application's style, around the style it has; again, nothing.
void InstallProgramStyle();

} // namespace kv
