// Speed of the recurrence expansion and of the occurrence query.
//
// Expansion, side by side with libical's icalrecur_iterator in the same run: for each rule kind,
// rules with varied parameters expanded in windows of 1, 7, 42, 366 and 3,650 days, on series
// that began 0 to 80 years before the window. Both sides get the rule and the window and hand
// back every occurrence in it (libical's iterator is started at the window with
// icalrecur_iterator_set_start). Printed: occurrences per second of both, their ratio (target:
// at least 2), the time per expansion of a 42-day window on 1- and 80-year-old series (the
// cost must follow the window, not the series' age), the agreement: for every rule the two
// rule systems mean the same by, both must give the same dates, and the ratio for series begun
// in the window's year alone.
//
// Query: 10,000 single and 1,000 recurring appointments stored through the real save path; the
// occurrence query for a week and a month, first run (nothing decrypted yet) and second run,
// beside the floors R, the SQLite read of the rows the query touches, and D, their decrypt on one
// core: the first run against max(R, D / cores), since the query decrypts on every core.
//
// Sizes: --recurrence-rules=N rules per kind (120), --recurrence-singles=N (10000),
// --recurrence-series=N (1000).
#include "BenchRegistry.h"
#include "KeyedBenchFile.h"
#include "OccurrenceFloors.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/OccurrenceQuery.h"
#include "calendar/records/Recurrence.h"
#include "records/BatchDecrypt.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/SystemCalendar.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <cstdio>
#include <libical/ical.h>
#include <random>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using kvbench::Option;
using kvbench::Seconds;

// The CPUs this process may run on.
int AllowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

constexpr int kWeekStart = 2; // the system week begins on Monday; libical's WKST=MO says the same
const char* const kIcalDays[] = {"", "SU", "MO", "TU", "WE", "TH", "FR", "SA"};

struct BenchRule {
    kv::ByteString Redo;
    std::string Rrule; // the same rule for libical
    QDate FirstDay;    // DTSTART: a day of the rule, so that both count it
};

// A rule of the kind whose series begins on or just after `near`, and its RRULE text.
BenchRule MakeRule(int kind, const QDate& near, std::mt19937& random)
{
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    kv::RedoRule rule;
    rule.Kind = kind;
    rule.EndMode = kv::RedoEndMode::NoEnd;
    BenchRule out;
    QDate first = near;
    std::string rrule;
    switch (kind) {
    case kv::RedoKind::Weekly: {
        int mask = 0;
        std::string days;
        while (__builtin_popcount(static_cast<unsigned>(mask)) < 2)
            mask |= kv::WeekdayMaskBit(pick(1, 7));
        for (int w = 1; w <= 7; ++w)
            if (mask & kv::WeekdayMaskBit(w))
                days += std::string(days.empty() ? "" : ",") + kIcalDays[w];
        rule.First = static_cast<std::uint8_t>(mask);
        rule.Second = static_cast<std::uint8_t>(pick(1, 4));
        while (!(mask & kv::WeekdayMaskBit(kv::SundayWeekday(first))))
            first = first.addDays(1);
        rrule = "FREQ=WEEKLY;INTERVAL=" + std::to_string(rule.Second) + ";BYDAY=" + days +
                ";WKST=" + kIcalDays[kWeekStart];
        break;
    }
    case kv::RedoKind::Workdays:
        rule.First = kv::WorkdayMask;
        while (kv::SundayWeekday(first) == 1 || kv::SundayWeekday(first) == 7)
            first = first.addDays(1);
        rrule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;WKST=MO";
        break;
    case kv::RedoKind::Daily:
        rule.Second = static_cast<std::uint8_t>(pick(1, 10));
        rrule = "FREQ=DAILY;INTERVAL=" + std::to_string(rule.Second);
        break;
    case kv::RedoKind::MonthlyDay: {
        const int day = pick(1, 28);
        rule.First = static_cast<std::uint8_t>(day);
        rule.Second = static_cast<std::uint8_t>(pick(1, 6));
        first = QDate(near.year(), near.month(), day);
        if (first < near)
            first = first.addMonths(1);
        rrule = "FREQ=MONTHLY;INTERVAL=" + std::to_string(rule.Second) +
                ";BYMONTHDAY=" + std::to_string(day);
        break;
    }
    case kv::RedoKind::MonthlyNth:
    case kv::RedoKind::YearlyNth: {
        int n = pick(1, 5), weekday = pick(1, 7);
        rule.First = kv::NthWeekdayParameter(n, weekday);
        const std::string byDay =
            (n == 5 ? std::string("-1") : std::to_string(n)) + kIcalDays[weekday];
        if (kind == kv::RedoKind::MonthlyNth) {
            rule.Second = static_cast<std::uint8_t>(pick(1, 3));
            first = kv::NthWeekdayOfMonth(n, weekday, near);
            if (first < near) {
                n = rule.First / 8, weekday = rule.First % 8;
                first = kv::NthWeekdayOfMonth(n, weekday, near.addMonths(1));
            }
            rrule = "FREQ=MONTHLY;INTERVAL=" + std::to_string(rule.Second) + ";BYDAY=" + byDay;
        } else {
            rule.Second = static_cast<std::uint8_t>(pick(1, 12));
            QDate month(near.year(), rule.Second, 1);
            first = kv::NthWeekdayOfMonth(n, weekday, month);
            if (first < near) {
                n = rule.First / 8, weekday = rule.First % 8;
                first = kv::NthWeekdayOfMonth(n, weekday, month.addYears(1));
            }
            rrule = "FREQ=YEARLY;BYMONTH=" + std::to_string(rule.Second) + ";BYDAY=" + byDay;
        }
        break;
    }
    default: { // yearly on a date, never 29 February
        const int month = pick(1, 12);
        const int day = pick(1, month == 2 ? 28 : QDate(2001, month, 1).daysInMonth());
        rule.First = static_cast<std::uint8_t>(day);
        rule.Second = static_cast<std::uint8_t>(month);
        first = QDate(near.year(), month, day);
        if (first < near)
            first = first.addYears(1);
        rrule =
            "FREQ=YEARLY;BYMONTH=" + std::to_string(month) + ";BYMONTHDAY=" + std::to_string(day);
        break;
    }
    }
    rule.FirstDay = kv::RedoDayNumber(first);
    rule.LastDay = rule.FirstDay;
    out.Redo = kv::EncodeRedoString(rule);
    out.Rrule = rrule;
    out.FirstDay = first;
    return out;
}

icaltimetype IcalDate(const QDate& date)
{
    // All fields zero but the date (icaltime_null_date's other fields upset the iterator).
    icaltimetype t{};
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.is_date = 1;
    return t;
}

int IcalKey(const icaltimetype& t)
{
    return t.year * 512 + t.month * 32 + t.day;
}

struct Task {
    const BenchRule* Rule;
    icalrecurrencetype Recurrence;
    kv::RedoWindow Window;
    QDate From, To;
    int Age;    // years
    int Length; // days
};

// libical's occurrences of a task; `dates` collects their day numbers when given.
std::size_t IcalExpand(const Task& task, std::vector<std::int32_t>* dates)
{
    icalrecur_iterator* it = icalrecur_iterator_new(task.Recurrence, IcalDate(task.Rule->FirstDay));
    if (!it)
        return 0;
    if (task.From > task.Rule->FirstDay)
        icalrecur_iterator_set_start(it, IcalDate(task.From));
    const int from = IcalKey(IcalDate(task.From));
    const int to = IcalKey(IcalDate(task.To));
    std::size_t count = 0;
    for (;;) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        const int key = IcalKey(t);
        if (key > to)
            break;
        if (key < from)
            continue;
        ++count;
        if (dates)
            dates->push_back(static_cast<std::int32_t>(
                kv::MinuteBaseDate.daysTo(QDate(t.year, t.month, t.day))));
    }
    icalrecur_iterator_free(it);
    return count;
}

const char* KindName(int kind)
{
    static const char* const names[] = {
        "",           "weekly", "daily", "workdays", "monthly day", "monthly n-th", "yearly date",
        "yearly n-th"};
    return names[kind];
}

int RunExpansion(int argc, char** argv)
{
    const long rulesPerKind = Option(argc, argv, "--recurrence-rules", 120);
    const int lengths[] = {1, 7, 42, 366, 3650};
    const int ages[] = {0, 1, 5, 20, 40, 80};
    const QDate windowBase(2024, 1, 1);
    std::mt19937 random(1907);

    std::printf("recurrence: %ld rules per kind, windows of 1, 7, 42, 366 and 3650 days, series "
                "0 to 80 years old; weeks begin on Monday on both sides\n",
                rulesPerKind);
    std::printf("  %-13s %14s %14s %7s %12s %12s %9s\n", "kind", "ours occ/s", "libical occ/s",
                "ratio", "42d 1y ns", "42d 80y ns", "agree");

    double oursTotal = 0, icalTotal = 0, oursYoungTotal = 0, icalYoungTotal = 0;
    std::size_t oursYoungOccTotal = 0, icalYoungOccTotal = 0;
    std::size_t oursOccTotal = 0, icalOccTotal = 0, agreeTotal = 0, comparedTotal = 0;
    bool allAgree = true;
    std::vector<std::int32_t> starts;
    starts.reserve(8192);
    for (int kind = 1; kind <= 7; ++kind) {
        // Rules and windows: every rule is placed at every age before a window of every length.
        std::vector<BenchRule> rules;
        std::vector<Task> tasks;
        rules.reserve(static_cast<std::size_t>(rulesPerKind) * std::size(ages));
        for (long r = 0; r < rulesPerKind; ++r) {
            const QDate from =
                windowBase.addDays(std::uniform_int_distribution<int>(0, 364)(random));
            for (const int age : ages) {
                rules.push_back(MakeRule(kind, from.addYears(-age), random));
                for (const int length : lengths) {
                    Task task;
                    task.Rule = &rules.back();
                    task.Recurrence = icalrecurrencetype_from_string(task.Rule->Rrule.c_str());
                    task.From = from;
                    task.To = from.addDays(length - 1);
                    task.Window = {static_cast<std::int32_t>(kv::MinuteBaseDate.daysTo(task.From)),
                                   static_cast<std::int32_t>(kv::MinuteBaseDate.daysTo(task.To)),
                                   kWeekStart};
                    task.Age = age;
                    task.Length = length;
                    tasks.push_back(task);
                }
            }
        }

        // Agreement, untimed.
        std::size_t agree = 0;
        for (const Task& task : tasks) {
            starts.clear();
            kv::ExpandRedoDays(task.Window, 0, task.Rule->Redo, starts);
            for (std::int32_t& s : starts)
                s /= 1440;
            std::vector<std::int32_t> theirs;
            IcalExpand(task, &theirs);
            if (starts == theirs) {
                ++agree;
            } else if (allAgree) {
                allAgree = false;
                std::printf("  first disagreement: %s from %s, %d days: ours %zu, libical %zu\n",
                            task.Rule->Rrule.c_str(),
                            task.From.toString(Qt::ISODate).toStdString().c_str(), task.Length,
                            starts.size(), theirs.size());
            }
        }

        // Rates: every task once per pass, best of three passes.
        std::size_t oursOcc = 0, icalOcc = 0;
        double ours = 1e9, ical = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            ours = std::min(ours, Seconds([&] {
                                oursOcc = 0;
                                for (const Task& task : tasks) {
                                    starts.clear();
                                    kv::ExpandRedoDays(task.Window, 540, task.Rule->Redo, starts);
                                    oursOcc += starts.size();
                                }
                            }));
            ical = std::min(ical, Seconds([&] {
                                icalOcc = 0;
                                for (const Task& task : tasks)
                                    icalOcc += IcalExpand(task, nullptr);
                            }));
        }

        // Series begun in the window's own year (age 0): what a calendar of this year's series
        // asks for, without the decades of history an 80-year-old series makes libical walk.
        std::size_t oursYoungOcc = 0, icalYoungOcc = 0;
        double oursYoung = 1e9, icalYoung = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            oursYoung =
                std::min(oursYoung, Seconds([&] {
                             oursYoungOcc = 0;
                             for (const Task& task : tasks) {
                                 if (task.Age != 0)
                                     continue;
                                 starts.clear();
                                 kv::ExpandRedoDays(task.Window, 540, task.Rule->Redo, starts);
                                 oursYoungOcc += starts.size();
                             }
                         }));
            icalYoung = std::min(icalYoung, Seconds([&] {
                                     icalYoungOcc = 0;
                                     for (const Task& task : tasks)
                                         if (task.Age == 0)
                                             icalYoungOcc += IcalExpand(task, nullptr);
                                 }));
        }

        // Cost by age: 42-day windows on 1- and on 80-year-old series, many repetitions.
        const auto timeAge = [&](int age) {
            std::vector<const Task*> chosen;
            for (const Task& task : tasks)
                if (task.Age == age && task.Length == 42)
                    chosen.push_back(&task);
            double best = 1e9;
            for (int pass = 0; pass < 5; ++pass)
                best = std::min(best, Seconds([&] {
                                    for (int repeat = 0; repeat < 50; ++repeat)
                                        for (const Task* task : chosen) {
                                            starts.clear();
                                            kv::ExpandRedoDays(task->Window, 540, task->Rule->Redo,
                                                               starts);
                                        }
                                }));
            return best / (50.0 * static_cast<double>(chosen.size())) * 1e9;
        };
        // Series begun a year and eighty years before the window: both walk the whole window (a
        // series of age 0 often begins after it and costs nothing).
        const double newNs = timeAge(1);
        const double oldNs = timeAge(80);

        const double oursRate = static_cast<double>(oursOcc) / ours;
        const double icalRate = static_cast<double>(icalOcc) / ical;
        std::printf("  %-13s %14.0f %14.0f %6.1fx %12.0f %12.0f %4zu/%zu\n", KindName(kind),
                    oursRate, icalRate, oursRate / icalRate, newNs, oldNs, agree, tasks.size());
        std::fflush(stdout);
        oursTotal += ours;
        icalTotal += ical;
        oursYoungTotal += oursYoung;
        icalYoungTotal += icalYoung;
        oursYoungOccTotal += oursYoungOcc;
        icalYoungOccTotal += icalYoungOcc;
        oursOccTotal += oursOcc;
        icalOccTotal += icalOcc;
        agreeTotal += agree;
        comparedTotal += tasks.size();
    }
    const double oursRate = static_cast<double>(oursOccTotal) / oursTotal;
    const double icalRate = static_cast<double>(icalOccTotal) / icalTotal;
    std::printf("  %-13s %14.0f %14.0f %6.1fx  target >= 2x\n", "all kinds", oursRate, icalRate,
                oursRate / icalRate);
    std::printf("  agreement: %zu of %zu rule windows give the same dates on both sides (%zu "
                "occurrences on our side)\n",
                agreeTotal, comparedTotal, oursOccTotal);
    const double oursYoungRate = static_cast<double>(oursYoungOccTotal) / oursYoungTotal;
    const double icalYoungRate = static_cast<double>(icalYoungOccTotal) / icalYoungTotal;
    std::printf("  series begun in the window's year only: ours %.0f occ/s, libical %.0f occ/s, "
                "ratio %.1fx (target >= 2x)\n",
                oursYoungRate, icalYoungRate, oursYoungRate / icalYoungRate);
    // Time per million occurrences of each side, so that the ratio reads as ours / theirs like
    // the rest.
    kvbench::PrintVerdict(
        "our expansion of every rule kind in windows of 1 to 3650 days, series begun in the "
        "window's year, time per million occurrences",
        "libical's icalrecur_iterator on the same rules and windows, time per million "
        "occurrences",
        1e6 / oursYoungRate, 1e6 / icalYoungRate, 0.5);
    return agreeTotal == comparedTotal ? 0 : 1;
}

// The query's figures on a file of many appointments.
int RunQuery(int argc, char** argv)
{
    using namespace kv;
    const long singles = Option(argc, argv, "--recurrence-singles", 10000);
    const long series = Option(argc, argv, "--recurrence-series", 1000);
    kvbench::KeyedBenchFile file(QStringLiteral("calendar.kvn"));
    if (!file.Made()) {
        std::printf("recurrence: cannot create the file\n");
        return 1;
    }
    Database& db = file.Db();
    SystemCalendarScope week(
        std::make_shared<FixedSystemCalendar>(kWeekStart, FirstWeekOfYear::FirstFourDayWeek));

    // Singles over the year 2024 at 5-minute steps from 7:00 to 19:55; series of every kind
    // begun 0 to 80 years before it, most without end.
    std::mt19937 random(2024);
    const QDate year(2024, 1, 1);
    const double fill = Seconds([&] {
        db.BeginTrans();
        for (long i = 0; i < singles; ++i) {
            const QDate day = year.addDays(static_cast<int>(random() % 366));
            AppointmentRecord record;
            record.Owner = 1;
            record.Start = static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440 + 420 +
                                                     5 * static_cast<int>(random() % 156));
            record.End = record.Start + 30 + 15 * static_cast<int>(random() % 8);
            record.Subject = QStringLiteral("Meeting %1").arg(i);
            if (random() % 4 == 0)
                record.Location = QStringLiteral("Room %1").arg(random() % 40);
            SaveAppointment(db, record);
        }
        for (long i = 0; i < series; ++i) {
            const int kind = 1 + static_cast<int>(i % 7);
            const QDate near = year.addDays(-static_cast<int>(random() % (80 * 365)));
            BenchRule rule = MakeRule(kind, near, random);
            if (random() % 5 == 0) { // ends somewhere around the year shown, or before it
                RedoRule fields = *DecodeRedoString(rule.Redo);
                fields.EndMode = RedoEndMode::OnDate;
                fields.LastDay =
                    RedoDayNumber(year.addDays(static_cast<int>(random() % 1200) - 800));
                if (fields.LastDay < fields.FirstDay)
                    fields.LastDay = fields.FirstDay;
                rule.Redo = EncodeRedoString(fields);
            }
            AppointmentRecord record;
            record.Owner = 1;
            record.Start = static_cast<std::int32_t>(MinuteBaseDate.daysTo(rule.FirstDay) * 1440 +
                                                     480 + 30 * static_cast<int>(random() % 20));
            record.End = record.Start + 60;
            record.RedoString = rule.Redo;
            record.Subject = QStringLiteral("Series %1").arg(i);
            SaveAppointment(db, record, record.Start);
        }
        db.CommitTrans();
    });
    const int cores = AllowedCores();
    std::printf("\nquery: %ld single and %ld recurring appointments stored in %.1f s; %d cores "
                "allowed (the query's cache fill runs a worker on each)\n",
                singles, series, fill, cores);
    double lastFirst = 0, lastBound = 0;

    struct Window {
        const char* name;
        QDate from, to;
    };
    const Window windows[] = {{"week", QDate(2024, 6, 10), QDate(2024, 6, 16)},
                              {"month", QDate(2024, 5, 27), QDate(2024, 7, 7)}};
    for (const Window& w : windows) {
        // The floors: R, the query's two reads; D, the decrypt of every row read on one core
        // through the record cache's batched decrypt. The query fills the cache with one worker
        // per core, so it is judged against max(R, D / cores), as every list is.
        const OccurrenceScope scope = ScopeOfWindow(w.from, w.to);
        const kvbench::OccurrenceFloors floors = kvbench::MeasureOccurrenceFloors(db, scope, 5);
        const double R = floors.Read, D = floors.Decrypt;
        const std::size_t rows = floors.Rows;
        double first = 1e9, second = 1e9;
        std::size_t occurrences = 0;
        int leftOut = 0;
        for (int run = 0; run < 5; ++run) {
            WipeAppointmentCache();
            first = std::min(first, Seconds([&] {
                                 OccurrenceResult result = QueryOccurrences(db, w.from, w.to);
                                 occurrences = result.Occurrences.size();
                                 leftOut = result.LeftOut;
                             }));
            for (int again = 0; again < 3; ++again)
                second = std::min(second, Seconds([&] { QueryOccurrences(db, w.from, w.to); }));
        }
        const double bound = std::max(R, D / cores);
        std::printf("  %-5s: %zu rows read, %zu occurrences, %d rows left out\n", w.name, rows,
                    occurrences, leftOut);
        std::printf("    R  the query's plain read               %8.2f ms\n", R * 1e3);
        std::printf(
            "    D  their decrypt on one core            %8.2f ms  (D / %d cores %.2f ms)\n",
            D * 1e3, cores, D / cores * 1e3);
        std::printf("    second run                              %8.2f ms  / D %.3f (target <= "
                    "0.05)\n",
                    second * 1e3, second / D);
        std::printf("    first run (nothing decrypted yet)       %8.2f ms  / max(R, D/cores) %.2f "
                    "(target <= 1.2)\n",
                    first * 1e3, first / bound);
        lastFirst = first;
        lastBound = bound;
    }
    kvbench::PrintVerdict("the month's occurrence query, first run (nothing decrypted yet)",
                          "max(R, D / cores): the query's plain read of the same rows, or their "
                          "batched decrypt spread over every core",
                          lastFirst, lastBound, 1.2);
    return 0;
}

int RunRecurrenceBench(int argc, char** argv)
{
    const int expansion = RunExpansion(argc, argv);
    const int query = RunQuery(argc, argv);
    return expansion != 0 || query != 0 ? 1 : 0;
}

} // namespace

KELVANE_BENCH(
    "recurrence", RunRecurrenceBench,
    "The recurrence expansion beside libical's, and the occurrence query of a week and a month.\n"
    "  --recurrence-rules=N    rules per kind (120)\n"
    "  --recurrence-singles=N  single appointments (10000)\n"
    "  --recurrence-series=N   recurring series (1000)")
