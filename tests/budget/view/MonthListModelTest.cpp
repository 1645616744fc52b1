// The month list's model lets go of the months it no longer lists: one it held alone goes (and
// with it the decrypted texts its last holder overwrites) while the window goes on, one the
// window still keeps stays whole, and closing lets go before it returns.
#include "budget/view/MonthListModel.h"

#include "records/FillPipeline.h"

#include <QModelIndex>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace kv;

namespace {

// A month of one row, whose release counts in released.
std::shared_ptr<MonthRows> CountedMonth(const QString& item, std::atomic<int>& released)
{
    auto month = std::shared_ptr<MonthRows>(new MonthRows, [&released](MonthRows* rows) {
        delete rows;
        released.fetch_add(1);
    });
    BudgetTransaction row;
    row.Key = 7;
    row.DatePaid = QDate(2024, 5, 2);
    row.Description = QString(item.data(), item.size()); // on the heap, as decrypted texts are
    month->Values.push_back(row);
    month->Rows.push_back({0, 0, 0});
    return month;
}

bool ReleasedInTime(const std::atomic<int>& released, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (released.load() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QString FirstItem(const MonthListModel& model)
{
    return model.index(0, MonthColumn::Item).data().toString();
}

} // namespace

TEST(MonthListModelRows, AMonthListedNoLongerIsLetGoOfUnlessStillKept)
{
    std::atomic<int> oldGone{0}, newGone{0};
    MonthListModel model;
    auto old = CountedMonth(QStringLiteral("Miete für Zürich"), oldGone);
    const std::weak_ptr<MonthRows> oldSeen = old;

    // Kept elsewhere too (the window's kept month): nothing of it goes, not even its texts.
    model.SetRows(old, {0}, {});
    model.SetRows(old, {0}, {}); // a filter click on the same month
    EXPECT_EQ(FirstItem(model), QStringLiteral("Miete für Zürich"));
    model.SetRows(CountedMonth(QStringLiteral("tea"), newGone), {0}, {});
    EXPECT_EQ(FirstItem(model), QStringLiteral("tea"));
    EXPECT_EQ(oldGone.load(), 0);
    EXPECT_EQ(old->Values[0].Description, QStringLiteral("Miete für Zürich"));

    // Listed alone: replaced by another month, it goes without the caller waiting for it.
    model.SetRows(std::move(old), {0}, {});
    EXPECT_TRUE(ReleasedInTime(newGone, 1));
    model.SetRows(CountedMonth(QStringLiteral("rent"), newGone), {0}, {});
    EXPECT_EQ(FirstItem(model), QStringLiteral("rent"));
    EXPECT_TRUE(ReleasedInTime(oldGone, 1));
    EXPECT_TRUE(oldSeen.expired());

    // Closing lets go of the month before it returns.
    model.Clear();
    EXPECT_EQ(newGone.load(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

// A text the replaced month shares with another holder (the cache, mostly) is let go of before
// the list returns, while the workers are still busy: the worker that wipes the month then holds
// every text it overwrites alone, and no two threads let go of one shared text at once, each
// leaving its overwriting to the other.
TEST(MonthListModelRows, TextsSharedWithAnotherHolderAreLetGoOfBeforeTheWorkerWipes)
{
    std::atomic<int> oldGone{0}, newGone{0};
    auto old = CountedMonth(QStringLiteral("Miete für Zürich"), oldGone);
    old->Values[0].BizPartner = QStringLiteral("Ødegård");
    const QString cacheHolds = old->Values[0].Description;
    MonthListModel model;
    model.SetRows(std::move(old), {0}, {});

    // Every worker busy, and more tasks queued than there are workers: the month's wipe waits.
    // The tasks share what they read with the test, so those still queued when the month is
    // gone read a live flag, and the test ends only once they have all run.
    struct Hold {
        std::atomic<bool> release{false};
        std::atomic<int> done{0};
    };
    const auto hold = std::make_shared<Hold>();
    std::atomic<bool>& release = hold->release;
    constexpr int kTasks = 64;
    for (int i = 0; i < kTasks; ++i)
        RunOnDecryptPool([hold] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!hold->release.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++hold->done;
        });
    model.SetRows(CountedMonth(QStringLiteral("tea"), newGone), {0}, {});
    EXPECT_TRUE(cacheHolds.isDetached());
    EXPECT_EQ(cacheHolds, QStringLiteral("Miete für Zürich"));
    EXPECT_EQ(oldGone.load(), 0);

    release = true;
    EXPECT_TRUE(ReleasedInTime(oldGone, 1));
    EXPECT_EQ(cacheHolds, QStringLiteral("Miete für Zürich"));
    model.Clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hold->done.load() < kTasks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
