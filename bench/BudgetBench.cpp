// Speed of the budget's month list and balance on a file of many transactions (100,000 in 3
// budgets, 50 categories and 10 years, 5,000 of them in the shown month, stored through the real
// save path):
//   - the month list's first fill F (nothing decrypted yet) against R, the plain read of the
//     month's rows, and D, their decrypt on one core: F / max(R, D / cores); a refill after a
//     filter click against D; the bytes the cache holds per row;
//   - the balance of the "total" period, first (nothing decrypted) and again, beside
//     `ledger balance` over the same transactions written as a ledger journal;
//   - the deletion of a payment mode, rewriting every transaction that used it in one
//     transaction.
// Sizes: --budget-rows=N (100000), --budget-month=N (5000), --budget-threads=N (0: every core).
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/MonthList.h"
#include "budget/records/PaymentModes.h"
#include "budget/records/PeriodBalance.h"
#include "budget/records/TransactionRows.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using kvbench::Clock;
using kvbench::Option;
using kvbench::Seconds;

// The machine's load average over the last minute: the parallel figures need idle cores.
std::string LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().split(' ').value(0).toStdString();
}

constexpr int kBudgets = 3;
constexpr int kCategories = 50;
constexpr std::uint8_t kOwner = 1;
const QDate kFirstDay(2007, 1, 1);
const QDate kShownMonth(2016, 6, 1);

struct Generated {
    kv::BudgetTransaction Transaction;
    std::uint8_t Budget;
};

// Transactions with a fixed seed: the first `inMonth` in the shown month of budget 0, the rest
// over ten years and three budgets, outside that month of budget 0.
std::vector<Generated> Generate(long rows, long inMonth)
{
    std::mt19937 random(20240601);
    const int days = static_cast<int>(kFirstDay.daysTo(QDate(2016, 12, 31)));
    std::vector<Generated> out;
    out.reserve(static_cast<std::size_t>(rows));
    for (long i = 0; i < rows; ++i) {
        Generated g;
        g.Budget = static_cast<std::uint8_t>(i < inMonth ? 0 : random() % kBudgets);
        QDate date = i < inMonth ? kShownMonth.addDays(random() % 30)
                                 : kFirstDay.addDays(random() % (days + 1));
        if (i >= inMonth && g.Budget == 0 && kv::FirstOfMonth(date) == kShownMonth)
            date = date.addMonths(1);
        kv::BudgetTransaction& t = g.Transaction;
        t = kv::InitTransaction(kOwner, static_cast<int>(random() % (kCategories + 1)), date);
        const int kind =
            random() % 10 < 7 ? static_cast<int>(random() % 2) : 2 + static_cast<int>(random() % 2);
        t.DCWB = static_cast<std::int16_t>(kind);
        t.Private = kind >= 2;
        t.Amount = kv::Currency{static_cast<qint64>(1 + random() % 500000) * 100};
        t.PayMode = static_cast<std::int16_t>(random() % 10);
        t.Description = QStringLiteral("Item %1").arg(i);
        if (random() % 3 == 0)
            t.BizPartner = QStringLiteral("Partner %1").arg(random() % 200);
        if (random() % 20 == 0) {
            t.Note = QStringLiteral("A note about item %1").arg(i);
            t.HasNote = true;
        }
        out.push_back(std::move(g));
    }
    return out;
}

// The same transactions as a ledger journal: one account per budget, category, public or
// private, credit or debit, balanced against the budget's funds.
bool WriteJournal(const QString& path, const std::vector<Generated>& rows, int onlyBudget)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (const Generated& g : rows) {
        if (onlyBudget >= 0 && g.Budget != onlyBudget)
            continue;
        const kv::BudgetTransaction& t = g.Transaction;
        const qint64 cents = t.Amount.scaled / 100;
        out << t.DatePaid.toString(QStringLiteral("yyyy/MM/dd")) << ' ' << t.Description << '\n'
            << "    B" << g.Budget << ":Cat" << t.Category << (t.DCWB >= 2 ? ":Private" : ":Public")
            << (t.DCWB % 2 ? ":Debit" : ":Credit") << "    " << cents / 100 << '.'
            << QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0')) << '\n'
            << "    B" << g.Budget << ":Funds\n\n";
    }
    return true;
}

// Best wall time of `ledger balance` for budget 0 over the whole period; negative on failure.
double TimeLedger(const QString& ledger, const QString& journal)
{
    const QStringList arguments = {QStringLiteral("-f"),      journal,
                                   QStringLiteral("balance"), QStringLiteral("^B0:"),
                                   QStringLiteral("-b"),      QStringLiteral("1907/07/03"),
                                   QStringLiteral("-e"),      QStringLiteral("2076/04/01")};
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        bool ok = false;
        best = std::min(best, Seconds([&] {
                            process.start(ledger, arguments);
                            ok = process.waitForFinished(600000) &&
                                 process.exitStatus() == QProcess::NormalExit &&
                                 process.exitCode() == 0;
                        }));
        if (!ok)
            return -1;
    }
    return best;
}

int RunBudgetBench(int argc, char** argv)
{
    using namespace kv;
    const long rows = Option(argc, argv, "--budget-rows", 100000);
    const long inMonth = std::min(rows, Option(argc, argv, "--budget-month", 5000));
    const int threads = static_cast<int>(Option(argc, argv, "--budget-threads", 0));
    const int cores = threads > 0 ? threads : kvbench::Cores();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("budget.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("budget: cannot create the file\n");
        return 1;
    }
    Database db = DBEngine::OpenDatabase(path);
    LoadMasterKeyMaterial(RandomByteString(270));
    BudgetCache().SetDecryptThreads(threads);

    std::vector<Generated> generated = Generate(rows, inMonth);
    const double fill = Seconds([&] {
        db.BeginTrans();
        for (Generated& g : generated)
            SaveTransaction(db, g.Transaction, g.Budget);
        db.CommitTrans();
    });
    std::printf("budget: %ld transactions (%ld in the shown month) stored in %.1f s; %d cores; "
                "load average %s\n",
                rows, inMonth, fill, cores, LoadAverage().c_str());

    MonthQuery month;
    month.Budget = 0;
    month.ShownMonthDate = kShownMonth;
    month.ShowPrivate = true;
    std::vector<int> categories;
    for (int c = 1; c <= kCategories; ++c)
        categories.push_back(c);

    // The floors of the same rows: R, their plain read; D, their decrypt on one core.
    const auto monthDays = MonthDayRange(kShownMonth);
    const RecordScope monthScope = BudgetScope(0, monthDays.first, monthDays.second);
    const kvbench::CacheFloors floors = kvbench::MeasureCacheFloors(db, BudgetCache(), monthScope);
    const double R = floors.Read, D = floors.Decrypt;

    double first = 1e9, sync = 1e9, refill = 1e9;
    std::size_t listed = 0;
    for (int run = 0; run < 5; ++run) {
        WipeBudgetCache();
        first = std::min(first, Seconds([&] {
                             listed = QueryTransactions(db, month, &categories).Rows.size();
                         }));
        MonthQuery clicked = month;
        for (int click = 0; click < 5; ++click) {
            clicked.Credit = !clicked.Credit || click == 4;
            refill =
                std::min(refill, Seconds([&] { QueryTransactions(db, clicked, &categories); }));
        }
        WipeBudgetCache();
        sync = std::min(sync, Seconds([&] { BudgetCache().Sync(db, monthScope); }));
    }
    const int workers = BudgetCache().LastFillWorkers();

    // Memory: what the cache holds for the month's rows (the heap it gives back when wiped).
    WipeBudgetCache();
    BudgetCache().Sync(db, monthScope);
    const std::size_t held = BudgetCache().Size();
    const std::size_t before = kvbench::HeapInUse();
    WipeBudgetCache();
    const std::size_t after = kvbench::HeapInUse();
    const double bytesPerRow = held ? static_cast<double>(before - after) / held : 0;

    const double bound = std::max(R, D / cores);
    std::printf("  month list: %zu rows listed; %zu rows read, %zu decrypted; %d decrypt "
                "workers\n",
                listed, floors.Rows, floors.Decrypted, workers);
    std::printf("  R  plain read of the month's rows           %9.2f ms\n", R * 1e3);
    std::printf("  D  their decrypt on one core                %9.2f ms  (D / %d cores %.2f ms)\n",
                D * 1e3, cores, D / cores * 1e3);
    std::printf("     (the decode of their payloads on one core %7.2f ms)\n", floors.Decode * 1e3);
    std::printf("  F  first fill of the month list             %9.2f ms  F / max(R, D/cores) "
                "%.2f (target <= 1.2)\n",
                first * 1e3, first / bound);
    std::printf("     of it the cache's read and decrypt       %9.2f ms  / max(R, D/cores) %.2f\n",
                sync * 1e3, sync / bound);
    std::printf("  refill after a filter click                 %9.2f ms  refill / D %.3f (target "
                "<= 0.05)\n",
                refill * 1e3, refill / D);
    std::printf("  bytes held per cached row                   %9.0f     (target <= 512; %zu rows)"
                "\n",
                bytesPerRow, held);

    // The "total" period of budget 0.
    BalanceRequest balance;
    balance.Budget = 0;
    balance.From = TotalPeriodFirstDay();
    balance.To = TotalPeriodLastDay();
    balance.Slots.push_back({0, QStringLiteral("Unfiled")});
    for (int c = 1; c <= kCategories; ++c)
        balance.Slots.push_back({c, QStringLiteral("Category %1").arg(c)});
    WipeBudgetCache();
    BalanceResult result;
    const double balanceFirst = Seconds([&] { result = ComputeBalance(db, balance); });
    double balanceAgain = 1e9;
    for (int run = 0; run < 3; ++run)
        balanceAgain = std::min(balanceAgain, Seconds([&] { ComputeBalance(db, balance); }));
    std::printf("  total balance, first (nothing decrypted) %9.2f ms\n", balanceFirst * 1e3);
    std::printf("  total balance, again (rows in memory)    %9.2f ms  target <= %.2f ms (first / "
                "10)  ratio %.3f\n",
                balanceAgain * 1e3, balanceFirst * 100, balanceAgain / (balanceFirst / 10));

    const QString ledger = QStandardPaths::findExecutable(QStringLiteral("ledger"));
    if (ledger.isEmpty()) {
        std::printf("  ledger: not installed (Debian package \"ledger\": apt-get install ledger); "
                    "comparison skipped\n");
    } else {
        const QString all = dir.filePath(QStringLiteral("all.ledger"));
        const QString budget0 = dir.filePath(QStringLiteral("budget0.ledger"));
        WriteJournal(all, generated, -1);
        WriteJournal(budget0, generated, 0);
        const double ledgerAll = TimeLedger(ledger, all);
        const double ledgerBudget = TimeLedger(ledger, budget0);
        if (ledgerAll < 0 || ledgerBudget < 0) {
            std::printf("  ledger: failed to run; comparison skipped\n");
        } else {
            std::printf("  ledger balance, journal of all %ld transactions  %9.2f ms  first / "
                        "ledger %.2f (target <= 1.0)\n",
                        rows, ledgerAll * 1e3, balanceFirst / ledgerAll);
            std::printf("  ledger balance, journal of budget 0 only       %9.2f ms  first / "
                        "ledger %.2f\n",
                        ledgerBudget * 1e3, balanceFirst / ledgerBudget);
        }
    }

    // Deleting payment mode 7: every transaction that carries it is rewritten.
    const BudgetUser user{12345, kOwner};
    PaymentModeEditor editor(DefaultPaymentModes());
    editor.Remove(6);
    int applied = -1;
    const double deletion = Seconds([&] { applied = editor.Apply(db, user); });
    Recordset left =
        db.OpenRecordset(QStringLiteral("SELECT Count(*) FROM tt WHERE fSec=17"), dbOpenSnapshot);
    std::printf("  payment-mode delete over %lld rows (one transaction)  %9.2f ms  result %d\n",
                static_cast<long long>(left.Value(0).AsInteger()), deletion * 1e3, applied);
    left.Close();

    WipeBudgetCache();
    WipeMasterKeyMaterial();
    db.Close();
    return 0;
}

} // namespace

KELVANE_BENCH("budget", RunBudgetBench);
