/*
 * Builds the contact form in code, fills it from a stored contact or with a new contact's
 * defaults, and reads the controls back into a contact in Result. The constructor fixes the order:
 * controls, captions and tab order, values, then the settings shown by Form_Activate. The
 * communication boxes are a window on ComValues_, which holds the value of each communication
 * field whether a slot shows it or not. Edits leave a mark on the control, cleared at the end of a
 * load, while recordStored_ carries the outcome to DialogState on closing. OK settles the FileAs
 * text first, then the dates, then accepts.
 */
#include "contacts/view/frmEditAddress.h"

#include "contacts/records/ContactPane.h"
#include "records/TypedDates.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/Controls.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/LongTexts.h"
#include "shell/controls/TextLimit.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/ScreenFit.h"
#include "shell/services/StorableText.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {
namespace {

// Name of the dynamic property that TrackChanges puts on a control. Its presence means the control
// is tracked, its value whether it changed since the last ClearChangeMarks; the two are read
// separately.
constexpr char kChangedMark[] = "ChangedMark";
// Shown by cmdOK_Click when the names, the company and the city yield no FileAs text and none was
// typed.
constexpr int kNoNameMessage = 15;
// Distance from the top of one communication slot to the next, in twips; BuildComFrame converts it
// to pixels for the form's screen.
constexpr int kComSlotPitchTwips = 300;

// The position here is the block number used throughout: the first index of addressBoxes_, the
// number of the ctlAddress_ option and the argument of ShowAddressBlock. Reordering the names
// alone would put the boxes behind the wrong option.
const char* const kBlocks[3] = {"Home", "Business", "Other"};
// The parts of an address block in the order of the boxes (and of labA_0 to labA_4).
const char* const kAddressParts[5] = {"Street", "City", "PostalCode", "State", "Country"};

// A count and not a flag, so that closing one editor does not report none while another still
// exists.
int LiveEditors = 0;

// The object name is more than a label: BuildControls and SetTabOrder look boxes up by it, and the
// change test goes by its "ctl" prefix.
QLineEdit* NewBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Values loaded from a contact must survive the box: the payload keeps this much.
    LimitText(box, MaxTextLength);
    return box;
}

// A small calendar sheet for the date buttons.
QIcon CalendarIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 12);
    painter.fillRect(2, 3, 12, 3, QColor(180, 40, 40));
    painter.setPen(QColor(90, 90, 90));
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            painter.drawPoint(x, y);
    return QIcon(pixmap);
}

QToolButton* NewDateButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(CalendarIcon());
    button->setAutoRaise(false);
    return button;
}

// Option buttons of one group may all be off, as code leaves them.
void SetOption(QRadioButton* option, bool on)
{
    if (on) {
        option->setChecked(true);
        return;
    }
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the exclusivity is
    // lifted for the moment of clearing and put back afterwards.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

// The entry whose item data is exactly the id; -1 when none is.
int IndexOfId(const QComboBox* combo, int id)
{
    // An entry without item data reads as 0 here, so it would match the id 0.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, ItemDataRole).toInt() == id)
            return i;
    }
    return -1;
}

QString Text(const QVariant& value)
{
    return ValueText(value);
}

// An empty text is no value.
QVariant TextValue(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Block 0 and part 1 give "ctlHomeAddressCity". BuildControls searches for "ctl" plus the contact
// field's name, so a name that differs from the field's leaves the box out of fieldBoxes_, and it
// is then neither loaded nor read back.
QString BlockBoxName(int block, int part)
{
    return QStringLiteral("ctl%1Address%2")
        .arg(QLatin1String(kBlocks[block]), QLatin1String(kAddressParts[part]));
}

} // namespace

// True from the start of an editor's constructor to its destructor, so also while the form exists
// without being visible.
bool ContactEditorLoaded()
{
    return LiveEditors > 0;
}

// The order matters: the load functions write into controls and so need BuildControls, and they
// end by clearing the change marks that their own writing set. Form_Activate follows them; the
// check boxes it sets have names beginning with "chk", which the change test passes over.
frmEditAddress::frmEditAddress(ContactEditorInput input, QWidget* parent)
    : EditorFrame(parent), input_(std::move(input))
{
    ++LiveEditors;
    setObjectName(QStringLiteral("frmEditAddress"));
    BuildControls();
    Form_Load();
    if (input_.Existing)
        LoadExisting(*input_.Existing);
    else
        LoadNew(input_.FilterCategory);
    Form_Activate();
}

frmEditAddress::~frmEditAddress()
{
    --LiveEditors;
    // The two names compared by NamesChangedSinceBuilt are kept outside the boxes, so they are
    // wiped here separately.
    WipeString(builtFirst_);
    WipeString(builtLast_);
}

// ---- Controls ----

void frmEditAddress::BuildControls()
{
    // The font the forms' change of font leads to.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    // The frames start as children of the form; adding them to the columns' layout below moves
    // them into the scrolling body. Lookups by object name still work afterwards, because
    // findChild searches the whole tree.
    QGroupBox* name = BuildNameFrame();
    QGroupBox* address = BuildAddressFrame();
    QGroupBox* com = BuildComFrame();
    QGroupBox* personal = BuildPersonalFrame();
    QGroupBox* user = BuildUserFrame();
    QGroupBox* notes = BuildNotesFrame();
    QWidget* categories = BuildCategoryArea();

    cmdOK_ = NewButton(this, "cmdOK");
    cmdEsc_ = NewButton(this, "cmdEsc");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdEsc_);

    // Hidden holders of the owner, the slot order, the key and the category ids.
    ctlOwner_ = NewBox(this, QStringLiteral("ctlOwner"));
    // Hidden boxes are still QLineEdit children with a "ctl" name, so they carry change marks like
    // visible ones. That is how a new category choice, written to ctlCategories_, counts as a
    // change of the contact.
    ctlComSort_ = NewBox(this, QStringLiteral("ctlComSort"));
    ctlID_ = NewBox(this, QStringLiteral("ctlID"));
    ctlCategories_ = NewBox(this, QStringLiteral("ctlCategories"));
    for (QLineEdit* hidden : {ctlOwner_, ctlComSort_, ctlID_, ctlCategories_})
        hidden->hide();

    auto* left = new QVBoxLayout;
    left->addWidget(name);
    left->addWidget(address);
    left->addWidget(personal);
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(com);
    middle->addWidget(notes, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(user);
    right->addWidget(categories, 1);
    // Where the screen is smaller than the form, the form scrolls: its boxes keep their widths.
    auto* columns = new QHBoxLayout(ScrollingFormBody(this));
    columns->addLayout(left, 5);
    columns->addLayout(middle, 5);
    columns->addLayout(right, 4);
    // OK and Esc stay in sight under the scrolling body, however small the screen.
    const QMargins around = columns->contentsMargins();
    buttons->setContentsMargins(around.left(), 0, around.right(), around.bottom());
    if (auto* form = qobject_cast<QBoxLayout*>(layout()))
        form->addLayout(buttons);

    // Collects the boxes that can be loaded and read by field number alone. A field shown by
    // another kind of control finds no QLineEdit and is handled by name in LoadExisting and
    // Result; the notes, a QPlainTextEdit, are one such case.
    for (int i = 0; i < ContactField::Count; ++i) {
        if (auto* box = findChild<QLineEdit*>(QStringLiteral("ctl") + ContactFieldName(i)))
            fieldBoxes_[i] = box;
    }

    connect(cmdOK_, &QPushButton::clicked, this, &frmEditAddress::cmdOK_Click);
    connect(cmdEsc_, &QPushButton::clicked, this, &frmEditAddress::cmdEsc_Click);
    connect(cmdEditCat_, &QPushButton::clicked, this, &frmEditAddress::cmdEditCat_Click);
    connect(cmdBirthday_, &QToolButton::clicked, this, &frmEditAddress::cmdBirthday_Click);
    connect(cmdAnniversary_, &QToolButton::clicked, this, &frmEditAddress::cmdAnniversary_Click);
    // The activated signal comes from the user's choice, even when the same entry is chosen again,
    // and not from setCurrentIndex. Choosing the shown category a second time therefore reaches
    // cboCategory_Click, which takes it off the contact.
    connect(cboCategory_, &QComboBox::activated, this, &frmEditAddress::cboCategory_Click);
    // The clicked signal is not raised by setChecked, so ShowAddressBlock can set the option
    // itself without being called again.
    for (int i = 0; i < 3; ++i)
        connect(ctlAddress_[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                [this, i] { ShowAddressBlock(i); });
    // Option buttons get no change mark from TrackChanges; a click on a gender raises the flag
    // directly instead.
    for (QRadioButton* option : ctlGender_)
        connect(option, &QRadioButton::clicked, this, [this] { recordStored_ = true; });
    for (int i = 0; i < ComSlotCount; ++i) {
        connect(ctlCom_[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this,
                [this, i] { ctlCom_Change(i); });
        // Unlike activated or clicked, currentIndexChanged is also raised when code sets the
        // index, so ctlComLabel_Click runs during SetComLabels too, for the slots whose label
        // really changes.
        connect(ctlComLabel_[static_cast<std::size_t>(i)], &QComboBox::currentIndexChanged, this,
                [this, i] { ctlComLabel_Click(i); });
    }
    // Must come after the last control is created, since it finds the controls through
    // findChildren; one added later would change without leaving a mark. The loop installing the
    // event filter below depends on the same order.
    TrackChanges();
    // The dates are read into values; what is stored of them is no typed text.
    StoresNoText(ctlBirthday_);
    StoresNoText(ctlAnniversary_);

    // Key preview: the form sees every key before its controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

QGroupBox* frmEditAddress::BuildNameFrame()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraName"));
    auto* grid = new QGridLayout(frame);
    ctlFirstName_ = NewBox(frame, QStringLiteral("ctlFirstName"));
    ctlLastName_ = NewBox(frame, QStringLiteral("ctlLastName"));
    // The title, suffix and job boxes have no member of their own: they are filled through
    // fieldBoxes_ and placed in the tab order by object name, so a rename has to be made in
    // SetTabOrder as well.
    QLineEdit* title = NewBox(frame, QStringLiteral("ctlTitle"));
    QLineEdit* suffix = NewBox(frame, QStringLiteral("ctlSuffix"));
    QLineEdit* job = NewBox(frame, QStringLiteral("ctlJobTitle"));
    ctlCompanyName_ = NewBox(frame, QStringLiteral("ctlCompanyName"));
    ctlFileAs_ = new QComboBox(frame);
    ctlFileAs_->setObjectName(QStringLiteral("ctlFileAs"));
    ctlFileAs_->setEditable(true);
    // Text typed and confirmed with Enter stays in the edit line without becoming an entry, so the
    // list holds the forms added by BuildFileAsChoices and their item data can be relied on there.
    ctlFileAs_->setInsertPolicy(QComboBox::NoInsert);
    LimitText(ctlFileAs_, MaxTextLength);
    KeepDropDownWidth(ctlFileAs_);

    grid->addWidget(NewLabel(frame, QStringLiteral("labN_0")), 0, 0);
    grid->addWidget(ctlFirstName_, 0, 1);
    grid->addWidget(NewLabel(frame, QStringLiteral("labN_1")), 0, 2);
    grid->addWidget(ctlLastName_, 0, 3);
    grid->addWidget(NewLabel(frame, QStringLiteral("labN_2")), 1, 0);
    grid->addWidget(title, 1, 1);
    grid->addWidget(NewLabel(frame, QStringLiteral("labN_3")), 1, 2);
    grid->addWidget(suffix, 1, 3);
    grid->addWidget(NewLabel(frame, QStringLiteral("labN_4")), 2, 0);
    grid->addWidget(job, 2, 1, 1, 3);
    grid->addWidget(NewLabel(frame, QStringLiteral("labN_5")), 3, 0);
    grid->addWidget(ctlCompanyName_, 3, 1, 1, 3);
    grid->addWidget(NewLabel(frame, QStringLiteral("FileAs")), 4, 0);
    grid->addWidget(ctlFileAs_, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return frame;
}

QGroupBox* frmEditAddress::BuildAddressFrame()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraAddress"));
    auto* grid = new QGridLayout(frame);
    // Sharing one parent is what makes the three options exclude each other: Qt's auto-exclusive
    // buttons work among siblings.
    auto* options = new QWidget(frame);
    options->setObjectName(QStringLiteral("picAddressOptions"));
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(options);
        option->setObjectName(QStringLiteral("ctlAddress_%1").arg(i));
        ctlAddress_[static_cast<std::size_t>(i)] = option;
        row->addWidget(option);
    }
    row->addStretch(1);
    grid->addWidget(options, 0, 0, 1, 4);

    // The three blocks share one place; only the chosen one is shown.
    for (int block = 0; block < 3; ++block) {
        for (int part = 0; part < 5; ++part)
            addressBoxes_[static_cast<std::size_t>(block)][static_cast<std::size_t>(part)] =
                NewBox(frame, BlockBoxName(block, part));
    }
    // Puts the boxes of one part from the three blocks into the same grid cell. For example,
    // place(3, 3, 3, 1) stacks the three State boxes in row 3, column 3, one column wide. They do
    // not overlap on screen because ShowAddressBlock hides two of the blocks.
    const auto place = [&](int part, int gridRow, int column, int span) {
        for (int block = 0; block < 3; ++block)
            grid->addWidget(
                addressBoxes_[static_cast<std::size_t>(block)][static_cast<std::size_t>(part)],
                gridRow, column, 1, span);
    };
    grid->addWidget(NewLabel(frame, QStringLiteral("labA_0")), 1, 0);
    place(0, 1, 1, 3);
    grid->addWidget(NewLabel(frame, QStringLiteral("labA_1")), 2, 0);
    place(1, 2, 1, 3);
    grid->addWidget(NewLabel(frame, QStringLiteral("labA_2")), 3, 0);
    place(2, 3, 1, 1);
    grid->addWidget(NewLabel(frame, QStringLiteral("labA_3")), 3, 2);
    place(3, 3, 3, 1);
    grid->addWidget(NewLabel(frame, QStringLiteral("labA_4")), 4, 0);
    place(4, 4, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Block 0, part 1: the home city, one of the four texts from which the FileAs forms are made.
    ctlHomeAddressCity_ = addressBoxes_[0][1];
    return frame;
}

QGroupBox* frmEditAddress::BuildComFrame()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraCom"));
    auto* layout = new QVBoxLayout(frame);

    // The ten slots form one column at a fixed pitch: slot 0 is laid out, the others follow it.
    auto* slotArea = new QWidget(frame);
    // The event filter recognises the slot area by this name when it is resized.
    slotArea->setObjectName(QStringLiteral("picComSlots"));
    const int pitch = TwipsToPixelsY(kComSlotPitchTwips, this);
    const int gap = 4;
    // The value boxes' least width; they take what more the column has (eventFilter), and the
    // form stays narrow enough for a small screen.
    const int valueWidth = 110;
    int labelWidth = 0;
    for (int k = 0; k < ComSlotCount; ++k) {
        auto* label = new QComboBox(slotArea);
        label->setObjectName(QStringLiteral("ctlComLabel_%1").arg(k));
        // Entries are added in field order, so the index of an entry equals its field's offset
        // from ComStart and the index into ComValues_. The stored slot order is a list of these
        // indexes; sorting or leaving out entries would change the meaning of orders already
        // stored.
        for (int offset = 0; offset < ComFieldCount; ++offset)
            label->addItem(ComLabelText(offset), ContactField::ComStart + offset);
        // Wide enough for the longest label.
        labelWidth = std::max(labelWidth, label->sizeHint().width());
        ctlComLabel_[static_cast<std::size_t>(k)] = label;
        ctlCom_[static_cast<std::size_t>(k)] = NewBox(slotArea, QStringLiteral("ctlCom_%1").arg(k));
    }
    // A second pass, because the label width is known only after the widest of the labels has been
    // measured. With labels 90 pixels wide the value boxes start at 94, and slot k lies at pitch
    // times k, one pixel short of the next.
    for (int k = 0; k < ComSlotCount; ++k) {
        ctlComLabel_[static_cast<std::size_t>(k)]->setGeometry(0, pitch * k, labelWidth, pitch - 1);
        ctlCom_[static_cast<std::size_t>(k)]->setGeometry(labelWidth + gap, pitch * k, valueWidth,
                                                          pitch - 1);
    }
    // The boxes are placed by hand without a layout, so the area has no size hint of its own and
    // would otherwise be squeezed. With labels of 90 pixels the least width is 90 + 4 + 110 = 204.
    slotArea->setMinimumSize(labelWidth + gap + valueWidth, pitch * ComSlotCount);
    // The value boxes take the width the frame gives the column.
    slotArea->installEventFilter(this);
    layout->addWidget(slotArea);

    ctlComDisplay_ = new QComboBox(frame);
    ctlComDisplay_->setObjectName(QStringLiteral("ctlComDisplay"));
    KeepDropDownWidth(ctlComDisplay_);
    auto* display = new QHBoxLayout;
    display->addWidget(NewLabel(frame, QStringLiteral("Label1")));
    display->addWidget(ctlComDisplay_, 1);
    layout->addLayout(display);
    return frame;
}

QGroupBox* frmEditAddress::BuildPersonalFrame()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraPersonal"));
    auto* grid = new QGridLayout(frame);
    ctlBirthday_ = NewBox(frame, QStringLiteral("ctlBirthday"));
    ctlAnniversary_ = NewBox(frame, QStringLiteral("ctlAnniversary"));
    // Room for a date of two-digit day and month, with its frame and margins.
    for (QLineEdit* date : {ctlBirthday_, ctlAnniversary_})
        date->setMinimumWidth(
            date->fontMetrics().horizontalAdvance(ContactDateText(QDate(2000, 12, 28))) + 12);
    cmdBirthday_ = NewDateButton(frame, "cmdBirthday");
    cmdAnniversary_ = NewDateButton(frame, "cmdAnniversary");
    chkAdd2CalendarB_ = new QCheckBox(frame);
    chkAdd2CalendarB_->setObjectName(QStringLiteral("chkAdd2CalendarB"));
    chkAdd2CalendarA_ = new QCheckBox(frame);
    chkAdd2CalendarA_->setObjectName(QStringLiteral("chkAdd2CalendarA"));
    // They show the user's settings; the preferences dialog changes them.
    for (QCheckBox* shown : {chkAdd2CalendarB_, chkAdd2CalendarA_}) {
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    QLabel* header = NewLabel(frame, QStringLiteral("Label2"));
    header->setText(QStringLiteral("add to calendar"));

    auto* gender = new QWidget(frame);
    gender->setObjectName(QStringLiteral("picGender"));
    auto* genderRow = new QHBoxLayout(gender);
    genderRow->setContentsMargins(0, 0, 0, 0);
    // The number of a gender option is not the stored value: option 0 is stored as "2" and option
    // 1 as "1", in both LoadExisting and Result.
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(gender);
        option->setObjectName(QStringLiteral("ctlGender_%1").arg(i));
        ctlGender_[static_cast<std::size_t>(i)] = option;
        genderRow->addWidget(option);
    }
    genderRow->addStretch(1);

    grid->addWidget(header, 0, 3, Qt::AlignCenter);
    grid->addWidget(NewLabel(frame, QStringLiteral("labPersonal_0")), 1, 0);
    grid->addWidget(ctlBirthday_, 1, 1);
    grid->addWidget(cmdBirthday_, 1, 2);
    grid->addWidget(chkAdd2CalendarB_, 1, 3, Qt::AlignCenter);
    grid->addWidget(NewLabel(frame, QStringLiteral("labPersonal_5")), 2, 0);
    grid->addWidget(ctlAnniversary_, 2, 1);
    grid->addWidget(cmdAnniversary_, 2, 2);
    grid->addWidget(chkAdd2CalendarA_, 2, 3, Qt::AlignCenter);
    grid->addWidget(NewLabel(frame, QStringLiteral("labPersonal_1")), 3, 0);
    grid->addWidget(gender, 3, 1, 1, 3);
    const char* names[3] = {"ctlGovernmentIDNumber", "ctlSpouse", "ctlChildren"};
    // Label numbers run two ahead of i and rows four ahead: i = 0 puts labPersonal_2 in row 4, i =
    // 2 puts labPersonal_4 in row 6. labPersonal_5 is already taken by the anniversary above.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(NewLabel(frame, QStringLiteral("labPersonal_%1").arg(i + 2)), 4 + i, 0);
        grid->addWidget(NewBox(frame, QLatin1String(names[i])), 4 + i, 1, 1, 3);
    }
    grid->setColumnStretch(1, 1);
    return frame;
}

QGroupBox* frmEditAddress::BuildUserFrame()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraUser"));
    auto* grid = new QGridLayout(frame);
    // Labels count from 0 and boxes from 1: lblUserDef_0 captions ctlUser1. Form_Activate sets the
    // captions, and SetTabOrder finds the boxes by the one-based name.
    for (int i = 0; i < UserFieldCount; ++i) {
        // The field's name is the user's: a long one is shown by its start.
        auto* label = new ElidedLabel(frame);
        label->setObjectName(QStringLiteral("lblUserDef_%1").arg(i));
        lblUserDef_[static_cast<std::size_t>(i)] = label;
        grid->addWidget(label, i, 0);
        grid->addWidget(NewBox(frame, QStringLiteral("ctlUser%1").arg(i + 1)), i, 1);
    }
    grid->setColumnStretch(1, 1);
    return frame;
}

QGroupBox* frmEditAddress::BuildNotesFrame()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraNotes"));
    auto* layout = new QVBoxLayout(frame);
    ctlNotes_ = new QPlainTextEdit(frame);
    ctlNotes_->setObjectName(QStringLiteral("ctlNotes"));
    ctlNotes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, so it cannot be typed into the note.
    ctlNotes_->setTabChangesFocus(true);
    layout->addWidget(ctlNotes_);
    return frame;
}

QWidget* frmEditAddress::BuildCategoryArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NewLabel(area, QStringLiteral("labCategory")));
    txtCategories_ = new QPlainTextEdit(area);
    txtCategories_->setObjectName(QStringLiteral("txtCategories"));
    // The category choice writes it; the ids beside it are what is stored.
    txtCategories_->setReadOnly(true);
    txtCategories_->setTabChangesFocus(true);
    layout->addWidget(txtCategories_, 1);

    cboCategory_ = new QComboBox(area);
    cboCategory_->setObjectName(QStringLiteral("cboCategory"));
    auto* picture = new QWidget(area);
    picture->setObjectName(QStringLiteral("picEditCat"));
    auto* pictureLayout = new QHBoxLayout(picture);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    cmdEditCat_ = NewButton(picture, "cmdEditCat");
    cmdEditCat_->setText(QStringLiteral("..."));
    cmdEditCat_->setFixedWidth(TwipsToPixelsX(315, this) + 8);
    pictureLayout->addWidget(cmdEditCat_);
    auto* chooser = new QHBoxLayout;
    chooser->addWidget(cboCategory_, 1);
    chooser->addWidget(picture);
    layout->addLayout(chooser);

    // The "ctl" name makes this box count in the change test, unlike the two calendar boxes, which
    // begin with "chk".
    ctlPrivate_ = new QCheckBox(area);
    ctlPrivate_->setObjectName(QStringLiteral("ctlPrivate"));
    layout->addWidget(ctlPrivate_);
    return area;
}

void frmEditAddress::SetTabOrder()
{
    // Takes the options in reverse of their numbering, as it does with the two genders further
    // down. The boxes of all three address blocks go into the chain; those of the hidden blocks
    // are passed over by Tab, so the order need not be set again when another block is shown.
    std::vector<QWidget*> order{ctlFirstName_,
                                ctlLastName_,
                                findChild<QLineEdit*>(QStringLiteral("ctlTitle")),
                                findChild<QLineEdit*>(QStringLiteral("ctlSuffix")),
                                findChild<QLineEdit*>(QStringLiteral("ctlJobTitle")),
                                ctlCompanyName_,
                                ctlFileAs_,
                                ctlAddress_[2],
                                ctlAddress_[1],
                                ctlAddress_[0]};
    // As read, a column at a time: name, address and personal data; the communication slots
    // and the note; the free fields and the categories; OK and Esc last.
    for (const auto& block : addressBoxes_)
        for (QLineEdit* box : block)
            order.push_back(box);
    order.insert(order.end(),
                 {ctlBirthday_, cmdBirthday_, ctlAnniversary_, cmdAnniversary_, ctlGender_[1],
                  ctlGender_[0], findChild<QLineEdit*>(QStringLiteral("ctlGovernmentIDNumber")),
                  findChild<QLineEdit*>(QStringLiteral("ctlSpouse")),
                  findChild<QLineEdit*>(QStringLiteral("ctlChildren"))});
    for (int i = 0; i < ComSlotCount; ++i) {
        order.push_back(ctlComLabel_[static_cast<std::size_t>(i)]);
        order.push_back(ctlCom_[static_cast<std::size_t>(i)]);
    }
    order.insert(order.end(), {ctlComDisplay_, ctlNotes_});
    for (int i = 1; i <= UserFieldCount; ++i)
        order.push_back(findChild<QLineEdit*>(QStringLiteral("ctlUser%1").arg(i)));
    order.insert(order.end(),
                 {txtCategories_, cboCategory_, cmdEditCat_, ctlPrivate_, cmdOK_, cmdEsc_});
    // setTabOrder places the second widget behind the first, so the pairs must be linked from the
    // front to the back to form one chain.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmEditAddress::TrackChanges()
{
    // Marks are set by every change of the control, including those made by code:
    // ProgrammaticChange does not hold them back. Whoever fills the form has to call
    // ClearChangeMarks afterwards.
    const auto mark = [](QObject* control) { control->setProperty(kChangedMark, true); };
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        // The edit line inside a combo box is left out, since the combo carries the mark itself.
        // The inner box has its own object and would otherwise be tracked a second time.
        if (box->parent() == ctlFileAs_ || box->parent() == ctlComDisplay_ ||
            qobject_cast<QComboBox*>(box->parent()))
            continue;
        box->setProperty(kChangedMark, false);
        connect(box, &QLineEdit::textChanged, this, [box, mark] { mark(box); });
    }
    for (QPlainTextEdit* box : findChildren<QPlainTextEdit*>()) {
        box->setProperty(kChangedMark, false);
        connect(box, &QPlainTextEdit::textChanged, this, [box, mark] { mark(box); });
    }
    // Both signals are needed for an editable combo: typing changes the edit text while the index
    // may stay the same, and choosing an entry changes the index.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        combo->setProperty(kChangedMark, false);
        connect(combo, &QComboBox::currentIndexChanged, this, [combo, mark] { mark(combo); });
        connect(combo, &QComboBox::editTextChanged, this, [combo, mark] { mark(combo); });
    }
    for (QCheckBox* check : findChildren<QCheckBox*>()) {
        check->setProperty(kChangedMark, false);
        connect(check, &QCheckBox::toggled, this, [check, mark] { mark(check); });
    }
}

void frmEditAddress::ClearChangeMarks()
{
    // The validity test keeps the property off controls that TrackChanges did not register.
    for (QObject* control : findChildren<QObject*>()) {
        if (control->property(kChangedMark).isValid())
            control->setProperty(kChangedMark, false);
    }
}

bool frmEditAddress::HasChangeMark(const QObject* control) const
{
    // Null and untracked controls count as unchanged: a property that was never set reads as an
    // invalid variant, which converts to false.
    return control && control->property(kChangedMark).toBool();
}

void frmEditAddress::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    SetTabOrder();
    recordStored_ = false;
}

void frmEditAddress::Form_Activate()
{
    recordStored_ = false;
    // Captions and calendar settings are read from the session here and not once at loading,
    // because the function also runs after the category editor and the date pickers. It ends by
    // putting the focus in the first name, wherever it was before.
    const auto& labels = Session().UserFieldLabels;
    for (int i = 0; i < UserFieldCount; ++i) {
        lblUserDef_[static_cast<std::size_t>(i)]->setText(
            UserFieldCaption(labels[static_cast<std::size_t>(i)], i));
    }
    chkAdd2CalendarB_->setChecked(Session().UserSettings.Birthday2Calendar);
    chkAdd2CalendarA_->setChecked(Session().UserSettings.Anniversary2Calendar);
    ctlFirstName_->setFocus();
}

// ---- Filling ----

void frmEditAddress::ClearEditForm()
{
    // Clearing is not guarded, so ctlCom_Change also empties the ComValues_ entry of a slot that
    // held text. Values of fields that no slot shows are not reached this way; LoadNew and
    // LoadExisting therefore set the whole of ComValues_ themselves.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->clear();
    for (QPlainTextEdit* box : findChildren<QPlainTextEdit*>())
        box->clear();
    for (QRadioButton* option : ctlGender_)
        SetOption(option, false);
    // A starting value for new contacts; LoadExisting replaces it with the stored owner.
    ctlOwner_->setText(QString::number(Session().CurrentUser.Number));
    ctlPrivate_->setChecked(false);
    ctlFileAs_->clear();
    ctlFileAs_->clearEditText();
    ctlComSort_->setText(QLatin1String(DefaultComSortText));
    SetComLabels(QLatin1String(DefaultComSortText));
}

void frmEditAddress::SetComLabels(const QVariant& order)
{
    // Entry i of the parsed order is the label index for slot i, that is, the field's offset from
    // ComStart.
    const ComOrder shown = ParseComSort(order);
    {
        // A label that changes still runs ctlComLabel_Click, which refills the slot from
        // ComValues_. The guard keeps the box's own change from being taken for typing and written
        // back.
        ProgrammaticChangeGuard quiet;
        for (int i = 0; i < ComSlotCount; ++i)
            ctlComLabel_[static_cast<std::size_t>(i)]->setCurrentIndex(
                shown[static_cast<std::size_t>(i)]);
    }
    // Entry i of the display list belongs to slot i. Adding the first entry to an empty combo
    // selects it, so slot 0 is the display slot until LoadExisting chooses another.
    ctlComDisplay_->clear();
    for (QComboBox* label : ctlComLabel_)
        ctlComDisplay_->addItem(label->currentText(), label->currentData());
}

void frmEditAddress::FillCategoryCombo()
{
    // Clearing the list loses its selection, so each caller chooses an entry again after the call.
    ProgrammaticChangeGuard quiet;
    cboCategory_->clear();
    LoadCategoryCombo(cboCategory_, ContactSectionCode, false, true, false);
}

QString frmEditAddress::CategoryNames(const QString& ids) const
{
    // Gives one line per id, in the order of the ids. An id without an entry in the combo adds no
    // line, so the combo must be filled before this is called.
    QStringList names;
    for (const int id : CategoryIdList(ids)) {
        for (int i = 0; i < cboCategory_->count(); ++i) {
            if (cboCategory_->itemData(i, ItemDataRole).toInt() == id) {
                names << cboCategory_->itemText(i);
                break;
            }
        }
    }
    return names.join(QLatin1Char('\n'));
}

void frmEditAddress::LoadNew(int filterCategory)
{
    ClearEditForm();
    // No slot box needs filling afterwards: ClearEditForm has emptied them, and they now agree
    // with the values behind them.
    ComValues_.fill(QString());
    FillCategoryCombo();
    // The list's filter can stand on the entries for all categories or for editing them. Neither
    // is a category a contact can belong to, so both become 0.
    const int category =
        filterCategory == CategoryAllId || filterCategory == CategoryEditId ? 0 : filterCategory;
    {
        ProgrammaticChangeGuard quiet;
        cboCategory_->setCurrentIndex(ListIndexFromItemData(cboCategory_, category));
    }
    // The new contact starts in the category the list shows, so that what the category list
    // says and what the row's category columns hold are the same.
    if (category > 0 && GetSelectedCategoryId(cboCategory_) == category) {
        ctlCategories_->setText(QString::number(category));
        txtCategories_->setPlainText(cboCategory_->currentText());
    }
    // An empty key makes Result return key 0 and start from an empty contact.
    ctlID_->clear();
    ShowAddressBlock(0);
    builtFirst_.clear();
    builtLast_.clear();
    // Comes last, so that the preset owner, slot order and category do not count as changes made
    // by the user.
    ClearChangeMarks();
}

void frmEditAddress::LoadExisting(const Contact& contact)
{
    const ContactValues& values = contact.Values;
    ClearEditForm();
    ctlOwner_->setText(Text(values[ContactField::Owner]));
    ctlPrivate_->setChecked(ValueToBoolean(values[ContactField::Private]).value_or(false));

    // A copy in which the two dates are replaced by their display text, so that the loop below can
    // fill the boxes alike. A stored value that does not read as a date leaves its box empty.
    ContactValues shown = values;
    for (const int field : {ContactField::Anniversary, ContactField::Birthday}) {
        const auto date = ContactDate(values[static_cast<std::size_t>(field)]);
        shown[static_cast<std::size_t>(field)] =
            date ? QVariant(ContactDateText(date->date())) : QVariant();
    }
    for (const auto& [field, box] : fieldBoxes_)
        box->setText(Text(shown[static_cast<std::size_t>(field)]));

    ctlNotes_->setPlainText(Text(values[ContactField::Notes]));
    // Any value other than "1" or "2" leaves both options off, as ClearEditForm set them.
    const QString gender = Text(values[ContactField::Gender]);
    if (gender == QLatin1String("1"))
        SetOption(ctlGender_[1], true);
    else if (gender == QLatin1String("2"))
        SetOption(ctlGender_[0], true);

    // Shows the first block that holds anything, in the order home, business, other. A contact
    // with just a business city opens on block 1; one without an address opens on block 2, while a
    // new contact starts on block 0. The inner loop relies on the five parts of a block having
    // consecutive field numbers.
    int block = 2;
    for (const auto& [kind, first] : {std::pair{0, ContactField::HomeAddressStreet},
                                      std::pair{1, ContactField::BusinessAddressStreet},
                                      std::pair{2, ContactField::OtherAddressStreet}}) {
        bool filled = false;
        for (int part = 0; part < 5; ++part)
            filled = filled || !IsEmptyValue(values[static_cast<std::size_t>(first + part)]);
        if (filled) {
            block = kind;
            break;
        }
    }
    ShowAddressBlock(block);

    // Labels go first, because the slot boxes below are filled by the field each label stands for.
    // Slots whose label did not change got no signal, so the loop after this fills all of them.
    SetComLabels(values[ContactField::ComSort]);
    for (int k = 0; k < ComFieldCount; ++k)
        ComValues_[static_cast<std::size_t>(k)] =
            Text(values[static_cast<std::size_t>(ContactField::ComStart + k)]);
    {
        ProgrammaticChangeGuard quiet;
        for (int i = 0; i < ComSlotCount; ++i) {
            // The label's item data is the field number. Subtracting ComStart gives the index into
            // ComValues_.
            const int field = ctlComLabel_[static_cast<std::size_t>(i)]->currentData().toInt();
            ctlCom_[static_cast<std::size_t>(i)]->setText(
                ComValues_[static_cast<std::size_t>(field - ContactField::ComStart)]);
        }
    }
    ctlComDisplay_->setCurrentIndex(ComDisplaySlot(values));

    FillCategoryCombo();
    {
        ProgrammaticChangeGuard quiet;
        cboCategory_->setCurrentIndex(
            ListIndexFromItemData(cboCategory_, ContactCategoryId(contact)));
    }
    // The ids are kept exactly as stored, even those without an entry in the combo; these are
    // merely missing from the names shown.
    ctlCategories_->setText(contact.CategoryIds);
    txtCategories_->setPlainText(CategoryNames(contact.CategoryIds));

    ctlID_->setText(contact.Key != 0 ? QString::number(contact.Key) : QString());
    ctlFileAs_->setEditText(contact.FileAs);
    // The stored FileAs stands for the loaded names until one of them is changed.
    builtFirst_ = ctlFirstName_->text();
    // Both names are taken from the boxes and not from the contact, because NamesChangedSinceBuilt
    // compares with the box texts. If a box had altered a value on loading, the names would seem
    // changed at once.
    builtLast_ = ctlLastName_->text();
    ClearChangeMarks();
}

// ---- Reading back ----

ContactEditorResult frmEditAddress::Result() const
{
    ContactEditorResult result;
    // Qualified with this because the local variable hides the dialog's own result function.
    result.Accepted = this->result() == QDialog::Accepted;
    result.RecordStored = recordStored_;
    result.BirthdayChanged = HasChangeMark(ctlBirthday_);
    result.AnniversaryChanged = HasChangeMark(ctlAnniversary_);
    // The "ctl" prefix separates the contact's data from controls that merely follow it, such as
    // the category combo and the calendar check boxes. A click on a gender leaves no mark and
    // shows up in RecordStored instead.
    for (const QObject* control : findChildren<QObject*>()) {
        if (control->objectName().startsWith(QLatin1String("ctl")) && HasChangeMark(control)) {
            result.Changed = true;
            break;
        }
    }

    Contact& contact = result.Edited;
    bool keyOk = false;
    const int key = ctlID_->text().toInt(&keyOk);
    // Starts from the loaded contact, so fields without a control keep their values. Without a key
    // the contact starts empty, whatever the input held.
    if (keyOk && input_.Existing)
        contact = *input_.Existing;
    contact.Key = keyOk ? key : 0;
    ContactValues& values = contact.Values;
    for (const auto& [field, box] : fieldBoxes_) {
        // The map may also hold boxes of fields outside this range. Those are either set by name
        // below or left as they were loaded.
        if (field < ContactField::Priority || field > ContactField::LastUserField)
            continue;
        const QString text = box->text();
        // Dates go back from text to values; a text that is no date becomes an empty value.
        // cmdOK_Click refuses such a text before it accepts the form.
        if (field == ContactField::Birthday || field == ContactField::Anniversary) {
            const auto date = ContactDateFromText(text);
            values[static_cast<std::size_t>(field)] = date ? QVariant(*date) : QVariant();
        } else {
            values[static_cast<std::size_t>(field)] = TextValue(text);
        }
    }
    // An owner must fit 0 to 255. An empty box or a number such as 300 falls back to the logged-in
    // user.
    const auto owner = ValueToNumber(ctlOwner_->text());
    values[ContactField::Owner] = owner && *owner >= 0 && *owner <= 255
                                      ? static_cast<int>(*owner)
                                      : static_cast<int>(Session().CurrentUser.Number);
    values[ContactField::Private] = ctlPrivate_->isChecked();
    // With neither option on, the gender is not written, so the loaded contact's value stays.
    if (ctlGender_[0]->isChecked())
        values[ContactField::Gender] = QStringLiteral("2");
    else if (ctlGender_[1]->isChecked())
        values[ContactField::Gender] = QStringLiteral("1");
    values[ContactField::Notes] = TextValue(ctlNotes_->toPlainText());

    // The display slot must show a value when any slot has one.
    int display = std::max(0, ctlComDisplay_->currentIndex());
    if (ctlCom_[static_cast<std::size_t>(display)]->text().isEmpty()) {
        display = 0;
        for (int i = 0; i < ComSlotCount; ++i) {
            if (!ctlCom_[static_cast<std::size_t>(i)]->text().isEmpty()) {
                display = i;
                break;
            }
        }
    }
    // Read from ComValues_ and not from the slot boxes, since there a field that no slot shows
    // would lose its value.
    for (int k = 0; k < ComFieldCount; ++k)
        values[static_cast<std::size_t>(ContactField::ComStart + k)] =
            TextValue(ComValues_[static_cast<std::size_t>(k)]);
    // The order is kept as label indexes; a label without a selection counts as index 0.
    ComOrder order{};
    for (int i = 0; i < ComSlotCount; ++i)
        order[static_cast<std::size_t>(i)] =
            std::max(0, ctlComLabel_[static_cast<std::size_t>(i)]->currentIndex());
    values[ContactField::ComSort] = JoinComSort(order);
    values[ContactField::ComDisplay] = display;

    contact.FileAs = ctlFileAs_->currentText();
    contact.CategoryIds = ctlCategories_->text();
    return result;
}

// ---- Handlers ----

bool frmEditAddress::AnyChangeMark() const
{
    // Uses the same "ctl" rule as Result, so that closing and reading back agree on what a change
    // is.
    for (const QObject* control : findChildren<QObject*>()) {
        if (control->objectName().startsWith(QLatin1String("ctl")) && HasChangeMark(control))
            return true;
    }
    return false;
}

// Raises recordStored_ when a mark is found but does not lower it: a flag already set by a key or
// a gender click stays.
bool frmEditAddress::CheckControlsChanged()
{
    if (!AnyChangeMark())
        return false;
    recordStored_ = true;
    return true;
}

void frmEditAddress::cmdEsc_Click()
{
    CheckControlsChanged();
    reject();
}

bool frmEditAddress::ValuesChanged() const
{
    // A gender click sets the flag and leaves no mark, while a value put in by code, such as one
    // from the date picker, leaves a mark without a key press. Both are therefore tested besides
    // the base class's own check.
    return recordStored_ || AnyChangeMark() || EditorFrame::ValuesChanged();
}

void frmEditAddress::RemoveFileAsItem(int itemData)
{
    // Runs from the end, because removing an entry shifts those behind it and a forward loop would
    // skip one.
    for (int i = ctlFileAs_->count() - 1; i >= 0; --i) {
        if (ctlFileAs_->itemData(i, ItemDataRole).toInt() == itemData)
            ctlFileAs_->removeItem(i);
    }
}

bool frmEditAddress::NamesChangedSinceBuilt() const
{
    // Compares with the names of the last rebuild or load, so a name changed and then typed back
    // counts as unchanged and a FileAs text edited by hand is kept.
    return ctlFirstName_->text() != builtFirst_ || ctlLastName_->text() != builtLast_;
}

void frmEditAddress::BuildFileAsChoices()
{
    const QString first = ctlFirstName_->text();
    const QString last = ctlLastName_->text();
    const QString company = ctlCompanyName_->text();
    const QString city = ctlHomeAddressCity_->text();
    // Remembered before anything can return early. Otherwise names that yield no form would count
    // as changed again at the next check.
    builtFirst_ = first;
    builtLast_ = last;

    // Keeps the user's kind of form across a change of name: if the current text is one of the
    // entries, the new entry with the same item data is chosen. A text typed by hand or loaded
    // from the contact matches no entry and gives way to the first form.
    int preferred = FirstFileAsForm;
    const QString current = ctlFileAs_->currentText();
    if (!current.isEmpty()) {
        for (int i = 0; i < ctlFileAs_->count(); ++i) {
            if (ctlFileAs_->itemText(i) == current) {
                preferred = ctlFileAs_->itemData(i, ItemDataRole).toInt();
                break;
            }
        }
    }
    // The old forms contain the old names, so they are removed before the new ones are added. The
    // edit text is cleared separately, as it may be no entry at all.
    for (int form = FirstFileAsForm; form <= LastFileAsForm; ++form)
        RemoveFileAsItem(form);
    ctlFileAs_->setEditText(QString());

    const std::vector<FileAsChoice> forms = FileAsChoices(first, last, company, city);
    // Leaves the list and the text empty, which cmdOK_Click recognises as a missing name.
    if (forms.empty())
        return;
    preferred = AdjustFileAsForm(preferred, last, company);
    // Stays empty when the preferred form is not among those offered. cmdOK_Click then calls this
    // function again; with no current text left, that call starts from the first form.
    QString chosen;
    for (const FileAsChoice& form : forms) {
        ctlFileAs_->addItem(form.Text, form.ItemData);
        if (form.ItemData == preferred)
            chosen = form.Text;
    }
    // Adding entries must not pick one: the text is the chosen form or nothing.
    ctlFileAs_->setCurrentIndex(-1);
    ctlFileAs_->setEditText(chosen);
}

void frmEditAddress::ShowAddressBlock(int kind)
{
    // Any other number is ignored, and the block shown stays.
    if (kind < 0 || kind > 2)
        return;
    SetOption(ctlAddress_[static_cast<std::size_t>(kind)], true);
    for (int block = 0; block < 3; ++block) {
        for (QLineEdit* box : addressBoxes_[static_cast<std::size_t>(block)]) {
            box->setVisible(block == kind);
            // Hidden boxes also lose their focus policy, so that neither Tab nor a click can reach
            // a box of another block. Their texts stay and are still read by Result.
            box->setFocusPolicy(block == kind ? Qt::StrongFocus : Qt::NoFocus);
        }
    }
}

void frmEditAddress::ctlCom_Change(int slot)
{
    // Texts set by code come from ComValues_ already and are not copied back.
    if (DialogState().ProgrammaticChange)
        return;
    // The text belongs to the field the label names and not to the slot. A label without data
    // reads as 0, which the range check below has to keep from becoming an index outside the
    // array.
    const int field = ctlComLabel_[static_cast<std::size_t>(slot)]->currentData().toInt();
    const int offset = field - ContactField::ComStart;
    if (offset >= 0 && offset < ComFieldCount)
        ComValues_[static_cast<std::size_t>(offset)] =
            ctlCom_[static_cast<std::size_t>(slot)]->text();
}

void frmEditAddress::ctlComLabel_Click(int slot)
{
    // Shows another field in the same slot. If slot 0 goes from offset 1 to offset 4, the box
    // takes ComValues_[4], while the text typed before is already in ComValues_[1] through
    // ctlCom_Change and comes back when that label is chosen again.
    QComboBox* label = ctlComLabel_[static_cast<std::size_t>(slot)];
    // During the first load the display list is still empty when the labels are set; SetComLabels
    // fills it afterwards.
    if (slot < ctlComDisplay_->count()) {
        ctlComDisplay_->setItemText(slot, label->currentText());
        ctlComDisplay_->setItemData(slot, label->currentData(), ItemDataRole);
    }
    const int offset = label->currentData().toInt() - ContactField::ComStart;
    if (offset < 0 || offset >= ComFieldCount)
        return;
    ProgrammaticChangeGuard quiet;
    ctlCom_[static_cast<std::size_t>(slot)]->setText(ComValues_[static_cast<std::size_t>(offset)]);
}

void frmEditAddress::cboCategory_Click(int index)
{
    // Because of the first test, a call made while a ProgrammaticChangeGuard is held does nothing;
    // cmdEditCat_Click has to end its guard before it calls here.
    if (DialogState().ProgrammaticChange || index < 0 || index >= cboCategory_->count())
        return;
    // Toggles the chosen category. The ids are a list separated by blanks and the names one line
    // each; both are worked out here and written together at the end, so that they stay in step.
    QString ids = ctlCategories_->text();
    QString names = txtCategories_->toPlainText();
    const int chosen = cboCategory_->itemData(index, ItemDataRole).toInt();
    const QString id = QString::number(chosen);
    const QString entry = cboCategory_->itemText(index);
    const QString name = entry.trimmed();

    // "0" stands for unfiled and does not combine with other ids: choosing unfiled replaces the
    // whole list, and the first real category replaces the "0".
    if (chosen == CategoryUnfiledId) {
        ids = QStringLiteral("0");
        names = entry;
    } else if (ids == QLatin1String("0")) {
        ids = id;
        // Splitting at the blanks compares whole ids, so 1 is not taken as present in "12 7".
        names = entry;
    } else if (!ids.split(QLatin1Char(' ')).contains(id)) {
        ids = ids.isEmpty() ? id : ids + QLatin1Char(' ') + id;
        names = names.isEmpty() ? name : names + QLatin1Char('\n') + name;
    } else {
        QString lines = QLatin1Char('\n') + names + QLatin1Char('\n');
        lines.replace(QLatin1Char('\n') + name + QLatin1Char('\n'), QStringLiteral("\n"));
        QStringList kept = lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names = kept.join(QLatin1Char('\n')).trimmed();
        // The blanks at both ends let an id match at the start, in the middle or at the end, and
        // only as a whole. Taking 7 out of "3 7 12" turns " 3 7 12 " into " 3 12 " and then "3
        // 12"; taking 1 out of "12" would find nothing.
        QString blanks = QLatin1Char(' ') + ids + QLatin1Char(' ');
        blanks.replace(QLatin1Char(' ') + id + QLatin1Char(' '), QStringLiteral(" "));
        while (blanks.contains(QLatin1String("  ")))
            blanks.replace(QLatin1String("  "), QLatin1String(" "));
        ids = blanks.trimmed();
        ProgrammaticChangeGuard quiet;
        // Removing the last category makes the contact unfiled: "7" without 7 is empty and becomes
        // "0", and the combo shows the unfiled entry.
        if (ids.isEmpty()) {
            ids = QStringLiteral("0");
            cboCategory_->setCurrentIndex(ListIndexFromItemData(cboCategory_, CategoryUnfiledId));
            names = cboCategory_->currentText();
        } else {
            // No entry is selected then, so the combo does not go on showing the category just
            // removed.
            cboCategory_->setCurrentIndex(-1);
        }
    }
    ctlCategories_->setText(ids);
    txtCategories_->setPlainText(names);
}

void frmEditAddress::cmdEditCat_Click()
{
    // Tells the category editor which section's categories to edit, so it has to be set before the
    // editor is created.
    DialogState().CategorySection = ContactSectionCode;
    {
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    // The editor's answers lie in the shared DialogState. They are copied at once, before the
    // message box and the other calls below.
    const bool cancelled = DialogState().DialogCancelled;
    const bool deleted = DialogState().DialogFlag1;
    const int created = DialogState().NewCategoryId;
    FillCategoryCombo();
    if (!cancelled && deleted) {
        // Ids of deleted categories would leave the contact listed under no category shown.
        QStringList kept;
        // With 7 deleted, "3 7 12" becomes "3 12"; if none of the ids is left, the contact becomes
        // unfiled with "0". The test goes by the refilled combo, so FillCategoryCombo has to run
        // before it.
        for (const int id : CategoryIdList(ctlCategories_->text())) {
            if (id == CategoryUnfiledId || IndexOfId(cboCategory_, id) >= 0)
                kept << QString::number(id);
        }
        const QString ids = kept.isEmpty() ? QStringLiteral("0") : kept.join(QLatin1Char(' '));
        // An unaffected contact is not written to, so a deletion elsewhere does not mark it as
        // changed.
        if (ids != ctlCategories_->text()) {
            ctlCategories_->setText(ids);
            txtCategories_->setPlainText(CategoryNames(ids));
        }
    }
    // A category created in the editor is added to the contact when the user says so; closing
    // the editor without creating one leaves the contact's categories as they are.
    int index = cancelled || created <= 0 ? -1 : IndexOfId(cboCategory_, created);
    // Anything but Yes drops the index, and the combo falls back to the contact's first category
    // below.
    if (index >= 0 &&
        Shell().ShowMessageWithDefault(
            QStringLiteral("Add the new category \"%1\" to this contact?")
                .arg(cboCategory_->itemText(index).trimmed()),
            MessageButtons::YesNo, MessageIcon::Question, MessageAnswer::Yes) != MessageAnswer::Yes)
        index = -1;
    {
        ProgrammaticChangeGuard quiet;
        cboCategory_->setCurrentIndex(
            index >= 0
                ? index
                : ListIndexFromItemData(cboCategory_, FirstCategoryOf(ctlCategories_->text())));
    }
    // Stands outside the guarded block on purpose: cboCategory_Click returns at once while a
    // programmatic change is under way, and the category would not be added.
    if (index >= 0)
        cboCategory_Click(index);
    // Called even after a cancelled edit; the callback is optional.
    if (input_.CategoriesEdited)
        input_.CategoriesEdited();
    Form_Activate();
}

void frmEditAddress::cmdBirthday_Click()
{
    // A date the picker puts into the box leaves a change mark like typed text, and
    // BirthdayChanged in Result reads that mark.
    ShowPopUpCalendar(ctlBirthday_, input_.PickerToday);
    Form_Activate();
}

void frmEditAddress::cmdAnniversary_Click()
{
    ShowPopUpCalendar(ctlAnniversary_, input_.PickerToday);
    Form_Activate();
}

bool frmEditAddress::ValidateDateBox(QLineEdit* box, bool leaving)
{
    // A blank box is valid and means no date. Any other text must read as a date by
    // ContactDateFromText, the same function that Result uses for the stored value.
    if (box->text().trimmed().isEmpty() || ContactDateFromText(box->text())) {
        HideInputNote(box);
        return true;
    }
    // The text stays as typed: leaving the box only shows the note, OK says it and goes back.
    const QDate today = input_.PickerToday ? input_.PickerToday() : QDate();
    const QString note = RefusedTextNote(box->text(), QStringLiteral("a date"),
                                         DateFormHint(today, ContactDateFormat()));
    // Leaving the box does not hold the focus, so the user can go on and correct the date later;
    // cmdOK_Click calls with false and gets the message and the focus instead.
    if (leaving) {
        ShowInputNote(box, note);
        return false;
    }
    if (UiHooks().ShowMessage)
        UiHooks().ShowMessage(GetMessageText(InvalidDateMessage) + QStringLiteral("\n\n") + note);
    box->setFocus();
    return false;
}

void frmEditAddress::cmdOK_Click()
{
    // A click on OK leaves the name box typed into, which rebuilds the forms; Enter and
    // Ctrl+Enter leave nothing, so OK rebuilds them itself for names changed since.
    if (ctlFileAs_->currentText().isEmpty() || NamesChangedSinceBuilt())
        BuildFileAsChoices();
    // A preferred form the names no longer offer leaves no text: the first form then.
    if (ctlFileAs_->currentText().isEmpty())
        BuildFileAsChoices();
    // Empty after two attempts means that the names offer no form at all, so the form stays open.
    if (ctlFileAs_->currentText().isEmpty()) {
        ShowOkMessage(GetMessageText(kNoNameMessage));
        return;
    }
    // A date box left with a text that is no date would otherwise be stored as the base date
    // when OK comes by Ctrl+Enter, without the box losing the focus first.
    validating_ = true;
    // The second box is not checked when the first fails, so there is one message at a time and
    // the focus stays in the first wrong box.
    const bool datesValid =
        ValidateDateBox(ctlBirthday_, false) && ValidateDateBox(ctlAnniversary_, false);
    // While the flag was set, the focus changes caused by the message and by setFocus did not
    // start another check in eventFilter.
    validating_ = false;
    if (!datesValid)
        return;
    // Turns the marks into recordStored_ before the form closes, as Closing passes the flag on.
    CheckControlsChanged();
    Accept();
}

void frmEditAddress::AddStoredTexts(StorableTextCheck& check)
{
    // The values of the slots not shown.
    for (QString& value : ComValues_)
        check.Text(&value);
}

// Covers contact texts that are held in members and not in controls. A new member of that kind has
// to be added here, or its text stays in place while the editor is covered.
void frmEditAddress::TakeHeldTexts(TextSeal& seal)
{
    // The contact as it was loaded: the values no box shows are stored from it.
    if (input_.Existing) {
        for (QVariant& value : input_.Existing->Values)
            seal.Take(value);
        seal.Take(input_.Existing->FileAs);
    }
    for (QString& value : ComValues_)
        seal.Take(value);
    seal.Take(builtFirst_);
    seal.Take(builtLast_);
}

QString frmEditAddress::DiscardedText() const
{
    return ctlFileAs_->currentText();
}

QString frmEditAddress::CoveredText() const
{
    return QStringLiteral("a changed contact");
}

// A cancelled form reports nothing stored, even if cmdEsc_Click has just raised the flag for
// changed controls. Result reads the same flag afterwards and agrees with DialogState.
void frmEditAddress::Closing(bool accepted)
{
    if (!accepted)
        recordStored_ = false;
    DialogState().RecordStored = recordStored_;
}

// Observes keys without consuming them: it returns false on each path, so the key goes on to its
// control.
bool frmEditAddress::HandleKey(QObject* watched, QKeyEvent* key)
{
    // Keys of a drop-down's open list or of a nested dialog are theirs.
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() != this)
        return false;
    // Ctrl+Enter would press OK without leaving the box, so the forms are rebuilt as soon as Ctrl
    // goes down. This is skipped if the FileAs text already contains the last name, or if the
    // whole name is selected: with "Miller" fully selected 6 is not greater than 6, and the FileAs
    // text stays as it is.
    if (key->key() == Qt::Key_Control && watched == ctlLastName_) {
        const QString last = ctlLastName_->text();
        if (NamesChangedSinceBuilt() && !ctlFileAs_->currentText().contains(last) &&
            last.size() > ctlLastName_->selectedText().size())
            BuildFileAsChoices();
        return false;
    }
    const QString text = key->text();
    // Counts typed characters but not shortcuts. Backspace has no printable text and is not
    // counted here; the text it changes leaves a mark instead.
    if (!text.isEmpty() && text.front().isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        recordStored_ = true;
    return false;
}

void frmEditAddress::keyPressEvent(QKeyEvent* event)
{
    // A key that no child accepts arrives here after the filter has seen it. The second look is
    // harmless, since it can do no more than set the same flag again.
    if (HandleKey(this, event))
        return;
    EditorFrame::keyPressEvent(event);
}

bool frmEditAddress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (HandleKey(watched, static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or an open list takes the focus for a while; that is no leaving.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || validating_)
            break;
        // Rebuilds when a name box is left, provided it was edited and the names differ from those
        // last used. Passing through the boxes with Tab therefore leaves a FileAs text typed by
        // hand alone.
        if ((watched == ctlFirstName_ || watched == ctlLastName_) && HasChangeMark(watched) &&
            NamesChangedSinceBuilt()) {
            BuildFileAsChoices();
        } else if (watched == ctlBirthday_ || watched == ctlAnniversary_) {
            // Keeps a focus change during the check from starting the check again.
            validating_ = true;
            ValidateDateBox(static_cast<QLineEdit*>(watched), true);
            validating_ = false;
        }
        break;
    }
    case QEvent::Resize: {
        // The value boxes of the slots take the width the frame gives the column.
        auto* slotArea = qobject_cast<QWidget*>(watched);
        if (slotArea && slotArea->objectName() == QLatin1String("picComSlots")) {
            // The width runs from the box's left edge to the edge of the area, but not below 60:
            // an area of 300 pixels with boxes at 94 gives 206, one of 120 gives 60.
            for (QLineEdit* value : ctlCom_)
                value->setFixedWidth(std::max(60, slotArea->width() - value->x()));
        }
        break;
    }
    default:
        break;
    }
    // Focus and resize events are passed on as well, since the form merely reacts to them and the
    // controls still need them.
    return EditorFrame::eventFilter(watched, event);
}

} // namespace kv
