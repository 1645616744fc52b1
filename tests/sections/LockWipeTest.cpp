// The lock (hiding private records) leaves no decrypted text of a private record in the
// program's memory: not in the record caches, not in the section window that showed it. Every
// text field of each section's field table carries a marker of its own (MarkedRecords.h); after
// the lock the whole writable memory of the process is searched for each marker, in UTF-16 and as
// bytes.
#include "MarkedRecords.h"
#include "SectionSamples.h"
#include "WholeProgramFixture.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/MonthList.h"
#include "budget/records/PaymentModes.h"
#include "budget/records/TransactionRows.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/OccurrenceQuery.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "platform/DateTime.h"
#include "records/StoreSearch.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "shell/window/StartupFlows.h"
#include "storage/DatabaseOpening.h"
#include "storage/PayloadCodec.h"
#include "storage/RecordFields.h"
#include "storage/Wipe.h"
#include "support/FreedTexts.h"
#include "support/Sanitizers.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <limits>
#include <malloc.h>
#include <map>
#include <optional>

using namespace kv;
using namespace kvtest::samples;
using namespace kvtest::marked;

namespace {

const QString kLockPassphrase = QStringLiteral("Seven quiet harbours at dusk");

class LockWipe : public kvtest::WholeProgramFixture {
protected:
    void StartProgram()
    {
        PrepareStart();
        auto& table = MainWindowSlots();
        table.VerifyPassphrase = [] { return true; };
        table.ShowModal = [](QDialog& dialog) {
            dialog.reject();
            return dialog.result();
        };
        // The first start offers the default database; Yes and a passphrase create and open it.
        shell.answers = {MessageAnswer::Yes};
        shell.entries = {kLockPassphrase};
        ShowStarted();
    }

    // The window's first record shown as a user shows it: clicked in the list, which fills the
    // detail pane and the edit boxes, and hovered for its tool tip.
    static void ShowFirstRecord(QWidget* shown)
    {
        for (auto* list : shown->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model() || list->model()->rowCount() == 0)
                continue;
            const QModelIndex first = list->model()->index(0, 0);
            list->scrollTo(first);
            const QPoint at = list->visualRect(first).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            Settle();
            QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &hover);
            Settle();
        }
    }

    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

// What a section window showed of a private record goes with the window: the lock ends the
// window shown and opens the section anew, as a close ends it, and the new one shows only what
// may still be shown.
TEST_F(LockWipe, TheLockReplacesTheSectionWindowThatShowedPrivateRecords)
{
    g_series = 1;
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact};
    for (const auto& add : adds) {
        Session().ShowPrivate = true;
        window->HideShow();
        const Marked marked = add();
        SCOPED_TRACE(marked.code);
        SelectSection(marked.code);
        Settle();
        ASSERT_EQ(Session().CurrentSection, marked.code);
        const QPointer<QWidget> shown = window->CurrentSectionWindow();
        ASSERT_FALSE(shown.isNull());

        window->mnuViewShowPrivate_Click();
        Settle();
        EXPECT_FALSE(Session().ShowPrivate);
        EXPECT_TRUE(shown.isNull()) << "the window that showed the record is gone";
        EXPECT_EQ(Session().CurrentSection, marked.code);
        ASSERT_NE(window->CurrentSectionWindow(), nullptr);
        SelectSection(0);
        Settle();
    }
}

// Every record of every section read into the cache, as the search reads them, then the lock:
// no field of any record is left anywhere in memory, given back or not. A field the wipe misses
// stays in the memory the cache gave back.
TEST_F(LockWipe, TheLockWipesEveryFieldOfEveryCachedRecord)
{
    // The sanitizer's allocator and shadow memory are not what the search of memory reads; there
    // only the watch over what the lock gives back looks.
    constexpr bool kSearchMemory = !kSanitized;
    g_series = 2;
    // Memory given back stays where it was, on every thread's heap: a text freed without being
    // overwritten is still there to be found.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    std::optional<MemoryScan> scan;
    if (kSearchMemory)
        scan.emplace();
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact,
                                                       AddMarkedAppointment};
    std::vector<Marked> marked;
    Session().ShowPrivate = true;
    window->HideShow();
    for (const auto& add : adds)
        marked.push_back(add());
    for (const Marked& m : marked) {
        SectionModule* module = FindSectionModule(m.code);
        ASSERT_NE(module, nullptr);
        module->SearchRecords([](SearchCandidate& candidate) {
            WipeCandidate(candidate);
            return true;
        });
        if (!scan)
            continue;
        int held = 0;
        for (const int count : scan->Counts(m.code, m.markers))
            held += count > 0 ? 1 : 0;
        // After a search every section's cache holds every field: the whole records, or, for
        // the memos and the contacts, the texts the search looks in beside the lists' entries.
        EXPECT_EQ(held, m.markers) << "section " << m.code << ": the cache holds every field";
    }

    // What the lock lets go of is looked at as it goes: memory given back on the decrypting
    // threads is soon taken again, and a text freed unwiped there is gone before a search.
    std::optional<kvtest::FreedTextWatch> freed;
    if (kvtest::FreedTextWatch::Available())
        freed.emplace("zWpX");
    window->mnuViewShowPrivate_Click();
    Settle();
    if (freed) {
        EXPECT_EQ(OfThisTest(freed->Stop()), std::vector<std::string>())
            << "texts let go of unwiped";
    }
    ASSERT_FALSE(Session().ShowPrivate);
    for (const Marked& m : marked) {
        const std::vector<int> left = scan ? scan->Counts(m.code, m.markers) : std::vector<int>();
        for (std::size_t field = 0; field < left.size(); ++field)
            EXPECT_EQ(left[field], 0) << "section " << m.code << ", field " << field;
    }
}

// While private records are hidden, a section opened reads its rows, private ones included, to
// tell which it may show: what it read of those it leaves out is overwritten before it lets go.
TEST_F(LockWipe, ASectionOpenedAfterTheLockLetsGoOfNoPrivateTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    g_series = 3;
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    Session().ShowPrivate = true;
    window->HideShow();
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact,
                                                       AddMarkedAppointment};
    for (const auto& add : adds)
        add();
    window->mnuViewShowPrivate_Click();
    Settle();
    ASSERT_FALSE(Session().ShowPrivate);
    // The calendar shows the open tasks beside the days, so every section is opened once.
    for (const int section : {MemoSectionCode, TaskSectionCode, ConfidentialSectionCode,
                              ContactSectionCode, CalendarSectionCode}) {
        SCOPED_TRACE(section);
        kvtest::FreedTextWatch freed("zWpX");
        SelectSection(section);
        Settle();
        EXPECT_EQ(OfThisTest(freed.Stop()), std::vector<std::string>());
        SelectSection(0);
        Settle();
    }
}

// A section window that shows a private record (selected in its list, in its detail pane and
// edit boxes, in its tool tip) lets go of none of its texts unwiped at the lock: not what its
// controls held, not the copies Qt made of them for display, editing and layout, not what the
// window built to show them. The markers carry a character outside ASCII, so that saving them
// takes the ways that convert texts.
TEST_F(LockWipe, TheLockLetsGoOfNoTextOfTheRecordAWindowShowedUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    constexpr bool kHeldOnly = kSanitized;
    const MarkerSeries markers(4, u'\u00fc');
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    MemoryScan scan;
    const std::vector<std::function<Marked()>> adds = {AddMarkedMemo, AddMarkedTask,
                                                       AddMarkedConfidential, AddMarkedContact,
                                                       AddMarkedAppointment};
    for (const auto& add : adds) {
        Session().ShowPrivate = true;
        window->HideShow();
        const Marked marked = add();
        SCOPED_TRACE(marked.code);
        SelectSection(marked.code);
        Settle();
        QWidget* shown = window->CurrentSectionWindow();
        ASSERT_NE(shown, nullptr);
        ShowFirstRecord(shown);
        int held = 0;
        for (const int count : scan.Counts(marked.code, marked.markers))
            held += count > 0 ? 1 : 0;
        ASSERT_GT(held, 0) << "the record is read for the window";

        kvtest::FreedTextWatch freed("zWpX");
        window->mnuViewShowPrivate_Click();
        Settle();
        EXPECT_EQ(OfSection(freed.Stop(), marked.code), std::vector<std::string>());
        ASSERT_FALSE(Session().ShowPrivate);
        // Nothing holds a text of the record any more: not the caches, not the window's end,
        // not a share Qt kept of an entry it drew. Only the sanitizer tells a block held from
        // one given back, where Qt's relayouts while the record was shown may have left copies
        // that a later block happened not to cover.
        const std::vector<int> left =
            kHeldOnly ? scan.Counts(marked.code, marked.markers, true) : std::vector<int>();
        for (std::size_t field = 0; field < left.size(); ++field)
            EXPECT_EQ(left[field], 0) << "field " << field;
        SelectSection(0);
        Settle();
    }
}

namespace {

} // namespace

// The budget window stays open at the lock: it lists its month again without the private rows.
// Of the private rows it showed (listed, painted, selected, their whole texts in tool tips)
// nothing it or Qt kept for them stays held afterwards: not the rows, not the cells laid out for
// painting, not what the list's style or delegate kept of the cell drawn last, not the tool tip.
TEST_F(LockWipe, TheBudgetWindowHoldsNoTextOfThePrivateRowsItShowedAfterTheLock)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    constexpr bool kHeldOnly = kSanitized;
    const MarkerSeries markers(6, u'\u00df');
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    MemoryScan scan;
    Session().ShowPrivate = true;
    window->HideShow();
    // A public row stays listed: the list after the lock is painted with rows.
    {
        BudgetTransaction rent = InitTransaction(CurrentBudgetUser().Number, 0, Today());
        rent.Description = QStringLiteral("Miete Mai");
        rent.BizPartner = QStringLiteral("Hausverwaltung");
        rent.DCWB = TransactionKind::PublicDebit;
        rent.Amount = Currency{8000000};
        ASSERT_EQ(SaveTransaction(Session().CurrentDatabase, rent, PrimaryBudget), 0);
    }
    const Marked marked = AddMarkedTransactions(3);
    SelectSection(BudgetSectionCode);
    Settle();
    QWidget* shown = window->CurrentSectionWindow();
    ASSERT_NE(shown, nullptr);
    auto* list = shown->findChild<QTreeView*>(QStringLiteral("LV1"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 4);

    // Every row selected in turn, painted so, and its texts hovered: the cells are too narrow
    // for them, so the tips show them whole.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        for (const int column : {MonthColumn::Item, MonthColumn::BizPartner}) {
            const QModelIndex cell = list->model()->index(row, column);
            list->scrollTo(cell);
            const QPoint at = list->visualRect(cell).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            list->viewport()->repaint();
            Settle();
            QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &hover);
            Settle();
        }
    }
    ASSERT_TRUE(list->currentIndex().isValid());
    int held = 0;
    for (const int count : scan.Counts(marked.code, marked.markers))
        held += count > 0 ? 1 : 0;
    ASSERT_GT(held, 0) << "the rows are read for the window";

    kvtest::FreedTextWatch freed("zWpX");
    window->mnuViewShowPrivate_Click();
    Settle();
    EXPECT_EQ(OfSection(freed.Stop(), marked.code), std::vector<std::string>());
    ASSERT_FALSE(Session().ShowPrivate);
    ASSERT_EQ(window->CurrentSectionWindow(), shown) << "the budget window stays";
    EXPECT_EQ(list->model()->rowCount(), 1);
    list->viewport()->repaint();
    Settle();

    // The rows the list let go of are overwritten on a decrypt worker, which nobody waits for.
    const auto heldMarkers = [&] {
        int n = 0;
        for (const int count : scan.Counts(marked.code, marked.markers))
            n += count;
        return n;
    };
    const QDeadlineTimer bound(10000);
    while (kHeldOnly && heldMarkers() > 0 && !bound.hasExpired())
        QThread::msleep(20);
    const std::vector<int> left =
        kHeldOnly ? scan.Counts(marked.code, marked.markers, true) : std::vector<int>();
    for (std::size_t field = 0; field < left.size(); ++field)
        EXPECT_EQ(left[field], 0) << "field " << field;
    SelectSection(0);
    Settle();
}

namespace {

std::int32_t LastKeyOf(int section)
{
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT Max(fPK) FROM tt WHERE fSec=?"), dbOpenSnapshot, {DbValue(section)});
    return rs.Eof() ? 0 : static_cast<std::int32_t>(rs.Value(0).AsInteger());
}

// The texts of a record as the file holds them, read afresh.
QStringList StoredTexts(int section, std::int32_t key)
{
    Database& db = Session().CurrentDatabase;
    QStringList texts;
    const auto take = [&texts](std::vector<QString> read) {
        for (QString& text : read)
            texts << text;
    };
    switch (section) {
    case MemoSectionCode: {
        MemoRecord memo;
        if (LoadMemo(db, key, memo) == NoteLoad::Loaded)
            take(FieldTexts(MemoFields, memo));
        WipeFields(MemoFields, memo);
        break;
    }
    case TaskSectionCode: {
        TaskRecord task;
        if (LoadTask(db, key, task) == NoteLoad::Loaded)
            take(FieldTexts(TaskFields, task));
        WipeFields(TaskFields, task);
        break;
    }
    case ConfidentialSectionCode: {
        ConfidentialRecord record;
        if (LoadConfidential(db, key, record) == NoteLoad::Loaded)
            take(FieldTexts(ConfidentialFields, record));
        WipeFields(ConfidentialFields, record);
        break;
    }
    case CalendarSectionCode: {
        AppointmentRecord record;
        if (LoadAppointment(db, key, record) == AppointmentLoad::Loaded)
            take(FieldTexts(AppointmentFields, record));
        WipeAppointment(record);
        break;
    }
    case BudgetSectionCode: {
        BudgetTransaction transaction;
        if (LoadTransaction(db, key, transaction) == RecordLoad::Loaded)
            take(FieldTexts(TransactionFields, transaction));
        WipeTransaction(transaction);
        break;
    }
    case ContactSectionCode: {
        Contact contact;
        if (LoadContact(db, key, contact) == RecordLoad::Loaded) {
            texts << contact.FileAs;
            for (const QVariant& value : contact.Values)
                if (value.typeId() == QMetaType::QString)
                    texts << value.toString();
        }
        WipeContact(contact);
        break;
    }
    default:
        break;
    }
    return texts;
}

void WipeTexts(QStringList& texts)
{
    for (QString& text : texts)
        WipeString(text);
    texts.clear();
}

} // namespace

// While private records are hidden, the caches keep no text of a private record, though the
// sections read every row to tell which they may show; the check counts those rows as read; no
// way that writes a record takes one without its texts for the stored one; and shown again, the
// records read in full.
TEST_F(LockWipe, WhileHiddenTheCachesKeepNoPrivateTextAndNothingWritesOneBackEmpty)
{
    constexpr bool kSearchMemory = !kSanitized;
    g_series = 5;
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    Database& db = Session().CurrentDatabase;
    std::optional<MemoryScan> scan;
    if (kSearchMemory)
        scan.emplace();
    Session().ShowPrivate = true;
    window->HideShow();
    std::vector<Marked> marked;
    for (const auto& add : {AddMarkedMemo, AddMarkedTask, AddMarkedConfidential, AddMarkedContact,
                            AddMarkedAppointment})
        marked.push_back(add());
    constexpr std::int16_t kPrivatePayMode = 4;
    marked.push_back(AddMarkedTransactions(1, kPrivatePayMode));
    SelectSection(MemoSectionCode);
    Settle();

    window->mnuViewShowPrivate_Click();
    Settle();
    ASSERT_FALSE(Session().ShowPrivate);
    // Every section opened anew, and searched, reads all its rows, private ones too.
    for (const Marked& m : marked) {
        SelectSection(m.code);
        Settle();
        SectionModule* module = FindSectionModule(m.code);
        ASSERT_NE(module, nullptr);
        module->SearchRecords([](SearchCandidate& candidate) {
            WipeCandidate(candidate);
            return true;
        });
    }
    SelectSection(0);
    Settle();
    // A marker found is one the caches hold when it is gone once they are wiped.
    std::vector<std::pair<int, int>> found;
    for (const Marked& m : marked) {
        const std::vector<int> counts = scan ? scan->Counts(m.code, m.markers) : std::vector<int>();
        for (std::size_t field = 0; field < counts.size(); ++field)
            if (counts[field] > 0)
                found.emplace_back(m.code, static_cast<int>(field));
    }
    WipeRecordCache();
    std::map<int, std::vector<int>> afterWipe;
    for (const Marked& m : marked)
        if (scan)
            afterWipe[m.code] = scan->Counts(m.code, m.markers);
    for (const auto& [code, field] : found)
        EXPECT_GT(afterWipe[code][static_cast<std::size_t>(field)], 0)
            << "section " << code << ", field " << field << " was held by the record cache";

    EXPECT_EQ(CheckRecordPayloads(db), std::vector<UnreadableRows>());

    // The ways that write a record, taken while the private ones are hidden: each leaves the
    // texts of every private record as they were.
    std::map<int, std::int32_t> keys;
    std::map<int, QStringList> before;
    for (const Marked& m : marked) {
        keys[m.code] = LastKeyOf(m.code);
        before[m.code] = StoredTexts(m.code, keys[m.code]);
        ASSERT_FALSE(before[m.code].isEmpty()) << m.code;
        ASSERT_TRUE(
            std::any_of(before[m.code].cbegin(), before[m.code].cend(),
                        [&](const QString& text) { return text.endsWith(Marker(m.code, 0)); }))
            << m.code;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        std::function<void()> run;
    } paths[] = {
        {"a confidential record opened from its list and saved",
         [&] {
             ConfidentialRecord record;
             if (LoadCachedConfidential(db, 1, keys[ConfidentialSectionCode], record) ==
                 NoteLoad::Loaded)
                 SaveConfidential(db, record, Owner(), now);
             WipeConfidential(record);
         }},
        {"a memo gone to from a search hit and saved",
         [&] {
             std::optional<CachedRecord<MemoRecord>> row =
                 FindSearchHit(MemoCache(), db, keys[MemoSectionCode], MemoScope(-1));
             if (row) {
                 SaveMemo(db, row->Value, Owner(), now);
                 WipeMemo(row->Value);
             }
         }},
        {"a task completed",
         [&] {
             TaskRecord task;
             if (LoadTask(db, keys[TaskSectionCode], task) == NoteLoad::Loaded) {
                 task.Completed = true;
                 task.CompletionDate = QDate::currentDate();
                 SaveTask(db, task, Owner());
             }
             WipeTask(task);
         }},
        {"a task's priority changed",
         [&] {
             std::optional<CachedRecord<TaskRecord>> row = TaskCache().Find(keys[TaskSectionCode]);
             if (row) {
                 row->Value.Priority = 1;
                 SaveTask(db, row->Value, Owner());
                 WipeTask(row->Value);
             }
         }},
        {"an appointment shown as *** moved",
         [&] {
             AppointmentRecord shown;
             if (LoadAppointment(db, keys[CalendarSectionCode], shown) == AppointmentLoad::Loaded)
                 UpdateAppointmentTimes(db, keys[CalendarSectionCode], shown.Start + 30,
                                        shown.End + 30);
             WipeAppointment(shown);
             (void)QueryOccurrences(db, QDate::currentDate(), QDate::currentDate().addDays(1));
         }},
        {"the contacts' deleted categories taken off",
         [&] { RemoveDeletedCategories(db, Owner(), {}); }},
        {"every listed contact deleted", [&] { DeleteListedContacts(db, CategoryAllId, false); }},
        {"the budget's pay mode of a private transaction taken off",
         [&] { EXPECT_EQ(ClearPaymentModes(db, CurrentBudgetUser(), {kPrivatePayMode}), 1); }},
        {"the budget's month listed again with a public transaction saved",
         [&] {
             BudgetTransaction rent = InitTransaction(CurrentBudgetUser().Number, 0, Today());
             rent.Description = QStringLiteral("Miete");
             rent.DCWB = TransactionKind::PublicDebit;
             rent.Amount = Currency{500000};
             EXPECT_EQ(SaveTransaction(db, rent, PrimaryBudget), 0);
             WipeTransaction(rent);
             MonthQuery query;
             query.Budget = PrimaryBudget;
             query.ShownMonthDate = Today();
             MonthList month = QueryTransactions(db, query, nullptr);
             (void)month;
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        path.run();
        for (const Marked& m : marked) {
            QStringList after = StoredTexts(m.code, keys[m.code]);
            EXPECT_EQ(after, before[m.code]) << "section " << m.code;
            WipeTexts(after);
        }
    }

    // Shown again: every private record is read in full.
    window->mnuViewShowPrivate_Click();
    Settle();
    ASSERT_TRUE(Session().ShowPrivate);
    const auto cachedTexts = [&](int code) -> QStringList {
        QStringList texts;
        const auto take = [&texts](std::vector<QString> read) {
            for (QString& text : read)
                texts << text;
        };
        const std::int32_t key = keys[code];
        switch (code) {
        case MemoSectionCode:
            // The list keeps what it shows of a memo: the whole memo is read as the search
            // reads it.
            MemoCache().Sync(db, MemoScope(-1), Decoded::Whole);
            if (auto row = MemoCache().Find(key))
                take(FieldTexts(MemoFields, row->Value));
            break;
        case TaskSectionCode:
            if (auto row = FindSearchHit(TaskCache(), db, key, TaskScope(-1, true)))
                take(FieldTexts(TaskFields, row->Value));
            break;
        case ConfidentialSectionCode:
            if (auto row = FindSearchHit(ConfidentialCache(), db, key, RecordScope()))
                take(FieldTexts(ConfidentialFields, row->Value));
            break;
        case CalendarSectionCode:
            (void)QueryOccurrences(db, QDate::currentDate(), QDate::currentDate().addDays(1));
            if (auto row = AppointmentCache().Find(key))
                take(FieldTexts(AppointmentFields, row->Value));
            break;
        case BudgetSectionCode:
            BudgetCache().Sync(db, BudgetScope(-1));
            if (auto row = BudgetCache().Find(key))
                take(FieldTexts(TransactionFields, row->Value));
            break;
        case ContactSectionCode:
            for (const ContactListRow& row : ListContacts(db, CategoryAllId, true))
                if (row.Key == key)
                    texts << row.FileAs;
            break;
        default:
            break;
        }
        return texts;
    };
    for (const Marked& m : marked) {
        SCOPED_TRACE(m.code);
        QStringList cached = cachedTexts(m.code);
        if (m.code == ContactSectionCode)
            EXPECT_EQ(cached, QStringList{Marker(m.code, m.markers - 1)});
        else
            EXPECT_EQ(cached, before[m.code]);
        WipeTexts(cached);
        WipeTexts(before[m.code]);
    }
}

// The time-out with a private record's editor open, nothing changed in it: the editor goes with
// the rest, and while the time-out's message is up no text of the record is held anywhere: not
// by the editor's boxes, not by the window that opened it, not by the caches.
TEST_F(LockWipe, WhileTheTimeOutsMessageIsUpNoTextOfThePrivateRecordAnEditorShowedIsHeld)
{
    if (!kSanitized)
        GTEST_SKIP() << "only the sanitizer tells memory held from memory given back";
    const MarkerSeries markers(7, u'\u0151');
    StartProgram();
    ASSERT_TRUE(Session().DatabaseOpen);
    MemoryScan scan;
    struct Case {
        std::function<Marked()> add;
        const char* edit;
    };
    const Case cases[] = {{AddMarkedMemo, "mnuMemoEdit"}, {AddMarkedTask, "mnuTodoEdit"}};
    for (const Case& c : cases) {
        Session().ShowPrivate = true;
        window->HideShow();
        const Marked marked = c.add();
        SCOPED_TRACE(marked.code);
        SelectSection(marked.code);
        Settle();
        ShowFirstRecord(window->CurrentSectionWindow());

        // From the tick on, until the message is up: what is let go of must be overwritten, and
        // nothing may be held any more.
        std::unique_ptr<kvtest::FreedTextWatch> watch;
        std::vector<std::string> freed;
        std::vector<int> heldAtMessage;
        UiHooks().ShowMessage = [&](const QString&) {
            if (watch)
                freed = OfSection(watch->Stop(), marked.code);
            const std::vector<int> counts = scan.Counts(marked.code, marked.markers, true);
            heldAtMessage.insert(heldAtMessage.end(), counts.begin(), counts.end());
        };
        bool editorShown = false;
        MainWindowSlots().ShowModal = [&](QDialog& dialog) {
            QTimer::singleShot(0, &dialog, [&] {
                editorShown = dialog.isVisible();
                Session().UserSettings.IdleMinutes = 1;
                Session().UserSettings.IdleAction = 0;
                ShellState().IdleResetFlag = false;
                ShellState().LastActivityTick = SteadyMilliseconds() - 120000;
                watch = std::make_unique<kvtest::FreedTextWatch>("zWpX");
                window->Idle()->timerTimeout_Timer();
            });
            return dialog.exec();
        };
        window->findChild<QAction*>(QLatin1String(c.edit))->trigger();
        // The editor went as Cancel; the action follows once the window's code went on.
        window->Idle()->timerTimeout_Timer();
        watch.reset();
        Session().UserSettings.IdleMinutes = 0;
        EXPECT_TRUE(editorShown);
        EXPECT_FALSE(Session().ShowPrivate);
        EXPECT_EQ(freed, std::vector<std::string>()) << "let go of unwiped";
        ASSERT_EQ(heldAtMessage.size(), static_cast<std::size_t>(marked.markers))
            << "the message came once";
        EXPECT_EQ(heldAtMessage, std::vector<int>(heldAtMessage.size(), 0));
        UiHooks() = DefaultUiHooks();
        Settle();
        SelectSection(0);
        Settle();
    }
}
