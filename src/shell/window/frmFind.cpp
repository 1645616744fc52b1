#include "shell/window/frmFind.h"

#include "platform/DaoErrors.h"
#include "shell/controls/ListColumns.h"
#include "shell/guards/ShownTexts.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/Edition.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/ShellState.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "shell/window/frmMDI.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

constexpr int kFirstSection = 11;
constexpr int kBudgetSection = 17;
constexpr int kMessageItemsFound = 111;
constexpr int kMessageFirstCaption = 112;
constexpr int kMessageTooShort = 213;
constexpr int kMinimumText = 2;
// The list's columns: Section, Item, Spec and the hidden section key.
constexpr int kKeyColumn = 3;
constexpr int kDateRole = Qt::UserRole + 1;
constexpr int kColumnTwips[] = {1200, 3600, 2700, 0};
// How long the search runs between two looks at the user's clicks: the hits found so far are
// listed then, and a click on Cancel stops the pass within a batch of rows.
constexpr qint64 kEventPauseMs = 15;

QString SectionCaption(int boxIndex)
{
    return GetMessageText(kMessageFirstCaption + boxIndex);
}

// Why a search finds nothing before it runs: the characters the file has no place for.
QString UnfindableMessage(const QStringList& characters)
{
    const bool one = characters.size() == 1;
    QStringList quoted;
    for (const QString& character : characters)
        quoted << QLatin1Char('"') + character + QLatin1Char('"');
    return (one ? QStringLiteral("The database cannot store the character ")
                : QStringLiteral("The database cannot store the characters ")) +
           quoted.join(QStringLiteral(", ")) +
           (one ? QStringLiteral(", so no record holds it.")
                : QStringLiteral(", so no record holds them.")) +
           QStringLiteral("\r\nNothing was searched: take ") +
           (one ? QStringLiteral("it") : QStringLiteral("them")) +
           QStringLiteral(" out of the text to find.");
}

} // namespace

frmFind::frmFind(QWidget* parent, const QString& enabledSections) : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    LeavesWithoutQuestion();

    auto* Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtFind_ = new QLineEdit(this);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    Label1->setBuddy(txtFind_);
    // Looked for, never stored.
    StoresNoText(txtFind_);
    chkCaseSensitive_ = new QCheckBox(this);
    chkCaseSensitive_->setObjectName(QStringLiteral("chkCaseSensitive"));

    auto* Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* boxes = new QGridLayout(Frame1);
    for (int i = 0; i < SectionBoxes; ++i) {
        PinApp_[i] = new QCheckBox(Frame1);
        PinApp_[i]->setObjectName(QStringLiteral("PinApp_%1").arg(i));
        PinApp_[i]->setProperty("Tag", kFirstSection + i);
        boxes->addWidget(PinApp_[i], i / 4, i % 4);
        // A box set from code runs the same rule as a click.
        connect(PinApp_[i], &QCheckBox::toggled, this, [this] { PinApp_Click(); });
    }

    auto* cmdSelectAll = new QPushButton(this);
    cmdSelectAll->setObjectName(QStringLiteral("cmdSelectAll"));
    auto* cmdDeselect = new QPushButton(this);
    cmdDeselect->setObjectName(QStringLiteral("cmdDeselect"));
    cmdFind_ = new QPushButton(this);
    cmdFind_->setObjectName(QStringLiteral("cmdFind"));
    cmdFind_->setDefault(true);
    cmdFind_->setEnabled(false);
    cmdGoto_ = new QPushButton(this);
    cmdGoto_->setObjectName(QStringLiteral("cmdGoto"));
    cmdGoto_->setEnabled(false);
    cmdCancel_ = new QPushButton(this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    LV_ = new QTreeWidget(this);
    LV_->setObjectName(QStringLiteral("LV"));
    LV_->setRootIsDecorated(false);
    LV_->setUniformRowHeights(true);
    LV_->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblSummary_ = new QLabel(this);
    lblSummary_->setObjectName(QStringLiteral("lblSummary"));
    lblFindWaits_ = new QLabel(this);
    lblFindWaits_->setObjectName(QStringLiteral("lblFindWaits"));
    lblFindWaits_->setWordWrap(true);

    connect(txtFind_, &QLineEdit::textChanged, this, [this] { txtFind_Change(); });
    connect(cmdSelectAll, &QPushButton::clicked, this, [this] { cmdSelectAll_Click(true); });
    connect(cmdDeselect, &QPushButton::clicked, this, [this] { cmdSelectAll_Click(false); });
    connect(cmdFind_, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdGoto_, &QPushButton::clicked, this, [this] { cmdGoto_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    // A hit opens once the search is over: while it runs the list fills, and the row under the
    // pointer may not be the one the user meant.
    connect(LV_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!searching_ && LV_->topLevelItemCount() > 0)
            cmdGoto_Click();
    });
    // Enter on a hit goes to it as a double click does, not to the Find button.
    LV_->installEventFilter(this);

    auto* top = new QGridLayout;
    top->addWidget(Label1, 0, 0);
    top->addWidget(txtFind_, 0, 1);
    top->addWidget(chkCaseSensitive_, 1, 1);
    top->addWidget(Frame1, 2, 0, 1, 2);
    top->addWidget(lblFindWaits_, 3, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdFind_, cmdGoto_, cmdCancel_, cmdSelectAll, cmdDeselect})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* upper = new QHBoxLayout;
    upper->addLayout(top, 1);
    upper->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addWidget(LV_, 1);
    layout->addWidget(lblSummary_);
    // Wide enough from the start for the result list's columns side by side: the list comes in
    // with the first search, and the dialog then only grows downwards.
    int columns = 0;
    for (const int twips : kColumnTwips)
        columns += TwipsToPixelsX(twips, this);
    layout->addSpacerItem(new QSpacerItem(columns + 2 * LV_->frameWidth() +
                                              style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                                          0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    Form_Load(enabledSections.isEmpty() ? EnabledSections() : enabledSections);
}

void frmFind::Form_Load(const QString& enabledSections)
{
    ApplyFormTexts(this);
    ApplyFormFont(this);

    const QStringList codes = enabledSections.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool all = codes.size() == 1 && codes.front() == QLatin1String("0");
    for (int i = 0; i < SectionBoxes; ++i) {
        const bool listed = all || codes.contains(QString::number(kFirstSection + i));
        PinApp_[i]->setChecked(listed);
        PinApp_[i]->setEnabled(listed);
    }

    LV_->setColumnCount(4);
    LV_->setHeaderLabels(
        {QStringLiteral("Section"), QStringLiteral("Item"), QStringLiteral("Spec"), QString()});
    std::vector<int> design;
    for (int column = 0; column < 4; ++column) {
        LV_->setColumnWidth(column, TwipsToPixelsX(kColumnTwips[column], this));
        design.push_back(TwipsToPixelsX(kColumnTwips[column], this));
    }
    LV_->setColumnHidden(kKeyColumn, true);
    // The summary keeps the height of its line while it is empty: its text coming in would
    // otherwise lay the dialog out anew and have the whole list painted a second time.
    lblSummary_->setText(QStringLiteral("0"));
    lblSummary_->setMinimumHeight(lblSummary_->sizeHint().height());
    lblSummary_->clear();
    // Its line is kept while it is empty, so that the window does not jump as a letter is typed.
    lblFindWaits_->setMinimumHeight(lblFindWaits_->fontMetrics().lineSpacing());
    // Section, item and detail show whole; the item and the detail share what is left over.
    columns_ = new ListColumnLayout(LV_, std::move(design), {1, 2});
    // The list and the summary show from the first search on.
    LV_->hide();
    lblSummary_->hide();
}

bool frmFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LV_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (searching_ || LV_->currentItem())) {
            if (!searching_)
                cmdGoto_Click();
            return true;
        }
    }
    return EditorFrame::eventFilter(watched, event);
}

void frmFind::cmdOK_Click()
{
    if (focusWidget() == LV_ && LV_->currentItem()) {
        if (!searching_)
            cmdGoto_Click();
    } else if (cmdFind_->isEnabled()) {
        cmdFind_Click();
    }
}

void frmFind::ShowSearching()
{
    // Left as the last search showed them until the user can see the window again: a search
    // over before its first pause changes them once, in the paint that shows its hits.
    if (shownSearching_)
        return;
    shownSearching_ = true;
    cmdGoto_->setEnabled(false);
    lblSummary_->clear();
}

bool frmFind::ValuesChanged() const
{
    // What leaving would lose is the text typed; the ticks are set again in a moment and the
    // hits are found again.
    return !txtFind_->text().isEmpty();
}

bool frmFind::AnyBoxTicked() const
{
    for (const QCheckBox* box : PinApp_)
        if (box->isChecked())
            return true;
    return false;
}

void frmFind::txtFind_Change()
{
    const qsizetype typed = txtFind_->text().size();
    lblFindWaits_->setText(typed > 0 && typed < kMinimumText ? GetMessageText(kMessageTooShort)
                                                             : QString());
    if (searching_)
        return;
    cmdFind_->setEnabled(typed >= kMinimumText && AnyBoxTicked());
}

void frmFind::PinApp_Click()
{
    if (searching_ || txtFind_->text().isEmpty())
        return;
    cmdFind_->setEnabled(AnyBoxTicked());
}

void frmFind::cmdSelectAll_Click(bool tick)
{
    for (QCheckBox* box : PinApp_)
        box->setChecked(tick);
}

void frmFind::cmdFind_Click()
{
    QString text = txtFind_->text();
    if (text.size() < kMinimumText) {
        UiHooks().ShowMessage(GetMessageText(kMessageTooShort));
        return;
    }
    // As "?", the form the file would keep it in, such a character found every question mark.
    SearchQuery asked;
    asked.Text = text;
    asked.CaseSensitive = chkCaseSensitive_->isChecked();
    const QStringList unfindable = UnfindableCharacters(asked);
    WipeString(asked.Text);
    if (!unfindable.isEmpty()) {
        WipeString(text);
        WipeHits();
        UiHooks().ShowMessage(UnfindableMessage(unfindable));
        txtFind_->setFocus();
        return;
    }
    cmdFind_->setEnabled(false);
    LV_->clear();
    shownSearching_ = false;
    stopRequested_ = false;
    if (!searchedOnce_) {
        searchedOnce_ = true;
        LV_->show();
        lblSummary_->show();
        resize(width(), height() + TwipsToPixelsY(2400, this));
    }

    searching_ = true;
    DialogState().ProgrammaticChange = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunSearch(text);
    // Still the box's too, unless a cover took it from the box: then this is its last copy.
    WipeString(text);
    QApplication::restoreOverrideCursor();
    searching_ = false;
    DialogState().ProgrammaticChange = false;
    if (Covered()) {
        // The time-out came during the search: what it found last goes too.
        WipeHits();
        return;
    }

    const int found = LV_->topLevelItemCount();
    // The rows laid out now, not by the list's timer after the paint, and the scroll bar shown or
    // hidden for them now (setting its policy does that at once, where its range only has it
    // done in a queued call): the columns are fitted to the list's final width and one paint
    // shows it all.
    LV_->doItemsLayout();
    LV_->setVerticalScrollBarPolicy(LV_->verticalScrollBarPolicy());
    columns_->Fit();
    // The table's " items found" would count one hit as "1 items".
    QString summary = QString::number(found) + (found == 1 ? QStringLiteral(" item found")
                                                           : GetMessageText(kMessageItemsFound));
    // A search stopped half-way says how far it got, so that the user knows the hits are not
    // all there are.
    if (stopped_)
        summary += QStringLiteral("; stopped after %1 %2 searched")
                       .arg(QLocale().toString(static_cast<qulonglong>(rowsSearched_)),
                            rowsSearched_ == 1 ? QStringLiteral("record was")
                                               : QStringLiteral("records were"));
    lblSummary_->setText(summary);
    cmdGoto_->setEnabled(found > 0);
    if (found > 0 && !LV_->currentItem())
        LV_->setCurrentItem(LV_->topLevelItem(0));
}

void frmFind::RunSearch(const QString& searchText)
{
    SearchQuery query;
    query.Text = searchText;
    query.CaseSensitive = chkCaseSensitive_->isChecked();
    query.ShowPrivate = Session().ShowPrivate;

    QElapsedTimer elapsed;
    elapsed.start();
    const std::function<qint64()> clock =
        paceClock_ ? paceClock_ : std::function<qint64()>([&elapsed] { return elapsed.elapsed(); });
    qint64 lastEvents = clock();
    stopped_ = false;
    rowsSearched_ = 0;
    std::size_t searchedBefore = 0; // rows of the sections searched so far
    QPointer<frmFind> self(this);
    // Hits join the list in runs: one insertion per row would have the list lay itself out
    // for every one of them. A run goes in before the user's clicks are looked at, so the list
    // always shows every hit found so far (Cancel keeps them).
    struct PendingRows {
        QList<QTreeWidgetItem*> Rows;
        ~PendingRows() { qDeleteAll(Rows); } // rows the list never took: the dialog went
    } pending;
    const auto listPending = [&] {
        if (!pending.Rows.isEmpty())
            LV_->addTopLevelItems(pending.Rows);
        pending.Rows.clear();
    };
    // The hits found so far are listed and the user's clicks and the paints run. A section's
    // rows are held while its pass pauses (held), and a timer may reach them (the time-out's
    // wipe): timers then wait for the pass to end or stop, which Cancel does within a batch of
    // rows.
    bool held = false;
    const auto letEventsThrough = [&] {
        ShowSearching();
        listPending();
        if (paceHook_)
            paceHook_(held);
        QCoreApplication::processEvents(held ? QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers
                                             : QEventLoop::AllEvents);
        if (self)
            lastEvents = clock();
    };
    const auto going = [&] {
        return self && !stopRequested_ && Session().DatabaseOpen && !ShellState().AppLocked;
    };
    // The section searched now.
    QString caption, codeText;
    // A section that tells no count of its rows searched counts as the records it handed.
    std::size_t handed = 0;
    bool counted = false;
    // One visitor for every section: its matcher, worked out once, is the search's one.
    // The section may leave out what the query does not match before it hands it over.
    SearchVisitor visitor(query, [&](SearchCandidate& candidate) {
        // A record handed over after Cancel is one of the rows searched before it (the
        // section lists every hit of the rows it read); the lock lets go of them.
        if (!self || !Session().DatabaseOpen || ShellState().AppLocked)
            return false;
        ++handed;
        if (!counted)
            rowsSearched_ = searchedBefore + handed;
        if (visitor.Matcher()->Matches(candidate)) {
            auto* row = new QTreeWidgetItem;
            row->setText(0, candidate.SectionText.isEmpty() ? caption : candidate.SectionText);
            row->setText(1, candidate.Item);
            row->setText(2, candidate.Spec);
            row->setText(kKeyColumn,
                         candidate.SectionKey.isEmpty() ? codeText : candidate.SectionKey);
            row->setData(0, Qt::UserRole, candidate.Key);
            row->setData(0, kDateRole, candidate.Date);
            pending.Rows.push_back(row);
        }
        WipeCandidate(candidate);
        // The user's clicks (Cancel) are looked at now and then, not after every record: a
        // hundred thousand records would spend more time in the event loop than in the
        // search. Inside a section's pause the pause itself lets them through.
        if (!held && clock() - lastEvents >= kEventPauseMs)
            letEventsThrough();
        return going();
    });
    // While a section reads its rows, it stops after a batch of them whenever the pause is
    // due, and hands over the hits found so far.
    visitor.SetPace(
        [&] {
            held = clock() - lastEvents >= kEventPauseMs;
            return held;
        },
        [&](std::size_t rows) {
            counted = true;
            rowsSearched_ = searchedBefore + rows;
            letEventsThrough();
            held = false;
            return going();
        },
        [&](std::size_t rows) {
            counted = true;
            rowsSearched_ = searchedBefore + rows;
        });
    for (int box = 0; box < SectionBoxes && !stopRequested_; ++box) {
        const int code = kFirstSection + box;
        if (!PinApp_[box]->isChecked())
            continue;
        SectionModule* module = FindSectionModule(code);
        // A section guarded by a PIN not given this session is not searched: its records
        // stay as closed as its window.
        if (!module || SectionPinOutstanding(code))
            continue;
        caption = SectionCaption(box);
        codeText = QString::number(code);
        handed = 0;
        counted = false;
        const int firstRow = LV_->topLevelItemCount();
        // A section whose rows cannot be read says so and is left out; the others are searched.
        try {
            module->SearchRecords(visitor);
        } catch (const DaoError& error) {
            if (self) {
                ShowSearching();
                listPending();
                UiHooks().ShowMessage(error.description());
            }
        }
        if (!self)
            return;
        held = false;
        searchedBefore = rowsSearched_;
        listPending();
        SortByKey(firstRow);
    }
    stopped_ = stopRequested_;
    stopRequested_ = false;
}

void frmFind::SortByKey(int firstRow)
{
    // A section's hits come in the order of their keys a run at a time; the runs may cross.
    const int count = LV_->topLevelItemCount();
    const auto key = [](const QTreeWidgetItem* row) { return row->data(0, Qt::UserRole).toInt(); };
    bool sorted = true;
    for (int i = firstRow + 1; i < count && sorted; ++i)
        sorted = key(LV_->topLevelItem(i - 1)) <= key(LV_->topLevelItem(i));
    if (sorted)
        return;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(count - firstRow);
    for (int i = count - 1; i >= firstRow; --i)
        rows.push_back(LV_->takeTopLevelItem(i));
    std::reverse(rows.begin(), rows.end());
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto* a, const auto* b) { return key(a) < key(b); });
    LV_->insertTopLevelItems(firstRow, rows);
}

void frmFind::SetSearchPace(std::function<qint64()> clock, std::function<void(bool held)> atPause)
{
    paceClock_ = std::move(clock);
    paceHook_ = std::move(atPause);
}

void frmFind::reject()
{
    if (searching_) {
        stopRequested_ = true;
        DialogState().ProgrammaticChange = false;
        return;
    }
    EditorFrame::reject();
}

void frmFind::Closing(bool /*accepted*/)
{
    // Left from outside while a search runs (the program's exit): it stops.
    stopRequested_ = true;
}

void frmFind::WipeHits()
{
    WipeShownTexts(LV_);
    lblSummary_->clear();
    cmdGoto_->setEnabled(false);
}

void frmFind::BeforeCover()
{
    stopRequested_ = true;
    WipeHits();
}

void frmFind::AfterUncover()
{
    txtFind_Change();
}

void frmFind::cmdGoto_Click()
{
    if (searching_)
        return;
    cmdGoto_->setEnabled(false);
    QTreeWidgetItem* row = LV_->currentItem();
    if (!row && LV_->topLevelItemCount() > 0)
        row = LV_->topLevelItem(0);
    if (!row)
        return;
    SearchHit hit;
    hit.Key = row->data(0, Qt::UserRole).toInt();
    hit.Item = row->text(1);
    hit.Spec = row->text(2);
    hit.SectionKey = row->text(kKeyColumn);
    hit.Date = row->data(0, kDateRole).toDate();
    chosen_ = hit;
    accept();
}

int SearchHitSection(const QString& sectionKey)
{
    if (sectionKey.startsWith(QLatin1Char('$')))
        return kBudgetSection;
    bool ok = false;
    const int code = sectionKey.toInt(&ok);
    return ok && code >= kFirstSection && code < kBudgetSection ? code : 0;
}

void GoToSearchHit(const SearchHit& hit)
{
    const int code = SearchHitSection(hit.SectionKey);
    SectionModule* module = FindSectionModule(code);
    if (!module)
        return;
    if (Session().CurrentSection != code) {
        SelectSection(code);
        // The lock or a PIN refused the switch: the hit stays unopened.
        if (Session().CurrentSection != code)
            return;
    }
    try {
        module->OpenSearchHit(hit);
    } catch (const DaoError& error) {
        UiHooks().ShowMessage(error.description());
    }
}

void ShowFind()
{
    if (!Session().DatabaseOpen)
        return;
    QPointer<frmFind> form = new frmFind(DialogOwner());
    ShowModalDialog(*form);
    std::optional<SearchHit> hit;
    if (form)
        hit = form->ChosenHit();
    delete form.data();
    if (hit)
        GoToSearchHit(*hit);
}

void InstallFind()
{
    MainWindowSlots().Operations[QStringLiteral("frmFind")] = [](const QVariant&) { ShowFind(); };
}

} // namespace kv
