// Speed of the contact list and the address export on a file of many contacts (10,000 by
// default, half of them private, in 20 categories, stored through the real save path), each
// against the floor max(R, P): R, the plain read of every column the cache reads of the rows;
// P, the decrypt of what the list needs of each row (its payload and its owned name text) by
// the cache's batched decrypt step, on every core the process may use at once (D, the same on
// one core, and D / cores beside it):
//   - the address book's first show (nothing decrypted yet): the window built, every
//     contact in its list, the first contact loaded and shown, painted; and the heap per contact
//     with the window open, beside the cache's share;
//   - of it the list's first fill F (the data call alone); the shown window painted again;
//   both first on fresh pages, as in a program just started, then on the heap the run before
//   let go of, with the page faults of the fresh one: the difference is what the fresh pages
//   cost;
//   - the same window's first show on a file without contacts (what no row shortens);
//   - the refills with the rows in memory against D: every row, and one category;
//   - the address export of every contact (the file's text, as the export writes it) against
//     max(R, P) of the payloads it decrypts;
//   - the search over the contacts in the Find window, the text typed and Find clicked, after the
//     address book's list: the first decrypts every contact's payload once more for the texts
//     the search looks in (the list kept what it shows), against max(R, P); the second, the text
//     typed again, finds them kept, against D; and the search's pass alone, without the window.
// Sizes: --contacts-rows=N (10000; 100000 and 1000000 on demand), --contacts-threads=N (0: every
// core: the cache's decrypt workers; P always takes every core).
#include "BenchContacts.h"
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "KeyedBenchFile.h"
#include "SearchBench.h"
#include "WindowShow.h"
#include "contacts/records/ContactStore.h"
#include "contacts/view/ContactsModule.h"
#include "contacts/view/frmAddress.h"
#include "exchange/AddressExport.h"
#include "platform/Parallel.h"
#include "storage/DatabaseFile.h"
#include "storage/Session.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

namespace {

using kvbench::Option;
using kvbench::Seconds;
using namespace kv;

constexpr int kContactCategories = kvbench::kBenchContactCategories;

int RunContacts(int argc, char** argv)
{
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();
    const long rows = Option(argc, argv, "--contacts-rows", 10000);
    const int threads = static_cast<int>(Option(argc, argv, "--contacts-threads", 0));
    const int cores = threads > 0 ? threads : UsableCpuCount();

    kvbench::KeyedBenchFile file(QStringLiteral("contacts.kvn"));
    if (!file.Made()) {
        std::printf("contacts: cannot create the file\n");
        return 1;
    }
    Database& db = file.Db();
    ContactCache().SetDecryptThreads(threads);

    const double stored = Seconds([&] {
        db.BeginTrans();
        for (long i = 0; i < rows; ++i) {
            Contact c =
                kvbench::BenchContact(i, QStringLiteral("A note of some length, %1.").arg(i));
            SaveContact(db, c, &kvbench::BenchEmailOf);
        }
        db.CommitTrans();
    });
    std::printf("contacts: %ld contacts (half private) stored in %.1f s; %d cores\n", rows, stored,
                cores);

    // R, D and P of every column and value the list's fill reads and decrypts: the payloads,
    // the owned name texts beside them, the category ids in the clear.
    const kvbench::CacheFloors floors =
        kvbench::MeasureCacheFloors(db, ContactCache(), AllContactsScope());
    const double D = floors.Decrypt;
    // Fewer runs of a large file: each takes seconds, and the best of fewer is no better.
    const int runs = rows > 200000 ? 2 : 5;

    // Refills with the rows in memory: every row (the list's "All" entry, private ones shown),
    // and one category of the twenty (about a tenth of the rows, half of them private).
    // Private contacts shown, as in the window: while they are hidden the cache drops their
    // texts and the list leaves them out, which would list half the rows.
    const bool showPrivate = Session().ShowPrivate;
    Session().ShowPrivate = true;
    // The first fills on fresh pages, as a program just started makes them, and on the heap the
    // fill before let go of.
    double first = 1e9, firstReused = 1e9, refill = 1e9, refillCategory = 1e9;
    std::size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        ContactCache().Wipe();
        kvbench::HandBackFreedHeap();
        first = std::min(first, Seconds([&] { listed = ListContacts(db, -1, true).size(); }));
        ContactCache().Wipe();
        firstReused = std::min(firstReused, Seconds([&] { ListContacts(db, -1, true); }));
        for (int again = 0; again < 3; ++again)
            refill = std::min(refill, Seconds([&] { ListContacts(db, -1, true); }));
        for (int category = 1; category <= 5; ++category)
            refillCategory =
                std::min(refillCategory, Seconds([&] { ListContacts(db, category, false); }));
    }
    Session().ShowPrivate = showPrivate;

    // What the cache holds per contact: the heap freed by its wipe after a fill.
    ContactCache().Wipe();
    ContactCache().Sync(db, AllContactsScope());
    const std::size_t held = ContactCache().Size();
    const std::size_t before = kvbench::HeapInUse();
    ContactCache().Wipe();
    const std::size_t after = kvbench::HeapInUse();
    const double bytesPerRow = held ? static_cast<double>(before - after) / held : 0;

    // The export: the file's whole text, every contact shown, nothing decrypted before. Its
    // floors are those of the payloads alone: the export needs no name.
    double exported = 1e9;
    qsizetype exportSize = 0;
    for (int run = 0; run < 3; ++run)
        exported = std::min(exported, Seconds([&] {
                                QByteArray text = AddressExportText(db, true);
                                exportSize = text.size();
                                text.fill('\0');
                            }));
    const double exportBound = floors.PayloadBound();

    // The address book as the section opens it, every category listed, private contacts shown.
    const auto makeWindow = [] { return std::make_unique<frmAddress>(); };
    const auto wipeCache = [] { ContactCache().Wipe(); };
    const auto listedRows = [](QWidget& w) {
        return static_cast<std::size_t>(static_cast<frmAddress&>(w).List()->model()->rowCount());
    };
    kvbench::WindowShowFigures window;
    {
        const kvbench::LentToSession lent(db);
        window = kvbench::MeasureFirstShow(
            makeWindow, wipeCache, listedRows,
            [](QWidget& w) { return static_cast<frmAddress&>(w).CurrentContactKey() != 0; },
            rows > 200000 ? 1 : 3);
    }
    const int workers = ContactCache().LastFillWorkers();
    // The search after the list (a first name found in one contact; every text looked in).
    const kvbench::SearchFigures search = kvbench::TimeSearchAfterList(
        db, [] { return std::make_shared<ContactsModule>(); },
        QStringLiteral("First%1").arg(rows / 2),
        [] { ListContacts(Session().CurrentDatabase, -1, true); },
        [] { return ContactCache().DecryptCount(); }, [] { ContactCache().Wipe(); }, 3);
    // The same window on a file without contacts: its construction, show and paint, which no
    // row of the file shortens.
    kvbench::WindowShowFigures empty;
    {
        const QString emptyPath = file.Beside(QStringLiteral("empty.kvn"));
        if (CreateDatabaseFile(emptyPath) != 0) {
            std::printf("contacts: cannot create the empty file\n");
            return 1;
        }
        Database emptyDb = DBEngine::OpenDatabase(emptyPath);
        {
            const kvbench::LentToSession lent(emptyDb);
            empty = kvbench::MeasureFirstShow(
                makeWindow, wipeCache, listedRows, [](QWidget&) { return true; }, 3);
        }
        ContactCache().Wipe();
        emptyDb.Close();
    }

    const double bound = floors.Bound();
    std::printf("  %zu contacts listed; %d decrypt workers\n", listed, workers);
    kvbench::PrintFloors(floors, "the rows");
    std::printf("  cache held per contact                     %9.0f bytes (target <= 512)\n",
                bytesPerRow);
    std::printf("  export of every contact (%lld bytes)    %9.2f ms  export / max(R, payload P "
                "%.2f ms) %.2f (target <= 1.2)\n",
                static_cast<long long>(exportSize), exported * 1e3, floors.PayloadParallel * 1e3,
                exported / exportBound);
    std::printf("  compared: the address export's text of every contact, nothing decrypted "
                "before | against: max(R, P) of the same rows' payloads\n");
    std::printf("  refill, every row                          %9.2f ms  refill / D %.3f (target "
                "<= 0.05)\n",
                refill * 1e3, refill / D);
    std::printf("  refill, one category of the twenty         %9.2f ms  refill / D %.3f\n",
                refillCategory * 1e3, refillCategory / D);
    std::printf("  payload decode on one core                 %9.2f ms  (%.2f us per row)\n",
                floors.Decode * 1e3, floors.Rows ? floors.Decode * 1e6 / floors.Rows : 0.0);
    std::printf("     F  the list's data call alone, first    %9.2f ms  F / max(R, P) %s\n",
                first * 1e3, kvbench::FloorRatioText(first, floors.Read, floors.Spread).c_str());
    std::printf("        the same on the heap the fill before let go of  %9.2f ms  / max(R, P) "
                "%s\n",
                firstReused * 1e3,
                kvbench::FloorRatioText(firstReused, floors.Read, floors.Spread).c_str());
    std::printf("  the address book's first show: %zu items, the first contact shown  %9.2f ms  "
                "/ max(R, P) %s (target <= 1.2); %ld page faults\n",
                window.Items, window.FirstShow * 1e3,
                kvbench::FloorRatioText(window.FirstShow, floors.Read, floors.Spread).c_str(),
                window.PageFaults);
    std::printf(
        "     the same on the heap the show before let go of  %9.2f ms  / max(R, P) %s\n",
        window.FirstShowReused * 1e3,
        kvbench::FloorRatioText(window.FirstShowReused, floors.Read, floors.Spread).c_str());
    std::printf("  the shown address book painted again       %9.2f ms\n", window.Paint * 1e3);
    std::printf("  the empty address book's first show (no contact)  %9.2f ms  (a paint of it "
                "%.2f ms); the filled one less it %.2f ms / max(R, P) %.2f\n",
                empty.FirstShow * 1e3, empty.Paint * 1e3,
                (window.FirstShow - empty.FirstShow) * 1e3,
                (window.FirstShow - empty.FirstShow) / bound);
    std::printf("  heap per contact with the window open      %9.0f bytes (the cache alone %.0f; "
                "%ld contacts)\n",
                window.HeapBytes / static_cast<double>(rows), bytesPerRow, rows);
    if (window.Items != listed)
        std::printf("  FAILED: the window lists %zu contacts, the list %zu\n", window.Items,
                    listed);
    if (!window.Painted || !empty.Painted)
        std::printf("  FAILED: a timed show ended before its window was painted\n");
    if (!window.FirstShown)
        std::printf("  FAILED: the window showed no contact\n");
    kvbench::PrintSearchAfterList(search, floors, "contact");
    kvbench::PrintFloorVerdict("the address book's first show, nothing decrypted yet: the window "
                               "built, every contact listed, the first contact shown, painted",
                               "max(R, P): the plain read of every column the cache reads of the "
                               "same rows, or their payload and name decrypt on every core at once",
                               window.FirstShow, floors.Read, floors.Spread, 1.2);
    return window.Items == listed && window.FirstShown && window.Painted && search.Ok() ? 0 : 1;
}

} // namespace

KELVANE_BENCH("contacts", RunContacts,
              "The address book's first show on a file of many contacts (the window, its items, "
              "the first contact\n"
              "shown), the list's fill and refills, the heap per contact, and the address export.\n"
              "  --contacts-rows=N     contacts (10000)\n"
              "  --contacts-threads=N  the cache's decrypt workers (0: every core)")
