// Speed of the budget's month list and balance on a file of many transactions (100,000 in 3
// budgets, 50 categories and 10 years, one in twenty of them in the shown month, stored through
// the real save path):
//   - the month list's first fill F (nothing decrypted yet) against max(R, P): R, the plain read
//     of every column the cache reads of the month's rows, P their decrypt on every core the
//     process may use at once (D, the same on one core, and D / cores beside it); a refill after
//     a filter click against D; the bytes the cache holds per row;
//   - the balance of budget 0 over the "total" period: first in a fresh process each run (this
//     program started again on the same file: nothing decrypted, nothing cached), beside
//     `ledger balance` of budget 0 over a ledger journal of budget 0's transactions, and again
//     from rows in memory;
//   - the deletion of a payment mode, rewriting every transaction that used it in one
//     transaction.
// Sizes: --budget-rows=N (100000), --budget-month=N (rows / 20: the shown month grows with the
// file), --budget-threads=N (0: every core), --budget-runs=N (5: fresh processes for the first
// balance, and ledger runs).
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "ChildProcess.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/MonthList.h"
#include "budget/records/PaymentModes.h"
#include "budget/records/PeriodBalance.h"
#include "budget/records/TransactionRows.h"
#include "platform/Parallel.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using kvbench::ChildOptions;
using kvbench::ChildRun;
using kvbench::Clock;
using kvbench::Option;
using kvbench::RunChild;
using kvbench::Seconds;
using kvbench::TextOption;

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
constexpr std::int32_t kKeyMaterialLength = 270;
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

// The balance of budget 0 over the "total" period, every category a row.
kv::BalanceRequest TotalBalanceRequest()
{
    kv::BalanceRequest balance;
    balance.Budget = 0;
    balance.From = kv::TotalPeriodFirstDay();
    balance.To = kv::TotalPeriodLastDay();
    balance.Slots.push_back({0, QStringLiteral("Unfiled")});
    for (int c = 1; c <= kCategories; ++c)
        balance.Slots.push_back({c, QStringLiteral("Category %1").arg(c)});
    return balance;
}

// The grand totals by kind, in hundredths, as both processes print them.
std::string TotalsText(const kv::BalanceResult& result)
{
    std::ostringstream text;
    for (const kv::Currency& c : result.GrandTotals)
        text << (&c == &result.GrandTotals[0] ? "" : " ") << c.scaled / 100;
    return text.str();
}

// The fresh process's side: the first balance on a file this process has never read, with the
// key material from standard input. Prints "balance-first: SECONDS TOTALS".
int RunBalanceChild(const QString& path, int threads)
{
    using namespace kv;
    std::string material(kKeyMaterialLength, '\0');
    if (std::fread(material.data(), 1, material.size(), stdin) != material.size())
        return 1;
    try {
        Database db = DBEngine::OpenDatabase(path);
        LoadMasterKeyMaterial(material);
        std::fill(material.begin(), material.end(), '\0');
        BudgetCache().SetDecryptThreads(threads);
        const BalanceRequest request = TotalBalanceRequest();
        BalanceResult result;
        const double seconds = Seconds([&] { result = ComputeBalance(db, request); });
        std::printf("balance-first: %.9f %s\n", seconds, TotalsText(result).c_str());
        WipeBudgetCache();
        WipeMasterKeyMaterial();
        db.Close();
        return 0;
    } catch (const DaoError&) {
        return 1;
    }
}

// Runs of one side: wall times in seconds.
struct Runs {
    std::vector<double> seconds;
    double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Median() const { return kvbench::Median(seconds); }
};

// An amount as ledger prints it ("-1234577.05", "10", "0.5"), in hundredths.
bool ParseHundredths(const std::string& text, qint64* hundredths)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    const auto allDigits = [](const std::string& d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 15 || fraction.size() > 2 || !allDigits(whole) ||
        !allDigits(fraction))
        return false;
    fraction.resize(2, '0');
    const qint64 value = std::stoll(whole) * 100 + std::stoll(fraction);
    *hundredths = negative ? -value : value;
    return true;
}

// Budget 0's funds as ledger's balance printed them, in hundredths; false when not found.
bool LedgerFunds(const std::string& output, qint64* hundredths)
{
    std::ifstream file(output);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string amount, account;
        // A tree shows it as "Funds" under B0, or whole when B0 has no other account.
        if (words >> amount >> account && (account == "Funds" || account == "B0:Funds"))
            return ParseHundredths(amount, hundredths);
    }
    return false;
}

int RunBudgetBench(int argc, char** argv)
{
    using namespace kv;
    const int threads = static_cast<int>(Option(argc, argv, "--budget-threads", 0));
    if (TextOption(argc, argv, "--budget-child") == "balance")
        return RunBalanceChild(QString::fromStdString(TextOption(argc, argv, "--budget-file")),
                               threads);
    const long rows = Option(argc, argv, "--budget-rows", 100000);
    // The shown month keeps its share of the file: a larger file is a longer or busier history,
    // and its months grow with it.
    const long inMonth = std::min(rows, Option(argc, argv, "--budget-month", rows / 20));
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--budget-runs", 5)));
    const int cores = threads > 0 ? threads : kv::UsableCpuCount();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("budget.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("budget: cannot create the file\n");
        return 1;
    }
    Database db = DBEngine::OpenDatabase(path);
    const ByteString keyMaterial = RandomByteString(kKeyMaterialLength);
    LoadMasterKeyMaterial(keyMaterial);
    // However the bench ends, the keys and the decrypted rows go.
    struct Cleanup {
        Database& db;
        ~Cleanup()
        {
            WipeBudgetCache();
            WipeMasterKeyMaterial();
            db.Close();
        }
    } cleanup{db};
    BudgetCache().SetDecryptThreads(threads);

    std::vector<Generated> generated = Generate(rows, inMonth);
    const double fill = Seconds([&] {
        db.BeginTrans();
        for (Generated& g : generated)
            SaveTransaction(db, g.Transaction, g.Budget);
        db.CommitTrans();
    });
    std::printf("budget: %ld transactions (%ld in the shown month) stored in %.1f s; %d cores "
                "(%s); load average %s\n",
                rows, inMonth, fill, cores,
                threads > 0 ? "as --budget-threads says" : "the CPUs this process may use",
                LoadAverage().c_str());

    MonthQuery month;
    month.Budget = 0;
    month.ShownMonthDate = kShownMonth;
    month.ShowPrivate = true;
    std::vector<int> categories;
    for (int c = 1; c <= kCategories; ++c)
        categories.push_back(c);

    // The floors of the same rows: R, their plain read; D, their decrypt on one core; P, on
    // every core at once.
    const auto monthDays = MonthDayRange(kShownMonth);
    const RecordScope monthScope = BudgetScope(0, monthDays.first, monthDays.second);
    const kvbench::CacheFloors floors = kvbench::MeasureCacheFloors(db, BudgetCache(), monthScope);
    const double R = floors.Read, D = floors.Decrypt;

    // Refills: a click that takes the credits out of the list (part of the rows listed) and the
    // click that puts them back (every row listed), each timed on its own.
    double first = 1e9, sync = 1e9, refill = 1e9, refillPart = 1e9;
    std::size_t listed = 0;
    for (int run = 0; run < 5; ++run) {
        WipeBudgetCache();
        first = std::min(first, Seconds([&] {
                             listed = QueryTransactions(db, month, &categories).Rows.size();
                         }));
        MonthQuery off = month;
        off.Credit = false;
        for (int click = 0; click < 3; ++click) {
            refillPart =
                std::min(refillPart, Seconds([&] { QueryTransactions(db, off, &categories); }));
            refill = std::min(refill, Seconds([&] { QueryTransactions(db, month, &categories); }));
        }
        WipeBudgetCache();
        sync = std::min(sync, Seconds([&] { BudgetCache().Sync(db, monthScope); }));
    }
    const int workers = BudgetCache().LastFillWorkers();
    WipeBudgetCache();
    const double firstCpu = kvbench::CpuSeconds([&] { QueryTransactions(db, month, &categories); });

    // Memory: what the cache holds for the month's rows (the heap it gives back when wiped).
    WipeBudgetCache();
    BudgetCache().Sync(db, monthScope);
    const std::size_t held = BudgetCache().Size();
    const std::size_t before = kvbench::HeapInUse();
    WipeBudgetCache();
    const std::size_t after = kvbench::HeapInUse();
    const double bytesPerRow = held ? static_cast<double>(before - after) / held : 0;

    const double bound = floors.Bound();
    std::printf("  month list: %zu rows listed; %zu rows read, %zu decrypted; %d decrypt "
                "workers\n",
                listed, floors.Rows, floors.Decrypted, workers);
    kvbench::PrintFloors(floors, "the month's rows");
    std::printf("     (the decode of their payloads on one core %7.2f ms)\n", floors.Decode * 1e3);
    std::printf("     of it the cache's read and decrypt       %9.2f ms  / max(R, P) %.2f\n",
                sync * 1e3, sync / bound);
    std::printf(
        "     processor time of a first fill, all threads %6.2f ms  (one core: R + D + decode "
        "%.2f ms)\n",
        firstCpu * 1e3, (R + D + floors.Decode) * 1e3);
    std::printf("  refill after a filter click, every row      %9.2f ms  refill / D %.3f (target "
                "<= 0.05)\n",
                refill * 1e3, refill / D);
    std::printf("  refill after a filter click, credits off    %9.2f ms  refill / D %.3f\n",
                refillPart * 1e3, refillPart / D);
    std::printf("  bytes held per cached row                   %9.0f     (target <= 512; %zu rows)"
                "\n",
                bytesPerRow, held);

    // The search over the budget's rows: kelvane-bench search --search-sections=budget.

    // The total balance of budget 0, first: in a fresh process each run, so that nothing is
    // decrypted or cached, and no page of the file is in SQLite's cache.
    const BalanceRequest balance = TotalBalanceRequest();
    WipeBudgetCache();
    const std::string expected = TotalsText(ComputeBalance(db, balance));
    // The fresh process reads a copy: this process holds the file, and the lock every open
    // takes keeps any other program out of it.
    const QString childFile = dir.filePath(QStringLiteral("budget-child.kvn"));
    try {
        db.CopyFileTo(childFile);
    } catch (const DaoError& e) {
        std::printf("  FAILED: cannot copy the file for the fresh process: %s\n", e.what());
        return 1;
    }
    const std::string self = kvbench::SelfPath();
    const std::string childOutput =
        QFile::encodeName(dir.filePath(QStringLiteral("child.out"))).toStdString();
    Runs balanceFirst, balanceProcess;
    for (int run = 0; run < runs; ++run) {
        ChildOptions options;
        options.stdoutPath = childOutput;
        options.input = keyMaterial;
        const ChildRun child =
            RunChild(self,
                     {"kelvane-bench", "budget", "--budget-child=balance",
                      "--budget-file=" + QFile::encodeName(childFile).toStdString(),
                      "--budget-threads=" + std::to_string(threads)},
                     options);
        std::istringstream line(kvbench::LineAfter(childOutput, "balance-first: "));
        double seconds = -1;
        std::string totals;
        line >> seconds;
        std::getline(line >> std::ws, totals);
        if (!child.ok || seconds < 0 || totals != expected) {
            std::printf("  FAILED: the total balance in a fresh process (%s) is not this one's "
                        "(%s)\n",
                        totals.c_str(), expected.c_str());
            return 1;
        }
        balanceFirst.seconds.push_back(seconds);
        balanceProcess.seconds.push_back(child.seconds);
    }
    double again = 1e9;
    for (int run = 0; run < 3; ++run)
        again = std::min(again, Seconds([&] { ComputeBalance(db, balance); }));
    std::printf("  total balance, first (nothing decrypted; a fresh process each run, %d runs)  "
                "min %.2f ms  median %.2f ms\n",
                runs, balanceFirst.Min() * 1e3, balanceFirst.Median() * 1e3);
    std::printf("    the whole fresh process (start, open the file, first balance, exit)        "
                "min %.2f ms  median %.2f ms\n",
                balanceProcess.Min() * 1e3, balanceProcess.Median() * 1e3);
    std::printf("  total balance, again (rows in memory)    %9.2f ms  target <= %.2f ms (first / "
                "10)  ratio %.3f\n",
                again * 1e3, balanceFirst.Median() * 100, again / (balanceFirst.Median() / 10));

    // The same question of ledger: budget 0's balance over the whole period, from a journal of
    // budget 0's transactions, a process each run.
    const std::string ledger = kvbench::FindProgram("ledger");
    if (ledger.empty()) {
        std::printf("  ledger: not installed (Debian package \"ledger\": tools/deps.sh ledger); "
                    "comparison skipped\n");
    } else {
        const QString journal = dir.filePath(QStringLiteral("budget0.ledger"));
        WriteJournal(journal, generated, 0);
        const std::string ledgerOutput =
            QFile::encodeName(dir.filePath(QStringLiteral("ledger.out"))).toStdString();
        std::size_t journalRows = 0;
        for (const Generated& g : generated)
            journalRows += g.Budget == 0 ? 1 : 0;
        Runs theirs;
        bool ok = true;
        for (int run = 0; run < runs && ok; ++run) {
            ChildOptions options;
            options.stdoutPath = ledgerOutput;
            const ChildRun child =
                RunChild(ledger,
                         {"ledger", "-f", QFile::encodeName(journal).toStdString(), "balance",
                          "^B0:", "-b", "1907/07/03", "-e", "2076/04/01"},
                         options);
            ok = child.ok;
            theirs.seconds.push_back(child.seconds);
        }
        // Both sides must have summed the same transactions: ledger's funds of budget 0 are
        // minus the sum of every amount.
        qint64 funds = 0, sum = 0;
        std::istringstream totals(expected);
        for (qint64 kind = 0; totals >> kind;)
            sum += kind;
        if (!ok) {
            std::printf("  ledger: failed to run; comparison skipped\n");
        } else if (!LedgerFunds(ledgerOutput, &funds) || funds != -sum) {
            std::printf("  FAILED: ledger's balance of budget 0 (funds %lld) is not ours (%lld)\n",
                        static_cast<long long>(funds), static_cast<long long>(-sum));
            return 1;
        } else {
            std::printf("  ledger balance of budget 0, journal of budget 0's %zu transactions (a "
                        "process each run, %d runs)  min %.2f ms  median %.2f ms\n",
                        journalRows, runs, theirs.Min() * 1e3, theirs.Median() * 1e3);
            std::printf("  first / ledger, the same question: median %.2f, min %.2f (target <= "
                        "1.0); the whole fresh process / ledger: median %.2f\n",
                        balanceFirst.Median() / theirs.Median(), balanceFirst.Min() / theirs.Min(),
                        balanceProcess.Median() / theirs.Median());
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
    std::printf("  F  first fill of the month list             %9.2f ms  F / max(R, P) %s "
                "(target <= 1.2)\n",
                first * 1e3, kvbench::FloorRatioText(first, R, floors.Spread).c_str());
    kvbench::PrintFloorVerdict("the month list's first fill, nothing decrypted yet",
                               "max(R, P): the plain read of every column the cache reads of the "
                               "month's rows, or their decrypt on every core at once",
                               first, R, floors.Spread, 1.2);
    return 0;
}

} // namespace

KELVANE_BENCH("budget", RunBudgetBench,
              "The budget's month list (first fill, refills, heap per row), the total balance in a "
              "fresh process\n"
              "beside ledger's, and a payment mode's deletion (the search: kelvane-bench search).\n"
              "  --budget-rows=N     transactions (100000)\n"
              "  --budget-month=N    of them in the shown month (budget-rows / 20)\n"
              "  --budget-threads=N  the cache's decrypt workers (0: every core)\n"
              "  --budget-runs=N     fresh processes for the first balance, and ledger runs (5)")
