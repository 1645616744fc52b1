#include "calendar/view/frmEditText.h"

#include "shell/controls/InputNote.h"
#include "shell/controls/TextLimit.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "storage/PayloadCodec.h"
#include "storage/SystemCalendar.h"
#include "storage/Wipe.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace kv {
namespace {

constexpr int kSubjectBandTwips = 360;
constexpr int kSubjectHeightTwips = 300;
constexpr int kButtonWidthTwips = 900;
constexpr int kButtonHeightTwips = 330;

QPointer<frmEditText>& ShownEditor()
{
    static QPointer<frmEditText> shown;
    return shown;
}

// The target's selection as start and length; the caret alone is a start with length 0.
struct Selection {
    int Start = 0;
    int Length = 0;
};
Selection TargetSelection(const QWidget* target)
{
    const auto fromCursor = [](const QTextCursor& cursor) {
        return Selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    };
    if (const auto* rich = qobject_cast<const QTextEdit*>(target))
        return fromCursor(rich->textCursor());
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(target))
        return fromCursor(plain->textCursor());
    if (const auto* line = qobject_cast<const QLineEdit*>(target)) {
        if (line->hasSelectedText())
            return Selection{line->selectionStart(), static_cast<int>(line->selectedText().size())};
        return Selection{line->cursorPosition(), 0};
    }
    return Selection{};
}

// The heading as much as the room between the buttons holds: whole, else the day in the short
// date form, else the start of that.
QString FittedHeading(const QString& heading, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(heading) <= room)
        return heading;
    QString shorter = heading;
    const QLocale locale;
    const QDate day = locale.toDate(heading, SystemCalendar().LongDateFormat());
    if (day.isValid()) {
        shorter = locale.toString(day, SystemCalendar().ShortDateFormat());
        if (metrics.horizontalAdvance(shorter) <= room)
            return shorter;
    }
    return metrics.elidedText(shorter, Qt::ElideRight, std::max(0, room));
}

} // namespace

frmEditText::frmEditText(QWidget* parent)
    : EditorFrame(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmEditText"));

    margin_ = new QLabel(this);
    margin_->setObjectName(QStringLiteral("margin"));
    margin_->setFont(QFont(QStringLiteral("Comic Sans MS")));
    margin_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    margin_->setAutoFillBackground(true);

    txtSubject_ = new QLineEdit(this);
    txtSubject_->setObjectName(QStringLiteral("txtSubject"));
    txtSubject_->setFont(QFont(QStringLiteral("Tahoma")));

    txt_ = new QPlainTextEdit(this);
    txt_->setObjectName(QStringLiteral("txt"));
    txt_->setFont(QFont(QStringLiteral("Tahoma")));
    txt_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_->setTabChangesFocus(true);
    // The text is stored with CR LF line breaks (the diary's), within a record's text limit.
    LimitText(txt_, MaxTextLength, LineBreaks::Two);
    LimitText(txtSubject_, MaxTextLength);

    cmdEsc_ = new QPushButton(QStringLiteral("Esc"), this);
    cmdEsc_->setObjectName(QStringLiteral("cmdEsc"));
    cmdEsc_->setAutoDefault(false);
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setAutoDefault(false);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdEsc_, &QPushButton::clicked, this, [this] { cmdEsc_Click(); });
    connect(txt_, &QPlainTextEdit::textChanged, this, [] { DialogState().RecordStored = true; });
    connect(txtSubject_, &QLineEdit::textChanged, this, [] { DialogState().RecordStored = true; });
    txt_->installEventFilter(this);

    SetSubjectVisible(false);
    guard_ = ProtectedEntry::Attach(this);
    // It covers the box it edits, whatever is typed or pasted: a note stands beside it.
    ShowNotesBeside(this);
}

frmEditText::~frmEditText()
{
    if (ShownEditor() == this)
        ShownEditor() = nullptr;
}

frmEditText* frmEditText::Shown()
{
    frmEditText* editor = ShownEditor().data();
    return editor && editor->isVisible() ? editor : nullptr;
}

void frmEditText::SetSubjectVisible(bool visible)
{
    subjectVisible_ = visible;
    txtSubject_->setVisible(visible);
}

void frmEditText::showEvent(QShowEvent* event)
{
    EditorFrame::showEvent(event);
    ShownEditor() = this;
    // The inputs are taken once: the editor is shown again after the discard question, and
    // must come back with what was typed.
    if (!inputsTaken_) {
        inputsTaken_ = true;
        TakeInputs();
    }
    raise();
}

void frmEditText::TakeInputs()
{
    const DialogStateValues& state = DialogState();
    QWidget* target = state.TextEditorTarget;
    heading_ = state.TextEditorHeading;

    {
        const QSignalBlocker blockText(txt_);
        const QSignalBlocker blockSubject(txtSubject_);
        if (target)
            txt_->setFont(QFont(target->font().family()));
        txt_->setPlainText(state.TextEditorText);
        QTextCursor cursor = txt_->textCursor();
        const Selection selection = TargetSelection(target);
        const int end = static_cast<int>(txt_->document()->characterCount()) - 1;
        if (selection.Start == 0 && selection.Length == 0 && state.TextEditorTyped.isEmpty()) {
            cursor.setPosition(end);
        } else {
            const int start = std::min(selection.Start, end);
            cursor.setPosition(start);
            cursor.setPosition(std::min(start + selection.Length, end), QTextCursor::KeepAnchor);
        }
        txt_->setTextCursor(cursor);

        if (target)
            txtSubject_->setFont(QFont(target->font().family()));
        if (subjectVisible_)
            txtSubject_->setText(state.TextEditorSubject);
        else
            txtSubject_->clear();
    }
    // What was typed into the target to open the editor goes in at its caret, as a change.
    if (QString& typed = DialogState().TextEditorTyped; !typed.isEmpty()) {
        QTextCursor cursor = txt_->textCursor();
        cursor.insertText(typed);
        txt_->setTextCursor(cursor);
        WipeString(typed);
    }
    band_ = subjectVisible_ ? TwipsToPixelsY(kSubjectBandTwips, this) : 0;
    if (target)
        resize(target->width(), target->height() + band_);
    LayOut();
    txt_->setFocus();
}

void frmEditText::LayOut()
{
    const int width = this->width();
    // A note of the text box may have taken a band at the foot: the buttons stay above it.
    const int height = this->height() - InputNoteBand(this);
    margin_->setGeometry(0, 0, width, height);
    margin_->lower();
    const int buttonWidth = TwipsToPixelsX(kButtonWidthTwips, this);
    margin_->setText(FittedHeading(heading_, margin_->fontMetrics(), width - 2 * buttonWidth - 8));
    const int buttonHeight = TwipsToPixelsY(kButtonHeightTwips, this);
    cmdEsc_->setGeometry(0, height - buttonHeight, buttonWidth, buttonHeight);
    cmdOK_->setGeometry(width - buttonWidth, height - buttonHeight, buttonWidth, buttonHeight);
    txt_->setGeometry(0, band_, width, std::max(0, height - buttonHeight - band_));
    txtSubject_->setGeometry(0, 0, width, TwipsToPixelsY(kSubjectHeightTwips, this));
}

void frmEditText::resizeEvent(QResizeEvent* event)
{
    EditorFrame::resizeEvent(event);
    // The text stays as typed; only the controls follow the size.
    LayOut();
}

void frmEditText::cmdOK_Click()
{
    // A character the stored text cannot keep is named first; going back keeps the editor open
    // with everything typed.
    if (!ConfirmStoredTexts())
        return;
    DialogStateValues& state = DialogState();
    state.TextEditorText = txt_->toPlainText();
    state.TextEditorSubject = txtSubject_->text();
    Accept();
}

bool frmEditText::ValuesChanged() const
{
    const DialogStateValues& state = DialogState();
    return txtSubject_->text() != state.TextEditorSubject ||
           txt_->toPlainText() != state.TextEditorText;
}

void frmEditText::Closing(bool accepted)
{
    DialogStateValues& state = DialogState();
    // Discarded: nothing of it may be stored.
    if (!accepted)
        state.RecordStored = false;
    state.DialogCancelled = !accepted;
}

void frmEditText::TakeHeldTexts(TextSeal& seal)
{
    // The text the editor was opened with, which the window that opened it keeps program-wide.
    seal.Take(DialogState().TextEditorText);
    seal.Take(DialogState().TextEditorSubject);
}

QString frmEditText::DiscardedText() const
{
    const QString edited = CountText(txt_->toPlainText().size(), QStringLiteral("character"),
                                     QStringLiteral("characters")) +
                           QStringLiteral(" of edited text");
    const QString heading = heading_.trimmed();
    return heading.isEmpty() ? edited : heading + QStringLiteral(": ") + edited;
}

QString frmEditText::CoveredText() const
{
    return QStringLiteral("a changed diary entry");
}

bool frmEditText::eventFilter(QObject* watched, QEvent* event)
{
    // Any key in the text counts, a caret move too; the ways out and OK are no edit.
    if (event->type() == QEvent::KeyPress && watched == txt_ && !Covered()) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool ctrlEnter =
            enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        const bool esc = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!ctrlEnter && !esc)
            DialogState().RecordStored = true;
    }
    return EditorFrame::eventFilter(watched, event);
}

void InstallTextEditor(QWidget* parent)
{
    QPointer<QWidget> owner = parent;
    auto& services = MainWindowServices();
    services.TextEditorShown = [] { return frmEditText::Shown() != nullptr; };
    services.ShowTextEditor = [owner](const QPoint& screenPos, bool withSubject) {
        frmEditText editor(owner.data());
        editor.SetSubjectVisible(withSubject);
        editor.move(screenPos);
        ShowModalDialog(editor);
    };
}

} // namespace kv
