#pragma once
// Helpers of the calendar record tests: rules built from dates, the system week injected, and a
// database file with loaded key material.
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/Recurrence.h"
#include "platform/Dao.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/SystemCalendar.h"
#include "support/TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kvtest {

inline std::shared_ptr<const kv::SystemCalendarSettings> SundayFirstWeek()
{
    return std::make_shared<kv::FixedSystemCalendar>(1, kv::FirstWeekOfYear::ContainsJanuary1,
                                                     QStringLiteral("M/d/yyyy"));
}

inline std::shared_ptr<const kv::SystemCalendarSettings> MondayFirstWeek()
{
    return std::make_shared<kv::FixedSystemCalendar>(2, kv::FirstWeekOfYear::FirstFourDayWeek,
                                                     QStringLiteral("dd.MM.yyyy"));
}

// Sunday-based weekday numbers, as the rules store them.
inline constexpr int Sun = 1, Mon = 2, Tue = 3, Wed = 4, Thu = 5, Fri = 6, Sat = 7;

inline QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

inline std::int16_t Day(int y, int m, int d)
{
    return kv::RedoDayNumber(QDate(y, m, d));
}

// A rule from its fields, with days as dates.
inline kv::ByteString Rule(int kind, int endMode, int first, int second, const QDate& firstDay,
                           const QDate& lastDay = QDate(2000, 1, 1),
                           const std::vector<QDate>& excluded = {})
{
    kv::RedoRule rule;
    rule.Kind = kind;
    rule.EndMode = endMode;
    rule.First = static_cast<std::uint8_t>(first);
    rule.Second = static_cast<std::uint8_t>(second);
    rule.FirstDay = kv::RedoDayNumber(firstDay);
    rule.LastDay = kv::RedoDayNumber(lastDay);
    for (const QDate& day : excluded)
        rule.ExcludedDays.push_back(kv::RedoDayNumber(day));
    return kv::EncodeRedoString(rule);
}

// The days of the occurrences of a rule in a window, under the installed system week.
inline std::vector<QDate> Expand(const kv::ByteString& redo, const QDate& first, const QDate& last,
                                 int timeOfDay = 0)
{
    std::vector<std::int32_t> starts;
    kv::ExpandRedo(first, last, timeOfDay, redo, starts);
    std::vector<QDate> days;
    for (const std::int32_t start : starts)
        days.push_back(kv::RedoDayDate(start / 1440));
    return days;
}

// A new database file with tt and loaded key material; the appointment cache starts empty.
class CalendarDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = folder_.file(QStringLiteral("calendar.kvn"));
        ASSERT_EQ(kv::CreateDatabaseFile(path_), 0);
        db_ = kv::DBEngine::OpenDatabase(path_);
        kv::LoadMasterKeyMaterial(kv::RandomByteString(270));
        kv::WipeAppointmentCache();
    }

    void TearDown() override
    {
        kv::WipeAppointmentCache();
        db_.Close();
        kv::WipeMasterKeyMaterial();
    }

    // A single appointment from start to end (minute counts).
    static kv::AppointmentRecord Single(std::int32_t start, std::int32_t end,
                                        const QString& subject = QStringLiteral("Dentist"))
    {
        kv::AppointmentRecord record;
        record.Owner = 1;
        record.Start = start;
        record.End = end;
        record.Subject = subject;
        return record;
    }

    static std::int32_t Minutes(const QDate& day, int hour = 0, int minute = 0)
    {
        return static_cast<std::int32_t>(kv::MinuteBaseDate.daysTo(day) * 1440 + hour * 60 +
                                         minute);
    }

    std::int32_t Store(kv::AppointmentRecord record)
    {
        EXPECT_EQ(kv::SaveAppointment(db_, record), 0);
        return record.Key;
    }

    // A series with the rule, at the first day's given time.
    std::int32_t StoreSeries(const kv::ByteString& redo, int hour = 9, int minutes = 60)
    {
        const QDate first = kv::RedoDayDate(kv::DecodeRedoString(redo)->FirstDay);
        kv::AppointmentRecord record =
            Single(Minutes(first, hour), Minutes(first, hour) + minutes, QStringLiteral("Series"));
        record.RedoString = redo;
        EXPECT_EQ(kv::SaveAppointment(db_, record, record.Start), 0);
        return record.Key;
    }

    TempFolder folder_;
    QString path_;
    kv::Database db_;
};

} // namespace kvtest
