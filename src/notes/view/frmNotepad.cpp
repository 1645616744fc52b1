#include "notes/view/frmNotepad.h"

#include "notes/view/MemoListModel.h"
#include "notes/view/NoteEditDialog.h"
#include "notes/view/NotesStore.h"
#include "notes/view/frmEditNotepad.h"
#include "platform/DateTime.h"
#include "records/FillPipeline.h"
#include "records/ThreadLists.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListHelpers.h"
#include "shell/dialogs/frmInputbox.h"
#include "shell/guards/ShownTexts.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "storage/Categories.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <array>

namespace kv {
namespace {

constexpr int kListDesignWidth = 3150; // twips

QString DateCaption(int message, const QDateTime& date)
{
    return GetMessageText(message) + QStringLiteral(": ") +
           QLocale().toString(date, QLocale::ShortFormat);
}

// The width the widest text needs in the font when that is least or more; less than least
// otherwise. Most texts are plain Latin, and their characters' advances (which kerning changes by
// far less than the allowance here) show that they stay well short of least: only the others are
// laid out and measured, so a list of many short subjects costs a table look-up per character.
// The look-ups run on the decrypt workers' pool, which the list's fill has just used: walked on
// this thread, a large list's texts would each cost a cache miss while the user waits. The
// measuring stays here, with the font.
int WidestFrom(const std::vector<NoteListEntry>& entries, const QFontMetrics& metrics, int least)
{
    std::array<int, 256> advance{};
    for (std::size_t c = 0; c < advance.size(); ++c)
        advance[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
    const qint64 allowance = metrics.height();
    ThreadLists<std::size_t> measured;
    ForEachOnDecryptPool(
        entries.size(),
        [&](std::size_t i) {
            qint64 sum = 0;
            for (const QChar c : entries[i].Text) {
                const char16_t unit = c.unicode();
                if (unit < 0x20 || unit >= 0x100 || (unit >= 0x7F && unit < 0xA0)) {
                    measured.Add(i);
                    return;
                }
                sum += advance[unit];
            }
            if (sum + sum / 4 + allowance >= least)
                measured.Add(i);
        },
        256);
    int widest = 0;
    for (const std::size_t i : measured.Take())
        widest = std::max(widest, metrics.horizontalAdvance(entries[i].Text));
    return widest;
}

} // namespace

frmNotepad::frmNotepad(MemoTaskWindowLinks links, QWidget* parent)
    : MemoTaskWindow("frmNotepad", MemoSectionCode, &UserSettingsValues::MemoCategory,
                     std::move(links), parent)
{
    BuildControls();
    BeginLoad();
    Guarded([this] {
        LoadFilter();
        FillPadCategoryCombo();
        FilterChanged();
    });
    ShowPad(memo_.Key != -1);
    EndLoad();
}

frmNotepad::~frmNotepad()
{
    WipeString(memo_.Subject);
    WipeString(memo_.Memo);
    ForgetDrawnItems(ListSelect_);
    listRows_->Wipe();
}

void frmNotepad::BuildControls()
{
    ListSelect_ = new QListView(this);
    ListSelect_->setObjectName(QStringLiteral("ListSelect"));
    listRows_ = new MemoListModel(ListSelect_);
    ListSelect_->setModel(listRows_);
    // Every entry is one line of the same font: the view lays out many without asking each.
    ListSelect_->setUniformItemSizes(true);
    ListSelect_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list widens with its subjects (resizeEvent); one still too long for it ends in "..."
    // and shows whole as the entry's tool tip, never behind a sideways scroll bar.
    ListSelect_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListSelect_->setTextElideMode(Qt::ElideRight);
    padFrame_ = new QFrame(this);
    padFrame_->setObjectName(QStringLiteral("padFrame"));
    padFrame_->setFrameShape(QFrame::StyledPanel);
    txtMargin_ = new QLabel(padFrame_);
    txtMargin_->setObjectName(QStringLiteral("txtMargin"));
    txtMargin_->setAutoFillBackground(true);
    txtMargin_->setStyleSheet(QStringLiteral("background:#FFFFFF"));
    ctlPrivate_ = new QCheckBox(padFrame_);
    ctlPrivate_->setObjectName(QStringLiteral("ctlPrivate"));
    cboCategory_ = new QComboBox(padFrame_);
    cboCategory_->setObjectName(QStringLiteral("cboCategory"));
    QFont pad(QStringLiteral("Verdana"));
    pad.setPointSizeF(9);
    txtSubject_ = new QLineEdit(padFrame_);
    txtSubject_->setObjectName(QStringLiteral("txtSubject"));
    txtSubject_->setReadOnly(true);
    QFont bold = pad;
    bold.setBold(true);
    txtSubject_->setFont(bold);
    txtInput_ = new QPlainTextEdit(padFrame_);
    txtInput_->setObjectName(QStringLiteral("txtInput"));
    txtInput_->setReadOnly(true);
    txtInput_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInput_->setFont(pad);
    ctlDateCreated_ = new QLabel(padFrame_);
    ctlDateCreated_->setObjectName(QStringLiteral("ctlDateCreated"));
    ctlLastModified_ = new QLabel(padFrame_);
    ctlLastModified_->setObjectName(QStringLiteral("ctlLastModified"));

    PlaceTwips(Titel_, 135, 105, 2715, 450);
    PlaceTwips(cboCategories_, 105, 750, 2760, 315);
    PlaceTwips(Picture6_, 2940, 750, 315, 315);
    PlaceTwips(cmdEditCat_, 0, 0, 315, 315);
    PlaceTwips(cmdAdd_, 3375, 750, 1950, 330);
    PlaceTwips(cmdDelete_, 5850, 750, 1950, 330);
    PlaceTwips(cmdEdit_, 8325, 750, 1950, 330);
    PlaceTwips(ListSelect_, 105, 1200, 3150, 5850);
    PlaceTwips(padFrame_, 3375, 1140, 6900, 5925);
    PlaceTwips(txtMargin_, 0, 60, 6855, 6270);
    PlaceTwips(ctlPrivate_, 195, 180, 1245, 300);
    PlaceTwips(cboCategory_, 4275, 180, 2475, 315);
    PlaceTwips(txtSubject_, 150, 630, 6600, 300);
    PlaceTwips(txtInput_, 150, 990, 6600, 4605);
    PlaceTwips(ctlDateCreated_, 135, 5940, 555, 195);
    PlaceTwips(ctlLastModified_, 5565, 5940, 930, 195);

    connect(cmdAdd_, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdEdit_, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(ListSelect_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    listSelect_Click();
            });
}

int frmNotepad::CurrentRow() const
{
    const QModelIndex current = ListSelect_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void frmNotepad::SetCurrentRow(int row)
{
    ListSelect_->selectionModel()->setCurrentIndex(listRows_->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect);
}

void frmNotepad::FillMemoCategoryCombos()
{
    RefillFilter(FilterId());
    FillPadCategoryCombo();
}

void frmNotepad::FillPadCategoryCombo()
{
    // The pad offers the filter's entries but "All": taken from the filter, the catalogue is
    // read and decrypted once.
    const QSignalBlocker quiet(cboCategory_);
    cboCategory_->clear();
    for (int i = 0; i < cboCategories_->count(); ++i) {
        const QVariant id = cboCategories_->itemData(i, ItemDataRole);
        if (id.toInt() != CategoryAllId)
            cboCategory_->addItem(cboCategories_->itemText(i), id);
    }
    cboCategory_->setProperty(ControlTagProperty, cboCategories_->property(ControlTagProperty));
    if (cboCategory_->count() > 0)
        cboCategory_->setCurrentIndex(0);
}

// --- The list.

void frmNotepad::FilterChanged()
{
    listSelect_Initialize(false);
    SetCurrentRow(listRows_->Count() > 0 ? 0 : -1);
    UpdateButtons(CurrentRow() >= 0);
    ListSelect_->setVisible(listRows_->Count() > 0);
}

void frmNotepad::listSelect_Initialize(bool selectFirst)
{
    if (cboCategories_->count() > 0 && cboCategories_->currentIndex() < 0) {
        const QSignalBlocker quiet(cboCategories_);
        cboCategories_->setCurrentIndex(0);
    }
    std::vector<NoteListEntry> entries;
    if (!Guarded([&] { entries = ListMemos(Session().CurrentDatabase, FilterId()); }))
        entries.clear();
    // The list widens for its longest text (resizeEvent), measured once here rather than at each
    // resize, and only where a text may need more than the list's designed width.
    listTextWidth_ = WidestFrom(entries, QFontMetrics(ListSelect_->font()),
                                TwipsToPixelsX(kListDesignWidth, this) - ListMargins() - 1);
    {
        const QSignalBlocker quiet(ListSelect_->selectionModel());
        listRows_->Reset(std::move(entries));
        SetCurrentRow(-1);
    }
    const bool any = listRows_->Count() > 0;
    padFrame_->setVisible(any);
    ListSelect_->setVisible(any);
    resizeEvent(nullptr);
    if (selectFirst && any)
        SetCurrentRow(0);
}

void frmNotepad::listSelect_Click()
{
    // The first entry's memo while none is current.
    const std::int32_t key = listRows_->KeyAt(std::max(0, CurrentRow()));
    MemoRecord read;
    NoteLoad load = NoteLoad::NotFound;
    if (key != 0)
        Guarded([&] { load = LoadMemo(Session().CurrentDatabase, key, read); });
    const bool shown = load == NoteLoad::Loaded;
    if (shown) {
        WipeString(memo_.Subject);
        WipeString(memo_.Memo);
        memo_ = std::move(read);
        // What the pad showed before goes overwritten.
        ReplaceLineText(txtSubject_, memo_.Subject);
        // A subject longer than the box shows its beginning.
        txtSubject_->setCursorPosition(0);
        ctlPrivate_->setChecked(memo_.Private);
        WipeTextDocument(txtInput_->document());
        txtInput_->setPlainText(memo_.Memo);
        txtInput_->setProperty(ControlTagProperty, QString::number(memo_.Key));
        ctlDateCreated_->setText(DateCaption(264, memo_.DateCreated));
        ctlLastModified_->setText(DateCaption(263, memo_.DateLastModified));
        const int index = ListIndexFromItemData(cboCategory_, static_cast<int>(memo_.Category));
        cboCategory_->setCurrentIndex(std::max(0, index));
        resizeEvent(nullptr);
    } else {
        // Nothing may show or delete the memo held before.
        ClearPad();
    }
    ShowPad(shown);
    UpdateButtons(shown);
}

void frmNotepad::ShowSearchHit(std::int32_t key, int category)
{
    SelectFilter(category);
    SelectListEntry(key);
}

void frmNotepad::SelectListEntry(std::int32_t key)
{
    if (listRows_->Count() == 0) {
        UpdateButtons(false);
        return;
    }
    const int row = std::max(0, listRows_->RowOfKey(key));
    if (row == CurrentRow())
        listSelect_Click();
    else
        SetCurrentRow(row);
}

// --- Adding, editing, deleting.

frmNotepad::DialogOutcome frmNotepad::EditInDialog(bool subjectTyped)
{
    frmEditNotepad::Links links;
    links.CategoriesEdited = [this] { FillMemoCategoryCombos(); };
    frmEditNotepad dialog(EntryFromMemo(memo_), links, this);
    if (subjectTyped)
        dialog.SubjectTyped();
    ShowModalDialog(dialog);
    frmEditNotepad::Result result = dialog.DialogResult();
    DialogOutcome outcome{result.Accepted, result.Changed};
    if (result.Accepted)
        ApplyMemoEntry(result.Values, memo_);
    WipeString(result.Values.Subject);
    WipeString(result.Values.Memo);
    return outcome;
}

void frmNotepad::cmdAdd_Click()
{
    const int filter = FilterId();
    QString subject = InputBoxSecure(GetMessageText(360), GetMessageText(361), QString());
    // OK with an empty box ended the add without a word: the subject is asked for again until
    // one is typed or the prompt is left. Blanks alone are no subject either: the list would
    // show an empty line.
    while (subject.trimmed().isEmpty() && !DialogState().DialogCancelled) {
        ShowOkMessage(QStringLiteral("A memo needs a subject: type one, or leave with Cancel."));
        subject = InputBoxSecure(GetMessageText(360), GetMessageText(361), QString());
    }
    if (subject.trimmed().isEmpty())
        return;
    WipeString(memo_.Subject);
    WipeString(memo_.Memo);
    memo_ = NewMemoDefaults(UserNumber(), filter, NaiveNow());
    memo_.Subject = subject;
    WipeString(subject);
    ctlDateCreated_->clear();
    ctlLastModified_->clear();
    ShowPad(false);

    if (!EditInDialog(true).Accepted) {
        // Left with Esc: nothing is stored; the pad shows the selected memo again.
        if (listRows_->Count() > 0)
            listSelect_Click();
        return;
    }
    StoreMemo(Session().CurrentDatabase, memo_);
    listSelect_Initialize(false);
    if (filter != -1 && filter != memo_.Category)
        SelectFilter(memo_.Category);
    SelectListEntry(memo_.Key);
}

void frmNotepad::cmdEdit_Click()
{
    if (listRows_->Count() == 0 || memo_.Key == -1)
        return;
    const int filter = FilterId();
    if (!EditInDialog().Changed)
        return;
    StoreMemo(Session().CurrentDatabase, memo_);
    if (filter != -1 && filter != memo_.Category)
        SelectFilter(memo_.Category);
    // Read again: a memo made private while private records are hidden leaves the list.
    listSelect_Initialize(false);
    SelectListEntry(memo_.Key);
}

void frmNotepad::cmdDelete_Click()
{
    if (listRows_->Count() == 0)
        return;
    if (!ConfirmDelete(27, txtSubject_->text()))
        return;
    bool numeric = false;
    const std::int32_t key = txtInput_->property(ControlTagProperty).toString().toInt(&numeric);
    if (numeric)
        Guarded([&] { DeleteMemo(Session().CurrentDatabase, key); });
    ClearPad();
    ShowPad(false);
    {
        // The entry of the memo deleted: after an earlier delete the pad shows the first entry
        // while none is selected.
        const QSignalBlocker quiet(ListSelect_->selectionModel());
        int row = CurrentRow();
        if (numeric) {
            if (const int listed = listRows_->RowOfKey(key); listed >= 0)
                row = listed;
        }
        listRows_->RemoveRow(row);
        SetCurrentRow(-1);
    }
    if (listRows_->Count() > 0)
        listSelect_Click();
    UpdateButtons(listRows_->Count() > 0);
}

void frmNotepad::mnuMemoDeleteAll(bool onlyCategory)
{
    if (onlyCategory && listRows_->Count() == 0)
        return;
    if (onlyCategory && FilterId() == -1)
        onlyCategory = false;
    const std::optional<int> category =
        onlyCategory ? std::optional<int>(FilterId()) : std::nullopt;
    std::int64_t count = 0;
    if (!Guarded([&] { count = CountAllMemos(Session().CurrentDatabase, category); }))
        return;
    QString what = CountText(count, QStringLiteral("memo"), QStringLiteral("memos"));
    // The list shows every user's memos; the delete takes what it shows, and the hidden private
    // ones with them.
    what += onlyCategory
                ? QStringLiteral(" in the category ") + cboCategories_->currentText().trimmed() +
                      QStringLiteral(", of every user")
                : QStringLiteral(" of every category and user");
    what += QStringLiteral(", private ones included");
    if (!ConfirmDeleteAll(onlyCategory ? 102 : 80, what))
        return;
    Guarded([&] {
        DeleteAllMemos(Session().CurrentDatabase, category);
        FillMemoCategoryCombos();
    });
    // The memo shown may be gone: the first remaining one is shown.
    ClearPad();
    listSelect_Initialize(true);
    UpdateButtons(CurrentRow() >= 0);
}

void frmNotepad::RunImport(const SectionImport& import)
{
    if (!import)
        return;
    import(this, [this] {
        FillMemoCategoryCombos();
    listSelect_Initialize(true);
    UpdateButtons(CurrentRow() >= 0);
});
} // namespace kv

void frmNotepad::CoverRecords(TextSeal& seal)
{
    // The memo in hand, which an editor over the window edits, and the list's entries.
    TakeFieldTexts(seal, MemoFields, memo_);
    listRows_->Cover();
}

void frmNotepad::UncoverRecords()
{
    listRows_->Uncover();
}

void frmNotepad::PrivateRecordsSwitched()
{
    listSelect_Initialize(true);
    if (listRows_->Count() == 0) {
        ClearPad();
        UpdateButtons(false);
    }
}

bool frmNotepad::CtrlKey(int key)
{
    switch (key) {
    case Qt::Key_N:
        cmdAdd_Click();
        return true;
    case Qt::Key_D:
        if (!cmdDelete_->isHidden())
            cmdDelete_Click();
        return true;
    case Qt::Key_E:
        if (!cmdEdit_->isHidden())
            cmdEdit_Click();
        return true;
    default:
        return false;
    }
}

// --- The pad.

void frmNotepad::ShowPad(bool shown)
{
    padFrame_->setVisible(shown);
}

void frmNotepad::ClearPad()
{
    WipeString(memo_.Subject);
    WipeString(memo_.Memo);
    memo_ = MemoRecord();
    ReplaceLineText(txtSubject_, QString());
    WipeTextDocument(txtInput_->document());
    txtInput_->setProperty(ControlTagProperty, QString());
    ctlDateCreated_->clear();
    ctlLastModified_->clear();
}

void frmNotepad::UpdateButtons(bool shown)
{
    cmdDelete_->setVisible(shown);
    cmdEdit_->setVisible(shown);
}

int frmNotepad::ListMargins() const
{
    return 2 * ListSelect_->frameWidth() + 12 +
           ListSelect_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void frmNotepad::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QWidget* main = window();
    if (main->width() < 656 || main->height() < TwipsToPixelsY(470, this))
        return;
    const auto tw = [this](int pixels) { return static_cast<int>(PixelsToTwipsX(pixels, this)); };
    const auto th = [this](int pixels) { return static_cast<int>(PixelsToTwipsY(pixels, this)); };
    const int W = tw(width());
    const int H = th(height());
    const int L = tw(ListSelect_->x());
    const int T = th(ListSelect_->y());
    // The list is as wide as its longest subject needs, from its designed 3150 twips up to two
    // fifths of the window; the pad follows 120 twips to its right.
    const int needed = listTextWidth_ + ListMargins();
    const int listWidth = std::max(kListDesignWidth, std::min(tw(needed), W * 2 / 5));
    const int PL = L + listWidth + 120;
    PlaceTwips(cmdAdd_, PL, th(cmdAdd_->y()), tw(cmdAdd_->width()), th(cmdAdd_->height()));
    const int ML = tw(txtMargin_->x());
    const int IL = tw(txtInput_->x());

    const int padWidth = std::max(300, W - PL);
    const int padHeight = std::max(300, H - T);
    PlaceTwips(padFrame_, PL, T, padWidth, padHeight);
    const int G = IL - ML;
    int inputWidth = 0;
    int marginWidth = 0;
    if (padWidth - ML - L - 2 * G < 300) {
        inputWidth = 300;
        marginWidth = 300 + 2 * G;
    } else {
        marginWidth = padWidth - ML - L;
        inputWidth = marginWidth - 2 * G;
    }
    const int LH = std::max(300, H - T - L);
    PlaceTwips(ListSelect_, L, T, listWidth, LH);
    PlaceTwips(txtMargin_, ML, 0, marginWidth, LH);
    PlaceTwips(txtSubject_, IL, 510, inputWidth, 300);
    // The two dates share a line under the text when they fit side by side; when they do not
    // (long date forms, a narrow pad) the last change goes on a line of its own and the text
    // gives up that line's height, so that neither date covers the other.
    ctlDateCreated_->adjustSize();
    ctlLastModified_->adjustSize();
    const int dateRight = TwipsToPixelsX(IL + inputWidth, this);
    const int gap = TwipsToPixelsX(120, this);
    const bool stacked = !ctlDateCreated_->text().isEmpty() &&
                         !ctlLastModified_->text().isEmpty() &&
                         ctlDateCreated_->x() + ctlDateCreated_->width() + gap >
                             dateRight - ctlLastModified_->width();
    const int dateStep = th(std::max(ctlDateCreated_->height(), ctlLastModified_->height())) + 30;
    const int inputHeight = std::max(600, LH - 870 - 450 - (stacked ? dateStep : 0));
    PlaceTwips(txtInput_, IL, 870, inputWidth, inputHeight);
    const int dateTop = 870 + inputHeight + 90;
    ctlDateCreated_->move(ctlDateCreated_->x(), TwipsToPixelsY(dateTop, this));
    ctlLastModified_->move(dateRight - ctlLastModified_->width(),
                           TwipsToPixelsY(dateTop + (stacked ? dateStep : 0), this));
    const int editWidth = tw(cmdEdit_->width());
    PlaceTwips(cmdEdit_, marginWidth + PL - editWidth, th(cmdEdit_->y()), editWidth,
               th(cmdEdit_->height()));
    const int deleteWidth = tw(cmdDelete_->width());
    PlaceTwips(cmdDelete_, PL + (marginWidth - deleteWidth) / 2, th(cmdDelete_->y()), deleteWidth,
               th(cmdDelete_->height()));
    ctlPrivate_->move(ctlPrivate_->x(), TwipsToPixelsY(105, this));
    cboCategory_->move(TwipsToPixelsX(IL + inputWidth, this) - cboCategory_->width(),
                       TwipsToPixelsY(105, this));
}

} // namespace kv
