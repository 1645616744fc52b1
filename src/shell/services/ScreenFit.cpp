#include "shell/services/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace kv {
namespace {

// Before the window system has framed a window of the program there is nothing to measure:
// this much leaves room for a title bar and borders of the usual size.
const QMargins kLeastFrame(5, 35, 5, 5);
// The property that marks a form with a scrolling body, and the one that marks the body.
const char* const kScrollingForm = "kelvaneScrollingForm";
const char* const kScrollingBody = "kelvaneScrollingBody";
// The property that marks a dialog between its show and its placing over its owner.
const char* const kBeingPlaced = "kelvaneBeingPlaced";

bool IsFramedWindow(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
        return false;
    default:
        return !(widget->windowFlags() & Qt::FramelessWindowHint);
    }
}

QRect AvailableArea(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen && window->parentWidget())
        screen = window->parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A shown window that grew: moved, and if need be shrunk, so that it stays inside.
void KeepOnScreen(QWidget* window)
{
    if (!IsFramedWindow(window) || window->isMaximized() || window->isFullScreen())
        return;
    const QRect fitted =
        FitClientRect(window->geometry(), WindowFrameEstimate(), AvailableArea(window));
    if (fitted != window->geometry())
        window->setGeometry(fitted);
}

class ScreenFitFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Show) {
            FitWindowToScreen(widget);
            // A message box sizes itself to its text in its own show, before the dialog's show
            // centres it over its owner: kept inside then, at the screen's corner where it
            // still stood, it counted as placed and opened there, far from its owner.
            if (qobject_cast<QDialog*>(widget) && !widget->testAttribute(Qt::WA_Moved))
                widget->setProperty(kBeingPlaced, true);
        } else if (type == QEvent::ShowToParent) {
            widget->setProperty(kBeingPlaced, QVariant());
        } else if (type == QEvent::Resize && widget->isVisible() &&
                   !widget->property(kBeingPlaced).toBool()) {
            // A shown window that grows (a panel opened in it) is kept inside as well.
            KeepOnScreen(widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

// The scroll area of a scrolling form: it asks for its body's whole size, and for the room of a
// scroll bar where the screen cannot give that, so that a form cut short in height scrolls only
// up and down. It may be made as small as the user likes.
class FormScroller final : public QScrollArea {
public:
    explicit FormScroller(QWidget* parent) : QScrollArea(parent) {}

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        QSize hint = widget()->sizeHint();
        const QMargins frame = WindowFrameEstimate();
        QRect area = AvailableArea(window()).marginsRemoved(frame);
        // What the form shows below or above the body (its buttons) takes its height first.
        if (const QLayout* form = parentWidget() ? parentWidget()->layout() : nullptr) {
            int others = 0;
            for (int i = 0; i < form->count(); ++i)
                if (const QLayoutItem* item = form->itemAt(i); item && item->widget() != this)
                    others += item->sizeHint().height() + std::max(0, form->spacing());
            const QMargins margins = form->contentsMargins();
            area.setHeight(area.height() - others - margins.top() - margins.bottom());
        }
        if (area.isValid()) {
            const bool tall = hint.height() > area.height();
            if (tall)
                hint.rwidth() += verticalScrollBar()->sizeHint().width();
            if (hint.width() > area.width())
                hint.rheight() += horizontalScrollBar()->sizeHint().height();
        }
        return hint;
    }
    QSize minimumSizeHint() const override
    {
        const int bar = verticalScrollBar()->sizeHint().width();
        return QSize(4 * bar, 4 * bar);
    }
};

} // namespace

QMargins WindowFrameEstimate()
{
    QMargins frame = kLeastFrame;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !IsFramedWindow(window))
            continue;
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        frame.setLeft(std::max(frame.left(), inner.left() - outer.left()));
        frame.setTop(std::max(frame.top(), inner.top() - outer.top()));
        frame.setRight(std::max(frame.right(), outer.right() - inner.right()));
        frame.setBottom(std::max(frame.bottom(), outer.bottom() - inner.bottom()));
    }
    return frame;
}

QRect FitClientRect(const QRect& wanted, const QMargins& frame, const QRect& available)
{
    if (!available.isValid())
        return wanted;
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(room));
    const int leftmost = available.left() + frame.left();
    const int topmost = available.top() + frame.top();
    fitted.moveLeft(std::clamp(fitted.left(), leftmost,
                               available.right() + 1 - frame.right() - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), topmost,
                              available.bottom() + 1 - frame.bottom() - fitted.height()));
    return fitted;
}

void FitWindowToScreen(QWidget* window)
{
    if (!window || !IsFramedWindow(window) || window->isMaximized() || window->isFullScreen())
        return;
    const QRect available = AvailableArea(window);
    QRect wanted = window->geometry();
    // A scrolling form opens as large as its body asks, where the toolkit's own first size
    // would stop at two thirds of the screen.
    if (window->property(kScrollingForm).toBool() && !window->testAttribute(Qt::WA_Resized))
        wanted.setSize(window->sizeHint().expandedTo(window->minimumSizeHint()));
    const QRect fitted = FitClientRect(wanted, WindowFrameEstimate(), available);
    // A dialog the program did not place is centred over its owner by its own show, which
    // keeps it inside the screen once it is no larger than the screen.
    const bool placesItself =
        qobject_cast<QDialog*>(window) && !window->testAttribute(Qt::WA_Moved);
    if (placesItself) {
        if (fitted.size() != window->size())
            window->resize(fitted.size());
    } else if (fitted != window->geometry()) {
        window->setGeometry(fitted);
    }
}

void InstallScreenFit()
{
    static QPointer<ScreenFitFilter> filter;
    if (filter || !qApp)
        return;
    filter = new ScreenFitFilter(qApp);
    qApp->installEventFilter(filter);
}

QWidget* ScrollingFormBody(QWidget* form)
{
    auto* scroller = new FormScroller(form);
    scroller->setObjectName(QStringLiteral("FormScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // Tab goes from field to field, and the area scrolls to the field the focus reaches.
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("FormBody"));
    body->setProperty(kScrollingBody, true);
    scroller->setWidget(body);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    form->setProperty(kScrollingForm, true);
    return body;
}

QWidget* ScrollingFormBodyOf(const QWidget* widget)
{
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent;
         parent = parent->isWindow() ? nullptr : parent->parentWidget()) {
        if (parent->property(kScrollingBody).toBool())
            return parent;
    }
    return nullptr;
}

} // namespace kv
