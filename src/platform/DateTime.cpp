/*
 * Builds date-times that carry no time zone and converts them to and from OLE day numbers, both
 * directions counting from the same epoch in milliseconds of a day.
 */
#include "platform/DateTime.h"

#include <cmath>

namespace kv {
namespace {

const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

QDateTime MakeDateTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime NaiveNow()
{
    // Date and time come from one reading of the clock; two readings could straddle midnight and
    // pair the old date with the new time.
    const QDateTime local = QDateTime::currentDateTime();
    return MakeDateTime(local.date(), local.time());
}

QDate Today()
{
    return QDate::currentDate();
}

double ToOleDate(const QDateTime& dateTime)
{
    const qint64 days = kOleEpoch.daysTo(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMsPerDay;
    // 1899-12-28 18:00 has days = -2 and fraction = 0.75, so the result is -2.75.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime FromOleDate(double oleDate)
{
    const double whole = std::trunc(oleDate);
    const double fraction = std::fabs(oleDate - whole);
    qint64 ms = std::llround(fraction * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += oleDate < 0 ? -1 : 1;
    }
    return MakeDateTime(kOleEpoch.addDays(days),
                        QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace kv
