/*
 * Copies appointments and contacts from the mail program's default folders into the open database.
 * Property reads pass through small converters that turn a failed read or an unexpected type into
 * "no value". The calendar side reads, checks and writes one item at a time and leaves out items
 * it cannot use; the contacts side, run by a ContactsImport object, ends at the first item it
 * cannot read. Both let window events run after each item, so they must ask ImportAbandoned before
 * going on with the database.
 */
#include "exchange/OutlookImport.h"

#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/Recurrence.h"
#include "contacts/records/ContactRecord.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportRefusals.h"
#include "platform/Dao.h"
#include "storage/BaseDates.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace kv {
namespace {

constexpr int kNotInstalledMessage = 128;
constexpr int kFolderErrorMessage = 155;
constexpr int kContactsImportedMessage = 156;

constexpr int kFewOccurrences = 20; // below: the rule ends after a count, else on a date

// ---- Property values as the automation hands them over ----

bool IsWholeNumberType(const QVariant& v)
{
    // The types are listed because toLongLong would also convert flags, fractions and texts of
    // digits, which must not count as numbers here.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// No value and the number 0 stay distinct, so callers can leave a field unset when its property
// could not be read.
std::optional<qint64> NumberValue(const OutlookResult<QVariant>& read)
{
    if (!read || !IsWholeNumberType(*read))
        return std::nullopt;
    return read->toLongLong();
}

// Takes a real flag, or an integer where anything but 0 means true, so -1 reads as true.
std::optional<bool> FlagValue(const OutlookResult<QVariant>& read)
{
    if (read && read->typeId() == QMetaType::Bool)
        return read->toBool();
    if (const auto number = NumberValue(read))
        return *number != 0;
    return std::nullopt;
}

// A date without a time counts as midnight of that day; an invalid one gives no value.
std::optional<QDateTime> DateValue(const OutlookResult<QVariant>& read)
{
    if (!read)
        return std::nullopt;
    QDateTime date;
    if (read->typeId() == QMetaType::QDateTime)
        date = read->toDateTime();
    else if (read->typeId() == QMetaType::QDate)
        date = QDateTime(read->toDate(), QTime(0, 0));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// A full date is accepted too, and only its time of day is used.
std::optional<QTime> TimeValue(const OutlookResult<QVariant>& read)
{
    if (read && read->typeId() == QMetaType::QTime && read->toTime().isValid())
        return read->toTime();
    if (const auto date = DateValue(read))
        return date->time();
    return std::nullopt;
}

// Texts as they are; numbers (an enumeration such as the gender) in decimal digits.
QString TextValue(const OutlookResult<QVariant>& read)
{
    if (read && read->typeId() == QMetaType::QString)
        return read->toString();
    if (const auto number = NumberValue(read))
        return QString::number(*number);
    // Callers cannot tell a failed read from an empty text; where that matters they look at the
    // read itself.
    return QString();
}

// Rounds to the nearest minute: 09:29:30 is 34170 seconds, and (34170 + 30) / 60 gives 570, which
// is 09:30. From 23:59:30 on the result would be 1440, which the remainder turns into 0.
int MinuteOfDay(const QTime& time)
{
    return ((time.msecsSinceStartOfDay() / 1000 + 30) / 60) % MinutesPerDay;
}

// The day number times 1440 is that day's own midnight and a further 1440 the next one. A count
// that is itself a midnight therefore gives the one a full day later, which SplitAtMidnights needs
// to move on.
std::int32_t MidnightAfter(std::int32_t minutes)
{
    return static_cast<std::int32_t>(DayOfMinuteCount(minutes) * MinutesPerDay + MinutesPerDay);
}

QString ImportedText(int count)
{
    return QString::number(count) + QLatin1Char(' ') + GetMessageText(RecordsImportedMessage);
}

bool AskToStart(ImportUi& ui, int count)
{
    return ui.AskOkCancel(QString::number(count) + QLatin1Char(' ') +
                          GetMessageText(StartImportingMessage));
}

// The events may have ended the program or closed the database under the import.
bool ImportAbandoned()
{
    return ProgramEnding() || !Session().DatabaseOpen;
}

// ---- Calendar ----

std::optional<OutlookPattern> ReadPattern(const OutlookRecurrencePattern& source)
{
    // The lambda shortens the reads below; each goes back to the source, and failures are only
    // looked at together further down.
    const auto number = [&](const char* name) { return NumberValue(source.Property(name)); };
    const auto type = number("RecurrenceType");
    const auto interval = number("Interval");
    const auto mask = number("DayOfWeekMask");
    const auto day = number("DayOfMonth");
    const auto month = number("MonthOfYear");
    const auto instance = number("Instance");
    const auto occurrences = number("Occurrences");
    const auto noEnd = FlagValue(source.Property("NoEndDate"));
    const auto first = DateValue(source.Property("PatternStartDate"));
    const auto last = DateValue(source.Property("PatternEndDate"));
    const auto startTime = TimeValue(source.Property("StartTime"));
    const auto endTime = TimeValue(source.Property("EndTime"));
    // All twelve values or none: a rule built from a partly read pattern could repeat on the wrong
    // days.
    if (!type || !interval || !mask || !day || !month || !instance || !occurrences || !noEnd ||
        !first || !last || !startTime || !endTime)
        return std::nullopt;
    // Clamping comes before the narrowing, which could otherwise turn a huge number into a
    // plausible small one. An interval of 5000000000 becomes 65536, still too large for the byte
    // OutlookRedoString puts it in, and is refused there.
    const auto small = [](qint64 v) { return static_cast<int>(std::clamp<qint64>(v, -1, 65536)); };
    OutlookPattern pattern;
    pattern.RecurrenceType = small(*type);
    pattern.Interval = small(*interval);
    pattern.DayOfWeekMask = small(*mask);
    pattern.DayOfMonth = small(*day);
    pattern.MonthOfYear = small(*month);
    pattern.Instance = small(*instance);
    pattern.NoEndDate = *noEnd;
    // OutlookRedoString only asks whether this is below kFewOccurrences, so the exact size of a
    // large count does not matter.
    pattern.Occurrences = static_cast<int>(std::clamp<qint64>(*occurrences, 0, 1 << 30));
    pattern.PatternStartDate = first->date();
    pattern.PatternEndDate = last->date();
    pattern.StartTime = *startTime;
    pattern.EndTime = *endTime;
    return pattern;
}

// What an appointment item holds apart from its times and recurrence.
struct ItemValues {
    AppointmentRecord Base;
    AppointmentSource Source;
    std::int32_t Start = 0;
    std::int32_t End = 0;
    // Set only together with Pattern, which WriteAppointmentItem dereferences without a test when
    // there is a rule.
    std::optional<ByteString> Rule;
    std::optional<OutlookPattern> Pattern;

    ItemValues() = default;
    ItemValues(const ItemValues&) = delete;
    ItemValues& operator=(const ItemValues&) = delete;
    // Runs at the end of each loop step in ImportCalendar, so the texts of refused items are wiped
    // as well as those of stored ones.
    ~ItemValues() { WipeAppointment(Base); }
};

// False for an item without a readable start and end: it cannot be placed.
bool ReadAppointmentItem(const OutlookItem& item, int number, ItemValues& values)
{
    const auto start = DateValue(item.Property("Start"));
    const auto end = DateValue(item.Property("End"));
    const auto s = start ? MinutesOf(*start) : std::nullopt;
    const auto e = end ? MinutesOf(*end) : std::nullopt;
    // Returns before the texts are read, which is why ImportCalendar asks the item for its subject
    // again when it names the refusal.
    if (!s || !e)
        return false;
    values.Start = *s;
    values.End = *e;

    AppointmentRecord& base = values.Base;
    base.Owner = Session().CurrentUser.Number;
    // One bit per field that holds a value. Owner, start and end are always present; the fields
    // below add their bit only when the property could be read, so an unread one stays unset
    // instead of counting as 0.
    base.NumberFields = (1u << AppointmentField::Owner) | (1u << AppointmentField::Start) |
                        (1u << AppointmentField::End);
    const auto has = [&](std::uint8_t field) { base.NumberFields |= 1u << field; };
    // Any sensitivity other than 0 makes the appointment private.
    if (const auto v = NumberValue(item.Property("Sensitivity"))) {
        base.Private = *v != 0;
        has(AppointmentField::Private);
    }
    if (const auto v = FlagValue(item.Property("AllDayEvent"))) {
        base.AllDay = *v ? 1 : 0;
        has(AppointmentField::AllDay);
    }
    if (const auto v = FlagValue(item.Property("ReminderSet"))) {
        base.Alarm = *v ? 1 : 0;
        has(AppointmentField::Alarm);
    }
    // A delay that does not fit 32 bits is treated as unread, not cut down.
    if (const auto v = NumberValue(item.Property("ReminderMinutesBeforeStart"));
        v && *v >= std::numeric_limits<std::int32_t>::min() &&
        *v <= std::numeric_limits<std::int32_t>::max()) {
        base.AlarmDelay = static_cast<std::int32_t>(*v);
        has(AppointmentField::AlarmDelay);
    }
    // The texts are taken at full length; ImportCalendar measures them before anything is written.
    base.Subject = TextValue(item.Property("Subject"));
    base.Location = TextValue(item.Property("Location"));
    base.Notes = TextValue(item.Property("Body"));

    values.Source.RecordNumber = number;
    values.Source.Created = DateValue(item.Property("CreationTime"));
    values.Source.Modified = DateValue(item.Property("LastModificationTime"));
    const auto entryId = item.Property("EntryID");
    if (entryId && entryId->typeId() == QMetaType::QString)
        values.Source.EntryId = TextToBytes(entryId->toString());

    // A series whose pattern cannot be read, or has no kind in the calendar, keeps its first
    // occurrence as a single appointment rather than being lost.
    const auto state = NumberValue(item.Property("RecurrenceState"));
    if (state && *state != 0) {
        const auto pattern = item.GetRecurrencePattern();
        if (pattern && *pattern)
            values.Pattern = ReadPattern(**pattern);
        // A pattern without a matching kind leaves Rule empty, and WriteAppointmentItem goes by
        // Rule alone.
        if (values.Pattern)
            values.Rule = OutlookRedoString(*values.Pattern);
    }
    return true;
}

// Writes the item's rows in one transaction. 0, or the record code's negative message number
// with nothing of the item written. DaoError passes, likewise with nothing written.
int WriteAppointmentItem(Database& db, const ItemValues& values)
{
    // The returns below leave before Commit, so when a later piece of a long appointment fails,
    // the earlier pieces go with it.
    TransactionGuard transaction(db);
    const auto save = [&](std::int32_t start, std::int32_t end, const ByteString* rule) {
        // Each row works on its own copy, because wiping it must not destroy the texts in Base
        // that the next piece still needs.
        AppointmentRecord record = DetachedCopy(values.Base);
        record.Key = -1;
        record.Start = start;
        record.End = end;
        if (rule)
            record.RedoString = *rule;
        const int code = SaveAppointment(db, record, start, values.Source);
        WipeAppointment(record);
        return code;
    };
    // A series is one row carrying the rule. Its start comes from the pattern's first day and
    // start time, not from the item's own Start.
    if (values.Rule) {
        const OutlookPattern& pattern = *values.Pattern;
        const auto first = MinutesOf(QDateTime(pattern.PatternStartDate, QTime(0, 0)));
        if (!first)
            return -UnstorableAppointmentMessage;
        // A series starting at 09:00 begins 540 minutes after midnight of its first day.
        const std::int32_t start = *first + MinuteOfDay(pattern.StartTime);
        const std::int32_t length = OutlookOccurrenceLength(pattern, values.End - values.Start);
        if (const int code = save(start, start + length, &*values.Rule))
            return code;
    } else {
        // Without a rule the item becomes one row per calendar day it touches, each with the same
        // texts and source.
        for (const MinuteSpan& piece : SplitAtMidnights(values.Start, values.End))
            if (const int code = save(piece.Start, piece.End, nullptr))
                return code;
    }
    transaction.Commit();
    return 0;
}

// Checks everything that can fail as a whole before asking the user to start. Each item is then
// committed by itself, so an import that stops midway keeps the items before it, and Imported
// counts them.
OutlookImportResult ImportCalendar(OutlookAutomation& outlook, ImportUi& ui)
{
    OutlookImportResult result;
    const auto application = outlook.CreateApplication();
    if (!application || !*application) {
        ui.ShowMessage(GetMessageText(kNotInstalledMessage));
        return result;
    }
    // Sets the outcome and hands back the result, so that each folder failure is one return.
    const auto folderError = [&] {
        ui.ShowMessage(GetMessageText(kFolderErrorMessage));
        result.Outcome = OutlookImportOutcome::ImportError;
        return result;
    };
    const auto nameSpace = (*application)->GetNamespace(QStringLiteral("MAPI"));
    if (!nameSpace || !*nameSpace)
        return folderError();
    const auto folder = (*nameSpace)->GetDefaultFolder(OutlookCalendarFolder);
    if (!folder || !*folder)
        return folderError();
    const auto count = (*folder)->ItemCount();
    // A closed database is answered here like an unreadable folder, before the user is asked
    // anything.
    if (!count || *count < 0 || !Session().DatabaseOpen)
        return folderError();
    if (*count == 0) {
        ui.ShowMessage(GetMessageText(NoRecordsMessage));
        result.Outcome = OutlookImportOutcome::NoRecords;
        return result;
    }
    if (!AskToStart(ui, *count)) {
        result.Outcome = OutlookImportOutcome::Declined;
        return result;
    }

    Database& db = Session().CurrentDatabase;
    ImportRefusals refusals;
    // Items are numbered from 1, and k is also the place named in a refusal and the record number
    // kept with the appointment.
    for (int k = 1; k <= *count; ++k) {
        const auto item = (*folder)->Item(k);
        // Made anew for each item, so no field or rule of the previous one carries over.
        ItemValues values;
        std::optional<Refusal> refusal;
        // The order matters: each test relies on the ones before it. The class is asked only of an
        // existing item, and the lengths are measured only after ReadAppointmentItem has filled
        // Base.
        if (!item || !*item) {
            refusal = Refusal{QString(), QStringLiteral("it cannot be read")};
        } else if ((*item)->Class() != OutlookItemClass::Appointment) {
            refusal = Refusal{TextValue((*item)->Property("Subject")),
                              QStringLiteral("it is not an appointment")};
        } else if (!ReadAppointmentItem(**item, k, values)) {
            refusal = Refusal{TextValue((*item)->Property("Subject")),
                              QStringLiteral("its start or end cannot be read")};
        } else if (const QStringList tooLong = TooLongAppointmentTexts(values.Base);
                   !tooLong.isEmpty()) {
            refusal = Refusal{values.Base.Subject, TooLongReason(tooLong)};
        }
        if (refusal) {
            refusals.Add(QStringLiteral("Item %1").arg(k), *refusal);
            ++result.Skipped;
        } else {
            int code = 0;
            // A database exception becomes a code, so both kinds of failure share the exit below.
            try {
                code = WriteAppointmentItem(db, values);
            } catch (const DaoError&) {
                code = -ImportErrorMessage;
            }
            if (code != 0) {
                // The number stored so far is part of the message, since those appointments stay
                // in the calendar.
                ui.ShowMessage(GetMessageText(ImportErrorMessage) + QLatin1Char(' ') +
                               ImportedText(result.Imported));
                result.Outcome = OutlookImportOutcome::Failed;
                return result;
            }
            ++result.Imported;
        }
        ui.SetStatusComment(QStringLiteral("Importing Record %1/%2").arg(k).arg(*count));
        // Handlers run in here may close the database or the program, hence the test that follows
        // before the next item is written.
        ui.ProcessEvents();
        if (ImportAbandoned()) {
            result.Outcome = OutlookImportOutcome::Abandoned;
            return result;
        }
    }
    QString end = refusals.EndText(ImportedText(result.Imported), result.Imported);
    ui.ShowMessage(end);
    // The text can contain the beginnings of subjects, so it is wiped once shown.
    WipeString(end);
    result.Outcome = OutlookImportOutcome::Imported;
    return result;
}

// ---- Contacts ----

// The contact fields filled from the property of the same name.
bool IsNamedContactField(int field)
{
    namespace F = ContactField;
    // The ranges depend on the order of the field numbers: a field added inside one is imported as
    // well. ImportItem fills the first name, the first e-mail address, the dates and the notes
    // itself.
    return field == F::Title || (field >= F::MiddleName && field <= F::Department) ||
           (field >= F::BusinessAddressStreet && field <= F::Account) ||
           field == F::BillingInformation || (field >= F::Children && field <= F::User4) ||
           (field >= F::BusinessTelephoneNumber && field <= F::MobileTelephoneNumber) ||
           (field >= F::BusinessFaxNumber && field <= F::OtherFaxNumber) ||
           (field >= F::Email2Address && field <= F::PersonalHomePage) ||
           (field >= F::PagerNumber && field <= F::CompanyMainTelephoneNumber);
}

QVariant DateFieldValue(const OutlookResult<QVariant>& read)
{
    const auto date = DateValue(read);
    // The other program's "no date", and dates the payload cannot keep, stay empty.
    if (!date || date->date() == OutlookNoDate || !IsStorableContactDate(*date))
        return QVariant();
    return *date;
}

// Returned by value: the view passed on to Property holds only until that call is over.
std::string PropertyName(int field)
{
    return ContactFieldName(field).toStdString();
}

// Carries the state of one contacts import beyond its main loop. The caller runs Run once, then
// StoreCategories, and asks EndText only when Finished is true; counts, refusals and flags are
// never reset, so a second import needs a new object.
class ContactsImport {
public:
    ContactsImport(OutlookAutomation& outlook, ImportUi& ui, EmailAddressRule rule)
        : outlook_(outlook), ui_(ui), rule_(rule)
    {
    }

    OutlookImportResult Run();
    // The closing steps' catalogue: stored when it was read and is not empty.
    void StoreCategories();
    bool Finished() const { return finished_; }
    // The message of a finished import: done, or what was imported and what was left out.
    QString EndText(const QString& done) const { return refusals_.EndText(done, result_.Imported); }

private:
    // Ends the import with the error's own description, or the general message when it has none.
    // The outcome depends on whether storing had begun, and finished_ stays false, so no end
    // message follows.
    OutlookImportResult ErrorBranch(const OutlookError& error)
    {
        ui_.ShowMessage(error.Description.isEmpty() ? GetMessageText(ImportErrorMessage)
                                                    : error.Description);
        result_.Outcome =
            started_ ? OutlookImportOutcome::Failed : OutlookImportOutcome::ImportError;
        return result_;
    }
    // Stores the contact or leaves it out, named; the error that ends the import, if any.
    std::optional<OutlookError> ImportItem(const OutlookItem& item, int folder, int number);

    OutlookAutomation& outlook_;
    ImportUi& ui_;
    EmailAddressRule rule_;
    OutlookImportResult result_;
    ImportRefusals refusals_;
    // Loaded by Run, passed to CategoryNamesToIds for each contact with categories, and written
    // back by StoreCategories.
    QString catalogue_;
    // Tells a catalogue that is really empty from one that was never loaded.
    bool catalogueRead_ = false;
    // Set just before the first contact is handled; from then on an error counts as Failed, not
    // ImportError.
    bool started_ = false;
    bool finished_ = false;
};

// Fills a contact from the item, then its derived values, then checks lengths and stores it. No
// error comes back both for a stored contact and for one left out, so Run goes on in either case.
std::optional<OutlookError> ContactsImport::ImportItem(const OutlookItem& item, int folder,
                                                       int number)
{
    const auto property = [&](int field) { return item.Property(PropertyName(field)); };
    Contact contact;
    ContactValues& values = contact.Values;
    values[ContactField::Owner] = static_cast<int>(Session().CurrentUser.Number);
    if (const auto v = NumberValue(item.Property("Sensitivity")))
        values[ContactField::Private] = *v != 0;
    // A priority outside 0 to 255 leaves the field unset.
    if (const auto v = NumberValue(item.Property("Importance")); v && *v >= 0 && *v <= 255)
        values[ContactField::Priority] = static_cast<int>(*v);
    // Empty texts are not written, so a field the item lacks stays without a value.
    for (int field = 0; field < ContactField::Count; ++field)
        if (IsNamedContactField(field))
            if (const QString text = TextValue(property(field)); !text.isEmpty())
                values[static_cast<std::size_t>(field)] = text;
    const QString first = TextValue(item.Property("FirstName"));
    const QString middle = TextValue(item.Property("MiddleName"));
    // The middle name is put behind the first name, "Anna" and "Maria" giving "Anna Maria",
    // besides going into its own field in the loop above.
    const QString given = middle.isEmpty() ? first : first + QLatin1Char(' ') + middle;
    if (!given.isEmpty())
        values[ContactField::FirstName] = given;
    values[ContactField::Anniversary] = DateFieldValue(item.Property("Anniversary"));
    values[ContactField::Birthday] = DateFieldValue(item.Property("Birthday"));

    // The first address is the one read that may be refused as a whole: a refusal ends the
    // import.
    const auto email = item.Property("Email1Address");
    // Elsewhere in this method a failed read just counts as empty.
    if (!email)
        return email.Error();
    if (const QString text = TextValue(email); !text.isEmpty())
        values[ContactField::Email1Address] = text;

    values[ContactField::ComDisplay] = 0;
    // Worked out from the values, so it must come after the communication fields and the first
    // address are filled.
    values[ContactField::ComSort] = ComSortFromValues(values);
    if (const QString body = TextValue(item.Property("Body")); !body.isEmpty())
        values[ContactField::Notes] = body;
    const QString entryId = TextValue(item.Property("EntryID"));
    if (!entryId.isEmpty())
        values[ContactField::OutlookItemID] = entryId;

    contact.FileAs = TextValue(item.Property("FileAs"));
    // Left out before its categories join the catalogue: nothing of it is kept.
    if (const QStringList tooLong = TooLongContactFields(values, Session().UserFieldLabels);
        !tooLong.isEmpty()) {
        // Folder 0 is the contacts folder itself; higher numbers are its subfolders, as in
        // "Subfolder 2, item 5".
        refusals_.Add(folder == 0 ? QStringLiteral("Item %1").arg(number)
                                  : QStringLiteral("Subfolder %1, item %2").arg(folder).arg(number),
                      Refusal{contact.FileAs, TooLongReason(tooLong)});
        ++result_.Skipped;
        return std::nullopt;
    }
    const QString categories = TextValue(item.Property("Categories"));
    // "Unfiled", in any mix of capitals, stands for no category and must not become one.
    if (!categories.isEmpty() && categories.toLower() != QStringLiteral("unfiled"))
        contact.CategoryIds = CategoryNamesToIds(catalogue_, categories);

    ContactListTexts texts;
    texts.FileAs = contact.FileAs;
    texts.InfoText = ContactInfoText(values);
    texts.EmailList = MakeEmailList(values, texts.EmailCount, rule_);
    ContactSource source;
    // The folder number sits above the item number: subfolder 2, item 5 gives 2 * 32768 + 5 =
    // 65541. Capping the folder at 255 keeps its share at 8355840 or less, well within 32 bits.
    source.RecordNumber = std::min(folder, 255) * 32768 + number;
    source.Created = DateValue(item.Property("CreationTime"));
    source.Modified = DateValue(item.Property("LastModificationTime"));
    if (!entryId.isEmpty())
        source.EntryId = TextToBytes(entryId);
    const int code =
        AddImportedContact(Session().CurrentDatabase, contact, std::move(texts), source);
    // The code is a negated message number, so turning the sign gives both the error number and
    // its text.
    if (code != 0)
        return OutlookError{-code, GetMessageText(-code)};
    ++result_.Imported;
    return std::nullopt;
}

// Collects the folders and counts their items before asking the user, so a folder that cannot be
// read stops the import with nothing stored. Only direct subfolders are visited, not those nested
// deeper.
OutlookImportResult ContactsImport::Run()
{
    const auto application = outlook_.CreateApplication();
    if (!application || !*application) {
        ui_.ShowMessage(GetMessageText(kNotInstalledMessage));
        return result_;
    }
    const auto nameSpace = (*application)->GetNamespace(QStringLiteral("MAPI"));
    if (!nameSpace)
        return ErrorBranch(nameSpace.Error());
    const auto contacts = (*nameSpace)->GetDefaultFolder(OutlookContactsFolder);
    if (!contacts)
        return ErrorBranch(contacts.Error());
    const auto subfolders = (*contacts)->FolderCount();
    if (!subfolders)
        return ErrorBranch(subfolders.Error());
    // The main folder comes first, so a position in this list equals the subfolder number
    // ImportItem expects.
    std::vector<std::shared_ptr<const OutlookFolder>> folders{*contacts};
    for (int i = 1; i <= *subfolders; ++i) {
        const auto folder = (*contacts)->Folder(i);
        if (!folder)
            return ErrorBranch(folder.Error());
        folders.push_back(*folder);
    }
    // Summed in 64 bits, and cut to the range of int only for the question; a negative count adds
    // nothing.
    qint64 total = 0;
    for (const auto& folder : folders) {
        const auto count = folder->ItemCount();
        if (!count)
            return ErrorBranch(count.Error());
        total += std::max(*count, 0);
    }
    if (total == 0) {
        ui_.ShowMessage(GetMessageText(NoRecordsMessage));
        result_.Outcome = OutlookImportOutcome::NoRecords;
        return result_;
    }
    if (!AskToStart(ui_,
                    static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max())))) {
        result_.Outcome = OutlookImportOutcome::Declined;
        return result_;
    }
    // An empty error makes ErrorBranch show the general import message.
    if (!Session().DatabaseOpen)
        return ErrorBranch({});
    // A catalogue that could not be read must not be stored over.
    if (LoadCategories(ContactSectionCode, std::nullopt, catalogue_) != 0)
        return ErrorBranch({});
    catalogueRead_ = true;
    started_ = true;

    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Counted again, because the folder may have changed while the question was open.
        const auto count = folders[i]->ItemCount();
        if (!count)
            return ErrorBranch(count.Error());
        for (int j = 1; j <= *count; ++j) {
            const auto item = folders[i]->Item(j);
            if (!item)
                return ErrorBranch(item.Error());
            // An item of another kind, such as a distribution list, ends the whole import here,
            // whereas the calendar import leaves such an item out and goes on.
            if (!*item || (*item)->Class() != OutlookItemClass::Contact)
                return ErrorBranch({OutlookTypeMismatch, QStringLiteral("Type mismatch")});
            std::optional<OutlookError> error;
            try {
                error = ImportItem(**item, static_cast<int>(i), j);
            } catch (const DaoError&) {
                // The exception is reduced to an error without a description, which again brings
                // up the general message.
                error = OutlookError{};
            }
            if (error)
                return ErrorBranch(*error);
            // Both numbers refer to the current folder, so the display starts again at 1 with each
            // subfolder.
            ui_.SetStatusComment(QStringLiteral("Importing Record %1/%2").arg(j).arg(*count));
            ui_.ProcessEvents();
            if (ImportAbandoned()) {
                // Contacts stored so far remain. Since finished_ is still false, the caller shows
                // no end message.
                result_.Outcome = OutlookImportOutcome::Abandoned;
                return result_;
            }
        }
    }
    finished_ = true;
    result_.Outcome = OutlookImportOutcome::Imported;
    return result_;
}

// Also called after a Run that failed, because contacts stored before the error may carry ids of
// categories the import added.
void ContactsImport::StoreCategories()
{
    if (!catalogueRead_ || ImportAbandoned())
        return;
    // One separator at the end is dropped, so the stored list does not end in an empty entry.
    if (catalogue_.endsWith(QLatin1Char(';')))
        catalogue_.chop(1);
    if (!catalogue_.isEmpty())
        SaveCategory(catalogue_, ContactSectionCode, 0);
}

} // namespace

// Turns the pattern into the calendar's stored rule. Each kind packs its details into two
// byte-sized numbers, First and Second. No rule comes back for a type without a kind, a number
// that does not fit its byte, an invalid start date or a result the check rejects; the item is
// then kept as a single appointment.
std::optional<ByteString> OutlookRedoString(const OutlookPattern& pattern)
{
    int weekday = 0; // Sunday 1 ... Saturday 7: the first day of the mask
    // A mask of 62, Monday to Friday, has its lowest bit at position 1 and gives weekday 2,
    // Monday. An empty mask leaves 0.
    for (int bit = 0; bit < 7; ++bit)
        if (pattern.DayOfWeekMask & (1 << bit)) {
            weekday = bit + 1;
            break;
        }
    RedoRule rule;
    int first = 0;
    // The interval is the second number for all kinds but the yearly ones, which put the month
    // there instead.
    int second = pattern.Interval;
    switch (pattern.RecurrenceType) {
    case 0:
        rule.Kind = RedoKind::Daily;
        break;
    case 1:
        rule.Kind = RedoKind::Weekly;
        // The seven day bits move up by one place: Monday and Wednesday, 2 + 8 = 10, are kept as
        // 20. All seven days give 254, which still fits the byte.
        first = (pattern.DayOfWeekMask & 0x7F) * 2;
        break;
    case 2:
        rule.Kind = RedoKind::MonthlyDay;
        first = pattern.DayOfMonth;
        break;
    case 3:
        rule.Kind = RedoKind::MonthlyNth;
        // The weekday takes the low three bits and the instance the bits above: the second Tuesday
        // is 3 + 8 * 2 = 19.
        first = weekday + 8 * pattern.Instance;
        break;
    case 5:
        rule.Kind = RedoKind::YearlyDate;
        first = pattern.DayOfMonth;
        second = pattern.MonthOfYear;
        break;
    case 6:
        rule.Kind = RedoKind::YearlyNth;
        first = weekday + 8 * pattern.Instance;
        second = pattern.MonthOfYear;
        break;
    default:
        return std::nullopt;
    }
    // Must come before the casts below, which would otherwise wrap 256 to 0 and yield a different
    // rule.
    if (first < 0 || first > 255 || second < 0 || second > 255 ||
        !pattern.PatternStartDate.isValid())
        return std::nullopt;
    rule.First = static_cast<std::uint8_t>(first);
    rule.Second = static_cast<std::uint8_t>(second);
    // No end takes precedence over any count. Otherwise 19 occurrences end the rule after a count,
    // and 20 end it on a date.
    rule.EndMode = pattern.NoEndDate                       ? RedoEndMode::NoEnd
                   : pattern.Occurrences < kFewOccurrences ? RedoEndMode::AfterCount
                                                           : RedoEndMode::OnDate;
    // An invalid end date, or one beyond the last day a series may have, is replaced by that day.
    // LastDay is filled in whatever the end mode is.
    const QDate last =
        pattern.PatternEndDate.isValid() && pattern.PatternEndDate < OutlookLastSeriesDay
            ? pattern.PatternEndDate
            : OutlookLastSeriesDay;
    rule.FirstDay = DateToDayNum(pattern.PatternStartDate, MinuteBaseDate);
    rule.LastDay = DateToDayNum(last, MinuteBaseDate);
    ByteString redo = EncodeRedoString(rule);
    if (CheckRedoString(redo) != RedoCheck::Valid)
        return std::nullopt;
    return redo;
}

// Takes the length from the pattern's times of day. From 22:00 to 01:00 the difference is 60 -
// 1320 = -1260, and adding a day makes it 180 minutes.
std::int32_t OutlookOccurrenceLength(const OutlookPattern& pattern, std::int32_t itemLength)
{
    std::int32_t length = MinuteOfDay(pattern.EndTime) - MinuteOfDay(pattern.StartTime);
    if (length < 0)
        length += MinutesPerDay;
    // Equal times may mean a whole day, so the item's own length decides, up to one day: an item
    // of 4320 minutes gives 1440.
    if (length == 0 && itemLength > 0)
        length = std::min(itemLength, MinutesPerDay);
    return length;
}

// Cuts a span at each midnight inside it. From 1400 to 3000 the pieces are 1400 to 1440, 1440 to
// 2880 and 2880 to 3000.
std::vector<MinuteSpan> SplitAtMidnights(std::int32_t start, std::int32_t end)
{
    // An end before the start counts as the start, so there is always at least one piece, if need
    // be of length 0.
    end = std::max(end, start);
    std::vector<MinuteSpan> pieces;
    MinuteSpan piece{start, std::min(end, MidnightAfter(start))};
    pieces.push_back(piece);
    // An end exactly at midnight stops the loop, so no empty piece follows on the next day.
    while (piece.End < end) {
        piece = {MidnightAfter(piece.Start), std::min(piece.End + MinutesPerDay, end)};
        pieces.push_back(piece);
    }
    return pieces;
}

// The result keeps its default outcome when the program is not installed; ImportCalendar does the
// same when the application object cannot be created.
OutlookImportResult StartOutlookCalendarImport(OutlookAutomation& outlook, ImportUi& ui)
{
    if (!outlook.IsInstalled()) {
        ui.ShowMessage(GetMessageText(kNotInstalledMessage));
        return {};
    }
    try {
        return ImportCalendar(outlook, ui);
    } catch (const std::exception&) {
        // Nothing may leave the import as an exception: it runs inside an event handler.
        ui.ShowMessage(GetMessageText(ImportErrorMessage));
        return {OutlookImportOutcome::Failed, 0, 0};
    }
}

OutlookImportResult StartOutlookContactsImport(OutlookAutomation& outlook, ImportUi& ui,
                                               EmailAddressRule rule,
                                               const std::function<void()>& refresh)
{
    if (!outlook.IsInstalled()) {
        ui.ShowMessage(GetMessageText(kNotInstalledMessage));
        return {};
    }
    // Set only after the installation check, whose return would otherwise leave the windows
    // disabled.
    ui.SetBusy(true);
    // Lives outside the try block, because the catalogue and the refusals are still needed after
    // Run, even one that threw.
    ContactsImport import(outlook, ui, rule);
    OutlookImportResult result;
    try {
        result = import.Run();
    } catch (const std::exception&) {
        ui.ShowMessage(GetMessageText(ImportErrorMessage));
        result.Outcome = OutlookImportOutcome::Failed;
    }
    // A catalogue that cannot be stored raises no message and leaves the outcome of Run as it is.
    try {
        import.StoreCategories();
    } catch (const std::exception&) {
    }
    // After an error or a declined question Run has dealt with the user already, so only a
    // finished import gets an end message.
    if (import.Finished()) {
        QString end = import.EndText(GetMessageText(kContactsImportedMessage));
        ui.ShowMessage(end);
        WipeString(end);
    }
    // Runs after a failed import too, since some contacts may already be stored, but not once the
    // database is closed or the program is ending. The callback may be empty, and whatever it
    // throws is dropped so that the busy state is still lifted.
    if (refresh && !ImportAbandoned()) {
        try {
            refresh();
        } catch (...) {
        }
    }
    ui.SetBusy(false);
    return result;
}

} // namespace kv
