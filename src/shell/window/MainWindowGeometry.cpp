/*
 * Reads the main window's stored place from the registry, writes it back and works out where the
 * window opens. ReadStoredWindowGeometry gives all four values or nothing, and
 * ChooseWindowGeometry takes that result with the screens and the frame as arguments, so its
 * choice depends on no registry access of its own.
 */
#include "shell/window/MainWindowGeometry.h"

#include "platform/Registry.h"
#include "shell/services/ScreenFit.h"
#include "shell/services/SystemServices.h"

#include <QString>
#include <algorithm>
#include <limits>

namespace kv {
namespace {

const QString kTop = QStringLiteral("Startup\\MDI_Top");
const QString kLeft = QStringLiteral("Startup\\MDI_Left");
const QString kHeight = QStringLiteral("Startup\\MDI_Height");
const QString kWidth = QStringLiteral("Startup\\MDI_Width");

std::optional<int> ReadWhole(const QString& valuePath)
{
    // toInt fails on empty text and on numbers outside int as well as on words, so each of these
    // counts as no value; surrounding blanks are allowed.
    bool ok = false;
    const int value = RegReadString(valuePath).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

qint16 ToStored(int pixels)
{
    // Clamping comes before the cast because a bare cast would wrap: 40000 is stored as 32767, not
    // as -25536.
    return static_cast<qint16>(std::clamp<int>(pixels, std::numeric_limits<qint16>::min(),
                                               std::numeric_limits<qint16>::max()));
}

// Smallest piece of the window that must lie on a screen for it to be reachable.
constexpr int kVisibleWidth = 100;
constexpr int kVisibleHeight = 50;

} // namespace

std::optional<StoredWindowGeometry> ReadStoredWindowGeometry()
{
    const auto top = ReadWhole(kTop);
    const auto left = ReadWhole(kLeft);
    const auto height = ReadWhole(kHeight);
    const auto width = ReadWhole(kWidth);
    if (!top || !left || !height || !width)
        return std::nullopt;
    return StoredWindowGeometry{*top, *left, *height, *width};
}

void WriteStoredWindowGeometry(const QRect& geometry)
{
    RegWriteDword(kTop, ToStored(geometry.y()));
    RegWriteDword(kLeft, ToStored(geometry.x()));
    RegWriteDword(kHeight, ToStored(geometry.height()));
    RegWriteDword(kWidth, ToStored(geometry.width()));
}

QRect ChooseWindowGeometry(const std::optional<StoredWindowGeometry>& stored, int minimumWidth,
                           const QList<QRect>& screens, const QMargins& frame)
{
    // Without a screen list the fallback below still needs an area to centre in.
    const QRect primary = screens.isEmpty() ? QRect(0, 0, 1024, 768) : screens.front();
    if (stored && stored->width >= minimumWidth && stored->height >= MainWindowMinimumHeight &&
        stored->width > 0 && stored->height > 0) {
        QRect desktop;
        // The union spans all screens, so a window stretched over two monitors can pass the size
        // limit.
        for (const QRect& screen : screens)
            desktop = desktop.united(screen);
        const QRect wanted(stored->left, stored->top, stored->width, stored->height);
        const bool sane = stored->width <= 2 * std::max(desktop.width(), minimumWidth) &&
                          stored->height <= 2 * std::max(desktop.height(), MainWindowMinimumHeight);
        const QRect* home = nullptr;
        qint64 homeShare = 0;
        for (const QRect& screen : screens) {
            const QRect shown = screen.intersected(wanted);
            // A screen the window misses gives an empty intersection, which fails here because the
            // wanted sizes are above zero.
            if (shown.width() < std::min(kVisibleWidth, wanted.width()) ||
                shown.height() < std::min(kVisibleHeight, wanted.height()))
                continue;
            const qint64 share = qint64(shown.width()) * shown.height();
            // Strictly greater, so on equal shares the earlier screen wins, and the primary is
            // first.
            if (share > homeShare) {
                home = &screen;
                homeShare = share;
            }
        }
        if (sane && home)
            return FitClientRect(wanted, frame, *home);
    }
    const QSize framed(minimumWidth + frame.left() + frame.right(),
                       MainWindowMinimumHeight + frame.top() + frame.bottom());
    // The framed window is centred, then the frame's left and top are added to get the inner
    // corner. With width 820, a frame of 8 at the left, right and bottom and 31 at the top, and a
    // 1024 x 768 screen, x is (1024 - 836) / 2 + 8 = 102 and y is (768 - 627) / 2 + 31 = 101.
    const QRect centred(primary.x() + (primary.width() - framed.width()) / 2 + frame.left(),
                        primary.y() + (primary.height() - framed.height()) / 2 + frame.top(),
                        minimumWidth, MainWindowMinimumHeight);
    return FitClientRect(centred, frame, primary);
}

} // namespace kv
