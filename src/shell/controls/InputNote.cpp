#include "shell/controls/InputNote.h"

#include "shell/services/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace kv {
namespace {

constexpr int kLongestShownText = 40;
// The widest a note is made, and the step its search for a free place takes (pixels).
constexpr int kWidest = 420;
constexpr int kScanStep = 8;
// Set on a window grown for a note: the height of the band at its foot.
const char* const kNoteBand = "kelvaneNoteBand";
// Set on a window whose notes stand beside it on the screen.
const char* const kNotesBeside = "kelvaneNotesBeside";

// Where a box's note lives: the window, or the scrolling body of a form that has one, so that
// the note scrolls with its box and a band it needs lengthens the body, not the window.
QWidget* NoteHost(const QWidget* box)
{
    if (QWidget* body = ScrollingFormBodyOf(box))
        return body;
    return box->window();
}

class NoteLabel final : public QLabel {
public:
    NoteLabel(QWidget* box, QWidget* host) : QLabel(host), box_(box)
    {
        setObjectName(box->objectName() + QStringLiteral("Note"));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setFrameShape(QFrame::Box);
        setMargin(3);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (host->property(kNotesBeside).toBool()) {
            // A window of its own, as a tool tip is, that takes no focus and no click.
            setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput);
            setAttribute(Qt::WA_ShowWithoutActivating);
        }
        box->installEventFilter(this);
        host->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] {
            if (isVisible() && NeedsNewPlace(nullptr, QEvent::FocusIn))
                Place();
        });
    }

    QWidget* Box() const { return box_; }

    // A note placed in a scrolling body out of sight is scrolled into it, with its box where
    // both fit.
    void BringIntoSight()
    {
        QWidget* host = parentWidget();
        QScrollArea* area = isWindow() ? nullptr : ScrollerOf(host);
        const QRect sight = area ? InSight(host) : QRect();
        if (!area || !box_ || sight.contains(geometry()))
            return;
        const QRect both = geometry().united(QRect(box_->mapTo(host, QPoint(0, 0)), box_->size()));
        if (both.width() <= sight.width() && both.height() <= sight.height())
            area->ensureVisible(both.center().x(), both.center().y(), both.width() / 2 + 1,
                                both.height() / 2 + 1);
        else
            area->ensureWidgetVisible(this, 0, 0);
    }

    void Dismiss()
    {
        away_ = false;
        hide();
    }

    // Under the box, over it or beside it where that covers no control; else the free place
    // of the window nearest the box; else a band the window grows by at its foot, below its
    // controls. Never over another note or the control being typed into, never cut by the
    // window's edges.
    void Place()
    {
        QWidget* window = parentWidget();
        if (!box_ || !window || placing_)
            return;
        // The window's growth below resizes it, which asks for a place again.
        placing_ = true;
        PlaceNow(window);
        placing_ = false;
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QLabel::hideEvent(event);
        Shrink();
    }

private:
    void PlaceNow(QWidget* window)
    {
        if (isWindow()) {
            PlaceBeside(window);
            return;
        }
        const int width =
            std::min({sizeHint().width(), kWidest, std::max(80, window->width() - 8)});
        const QRect boxAt(box_->mapTo(window, QPoint(0, 0)), box_->size());
        const std::vector<QRect> obstacles = Obstacles(window);
        const auto free = [&](const QRect& place) {
            if (!window->rect().adjusted(2, 2, -2, -2).contains(place))
                return false;
            return std::none_of(obstacles.begin(), obstacles.end(),
                                [&](const QRect& o) { return o.intersects(place); });
        };
        const int height = HeightFor(width);
        const int left = std::clamp(boxAt.x(), 4, std::max(4, window->width() - width - 4));
        for (const QRect& place : {QRect(left, boxAt.bottom() + 2, width, height),
                                   QRect(left, boxAt.top() - height - 1, width, height),
                                   QRect(boxAt.right() + 4, boxAt.top(), width, height)}) {
            if (free(place)) {
                Show(place);
                return;
            }
        }
        // The free place nearest the box, in the width asked for or a narrower one: in the part
        // of a scrolling body in sight first, then anywhere in it.
        std::optional<QRect> nearest;
        qint64 nearestDistance = 0;
        const QRect whole = window->rect().adjusted(4, 4, -4, -4);
        for (const QRect& area : {InSight(window).intersected(whole), whole}) {
            for (const int w : {width, std::max(160, width * 2 / 3)}) {
                const int h = HeightFor(w);
                for (int y = area.top(); y + h - 1 <= area.bottom(); y += kScanStep) {
                    for (int x = area.left(); x + w - 1 <= area.right(); x += kScanStep) {
                        const QRect place(x, y, w, h);
                        if (!free(place))
                            continue;
                        const QPoint d = place.center() - boxAt.center();
                        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
                        if (!nearest || distance < nearestDistance) {
                            nearest = place;
                            nearestDistance = distance;
                        }
                    }
                }
            }
            if (nearest)
                break;
        }
        if (nearest) {
            Show(*nearest);
            return;
        }
        // A band at the foot of the window, below everything the window shows, as wide as the
        // note asks.
        int foot = boxAt.bottom();
        for (const QRect& o : obstacles)
            foot = std::max(foot, o.bottom());
        // The note wraps to the window's width rather than widen it, down to a width it reads in.
        const int bandWidth =
            std::min({sizeHint().width(), kWidest, std::max(160, window->width() - 8)});
        const QRect band(4, foot + 4, bandWidth, HeightFor(bandWidth));
        if (!window->rect().adjusted(2, 2, -2, -2).contains(band))
            Grow(window, QSize(std::max(0, band.right() + 5 - window->width()),
                               std::max(0, band.bottom() + 5 - window->height())));
        Show(band);
    }

    // A note of its own on the screen: under the window, else over it, else beside it, inside
    // the screen's free area; where none of these fits, at the screen's foot.
    void PlaceBeside(QWidget* window)
    {
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        QScreen* screen = window->screen();
        const QRect area = screen ? screen->availableGeometry() : frame.adjusted(-kWidest, 0, 0, 0);
        const int width = std::min({sizeHint().width(), kWidest, std::max(80, area.width() - 8)});
        const int height = std::min(HeightFor(width), std::max(20, area.height() - 8));
        const int left = std::clamp(frame.left(), area.left(), area.right() + 1 - width);
        const int top = std::clamp(frame.top(), area.top(), area.bottom() + 1 - height);
        for (const QRect& place : {QRect(left, frame.bottom() + 2, width, height),
                                   QRect(left, frame.top() - height - 2, width, height),
                                   QRect(frame.right() + 3, top, width, height),
                                   QRect(frame.left() - width - 2, top, width, height)}) {
            if (area.contains(place)) {
                Show(place);
                return;
            }
        }
        Show(QRect(left, area.bottom() + 1 - height, width, height));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == box_)
                Dismiss();
            break;
        case QEvent::Hide:
            // A note on a window of its own is not hidden with the window it stands beside.
            if (watched == box_ || (isWindow() && watched == parentWidget()))
                Dismiss();
            break;
        // A note on a window of its own stands above every window: it steps away while another
        // window (a question) is the active one, and comes back with its own.
        case QEvent::WindowDeactivate:
            if (isWindow() && watched == parentWidget() && isVisible()) {
                hide();
                away_ = true;
            }
            break;
        case QEvent::WindowActivate:
            if (isWindow() && watched == parentWidget() && away_) {
                away_ = false;
                show();
                Place();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible() && NeedsNewPlace(watched, event->type()))
                Place();
            break;
        default:
            break;
        }
        return QLabel::eventFilter(watched, event);
    }

    int HeightFor(int width) const
    {
        return heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    }

    void Show(const QRect& place)
    {
        setGeometry(place);
        raise();
    }

    // Whether what changed (its window or box moved or resized, or the focus moved; watched
    // nullptr) asks for a new place. A note beside its window follows the window and not the
    // focus. One in a scrolling body moves with it as it scrolls, and takes a new place only
    // where it now covers a control or the focus, or is cut by the body's edge: a body holds
    // many boxes, and every note in it looking for a place at every change would take long.
    bool NeedsNewPlace(const QObject* watched, QEvent::Type type) const
    {
        if (isWindow())
            return type != QEvent::FocusIn;
        QWidget* host = parentWidget();
        if (!ScrollerOf(host))
            return true;
        if (type == QEvent::Move && watched == host)
            return false;
        if (!host->rect().adjusted(2, 2, -2, -2).contains(geometry()))
            return true;
        const std::vector<QRect> obstacles = Obstacles(host);
        return std::any_of(obstacles.begin(), obstacles.end(),
                           [this](const QRect& o) { return o.intersects(geometry()); });
    }

    // The scroll area whose body the host is; nullptr for a window.
    static QScrollArea* ScrollerOf(const QWidget* host)
    {
        QWidget* viewport = host ? host->parentWidget() : nullptr;
        auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
        return area && area->widget() == host ? area : nullptr;
    }

    // The part of the host in sight: the whole of a window, what its area shows of a body.
    static QRect InSight(const QWidget* host)
    {
        if (const QScrollArea* area = ScrollerOf(host)) {
            const QWidget* viewport = area->viewport();
            return QRect(host->mapFrom(viewport, QPoint(0, 0)), viewport->size());
        }
        return host->rect();
    }

    // What the note stays clear of: the window's controls (not its labels and frames), the one
    // being typed into and the other notes.
    std::vector<QRect> Obstacles(QWidget* window) const
    {
        std::vector<QRect> obstacles;
        const auto add = [&](const QWidget* w) {
            obstacles.emplace_back(w->mapTo(window, QPoint(0, 0)), w->size());
        };
        if (QWidget* focus = QApplication::focusWidget(); focus && window->isAncestorOf(focus))
            add(focus);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w == this || !w->isVisible() || w->window() != window->window())
                continue;
            if (auto* note = dynamic_cast<NoteLabel*>(w)) {
                obstacles.push_back(note->geometry());
                continue;
            }
            if (IsControl(w) && !IsControl(w->parentWidget()))
                add(w);
        }
        return obstacles;
    }

    static bool IsControl(const QWidget* w)
    {
        return w &&
               (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
                qobject_cast<const QAbstractScrollArea*>(w) ||
                qobject_cast<const QAbstractSlider*>(w));
    }

    // The window grows by extra, its controls where they stood: a laid-out window takes the
    // room as margin at its right and foot.
    void Grow(QWidget* window, const QSize& extra)
    {
        if (extra.width() <= 0 && extra.height() <= 0)
            return;
        Shrink();
        grownWindow_ = window;
        grown_ = extra;
        window->setProperty(kNoteBand, extra.height());
        if (QLayout* layout = window->layout()) {
            QMargins margins = layout->contentsMargins();
            margins.setRight(margins.right() + extra.width());
            margins.setBottom(margins.bottom() + extra.height());
            layout->setContentsMargins(margins);
        }
        const QSize size = window->size() + extra;
        const bool fixed = window->minimumSize() == window->maximumSize();
        grownFixed_ = fixed;
        if (fixed)
            window->setFixedSize(size);
        else
            window->resize(size.expandedTo(window->minimumSizeHint()));
    }

    void Shrink()
    {
        QWidget* window = grownWindow_;
        const QSize extra = grown_;
        grownWindow_ = nullptr;
        grown_ = QSize();
        if (!window || (extra.width() <= 0 && extra.height() <= 0))
            return;
        window->setProperty(kNoteBand, QVariant());
        if (QLayout* layout = window->layout()) {
            QMargins margins = layout->contentsMargins();
            margins.setRight(margins.right() - extra.width());
            margins.setBottom(margins.bottom() - extra.height());
            layout->setContentsMargins(margins);
        }
        const QSize size = window->size() - extra;
        if (grownFixed_)
            window->setFixedSize(size);
        else
            window->resize(size);
    }

    QPointer<QWidget> box_;
    QPointer<QWidget> grownWindow_;
    QSize grown_;
    bool grownFixed_ = false;
    bool away_ = false;
    bool placing_ = false;
};

NoteLabel* NoteOf(const QWidget* box)
{
    if (!box || !box->window())
        return nullptr;
    for (QLabel* label : NoteHost(box)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        auto* note = dynamic_cast<NoteLabel*>(label);
        if (note && note->Box() == box)
            return note;
    }
    return nullptr;
}

} // namespace

QString RefusedTextNote(const QString& typed, const QString& what, const QString& expected)
{
    QString shown = typed.trimmed().simplified();
    if (shown.size() > kLongestShownText)
        shown = shown.left(kLongestShownText - 1) + QChar(0x2026);
    const QString first =
        shown.isEmpty() ? QStringLiteral("The box holds no text to read as %1.").arg(what)
                        : QStringLiteral("Cannot read \u201c%1\u201d as %2.").arg(shown, what);
    return expected.isEmpty() ? first : first + QLatin1Char('\n') + expected;
}

void ShowInputNote(QWidget* box, const QString& note)
{
    if (!box)
        return;
    QWidget* window = box->window();
    if (window == box)
        return;
    NoteLabel* label = NoteOf(box);
    if (!label) {
        label = new NoteLabel(box, NoteHost(box));
        QObject::connect(box, &QObject::destroyed, label, &QObject::deleteLater);
    }
    label->setText(note);
    label->Place();
    label->show();
    label->BringIntoSight();
}

void HideInputNote(QWidget* box)
{
    if (NoteLabel* label = NoteOf(box))
        label->Dismiss();
}

bool IsInputNote(const QWidget* widget)
{
    return dynamic_cast<const NoteLabel*>(widget) != nullptr;
}

QString ShownInputNote(const QWidget* box)
{
    const NoteLabel* label = NoteOf(box);
    return label && label->isVisibleTo(label->parentWidget()) ? label->text() : QString();
}

int InputNoteBand(const QWidget* window)
{
    return window ? window->property(kNoteBand).toInt() : 0;
}

void ShowNotesBeside(QWidget* window)
{
    if (window)
        window->setProperty(kNotesBeside, true);
}

} // namespace kv
