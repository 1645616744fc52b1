/*
 * Shows the confidential records of one kind at a time. cat_Click stores the kind in the shared
 * ConfidentialState, lays out the pane and refills the title list; the list's selection then loads
 * one record into record_ and the pane. New and edit both go through EditClassifiedRecord, which
 * opens a dialog over the pane, saves and refreshes. Each selection overwrites record_, shownKey_
 * is set while the pane shows a record that was read, and filling_ mutes the list while code
 * changes it. Keys and mouse presses pass the window's event filter before the controls see them.
 */
#include "notes/view/frmClassified.h"

#include "notes/records/ConfidentialState.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/view/ConfidentialFields.h"
#include "notes/view/NoteEditDialog.h"
#include "notes/view/NotesStore.h"
#include "notes/view/frmEditConfidential.h"
#include "platform/DaoErrors.h"
#include "records/TypedDates.h"
#include "shell/controls/AddressBox.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/LongTexts.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/TextBoxAccess.h"
#include "shell/services/Twips.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace kv {
namespace {

// Design geometry of the window, in twips.
constexpr int kLeft = 120;
constexpr int kHeadingTop = 60;
constexpr int kHeadingHeight = 285;
constexpr int kKindTop = 360;
constexpr int kKindWidth = 2100;
constexpr int kKindHeight = 300;
constexpr int kAddTop = 1680;
constexpr int kListTop = 2100;
constexpr int kListWidth = 2900;
// 120 + 2900 + 100 = 3020 at the design size; Form_Resize moves the pane to the right when the
// list grows wider.
constexpr int kPaneLeft = kLeft + kListWidth + 100;
constexpr int kPaneTop = kAddTop;
constexpr int kBottomMargin = 60;
// The window lays nothing out while the main window is smaller than this.
constexpr int kMinimumMainWidthPixels = 656;
constexpr int kMinimumMainHeight = 470;

constexpr int kConfirmDeletionMessage = 79;
constexpr int kLastModifiedMessage = 263;
constexpr int kLastModifiedWidth = 3600;
constexpr int kPlainBoxLeft = 1500;
constexpr int kPlainBoxWidth = 2200;
constexpr QRgb kChosenKindColour = qRgb(255, 255, 0);

// The system's general date: the short date, and the time unless it is midnight.
QString GeneralDateText(const QDateTime& date)
{
    // ZeroDate counts as no date, so the "last modified" label then shows its caption alone.
    if (!date.isValid() || date == ZeroDate())
        return QString();
    const QLocale locale;
    QString text = locale.toString(date.date(), QLocale::ShortFormat);
    if (date.time() != QTime(0, 0)) {
        text += QLatin1Char(' ') + locale.toString(date.time(), LongTimeFormatWithoutZone(locale));
    }
    return text;
}

// Ctrl with a keypad key passes; Ctrl+Shift does not, because Shift stays in the compared flags.
bool IsCtrlAlone(const QKeyEvent* key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// The pane mixes one-line and multi-line boxes, so the type is tested here and callers can treat
// them alike. Any other widget is left as it is.
void SetBoxText(QWidget* box, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setText(text);
        // A text longer than the box shows its beginning.
        line->setCursorPosition(0);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->setPlainText(text);
}

QString BoxText(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box))
        return plain->toPlainText();
    return QString();
}

Database& Db()
{
    return Session().CurrentDatabase;
}

} // namespace

frmClassified::frmClassified(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmClassified"));
    // The controls have to exist first: the texts and fonts go to what is there, and findChildren
    // finds just what has been created.
    BuildControls();
    ApplyFormTexts(this);
    ApplyFormFont(this);
    // Key preview: the window sees every key before its controls.
    installEventFilter(this);
    // The search is recursive and so also reaches the viewports of the multi-line boxes, where Qt
    // delivers their mouse events.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // No kind is chosen yet: only the kind buttons show.
    ConfidentialState().CurrentConfidentialKind = 0;
    // The buttons are exclusive, so one of them has to hold the check while no kind is chosen; the
    // hidden button 0 does. setChecked does not emit clicked, so cat_Click does not run.
    cat_[0]->setChecked(true);
    cmdAdd_->hide();
    padFrame_->hide();
    ListSelect_->hide();
}

frmClassified::~frmClassified()
{
    // The boxes are children and are deleted after this body, so unhooking and emptying them still
    // works here. record_ holds its own texts and is wiped separately.
    UnhookTextBox();
    EmptyPane();
    WipeConfidential(record_);
}

void frmClassified::BuildControls()
{
    for (int group = 0; group < ConfidentialGroupCount; ++group) {
        auto* heading = new QLabel(this);
        heading->setObjectName(QStringLiteral("lblMainCategory_%1").arg(group));
        QFont font(QStringLiteral("Verdana"));
        font.setBold(true);
        heading->setFont(font);
        PlaceTwips(heading, kLeft + group * kKindWidth, kHeadingTop, kKindWidth, kHeadingHeight);
        lblMainCategory_[static_cast<std::size_t>(group)] = heading;
    }
    // Runs one past the number of kinds, so that button n belongs to kind n and index 0 is left
    // for the hidden button.
    for (int kind = 0; kind <= ConfidentialKindCount; ++kind) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("cat_%1").arg(kind));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, kind] { cat_Click(kind); });
        cat_[static_cast<std::size_t>(kind)] = button;
    }
    cat_[0]->hide();
    for (int group = 0; group < ConfidentialGroupCount; ++group) {
        // Groups are columns and their kinds are rows. The third kind of the second group lies at
        // left 120 + 2100 = 2220 and top 360 + 2 * 300 = 960.
        const std::vector<int> kinds = ConfidentialGroupKinds(group);
        for (std::size_t row = 0; row < kinds.size(); ++row)
            PlaceTwips(cat_[static_cast<std::size_t>(kinds[row])], kLeft + group * kKindWidth,
                       kKindTop + static_cast<int>(row) * kKindHeight, kKindWidth, kKindHeight);
    }

    cmdAdd_ = new QPushButton(this);
    cmdAdd_->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd_->setAutoDefault(false);
    PlaceTwips(cmdAdd_, kLeft, kAddTop, 1800, 360);
    connect(cmdAdd_, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });

    ListSelect_ = new QListWidget(this);
    ListSelect_->setObjectName(QStringLiteral("ListSelect"));
    PlaceTwips(ListSelect_, kLeft, kListTop, kListWidth, 3000);
    ListSelect_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListSelect_->setTextElideMode(Qt::ElideRight);
    // The signal comes for mouse, keyboard and setCurrentRow alike, so code that moves the row
    // also loads the record unless filling_ is set.
    connect(ListSelect_, &QListWidget::currentRowChanged, this, [this](int) {
        if (!filling_)
            ListSelect_Click();
    });

    padFrame_ = new QFrame(this);
    padFrame_->setObjectName(QStringLiteral("padFrame"));
    padFrame_->setFrameShape(QFrame::StyledPanel);
    lblCategory_ = new QLabel(padFrame_);
    lblCategory_->setObjectName(QStringLiteral("lblCategory"));
    QFont bold = lblCategory_->font();
    bold.setBold(true);
    lblCategory_->setFont(bold);
    ctlPrivate_ = new QCheckBox(padFrame_);
    ctlPrivate_->setObjectName(QStringLiteral("ctlPrivate"));
    for (std::size_t i = 0; i < txtCtl_.size(); ++i) {
        lblTxt_[i] = new QLabel(padFrame_);
        lblTxt_[i]->setObjectName(QStringLiteral("lblTxt_%1").arg(i));
        // The second field is the multi-line one. LayOutKind casts txtCtl_[1] to QPlainTextEdit
        // without a check, and LineBox gives null for it, so this index must stay in step with
        // both.
        if (i == 1) {
            auto* box = new QPlainTextEdit(padFrame_);
            box->setReadOnly(true);
            box->setTabChangesFocus(true);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            txtCtl_[i] = box;
        } else {
            auto* box = new QLineEdit(padFrame_);
            box->setReadOnly(true);
            KeepMaskedOffSelection(box, lblTxt_[i]);
            GuardMaskedCopyKeys(box);
            txtCtl_[i] = box;
        }
        txtCtl_[i]->setObjectName(QStringLiteral("txtCtl_%1").arg(i));
    }
    txtCtl_[0]->setFont(bold);
    lblNotes_ = new QLabel(padFrame_);
    lblNotes_->setObjectName(QStringLiteral("lblNotes"));
    txtNotes_ = new QPlainTextEdit(padFrame_);
    txtNotes_->setObjectName(QStringLiteral("txtNotes"));
    txtNotes_->setReadOnly(true);
    txtNotes_->setTabChangesFocus(true);
    txtNotes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblLastModified_ = new QLabel(padFrame_);
    lblLastModified_->setObjectName(QStringLiteral("lblLastModified"));
    lblLastModified_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkPlainPW_ = new QCheckBox(padFrame_);
    chkPlainPW_->setObjectName(QStringLiteral("chkPlainPW"));
    connect(chkPlainPW_, &QCheckBox::toggled, this, [this] { chkPlainPW_Click(); });
    cmdEdit_ = new QPushButton(padFrame_);
    cmdEdit_->setObjectName(QStringLiteral("cmdEdit"));
    cmdEdit_->setAutoDefault(false);
    connect(cmdEdit_, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    cmdDelete_ = new QPushButton(padFrame_);
    cmdDelete_->setObjectName(QStringLiteral("cmdDelete"));
    cmdDelete_->setAutoDefault(false);
    connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });

    PlaceTwips(chkPlainPW_, kPlainBoxLeft, 510, kPlainBoxWidth, 300);
    PlaceTwips(lblLastModified_, ConfidentialPaneWidth - kLastModifiedWidth - 180, 510,
               kLastModifiedWidth, 255, true);
    PlaceTwips(padFrame_, kPaneLeft, kPaneTop, ConfidentialPaneWidth,
               ConfidentialDesignPaneHeight(1));
    // Kind 1 gives the layout before a kind is chosen. The frame has to have its size already,
    // because PlacePane works from the frame's current width and height.
    LayOutKind(1);
    const int designHeight = kPaneTop + ConfidentialDesignPaneHeight(1) + kBottomMargin;
    resize(TwipsToPixelsX(kPaneLeft + ConfidentialPaneWidth + kLeft, this),
           TwipsToPixelsY(designHeight, this));
}

QLineEdit* frmClassified::LineBox(std::size_t i) const
{
    // Null for the multi-line box, so callers check the result.
    return qobject_cast<QLineEdit*>(txtCtl_[i]);
}

std::array<QWidget*, 6> frmClassified::PaneBoxes() const
{
    return {txtCtl_[0], txtCtl_[1], txtCtl_[2], txtCtl_[3], txtCtl_[4], txtNotes_};
}

QString frmClassified::DialSelection() const
{
    return SelectedBoxText(txtCtl_[0]);
}

// --- Choosing a kind.

void frmClassified::cat_Click(int index)
{
    // Turns away the hidden button 0 and numbers outside the range, which can also come from
    // ShowSearchHit; the current kind then stays.
    if (index < 1 || index > ConfidentialKindCount)
        return;
    // Set before the rest because listSelect_Initialize and Form_Resize read the kind from here.
    ConfidentialState().CurrentConfidentialKind = index;
    cmdAdd_->show();
    // Goes over all buttons, so the one chosen before gets the application's colour back.
    for (std::size_t i = 0; i < cat_.size(); ++i) {
        QPalette palette = cat_[i]->palette();
        palette.setColor(QPalette::Button,
                         static_cast<int>(i) == index
                             ? QColor(kChosenKindColour)
                             : QApplication::palette(cat_[i]).color(QPalette::Button));
        cat_[i]->setPalette(palette);
    }
    lblNotes_->setText(GetMessageText(ConfidentialNotesMessage(index)));
    // Runs before the list is filled, so the labels and the masking of the new kind are in place
    // when the first record's texts go into the boxes.
    LayOutKind(index);
    listSelect_Initialize();
    lblCategory_->setText(ConfidentialKindHeading(index));
    QPushButton* button = cat_[static_cast<std::size_t>(index)];
    // Matters when the call comes from ShowSearchHit and no button was clicked. It does not emit
    // clicked, so there is no recursion.
    button->setChecked(true);
    button->setFocus();
}

void frmClassified::LayOutKind(int kind)
{
    // The check box's present state is passed on, so a change of kind keeps the user's choice of
    // plain or masked.
    ApplyConfidentialKind(lblTxt_, txtCtl_, kind, chkPlainPW_->isChecked());
    chkPlainPW_->setVisible(HasMaskedField(kind));
    // A second field one line high has no room for a scroll bar.
    auto* second = static_cast<QPlainTextEdit*>(txtCtl_[1]);
    second->setVerticalScrollBarPolicy(ConfidentialHeightFactor(kind) > 1 ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    PlacePane(kind);
}

void frmClassified::PlacePane(int kind)
{
    ConfidentialPaneControls pane;
    pane.Heading = lblCategory_;
    pane.PrivateBox = ctlPrivate_;
    pane.LeftButton = cmdEdit_;
    pane.RightButton = cmdDelete_;
    pane.Labels = lblTxt_;
    pane.Boxes = txtCtl_;
    pane.NotesLabel = lblNotes_;
    pane.Notes = txtNotes_;
    // Reads the frame as it stands, so whoever resizes the frame must do it before calling this.
    const int paneWidth = static_cast<int>(PixelsToTwipsX(padFrame_->width(), padFrame_));
    PlaceConfidentialPane(
        pane, kind, static_cast<int>(PixelsToTwipsY(padFrame_->height(), padFrame_)), paneWidth);
    // "Last modified" ends where the Delete button does, however wide the pane.
    PlaceTwips(lblLastModified_,
               std::max(ConfidentialLeastPaneWidth, paneWidth) - kLastModifiedWidth - 180, 510,
               kLastModifiedWidth, 255, true);
    // Comes last because it measures from the Delete button, the Private box and the label placed
    // above.
    PlaceLastModified();
}

void frmClassified::SetLastModifiedText(const QString& text)
{
    // Must be cleared first: PlaceLastModified takes a tip that is not empty as the whole text,
    // and the old date would win over the new one.
    lblLastModified_->setToolTip(QString());
    lblLastModified_->setText(text);
    PlaceLastModified();
}

void frmClassified::PlaceLastModified()
{
    // The whole text is the tip while the label shows it cut.
    const QString whole = lblLastModified_->toolTip().isEmpty() ? lblLastModified_->text()
                                                                : lblLastModified_->toolTip();
    // Gives the row and the least width wanted. After PlacePane this is the design size; after
    // SetLastModifiedText it is whatever an earlier call left.
    const QRect designed = lblLastModified_->geometry();
    // QRect::right() is the last pixel inside, hence the 1 to get the edge itself.
    const int right = cmdDelete_->geometry().right() + 1;
    const int gap = TwipsToPixelsX(60, padFrame_);
    const QFontMetrics metrics(lblLastModified_->font());
    const int needed = metrics.horizontalAdvance(whole) + 2 * lblLastModified_->margin() + 2;
    // Left of it the check box, where it shows, as far as its caption reaches; it moves up to
    // Private's caption where the date needs that room. Without it, Private's caption.
    PlaceTwips(chkPlainPW_, kPlainBoxLeft, 510, kPlainBoxWidth, 300);
    chkPlainPW_->resize(std::max(chkPlainPW_->width(), chkPlainPW_->sizeHint().width()),
                        chkPlainPW_->height());
    const int afterPrivate = ctlPrivate_->x() + ctlPrivate_->sizeHint().width() + 2 * gap;
    const auto leftmostBeside = [&](int boxLeft) {
        // isHidden tells whether the box itself was hidden; isVisible would also be false while
        // the whole pane is hidden.
        return chkPlainPW_->isHidden() ? afterPrivate : boxLeft + chkPlainPW_->width() + gap;
    };
    int leftmost = leftmostBeside(chkPlainPW_->x());
    // The box moves when the text lacks room, the box shows, and the move really gains space.
    if (needed > right - leftmost && !chkPlainPW_->isHidden() && afterPrivate < chkPlainPW_->x()) {
        chkPlainPW_->move(afterPrivate, chkPlainPW_->y());
        leftmost = leftmostBeside(afterPrivate);
    }
    // With right 600, leftmost 254, a designed width of 240 and 280 needed, the room is 346, the
    // width 280 and the label runs from 320 to 600. With a room of 260 the label gets 260 and its
    // text is cut. The right edge stays put in both cases.
    const int room = std::max(0, right - leftmost);
    const int width = std::min(room, std::max(designed.width(), needed));
    lblLastModified_->setGeometry(right - width, designed.y(), width, designed.height());
    if (needed <= width) {
        lblLastModified_->setText(whole);
        lblLastModified_->setToolTip(QString());
    } else {
        // The 2 pixels are the spare ones counted in needed.
        lblLastModified_->setText(metrics.elidedText(whole, Qt::ElideRight, width - 2));
        lblLastModified_->setToolTip(whole);
    }
}

// --- The list and the pane.

void frmClassified::listSelect_Initialize()
{
    const int kind = ConfidentialState().CurrentConfidentialKind;
    if (kind == 0)
        return;
    std::vector<NoteListEntry> entries;
    // After an error entries is still empty, so a failed read ends like a kind without records:
    // list and pane are hidden.
    try {
        entries = ListConfidential(Db(), kind);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
    // Sorted by title, as a sorted list box keeps them; equal titles in the rows' order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NoteListEntry& a, const NoteListEntry& b) {
                         // "bank" and "Bank" compare equal, and the stable sort then keeps them as
                         // they were read.
                         return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
                     });
    // Clearing, adding and selecting row 0 can each signal a row change. Muted, they leave the one
    // explicit ListSelect_Click below to read the record once.
    filling_ = true;
    ListSelect_->clear();
    for (const NoteListEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.Text, ListSelect_);
        item->setData(ItemDataRole, entry.Key);
        item->setToolTip(entry.Text);
    }
    // Comes after the fill because the list's width is measured from its titles.
    Form_Resize();
    if (entries.empty()) {
        filling_ = false;
        padFrame_->hide();
        ListSelect_->hide();
        // The hidden boxes would otherwise keep the texts of the record shown before.
        EmptyPane();
        return;
    }
    ListSelect_->setCurrentRow(0);
    filling_ = false;
    ListSelect_Click();
    ListSelect_->show();
    padFrame_->show();
}

std::optional<std::int32_t> frmClassified::SelectedKey() const
{
    // Falls back to the first row when none is current; the result is empty just when the list is.
    QListWidgetItem* item = ListSelect_->currentItem();
    if (!item)
        item = ListSelect_->item(0);
    if (!item)
        return std::nullopt;
    return item->data(ItemDataRole).toInt();
}

void frmClassified::ListSelect_Click()
{
    const std::optional<std::int32_t> key = SelectedKey();
    if (!key)
        return;
    // Starts as NotFound so that a thrown error takes the same path as an unreadable record.
    NoteLoad load = NoteLoad::NotFound;
    try {
        load = LoadCachedConfidential(Db(), ConfidentialState().CurrentConfidentialKind, *key,
                                      record_);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
    if (load == NoteLoad::Loaded) {
        ShowRecordInPane();
    } else {
        // A record that cannot be read shows nothing: never the values of the one before.
        EmptyPane();
        WipeConfidential(record_);
        // Set after EmptyPane, which clears the tag.
        txtNotes_->setProperty(ControlTagProperty, QString::number(*key));
    }
    padFrame_->show();
}

void frmClassified::ShowRecordInPane()
{
    ctlPrivate_->setChecked(record_.Private);
    for (std::size_t i = 0; i < txtCtl_.size(); ++i)
        SetBoxText(txtCtl_[i], record_.Fields[i]);
    txtNotes_->setPlainText(record_.Notes);
    txtNotes_->setProperty(ControlTagProperty, QString::number(record_.Key));
    SetLastModifiedText(GetMessageText(kLastModifiedMessage) + QStringLiteral(": ") +
                        GeneralDateText(record_.DateLastModified));
    // Set with the boxes filled: it tells cmdEdit_Click that there is a record to edit, and
    // cmdDelete_Click that the title in the pane belongs to this key.
    shownKey_ = record_.Key;
    cmdEdit_->setEnabled(true);
}

// Clears the controls and shownKey_ but leaves record_ alone; a caller that also gives up the
// record wipes it itself.
void frmClassified::EmptyPane()
{
    for (QWidget* box : txtCtl_)
        SetBoxText(box, QString());
    txtNotes_->clear();
    txtNotes_->setProperty(ControlTagProperty, QString());
    ctlPrivate_->setChecked(false);
    SetLastModifiedText(QString());
    shownKey_.reset();
    // Only a record that was read can be edited; one that cannot be read may still be deleted.
    cmdEdit_->setEnabled(false);
}

void frmClassified::ShowSearchHit(int kind, std::int32_t key)
{
    // Refills the list and selects its first row, so the row has to move further just when the hit
    // is another one.
    cat_Click(kind);
    if (ListSelect_->count() == 0)
        return;
    // A key that is not listed gives a negative index, which max turns into the first row.
    const int index = std::max(0, ListIndexFromItemData(ListSelect_, key));
    if (index != ListSelect_->currentRow())
        ListSelect_->setCurrentRow(index);
}

void frmClassified::SelectKey(std::int32_t key)
{
    const int index = ListIndexFromItemData(ListSelect_, key);
    // Unlike ShowSearchHit, a key that is not listed leaves the selection where it is.
    if (index >= 0 && index != ListSelect_->currentRow())
        ListSelect_->setCurrentRow(index);
}

// --- New, edit, delete.

void frmClassified::cmdAdd_Click()
{
    const int kind = ConfidentialState().CurrentConfidentialKind;
    if (kind == 0)
        return;
    EmptyPane();
    txtNotes_->setProperty(ControlTagProperty, QStringLiteral("-1"));
    // EditClassifiedRecord takes the private mark from this box and not from record_, so a new
    // record starts out private through this line.
    ctlPrivate_->setChecked(true);
    // Wiped before the assignment, which would release the old texts without clearing them.
    WipeConfidential(record_);
    record_ = NewConfidentialRecord(kind, Session().CurrentUser.Number);
    // The pane has to be on screen first, since the dialog takes its position from it.
    padFrame_->show();
    EditClassifiedRecord(2);
}

void frmClassified::CoverRecords(TextSeal& seal)
{
    // The boxes are controls; record_ is the copy of the texts that the window holds besides them.
    TakeFieldTexts(seal, ConfidentialFields, record_);
}

void frmClassified::cmdEdit_Click()
{
    // Ctrl+E calls this without asking whether the button is enabled, so a record that could not
    // be read is turned away here through the empty shownKey_.
    if (ListSelect_->count() > 0 && shownKey_)
        EditClassifiedRecord(1);
}

// Mode 2 adds and any other value edits. Both expect record_ and the pane to be prepared by the
// caller.
void frmClassified::EditClassifiedRecord(int mode)
{
    const bool adding = mode == 2;
    UnhookTextBox();
    DialogState().RecordStored = false;

    frmEditConfidential::Input input;
    input.Kind = ConfidentialState().CurrentConfidentialKind;
    input.Values = EntryFromConfidential(record_);
    input.Values.Private = ctlPrivate_->isChecked();
    input.Key = adding ? -1 : record_.Key;
    input.ShowPlain = chkPlainPW_->isChecked();
    input.PaneHeight = static_cast<int>(PixelsToTwipsY(padFrame_->height(), padFrame_));
    input.PaneWidth = static_cast<int>(PixelsToTwipsX(padFrame_->width(), padFrame_));
    frmEditConfidential dialog(input, this);
    // Cleared before the dialog runs, so that this copy of the texts does not stay in memory for
    // as long as the dialog is open.
    WipeConfidentialEntry(input.Values);
    // Laid exactly over the record pane, it looks like the pane made editable.
    dialog.setGeometry(QRect(padFrame_->mapToGlobal(QPoint(0, 0)), dialog.size()));
    ShowModalDialog(dialog);

    frmEditConfidential::Result result = dialog.DialogResult();
    // Covers Cancel as well as OK without a change. An edit leaves the pane as it was; a new
    // record has already emptied it, so the pane is hidden.
    if (!result.Changed) {
        WipeConfidentialEntry(result.Values);
        if (adding) {
            padFrame_->hide();
            if (ListSelect_->count() == 0) {
                ListSelect_->hide();
            } else {
                // No row stays selected beside the hidden pane. Muted, because ListSelect_Click
                // falls back to the first row and would show the pane again.
                filling_ = true;
                ListSelect_->setCurrentRow(-1);
                filling_ = false;
            }
        }
        return;
    }

    const QListWidgetItem* selected = ListSelect_->currentItem();
    // Kept as a copy of the title before the edit, to tell below whether the list's order may have
    // changed.
    const QString listed = selected ? selected->text() : QString();
    ApplyConfidentialEntry(result.Values, record_);
    WipeConfidentialEntry(result.Values);
    record_.Key = result.Key;
    const bool stored = StoreConfidential(Db(), record_);
    // Refilling the list reads another record into record_: the saved one is selected by key.
    const std::int32_t saved = record_.Key;
    // A new record needs a row, a changed title may sort elsewhere, and after a failed save the
    // list is read again from the database. With the title unchanged, reading the one record again
    // is enough.
    if (adding || !stored || record_.Fields[0] != listed)
        listSelect_Initialize();
    else
        ListSelect_Click();
    // Does nothing for a new record whose save failed, as its key is not in the list; the first
    // row then stays selected.
    SelectKey(saved);
}

void frmClassified::cmdDelete_Click()
{
    // Only the entry the user sees selected is deleted, never a key left from before.
    QListWidgetItem* item = ListSelect_->currentItem();
    // After a cancelled New no row is current, so Delete and Ctrl+D do nothing until the user
    // selects one.
    if (ListSelect_->count() == 0 || !item || padFrame_->isHidden())
        return;
    const std::int32_t key = item->data(ItemDataRole).toInt();
    // A record that could not be read has no title in the pane, and the list's text is used. An
    // empty shownKey_ compares unequal to any key.
    const QString title = shownKey_ == key ? BoxText(txtCtl_[0]) : item->text();
    if (!ConfirmLoss(GetMessageText(kConfirmDeletionMessage), title))
        return;
    try {
        DeleteConfidential(Db(), key);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
    // Hidden first; listSelect_Initialize shows the pane again when records remain. This also runs
    // after an error, so the list shows what the database still holds.
    padFrame_->hide();
    listSelect_Initialize();
}

void frmClassified::chkPlainPW_Click()
{
    const bool plain = chkPlainPW_->isChecked();
    for (std::size_t i = 0; i < txtCtl_.size(); ++i) {
        QLineEdit* box = LineBox(i);
        // Ticked, every visible one-line box is shown plain. Unticked, just the boxes whose label
        // asks for it are masked. Boxes hidden for this kind are skipped.
        if (box && !box->isHidden())
            SetFieldMasked(box, !plain && IsMaskedLabel(lblTxt_[i]->text()));
    }
}

// --- Keys, mouse, size.

bool frmClassified::HandleKey(QKeyEvent* key)
{
    // Until a kind is chosen, the keys that would move on or confirm press the first kind's
    // button, whose clicked signal runs cat_Click(1). Other keys go on to the controls.
    if (ConfidentialState().CurrentConfidentialKind == 0) {
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_PageDown:
            cat_[1]->click();
            return true;
        default:
            return false;
        }
    }
    if (!IsCtrlAlone(key))
        return false;
    switch (key->key()) {
    case Qt::Key_N:
        if (!cmdAdd_->isHidden())
            cmdAdd_Click();
        // The key counts as handled even when the button is hidden, so it does not reach the
        // control. Ctrl+E and Ctrl+D do the same.
        return true;
    case Qt::Key_E:
        if (!padFrame_->isHidden())
            cmdEdit_Click();
        return true;
    case Qt::Key_D:
        if (!padFrame_->isHidden())
            cmdDelete_Click();
        return true;
    default:
        return false;
    }
}

bool frmClassified::HandleBoxMouse(QWidget* box, QEvent* event)
{
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        // One box is hooked at a time: the former is released before the newly pressed one is
        // hooked, and a second press in the same box changes nothing.
        if (box != hookedBox_) {
            UnhookTextBox();
            HookListView(box);
            hookedBox_ = box;
        }
        // Other buttons go on to the box, which sets its caret and selection as usual.
        if (mouse->button() != Qt::RightButton)
            return false;
        // A masked box gives nothing away: no menu for its word, only the copy through the
        // clipboard guard.
        const TextBoxRef text = TextBoxOf(box, false);
        // An empty box swallows the right click, so its built-in menu does not open either.
        if (BoxText(box).isEmpty() || !text)
            return true;
        if (ShowsTextInClear(text))
            ShowAddressBoxMenu(box);
        else if (text.line)
            ShowFieldEditMenu(text.line);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        (void)GetCaretTokenKind(box);
    return false;
}

bool frmClassified::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const std::array<QWidget*, 6> boxes = PaneBoxes();
        const bool inBox = std::find(boxes.begin(), boxes.end(), watched) != boxes.end();
        const bool cut = key->matches(QKeySequence::Cut);
        if (inBox && (cut || key->matches(QKeySequence::Copy))) {
            // The box's own copy would bypass the clipboard guard.
            if (type == QEvent::ShortcutOverride) {
                // Accepting the override makes Qt send the key as an ordinary key press instead of
                // running a shortcut; the copy is then made by that key press.
                event->accept();
            } else if (ClipboardGuard* guard = ClipboardGuard::Instance()) {
                guard->CopySelectionOf(static_cast<QWidget*>(watched), cut);
            }
            // Returned even when no guard exists: the key is swallowed and nothing is copied.
            return true;
        }
        // Limited to KeyPress because the same keystroke may come first as a ShortcutOverride, and
        // the command would run twice.
        if (type == QEvent::KeyPress && HandleKey(key))
            return true;
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        for (QWidget* box : PaneBoxes()) {
            // A multi-line box gets its mouse events on its viewport, so both are compared, and
            // the box itself is passed on in either case.
            const auto* scroll = qobject_cast<QAbstractScrollArea*>(box);
            if (watched == box || (scroll && watched == scroll->viewport()))
                return HandleBoxMouse(box, event);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmClassified::UnhookTextBox()
{
    // May be called at any time: without a hooked box it does nothing, and the pointer is cleared
    // so that a box is not unhooked twice.
    if (hookedBox_)
        UnhookListView(hookedBox_);
    hookedBox_ = nullptr;
}

void frmClassified::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmClassified::Form_Resize()
{
    const QWidget* main = window();
    const double inner = PixelsToTwipsY(height(), this);
    // Before a choice the kind is 0, and the layout of kind 1 is used.
    const int kind = std::max(1, ConfidentialState().CurrentConfidentialKind);
    const int notesTop = ConfidentialFieldLayout(kind).NotesTop;
    // Leaves everything where it was when the main window is too small or when fewer than 300
    // twips would remain below the top of the notes.
    if (main->width() < kMinimumMainWidthPixels ||
        PixelsToTwipsY(main->height(), main) < kMinimumMainHeight ||
        notesTop + kPaneTop + 300 > inner)
        return;
    const int paneHeight = static_cast<int>(inner) - kPaneTop - kBottomMargin;
    // The list is as wide as its longest title needs, from its designed width up to a third of
    // the window and no further than leaves the pane its designed width; the pane takes the rest
    // of the window's width. A longer title is cut in the list.
    const int innerWidth = static_cast<int>(PixelsToTwipsX(width(), this));
    int needed = 0;
    const QFontMetrics metrics(ListSelect_->font());
    const int widest = width();
    // Measuring stops as soon as one title is wider than the window, since the width is limited
    // further down anyway.
    for (int i = 0; i < ListSelect_->count() && needed < widest; ++i)
        needed = std::max(
            needed, metrics.horizontalAdvance(ListSelect_->item(i)->text().left(kLongestTip)));
    // Adds both frame edges, 12 pixels of air and the width of a scroll bar, so that the bar does
    // not cover the longest title.
    needed += 2 * ListSelect_->frameWidth() + 12 +
              ListSelect_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int listRoom = innerWidth - 2 * kLeft - 100 - ConfidentialPaneWidth;
    // In a window 12000 twips wide with a listRoom of 5000, a need of 3500 gives 3500, a need of
    // 4800 is held to a third, 4000, and a need of 2000 is raised to 2900. The designed width also
    // wins when listRoom is smaller or negative.
    const int listWidth = std::max(
        kListWidth,
        std::min({static_cast<int>(PixelsToTwipsX(needed, this)), innerWidth / 3, listRoom}));
    const int paneLeft = kLeft + listWidth + 100;
    // On a small screen the pane gives up some of its designed width rather than run past the
    // window's edge.
    PlaceTwips(padFrame_, paneLeft, kPaneTop,
               std::max(ConfidentialLeastPaneWidth, innerWidth - paneLeft - kLeft), paneHeight);
    // Follows the placing of the frame, whose new size it reads.
    PlacePane(kind);
    PlaceTwips(ListSelect_, kLeft, kListTop, listWidth,
               static_cast<int>(inner) - kListTop - kBottomMargin);
}

} // namespace kv
