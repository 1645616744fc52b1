#include "calendar/records/OccurrenceQuery.h"

#include "CalendarTestSupport.h"
#include "storage/DateUnits.h"
#include "storage/SectionHooks.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace kv;
using namespace kvtest;

namespace {

class OccurrenceQueryTest : public CalendarDatabaseTest {
protected:
    // (key, start) of every occurrence in the window.
    std::vector<std::pair<std::int32_t, std::int32_t>> Query(const QDate& from, const QDate& to)
    {
        last_ = QueryOccurrences(db_, from, to);
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const Occurrence& o : last_.Occurrences) {
            EXPECT_EQ(last_.RecordOf(o).Key, o.Key);
            out.emplace_back(o.Key, o.Start);
        }
        return out;
    }

    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    SystemCalendarScope week_{SundayFirstWeek()};
    OccurrenceResult last_;
};

} // namespace

TEST_F(OccurrenceQueryTest, AnEmptyWindowGivesAnEmptyList)
{
    EXPECT_TRUE(Query(QDate(2008, 6, 1), QDate(2008, 6, 7)).empty());
    EXPECT_EQ(last_.LeftOut, 0);
    Store(Single(Minutes(QDate(2008, 6, 8)), Minutes(QDate(2008, 6, 8), 1)));
    EXPECT_TRUE(Query(QDate(2008, 6, 1), QDate(2008, 6, 7)).empty());
    EXPECT_TRUE(Query(QDate(2008, 6, 7), QDate(2008, 6, 1)).empty()); // reversed window
}

TEST_F(OccurrenceQueryTest, SeriesOverlappingTheWindow)
{
    const QDate from(2008, 6, 1), to(2008, 6, 7);
    // 30 days ending on the window's third day.
    const std::int32_t daily = StoreSeries(
        Rule(RedoKind::Daily, RedoEndMode::OnDate, 0, 1, QDate(2008, 5, 5), QDate(2008, 6, 3)), 8);
    // Beginning on the window's last day; ending on its first day.
    const std::int32_t begins = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, to), 10);
    const std::int32_t ends = StoreSeries(
        Rule(RedoKind::Weekly, RedoEndMode::OnDate, WeekdayMaskBit(1), 1, QDate(2008, 5, 4), from),
        11);
    EXPECT_EQ(Query(from, to), (Pairs{{daily, Minutes(from, 8)},
                                      {ends, Minutes(from, 11)},
                                      {daily, Minutes(QDate(2008, 6, 2), 8)},
                                      {daily, Minutes(QDate(2008, 6, 3), 8)},
                                      {begins, Minutes(to, 10)}}));
    EXPECT_EQ(last_.Records.size(), 3u);
}

TEST_F(OccurrenceQueryTest, SingleAppointmentsOnTheWindowsDaysOnly)
{
    const QDate from(2008, 6, 1), to(2008, 6, 7);
    const std::int32_t lastMinute = Store(Single(Minutes(to, 23, 55), Minutes(to, 23, 59)));
    Store(Single(Minutes(to.addDays(1)), Minutes(to.addDays(1), 1)));
    Store(Single(Minutes(from, 0, 0) - 1, Minutes(from)));
    const std::int32_t firstMinute = Store(Single(Minutes(from), Minutes(from, 1)));
    EXPECT_EQ(Query(from, to),
              (Pairs{{firstMinute, Minutes(from)}, {lastMinute, Minutes(to, 23, 55)}}));
}

TEST_F(OccurrenceQueryTest, EqualStartsKeepTheGatheringOrder)
{
    const QDate day(2008, 6, 4);
    const std::int32_t a = Store(Single(Minutes(day, 9), Minutes(day, 10), QStringLiteral("1")));
    const std::int32_t b = Store(Single(Minutes(day, 9), Minutes(day, 10), QStringLiteral("2")));
    // Equal slots come in the order the database keeps its rows, which for this engine is the
    // order of the (random) keys.
    const std::int32_t single1 = std::min(a, b);
    const std::int32_t single2 = std::max(a, b);
    const std::int32_t series = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, QDate(2008, 6, 1)), 9);
    const std::int32_t early = Store(Single(Minutes(day, 8), Minutes(day, 9)));
    EXPECT_EQ(Query(day, day), (Pairs{{early, Minutes(day, 8)},
                                      {series, Minutes(day, 9)},
                                      {single1, Minutes(day, 9)},
                                      {single2, Minutes(day, 9)}}));
    // The same order on every run.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(Query(day, day)[2].first, single1);
}

TEST_F(OccurrenceQueryTest, ABusyWindowKeepsTheOrderAndTheRecordOfEveryOccurrence)
{
    // Enough appointments that their expansion is spread over threads: series and single
    // appointments at one time of day, earlier single ones, rows that cannot be expanded, and
    // series whose rule skips the window (no occurrence, no record).
    const QDate day(2008, 6, 4);
    std::vector<std::int32_t> early, series, singles, broken;
    std::map<std::int32_t, QString> subjects;
    db_.BeginTrans();
    for (int i = 0; i < 100; ++i) {
        series.push_back(StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, QDate(2008, 6, 1)), 9));
        singles.push_back(Store(Single(Minutes(day, 9), Minutes(day, 10), QString::number(i))));
        subjects[singles.back()] = QString::number(i);
        if (i % 3 == 0)
            early.push_back(Store(Single(Minutes(day, 8), Minutes(day, 9))));
        if (i % 20 == 0)
            broken.push_back(Store(Single(Minutes(day, 7), Minutes(day, 8))));
        if (i % 25 == 0)
            StoreSeries(Rule(RedoKind::Daily, 0, 0, 10, QDate(2008, 6, 1)), 9);
    }
    for (const std::int32_t key : broken)
        db_.Execute(QStringLiteral("UPDATE tt SET fSub=200, fR4=0, fR2=30000 WHERE fPK=?"),
                    {DbValue(key)});
    db_.CommitTrans();
    // Equal starts: series before single appointments, each in the database's row order,
    // which for this engine is the order of the keys.
    for (auto* keys : {&early, &series, &singles})
        std::sort(keys->begin(), keys->end());
    Pairs expected;
    for (const std::int32_t key : early)
        expected.emplace_back(key, Minutes(day, 8));
    for (const std::int32_t key : series)
        expected.emplace_back(key, Minutes(day, 9));
    for (const std::int32_t key : singles)
        expected.emplace_back(key, Minutes(day, 9));
    EXPECT_EQ(Query(day, day), expected);
    EXPECT_EQ(last_.LeftOut, 5);
    EXPECT_EQ(last_.Records.size(), expected.size());
    // Each occurrence points at its own appointment's texts.
    for (const Occurrence& o : last_.Occurrences) {
        const AppointmentRecord& record = last_.RecordOf(o);
        if (const auto it = subjects.find(o.Key); it != subjects.end()) {
            EXPECT_EQ(record.Subject, it->second);
        } else if (o.Start == Minutes(day, 9)) {
            EXPECT_EQ(record.Subject, QStringLiteral("Series"));
        }
    }
}

TEST_F(OccurrenceQueryTest, ABusyMonthAndABusyWeekGiveEveryOccurrenceInOrder)
{
    // A week of many series is expanded by the caller, six weeks of them by the workers as
    // well: both give each day's single appointments (at 8) and then the series (at 9), each
    // in key order, and a record for every appointment with an occurrence.
    const QDate first(2008, 6, 1);
    std::vector<std::int32_t> series;
    std::map<QDate, std::vector<std::int32_t>> singles;
    db_.BeginTrans();
    for (int i = 0; i < 420; ++i) {
        series.push_back(StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, first), 9));
        if (i % 7 == 0) {
            const QDate day = first.addDays(i % 42);
            singles[day].push_back(Store(Single(Minutes(day, 8), Minutes(day, 9))));
        }
    }
    db_.CommitTrans();
    std::sort(series.begin(), series.end());
    for (const int days : {7, 42}) {
        const QDate last = first.addDays(days - 1);
        Pairs expected;
        std::size_t singleCount = 0;
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            std::vector<std::int32_t> keys = singles[day];
            std::sort(keys.begin(), keys.end());
            for (const std::int32_t key : keys)
                expected.emplace_back(key, Minutes(day, 8));
            singleCount += keys.size();
            for (const std::int32_t key : series)
                expected.emplace_back(key, Minutes(day, 9));
        }
        EXPECT_EQ(Query(first, last), expected) << days << " days";
        EXPECT_EQ(last_.Records.size(), series.size() + singleCount) << days << " days";
        EXPECT_EQ(last_.LeftOut, 0);
    }
}

TEST_F(OccurrenceQueryTest, SeriesDecryptedNowFoundCurrentOrHeldGiveTheSameList)
{
    // Enough series for the decrypt workers to take part, and series that ended before the
    // window among them, which the store holds but the window must not show.
    const QDate day(2008, 6, 4);
    std::vector<std::int32_t> shown;
    db_.BeginTrans();
    for (int i = 0; i < 120; ++i) {
        if (i % 3 == 2)
            StoreSeries(Rule(RedoKind::Daily, RedoEndMode::OnDate, 0, 1, QDate(2008, 5, 1),
                             QDate(2008, 6, 2)),
                        9);
        else
            shown.push_back(StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, QDate(2008, 5, 20)), 9));
    }
    db_.CommitTrans();
    std::sort(shown.begin(), shown.end());
    const auto expected = [&](std::int32_t without) {
        Pairs pairs;
        for (const std::int32_t key : shown)
            if (key != without)
                pairs.emplace_back(key, Minutes(day, 9));
        return pairs;
    };

    WipeAppointmentCache();
    EXPECT_EQ(Query(day, day), expected(0));
    EXPECT_EQ(last_.LeftOut, 0);
    // One series changed behind the cache's back: the scope is read again, the others found
    // current as they are, the changed one left out.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx='changed' WHERE fPK=?"), {DbValue(shown[7])});
    EXPECT_EQ(Query(day, day), expected(shown[7]));
    EXPECT_EQ(last_.LeftOut, 1);
    // Nothing changed since: the held rows alone.
    EXPECT_EQ(Query(day, day), expected(shown[7]));
    EXPECT_EQ(last_.LeftOut, 1);
    for (const Occurrence& o : last_.Occurrences)
        EXPECT_EQ(last_.RecordOf(o).Subject, QStringLiteral("Series"));
}

TEST_F(OccurrenceQueryTest, UnreadableRowsAreLeftOutAndCounted)
{
    const QDate day(2008, 6, 4);
    const std::int32_t good = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, day), 9);
    const std::int32_t broken = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, day), 10);
    const std::int32_t copied = Store(Single(Minutes(day, 11), Minutes(day, 12)));
    const std::int32_t noRule = Store(Single(Minutes(day, 13), Minutes(day, 14)));

    // A rule made too short, a payload copied from another row, a recurring kind code over a
    // payload without rule.
    AppointmentRecord record;
    ASSERT_EQ(LoadAppointment(db_, broken, record), AppointmentLoad::Loaded);
    const ByteString shortened = BuildAppointmentPayload([&] {
        AppointmentRecord r = record;
        r.RedoString.resize(5);
        return r;
    }());
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                {DbValue(FieldCodec(broken, FieldMode::EncryptBound, shortened)), DbValue(broken)});
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx=(SELECT fEtx FROM tt WHERE fPK=?) WHERE fPK=?"),
                {DbValue(good), DbValue(copied)});
    db_.Execute(QStringLiteral("UPDATE tt SET fSub=200, fR4=0, fR2=30000 WHERE fPK=?"),
                {DbValue(noRule)});

    EXPECT_EQ(Query(day, day), (Pairs{{good, Minutes(day, 9)}}));
    EXPECT_EQ(last_.LeftOut, 3);

    // Without key material nothing opens, and nothing wrong is listed.
    WipeAppointmentCache();
    WipeMasterKeyMaterial();
    EXPECT_TRUE(Query(day, day).empty());
    EXPECT_EQ(last_.LeftOut, 4);
}

TEST_F(OccurrenceQueryTest, ASeriesWithoutEndShowsInEveryWindowTheCalendarCanShow)
{
    const std::int32_t key = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, QDate(2008, 6, 1)), 9);
    for (const QDate& day : {QDate(2008, 6, 1), QDate(2050, 1, 1), QDate(2075, 12, 31),
                             NoEndBaseDate.addDays(30), CalendarMaxDate})
        EXPECT_EQ(Query(day, day), (Pairs{{key, Minutes(day, 9)}})) << day.toString().toStdString();
}

TEST_F(OccurrenceQueryTest, DaysBeforeTheBaseAndTheCalendarLimits)
{
    // Slots before the base are counted down, so 23:57 on the day before belongs to that day.
    const QDate before = MinuteBaseDate.addDays(-1);
    const std::int32_t late = Store(Single(-3, 0));
    EXPECT_EQ(Query(before, before), (Pairs{{late, -3}}));
    EXPECT_TRUE(Query(MinuteBaseDate, MinuteBaseDate).empty());
    EXPECT_EQ(last_.LeftOut, 0);

    const std::int32_t first =
        Store(Single(Minutes(CalendarMinDate, 12), Minutes(CalendarMinDate, 13)));
    const std::int32_t yearly = StoreSeries(Rule(RedoKind::YearlyDate, 0, CalendarMinDate.day(),
                                                 CalendarMinDate.month(), CalendarMinDate),
                                            8);
    EXPECT_EQ(
        Query(CalendarMinDate, CalendarMinDate),
        (Pairs{{yearly, Minutes(CalendarMinDate, 8)}, {first, Minutes(CalendarMinDate, 12)}}));
    EXPECT_TRUE(Query(CalendarMinDate.addDays(1), CalendarMinDate.addDays(300)).empty());
}

TEST_F(OccurrenceQueryTest, AReloadDecryptsNothingDecryptedBefore)
{
    const QDate day(2008, 6, 4);
    const std::int32_t series = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, day), 9);
    const std::int32_t single = Store(Single(Minutes(day, 10), Minutes(day, 11)));
    WipeAppointmentCache();
    const Pairs expected{{series, Minutes(day, 9)}, {single, Minutes(day, 10)}};
    EXPECT_EQ(Query(day, day), expected);

    // With the key material gone, only what was decrypted before can still be listed.
    WipeMasterKeyMaterial();
    EXPECT_EQ(Query(day, day), expected);
    EXPECT_EQ(last_.LeftOut, 0);

    // A row changed behind the cache's back (a new fEtx) is read again; the wipe forgets all.
    db_.Execute(QStringLiteral("UPDATE tt SET fEtx='changed' WHERE fPK=?"), {DbValue(single)});
    EXPECT_EQ(Query(day, day), (Pairs{{series, Minutes(day, 9)}}));
    EXPECT_EQ(last_.LeftOut, 1);
    WipeSectionCaches();
    EXPECT_TRUE(Query(day, day).empty());
    EXPECT_EQ(last_.LeftOut, 2);
}

TEST_F(OccurrenceQueryTest, TheResultHoldsTheDecodedAppointments)
{
    const QDate day(2008, 6, 4);
    AppointmentRecord record = Single(Minutes(day, 9), Minutes(day, 10), QStringLiteral("Lunch"));
    record.Notes = QStringLiteral("Table for two");
    ASSERT_EQ(SaveAppointment(db_, record), 0);
    Query(day, day);
    ASSERT_EQ(last_.Occurrences.size(), 1u);
    EXPECT_EQ(last_.RecordOf(last_.Occurrences[0]), record);
    WipeOccurrences(last_);
    EXPECT_TRUE(last_.Records.empty());
    EXPECT_TRUE(last_.Occurrences.empty());
}

TEST_F(OccurrenceQueryTest, WritesKeepTheCacheCurrentWithoutReadingAgain)
{
    const QDate day(2008, 6, 4);
    const std::int32_t series = StoreSeries(Rule(RedoKind::Daily, 0, 0, 1, day.addDays(-3)), 9);
    const std::int32_t moved = Store(Single(Minutes(day, 10), Minutes(day, 11)));
    const std::int32_t gone = Store(Single(Minutes(day, 12), Minutes(day, 13)));
    Query(day, day);
    AppointmentStore& store = AppointmentCache();
    const auto reads = store.ScopeReads();
    const auto decrypts = store.DecryptCount();

    // Every writer tells the cache what it wrote: the next query reads and decrypts nothing,
    // and shows the changes.
    ASSERT_EQ(UpdateAppointmentTimes(db_, moved, Minutes(day, 15), Minutes(day, 16)),
              AppointmentChange::Changed);
    ASSERT_EQ(ExcludeOccurrence(db_, series, static_cast<std::int32_t>(RedoDayNumber(day))),
              AppointmentChange::Changed);
    ASSERT_TRUE(DeleteAppointment(db_, gone));
    const std::int32_t added = Store(Single(Minutes(day, 8), Minutes(day, 9)));
    EXPECT_EQ(Query(day, day), (Pairs{{added, Minutes(day, 8)}, {moved, Minutes(day, 15)}}));
    EXPECT_EQ(store.ScopeReads(), reads);
    EXPECT_EQ(store.DecryptCount(), decrypts);

    // The series ended before a day drops out of the windows after it.
    ASSERT_EQ(EndSeriesBefore(db_, series, static_cast<std::int32_t>(RedoDayNumber(day))),
              AppointmentChange::Changed);
    EXPECT_EQ(Query(day.addDays(-1), day.addDays(-1)),
              (Pairs{{series, Minutes(day.addDays(-1), 9)}}));
    EXPECT_TRUE(Query(day.addDays(1), day.addDays(1)).empty());
    EXPECT_EQ(store.DecryptCount(), decrypts);
}

TEST(OccurrenceSortTest, StartsAscendAndEqualStartsKeepTheirOrder)
{
    // Short lists and lists long enough to be sorted by counting, with negative starts, starts
    // that differ only in a high byte, and runs of equal starts.
    for (const std::size_t repeat : {std::size_t{1}, std::size_t{200}}) {
        const std::vector<std::int32_t> pattern = {
            600, -5, 600, 0, INT32_MAX, -1, INT32_MIN, 0x01000000, 600, 0x00010000, -1, 0};
        // The pattern's starts in ascending order, written out by hand.
        const std::vector<std::int32_t> ascending = {
            INT32_MIN, -5, -1, -1, 0, 0, 600, 600, 600, 0x00010000, 0x01000000, INT32_MAX};
        OccurrenceList list;
        for (std::size_t r = 0; r < repeat; ++r)
            for (std::size_t i = 0; i < pattern.size(); ++i)
                list.push_back({static_cast<std::int32_t>(r * pattern.size() + i), pattern[i],
                                static_cast<std::uint32_t>(r)});
        SortOccurrences(list);
        ASSERT_EQ(list.size(), repeat * pattern.size());
        std::size_t at = 0;
        for (const std::int32_t start : ascending) {
            // Every start's occurrences in the order they were gathered: repeat by repeat, and
            // within a repeat by position.
            const std::size_t equal =
                static_cast<std::size_t>(std::count(ascending.begin(), ascending.end(), start));
            if (at > 0 && list[at - 1].Start == start)
                continue;
            std::int32_t previousKey = -1;
            for (std::size_t k = 0; k < equal * repeat; ++k, ++at) {
                ASSERT_EQ(list[at].Start, start) << "at " << at;
                EXPECT_GT(list[at].Key, previousKey) << "at " << at;
                EXPECT_EQ(static_cast<std::size_t>(list[at].Key) / pattern.size(), list[at].Record);
                previousKey = list[at].Key;
            }
        }
        EXPECT_EQ(at, list.size());
    }
}
