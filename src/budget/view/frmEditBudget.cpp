/*
 * Builds, fills and reads back the modal editor for a single transaction. The constructor creates
 * the controls and, given input, fills them from the entry; the fill also records in filled_ what
 * the controls hold afterwards, and both change tests compare against that snapshot. OK runs its
 * checks in order and ends in Accept or Discard, and Closing builds result_ from the controls and
 * writes the shared DialogState. The two list buttons open nested editors that use the same
 * DialogState, so its fields are set before such an editor runs and read or reset right after it.
 */
#include "budget/view/frmEditBudget.h"

#include "budget/records/TransactionRows.h"
#include "budget/view/AmountText.h"
#include "budget/view/frmEditBudgetPaymode.h"
#include "platform/DateTime.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/Controls.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/LongTexts.h"
#include "shell/controls/TextLimit.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "storage/BaseDates.h"
#include "storage/PayloadCodec.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {
namespace {

// The value is both the index into ctlCD_ and the Kind of a TransactionEntry. The add command's
// preset counts one higher (1 credit, 2 debit), so the two must not be mixed.
constexpr int kCreditOption = 0;
constexpr int kDebitOption = 1;

} // namespace

// The order matters. BuildControls creates the widgets the later steps use, the links must be in
// place before the fill because the category and payment lists come from them, and the preset goes
// last because the fill itself chooses a kind from the entry.
frmEditBudget::frmEditBudget(QWidget* parent, std::optional<Input> input) : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmEditBudget"));
    BuildControls();
    // The amount is read into a value; its text is never stored.
    StoresNoText(ctlAmount_);
    // Kept as a member because the category and payment-mode editors are opened under a
    // NestedEditorScope of this guard.
    guard_ = ProtectedEntry::Attach(this);
    Form_Load();
    if (input) {
        SetWindowLinks(std::move(input->Links));
        TransactionToDialog(input->Entry);
        // An edit has no preset and keeps its entry's kind. A preset of 0 is still a preset: it
        // clears the choice the fill has just made.
        if (input->PresetKind)
            PresetKind(*input->PresetKind);
    }
}

// filled_ holds copies of the user's texts outside the boxes, so they are wiped before the members
// are destroyed.
frmEditBudget::~frmEditBudget()
{
    for (QString* text : {&filled_.Amount, &filled_.Subject, &filled_.Partner, &filled_.Note})
        WipeString(*text);
}

// Labels and most buttons get only an object name here, because Form_Load applies the texts
// afterwards. The signals are connected last, once the widgets they use exist.
void frmEditBudget::BuildControls()
{
    cdFrame_ = new QGroupBox(this);
    cdFrame_->setObjectName(QStringLiteral("cdFrame"));
    // Two cells of 960 twips side by side, plus 60 spare. The frame has no layout: its buttons and
    // captions are placed by setGeometry, so its size has to be fixed here.
    cdFrame_->setFixedSize(TwipsToPixelsX(1920 + 60, this), TwipsToPixelsY(1460, this));
    // The second glyph is the Unicode minus sign, not the hyphen. It takes several bytes in UTF-8,
    // which is why the text is set through fromUtf8.
    const char* glyphs[2] = {"+", "\u2212"};
    const char* colours[2] = {"#008000", "#FF0000"};
    for (int i = 0; i < 2; ++i) {
        auto* option = new QToolButton(cdFrame_);
        option->setObjectName(QStringLiteral("ctlCD_%1").arg(i));
        option->setCheckable(true);
        // Qt refuses to uncheck the checked button of an auto-exclusive group, even from code, and
        // a preset of 0 needs both unchecked. The click handler below keeps the pair exclusive
        // instead.
        option->setAutoExclusive(false);
        option->setText(QString::fromUtf8(glyphs[i]));
        option->setStyleSheet(
            QStringLiteral("QToolButton{font-weight:bold;font-size:18pt;color:%1}")
                .arg(QLatin1String(colours[i])));
        // A click toggles a checkable button, so clicking the chosen one would leave no kind
        // chosen; checking it again prevents that. The index 1 - i is the other button. The signal
        // is clicked and not toggled, so setChecked calls from code do not run this.
        connect(option, &QToolButton::clicked, this, [this, i] {
            ctlCD_[static_cast<std::size_t>(i)]->setChecked(true);
            ctlCD_[static_cast<std::size_t>(1 - i)]->setChecked(false);
            ctlCD_Click(i);
        });
        ctlCD_[static_cast<std::size_t>(i)] = option;
    }
    // Captions under the two cells: "CREDIT" (8) over the credit cell, "DEBIT" (7).
    for (const auto& [index, cell, colour] :
         {std::tuple{8, 0, "#008000"}, std::tuple{7, 1, "#FF0000"}}) {
        QLabel* caption = NewLabel(cdFrame_, QStringLiteral("lblTxt_%1").arg(index));
        caption->setStyleSheet(
            QStringLiteral("font-weight:bold;color:%1").arg(QLatin1String(colour)));
        caption->setAlignment(Qt::AlignCenter);
        // A chosen button reaches from 120 to 1080 twips down, so a caption at 1110 stays clear of
        // it. The debit caption, cell 1, starts at 960 twips.
        caption->setGeometry(TwipsToPixelsX(cell * 960, this), TwipsToPixelsY(1110, this),
                             TwipsToPixelsX(960, this), TwipsToPixelsY(300, this));
    }

    EditBudgetFrame_ = new QFrame(this);
    EditBudgetFrame_->setObjectName(QStringLiteral("EditBudgetFrame"));
    auto* grid = new QGridLayout(EditBudgetFrame_);
    grid->setContentsMargins(0, 0, 0, 0);
    ctlAmount_ = new QLineEdit(EditBudgetFrame_);
    ctlAmount_->setObjectName(QStringLiteral("ctlAmount"));
    ctlAmount_->setAlignment(Qt::AlignRight);
    ctlXDate_ = new WholeDateEdit(EditBudgetFrame_);
    ctlXDate_->setObjectName(QStringLiteral("ctlXDate"));
    ctlXDate_->setCalendarPopup(true);
    ctlXDate_->setDateRange(CalendarMinDate, CalendarMaxDate);
    ctlXDate_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    ctlSubject_ = new QLineEdit(EditBudgetFrame_);
    ctlSubject_->setObjectName(QStringLiteral("ctlSubject"));
    // Subject and partner are limited while typing. The note box gets no such limit, so
    // cmdOK_Click checks its length.
    LimitText(ctlSubject_, MaxTextLength);
    ctlPartner_ = new QLineEdit(EditBudgetFrame_);
    ctlPartner_->setObjectName(QStringLiteral("ctlPartner"));
    LimitText(ctlPartner_, MaxTextLength);
    ctlNote_ = new QPlainTextEdit(EditBudgetFrame_);
    ctlNote_->setObjectName(QStringLiteral("ctlNote"));
    ctlNote_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the note, so the
    // buttons after it can be reached from the keyboard.
    ctlNote_->setTabChangesFocus(true);
    ctlBW_ = new QCheckBox(EditBudgetFrame_);
    ctlBW_->setObjectName(QStringLiteral("ctlBW"));
    cboCategory_ = new QComboBox(EditBudgetFrame_);
    cboCategory_->setObjectName(QStringLiteral("cboCategory"));
    ctlPayment_ = new QComboBox(EditBudgetFrame_);
    ctlPayment_->setObjectName(QStringLiteral("ctlPayment"));
    // The names are the user's, of any length: the window does not grow for them.
    KeepDropDownWidth(cboCategory_);
    KeepDropDownWidth(ctlPayment_);
    QPushButton* cmdEditCat = NewButton(EditBudgetFrame_, "cmdEditCat", QStringLiteral("..."));
    QPushButton* cmdEditPayment =
        NewButton(EditBudgetFrame_, "cmdEditPayment", QStringLiteral("..."));
    cmdEditCat->setFixedWidth(TwipsToPixelsX(315, this) + 8);
    cmdEditPayment->setFixedWidth(TwipsToPixelsX(315, this) + 8);

    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblTxt_6")), 0, 0);
    grid->addWidget(ctlAmount_, 0, 1);
    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblTxt_4")), 0, 2);
    grid->addWidget(ctlXDate_, 0, 3, 1, 2);
    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblTxt_0")), 1, 0);
    grid->addWidget(ctlSubject_, 1, 1, 1, 4);
    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblTxt_2")), 2, 0);
    grid->addWidget(ctlPartner_, 2, 1, 1, 4);
    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblTxt_1")), 3, 0);
    grid->addWidget(cboCategory_, 3, 1, 1, 3);
    grid->addWidget(cmdEditCat, 3, 4);
    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblTxt_3")), 4, 0);
    grid->addWidget(ctlPayment_, 4, 1, 1, 3);
    grid->addWidget(cmdEditPayment, 4, 4);
    grid->addWidget(ctlBW_, 5, 1, 1, 4);
    grid->addWidget(NewLabel(EditBudgetFrame_, QStringLiteral("lblNotes")), 6, 0, Qt::AlignTop);
    grid->addWidget(ctlNote_, 6, 1, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    cmdOK_ = NewButton(this, "cmdOK");
    cmdEsc_ = NewButton(this, "cmdEsc");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdEsc_);
    auto* top = new QHBoxLayout;
    top->addWidget(cdFrame_, 0, Qt::AlignTop | Qt::AlignLeft);
    top->addWidget(EditBudgetFrame_, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(buttons);
    resize(TwipsToPixelsX(7800, this), TwipsToPixelsY(4600, this));
    // As read: the kind, then the fields row by row, the buttons last.
    SetTabOrder({ctlCD_[0], ctlCD_[1], ctlAmount_, ctlXDate_, ctlSubject_, ctlPartner_,
                 cboCategory_, cmdEditCat, ctlPayment_, cmdEditPayment, ctlBW_, ctlNote_, cmdOK_,
                 cmdEsc_});

    connect(cmdOK_, &QPushButton::clicked, this, &frmEditBudget::cmdOK_Click);
    connect(cmdEsc_, &QPushButton::clicked, this, &frmEditBudget::cmdEsc_Click);
    connect(cmdEditCat, &QPushButton::clicked, this, &frmEditBudget::cmdEditCat_Click);
    connect(cmdEditPayment, &QPushButton::clicked, this, &frmEditBudget::cmdEditPayment_Click);
    // Changes made by code set the flag too, which is why the fill clears it at its end. Typing a
    // text back to what it was leaves the flag set.
    const auto dirty = [this] { textsChanged_ = true; };
    connect(ctlAmount_, &QLineEdit::textChanged, this, dirty);
    connect(ctlSubject_, &QLineEdit::textChanged, this, dirty);
    connect(ctlPartner_, &QLineEdit::textChanged, this, dirty);
    connect(ctlNote_, &QPlainTextEdit::textChanged, this, dirty);

    // The amount box's own keys and focus are watched before the box's.
    ctlAmount_->installEventFilter(this);
}

void frmEditBudget::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    cmdOK_->setToolTip(QStringLiteral("Ctrl+Enter"));
    // A flag left by an earlier dialog would otherwise still stand; Closing writes this dialog's
    // own answer.
    DialogState().DialogCancelled = false;
    // No kind is chosen yet, so this only puts both buttons in place at their small size.
    ArrangeDebitCredit();
    const QString point = QLocale().decimalPoint();
    // The locale gives its decimal point as a string, of which the first character is kept; an
    // empty string falls back to a full stop.
    DialogState().DecimalSeparatorChar = point.isEmpty() ? QLatin1Char('.') : point.front();
}

// Lists that are already filled are not refilled, so the links have to be set before
// TransactionToDialog.
void frmEditBudget::SetWindowLinks(WindowLinks links)
{
    links_ = std::move(links);
}

// Serves the first fill and the refill after the category editor. It reads links_.Budget, so it
// offers the categories of the budget the window handed over.
void frmEditBudget::FillCategories(int selectId)
{
    cboCategory_->clear();
    LoadCategoryCombo(cboCategory_, BudgetSectionCode, false, true, false, links_.Budget);
    cboCategory_->setCurrentIndex(ListIndexFromItemData(cboCategory_, selectId));
}

// The id goes in as item data beside the text, and the entry to select is looked up by that id.
// The box is cleared first because addItem appends, and a refill would list the modes twice.
void frmEditBudget::FillPayments(const PaymentEntries& entries, int selectId)
{
    ctlPayment_->clear();
    for (const auto& [text, id] : entries)
        ctlPayment_->addItem(text, id);
    ctlPayment_->setCurrentIndex(ListIndexFromItemData(ctlPayment_, selectId));
}

// Values are read back from the controls into filled_ rather than copied from the entry, because a
// control may show something else than it was given. Control is then compared with control, and a
// dialog nobody touched counts as unchanged.
void frmEditBudget::TransactionToDialog(const TransactionEntry& entry)
{
    FillCategories(entry.Category);
    filled_.Category = GetSelectedCategoryId(cboCategory_);
    FillPayments(links_.PaymentModes, entry.PayMode);
    filled_.PayMode = GetSelectedCategoryId(ctlPayment_);
    ctlAmount_->setText(AmountBoxText(entry.Amount));
    // A note shown for an earlier text of the box would not belong to the new amount.
    HideInputNote(ctlAmount_);
    ctlSubject_->setText(entry.Description);
    ctlPartner_->setText(entry.BizPartner);
    ctlNote_->setPlainText(entry.Note);
    // An entry without a valid date opens with today's. The date is then read back into filled_,
    // so that this default alone is no change.
    ctlXDate_->setDate(entry.DatePaid.isValid() ? entry.DatePaid : Today());
    filled_.Date = ctlXDate_->date();
    ctlBW_->setChecked(entry.Private);
    filled_.Private = ctlBW_->isChecked();
    // A kind other than 1 is shown as credit, so option and 1 - option are valid indexes whatever
    // the entry holds.
    const int option = entry.Kind == kDebitOption ? kDebitOption : kCreditOption;
    ctlCD_[option]->setChecked(true);
    ctlCD_[1 - option]->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand to enlarge the chosen
    // button and show the fields.
    ctlCD_Click(option);
    // Kind stays the entry's own for IsDialogChanged, while PresetKind may replace ShownKind for
    // ValuesChanged.
    filled_.Kind = option;
    filled_.ShownKind = option;
    filled_.Amount = ctlAmount_->text();
    filled_.Subject = ctlSubject_->text();
    filled_.Partner = ctlPartner_->text();
    filled_.Note = ctlNote_->toPlainText();
    // Must stay behind the fill: the setText calls above have set the flag through the
    // connections.
    textsChanged_ = false;
}

// Only a missing kind or an unreadable amount gives nothing here. The zero question, the empty
// description and the length of the note are checked in cmdOK_Click, not here.
std::optional<TransactionEntry> frmEditBudget::DialogToTransaction() const
{
    int kind = -1;
    if (ctlCD_[kCreditOption]->isChecked())
        kind = kCreditOption;
    else if (ctlCD_[kDebitOption]->isChecked())
        kind = kDebitOption;
    if (kind < 0)
        return std::nullopt;
    const std::optional<Currency> amount = AmountFromText(ctlAmount_->text());
    if (!amount)
        return std::nullopt;
    // Starts from a fresh entry and sets it from the controls alone; the entry the dialog was
    // filled with is not kept, so nothing else of it is carried over.
    TransactionEntry entry;
    entry.Kind = kind;
    entry.Description = ctlSubject_->text();
    entry.BizPartner = ctlPartner_->text();
    entry.Note = ctlNote_->toPlainText();
    entry.DatePaid = ctlXDate_->date();
    entry.Private = ctlBW_->isChecked();
    entry.PayMode = GetSelectedCategoryId(ctlPayment_);
    entry.Amount = *amount;
    entry.Category = GetSelectedCategoryId(cboCategory_);
    return entry;
}

// Turns the preset into button states: 1 checks credit, 2 checks debit, and 0 unchecks both.
// filled_.Kind is left as the fill set it.
void frmEditBudget::PresetKind(int kind)
{
    ctlCD_[kCreditOption]->setChecked(kind == 1);
    ctlCD_[kDebitOption]->setChecked(kind == 2);
    // The preset is what the dialog opens with: only a choice the user makes can be lost.
    filled_.ShownKind = ShownKind();
    ArrangeDebitCredit();
    // Has to follow ArrangeDebitCredit, which can show the field frame but does not hide it. With
    // preset 0 that call returns early, and this line then hides the fields.
    EditBudgetFrame_->setVisible(kind > 0);
}

// Draws the choice by size: first both buttons go back to small, then the chosen one grows to fill
// its cell. It can be called again at any time, because it works from the checked states alone.
void frmEditBudget::ArrangeDebitCredit()
{
    // A small button is 320 twips square in the middle of its cell: 320 are left free on either
    // side, and 440 to 760 is centred within 120 to 1080. The debit button, i = 1, starts at 1 *
    // 960 + 320 = 1280.
    for (int i = 0; i < 2; ++i)
        ctlCD_[i]->setGeometry(TwipsToPixelsX(i * 960 + 320, this), TwipsToPixelsY(440, this),
                               TwipsToPixelsX(320, this), TwipsToPixelsY(320, this));
    int chosen = -1;
    if (ctlCD_[kCreditOption]->isChecked())
        chosen = kCreditOption;
    else if (ctlCD_[kDebitOption]->isChecked())
        chosen = kDebitOption;
    // With no kind chosen the field frame is left as it is, shown or hidden.
    if (chosen < 0)
        return;
    ctlCD_[chosen]->setGeometry(TwipsToPixelsX(chosen * 960, this), TwipsToPixelsY(120, this),
                                TwipsToPixelsX(960, this), TwipsToPixelsY(960, this));
    // Brings the fields back when the user makes the first choice after a preset of 0.
    EditBudgetFrame_->setVisible(true);
}

// Follows a choice by the user and is also called by the fill. While the dialog is hidden the
// focus is left to showEvent; the amount is selected either way, so that typing replaces it.
void frmEditBudget::ctlCD_Click(int)
{
    ArrangeDebitCredit();
    if (isVisible())
        ctlAmount_->setFocus();
    ctlAmount_->setCursorPosition(0);
    ctlAmount_->selectAll();
}

// Decides whether OK has anything to store. The four texts count by their flag, the other controls
// by their value.
bool frmEditBudget::IsDialogChanged() const
{
    if (textsChanged_)
        return true;
    if (ctlXDate_->date() != filled_.Date)
        return true;
    if (ctlBW_->isChecked() != filled_.Private)
        return true;
    // The button of the filled kind being unchecked covers both cases, the other kind chosen and
    // none chosen.
    if (!ctlCD_[static_cast<std::size_t>(filled_.Kind)]->isChecked())
        return true;
    if (GetSelectedCategoryId(cboCategory_) != filled_.Category)
        return true;
    return GetSelectedCategoryId(ctlPayment_) != filled_.PayMode;
}

// The old result is dropped first, so a cancel leaves nothing behind. An accepted close has a
// result only if DialogToTransaction finds a kind and an amount.
void frmEditBudget::Closing(bool accepted)
{
    result_.reset();
    if (accepted) {
        if (const std::optional<TransactionEntry> entry = DialogToTransaction())
            result_ = TransactionDialogResult{*entry, textsChanged_};
    }
    DialogState().DialogCancelled = !accepted;
    DialogState().RecordStored = textsChanged_;
}

// The checks stop at the first one that fails and leave the dialog open. A typed date is taken in
// first, because it can alter the date that the change test then compares.
void frmEditBudget::cmdOK_Click()
{
    // Ctrl+Enter may come while a date is still being typed.
    QString refusedDate;
    if (!WholeDateEdit::TakeTypedIn(this, &refusedDate)) {
        ShowOkMessage(GetMessageText(InvalidDateMessage) + QStringLiteral("\n\n") + refusedDate);
        return;
    }
    // Leaves before the other checks, so an unchanged transaction can be closed with OK even if,
    // say, its description is empty.
    if (!IsDialogChanged()) {
        Discard();
        return;
    }
    // Read here only for the checks; Closing reads the controls again for the result.
    const std::optional<Currency> amount = AmountFromText(ctlAmount_->text());
    if (!amount) {
        ShowOkMessage(GetMessageText(NoValidAmountMessage) + QStringLiteral("\n\n") +
                      AmountFormHint(ctlAmount_->text()));
        ctlAmount_->setFocus();
        return;
    }
    // A zero amount is allowed but has to be confirmed. An answer other than OK goes back to the
    // dialog with everything as typed.
    if (amount->scaled == 0 && Shell().ShowMessage(GetMessageText(22), MessageButtons::OkCancel,
                                                   MessageIcon::None) != MessageAnswer::Ok)
        return;
    if (ctlSubject_->text().isEmpty()) {
        ShowOkMessage(GetMessageText(363));
        ctlSubject_->setFocus();
        return;
    }
    // A note beyond what a payload keeps would be cut short when stored.
    if (ctlNote_->toPlainText().size() > MaxTextLength) {
        ShowOkMessage(GetMessageText(UpdateImpossibleMessage));
        ctlNote_->setFocus();
        return;
    }
    Accept();
}

// Compares the controls with filled_ and leaves textsChanged_ aside, since that flag stays set
// when a text is put back.
bool frmEditBudget::ValuesChanged() const
{
    // A text typed and typed back, or a choice made and undone, loses nothing; nor does an
    // amount the box wrote anew in another form of the same value.
    if (ctlAmount_->text() != filled_.Amount) {
        // Differing texts are still equal when both read as the same amount, as 5 and 5.00 may. If
        // either side cannot be read, the differing text counts as a change, so a half-typed
        // amount is not lost without a question.
        const std::optional<Currency> now = AmountFromText(ctlAmount_->text());
        const std::optional<Currency> before = AmountFromText(filled_.Amount);
        if (!now || !before || now->scaled != before->scaled)
            return true;
    }
    if (ctlSubject_->text() != filled_.Subject || ctlPartner_->text() != filled_.Partner ||
        ctlNote_->toPlainText() != filled_.Note)
        return true;
    if (ctlXDate_->date() != filled_.Date || ctlBW_->isChecked() != filled_.Private)
        return true;
    // A date still being typed, or one the box could not read, is the user's too.
    if (const auto* date = dynamic_cast<const WholeDateEdit*>(ctlXDate_); date && date->Typing())
        return true;
    // Compared with ShownKind and not with Kind, so that a preset differing from the entry's kind
    // is not taken for the user's choice.
    if (ShownKind() != filled_.ShownKind)
        return true;
    return GetSelectedCategoryId(cboCategory_) != filled_.Category ||
           GetSelectedCategoryId(ctlPayment_) != filled_.PayMode;
}

// The click handler, the fill and the preset leave at most one button checked, so testing credit
// first hides no second choice.
int frmEditBudget::ShownKind() const
{
    if (ctlCD_[kCreditOption]->isChecked())
        return kCreditOption;
    return ctlCD_[kDebitOption]->isChecked() ? kDebitOption : -1;
}

// Hands over the same four strings that the destructor wipes. A text added to Filled belongs in
// both places.
void frmEditBudget::TakeHeldTexts(TextSeal& seal)
{
    // What the boxes were filled with, which tells what changed.
    seal.Take(filled_.Amount);
    seal.Take(filled_.Subject);
    seal.Take(filled_.Partner);
    seal.Take(filled_.Note);
}

// A description "Rent" with the amount "50.00" gives "Rent (50.00)". With both boxes blank only
// "The transaction" is left.
QString frmEditBudget::DiscardedText() const
{
    const QString description = ctlSubject_->text().trimmed();
    const QString amount = ctlAmount_->text().trimmed();
    QString what = description.isEmpty() ? QStringLiteral("The transaction") : description;
    if (!amount.isEmpty())
        what += QStringLiteral(" (") + amount + QLatin1Char(')');
    return what;
}

// Fixed words that hold nothing of what was entered, unlike DiscardedText.
QString frmEditBudget::CoveredText() const
{
    return QStringLiteral("a changed transaction");
}

bool frmEditBudget::eventFilter(QObject* watched, QEvent* event)
{
    // The release is used, not the press, because by then the box already holds the typed
    // character.
    if (watched == ctlAmount_ && event->type() == QEvent::KeyRelease) {
        NormalizeAmountBox(ctlAmount_);
    } else if (watched == ctlAmount_ && event->type() == QEvent::FocusOut) {
        // The focus goes where the user sends it; a text that is no amount stays as typed, and
        // the note under the box says so until OK asks again.
        if (!AmountFromText(ctlAmount_->text()) && isVisible() &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            ShowInputNote(ctlAmount_, RefusedAmountNote(ctlAmount_->text()));
    }
    // The amount box's events still go on to the frame, whose answer decides whether the box gets
    // them.
    return EditorFrame::eventFilter(watched, event);
}

// Sets the first focus, which ctlCD_Click leaves out while the dialog is hidden. isVisibleTo asks
// whether the field frame itself was hidden, as after a preset of 0, whether or not the dialog is
// already on the screen.
void frmEditBudget::showEvent(QShowEvent* event)
{
    EditorFrame::showEvent(event);
    // Typing starts in the amount, over its whole text; with no kind chosen yet, at the choice.
    if (EditBudgetFrame_->isVisibleTo(this)) {
        ctlAmount_->setFocus(Qt::OtherFocusReason);
        ctlAmount_->selectAll();
    } else {
        ctlCD_[kCreditOption]->setFocus(Qt::OtherFocusReason);
    }
}

// Section and budget go to the category editor through the shared DialogState, and its cancel flag
// and the chosen category's id come back the same way.
void frmEditBudget::cmdEditCat_Click()
{
    DialogState().CategorySection = BudgetSectionCode;
    DialogState().DialogResult = links_.Budget;
    {
        // The block destroys the editor and then ends the nested scope, before its answer is read.
        ProtectedEntry::NestedEditorScope nested(guard_);
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    // The flag is the category editor's answer. It is cleared so that it is not taken for a cancel
    // of this dialog, and the list and selection stay as they were.
    if (DialogState().DialogCancelled) {
        DialogState().DialogCancelled = false;
        return;
    }
    // Reloaded because the editor may have changed the list. filled_.Category is not touched, so a
    // newly selected category counts as a change to store.
    FillCategories(DialogState().NewCategoryId);
    // The link may be unset, and calling an empty std::function throws.
    if (links_.CategoriesEdited)
        links_.CategoriesEdited();
}

// Here the answer comes from the editor's Result and not from DialogState. It is copied into
// created because the editor is gone at the end of the block.
void frmEditBudget::cmdEditPayment_Click()
{
    DialogState().NewCategoryId = 0;
    std::optional<int> created;
    {
        ProtectedEntry::NestedEditorScope nested(guard_);
        frmEditBudgetPaymode editor(this);
        ShowModalDialog(editor);
        created = editor.Result();
    }
    // The editor's cancel is not this dialog's.
    DialogState().DialogCancelled = false;
    if (!created)
        return;
    // The window refills its own filter and returns the new entries, which replace the kept ones
    // so that a later fill uses them too. Without the link the entries already held are listed
    // again.
    if (links_.PaymentModesEdited)
        links_.PaymentModes = links_.PaymentModesEdited();
    FillPayments(links_.PaymentModes, *created);
}

} // namespace kv
