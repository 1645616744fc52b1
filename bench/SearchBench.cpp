// The search across sections over a file of many records of one section, for every section, in
// the Find window as the user runs it: the text typed key by key, Find clicked, every hit made
// an item of the window's hit list, the list shown.
//   - the first search with nothing decrypted yet, against the record cache's first fill of the
//     same rows (which it contains; target 1.0);
//   - Cancel clicked during that search (at most 0.3 s into it, before its end), from another
//     thread as the user's click comes: how soon the pass stops after it (target 50 ms), and
//     the summary, which must say how many records were searched;
//   - after the section's list (its window's list read, every row): the first search, against
//     max(R, P) of the same rows (target 1.2), and a second one, the text typed again, against
//     D (target 0.05); each beside the section's search pass alone;
// every figure the median of the runs, each size's verdicts printed.
//   kelvane-bench search                                 10,000 and 100,000 rows, every section
//   kelvane-bench search --search-rows=1000000 --search-sections=memos,contacts
// --search-runs=N (3): runs of each figure, the medians printed.
// --search-first: each run times the first search before the fill, not after it.
#include "SearchBench.h"

#include "BenchContacts.h"
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "FindWindow.h"
#include "KeyedBenchFile.h"
#include "WindowShow.h"
#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/BudgetModule.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/DiaryRecord.h"
#include "calendar/view/CalendarModule.h"
#include "calendar/view/DiaryModule.h"
#include "contacts/records/ContactStore.h"
#include "contacts/view/ContactsModule.h"
#include "notes/records/ConfidentialRecord.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "notes/records/TaskRecord.h"
#include "notes/view/ConfidentialModule.h"
#include "notes/view/MemoModule.h"
#include "notes/view/TaskModule.h"
#include "platform/Parallel.h"
#include "platform/SecretArena.h"
#include "records/RecordSearch.h"
#include "storage/BaseDates.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"

#include <QApplication>
#include <QDate>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kvbench {

// Takes both measures of a search after the list, for a module already registered and a database
// already lent to the session. Each run calls list twice: once before two searches in one Find
// window, and once before two bare passes, so that each first search starts from what the list
// alone leaves behind. list must therefore bring the caches back to that state itself, because
// nothing is wiped here. The callers pass a list that wipes first.
SearchFigures TimeSearchAfterList(kv::SectionModule& module, const QString& needle,
                                  const std::function<void()>& list,
                                  const std::function<std::uint64_t()>& decrypts, int runs)
{
    using namespace kv;
    // The flags gather over all the runs: one run that decrypted sets FirstDecrypted or
    // SecondDecrypted for good, and one failed click clears Clicked for good. Hits and Listed are
    // simply those of the last run.
    SearchFigures figures;
    figures.Runs = runs;
    SearchQuery query;
    query.Text = needle;
    // The bare pass takes the session's own setting for private records, so its count can be held
    // against what the Find window lists under the same session.
    query.ShowPrivate = Session().ShowPrivate;
    std::size_t hits = 0;
    // The section's search without a window: hits goes back to zero at the start, so the count is
    // that of one pass and not a sum over the runs. Each candidate is wiped as soon as it is
    // counted, so nothing found piles up while the time is taken.
    const auto pass = [&] {
        hits = 0;
        module.SearchRecords(SearchVisitor(query, [&](SearchCandidate& candidate) {
            ++hits;
            WipeCandidate(candidate);
            return true;
        }));
    };
    std::vector<double> firstPasses, secondPasses;
    std::vector<double> faults;
    for (int run = 0; run < runs; ++run) {
        list();
        {
            // The inner block closes this window, and with it its hit list, before list runs again
            // for the bare passes. Both searches must use the same window, as the second stands
            // for the text typed again.
            FindWindowRun find(module.Code());
            const long before = MinorPageFaults();
            // Read after the list and just before the search, so that the list's own decryptions
            // don't count. Only the difference matters: a count of 10,000 before and 10,000 after
            // means that the search decrypted nothing, however many rows the list did.
            const std::uint64_t listed = decrypts();
            figures.FirstWindows.push_back(find.Search(needle));
            faults.push_back(static_cast<double>(MinorPageFaults() - before));
            figures.FirstDecrypted = figures.FirstDecrypted || decrypts() != listed;
            figures.Clicked = figures.Clicked && find.Ran();
            // The window's count for this run, which hides the outer hits that the bare pass
            // writes. Listed is taken from here and Hits from the pass, and PrintSearchAfterList
            // compares the two.
            const std::size_t hits = find.Listed();
            const std::uint64_t decrypted = decrypts();
            figures.SecondWindows.push_back(find.Search(needle));
            // The second search must have run and must list as many hits as the first. A click
            // that left an empty or partial list behind would otherwise give a very short time
            // that looks like a good one.
            figures.Clicked = figures.Clicked && find.Ran() && find.Listed() == hits;
            figures.SecondDecrypted = figures.SecondDecrypted || decrypts() != decrypted;
            figures.Listed = hits;
        }
        // The window's searches may have left more in the cache than the list does, so the list is
        // made anew before the bare pass is timed as a first search.
        list();
        firstPasses.push_back(Seconds(pass));
        const std::uint64_t decrypted = decrypts();
        // No list comes between the two passes: this one must find what the first left in the
        // cache, which is what makes it a second search. The decrypt count around it has to stay
        // the same.
        secondPasses.push_back(Seconds(pass));
        figures.SecondDecrypted = figures.SecondDecrypted || decrypts() != decrypted;
        figures.Hits = hits;
    }
    figures.FirstWindow = Median(figures.FirstWindows);
    figures.SecondWindow = Median(figures.SecondWindows);
    figures.FirstPass = Median(firstPasses);
    figures.SecondPass = Median(secondPasses);
    figures.FirstFaults = static_cast<long>(Median(faults));
    return figures;
}

// The same figures for a caller that has only an open database and a way to make the module. It
// lends the database to the session, registers the module, puts wipe before every list and leaves
// the cache wiped at the end. RunSection, which has already done the lending and registering,
// calls the other overload directly.
SearchFigures TimeSearchAfterList(
    kv::Database& db, const std::function<std::shared_ptr<kv::SectionModule>()>& makeModule,
    const QString& needle, const std::function<void()>& list,
    const std::function<std::uint64_t()>& decrypts, const std::function<void()>& wipe, int runs)
{
    // Declared before the section so that it is destroyed after it: the module is still registered
    // only while the session has the database.
    const LentToSession lent(db);
    RegisteredSection section(makeModule());
    const SearchFigures figures = TimeSearchAfterList(
        section.Module(), needle,
        [&] {
            // Without the wipe a list after the first would find its rows already decrypted, and
            // the search after it would start from what earlier searches had left as well. With 3
            // runs this is called 6 times, twice in each.
            wipe();
            list();
        },
        decrypts, runs);
    wipe();
    return figures;
}

namespace {

// "median (lowest to highest)" of some runs, in ms.
std::string RunsText(const std::vector<double>& runs)
{
    // min_element and max_element return the end iterator for an empty vector, which must not be
    // read, so no runs give an empty text. Otherwise seconds become milliseconds: 0.010, 0.012 and
    // 0.015 print as "12.00 ms (10.00 to 15.00)".
    if (runs.empty())
        return {};
    char text[120];
    std::snprintf(text, sizeof text, "%.2f ms (%.2f to %.2f)", Median(runs) * 1e3,
                  *std::min_element(runs.begin(), runs.end()) * 1e3,
                  *std::max_element(runs.begin(), runs.end()) * 1e3);
    return text;
}

} // namespace

// Prints the figures with their floors, then the failures, then one verdict line for each of the
// two searches. The first search has two possible yardsticks, chosen by FirstDecrypted, and the
// ratio, target and wording picked there are used again in its verdict line, so the three must be
// set together in each branch.
void PrintSearchAfterList(const SearchFigures& f, const CacheFloors& floors, const char* noun)
{
    const double bound = floors.PayloadBound(), D = floors.Decrypt;
    const double secondRatio = f.SecondWindow / D;
    std::printf("  Find window after the %s list, first search, %zu hits listed: %s; %ld page "
                "faults\n",
                noun, f.Listed, RunsText(f.FirstWindows).c_str(), f.FirstFaults);
    // The first search's floor is what it decrypts: the payloads of the rows the list read.
    // Where the list kept all it needs, it decrypts nothing and is judged as a second search.
    double firstRatio = 0, firstTarget = 0;
    const char* firstAgainst = "";
    // With a first search of 110 ms and a bound of 100 ms, a search that decrypted is judged as
    // 1.10 against 1.20. If no run decrypted anything, the bound no longer describes its work and
    // D takes its place: 4 ms against a D of 100 ms is 0.04, within 0.05.
    if (f.FirstDecrypted) {
        firstRatio = f.FirstWindow / bound;
        firstTarget = 1.2;
        firstAgainst = "max(R, P of the payloads)";
        std::printf("     its floor: the payloads the list decrypted, again (R %.2f ms, P %.2f ms; "
                    "P median %.2f, worst %.2f ms)\n",
                    floors.Read * 1e3, floors.PayloadSpread.Best * 1e3,
                    floors.PayloadSpread.Median * 1e3, floors.PayloadSpread.Worst * 1e3);
        std::printf("     / max(R, P) %s (target <= 1.20: %s)\n",
                    FloorRatioText(f.FirstWindow, floors.Read, floors.PayloadSpread).c_str(),
                    Verdict(firstRatio, 1.2));
    } else {
        firstRatio = f.FirstWindow / D;
        firstTarget = 0.05;
        firstAgainst = "D (the list kept all the search needs: it decrypted nothing, a second "
                       "search in effect)";
        std::printf("     it decrypted nothing (the list kept every text it looks in): a second "
                    "search in effect, / D %.3f (target <= 0.05: %s; / max(R, P) of the "
                    "payloads %.3f)\n",
                    firstRatio, Verdict(firstRatio, 0.05), f.FirstWindow / bound);
    }
    std::printf("  Find window, second search, the text typed again: %s\n",
                RunsText(f.SecondWindows).c_str());
    std::printf("     / D %.3f (target <= 0.05: %s)\n", secondRatio, Verdict(secondRatio, 0.05));
    std::printf("  the search's pass alone after the list, first %.2f ms (/ max(R, P) %.2f), "
                "second %.2f ms (/ D %.3f); medians of %d runs\n",
                f.FirstPass * 1e3, f.FirstPass / bound, f.SecondPass * 1e3, f.SecondPass / D,
                f.Runs);
    if (f.SecondDecrypted)
        std::printf("  FAILED: a second search decrypted rows again\n");
    if (!f.Clicked)
        std::printf("  FAILED: a click on Find ran no search (Find disabled, or the list left as "
                    "it was)\n");
    // Without this check a search that matched nothing would pass the comparison below, as 0 hits
    // listed equals 0 hits found.
    if (f.Hits == 0)
        std::printf("  FAILED: the search found nothing\n");
    if (f.Listed != f.Hits)
        std::printf("  FAILED: the Find window lists %zu hits, the search found %zu\n", f.Listed,
                    f.Hits);
    std::printf("  verdict, first search after the list: %.3f x %s, target %.2f: %s\n", firstRatio,
                firstAgainst, firstTarget, Verdict(firstRatio, firstTarget));
    std::printf("  verdict, second search: %.3f x D, target 0.05: %s\n", secondRatio,
                Verdict(secondRatio, 0.05));
}

namespace {

using namespace kv;

// The records of every section hold "Partner n" (n of 300) in one of their texts for one row in
// four, so that "Partner 17" is found in about one row in a hundred, deep in a text where the
// section has a long one.
constexpr int kPartners = 300;
// It also matches the partners 170 to 179, so 11 of the 300 numbers hit. With a partner in one row
// of four that is 11 / 300 / 4, about 0.9% of the rows, or some 92 of 10,000.
const QString kNeedle = QStringLiteral("Partner 17");
constexpr std::uint8_t kOwner = 1; // the user LentToSession logs in
// 40 characters with the closing space. The accented letter and the euro sign keep the texts from
// being plain ASCII, and the words hold no "Partner", so Filler can't make a hit by itself.
const QString kWords = QStringLiteral("Caf\u00E9 \u20AC12,50 notes about the week ahead. ");

// A text of length characters of words, with the partner, when there is one, at its end.
QString Filler(int length, const QString& partner)
{
    // Whole repeats of kWords are added until the text is long enough, then it is cut to length.
    // The partner goes on after the cut, so it is never cut itself and the result may be longer
    // than length: Filler(60, "Partner 17") takes 80 characters, keeps 60 and returns 71.
    QString text;
    while (text.size() < length)
        text += kWords;
    text.truncate(length);
    return partner.isEmpty() ? text : text + QLatin1Char(' ') + partner;
}

// One section as the bench searches it.
struct SearchedSection {
    // Also the name that --search-sections is matched against and that RunLockMemory looks a
    // section up by.
    const char* Name = "";
    // What FindWindowRun is given to say which section to search; it must be the code of the
    // module that Module makes.
    int Code = 0;
    // Stores rows records; returns how many it stored (the diary holds one a day).
    std::function<long(Database& db, long rows)> Store;
    // Measures the floors over the same store and scope as Fill, so the ratios compare work on the
    // same rows.
    std::function<CacheFloors(Database& db)> Floors;
    // The store's first fill of every row the search reads, as the lists read them.
    std::function<void(Database& db)> Fill;
    // The section's list, as its window reads it (every row).
    std::function<void(Database& db)> List;
    // Empties the section's cache, so that the next fill, list or search has to decrypt again. The
    // timed steps rely on it being called before them, outside the timing.
    std::function<void()> Wipe;
    // A running count, used only by comparing two readings taken around a search.
    std::function<std::uint64_t()> Decrypts;
    // Makes a new module at each call. Sections only stores the way to make one, so listing the
    // sections creates no module.
    std::function<std::shared_ptr<SectionModule>()> Module;
};

// The store is held by reference and must outlive the returned function; the scope is copied, so
// it is fixed when Sections runs and not when the floors are measured.
template <class Record>
std::function<CacheFloors(Database&)> FloorsOf(RecordStore<Record>& store, RecordScope scope)
{
    return [&store, scope](Database& db) { return MeasureCacheFloors(db, store, scope); };
}

// Takes the store and scope in the same way as FloorsOf. A section must give the same pair to
// both, or its fill would be judged against the floors of other rows.
template <class Record>
std::function<void(Database&)> FillOf(RecordStore<Record>& store, RecordScope scope)
{
    return [&store, scope](Database& db) { store.Sync(db, scope); };
}

// Builds the table of sections that both benches work from. Each Store has its own fixed seed, so
// a bench run again draws the same numbers, and each returns the index of the first refused row,
// which is also how many were stored: a refusal at row 500 returns 500. Every section must put
// partner's text somewhere its search looks, since all are searched for kNeedle.
std::vector<SearchedSection> Sections()
{
    std::vector<SearchedSection> sections;
    // Draws once for whether the row has a partner and, in one row of four, once more for its
    // number, 0 to 299. It holds nothing itself, so the Store functions can keep copies of it
    // after Sections returns.
    const auto partner = [](std::mt19937& random) {
        return random() % 4 == 0 ? QStringLiteral("Partner %1").arg(random() % kPartners)
                                 : QString();
    };
    {
        SearchedSection s;
        s.Name = "contacts";
        s.Code = ContactSectionCode;
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261201);
            for (long i = 0; i < rows; ++i) {
                // The space before the row number keeps it apart from the partner's: without it
                // "Partner 1" in row 7 would read "Partner 17" and be a false hit.
                Contact c =
                    BenchContact(i, Filler(30, partner(random)) + QStringLiteral(" %1.").arg(i));
                if (SaveContact(db, c, &BenchEmailOf) != 0)
                    return i;
            }
            return rows;
        };
        s.Floors = FloorsOf(ContactCache(), AllContactsScope());
        s.Fill = FillOf(ContactCache(), AllContactsScope());
        // The contact window's own listing rather than the plain fill, so a search after it starts
        // from what that listing leaves in the cache. The list it returns isn't kept.
        s.List = [](Database& db) { ListContacts(db, -1, true); };
        s.Wipe = [] { ContactCache().Wipe(); };
        s.Decrypts = [] { return ContactCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<ContactsModule>(); };
        sections.push_back(std::move(s));
    }
    {
        SearchedSection s;
        s.Name = "calendar";
        s.Code = CalendarSectionCode;
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261202);
            for (long i = 0; i < rows; ++i) {
                // Days from 1 January 2010 to 29 December 2019, 3,649 days later, drawn at random,
                // so rows stored one after another are not in date order.
                const QDate day = QDate(2010, 1, 1).addDays(static_cast<int>(random() % 3650));
                AppointmentRecord record;
                record.Owner = kOwner;
                record.Private = i % 4 == 3;
                // Minutes since MinuteBaseDate: whole days of 1,440, then 7:00 (420), then 0 to
                // 149 steps of five minutes. The latest start is 420 + 745 = 1,165, or 19:25, so
                // an appointment of an hour ends by 20:25 on the same day.
                record.Start = static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440 + 420 +
                                                         5 * static_cast<int>(random() % 150));
                record.End = record.Start + 60;
                record.Subject = QStringLiteral("Meeting %1").arg(i);
                record.Location = QStringLiteral("Room %1").arg(i % 40);
                record.Notes = Filler(60, partner(random));
                if (SaveAppointment(db, record) != 0)
                    return i;
            }
            return rows;
        };
        s.Floors = FloorsOf(AppointmentCache(), RecordScope());
        s.Fill = FillOf(AppointmentCache(), RecordScope());
        // Copies the fill, so it has to come after s.Fill is set; copied earlier, it would be an
        // empty function that throws when called. The list and the fill are then the same read of
        // the store.
        s.List = s.Fill;
        s.Wipe = [] { AppointmentCache().Wipe(); };
        s.Decrypts = [] { return AppointmentCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<CalendarModule>(); };
        sections.push_back(std::move(s));
    }
    {
        SearchedSection s;
        s.Name = "diary";
        s.Code = DiarySectionCode;
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261203);
            // One entry a day, back from the bench's today; the diary refuses days more than
            // about a century back.
            const long days = std::min(rows, 36500L);
            // Each entry has its own day, counting back from kBenchToday, as the diary holds one a
            // day. Asked for 100,000 rows it stores 36,500 and returns that number, which
            // RunSection accepts.
            for (long i = 0; i < days; ++i)
                if (SaveDiaryEntry(db, -1, kOwner, kBenchToday.addDays(-static_cast<int>(i)),
                                   QStringLiteral("Day %1: ").arg(i) + Filler(200, partner(random)))
                        .Message != 0)
                    return i;
            return days;
        };
        s.Floors = FloorsOf(DiaryCache(), RecordScope());
        s.Fill = FillOf(DiaryCache(), RecordScope());
        s.List = s.Fill;
        s.Wipe = [] { DiaryCache().Wipe(); };
        s.Decrypts = [] { return DiaryCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<DiaryModule>(); };
        sections.push_back(std::move(s));
    }
    {
        SearchedSection s;
        s.Name = "memos";
        s.Code = MemoSectionCode;
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261204);
            // A fixed time instead of the clock, so the memos' times don't change from one run of
            // the bench to the next.
            const QDateTime now(kBenchToday, QTime(9, 0));
            for (long i = 0; i < rows; ++i) {
                MemoRecord memo = NewMemoDefaults(kOwner, static_cast<int>(random() % 11), now);
                memo.Private = i % 4 == 3;
                memo.Subject = QStringLiteral("Memo %1").arg(i);
                // From 200 to 1,999 characters, about 1,100 on average, by far the longest texts
                // of any section here. The partner is at the very end, so a hit is found only
                // after the rest of the text has been gone through.
                memo.Memo = Filler(200 + static_cast<int>(random() % 1800), partner(random));
                if (SaveMemo(db, memo, kOwner, now).Message != 0)
                    return i;
            }
            return rows;
        };
        s.Floors = FloorsOf(MemoCache(), MemoScope(-1));
        s.Fill = FillOf(MemoCache(), MemoScope(-1));
        // The memo window's own listing, which may keep something other than what the plain fill
        // keeps; the search after the list is measured from that state.
        s.List = [](Database& db) { ListMemos(db, -1); };
        s.Wipe = [] { MemoCache().Wipe(); };
        s.Decrypts = [] { return MemoCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<MemoModule>(); };
        sections.push_back(std::move(s));
    }
    {
        SearchedSection s;
        s.Name = "tasks";
        s.Code = TaskSectionCode;
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261205);
            for (long i = 0; i < rows; ++i) {
                TaskRecord task = NewTaskDefaults(static_cast<int>(random() % 11));
                task.Private = i % 4 == 3;
                task.Subject = QStringLiteral("Task %1").arg(i);
                task.Note = Filler(80, partner(random));
                if (SaveTask(db, task, kOwner).Message != 0)
                    return i;
            }
            return rows;
        };
        s.Floors = FloorsOf(TaskCache(), TaskScope(-1, true));
        s.Fill = FillOf(TaskCache(), TaskScope(-1, true));
        s.List = s.Fill;
        s.Wipe = [] { TaskCache().Wipe(); };
        s.Decrypts = [] { return TaskCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<TaskModule>(); };
        sections.push_back(std::move(s));
    }
    {
        SearchedSection s;
        s.Name = "confidential";
        s.Code = ConfidentialSectionCode;
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261206);
            const QDateTime now(kBenchToday, QTime(9, 0));
            for (long i = 0; i < rows; ++i) {
                // The kinds 1 to 16 in turn, so every 16 rows in a row cover each of them once.
                ConfidentialRecord record =
                    NewConfidentialRecord(1 + static_cast<int>(i % 16), kOwner);
                record.Private = i % 4 == 3;
                record.Fields[0] = QStringLiteral("Secret %1").arg(i);
                record.Notes = Filler(80, partner(random));
                if (SaveConfidential(db, record, kOwner, now).Message != 0)
                    return i;
            }
            return rows;
        };
        s.Floors = FloorsOf(ConfidentialCache(), RecordScope());
        s.Fill = FillOf(ConfidentialCache(), RecordScope());
        s.List = s.Fill;
        s.Wipe = [] { ConfidentialCache().Wipe(); };
        s.Decrypts = [] { return ConfidentialCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<ConfidentialModule>(); };
        sections.push_back(std::move(s));
    }
    {
        SearchedSection s;
        s.Name = "budget";
        s.Code = BudgetSectionCode;
        // Over ten years and three budgets, half of them private: every one a description, one
        // in four a partner, one in ten a note.
        s.Store = [partner](Database& db, long rows) {
            std::mt19937 random(20261215);
            const QDate firstDay(2007, 1, 1);
            // 3,652 days from the first to the last, hence the days + 1 below: rows 0 to 3,652
            // fall on 3,653 different days, 31 December 2016 included, and row 3,653 starts over
            // on the first.
            const int days = static_cast<int>(firstDay.daysTo(QDate(2016, 12, 31)));
            for (long i = 0; i < rows; ++i) {
                BudgetTransaction t =
                    InitTransaction(1, static_cast<int>(i % 20), firstDay.addDays(i % (days + 1)));
                // Runs through 0 to 3, and the two upper values make the row private: rows 2 and 3
                // of every four.
                t.DCWB = static_cast<std::int16_t>(i % 4);
                t.Private = t.DCWB >= 2;
                t.Amount = Currency{(1 + i % 5000) * 100};
                t.Description = QStringLiteral("Item %1").arg(i);
                // The partner has a field to itself here, so a hit comes from a short text, unlike
                // in the sections where it ends a long one.
                t.BizPartner = partner(random);
                t.HasNote = random() % 10 == 0;
                if (t.HasNote)
                    t.Note = QStringLiteral("Paid on row %1, see the receipt").arg(i);
                if (SaveTransaction(db, t, static_cast<std::uint8_t>(i % 3)) != 0)
                    return i;
            }
            return rows;
        };
        s.Floors = FloorsOf(BudgetCache(), BudgetScope(-1));
        s.Fill = FillOf(BudgetCache(), BudgetScope(-1));
        s.List = s.Fill;
        s.Wipe = [] { WipeBudgetCache(); };
        s.Decrypts = [] { return BudgetCache().DecryptCount(); };
        s.Module = [] { return std::make_shared<BudgetModule>(); };
        sections.push_back(std::move(s));
    }
    return sections;
}

// Benches one section at one size on a file of its own: store the rows, measure the floors, time
// the fill against the first search, time Cancel, time the searches after the list, then print it
// all. Printing waits until everything is measured, because the cold search's hits are checked
// against those found after the list. Returns 0 when the checks in its last line hold, 1
// otherwise.
int RunSection(const SearchedSection& section, long rows, int runs, bool searchFirst)
{
    KeyedBenchFile file(QStringLiteral("search.kvn"));
    if (!file.Made()) {
        std::printf("search: cannot create the file\n");
        return 1;
    }
    long stored = 0;
    const double storing = Seconds([&] {
        // One transaction around all the rows, as a commit for each would make storing 100,000 of
        // them far slower. It is committed even when a row was refused; the count stored is looked
        // at afterwards.
        file.Db().BeginTrans();
        stored = section.Store(file.Db(), rows);
        file.Db().CommitTrans();
    });
    std::printf("\nsearch, %s: %ld rows stored in %.1f s; %d cores\n", section.Name, stored,
                storing, UsableCpuCount());
    // 36,500 is the most that the diary stores, so its run for 100,000 rows goes on with 36,500,
    // while for 10,000 rows every one of them must have been stored.
    if (stored < std::min(rows, 36500L)) {
        std::printf("  FAILED: %ld of the rows were refused\n", rows - stored);
        return 1;
    }
    const CacheFloors floors = section.Floors(file.Db());
    // Lent for the rest of the function. The fills, lists and searches below go through the
    // session's database, as they would in the program, and no longer through file.Db().
    const LentToSession lent(file.Db());
    Database& db = Session().CurrentDatabase;
    if (section.Code == BudgetSectionCode) {
        // A file with budget rows has its user's budget names row, made when the budget window
        // first listed them; without it the first search would make it in one timed run.
        BudgetNameList names;
        if (LoadBudgetNames(db, CurrentBudgetUser(), names) < 3) {
            std::printf("search: cannot make the budget names row\n");
            return 1;
        }
    }
    // FindWindowRun is given only a section code, so the module must stay registered while any of
    // the windows below is open.
    RegisteredSection registered(section.Module());
    // One fill first warms the engine's page cache for every run.
    section.Wipe();
    section.Fill(db);

    std::vector<double> fills, colds, coldPasses;
    std::size_t coldListed = 0;
    bool coldRan = true;
    SearchQuery query;
    query.Text = kNeedle;
    query.ShowPrivate = true;
    // The wipe stands outside the timed part: only the fill itself is counted.
    const auto timeFill = [&] {
        section.Wipe();
        fills.push_back(Seconds([&] { section.Fill(db); }));
    };
    // Times the first search twice over, once through the Find window and once as a bare pass. The
    // second wipe is needed because the window's search has just filled the cache; without it the
    // bare pass would be timed as a second search.
    const auto timeCold = [&] {
        section.Wipe();
        {
            FindWindowRun find(section.Code);
            colds.push_back(find.Search(kNeedle));
            coldRan = coldRan && find.Ran();
            coldListed = find.Listed();
        }
        section.Wipe();
        coldPasses.push_back(Seconds([&] {
            registered.Module().SearchRecords(SearchVisitor(query, [](SearchCandidate& candidate) {
                WipeCandidate(candidate);
                return true;
            }));
        }));
    };
    // Each run takes a fill and a cold search close together, so a slow spell of the machine tends
    // to touch both sides of the ratio. Whichever comes second may gain from what the first has
    // warmed, and searchFirst turns the order round to show how much.
    for (int run = 0; run < runs; ++run) {
        if (searchFirst) {
            timeCold();
            timeFill();
        } else {
            timeFill();
            timeCold();
        }
    }
    // Cancel during the first search with nothing decrypted: clicked a while into the pass (at
    // most 0.3 s, before its end), as the user stops a long search.
    const double cancelAt = std::min(0.3, Median(colds) / 4);
    std::vector<double> cancelStops, cancelPaints;
    std::size_t cancelsLate = 0, cancelsKept = 0;
    QString cancelSummary;
    for (int run = 0; run < runs; ++run) {
        section.Wipe();
        FindWindowRun find(section.Code);
        const FindWindowRun::Stop stop = find.SearchAndCancel(kNeedle, cancelAt);
        // The pass ended before the click came, or before its next pause looked at it: the
        // click then found the search over (and closed the window, as Cancel does then).
        if (stop.Stopped < 0 || (!stop.Cancelled && stop.Stopped <= 0.05)) {
            ++cancelsLate;
            continue;
        }
        cancelStops.push_back(stop.Stopped);
        cancelPaints.push_back(stop.Painted);
        cancelsKept += stop.Cancelled ? 0 : 1;
        cancelSummary = stop.Summary;
    }
    section.Wipe();
    // The session already has the database and the module is registered, so this is the overload
    // that takes the module. It doesn't wipe, so the list passed in does.
    const SearchFigures after = TimeSearchAfterList(
        registered.Module(), kNeedle,
        [&] {
            section.Wipe();
            section.List(db);
        },
        section.Decrypts, runs);
    section.Wipe();

    const double fill = Median(fills), cold = Median(colds);
    std::printf("  \"%s\" over %zu rows; medians of %d runs, %s first\n", qPrintable(kNeedle),
                floors.Rows, runs, searchFirst ? "search" : "fill");
    PrintFloors(floors, "every row");
    // The lambda returns a std::string and not its local buffer. That temporary, like the one from
    // FloorRatioText, lives until the whole printf call is done, so both c_str pointers stay valid
    // while they are printed.
    std::printf(
        "  the cache's first fill of the same rows: %s  / max(R, P) %s\n",
        [&] {
            char text[120];
            std::snprintf(text, sizeof text, "%.2f ms (%.2f to %.2f)", fill * 1e3,
                          *std::min_element(fills.begin(), fills.end()) * 1e3,
                          *std::max_element(fills.begin(), fills.end()) * 1e3);
            return std::string(text);
        }()
            .c_str(),
        FloorRatioText(fill, floors.Read, floors.Spread).c_str());
    std::printf("  Find window, first search, nothing decrypted yet, %zu hits listed: %.2f ms "
                "(%.2f to %.2f)  / the first fill %.2f (target <= 1.00: %s)\n",
                coldListed, cold * 1e3, *std::min_element(colds.begin(), colds.end()) * 1e3,
                *std::max_element(colds.begin(), colds.end()) * 1e3, cold / fill,
                Verdict(cold / fill, 1.0));
    std::printf(
        "  the search's pass alone, nothing decrypted yet: %.2f ms  / the first fill %.2f\n",
        Median(coldPasses) * 1e3, Median(coldPasses) / fill);
    if (!coldRan)
        std::printf("  FAILED: a click on Find ran no search\n");
    // The same rows are searched with an empty cache and after the list, so both must give the
    // same number of hits. A difference means that the state of the cache changes what is found.
    if (coldListed != after.Hits)
        std::printf("  FAILED: the first search lists %zu hits, the search found %zu\n", coldListed,
                    after.Hits);
    // Empty when every click came late, as can happen with a small file; there is then no median
    // to print and only the count of late clicks follows.
    if (!cancelStops.empty()) {
        const double stopped = Median(cancelStops);
        std::printf("  Cancel clicked %.0f ms into that search: the pass stopped %.2f ms after "
                    "the click (%.2f to %.2f), the last paint %.2f ms after it; \"%s\" (target "
                    "<= 50 ms: %s)\n",
                    cancelAt * 1e3, stopped * 1e3,
                    *std::min_element(cancelStops.begin(), cancelStops.end()) * 1e3,
                    *std::max_element(cancelStops.begin(), cancelStops.end()) * 1e3,
                    Median(cancelPaints) * 1e3, qPrintable(cancelSummary),
                    stopped <= 0.05 ? "met" : "NOT MET");
    }
    if (cancelsLate > 0)
        std::printf("  %zu of %d Cancel clicks came as the search ended (within 50 ms of "
                    "its end, before its next pause)\n",
                    cancelsLate, runs);
    if (cancelsKept > 0)
        std::printf("  FAILED: %zu searches went on to their end after Cancel\n", cancelsKept);
    PrintSearchAfterList(after, floors, section.Name);
    std::printf("  verdict, %s, %ld rows, first search against the first fill: %.2f, target "
                "1.00: %s\n",
                section.Name, stored, cold / fill, Verdict(cold / fill, 1.0));
    // The conditional applies to the whole chain of checks. The ratio of the cold search to the
    // fill and the time Cancel took are only printed: missing those targets doesn't change the
    // result, but a search that ran on after Cancel does.
    return after.Ok() && coldRan && coldListed == after.Hits && cancelsKept == 0 ? 0 : 1;
}

// Cuts at commas and drops empty parts: "10000,,100000" gives two, and an empty text gives none,
// which RunSearchBench takes as every section. Spaces are kept, so "memos, contacts" holds the
// unknown name " contacts".
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= text.size()) {
        // With no comma left, find returns npos and min turns it into the end of the text, so the
        // last part is taken like the others. from then becomes size + 1, which ends the loop.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        if (comma > from)
            parts.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return parts;
}

int RunSearchBench(int argc, char** argv)
{
    // Qt needs the application object before any widget is made, and the Find windows are widgets,
    // so it is made first and kept until the function returns.
    const std::unique_ptr<QApplication> app = WidgetApplication();
    std::string sizes = TextOption(argc, argv, "--search-rows");
    if (sizes.empty())
        sizes = "10000,100000";
    const std::vector<std::string> wanted = Split(TextOption(argc, argv, "--search-sections"));
    // At least one run, whatever was asked for: the medians and the lowest and highest times can't
    // be taken from no values.
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--search-runs", 3)));
    bool searchFirst = false;
    for (int i = 1; i < argc; ++i)
        searchFirst = searchFirst || std::string(argv[i]) == "--search-first";
    const std::vector<SearchedSection> sections = Sections();
    // Every name is checked before the first file is made, so a mistyped one ends the bench at
    // once with 2 and not after minutes of storing. Failed sections give 1.
    for (const std::string& name : wanted)
        if (std::none_of(sections.begin(), sections.end(),
                         [&](const SearchedSection& s) { return name == s.Name; })) {
            std::printf("search: no section \"%s\"\n", name.c_str());
            return 2;
        }
    int result = 0;
    for (const std::string& size : Split(sizes)) {
        // strtol gives 0 for a text that doesn't start with a number, and such a size is passed
        // over like a negative one.
        const long rows = std::strtol(size.c_str(), nullptr, 10);
        if (rows <= 0)
            continue;
        // The sections run in the order of the table, whatever order the names were given in. A
        // failure doesn't stop the rest; it stays in result.
        for (const SearchedSection& section : sections)
            if (wanted.empty() ||
                std::find(wanted.begin(), wanted.end(), section.Name) != wanted.end())
                result |= RunSection(section, rows, runs, searchFirst);
    }
    return result;
}

// The process's resident memory now (VmRSS), in MiB; 0 when it cannot be read.
double ResidentMiB()
{
    // Linux lists a process's figures here, one to a line. sscanf gives 1 only on the VmRSS line,
    // so kib stays 0 until then. The figure is in KiB: 204,800 is returned as 200.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %lf", &kib) == 1)
            break;
    std::fclose(status);
    return kib / 1024.0;
}

// The memory of the program through a session: the file opened, the memo list shown, the Find
// window's memo search, its contact search, then the lock (every cache wiped and what they held
// given back, the memo list read again with private records hidden, as the lock replaces the
// shown window).
int RunLockMemory(long rows)
{
    const std::vector<SearchedSection> sections = Sections();
    // Returns a reference into sections, which must not change while it is used. The name has to
    // be in the table, as the result of find_if is read without a check; both names asked for
    // below are there.
    const auto section = [&](const char* name) -> const SearchedSection& {
        return *std::find_if(sections.begin(), sections.end(),
                             [&](const SearchedSection& s) { return std::string(s.Name) == name; });
    };
    const SearchedSection& memos = section("memos");
    const SearchedSection& contacts = section("contacts");
    KeyedBenchFile file(QStringLiteral("lock.kvn"));
    if (!file.Made()) {
        std::printf("lock: cannot create the file\n");
        return 1;
    }
    file.Db().BeginTrans();
    const long storedMemos = memos.Store(file.Db(), rows);
    const long storedContacts = contacts.Store(file.Db(), rows);
    file.Db().CommitTrans();
    if (storedMemos < rows || storedContacts < rows) {
        std::printf("lock: FAILED: rows were refused\n");
        return 1;
    }
    const LentToSession lent(file.Db());
    Database& db = Session().CurrentDatabase;
    // Private memos are one in four, and they belong in the first list and in the searches, so
    // this comes before both.
    Session().ShowPrivate = true;
    // Empties whatever storing the rows may have left in the caches, so that the first reading is
    // that of a file just opened.
    WipeSectionCaches();
    const double opened = ResidentMiB();
    // Kept in a variable, as the window keeps what it shows, so that the list's own memory is part
    // of the readings from here until the lock.
    std::vector<NoteListEntry> shown = ListMemos(db, -1);
    const double listed = ResidentMiB();
    double memoSearch = 0, contactSearch = 0;
    std::size_t memoHits = 0, contactHits = 0;
    {
        // The window and the module are gone at the end of this block, before memory is read, so
        // the reading shows what the search leaves behind and not what an open window holds. The
        // contact search below is done in the same way.
        RegisteredSection registered(memos.Module());
        FindWindowRun find(memos.Code);
        find.Search(kNeedle);
        memoHits = find.Listed();
    }
    memoSearch = ResidentMiB();
    {
        RegisteredSection registered(contacts.Module());
        FindWindowRun find(contacts.Code);
        find.Search(kNeedle);
        contactHits = find.Listed();
    }
    contactSearch = ResidentMiB();
    // The lock: private records hidden, every cache wiped, the shown list read again.
    shown.clear();
    // clear drops the entries but keeps the vector's room, which would still count as memory in
    // use when the list is read again.
    shown.shrink_to_fit();
    // Must come before the list is read again: with private records hidden it leaves out one memo
    // in four, 25,000 of 100,000.
    Session().ShowPrivate = false;
    WipeSectionCaches();
    shown = ListMemos(db, -1);
    const double locked = ResidentMiB();
    // Compared with the reading when the list was first shown, not with the file just opened,
    // since the list is on show again after the lock: 330 MiB against 300 is 1.10, just on the
    // target. The test for zero avoids a division by it.
    const double ratio = listed > 0 ? locked / listed : 0;
    std::printf("\nlock, %ld memos and %ld contacts; resident memory:\n", rows, rows);
    std::printf("  the file opened                       %8.1f MiB\n", opened);
    std::printf("  the memo list shown                   %8.1f MiB\n", listed);
    std::printf("  after the memo search (%zu hits)      %8.1f MiB\n", memoHits, memoSearch);
    std::printf("  after the contact search (%zu hits)   %8.1f MiB\n", contactHits, contactSearch);
    std::printf("  after the lock, the memo list again   %8.1f MiB; the search texts' room %.1f "
                "MiB\n",
                locked, static_cast<double>(SecretArenaMappedBytes()) / (1 << 20));
    std::printf("  verdict, %ld rows: after the lock %.2f x the list shown, target 1.10: %s\n",
                rows, ratio, Verdict(ratio, 1.1));
    // Another size may follow in the same process, so neither the list nor the caches are left
    // filled for it.
    shown.clear();
    WipeSectionCaches();
    return ratio <= 1.1 ? 0 : 1;
}

// Runs the session once for each size of --lock-rows, 100,000 unless told otherwise, passing over
// sizes that are not positive numbers. The result is 1 if any size failed, and the sizes after it
// are still run.
int RunLockMemoryBench(int argc, char** argv)
{
    const std::unique_ptr<QApplication> app = WidgetApplication();
    std::string sizes = TextOption(argc, argv, "--lock-rows");
    if (sizes.empty())
        sizes = "100000";
    int result = 0;
    for (const std::string& size : Split(sizes))
        if (const long rows = std::strtol(size.c_str(), nullptr, 10); rows > 0)
            result |= RunLockMemory(rows);
    return result;
}

} // namespace

} // namespace kvbench

// This stands outside the namespaces, hence the kvbench:: in front. RunSearchBench is in an
// unnamed namespace inside kvbench, whose names can be reached through kvbench itself, but only
// within this source file. The defaults given in the help text repeat those in the code and have
// to be changed along with them.
KELVANE_BENCH("search", kvbench::RunSearchBench,
              "The Find window's search over every row of one section, for every section: the "
              "first search with\n"
              "nothing decrypted against the cache's first fill of the same rows, and Cancel "
              "clicked during it;\nafter the section's list, the "
              "first search against max(R, P) and the second, the text typed again, against D; "
              "each size's verdicts.\n"
              "  --search-rows=N[,N...]      rows, a file of each size (10000,100000)\n"
              "  --search-sections=NAME,...  contacts calendar diary memos tasks confidential "
              "budget (every one)\n"
              "  --search-runs=N             runs of each figure, the medians printed (3)\n"
              "  --search-first              each run times the first search before the fill")

KELVANE_BENCH("lock", kvbench::RunLockMemoryBench,
              "The process's resident memory through a session over a file of memos and "
              "contacts: opened, the memo\n"
              "list shown, after the Find window's memo search and its contact search, and after "
              "the lock, against\n"
              "the list shown (target 1.10).\n"
              "  --lock-rows=N[,N...]        memos and as many contacts, a file of each size "
              "(100000)")
