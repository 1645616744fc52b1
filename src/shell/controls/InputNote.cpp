#include "shell/controls/InputNote.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kv {
namespace {

constexpr int kLongestShownText = 40;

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

    // Under the box, or over it where there is no room below; out of the way of the control
    // being typed into and of the other notes of the window.
    void Place()
    {
        QWidget* window = parentWidget();
        if (!box_ || !window)
            return;
        const int room = std::max(80, window->width() - 8);
        const int width = std::min(sizeHint().width(), std::min(room, 420));
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        const QPoint boxAt = box_->mapTo(window, QPoint(0, 0));
        const int left = std::clamp(boxAt.x(), 4, std::max(4, window->width() - width - 4));

        std::vector<QRect> obstacles;
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
            obstacles.emplace_back(focus->mapTo(window, QPoint(0, 0)), focus->size());
        for (QLabel* label : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label != this && dynamic_cast<NoteLabel*>(label) && label->isVisible())
                obstacles.push_back(label->geometry());
        }
        // Steps from a first place away from the box until nothing is covered.
        const auto clear = [&](int top, bool down) {
            QRect place(left, top, width, height);
            for (bool moved = true; moved;) {
                moved = false;
                for (const QRect& obstacle : obstacles) {
                    if (!place.intersects(obstacle))
                        continue;
                    place.moveTop(down ? obstacle.bottom() + 2 : obstacle.top() - height - 2);
                    moved = true;
                }
            }
            return place;
        };
        const QRect below = clear(boxAt.y() + box_->height() + 1, true);
        const QRect above = clear(boxAt.y() - height - 1, false);
        const bool belowFits = below.bottom() < window->height();
        setGeometry(!belowFits && above.top() >= 0 ? above : below);
        raise();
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

private:
    QPointer<QWidget> box_;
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

} // namespace kv
