#include "shell/services/EmptyPaste.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <optional>

namespace kv {
namespace {

bool IsTextBox(const QObject* object)
{
    return qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QTextEdit*>(object);
}

// Whether a text box's paste from this clipboard would read a format that is not there. A
// clipboard without data is safe: the box then pastes nothing of itself.
bool OffersNoFormat(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && data->formats().isEmpty();
}

// The clipboard a text box pastes from for this key, as the box itself chooses it; none for a
// key that does not paste.
std::optional<QClipboard::Mode> PasteModeOf(const QKeyEvent& key)
{
    if (!key.matches(QKeySequence::Paste))
        return std::nullopt;
    if (QGuiApplication::clipboard()->supportsSelection() &&
        key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Insert)
        return QClipboard::Selection;
    return QClipboard::Clipboard;
}

class EmptyPasteFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (IsTextBox(watched)) {
                const std::optional<QClipboard::Mode> mode =
                    PasteModeOf(*static_cast<QKeyEvent*>(event));
                if (mode && OffersNoFormat(*mode))
                    return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection where the platform keeps one; the event
            // reaches the box's viewport.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection() && watched->isWidgetType() &&
                IsTextBox(static_cast<QWidget*>(watched)->parentWidget()) &&
                OffersNoFormat(QClipboard::Selection))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallEmptyPasteGuard()
{
    static QPointer<EmptyPasteFilter> installed;
    if (installed || !qApp)
        return;
    installed = new EmptyPasteFilter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace kv
