#pragma once
// The four Palm imports record by record: a datebook entry becomes an appointment, a memo a
// memo, a to-do a task and an address-book entry a contact, each written through its section's
// own record code inside the frame of PalmImport.h (one transaction per file). The address book
// also comes as Palm Desktop's tab-delimited text export of 42 columns a line, imported here on
// its own loop, likewise in one transaction.
//
// What comes out is a record the section can show and edit: values the file marks as absent
// (a date of all bits set, read as 0) stay absent instead of becoming 1970-01-01, dates outside
// what the section accepts are left out, priorities land on the section's three, texts fit the
// section's limits, and a repeat the calendar has no rule for keeps its first occurrence.
//
// The conversions are pure and tested on their own; the entry points at the end run the file
// dialog, the checks, the question and the messages through the import's user interface.
#include "calendar/records/AppointmentRecord.h"
#include "contacts/records/ContactRecord.h"
#include "contacts/records/ContactTexts.h"
#include "exchange/PalmImport.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/TaskRecord.h"
#include "storage/Session.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// ---- Datebook ----

// The last day of a series without end.
inline const QDate PalmLastSeriesDay{2050, 1, 1};

// The local time of a Palm time (seconds since 1970-01-01 UTC) in the zone, daylight saving
// included.
QDateTime PalmLocalTime(std::int32_t seconds, const QTimeZone& zone);

// The calendar's rule for a repeat whose first occurrence lies on firstDay: nothing for a
// record without repeat, and for a repeat the calendar cannot expand (a brand without a kind,
// an interval outside 1..255, a week without days, a month or day out of range).
std::optional<ByteString> PalmRedoString(const PalmRepeatEvent& repeat, const QDate& firstDay,
                                         const QTimeZone& zone);

struct PalmAppointment {
    AppointmentRecord Record;
    std::int32_t FirstStart = 0;
};
// The appointment of a datebook record, owned by owner; nothing for a record without a start
// (its start reads as 0, the file's "none") or with one the calendar cannot hold.
std::optional<PalmAppointment> PalmDatebookAppointment(const PalmDatebookRecord& record,
                                                       std::uint8_t owner, const QTimeZone& zone);

// ---- Memo pad and to-do list ----

// The subject's length at most, taken from the memo's first line.
inline constexpr int PalmMemoSubjectLength = 40;

// The memo of a Palm memo: leading blanks dropped; the subject its first line, or its first 40
// characters when that line is longer, and the text what follows the subject (the whole text
// when it has no line break), dated today 00:00.
MemoRecord PalmMemo(const PalmMemoRecord& record, std::uint8_t owner, const QDate& today,
                    int category);

// The task priority of a Palm priority (1 the highest): 1 and 2 High, 3 and 4 Normal, 5 and
// beyond Low; 0 and below High.
int PalmTaskPriority(std::int32_t palmPriority);
// The due day of a Palm due date: nothing for "no due date" (PalmNoDueDate and beyond, and 0,
// the file's "none") and for a day the task dialog cannot show. The day is that of UTC.
std::optional<QDate> PalmDueDate(std::int32_t dueDate);
// The task of a Palm to-do. A description longer than the task list holds is cut there, the
// whole of it kept in front of the note.
TaskRecord PalmTask(const PalmTodoRecord& record, int category);

// ---- Address book ----

// The contact field of each Palm phone label 0..7.
inline constexpr std::array<int, PalmPhoneLabelCount> PalmPhoneLabelFields{
    ContactField::BusinessTelephoneNumber,
    ContactField::HomeTelephoneNumber,
    ContactField::BusinessFaxNumber,
    ContactField::OtherTelephoneNumber,
    ContactField::Email1Address,
    ContactField::PrimaryTelephoneNumber,
    ContactField::PagerNumber,
    ContactField::MobileTelephoneNumber};

struct PalmContact {
    Contact Record;
    ContactListTexts Texts;
    ContactSource Source;
};
// The contact of a binary address record in the section category, owned by owner: nothing for
// a status above 255, a phone label outside 0..7 on a phone and a shown phone outside 1..5.
std::optional<PalmContact> PalmAddressContact(const PalmAddressRecord& record, int category,
                                              std::uint8_t owner, EmailAddressRule rule);

// The first four lines of the custom field labels (line feeds between them) into labels 0 to
// 3; false, with nothing changed, for fewer than four lines.
bool SplitPalmCustomLabels(const QString& text, std::array<QString, UserFieldLabelCount>& labels);

// What the text import takes from the shell: the e-mail rule, the reading of a typed date and
// the test of a numeric text.
struct PalmTextRules {
    EmailAddressRule Email = nullptr;
    std::function<std::optional<QDateTime>(const QString& text)> ParseDate;
    std::function<bool(const QString& text)> IsNumeric;
};

inline constexpr int PalmTabColumnCount = 42;

// The lines of a tab-delimited export: split at carriage return + line feed, a bare line feed
// staying inside its field; a file without any carriage return + line feed is split at line
// feeds. Blank lines are left out wherever they stand. lineNumbers, when given, receives the
// line each kept one starts on, counted from 1 at every line feed as an editor counts them.
QStringList PalmTabLines(const QString& text, std::vector<qsizetype>* lineNumbers = nullptr);

// The contact of one line (number: its place among the contact lines, for the FileAs
// fallback); its category is looked up in the catalogue, which gains a name it lacks. Nothing
// for a line that has not 42 columns.
std::optional<PalmContact> PalmTabContact(const QString& line, int number, QString& catalogue,
                                          std::uint8_t owner, const PalmTextRules& rules);

// ---- Entry points ----

// The calendar window's Palm import, into the open database; the busy state and the reload
// are the caller's.
PalmImportResult ImportPalmDatebook(PalmImportUi& ui,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());
// The memo and task windows' imports; refresh() refills the window after the records are
// stored.
PalmImportResult ImportPalmMemopad(PalmImportUi& ui, const std::function<void()>& refresh);
PalmImportResult ImportPalmTodo(PalmImportUi& ui, const std::function<void()>& refresh);
// The address window's import: a binary file through the frame, any other file as the
// tab-delimited export.
PalmImportResult ImportPalmAddressbook(PalmImportUi& ui, const PalmTextRules& rules,
                                       const std::function<void()>& refresh);
// The tab-delimited import on a chosen file: no question; the binary import's end message
// ("File contains no records." for a file without a line), or the one that names the lines
// left out (ImportRefusals.h); a line of another column count shows "Unrecognized file
// format." and stores nothing, as does an error.
PalmImportResult ImportPalmTabDelimited(const QString& path, ImportUi& ui,
                                        const PalmTextRules& rules,
                                        const std::function<void()>& refresh);

} // namespace kv
