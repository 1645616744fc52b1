// Speed of the contact list and the address export on a file of many contacts (10,000 by
// default, half of them private, in 20 categories, stored through the real save path):
//   - the list's first fill F (nothing decrypted yet) against R, the plain read of the rows the
//     cache reads, and D, the decrypt on one core, by the cache's batched decrypt step, of what
//     the list needs of each row (its payload and its owned name text): F / max(R, D / cores);
//   - the refills with the rows in memory against D: every row, and one category;
//   - the bytes of heap the cache holds per contact after the fill;
//   - the address export of every contact (the file's text, as the export writes it) against
//     max(R, D / cores) of the payloads it decrypts;
//   - for comparison only, the values of D decrypted on every core at once (the same batched
//     step on threads started before the clock), and F against that: D / cores takes every core
//     to decrypt as fast beside the others as alone, which a shared or throttled machine does not
//     give, and this tells the fill's own cost from the machine's; the same for the payloads
//     alone, and the export against that.
// Sizes: --contacts-rows=N (10000; 100000 and 1000000 on demand), --contacts-threads=N (0: every
// core).
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "contacts/records/ContactStore.h"
#include "exchange/AddressExport.h"
#include "platform/Parallel.h"
#include "records/BatchDecrypt.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/OwnedText.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"
#include "storage/Wipe.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

using kvbench::Option;
using kvbench::Seconds;
using namespace kv;

constexpr int kKeyMaterialLength = 270;
constexpr int kCategories = 20;

QString AtSign(const QString& text)
{
    return text.contains(QLatin1Char('@')) ? text.trimmed() : QString();
}

int RunContacts(int argc, char** argv)
{
    const long rows = Option(argc, argv, "--contacts-rows", 10000);
    const int threads = static_cast<int>(Option(argc, argv, "--contacts-threads", 0));
    const int cores = threads > 0 ? threads : UsableCpuCount();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contacts.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("contacts: cannot create the file\n");
        return 1;
    }
    Database db = DBEngine::OpenDatabase(path);
    LoadMasterKeyMaterial(RandomByteString(kKeyMaterialLength));
    struct Cleanup {
        Database& db;
        ~Cleanup()
        {
            ContactCache().Wipe();
            WipeMasterKeyMaterial();
            db.Close();
        }
    } cleanup{db};
    ContactCache().SetDecryptThreads(threads);

    const double stored = Seconds([&] {
        db.BeginTrans();
        for (long i = 0; i < rows; ++i) {
            Contact c;
            c.Values[ContactField::Owner] = 1;
            c.Values[ContactField::Private] = i % 2 == 1;
            c.Values[ContactField::FirstName] = QStringLiteral("First%1").arg(i);
            c.Values[ContactField::LastName] = QStringLiteral("Last%1").arg(i);
            c.Values[ContactField::CompanyName] = QStringLiteral("Company %1").arg(i % 97);
            c.Values[ContactField::HomeAddressStreet] = QStringLiteral("%1 Elm Street").arg(i);
            c.Values[ContactField::HomeAddressCity] = QStringLiteral("Springfield");
            c.Values[ContactField::BusinessTelephoneNumber] = QStringLiteral("555-%1").arg(i);
            c.Values[ContactField::Email1Address] = QStringLiteral("p%1@example.org").arg(i);
            c.Values[ContactField::Notes] = QStringLiteral("A note of some length, %1.").arg(i);
            c.FileAs = QStringLiteral("Last%1, First%1").arg(i);
            c.CategoryIds =
                QStringLiteral("%1 %2").arg(i % kCategories + 1).arg((i + 7) % kCategories + 1);
            SaveContact(db, c, &AtSign);
        }
        db.CommitTrans();
    });
    std::printf("contacts: %ld contacts (half private) stored in %.1f s; %d cores\n", rows, stored,
                cores);

    // R and the payload part of D, as the other lists measure them; then the name texts'
    // decrypt on one core by the same batched step, which the list needs beside every payload
    // (and, for comparison only, one name at a time).
    const kvbench::CacheFloors floors =
        kvbench::MeasureCacheFloors(db, ContactCache(), AllContactsScope());
    std::vector<DecryptJob> names;
    {
        RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fPK, fT1 FROM tt WHERE fSec=11"));
        while (rs.Next())
            names.push_back(
                {static_cast<std::int32_t>(rs.Integer(0)), ByteString(rs.Bytes(1)), {}});
    }
    double nameDecrypt = 1e9;
    for (int run = 0; run < 3; ++run) {
        nameDecrypt = std::min(nameDecrypt, Seconds([&] { DecryptBatch(names); }));
        for (DecryptJob& job : names)
            WipeString(job.Plain);
    }
    const double nameSingly = Seconds([&] {
        for (const DecryptJob& job : names)
            OpenOwnedText(job.Key, job.Cipher);
    });
    const double R = floors.Read, D = floors.Decrypt + nameDecrypt;
    // Fewer runs of a large file: each takes seconds, and the best of fewer is no better.
    const int runs = rows > 200000 ? 2 : 5;
    // For comparison only: the same payloads and names decrypted on every core at once, which
    // tells how far D / cores is from what this machine's cores give together; best of as many
    // runs as F.
    // The payloads alone the same way tell the export's distance from the machine's.
    double parallelDecrypt = 0, parallelPayloads = 0;
    {
        std::vector<DecryptJob> payloads;
        RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fPK, fEtx FROM tt WHERE fSec=11"));
        while (rs.Next())
            payloads.push_back(
                {static_cast<std::int32_t>(rs.Integer(0)), ByteString(rs.Bytes(1)), {}});
        rs = RowStream();
        parallelPayloads = kvbench::ParallelDecryptSeconds(payloads, cores, runs);
        std::vector<DecryptJob> jobs = std::move(names);
        jobs.insert(jobs.end(), std::make_move_iterator(payloads.begin()),
                    std::make_move_iterator(payloads.end()));
        parallelDecrypt = kvbench::ParallelDecryptSeconds(jobs, cores, runs);
    }

    // Refills with the rows in memory: every row (the list's "All" entry, private ones shown),
    // and one category of the twenty (about a tenth of the rows, half of them private).
    double first = 1e9, refill = 1e9, refillCategory = 1e9;
    std::size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        ContactCache().Wipe();
        first = std::min(first, Seconds([&] { listed = ListContacts(db, -1, true).size(); }));
        for (int again = 0; again < 3; ++again)
            refill = std::min(refill, Seconds([&] { ListContacts(db, -1, true); }));
        for (int category = 1; category <= 5; ++category)
            refillCategory =
                std::min(refillCategory, Seconds([&] { ListContacts(db, category, false); }));
    }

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
    const double exportBound = std::max(R, floors.Decrypt / cores);

    const double bound = std::max(R, D / cores);
    std::printf("  %zu contacts listed; %d decrypt workers\n", listed,
                ContactCache().LastFillWorkers());
    std::printf("  R  plain read of the rows                  %9.2f ms\n", R * 1e3);
    std::printf("  D  payload and name decrypt on one core    %9.2f ms  (payloads %.2f ms; D / "
                "%d cores %.2f ms; the names one at a time %.2f ms)\n",
                D * 1e3, floors.Decrypt * 1e3, cores, D / cores * 1e3, nameSingly * 1e3);
    std::printf("  the same decrypt on %d threads at once       %9.2f ms  (%.2f x D / cores; for "
                "comparison only)\n",
                cores, parallelDecrypt * 1e3, parallelDecrypt / (D / cores));
    std::printf("  cache held per contact                     %9.0f bytes (target <= 512)\n",
                bytesPerRow);
    std::printf("  export of every contact (%lld bytes)    %9.2f ms  export / max(R, payload D / "
                "cores) %.2f (target <= 1.2)\n",
                static_cast<long long>(exportSize), exported * 1e3, exported / exportBound);
    std::printf("  compared: the address export's text of every contact, nothing decrypted "
                "before | against: max(R, D / cores) of the same rows' payloads\n");
    std::printf("  export / the payloads' decrypt on %d threads at once (%.2f ms; %.2f x payload D "
                "/ cores)  %.2f  (for comparison only)\n",
                cores, parallelPayloads * 1e3, parallelPayloads / (floors.Decrypt / cores),
                exported / parallelPayloads);
    std::printf("  refill, every row                          %9.2f ms  refill / D %.3f (target "
                "<= 0.05)\n",
                refill * 1e3, refill / D);
    std::printf("  refill, one category of the twenty         %9.2f ms  refill / D %.3f\n",
                refillCategory * 1e3, refillCategory / D);
    std::printf("  payload decode on one core                 %9.2f ms  (%.2f us per row)\n",
                floors.Decode * 1e3, floors.Rows ? floors.Decode * 1e6 / floors.Rows : 0.0);
    std::printf("  F  first fill of the list                  %9.2f ms  F / max(R, D/cores) %.2f "
                "(target <= 1.2)\n",
                first * 1e3, first / bound);
    std::printf("  F / the same decrypt on %d threads at once     %9.2f  (for comparison only)\n",
                cores, first / parallelDecrypt);
    kvbench::PrintVerdict("the contact list's first fill, every contact, nothing decrypted yet",
                          "max(R, D / cores): the plain read of the same rows, or their payload "
                          "and name decrypt spread over every core",
                          first, bound, 1.2);
    return 0;
}

} // namespace

KELVANE_BENCH("contacts", RunContacts)
