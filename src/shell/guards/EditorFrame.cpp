#include "shell/guards/EditorFrame.h"

#include "platform/SecureBytes.h"
#include "shell/controls/TextLimit.h"
#include "shell/guards/OpeningKeys.h"
#include "shell/guards/ShownTexts.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/Confirmations.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/StorableText.h"
#include "shell/services/TextBoxAccess.h"
#include "storage/PayloadCodec.h"
#include "storage/Wipe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <vector>

namespace kv {
namespace {

const QString kCoverText = QStringLiteral(
    "The program timed out. What was typed here is kept, hidden, until the passphrase is given.");
const QString kResumeCaption = QStringLiteral("Go on...");

QList<QPointer<EditorFrame>>& Opened()
{
    static QList<QPointer<EditorFrame>> opened;
    return opened;
}

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

bool IsEnterWith(const QKeyEvent* key, Qt::KeyboardModifiers modifiers)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

// The controls that keep Enter for their own: a multi-line box (a new line) and a list (its
// entry). A list leaves it unused, and it reaches the editor as Enter.
bool KeepsEnter(const QObject* watched)
{
    return qobject_cast<const QPlainTextEdit*>(watched) ||
           qobject_cast<const QTextEdit*>(watched) ||
           qobject_cast<const QAbstractItemView*>(watched);
}

// A button that Enter presses: not a check or option box, which are fields.
QAbstractButton* PressedByEnter(QObject* watched)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return nullptr;
    return button;
}

// The line box of a spin, date or combo box belongs to that box: its value is read there.
bool IsPartOfAnotherControl(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QLineEdit*>(widget) &&
           (qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QComboBox*>(parent));
}

// The editor's own controls, in a fixed order: not the cover, not pop-ups of their own.
QList<QWidget*> ControlsOf(const QWidget* frame, const QWidget* cover)
{
    QList<QWidget*> controls;
    for (QWidget* widget : frame->findChildren<QWidget*>()) {
        if (widget->window() != frame)
            continue;
        if (cover && (widget == cover || cover->isAncestorOf(widget)))
            continue;
        controls << widget;
    }
    return controls;
}

// A SHA-256 digest fed with the controls' values. The context wipes its state when freed.
class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new())
    {
        if (context_)
            EVP_DigestInit_ex(context_, EVP_sha256(), nullptr);
    }
    ~Digest() { EVP_MD_CTX_free(context_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void Add(std::int64_t number)
    {
        if (context_)
            EVP_DigestUpdate(context_, &number, sizeof number);
    }
    // The length first, so that two texts never read as one.
    void Add(const QString& text)
    {
        Add(static_cast<std::int64_t>(text.size()));
        if (context_ && !text.isEmpty())
            EVP_DigestUpdate(context_, text.constData(),
                             static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    // A text made for the digest alone, overwritten once read.
    void AddMade(QString text)
    {
        Add(text);
        WipeString(text);
    }
    QByteArray Result()
    {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!context_ || EVP_DigestFinal_ex(context_, value, &size) != 1)
            return QByteArray(1, '\0');
        return QByteArray(reinterpret_cast<const char*>(value), static_cast<int>(size));
    }

private:
    EVP_MD_CTX* context_;
};

void AddTreeItem(Digest& digest, const QTreeWidgetItem* item)
{
    digest.Add(item->columnCount());
    for (int column = 0; column < item->columnCount(); ++column) {
        digest.Add(item->text(column));
        digest.Add(static_cast<std::int64_t>(item->checkState(column)));
    }
    digest.Add(item->childCount());
    for (int child = 0; child < item->childCount(); ++child)
        AddTreeItem(digest, item->child(child));
}

void AddControl(Digest& digest, const QWidget* widget, const QList<QPointer<QLabel>>& valueLabels)
{
    if (IsPartOfAnotherControl(widget))
        return;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        digest.Add(1);
        digest.Add(line->text());
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        digest.Add(2);
        digest.AddMade(plain->toPlainText());
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        digest.Add(3);
        digest.AddMade(rich->toHtml());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        digest.Add(4);
        digest.Add(combo->currentIndex());
        digest.Add(combo->currentText());
    } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        digest.Add(5);
        digest.Add(spin->text());
    } else if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget)) {
        // A scroll bar only shows another part of what a box or list holds: nothing saved.
        if (qobject_cast<const QScrollBar*>(slider))
            return;
        digest.Add(6);
        digest.Add(slider->value());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (!button->isCheckable())
            return;
        digest.Add(7);
        digest.Add(button->isChecked() ? 1 : 0);
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (!valueLabels.contains(const_cast<QLabel*>(label)))
            return;
        digest.Add(8);
        digest.Add(label->text());
    } else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
        digest.Add(9);
        digest.Add(list->count());
        for (int row = 0; row < list->count(); ++row) {
            digest.Add(list->item(row)->text());
            digest.Add(static_cast<std::int64_t>(list->item(row)->checkState()));
        }
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
        digest.Add(10);
        digest.Add(tree->topLevelItemCount());
        for (int top = 0; top < tree->topLevelItemCount(); ++top)
            AddTreeItem(digest, tree->topLevelItem(top));
    }
}

} // namespace

EditorFrame::EditorFrame(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setModal(true);
}

EditorFrame::~EditorFrame()
{
    EndOpening(this);
    Opened().removeAll(this);
    seal_.reset();
    // What the controls showed goes with them, typed or read.
    WipeShownTexts(this);
}

EditorFrame::CoverHooks& EditorFrame::Hooks()
{
    static CoverHooks hooks;
    return hooks;
}

QList<EditorFrame*> EditorFrame::OpenEditors()
{
    QList<EditorFrame*> open;
    for (const QPointer<EditorFrame>& frame : Opened())
        if (frame && !frame->closed_)
            open << frame.data();
    return open;
}

bool EditorFrame::AnyCovered()
{
    const QList<EditorFrame*> open = OpenEditors();
    return std::any_of(open.begin(), open.end(), [](EditorFrame* f) { return f->Covered(); });
}

bool EditorFrame::LeaveOpenEditors()
{
    const QList<EditorFrame*> leaving = OpenEditors();
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
        EditorFrame* frame = *it;
        if (frame->asks_ && frame->HoldsChanges() && !frame->AskDiscard())
            return false;
    }
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
        (*it)->Discard();
    return true;
}

int EditorFrame::OutermostLevel()
{
    int level = LoopLevel();
    for (EditorFrame* frame : OpenEditors())
        level = std::min(level, frame->openedAtLevel_);
    return level;
}

void EditorFrame::WhenEditorsReturned(int level, std::function<void()> call)
{
    if (!call)
        return;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, level, call = std::move(call)] {
        if (!OpenEditors().isEmpty() || LoopLevel() > level)
            return;
        timer->stop();
        timer->deleteLater();
        call();
    });
    timer->start();
}

QByteArray EditorFrame::ControlsDigest() const
{
    Digest digest;
    // In an order of the controls' own: a page shown is raised above its neighbours, which
    // reorders the form's children and changes no value.
    QList<QWidget*> controls = ControlsOf(this, cover_);
    std::sort(controls.begin(), controls.end(), std::less<QWidget*>());
    for (const QWidget* widget : controls)
        AddControl(digest, widget, valueLabels_);
    return digest.Result();
}

void EditorFrame::TakeFilledState()
{
    filled_ = ControlsDigest();
}

bool EditorFrame::HoldsChanges() const
{
    return covered_ ? heldAtCover_ : ValuesChanged();
}

bool EditorFrame::ValuesChanged() const
{
    return changed_ || (!filled_.isEmpty() && ControlsDigest() != filled_);
}

void EditorFrame::StoresNoText(QWidget* box)
{
    if (box)
        noText_ << box;
}

void EditorFrame::ShowsValue(QLabel* label)
{
    if (label)
        valueLabels_ << label;
}

QList<QWidget*> EditorFrame::StoredTextBoxes() const
{
    QList<QWidget*> boxes;
    for (QWidget* widget : ControlsOf(this, cover_)) {
        if (IsPartOfAnotherControl(widget))
            continue;
        const TextBoxRef box = TextBoxOf(widget, false);
        if (!box || IsReadOnly(box))
            continue;
        bool stored = true;
        for (const QPointer<QWidget>& excluded : noText_)
            if (excluded && (excluded == widget || excluded->isAncestorOf(widget)))
                stored = false;
        if (stored)
            boxes << widget;
    }
    return boxes;
}

void EditorFrame::LimitStoredTexts()
{
    for (QWidget* box : StoredTextBoxes())
        if (TextLimitOf(box) == 0)
            LimitText(box, MaxTextLength);
}

bool EditorFrame::ConfirmStoredTexts()
{
    StorableTextCheck check;
    for (QWidget* box : StoredTextBoxes())
        check.Box(box);
    AddStoredTexts(check);
    return check.Confirm();
}

bool EditorFrame::Accept()
{
    if (closed_ || covered_ || !ConfirmStoredTexts())
        return false;
    checkedForClose_ = true;
    done(QDialog::Accepted);
    checkedForClose_ = false;
    return accepted_;
}

void EditorFrame::reject()
{
    if (closed_) {
        QDialog::reject();
        return;
    }
    if (asks_ && HoldsChanges() && !AskDiscard())
        return;
    Discard();
}

bool EditorFrame::AskDiscard() const
{
    // A covered editor's question is read by whoever sits at the screen: it names no text.
    QString what = covered_ ? CoveredText() : DiscardedText();
    if (what.isEmpty())
        what = windowTitle();
    const bool discard = ConfirmDiscard(what);
    WipeString(what);
    return discard;
}

void EditorFrame::Discard()
{
    done(QDialog::Rejected);
}

void EditorFrame::done(int result)
{
    if (closed_) {
        QDialog::done(result);
        return;
    }
    if (result == QDialog::Accepted) {
        // A covered editor's boxes are empty: nothing of them may be taken as accepted.
        if (covered_)
            return;
        if (!checkedForClose_ && !ConfirmStoredTexts())
            return;
    }
    closed_ = true;
    accepted_ = result == QDialog::Accepted;
    Opened().removeAll(this);
    if (covered_) {
        // Discarded while covered: the sealed texts go; the boxes stay empty.
        seal_.reset();
        covered_ = false;
    }
    Closing(accepted_);
    QDialog::done(result);
}

QString EditorFrame::DiscardedText() const
{
    return windowTitle();
}

QString EditorFrame::CoveredText() const
{
    return windowTitle();
}

void EditorFrame::Cover()
{
    if (covered_ || closed_)
        return;
    heldAtCover_ = HoldsChanges();
    BeforeCover();
    focusBeforeCover_ = focusWidget();

    // The window keeps its size while the texts are out of it: a layout that sizes the window by
    // its contents would narrow it to the emptied captions and lists.
    heldSize_ = {minimumSize(), maximumSize(),
                 layout() ? layout()->sizeConstraint() : QLayout::SetDefaultConstraint};
    if (layout())
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setFixedSize(size());

    auto* cover = new QFrame(this);
    // Framed, so that it stands apart from the window behind a pop-up editor without a frame.
    cover->setFrameShape(QFrame::StyledPanel);
    cover_ = cover;
    cover_->setObjectName(QStringLiteral("EditorCover"));
    cover_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(cover_);
    auto* notice = new QLabel(kCoverText, cover_);
    notice->setObjectName(QStringLiteral("lblCovered"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    auto* resume = new QPushButton(kResumeCaption, cover_);
    resume->setObjectName(QStringLiteral("cmdResume"));
    resume->setAutoDefault(true);
    layout->addStretch(1);
    layout->addWidget(notice);
    layout->addWidget(resume, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(resume, &QPushButton::clicked, this, [this] { cmdResume_Click(); });
    resume->installEventFilter(this);
    PlaceCover();
    cover_->show();
    cover_->raise();
    // The box being typed into is left first, as a click elsewhere leaves it: it reads what it
    // holds and says so in its note while what it holds is still there, so that the seal takes
    // the note with the text.
    resume->setFocus();

    // What the controls show goes out of sight and out of memory.
    seal_ = std::make_unique<TextSeal>();
    seal_->TakeShown(this, cover_);
    TakeHeldTexts(*seal_);

    // Nothing under the cover takes a key or a click meanwhile.
    disabled_.clear();
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == cover_ || widget->isWindow() || !widget->isEnabled())
            continue;
        widget->setEnabled(false);
        disabled_ << widget;
    }
    covered_ = true;
    // A small window (a prompt) grows to show the whole notice, and is given its size back with
    // the boxes.
    const int frame = 2 * cover->frameWidth();
    if (const int needed = layout->heightForWidth(width() - frame) + frame; needed > height()) {
        grownFrom_ = size();
        setFixedSize(width(), needed);
    }
    PlaceCover();
    cover_->raise();
    resume->setFocus();
}

void EditorFrame::Uncover()
{
    if (!covered_)
        return;
    covered_ = false;
    if (seal_)
        seal_->Restore();
    seal_.reset();
    for (const QPointer<QWidget>& widget : disabled_)
        if (widget)
            widget->setEnabled(true);
    disabled_.clear();
    // The focus leaves the cover before the cover goes: what follows the focus (a box's note
    // placing itself) must not meet the cover half destroyed.
    if (focusBeforeCover_)
        focusBeforeCover_->setFocus();
    if (QWidget* focus = focusWidget(); focus && cover_->isAncestorOf(focus))
        focus->clearFocus();
    delete cover_;
    cover_ = nullptr;
    setMinimumSize(heldSize_.Minimum);
    setMaximumSize(heldSize_.Maximum);
    if (grownFrom_.isValid())
        resize(grownFrom_);
    grownFrom_ = QSize();
    // Back with its texts, the layout gives the window the size it had.
    if (QLayout* own = this->layout())
        own->setSizeConstraint(heldSize_.Constraint);
    AfterUncover();
}

void EditorFrame::cmdResume_Click()
{
    const auto& verify =
        Hooks().VerifyPassphrase ? Hooks().VerifyPassphrase : MainWindowSlots().VerifyPassphrase;
    if (!verify || !verify())
        return;
    for (EditorFrame* frame : OpenEditors())
        frame->Uncover();
    if (Hooks().Uncovered)
        Hooks().Uncovered();
}

void EditorFrame::PlaceCover()
{
    if (cover_)
        cover_->setGeometry(rect());
}

void EditorFrame::WatchKeys()
{
    // Key preview: the editor sees every key before its controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool EditorFrame::HandleKey(QObject* watched, QKeyEvent* key)
{
    // The keys of an open list, a calendar pop-up or a nested dialog are theirs, and so is what
    // reaches a window's handle before its widgets (seen by an editor that filters every event).
    if (auto* widget = qobject_cast<QWidget*>(watched); !widget || widget->window() != this)
        return false;
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (covered_)
            reject();
        else
            EscapePressed();
        return true;
    }
    if (IsEnterWith(key, Qt::ControlModifier)) {
        if (!covered_)
            cmdOK_Click();
        return true;
    }
    // Enter: a button is pressed, a field's editor is left with OK, as desktop dialogs do.
    if (IsEnterWith(key, Qt::NoModifier) && !KeepsEnter(watched)) {
        if (QAbstractButton* button = PressedByEnter(watched)) {
            if (button->isEnabled())
                button->click();
        } else if (!covered_) {
            cmdOK_Click();
        }
        return true;
    }
    return false;
}

bool EditorFrame::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Show && !opened_) {
        opened_ = true;
        openedAtLevel_ = LoopLevel();
        Opened() << this;
        WatchKeys();
        LimitStoredTexts();
        if (filled_.isEmpty())
            TakeFilledState();
    } else if (event->type() == QEvent::Resize) {
        PlaceCover();
    }
    // Keys typed while it opens are its own (shell/guards/OpeningKeys.h).
    if (event->type() == QEvent::Show && !isActiveWindow())
        BeginOpening(this);
    else if (event->type() == QEvent::Hide)
        EndOpening(this);
    return handled;
}

bool EditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void EditorFrame::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(this, event))
        return;
    QDialog::keyPressEvent(event);
}

} // namespace kv
