/*
 * Tracks which clipboard data came from this program, and takes only that data away again. Each
 * copy ends in SetOurText, or, when a widget copied by itself, in ClipboardChanged; both record
 * the QMimeData object in ours_, one slot for the clipboard and one for the selection. The timer,
 * the destructor and the free functions lead to WipeClipboard, which compares the recorded object
 * with the current one before touching anything. settingOurs_ is raised around the guard's own
 * changes so that their signals are not handled as new copies.
 */
#include "shell/guards/ClipboardGuard.h"

#include "platform/ByteString.h"
#include "shell/services/AddressText.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/TextBoxAccess.h"
#include "storage/RandomValues.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <limits>

namespace kv {
namespace {

const QString kSecretHintFormat = QStringLiteral("x-kde-passwordManagerHint");
const QByteArray kSecretHint = QByteArrayLiteral("secret");

ClipboardGuard* currentGuard = nullptr;

// Index into ours_. Any mode but Selection gives 0, so callers check IsGuardedMode first;
// otherwise an unguarded mode would share the clipboard's slot.
std::size_t SlotOf(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? 1 : 0;
}

bool IsGuardedMode(QClipboard::Mode mode)
{
    return mode == QClipboard::Clipboard || mode == QClipboard::Selection;
}

bool PlatformOwns(QClipboard::Mode mode)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

// Sets a flag for its lifetime, so that the clipboard's change signal knows the change is ours.
class FlagScope {
public:
    // The earlier value is kept and put back, so an inner scope does not lower the flag while an
    // outer one still needs it.
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

// What Copy takes from a box: its selection; from a masked box with nothing selected, its whole
// text, since the user cannot see what to select there.
QString CopyableText(const TextBoxRef& box)
{
    if (HasSelection(box) || ShowsTextInClear(box))
        return SelectedText(box);
    return box.line ? box.line->text() : QString();
}

} // namespace

ClipboardGuard::ClipboardGuard(QObject* parent, ClipboardOwnership owns)
    : QObject(parent), owns_(owns ? std::move(owns) : ClipboardOwnership(PlatformOwns))
{
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timerClipboard"));
    timer_->setInterval(ClipboardWipeMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] { timerClipboard_Timer(); });
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) { ClipboardChanged(mode); });
    timer_->start();
    currentGuard = this;
}

ClipboardGuard::~ClipboardGuard()
{
    // A guard created later may have taken the place already, and must keep it.
    if (currentGuard == this)
        currentGuard = nullptr;
    // The clipboard belongs to the application object, so there is nothing to reach once that is
    // gone.
    if (qApp)
        WipeClipboard();
}

ClipboardGuard* ClipboardGuard::Instance()
{
    return currentGuard;
}

bool ClipboardGuard::TimerArmed() const
{
    return timer_->isActive();
}

bool ClipboardGuard::HoldsOurData(QClipboard::Mode mode) const
{
    if (!IsGuardedMode(mode))
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return false;
    // Identity counts, not content: the same words copied by another program are a different
    // object. The QPointer turns null when the clipboard deletes the data, so a new object at a
    // reused address cannot match.
    const QMimeData* ours = ours_[SlotOf(mode)].data();
    return ours && clipboard->mimeData(mode) == ours;
}

void ClipboardGuard::SetOurText(const QString& text, QClipboard::Mode mode)
{
    // setMimeData hands the object over to the clipboard; the guard only watches it and must not
    // delete it.
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(kSecretHintFormat, kSecretHint);
    {
        FlagScope ours(settingOurs_);
        QGuiApplication::clipboard()->setMimeData(data, mode);
    }
    ours_[SlotOf(mode)] = data;
}

void ClipboardGuard::ClipboardChanged(QClipboard::Mode mode)
{
    if (settingOurs_ || !IsGuardedMode(mode))
        return;
    // A copy made by one of the program's own widgets (a text box's Ctrl+C or its context menu)
    // is the program's text too; another program's text never is.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || !data->hasText() || !owns_(mode))
        return;
    ours_[SlotOf(mode)] = data;
    // A new selection is recorded for the next wipe but does not restart the count, or marking
    // text again and again would keep putting off the clipboard's wipe.
    if (mode == QClipboard::Clipboard)
        ArmClipboardTimer();
}

void ClipboardGuard::WipeMode(QClipboard::Mode mode)
{
    if (!HoldsOurData(mode))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (const QMimeData* data = clipboard->mimeData(mode); data && data->hasText()) {
        // Counted in characters and capped, because the random generator takes a 32-bit length: a
        // text of 12 characters asks for 12.
        const qsizetype length =
            std::min<qsizetype>(data->text().size(), std::numeric_limits<std::int32_t>::max());
        // This replaces the clipboard's data, so the data pointer read above must not be used
        // afterwards.
        SetOurText(BytesToText(RandomByteString(static_cast<std::int32_t>(length))), mode);
    }
    {
        FlagScope ours(settingOurs_);
        clipboard->clear(mode);
    }
    ours_[SlotOf(mode)].clear();
}

void ClipboardGuard::WipeClipboard()
{
    WipeMode(QClipboard::Clipboard);
    WipeMode(QClipboard::Selection);
    timer_->stop();
}

void ClipboardGuard::ArmClipboardTimer()
{
    // Starting a running timer begins its interval anew: with copies at 0 and 20 seconds, the wipe
    // comes at 50, not 30.
    timer_->start();
}

void ClipboardGuard::timerClipboard_Timer()
{
    WipeClipboard();
}

void ClipboardGuard::CopyText(const QString& text)
{
    timer_->stop();
    {
        FlagScope ours(settingOurs_);
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    ArmClipboardTimer();
    SetOurText(text, QClipboard::Clipboard);
}

void ClipboardGuard::CopyStripped(const QVariant& text)
{
    const QString value = text.toString();
    // Returning here matters because CopyText empties the clipboard before it sets anything.
    if (value.isEmpty())
        return;
    CopyText(RemoveBlanks(value));
}

bool ClipboardGuard::mnuEditCopy_Click(QWidget* control)
{
    const TextBoxRef box = TextBoxOf(control, true);
    const QString text = box ? CopyableText(box) : QString();
    // Nothing to copy leaves the clipboard as it is: an empty copy would throw away what the
    // user copied before.
    if (text.isEmpty())
        return false;
    CopyText(text);
    return true;
}

bool ClipboardGuard::mnuEditCut_Click(QWidget* control)
{
    // Nothing is removed unless it was copied first. A read-only box, or a masked one without a
    // selection, still gives true although its text stays.
    if (!mnuEditCopy_Click(control))
        return false;
    const TextBoxRef box = TextBoxOf(control, true);
    if (!IsReadOnly(box) && HasSelection(box))
        ReplaceSelection(box, QString());
    return true;
}

void ClipboardGuard::mnuEditPaste_Click(QWidget* control)
{
    const TextBoxRef box = TextBoxOf(control, true);
    if (!box || IsReadOnly(box))
        return;
    ReplaceSelection(box, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

// Unlike mnuEditCopy_Click, true here means that the control was a text box, even if nothing was
// copied.
bool ClipboardGuard::CopySelectionOf(QWidget* control, bool cut)
{
    const TextBoxRef box = TextBoxOf(control, true);
    if (!box)
        return false;
    if (const QString text = CopyableText(box); !text.isEmpty()) {
        CopyText(text);
        if (cut && !IsReadOnly(box) && HasSelection(box))
            ReplaceSelection(box, QString());
    } else {
        // This also restarts the count for a text copied earlier and still on the clipboard.
        ArmClipboardTimer();
        // The keys say what Edit > Copy says: an empty box or no selection copies nothing.
        ShowStatusNotice(NothingToCopyComment());
    }
    return true;
}

QString NothingToCopyComment()
{
    return QStringLiteral("Nothing to copy: no text is selected");
}

void WipeClipboard()
{
    if (ClipboardGuard* guard = ClipboardGuard::Instance())
        guard->WipeClipboard();
}

void ArmClipboardTimer()
{
    if (ClipboardGuard* guard = ClipboardGuard::Instance())
        guard->ArmClipboardTimer();
}

void CopyStripped(const QVariant& text)
{
    if (ClipboardGuard* guard = ClipboardGuard::Instance())
        guard->CopyStripped(text);
}

} // namespace kv
