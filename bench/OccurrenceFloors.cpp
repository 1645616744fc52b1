/*
 * Fills a database with endless daily series and times the two costs under an occurrence query:
 * the plain read of a scope's rows and the decryption of what was read. The rows of each timed
 * read become the jobs of the decryption timed right after it, so both figures describe the same
 * data. The last run's jobs also go through the parallel decryption.
 */
#include "OccurrenceFloors.h"

#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/Recurrence.h"
#include "records/BatchDecrypt.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Wipe.h"

#include <QDate>
#include <algorithm>
#include <vector>

namespace kvbench {

std::int32_t MinutesOf(const QDate& day, int minute)
{
    // Two days after the base date at minute 30 gives 2 * 1440 + 30 = 2910; a day before the base
    // date gives a negative number.
    return static_cast<std::int32_t>(kv::MinuteBaseDate.daysTo(day) * 1440 + minute);
}

OccurrenceFloors MeasureOccurrenceFloors(kv::Database& db, const kv::OccurrenceScope& scope,
                                         int runs)
{
    using namespace kv;
    OccurrenceFloors floors;
    // Starts far above a real time, so the first run replaces it.
    floors.Read = 1e9;
    floors.Decrypt = 1e9;
    floors.Cores = Cores();
    for (int run = 0; run < runs; ++run) {
        std::vector<AppointmentRow> read;
        floors.Read = std::min(floors.Read, Seconds([&] { read = ReadOccurrenceRows(db, scope); }));
        floors.Rows = read.size();
        std::vector<DecryptJob> jobs;
        jobs.reserve(read.size());
        // The cipher is moved out of its row, so each run has to read the rows anew.
        for (AppointmentRow& row : read)
            jobs.push_back({row.Columns.Key, std::move(row.Cipher), {}});
        floors.Decrypt = std::min(floors.Decrypt, Seconds([&] { DecryptBatch(jobs); }));
        for (DecryptJob& job : jobs)
            WipeString(job.Plain);
        if (run == runs - 1) {
            floors.Spread = ParallelDecryptTimes(jobs, floors.Cores);
            floors.Parallel = floors.Spread.Best;
        }
    }
    return floors;
}

void StoreDailySeries(kv::Database& db, std::mt19937& random, long count)
{
    using namespace kv;
    for (long i = 0; i < count; ++i) {
        RedoRule rule;
        rule.Kind = RedoKind::Daily;
        rule.EndMode = RedoEndMode::NoEnd;
        rule.Second = static_cast<std::uint8_t>(10 + random() % 31);
        const QDate first = QDate(2014, 1, 1).addDays(static_cast<int>(random() % 700));
        rule.FirstDay = RedoDayNumber(first);
        rule.LastDay = RedoDayNumber(NoEndBaseDate);
        AppointmentRecord record;
        record.Owner = 1;
        // At most 199 * 5 = 995 minutes, 16:35, so the hour added below still ends on the same
        // day.
        record.Start = MinutesOf(first, static_cast<int>(random() % 200) * 5);
        record.End = record.Start + 60;
        record.Subject = QStringLiteral("Series %1").arg(i);
        record.RedoString = EncodeRedoString(rule);
        SaveAppointment(db, record, record.Start);
    }
}

} // namespace kvbench
