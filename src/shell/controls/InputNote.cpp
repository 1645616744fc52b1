#include "shell/controls/InputNote.h"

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

class NoteLabel final : public QLabel {
public:
    NoteLabel(QWidget* box, QWidget* window) : QLabel(window), box_(box)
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
        box->installEventFilter(this);
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] {
            if (isVisible())
                Place();
        });
    }

    QWidget* Box() const { return box_; }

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
        // The free place nearest the box, in the width asked for or a narrower one.
        std::optional<QRect> nearest;
        qint64 nearestDistance = 0;
        for (const int w : {width, std::max(160, width * 2 / 3)}) {
            const int h = HeightFor(w);
            for (int y = 4; y + h + 4 <= window->height(); y += kScanStep) {
                for (int x = 4; x + w + 4 <= window->width(); x += kScanStep) {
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::Hide:
            if (watched == box_)
                hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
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

    // What the note stays clear of: the window's controls (not its labels and frames), the one
    // being typed into and the other notes.
    std::vector<QRect> Obstacles(QWidget* window) const
    {
        std::vector<QRect> obstacles;
        const auto add = [&](const QWidget* w) {
            obstacles.emplace_back(w->mapTo(window, QPoint(0, 0)), w->size());
        };
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
            add(focus);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w == this || !w->isVisible() || w->window() != window)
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
    bool placing_ = false;
};

NoteLabel* NoteOf(const QWidget* box)
{
    if (!box || !box->window())
        return nullptr;
    for (QLabel* label : box->window()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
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
        label = new NoteLabel(box, window);
        QObject::connect(box, &QObject::destroyed, label, &QObject::deleteLater);
    }
    label->setText(note);
    label->Place();
    label->show();
}

void HideInputNote(QWidget* box)
{
    if (NoteLabel* label = NoteOf(box))
        label->hide();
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

} // namespace kv
