/*
 * Describes to the record cache how appointment rows are decoded, copied, wiped and hidden, and
 * registers that description once to obtain the shared store. Two scopes choose which rows a read
 * covers: single ones by kind code and start slot, recurring ones by kind code alone. The last two
 * functions convert between a row's named columns and the cache's positional values, and decoding
 * goes through the second of them.
 */
#include "calendar/records/AppointmentStore.h"

namespace kv {
namespace {

SectionRecordsSpec<AppointmentRecord> AppointmentSpec()
{
    SectionRecordsSpec<AppointmentRecord> spec;
    spec.Section = CalendarSectionCode;
    // The order here fixes each column's place in ClearValues and must match the AppointmentColumn
    // indexes: fR3 stands fourth, so StartSlot is 3.
    spec.Columns = {ClearColumn::fSub, ClearColumn::fR1, ClearColumn::fR2, ClearColumn::fR3,
                    ClearColumn::fR4};
    spec.Decode = [](std::int32_t key, const ClearValues& values,
                     std::string_view payload) -> std::optional<AppointmentRecord> {
        return DecodeAppointment(AppointmentColumnsOf(key, values), payload);
    };
    // The record holds none of the clear columns: a row whose columns alone changed (a noise
    // column rewritten) keeps its decoded record.
    spec.ApplyColumns = [](const ClearValues&, AppointmentRecord&) {};
    spec.Wipe = &WipeAppointment;
    spec.Copy = &DetachedCopy;
    // A private appointment is still drawn while hidden, as a box without its texts: its times,
    // flags and rule (which days it falls on) stay.
    spec.Hide = [](AppointmentRecord& record) {
        if (!record.Private)
            return false;
        DropSecretFields(AppointmentFields, record, {AppointmentField::RedoString});
        return true;
    };
    return spec;
}

} // namespace

AppointmentStore& AppointmentCache()
{
    static AppointmentStore& store = RegisterRecordStore(AppointmentSpec());
    return store;
}

void WipeAppointmentCache()
{
    AppointmentCache().Wipe();
}

RecordScope SingleAppointmentScope(std::int32_t firstSlot, std::int32_t lastSlot)
{
    RecordScope scope;
    scope.Between(ClearColumn::fSub, 0, AppointmentKindCode::SingleLast);
    scope.Between(ClearColumn::fR3, firstSlot, lastSlot);
    scope.WalkIndex(ClearColumn::fR3);
    return scope;
}

RecordScope RecurringAppointmentScope()
{
    RecordScope scope;
    // A kind code is kept as a byte, so 255 closes the range at the top; no slot bound is set,
    // since a series may start long before the days asked for.
    scope.Between(ClearColumn::fSub, AppointmentKindCode::YearlyFirst, 255);
    return scope;
}

ClearValues AppointmentClearValues(const AppointmentColumns& columns)
{
    ClearValues values{};
    values[AppointmentColumn::KindCode] = columns.KindCode;
    values[AppointmentColumn::AlarmLead] = columns.AlarmLead;
    values[AppointmentColumn::LastDay] = columns.LastDay;
    values[AppointmentColumn::StartSlot] = columns.StartSlot;
    values[AppointmentColumn::FirstDay] = columns.FirstDay;
    return values;
}

AppointmentColumns AppointmentColumnsOf(std::int32_t key, const ClearValues& values)
{
    AppointmentColumns columns;
    columns.Key = key;
    // The cast keeps only the low eight bits: 148 stays 148, while 256 would become 0.
    columns.KindCode = static_cast<std::uint8_t>(values[AppointmentColumn::KindCode]);
    columns.AlarmLead = values[AppointmentColumn::AlarmLead];
    columns.LastDay = values[AppointmentColumn::LastDay];
    columns.StartSlot = values[AppointmentColumn::StartSlot];
    columns.FirstDay = values[AppointmentColumn::FirstDay];
    return columns;
}

} // namespace kv
