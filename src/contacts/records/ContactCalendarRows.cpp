/*
 * Turns a contact's dates into yearly calendar appointments and stores them, alone or together
 * with the contact. ContactDateInCalendar and ContactDateSeriesEnd fix the first and last day,
 * ContactDateAppointment builds the record from them, and WriteContactDate saves it.
 * AddContactDateToCalendar sends a single row down that path; SaveContactWithCalendarRows saves
 * the contact first and then sends its rows, inside one transaction. Both take the session's
 * current user as owner.
 */
#include "contacts/records/ContactCalendarRows.h"

#include "calendar/records/Recurrence.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"

namespace kv {

QDate ContactDateInCalendar(const QDate& date)
{
    // In the year after the first, any day and month is in range, whatever day the calendar begins
    // on: 12 May 1890 becomes 12 May 1908.
    if (date < CalendarMinDate)
        return MakeDate(CalendarMinDate.year() + 1, date.month(), date.day());
    if (date > CalendarMaxDate)
        return ContactDateSeriesEnd(date);
    return date;
}

QDate ContactDateSeriesEnd(const QDate& date)
{
    // The year of the date plays no part: 12 May 1890 and 12 May 1960 both end on 12 May 2075.
    return MakeDate(CalendarMaxDate.year() - 1, date.month(), date.day());
}

AppointmentRecord ContactDateAppointment(const ContactDateRow& row, std::uint8_t owner)
{
    const QDate date = ContactDateInCalendar(row.Date);
    RedoRule rule;
    rule.Kind = RedoKind::YearlyDate;
    rule.EndMode = RedoEndMode::NoEnd;
    // A yearly rule holds the day first and the month second: 12 May gives 12 and 5.
    rule.First = static_cast<std::uint8_t>(date.day());
    rule.Second = static_cast<std::uint8_t>(date.month());
    rule.FirstDay = RedoDayNumber(date);
    rule.LastDay = RedoDayNumber(ContactDateSeriesEnd(date));

    AppointmentRecord record;
    record.Owner = owner;
    record.Private = row.Private;
    // Minutes counted from MinuteBaseDate: a date three days after it starts at 4320 and ends at
    // 5760.
    record.Start = static_cast<std::int32_t>(MinuteBaseDate.daysTo(date) * 1440);
    record.End = record.Start + 1440;
    record.AllDay = 1;
    record.RedoString = EncodeRedoString(rule);
    record.Subject = row.Subject;
    record.NumberFields = (1u << AppointmentField::Owner) | (1u << AppointmentField::Private) |
                          (1u << AppointmentField::Start) | (1u << AppointmentField::End) |
                          (1u << AppointmentField::AllDay);
    return record;
}

namespace {

// The row written for the owner; the new row's key in *key.
int WriteContactDate(Database& db, const ContactDateRow& row, std::uint8_t owner, std::int32_t* key)
{
    // Tested before the record is built, since the date functions above need a valid day and
    // month.
    if (!row.Date.isValid())
        return -InvalidDateMessage;
    AppointmentRecord record = ContactDateAppointment(row, owner);
    AppointmentSource source;
    // Goes through the same two steps as the rule's LastDay, so that column and rule name the same
    // day; a change to one needs the other.
    source.LastDayColumn =
        DateToDayNum(ContactDateSeriesEnd(ContactDateInCalendar(row.Date)), DayColumnBaseDate);
    const int code = SaveAppointment(db, record, record.Start, source);
    if (key)
        *key = record.Key;
    // The key has to be copied out before the record is wiped.
    WipeAppointment(record);
    return code;
}

} // namespace

int AddContactDateToCalendar(Database& db, const ContactDateRow& row)
{
    return WriteContactDate(db, row, Session().CurrentUser.Number, nullptr);
}

namespace {

// Leaves the contact's key as it was unless the save went through. The calendar's cache needs no
// help: a rollback moves the file's data version, and its next read drops the rows taken back.
class UndoUnlessCommitted {
public:
    // Remembers the key as it is now, so the object has to exist before SaveContact can change it.
    explicit UndoUnlessCommitted(Contact& contact) : contact_(contact), key_(contact.Key) {}
    ~UndoUnlessCommitted()
    {
        if (committed_)
            return;
        contact_.Key = key_;
    }
    UndoUnlessCommitted(const UndoUnlessCommitted&) = delete;
    UndoUnlessCommitted& operator=(const UndoUnlessCommitted&) = delete;

    void Written(std::int32_t appointmentKey) { (void)appointmentKey; }
    void Committed() { committed_ = true; }

private:
    Contact& contact_;
    std::int32_t key_;
    bool committed_ = false;
};

} // namespace

int SaveContactWithCalendarRows(Database& db, Contact& contact, EmailAddressRule rule,
                                const std::vector<ContactDateRow>& calendarRows,
                                ContactSaveResult* result)
{
    // Declared before the transaction, so it is destroyed after it: on a failure the transaction
    // ends first, then the key goes back.
    UndoUnlessCommitted undo(contact);
    TransactionGuard transaction(db);
    ContactSaveResult saved;
    if (const int code = SaveContact(db, contact, rule, &saved))
        return code;
    const std::uint8_t owner = Session().CurrentUser.Number;
    for (const ContactDateRow& row : calendarRows) {
        std::int32_t key = -1;
        // Leaving here skips Commit, so a second row that fails takes the first row and the
        // contact with it.
        if (const int code = WriteContactDate(db, row, owner, &key))
            return code;
        undo.Written(key);
    }
    transaction.Commit();
    // Comes after Commit, so that a commit that throws still restores the key.
    undo.Committed();
    // Filled only on success; after a failure the caller's result is as it was.
    if (result)
        *result = std::move(saved);
    return 0;
}

} // namespace kv
