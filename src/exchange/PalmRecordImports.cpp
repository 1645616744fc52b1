#include "exchange/PalmRecordImports.h"

#include "calendar/records/Recurrence.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportRefusals.h"
#include "notes/records/NoteStores.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QFile>
#include <algorithm>
#include <limits>

namespace kv {
namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
const QDate kPalmEpoch{1970, 1, 1};

// Blanks only, as the file's texts are trimmed: line breaks and tabs stay.
QString TrimLeftBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString TrimBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return TrimLeftBlanks(text.left(end));
}

// A Palm time as the naive UTC date and time it stands for. Palm times are never negative
// here: the reader gives 0 for every value with the top byte set. Naive, not local: a local
// time would move when shifted across a daylight-saving change and not exist in its gap.
QDateTime PalmUtcTime(std::int32_t seconds)
{
    const std::int32_t s = std::max(seconds, 0);
    return MakeDateTime(kPalmEpoch.addDays(s / kSecondsPerDay),
                        QTime::fromMSecsSinceStartOfDay((s % kSecondsPerDay) * 1000));
}

void SetText(ContactValues& values, int field, const QString& text)
{
    if (!text.isEmpty())
        values[static_cast<std::size_t>(field)] = text;
}

PalmImportResult ImportFailed(ImportUi& ui)
{
    ui.ShowMessage(GetMessageText(ImportErrorMessage) + QStringLiteral(" 0 ") +
                   GetMessageText(RecordsImportedMessage));
    return {PalmImportOutcome::Failed, 0};
}

// ---- The section targets of the frame ----

class DatebookTarget final : public PalmImportTarget {
public:
    explicit DatebookTarget(const QTimeZone& zone) : zone_(zone) {}

    StoreOutcome StoreRecord(const PalmRecord& record, const PalmRecordContext& context) override
    {
        const auto& palm = std::get<PalmDatebookRecord>(record);
        auto appointment = PalmDatebookAppointment(palm, Session().CurrentUser.Number, zone_);
        // A record without a start cannot be placed in the calendar.
        if (!appointment)
            return {0, Refusal{palm.Description, QStringLiteral("it has no start date")}};
        StoreOutcome outcome;
        if (const QStringList tooLong = TooLongAppointmentTexts(appointment->Record);
            !tooLong.isEmpty()) {
            outcome.Refused = Refusal{appointment->Record.Subject, TooLongReason(tooLong)};
        } else {
            AppointmentSource source;
            source.RecordNumber = context.RecordId;
            outcome.Code =
                SaveAppointment(context.Db, appointment->Record, appointment->FirstStart, source);
        }
        WipeAppointment(appointment->Record);
        return outcome;
    }

private:
    QTimeZone zone_;
};

// A target whose Refresh runs the refresh its import was given, when there is one.
class RefreshingTarget : public PalmImportTarget {
public:
    explicit RefreshingTarget(const std::function<void()>& refresh) : refresh_(refresh) {}
    void Refresh() override
    {
        if (refresh_)
            refresh_();
    }

private:
    std::function<void()> refresh_;
};

class MemoTarget final : public RefreshingTarget {
public:
    using RefreshingTarget::RefreshingTarget;

    StoreOutcome StoreRecord(const PalmRecord& record, const PalmRecordContext& context) override
    {
        MemoRecord memo = PalmMemo(std::get<PalmMemoRecord>(record), Session().CurrentUser.Number,
                                   Today(), context.Category);
        StoreOutcome outcome;
        if (const QStringList tooLong = TooLongMemoTexts(memo); !tooLong.isEmpty())
            outcome.Refused = Refusal{MemoListText(memo), TooLongReason(tooLong)};
        else
            outcome.Code = AddImportedMemo(context.Db, memo, context.RecordId).Message;
        WipeMemo(memo);
        return outcome;
    }
};

class TodoTarget final : public RefreshingTarget {
public:
    using RefreshingTarget::RefreshingTarget;

    StoreOutcome StoreRecord(const PalmRecord& record, const PalmRecordContext& context) override
    {
        const auto& palm = std::get<PalmTodoRecord>(record);
        if (const QStringList tooLong = TooLongTaskTexts(palm.Description, palm.Note);
            !tooLong.isEmpty())
            return {0, Refusal{palm.Description, TooLongReason(tooLong)}};
        TaskRecord task = PalmTask(palm, context.Category);
        const NoteSave saved =
            AddImportedTask(context.Db, task, Session().CurrentUser.Number, context.RecordId);
        WipeTask(task);
        return {saved.Message, std::nullopt};
    }
};

// The refusal of a contact with texts longer than a payload field holds, if it has any.
std::optional<Refusal> TooLongContact(const PalmContact& contact)
{
    const QStringList tooLong =
        TooLongContactFields(contact.Record.Values, Session().UserFieldLabels);
    if (tooLong.isEmpty())
        return std::nullopt;
    return Refusal{contact.Record.FileAs, TooLongReason(tooLong)};
}

class AddressTarget final : public RefreshingTarget {
public:
    AddressTarget(EmailAddressRule rule, const std::function<void()>& refresh)
        : RefreshingTarget(refresh), rule_(rule)
    {
    }

    // The labels are stored at once, as the header's categories are: the window reads the
    // stored ones at its next load, and labels kept in memory only would be gone by then.
    bool HeaderRead(const PalmFileHeader& header) override
    {
        std::array<QString, UserFieldLabelCount> labels = Session().UserFieldLabels;
        return SplitPalmCustomLabels(header.TableText, labels) &&
               SaveUserFieldLabels(std::move(labels)) == 0;
    }
    StoreOutcome StoreRecord(const PalmRecord& record, const PalmRecordContext& context) override
    {
        auto contact = PalmAddressContact(std::get<PalmAddressRecord>(record), context.Category,
                                          Session().CurrentUser.Number, rule_);
        if (!contact)
            return {1, std::nullopt};
        if (auto refusal = TooLongContact(*contact))
            return {0, std::move(refusal)};
        return {AddImportedContact(context.Db, contact->Record, std::move(contact->Texts),
                                   contact->Source),
                std::nullopt};
    }

private:
    EmailAddressRule rule_;
};

// The columns of the tab-delimited export and the contact field each fills: -1 for the
// category (column 20), which names no field.
constexpr std::array<int, PalmTabColumnCount> kTabColumnFields{
    ContactField::LastName,
    ContactField::FirstName,
    ContactField::Title,
    ContactField::CompanyName,
    ContactField::BusinessTelephoneNumber,
    ContactField::HomeTelephoneNumber,
    ContactField::BusinessFaxNumber,
    ContactField::MobileTelephoneNumber,
    ContactField::Email1Address,
    ContactField::BusinessAddressStreet,
    ContactField::BusinessAddressCity,
    ContactField::BusinessAddressState,
    ContactField::BusinessAddressPostalCode,
    ContactField::BusinessAddressCountry,
    ContactField::User1,
    ContactField::User2,
    ContactField::User3,
    ContactField::User4,
    ContactField::Notes,
    ContactField::Private,
    -1,
    ContactField::PagerNumber,
    ContactField::PrimaryTelephoneNumber,
    ContactField::HomeAddressStreet,
    ContactField::HomeAddressCity,
    ContactField::HomeAddressState,
    ContactField::HomeAddressPostalCode,
    ContactField::HomeAddressCountry,
    ContactField::OtherAddressStreet,
    ContactField::OtherAddressCity,
    ContactField::OtherAddressState,
    ContactField::OtherAddressPostalCode,
    ContactField::OtherAddressCountry,
    ContactField::WebPage,
    ContactField::Birthday,
    ContactField::Chat1,
    ContactField::Chat2,
    ContactField::User5,
    ContactField::User6,
    ContactField::User7,
    ContactField::User8,
    ContactField::User9,
};
constexpr int kTabCategoryColumn = 20;
constexpr int kTabCountryColumn = 27;

// One pair of double quotes around a column, either of them alone too.
QString Unquoted(QString column)
{
    if (column.startsWith(QLatin1Char('"')))
        column.remove(0, 1);
    if (column.endsWith(QLatin1Char('"')))
        column.chop(1);
    return column;
}

// A line holding nothing but blanks and control characters (an end-of-file mark included).
bool IsBlankLine(const QString& line)
{
    for (const QChar c : line)
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// ---- Datebook ----

QDateTime PalmLocalTime(std::int32_t seconds, const QTimeZone& zone)
{
    return UtcToLocalTime(PalmUtcTime(seconds), true, zone);
}

std::optional<ByteString> PalmRedoString(const PalmRepeatEvent& repeat, const QDate& firstDay,
                                         const QTimeZone& zone)
{
    if (repeat.RepeatFlag == 0 || !firstDay.isValid())
        return std::nullopt;
    const PalmRepeatBrandData& data = repeat.Data;
    const int nthWeekday = (data.DayIndex + 1) + 8 * (data.WeekIndex + 1);
    RedoRule rule;
    int first = 0;
    int second = repeat.Interval;
    switch (repeat.Brand) {
    case 1:
        rule.Kind = RedoKind::Daily;
        break;
    case 2:
        rule.Kind = RedoKind::Weekly;
        first = (data.DayMask & 0x7F) * 2;
        break;
    case 3:
        rule.Kind = RedoKind::MonthlyNth;
        first = nthWeekday;
        break;
    case 4:
        rule.Kind = RedoKind::MonthlyDay;
        first = data.DayNumber;
        break;
    case 5:
        rule.Kind = RedoKind::YearlyDate;
        first = data.DayNumber;
        second = firstDay.month();
        break;
    case 6:
        rule.Kind = RedoKind::YearlyNth;
        first = nthWeekday;
        second = data.Month;
        break;
    default:
        return std::nullopt;
    }
    if (first < 0 || first > 255 || second < 0 || second > 255)
        return std::nullopt;
    rule.First = static_cast<std::uint8_t>(first);
    rule.Second = static_cast<std::uint8_t>(second);
    // An end date of 0 is the file's "none" (all bits set), not a series that ended in 1970.
    QDate lastDay = PalmLastSeriesDay;
    if (repeat.EndDate > 0 && repeat.EndDate < PalmNoEndDate) {
        rule.EndMode = RedoEndMode::OnDate;
        lastDay = PalmLocalTime(repeat.EndDate, zone).date();
    }
    rule.FirstDay = RedoDayNumber(firstDay);
    rule.LastDay = RedoDayNumber(lastDay);
    ByteString redo = EncodeRedoString(rule);
    if (CheckRedoString(redo) != RedoCheck::Valid)
        return std::nullopt;
    return redo;
}

std::optional<PalmAppointment> PalmDatebookAppointment(const PalmDatebookRecord& record,
                                                       std::uint8_t owner, const QTimeZone& zone)
{
    if (record.StartTime <= 0)
        return std::nullopt;
    const QDateTime start = PalmLocalTime(record.StartTime, zone);
    const auto s = MinutesOf(start);
    if (!s || start.date() < CalendarMinDate || start.date() > CalendarMaxDate)
        return std::nullopt;

    PalmAppointment result;
    AppointmentRecord& a = result.Record;
    a.Owner = owner;
    a.Private = record.Private;
    a.Start = *s;
    // An end of "none", or one before the start, leaves an appointment without length.
    const std::int64_t length =
        record.Untimed
            ? MinutesPerDay
            : std::max<std::int64_t>(0, (std::int64_t{record.EndTime} - record.StartTime) / 60);
    a.End = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{*s} + length, std::numeric_limits<std::int32_t>::max()));
    a.AllDay = record.Untimed ? 1 : 0;
    a.Alarm = record.AlarmSet ? 1 : 0;
    a.NumberFields = AllNumberFields;
    static constexpr std::int64_t kLeadUnits[] = {1, 60, MinutesPerDay};
    const std::int64_t lead =
        record.AlarmAdvanceUnit >= 0 && record.AlarmAdvanceUnit <= 2
            ? std::int64_t{record.AlarmAdvance} * kLeadUnits[record.AlarmAdvanceUnit]
            : -1;
    if (lead >= 0 && lead <= std::numeric_limits<std::int32_t>::max())
        a.AlarmDelay = static_cast<std::int32_t>(lead);
    else
        a.NumberFields &= static_cast<std::uint8_t>(~(1u << AppointmentField::AlarmDelay));
    a.Subject = record.Description;
    a.Notes = record.Note;
    if (auto redo = PalmRedoString(record.Repeat, start.date(), zone))
        a.RedoString = std::move(*redo);
    result.FirstStart = *s;
    return result;
}

// ---- Memo pad and to-do list ----

MemoRecord PalmMemo(const PalmMemoRecord& record, std::uint8_t owner, const QDate& today,
                    int category)
{
    MemoRecord memo;
    memo.Owner = owner;
    memo.Private = record.Private;
    memo.Category = ToInteger16(category);
    memo.DateCreated = QDateTime(today, QTime(0, 0));
    memo.DateLastModified = memo.DateCreated;

    const QString t = TrimLeftBlanks(record.Text);
    const qsizetype lineEnd = t.indexOf(QStringLiteral("\r\n"));
    if (lineEnd < 0) {
        memo.Subject = TrimBlanks(t.left(PalmMemoSubjectLength));
        memo.Memo = t;
    } else if (lineEnd < PalmMemoSubjectLength) {
        // The text starts after the carriage return, with the line feed.
        memo.Subject = TrimBlanks(t.left(lineEnd));
        memo.Memo = TrimLeftBlanks(t.mid(lineEnd + 1));
    } else {
        // A first line longer than the subject goes on in the text from its 41st character.
        memo.Subject = TrimBlanks(t.left(PalmMemoSubjectLength));
        memo.Memo = TrimLeftBlanks(t.mid(PalmMemoSubjectLength));
    }
    return memo;
}

int PalmTaskPriority(std::int32_t palmPriority)
{
    if (palmPriority <= 2)
        return TaskPriority::High;
    if (palmPriority <= 4)
        return TaskPriority::Normal;
    return TaskPriority::Low;
}

std::optional<QDate> PalmDueDate(std::int32_t dueDate)
{
    if (dueDate <= 0 || dueDate >= PalmNoDueDate)
        return std::nullopt;
    const QDate day = kPalmEpoch.addDays(dueDate / kSecondsPerDay);
    // The task dialog's pickers take days after the filler range, up to a hundred years on.
    if (day <= FillerThresholdDay || day > FillerThresholdDay.addYears(100))
        return std::nullopt;
    return day;
}

TaskRecord PalmTask(const PalmTodoRecord& record, int category)
{
    TaskRecord task;
    task.Private = record.Private;
    task.Category = ToInteger16(category);
    task.Subject = record.Description;
    task.Note = record.Note;
    if (task.Subject.size() > MaxTextLength) {
        task.Note = record.Note.isEmpty()
                        ? record.Description
                        : record.Description + QStringLiteral("\r\n") + record.Note;
        task.Subject = record.Description.left(MaxTextLength);
    }
    task.HasNote = !task.Note.isEmpty();
    task.Priority = PalmTaskPriority(record.Priority);
    const std::optional<QDate> due = PalmDueDate(record.DueDate);
    const QDate zero = ZeroDate().date();
    task.HasDueDate = due.has_value();
    task.DueDate = due.value_or(zero);
    task.Completed = record.Completed;
    task.CompletionDate = record.Completed && due ? *due : zero;
    return task;
}

// ---- Address book ----

std::optional<PalmContact> PalmAddressContact(const PalmAddressRecord& record, int category,
                                              std::uint8_t owner, EmailAddressRule rule)
{
    // The reader refuses labels and a shown phone out of range; a record from elsewhere is
    // refused here alike, since both index tables.
    const auto labelOk = [](const PalmPhoneEntry& p) {
        return p.Phone.isEmpty() || (p.PhoneLabel >= 0 && p.PhoneLabel < PalmPhoneLabelCount);
    };
    if (record.Status < 0 || record.Status > 255 || record.DisplayPhone < 1 ||
        record.DisplayPhone > PalmPhoneCount ||
        !std::all_of(record.Phones.begin(), record.Phones.end(), labelOk))
        return std::nullopt;
    PalmContact result;
    ContactValues& values = result.Record.Values;
    values[ContactField::Owner] = static_cast<int>(owner);
    values[ContactField::Private] = record.Private;
    SetText(values, ContactField::LastName, record.LastName);
    SetText(values, ContactField::FirstName, record.FirstName);
    SetText(values, ContactField::Title, record.Title);
    SetText(values, ContactField::CompanyName, record.Company);
    for (const PalmPhoneEntry& phone : record.Phones)
        if (!phone.Phone.isEmpty())
            SetText(values, PalmPhoneLabelFields[static_cast<std::size_t>(phone.PhoneLabel)],
                    phone.Phone);
    SetText(values, ContactField::HomeAddressStreet, record.Address);
    SetText(values, ContactField::HomeAddressCity, record.City);
    SetText(values, ContactField::HomeAddressState, record.State);
    SetText(values, ContactField::HomeAddressPostalCode, record.Zip);
    SetText(values, ContactField::HomeAddressCountry, record.Country);
    SetText(values, ContactField::Notes, record.Note);
    for (int k = 0; k < PalmCustomFieldCount; ++k)
        SetText(values, ContactField::User1 + k, record.Custom[static_cast<std::size_t>(k)]);

    // The phone shown in the list. The editor shows the slot ComDisplay names in the ComSort
    // order, so ComDisplay is the slot of that phone's field, and the order is widened to hold
    // the field when the default one lacks it.
    const std::size_t shownEntry = static_cast<std::size_t>(record.DisplayPhone - 1);
    const PalmPhoneEntry& shown = record.Phones[shownEntry];
    QString comSort = QLatin1String(DefaultComSortText);
    int comDisplay = static_cast<int>(shownEntry);
    if (!shown.Phone.isEmpty()) {
        const int offset = PalmPhoneLabelFields[static_cast<std::size_t>(shown.PhoneLabel)] -
                           ContactField::ComStart;
        ComOrder order = DefaultComOrder();
        auto slot = std::find(order.begin(), order.end(), offset);
        if (slot == order.end()) {
            comSort = ComSortFromValues(values);
            order = ParseComSort(comSort);
            slot = std::find(order.begin(), order.end(), offset);
        }
        if (slot != order.end())
            comDisplay = static_cast<int>(slot - order.begin());
    }
    values[ContactField::ComSort] = comSort;
    values[ContactField::ComDisplay] = comDisplay;
    // What the list shows is what the address book reads back from the stored fields, even
    // where a later phone of the same label took the shown one's place.
    result.Texts.InfoText = ContactInfoText(values);

    result.Record.FileAs = ImportedFileAs(values, record.RecordId);
    result.Record.CategoryIds = category == 0 ? QString() : QString::number(category);
    result.Texts.FileAs = result.Record.FileAs;
    result.Texts.EmailList = MakeEmailList(values, result.Texts.EmailCount, rule);
    result.Source.RecordNumber = record.RecordId;
    result.Source.AddedEdited =
        (record.Status & 0x80) != 0 ? (record.Status & 7) + 8 : record.Status;
    return result;
}

bool SplitPalmCustomLabels(const QString& text, std::array<QString, UserFieldLabelCount>& labels)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < PalmCustomFieldCount)
        return false;
    for (int k = 0; k < PalmCustomFieldCount; ++k)
        labels[static_cast<std::size_t>(k)] = lines[k];
    return true;
}

QStringList PalmTabLines(const QString& text, std::vector<qsizetype>* lineNumbers)
{
    // A note's line break is a bare line feed inside its field: only a file that has no
    // record end at all has had its carriage returns taken out, and is split at line feeds.
    const QString crLf = QStringLiteral("\r\n");
    const bool crLfEnds = text.contains(crLf);
    QStringList lines;
    qsizetype lineNumber = 1;
    for (QString line : crLfEnds ? text.split(crLf) : text.split(QLatin1Char('\n'))) {
        const qsizetype starts = lineNumber;
        lineNumber += line.count(QLatin1Char('\n')) + 1;
        if (!crLfEnds && line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (IsBlankLine(line))
            continue;
        lines << line;
        if (lineNumbers)
            lineNumbers->push_back(starts);
    }
    return lines;
}

std::optional<PalmContact> PalmTabContact(const QString& line, int number, QString& catalogue,
                                          std::uint8_t owner, const PalmTextRules& rules)
{
    QStringList columns = line.split(QLatin1Char('\t'));
    if (columns.size() != PalmTabColumnCount)
        return std::nullopt;
    for (QString& column : columns)
        column = Unquoted(column);

    PalmContact result;
    // An empty category column files the contact as Unfiled, as "Unfiled" does, rather than
    // under a category without a name.
    const QString categoryName = columns[kTabCategoryColumn].trimmed();
    int category = 0;
    if (!categoryName.isEmpty() &&
        categoryName.compare(QStringLiteral("unfiled"), Qt::CaseInsensitive) != 0)
        category = FindOrAddCategory(catalogue, categoryName);

    if (rules.IsNumeric && rules.IsNumeric(columns[kTabCountryColumn]))
        columns[kTabCountryColumn].clear();

    ContactValues& values = result.Record.Values;
    for (int c = 0; c < PalmTabColumnCount; ++c) {
        const QString& column = columns[c];
        const int field = kTabColumnFields[static_cast<std::size_t>(c)];
        if (column.isEmpty() || field < 0)
            continue;
        if (field == ContactField::Private) {
            values[ContactField::Private] = column == QStringLiteral("1");
        } else if (field == ContactField::Birthday) {
            const auto date = rules.ParseDate ? rules.ParseDate(column) : std::nullopt;
            if (date && IsStorableContactDate(*date))
                values[ContactField::Birthday] = *date;
        } else {
            values[static_cast<std::size_t>(field)] = column;
        }
    }
    values[ContactField::Owner] = static_cast<int>(owner);

    result.Record.FileAs = ImportedFileAs(values, number);
    result.Record.CategoryIds = category == 0 ? QString() : QString::number(category);
    result.Texts.FileAs = result.Record.FileAs;
    // The filled communication fields come first in the editor's slots, so the list shows the
    // first of them, and shows it again when the address book reads the contact back.
    values[ContactField::ComSort] = ComSortFromValues(values);
    values[ContactField::ComDisplay] = 0;
    result.Texts.InfoText = ContactInfoText(values);
    result.Texts.EmailList = MakeEmailList(values, result.Texts.EmailCount, rules.Email);
    result.Source.AddedEdited = 0;
    result.Source.RecordNumber = 0;
    return result;
}

// ---- Entry points ----

PalmImportResult ImportPalmDatebook(PalmImportUi& ui, const QTimeZone& zone)
{
    DatebookTarget target(zone);
    return RunPalmImport(PalmFileKind::Datebook, ui, target);
}

PalmImportResult ImportPalmMemopad(PalmImportUi& ui, const std::function<void()>& refresh)
{
    MemoTarget target(refresh);
    return RunPalmImport(PalmFileKind::Memo, ui, target);
}

PalmImportResult ImportPalmTodo(PalmImportUi& ui, const std::function<void()>& refresh)
{
    TodoTarget target(refresh);
    return RunPalmImport(PalmFileKind::Todo, ui, target);
}

PalmImportResult ImportPalmAddressbook(PalmImportUi& ui, const PalmTextRules& rules,
                                       const std::function<void()>& refresh)
{
    AddressTarget target(rules.Email, refresh);
    PalmImportResult text;
    bool tabDelimited = false;
    PalmImportResult result =
        RunPalmImport(PalmFileKind::Address, ui, target, [&](const QString& path) {
            tabDelimited = true;
            text = ImportPalmTabDelimited(path, ui, rules, refresh);
        });
    return tabDelimited ? text : result;
}

PalmImportResult ImportPalmTabDelimited(const QString& path, ImportUi& ui,
                                        const PalmTextRules& rules,
                                        const std::function<void()>& refresh)
{
    if (!Session().DatabaseOpen)
        return ImportFailed(ui);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ImportFailed(ui);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ImportFailed(ui);
    std::vector<qsizetype> lineNumbers;
    const QStringList lines = PalmTabLines(
        BytesToText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
        &lineNumbers);

    Database& db = Session().CurrentDatabase;
    const std::uint8_t owner = Session().CurrentUser.Number;
    std::int64_t stored = 0;
    ImportRefusals refusals;
    try {
        QString catalogue;
        // A catalogue that could not be read must not be saved over.
        if (LoadCategories(ContactSectionCode, std::nullopt, catalogue) != 0)
            return ImportFailed(ui);
        const QString catalogueRead = catalogue;
        TransactionGuard transaction(db);
        const qsizetype total = lines.size();
        for (qsizetype n = 1; n <= total; ++n) {
            // The catalogue gains a line's category only with its contact.
            QString lineCatalogue = catalogue;
            auto contact =
                PalmTabContact(lines[n - 1], static_cast<int>(n), lineCatalogue, owner, rules);
            if (!contact) {
                ui.ShowMessage(GetMessageText(UnrecognizedFileMessage));
                return {PalmImportOutcome::Failed, 0};
            }
            if (auto refusal = TooLongContact(*contact)) {
                refusals.Add(
                    QStringLiteral("Line %1").arg(lineNumbers[static_cast<std::size_t>(n - 1)]),
                    *refusal);
            } else {
                if (AddImportedContact(db, contact->Record, std::move(contact->Texts),
                                       contact->Source) != 0)
                    return ImportFailed(ui);
                catalogue = lineCatalogue;
                ++stored;
            }
            ui.SetStatusComment(QStringLiteral("Importing Record %1/%2").arg(n).arg(total));
            ui.ProcessEvents();
            if (ProgramEnding() || !Session().DatabaseOpen)
                return {PalmImportOutcome::Abandoned, 0};
        }
        if (catalogue != catalogueRead && SaveCategory(catalogue, ContactSectionCode, 0) != 0)
            return ImportFailed(ui);
        transaction.Commit();
    } catch (...) {
        // Nothing may leave the import as an exception: it runs inside an event handler.
        return ImportFailed(ui);
    }
    if (refresh) {
        try {
            refresh();
        } catch (...) {
        }
    }
    // Reported as the binary file's import reports its end.
    const bool none = stored == 0 && refusals.Count() == 0;
    QString end =
        refusals.EndText(GetMessageText(none ? NoRecordsMessage
                                             : PalmImportSpecOf(PalmFileKind::Address).EndMessage),
                         stored);
    ui.ShowMessage(end);
    WipeString(end);
    return {none ? PalmImportOutcome::NoRecords : PalmImportOutcome::Imported, stored,
            refusals.Count()};
}

} // namespace kv
