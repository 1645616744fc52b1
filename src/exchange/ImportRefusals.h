#pragma once
// The records an import leaves out while it stores the others, and the one message that names
// them at the end.
//
// A record is left out when the section cannot keep it as the file has it: a text longer than
// a payload field holds (MaxTextLength; the section's savers refuse it rather than cut it short
// without a word), or an appointment without a start. Nothing of such a record is written, the
// records around it are, and the end message names each one by its place in the file, its
// name, what is wrong and the limit it passes. A file that cannot be read on, or a database
// error, still ends the whole import with nothing of it stored.
//
// The message stays the size of a screen whatever the file holds: the first NamedRefusals are
// named, each by the beginning of its name, and the rest are counted.
#include "contacts/records/ContactLayout.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

struct AppointmentRecord;
struct MemoRecord;

// Why one record is left out: its name as its section would list it, and what is wrong.
struct Refusal {
    QString Name;
    QString Reason;
};

// What became of one record handed to a section.
struct StoreOutcome {
    // 0 when the record was stored or left out; any other number ends the import with its error
    // message and nothing of the file stored.
    int Code = 0;
    std::optional<Refusal> Refused;
};

inline constexpr int NamedRefusals = 10;
// How much of a record's name the message shows, and how many of its fields.
inline constexpr int NamedRefusalLength = 40;
inline constexpr int NamedRefusalFields = 3;

class ImportRefusals {
public:
    ImportRefusals() = default;
    ImportRefusals(const ImportRefusals&) = delete;
    ImportRefusals& operator=(const ImportRefusals&) = delete;
    ~ImportRefusals();

    // place: where the record stands in the source ("Record 3", "Line 7").
    void Add(const QString& place, const Refusal& refusal);
    std::int64_t Count() const { return count_; }

    // The end message of an import that stored `stored` records: `done`, the import's own end
    // message, when it left none out; else the number stored ("2 records imported."), then the
    // records left out.
    QString EndText(const QString& done, std::int64_t stored) const;

private:
    std::vector<QString> lines_; // the first NamedRefusals, each a line of the message
    std::int64_t count_ = 0;
};

// The reason for texts beyond MaxTextLength, naming their fields by caption:
//   the field "Note" is longer than 65000 characters
QString TooLongReason(const QStringList& fields);

// The texts of a record longer than MaxTextLength, by the captions of its section's editor.
QStringList TooLongAppointmentTexts(const AppointmentRecord& record);
QStringList TooLongMemoTexts(const MemoRecord& memo);
// A to-do's description and note as the file has them: a task keeps a description too long
// for it in front of its note, which is then too long in its turn.
QStringList TooLongTaskTexts(const QString& description, const QString& note);

// The fields of a contact whose texts are longer than MaxTextLength, by the captions the user
// knows them under; the free fields by the names in labels ("Custom 5" for an unnamed one).
QStringList TooLongContactFields(const ContactValues& values,
                                 const std::array<QString, UserFieldCount>& labels);

} // namespace kv
