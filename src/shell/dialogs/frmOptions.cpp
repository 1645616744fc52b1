/*
 * Shows the user's settings on four tabbed pages and writes them back at OK. The constructor
 * builds the pages and Form_Load fills them from Session(); until OK, changes live in the controls
 * alone, the times and idle minutes as label text. cmdOK_Click copies them into UserSettings and
 * UserOptions and saves in up to three stages, each judged by Stored. The security page and the
 * options that reveal private entries ask for the passphrase, which is needed once per dialog.
 * DialogState().ProgrammaticChange tells the handlers that code, not the user, made a change.
 */
#include "shell/dialogs/frmOptions.h"

#include "platform/ByteString.h"
#include "platform/DaoErrors.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/TextLimit.h"
#include "shell/controls/UpDown.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/SystemServices.h"
#include "shell/services/UiHooks.h"
#include "storage/Encodings.h"
#include "storage/OpenFileDamage.h"
#include "storage/PassphraseChange.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"
#include "storage/Wipe.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTabBar>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

namespace kv {
namespace {

// Tabs are found by these keys in their tab data, not by caption: the constructor adds them with
// empty captions.
const QString kStartupTab = QStringLiteral("kStartup");
const QString kSecurityTab = QStringLiteral("kSecurity");
constexpr int kIdleMinutesMaximum = 15;
constexpr int kLastMinute = 1425; // 23:45, the latest time the steps reach
const QString kTimeFormat = QStringLiteral("hh:mm");

// The fixed start-section list: caption and the section code stored.
struct StartEntry {
    const char* caption;
    int section;
};
// The section code travels as the list item's data and is what OK stores, so the order here can
// change without altering stored settings.
constexpr StartEntry kStartEntries[] = {
    {"Calendar", 12}, {"Addressbook", 11},    {"Diary", 13},  {"ToDo List", 15},
    {"Memo Pad", 14}, {"Sensitive Data", 16}, {"Budget", 17},
};

// Each length in minutes is also its button's id, so the checked id is stored as it stands. 90 and
// 120 do not divide 60 and get hidden buttons, which still let a stored 90 be selected and saved
// again.
constexpr int kAppDurations[] = {15, 20, 30, 60, 90, 120};

// Builds names such as "PinApp_3" for element 3 of PinApp.
QString ArrayName(const char* name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

// Pads both parts to two digits, so 75 gives "01:15". This must stay in step with kTimeFormat,
// because CaptionTime reads the same text back when a time is stepped or saved.
QString TimeCaption(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A stored time of day in whole minutes; a hair under a minute counts as the minute.
int StoredMinutes(const QTime& time)
{
    if (!time.isValid())
        return 0;
    // The added 0.00001 of a day is 864 ms. 07:59:59.5 is 0.3333275 of a day, which becomes
    // 480.006 minutes and so 08:00, while 07:59:59.0 gives 479.998 and stays 07:59.
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // The cap catches the end of the day: 23:59:59.5 rounds to 1440, whose caption "24:00" is no
    // valid time and would be read back as midnight.
    return std::min(static_cast<int>(std::floor((fraction + 0.00001) * 1440)), 1439);
}

// Text that is no time reads as midnight, so callers get a valid time in every case.
QTime CaptionTime(const QString& caption)
{
    const QTime time = QTime::fromString(caption, kTimeFormat);
    return time.isValid() ? time : QTime(0, 0);
}

// The remainder turns a full day, 1440, into 0.
int CaptionMinutes(const QString& caption)
{
    return TimeToMinutes(CaptionTime(caption)) % 1440;
}

QGroupBox* Frame(QWidget* parent, const char* name)
{
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

QLabel* Label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QCheckBox* CheckBox(QWidget* parent, const QString& name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

QPushButton* Button(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // No button is the default: Enter presses nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The index is both the name's suffix and the button's id in the group, so checkedId() gives the
// value to store without a lookup table.
QRadioButton* Option(QButtonGroup* group, QWidget* parent, const char* name, int index)
{
    auto* option = new QRadioButton(parent);
    option->setObjectName(ArrayName(name, index));
    group->addButton(option, index);
    return option;
}

// Selects the option of that index; none when the array has no such element.
void SelectOption(QButtonGroup* group, int index)
{
    // With no such button nothing is checked and checkedId() stays -1. For the groups that
    // cmdOK_Click tests for this, the stored value is then kept: a duration of 45 has no button
    // and survives OK as 45.
    if (QAbstractButton* option = group->button(index))
        option->setChecked(true);
}

} // namespace

frmOptions::frmOptions(QWidget* parent) : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmOptions"));

    tbsOptions_ = new QTabBar(this);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions_->setExpanding(false);
    const QString keys[] = {kStartupTab, QStringLiteral("kCalendar"), kSecurityTab,
                            QStringLiteral("kAddress")};
    auto* pageArea = new QWidget(this);
    pages_ = new QStackedLayout(pageArea);
    std::array<QWidget*, 4> pages{};
    for (int i = 0; i < 4; ++i) {
        tbsOptions_->addTab(QString());
        tbsOptions_->setTabData(i, keys[i]);
        pages[i] = new QWidget(pageArea);
        pages[i]->setObjectName(ArrayName("picOptions", i));
        pages_->addWidget(pages[i]);
    }
    BuildStartupPage(pages[0]);
    BuildCalendarPage(pages[1]);
    BuildSecurityPage(pages[2]);
    BuildContactsPage(pages[3]);

    auto* cmdOK = Button(this, "cmdOK");
    auto* cmdCancel = Button(this, "cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions_);
    layout->addWidget(pageArea);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Connected after the tabs are added, because adding the first tab already makes it current
    // and emits currentChanged, at a time when the pages behind it are not built.
    connect(tbsOptions_, &QTabBar::currentChanged, this, [this] { tbsOptions_Click(); });

    // The working day, the calendar's first hour and the idle minutes are shown in labels.
    for (QLabel* value : {WorkdayStart_, WorkdayEnd_, DisplayFrom_, labIdle_})
        ShowsValue(value);

    // Installed on the application, so the dialog sees Ctrl+Tab before whichever of its controls
    // has the focus.
    qApp->installEventFilter(this);
    Form_Load();
}

frmOptions::~frmOptions()
{
    // Taken off first, so no event is sent to eventFilter while the rest of the dialog is being
    // destroyed.
    qApp->removeEventFilter(this);
}

void frmOptions::BuildStartupPage(QWidget* page)
{
    auto* startup = Frame(page, "StartupFrame");
    StartScreen_ = new QButtonGroup(this);
    auto* startGrid = new QGridLayout(startup);
    startGrid->addWidget(Option(StartScreen_, startup, "StartScreen", 0), 0, 0);
    startGrid->addWidget(Option(StartScreen_, startup, "StartScreen", 1), 1, 0);
    // A stored "open the section used last" keeps this option, which the dialog never shows.
    auto* lastUsed = new QRadioButton(startup);
    lastUsed->setObjectName(QStringLiteral("StartScreen2"));
    lastUsed->setVisible(false);
    // Id 2 is what checkedId() returns for it, so OK writes the same 2 back.
    StartScreen_->addButton(lastUsed, 2);
    cboStartApp_ = new QComboBox(startup);
    cboStartApp_->setObjectName(QStringLiteral("cboStartApp"));
    for (const StartEntry& entry : kStartEntries)
        cboStartApp_->addItem(QLatin1String(entry.caption), entry.section);
    startGrid->addWidget(cboStartApp_, 1, 1);
    // A switch emits idToggled twice, for the button that goes off and the one that goes on;
    // acting on the latter alone handles it once.
    connect(StartScreen_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            StartScreen_Click(id);
    });

    auto* catListing = Frame(page, "CatListingFrame");
    CatShow_ = new QButtonGroup(this);
    auto* catLayout = new QVBoxLayout(catListing);
    catLayout->addWidget(Option(CatShow_, catListing, "CatShow", 0));
    catLayout->addWidget(Option(CatShow_, catListing, "CatShow", 1));

    auto* diary = Frame(page, "DiaryFrame");
    DiaryShow_ = new QButtonGroup(this);
    auto* diaryLayout = new QVBoxLayout(diary);
    diaryLayout->addWidget(Option(DiaryShow_, diary, "DiaryShow", 0));
    diaryLayout->addWidget(Option(DiaryShow_, diary, "DiaryShow", 1));

    auto* todo = Frame(page, "TodoFrame");
    TodoShowCompleted_ = CheckBox(todo, QStringLiteral("TodoShowCompleted"));
    (new QVBoxLayout(todo))->addWidget(TodoShowCompleted_);

    auto* layout = new QGridLayout(page);
    layout->addWidget(startup, 0, 0, 1, 2);
    layout->addWidget(catListing, 1, 0);
    layout->addWidget(diary, 1, 1);
    layout->addWidget(todo, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);
}

void frmOptions::BuildCalendarPage(QWidget* page)
{
    auto* hidePrivate = Frame(page, "CalendarDisplayPrivateFrame");
    CalendarDisplayPrivate_ = new QButtonGroup(this);
    auto* hideLayout = new QVBoxLayout(hidePrivate);
    hideLayout->addWidget(
        Option(CalendarDisplayPrivate_, hidePrivate, "CalendarDisplayPrivate", 0));
    hideLayout->addWidget(
        Option(CalendarDisplayPrivate_, hidePrivate, "CalendarDisplayPrivate", 1));
    connect(CalendarDisplayPrivate_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            CalendarDisplayPrivate_Click(id);
    });

    auto* labFirstDayOfWeek = Label(page, "labFirstDayOfWeek");
    cboFirstDayOfWeek_ = new QComboBox(page);
    cboFirstDayOfWeek_->setObjectName(QStringLiteral("cboFirstDayOfWeek"));

    auto* view = Frame(page, "CalendarViewFrame");
    CalView_ = new QButtonGroup(this);
    auto* viewLayout = new QVBoxLayout(view);
    for (int i = 0; i < 4; ++i)
        viewLayout->addWidget(Option(CalView_, view, "CalView", i));

    // The index carries two facts: index % 3 is the time changed (start, end, first hour shown)
    // and 0 to 2 step by an hour, 3 to 5 by a quarter. So 4 moves the end of the working day by 15
    // minutes. They are made on the page, and the layouts below move each into its frame.
    for (int i = 0; i < 6; ++i) {
        udHN_[i] = new UpDown(page);
        udHN_[i]->setObjectName(ArrayName("udHN", i));
        udHN_[i]->UpClick = [this, i] { udHN_UpClick(i); };
        udHN_[i]->DownClick = [this, i] { udHN_DownClick(i); };
    }
    auto* workday = Frame(page, "WorkdayFrame");
    WorkdayStart_ = Label(workday, "WorkdayStart");
    WorkdayEnd_ = Label(workday, "WorkdayEnd");
    auto* workdayGrid = new QGridLayout(workday);
    workdayGrid->addWidget(Label(workday, "Label2"), 0, 0);
    workdayGrid->addWidget(WorkdayStart_, 0, 1);
    workdayGrid->addWidget(udHN_[0], 0, 2);
    workdayGrid->addWidget(udHN_[3], 0, 3);
    workdayGrid->addWidget(Label(workday, "Label3"), 1, 0);
    workdayGrid->addWidget(WorkdayEnd_, 1, 1);
    workdayGrid->addWidget(udHN_[1], 1, 2);
    workdayGrid->addWidget(udHN_[4], 1, 3);
    // Both pairs of arrows stand against the time they change; the frame's spare width goes
    // after them.
    workdayGrid->setColumnStretch(4, 1);

    auto* duration = Frame(page, "AppDurationFrame");
    AppDuration_ = new QButtonGroup(this);
    auto* durationLayout = new QVBoxLayout(duration);
    for (const int minutes : kAppDurations) {
        QRadioButton* option = Option(AppDuration_, duration, "AppDuration", minutes);
        // Only divisors of an hour can be chosen.
        option->setVisible(60 % minutes == 0);
        durationLayout->addWidget(option);
    }

    auto* displayFrom = Frame(page, "DisplayFromFrame");
    DisplayFrom_ = Label(displayFrom, "DisplayFrom");
    auto* displayLayout = new QHBoxLayout(displayFrom);
    displayLayout->addWidget(DisplayFrom_);
    displayLayout->addWidget(udHN_[2]);
    displayLayout->addWidget(udHN_[5]);
    displayLayout->addStretch();

    auto* firstDay = new QHBoxLayout;
    firstDay->addWidget(labFirstDayOfWeek);
    firstDay->addWidget(cboFirstDayOfWeek_);
    auto* layout = new QGridLayout(page);
    layout->addWidget(hidePrivate, 0, 0);
    layout->addLayout(firstDay, 1, 0);
    layout->addWidget(view, 2, 0);
    layout->addWidget(workday, 0, 1);
    layout->addWidget(duration, 1, 1, 2, 1);
    layout->addWidget(displayFrom, 3, 1);
    layout->setRowStretch(4, 1);
}

void frmOptions::BuildSecurityPage(QWidget* page)
{
    cmdPIN_ = Button(page, "cmdPIN");
    cmdPIN_->setToolTip(
        QStringLiteral("secondary security code (may limit access to certain sections)"));
    connect(cmdPIN_, &QPushButton::clicked, this, [this] { cmdPIN_Click(); });

    PinFrame_ = Frame(page, "PinFrame");
    PIN_ = new QLineEdit(PinFrame_);
    PIN_->setObjectName(QStringLiteral("PIN"));
    auto* pinGrid = new QGridLayout(PinFrame_);
    pinGrid->addWidget(PIN_, 0, 0, 1, 3);
    pinGrid->addWidget(Label(PinFrame_, "Label8"), 1, 0, 1, 3);
    // Box i stands for bit i of PinApp. The boxes fill three rows of three from row 2 on, so box 5
    // lands in row 3, column 2.
    for (int i = 0; i < 9; ++i) {
        PinApp_[i] = CheckBox(PinFrame_, ArrayName("PinApp", i));
        // The budget boxes are never shown; their bits pass through unchanged.
        PinApp_[i]->setVisible(i < 6);
        pinGrid->addWidget(PinApp_[i], 2 + i / 3, i % 3);
    }
    PINeveryaccess_ = new QButtonGroup(this);
    pinGrid->addWidget(Label(PinFrame_, "Label4"), 5, 0);
    pinGrid->addWidget(Option(PINeveryaccess_, PinFrame_, "PINeveryaccess", 0), 5, 1);
    pinGrid->addWidget(Option(PINeveryaccess_, PinFrame_, "PINeveryaccess", 1), 5, 2);
    pinGrid->addWidget(Label(PinFrame_, "Label9"), 6, 0, 1, 2);
    auto* cmdPINhide = Button(PinFrame_, "cmdPINhide");
    pinGrid->addWidget(cmdPINhide, 6, 2);
    connect(cmdPINhide, &QPushButton::clicked, this, [this] { cmdPINhide_Click(); });

    auto* cmdPWchange = Button(page, "cmdPWchange");
    connect(cmdPWchange, &QPushButton::clicked, this, [this] { cmdPWchange_Click(); });

    chkShowPrivate_ = CheckBox(page, QStringLiteral("chkShowPrivate"));
    connect(chkShowPrivate_, &QCheckBox::toggled, this, [this] { chkShowPrivate_Click(); });

    auto* shutdown = Frame(page, "ShutdownFrame");
    optIdle_ = new QButtonGroup(this);
    labIdle_ = Label(shutdown, "labIdle");
    UpDownIdle_ = new UpDown(shutdown);
    UpDownIdle_->setObjectName(QStringLiteral("UpDownIdle"));
    UpDownIdle_->SetRange(0, kIdleMinutesMaximum);
    UpDownIdle_->SetIncrement(1);
    // The label matters beyond display: OK reads the minutes from its text, not from the arrows.
    UpDownIdle_->SetBuddy(labIdle_);
    cmdChangeIdle_ = Button(shutdown, "cmdChangeIdle");
    connect(cmdChangeIdle_, &QPushButton::clicked, this, [this] { cmdChangeIdle_Click(); });
    auto* idleGrid = new QGridLayout(shutdown);
    for (int i = 0; i < 3; ++i)
        idleGrid->addWidget(Option(optIdle_, shutdown, "optIdle", i), i, 0, 1, 4);
    idleGrid->addWidget(Label(shutdown, "Label5"), 3, 0);
    idleGrid->addWidget(labIdle_, 3, 1);
    idleGrid->addWidget(UpDownIdle_, 3, 2);
    idleGrid->addWidget(cmdChangeIdle_, 3, 3);
    idleGrid->addWidget(Label(shutdown, "Label10"), 4, 0, 1, 4);

    auto* layout = new QGridLayout(page);
    layout->addWidget(cmdPIN_, 0, 0);
    layout->addWidget(cmdPWchange, 0, 1);
    layout->addWidget(PinFrame_, 1, 0, 1, 2);
    layout->addWidget(chkShowPrivate_, 2, 0, 1, 2);
    layout->addWidget(shutdown, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);
}

void frmOptions::BuildContactsPage(QWidget* page)
{
    chkBirthday2Calendar_ = CheckBox(page, QStringLiteral("chkBirthday2Calendar"));
    chkAnniversary2Calendar_ = CheckBox(page, QStringLiteral("chkAnniversary2Calendar"));
    auto* dates = new QHBoxLayout;
    dates->addWidget(Label(page, "labDate2Calendar"));
    dates->addWidget(chkBirthday2Calendar_);
    dates->addWidget(chkAnniversary2Calendar_);
    dates->addStretch();

    auto* userDefined = Frame(page, "UserDefinedFrame");
    auto* grid = new QGridLayout(userDefined);
    // Row i belongs to UserFieldLabels[i]. Loading and saving run to UserFieldLabelCount, so that
    // count must not exceed the nine boxes made here.
    for (int i = 0; i < 9; ++i) {
        auto* label = new QLabel(userDefined);
        label->setObjectName(ArrayName("lblUserDefined", i));
        txtUserDefined_[i] = new QLineEdit(userDefined);
        txtUserDefined_[i]->setObjectName(ArrayName("txtUserDefined", i));
        // A name stored before comes back whole: the box takes what a record's text keeps.
        LimitText(txtUserDefined_[i], MaxTextLength);
        grid->addWidget(label, i, 0);
        grid->addWidget(txtUserDefined_[i], i, 1);
    }

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(dates);
    layout->addWidget(userDefined);
    layout->addStretch();
}

void frmOptions::Form_Load()
{
    StorageSession& s = Session();
    const UserSettingsValues& u = s.UserSettings;
    DialogStateValues& state = DialogState();

    ApplyFormTexts(this);
    ApplyFormFont(this);
    // The size has to settle after texts and font are applied, since the centring below uses
    // width() and height().
    adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }

    PinFrame_->setVisible(false);
    UpDownIdle_->setVisible(false);
    SelectOption(StartScreen_, u.StartScreen);
    cboStartApp_->setCurrentIndex(ListIndexFromItemData(cboStartApp_, int(u.StartSection)));
    SelectOption(CatShow_, u.CatShow);
    SelectOption(DiaryShow_, u.DiaryShow);
    TodoShowCompleted_->setChecked(u.TodoShowCompleted != 0);

    LoadUserFieldNames();
    for (int i = 0; i < UserFieldLabelCount; ++i)
        txtUserDefined_[i]->setText(s.UserFieldLabels[i]);

    chkAnniversary2Calendar_->setChecked(u.Anniversary2Calendar);
    chkBirthday2Calendar_->setChecked(u.Birthday2Calendar);

    SelectOption(AppDuration_, u.AppDuration);
    SelectOption(CalView_, u.CalView);

    WorkdayStart_->setText(TimeCaption(StoredMinutes(u.WorkdayStart)));
    WorkdayEnd_->setText(TimeCaption(StoredMinutes(u.WorkdayEnd)));
    DisplayFrom_->setText(TimeCaption(StoredMinutes(u.DisplayFrom)));

    cboFirstDayOfWeek_->clear();
    for (int day = 1; day <= 7; ++day)
        cboFirstDayOfWeek_->addItem(LocaleDayName(day), day);
    // A week start the list does not hold (0 stands for "the locale's") takes the locale's.
    const int firstDay =
        u.FirstDayOfWeek >= 1 && u.FirstDayOfWeek <= 7 ? u.FirstDayOfWeek : LocaleFirstWeekday();
    // The list holds days 1 to 7 in order, so a day's row is one less. With 0 stored and a locale
    // week starting on day 2, row 1 is chosen.
    cboFirstDayOfWeek_->setCurrentIndex(firstDay - 1);

    // Checking option 1 would ask for the passphrase, so the flag marks this as loading.
    // CalendarDisplayPrivate_Click clears the flag at its first use, which is enough: just one of
    // the two calls checks a button. A stored true is option 0, a stored false option 1.
    state.ProgrammaticChange = true;
    CalendarDisplayPrivate_->button(0)->setChecked(u.CalendarDisplayPrivate);
    CalendarDisplayPrivate_->button(1)->setChecked(!u.CalendarDisplayPrivate);
    state.ProgrammaticChange = false;

    SelectOption(optIdle_, u.IdleAction);
    UpDownIdle_->SetValue(u.IdleMinutes);

    state.ProgrammaticChange = true;
    chkShowPrivate_->setChecked(u.ShowPrivateAtStartup);
    // chkShowPrivate_Click reads the flag without clearing it, so it must be cleared here; left
    // set, it would make the tbsOptions_Click call below return early.
    state.ProgrammaticChange = false;

    pinOptionsChanged_ = false;
    PIN_->setText(s.UserOptions.Pin);
    // Bit i ticks box i: a PinApp of 5, binary 101, ticks boxes 0 and 2.
    for (int i = 0; i < 9; ++i)
        PinApp_[i]->setChecked((s.UserOptions.PinApp >> i) & 1);
    PINeveryaccess_->button(s.UserOptions.PINeveryaccess ? 1 : 0)->setChecked(true);

    SelectTab(kStartupTab);
    // The first tab is already current, so SelectTab changes nothing and no signal comes. The
    // direct call brings the page in line with the tab.
    tbsOptions_Click();
    // Covers a stored StartScreen without a button, where no toggle has run StartScreen_Click.
    cboStartApp_->setEnabled(StartScreen_->button(1)->isChecked());
}

// As an application filter this sees the events of every object, so it first narrows them to key
// presses for widgets of this dialog; isWidgetType() is also what makes the cast valid. Returning
// true consumes Ctrl+Tab, and the rest goes on to the frame's own filter.
bool frmOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            Form_KeyDown(key->key(), key->modifiers());
            return true;
        }
    }
    return EditorFrame::eventFilter(watched, event);
}

void frmOptions::Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift)
{
    if (keyCode != Qt::Key_Tab || shift != Qt::ControlModifier)
        return;
    const int next = tbsOptions_->currentIndex() + 1;
    // Wraps around: after tab 3 comes 0. The change emits currentChanged, so the keyboard meets
    // the same passphrase question as the mouse.
    tbsOptions_->setCurrentIndex(next >= tbsOptions_->count() ? 0 : next);
}

// An unknown key leaves the current tab. Choosing another tab than the current one runs
// tbsOptions_Click through the signal, so callers that do not want that set ProgrammaticChange
// first.
void frmOptions::SelectTab(const QString& key)
{
    for (int i = 0; i < tbsOptions_->count(); ++i) {
        if (tbsOptions_->tabData(i).toString() == key) {
            tbsOptions_->setCurrentIndex(i);
            return;
        }
    }
}

// Just a success is remembered: once given, the passphrase is not asked for again while this
// dialog lives, but after a refusal the next guarded action asks anew.
bool frmOptions::PassphraseGiven()
{
    if (!passphraseGiven_)
        passphraseGiven_ = VerifyPassphrase(false);
    return passphraseGiven_;
}

// Guards the security tab. When the passphrase is refused there, SelectTab goes back to the first
// tab and so enters this method again; the inner call finds the flag set, clears it and returns.
// The outer call then shows the page of whatever tab is now current, so the security page does not
// appear.
void frmOptions::tbsOptions_Click()
{
    DialogStateValues& state = DialogState();
    if (state.ProgrammaticChange) {
        state.ProgrammaticChange = false;
        return;
    }
    if (tbsOptions_->tabData(tbsOptions_->currentIndex()).toString() == kSecurityTab) {
        state.ProgrammaticChange = true;
        if (!PassphraseGiven())
            SelectTab(kStartupTab);
        state.ProgrammaticChange = false;
    }
    // Tabs and pages were added in the same order and share their index. The lower bound of 0 is
    // for a tab bar with no current tab, which reports -1.
    pages_->setCurrentIndex(std::max(tbsOptions_->currentIndex(), 0));
}

// The list of sections can be used with option 1 alone, whichever option was just chosen.
void frmOptions::StartScreen_Click(int)
{
    cboStartApp_->setEnabled(StartScreen_->button(1)->isChecked());
}

// Option 1 needs the passphrase. On refusal option 0 is checked again, which calls this method a
// second time with index 0; that call clears the flag set just before, so the next click by the
// user is handled normally.
void frmOptions::CalendarDisplayPrivate_Click(int index)
{
    DialogStateValues& state = DialogState();
    if (state.ProgrammaticChange) {
        state.ProgrammaticChange = false;
        return;
    }
    if (index == 1 && !PassphraseGiven()) {
        state.ProgrammaticChange = true;
        CalendarDisplayPrivate_->button(0)->setChecked(true);
    }
}

// Ticking needs the passphrase, unticking does not. Taking the tick back calls this method again,
// but the box is then unchecked and the second call ends without asking, so no flag is needed.
void frmOptions::chkShowPrivate_Click()
{
    if (DialogState().ProgrammaticChange)
        return;
    if (chkShowPrivate_->isChecked() && !PassphraseGiven())
        chkShowPrivate_->setChecked(false);
}

void frmOptions::cmdChangeIdle_Click()
{
    if (!PassphraseGiven())
        return;
    // The arrows take the button's place for the rest of the dialog's life; until then the minutes
    // can be read but not changed.
    UpDownIdle_->setVisible(true);
    cmdChangeIdle_->setVisible(false);
}

void frmOptions::cmdPIN_Click()
{
    if (PassphraseGiven())
        PinFrame_->setVisible(true);
}

void frmOptions::cmdPINhide_Click()
{
    PinFrame_->setVisible(false);
    // An empty PIN is never stored: the box shows the PIN that stays.
    if (PIN_->text().isEmpty())
        PIN_->setText(Session().UserOptions.Pin);
    // Set without comparing anything, so after this button OK saves the user record even if the
    // PIN options are the same.
    pinOptionsChanged_ = true;
}

void frmOptions::cmdPWchange_Click()
{
    // Runs right away, on its own: cmdOK_Click has no part in the new passphrase.
    ChangeMasterPassphrase();
}

void frmOptions::udHN_UpClick(int index)
{
    StepTimeField(index, index <= 2 ? 1 : 0, 1);
}

void frmOptions::udHN_DownClick(int index)
{
    StepTimeField(index, index <= 2 ? 1 : 0, 0);
}

// Moves one of the three times by an hour or a quarter of an hour. The label's text is the sole
// store of the time, so it is parsed, changed and written back as a caption.
void frmOptions::StepTimeField(int index, int hourStep, int up)
{
    QLabel* const labels[] = {WorkdayStart_, WorkdayEnd_, DisplayFrom_};
    QLabel* label = labels[index % 3];
    int m = CaptionMinutes(label->text());
    const int step = hourStep == 1 ? 60 : 15;
    // Steps stop at the ends of the day and do not wrap. 23:00 plus an hour is over the limit
    // (1380 > 1425 - 60) and becomes 23:45; 00:30 minus an hour becomes 00:00.
    if (up == 1)
        m = m <= kLastMinute - step ? m + step : kLastMinute;
    else
        m = m >= step ? m - step : 0;
    // The check below runs after any step. Moving the start past the end takes the end along;
    // moving the end below the start puts it back on the start, so with both at 09:00 a step down
    // on the end leaves 09:00.
    label->setText(TimeCaption(m));

    // The working day never ends before it starts.
    if (CaptionMinutes(WorkdayStart_->text()) > CaptionMinutes(WorkdayEnd_->text()))
        WorkdayEnd_->setText(WorkdayStart_->text());
}

// Judges the code of a save and tells the user what went wrong. False means that the program is
// ending and the caller must stop at once; a failed save still returns true, so the dialog goes on
// to its next save and closes.
bool frmOptions::Stored(int code)
{
    if (code == ProgramEndingCode || ProgramEnding())
        return false;
    // Once the file's damage is named, the dialog's settings hold for the session only, and
    // the first save refused says so for the others.
    if (code == DaoErr::WritesRefused || code == NoUserRowCode) {
        // One OK makes up to three saves that can be refused for the same cause; the flag lets the
        // first of them speak.
        if (!notSavedTold_) {
            notSavedTold_ = true;
            // Damage already named gets the short notice that the settings were not saved.
            // Otherwise it is looked for and named now, with the save's own code standing in when
            // none is found.
            if (NamedOpenFileDamage() != 0) {
                Shell().ShowMessage(NotSavedText(QStringLiteral("Your settings")),
                                    MessageButtons::Ok, MessageIcon::Exclamation);
            } else {
                const int damage = FindOpenFileDamage();
                const int named = damage != 0 ? damage : code;
                NameOpenFileDamage(named, OpenFileDamageText(named, DamageMoment::Settings));
            }
        }
    } else if (code != 0) {
        // Negative codes are numbers in the message table with the sign turned, so -12 shows
        // message 12; positive ones are database errors.
        ShowOkMessage(code < 0 ? GetMessageText(std::abs(code)) : DaoErrorText(code));
    }
    return true;
}

// The order is: confirm the texts, look for damage, then field names, settings and, if changed,
// the PIN options. Each return before Accept() leaves the dialog unaccepted, either because the
// texts were not confirmed or because the program is ending. Values are copied into the session
// before their save, so they hold there even when the file refuses them.
void frmOptions::cmdOK_Click()
{
    if (!ConfirmStoredTexts())
        return;
    // Damage something else did to the file while the dialog was open is named before anything
    // of the dialog is written: nothing is, then.
    notSavedTold_ = false;
    if (NamedOpenFileDamage() == 0)
        if (const int damage = FindOpenFileDamage(); damage != 0) {
            NameOpenFileDamage(damage, OpenFileDamageText(damage, DamageMoment::Settings));
            // The user has just been told, so Stored stays quiet when the saves below come back
            // refused.
            notSavedTold_ = true;
        }
    StorageSession& s = Session();
    UserSettingsValues& u = s.UserSettings;

    // Text that is no number would give 0 here.
    u.IdleMinutes = static_cast<std::int16_t>(labIdle_->text().toInt());
    if (optIdle_->checkedId() >= 0)
        u.IdleAction = static_cast<std::uint8_t>(optIdle_->checkedId());

    std::array<QString, UserFieldLabelCount> labels;
    for (int i = 0; i < UserFieldLabelCount; ++i)
        labels[static_cast<std::size_t>(i)] = txtUserDefined_[i]->text();
    if (!Stored(SaveUserFieldLabels(std::move(labels))))
        return;

    u.Anniversary2Calendar = chkAnniversary2Calendar_->isChecked();
    u.Birthday2Calendar = chkBirthday2Calendar_->isChecked();
    if (StartScreen_->checkedId() >= 0)
        u.StartScreen = static_cast<std::uint8_t>(StartScreen_->checkedId());
    // With no row current, currentData() would give 0, a code that is not in the list. The first
    // entry, Calendar with code 12, is stored in that case.
    if (cboStartApp_->currentIndex() < 0)
        cboStartApp_->setCurrentIndex(0);
    u.StartSection = static_cast<std::uint8_t>(cboStartApp_->currentData().toInt());
    u.DiaryShow = DiaryShow_->button(1)->isChecked() ? 1 : 0;
    u.TodoShowCompleted = TodoShowCompleted_->isChecked() ? 1 : 0;
    u.CatShow = CatShow_->button(0)->isChecked() ? 0 : 1;
    if (CalView_->checkedId() >= 0)
        u.CalView = static_cast<std::uint8_t>(CalView_->checkedId());
    if (AppDuration_->checkedId() >= 0)
        u.AppDuration = AppDuration_->checkedId();
    u.WorkdayStart = CaptionTime(WorkdayStart_->text());
    u.WorkdayEnd = CaptionTime(WorkdayEnd_->text());
    u.DisplayFrom = CaptionTime(DisplayFrom_->text());
    // Follows whether private entries are shown in the session now, not the startup tick box,
    // which is copied further down.
    Shell().SetControlEnabled(DatabaseControl::Lock, s.ShowPrivate);
    // The day in the list is stored as it stands, so a former 0 becomes the locale's day that
    // Form_Load selected.
    u.FirstDayOfWeek = static_cast<std::uint8_t>(cboFirstDayOfWeek_->currentData().toInt());
    u.CalendarDisplayPrivate = CalendarDisplayPrivate_->button(0)->isChecked();
    u.ShowPrivateAtStartup = chkShowPrivate_->isChecked();
    ByteString packed;
    if (!Stored(SaveUserSettings(packed)))
        return;

    UserOptionsValues& options = s.UserOptions;
    // An empty PIN would be dropped from the stored options, and the next login would make a
    // new one and clear the guarded sections: the PIN that is held stays.
    const QString pin = PIN_->text();
    if (!pin.isEmpty() && pin != options.Pin) {
        // Must come before the assignment, or the new PIN would be the one wiped.
        WipeString(options.Pin);
        options.Pin = pin;
        pinOptionsChanged_ = true;
    }
    // Rebuilds the number from the boxes, the reverse of Form_Load: boxes 0 and 2 give 1 + 4 = 5.
    // The hidden boxes 6 to 8 are included, which is how their bits survive.
    std::int32_t mask = 0;
    for (int i = 0; i < 9; ++i)
        mask |= PinApp_[i]->isChecked() ? (1 << i) : 0;
    if (mask != options.PinApp) {
        options.PinApp = mask;
        pinOptionsChanged_ = true;
    }
    const bool everyAccess = PINeveryaccess_->button(1)->isChecked();
    if (everyAccess != options.PINeveryaccess) {
        options.PINeveryaccess = everyAccess;
        pinOptionsChanged_ = true;
    }
    // The user record is saved only when a PIN option changed or the PIN frame's hide button was
    // used.
    if (pinOptionsChanged_ && !Stored(SaveUserRecord(true)))
        return;

    Accept();
}

// After any way out but OK nothing was copied into the settings, so the windows need no refresh.
// The HideShow service may be unset, hence the test before the call.
void frmOptions::Closing(bool accepted)
{
    // The windows take the new settings once the dialog is no longer open: a section it
    // switches away from is no way out of it.
    if (accepted)
        if (const auto& hideShow = MainWindowServices().HideShow)
            hideShow();
}

void ShowPreferences()
{
    // The settings belong to the open database's session, so without one the command does nothing.
    if (!Session().DatabaseOpen)
        return;
    // The dialog is owned by DialogOwner() and can be destroyed with it while it is shown. The
    // pointer is then null and the delete below has no effect.
    QPointer<frmOptions> form = new frmOptions(DialogOwner());
    ShowModalDialog(*form);
    delete form.data();
}

void InstallPreferences()
{
    // Registers the dialog under its name in the main window's table of operations, so it can be
    // opened from there without a direct call; the argument passed is ignored.
    MainWindowSlots().Operations[QStringLiteral("frmOptions")] = [](const QVariant&) {
        ShowPreferences();
    };
}

} // namespace kv
