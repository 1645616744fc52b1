/*
 * Builds Palm export files in memory, one field after another. PalmWriter appends bytes to a
 * single string, and the Write functions chain its calls in file order, so the order of calls is
 * the layout. MakeFile writes a header, then the records through the writer function it is given,
 * and notes the offset after each, so that tests can cut or patch a file at a known place. The
 * functions per kind pick the tag, the writer and the field count, which must match what that
 * writer puts out.
 */
#pragma once
// Writes Palm Desktop export files from their byte layouts, for the reader's and the imports'
// tests and for the fuzzers' seed corpus. Standard library only; texts are bytes as they stand
// in the file (Windows-1252).
//
// The type and pad words in front of typed fields are written as values that a reader which
// took them for data would stumble over (an overflowing Long), so that skipping them is tested
// by every fixture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest::palm {

// Bytes are only ever appended, so Size() after a call is the offset at which the next field
// begins.
class PalmWriter {
public:
    PalmWriter& Byte(std::uint8_t b)
    {
        bytes_.push_back(static_cast<char>(b));
        return *this;
    }
    PalmWriter& Short(std::uint16_t v)
    {
        return Byte(static_cast<std::uint8_t>(v & 0xFF)).Byte(static_cast<std::uint8_t>(v >> 8));
    }
    // Four bytes, least significant first, two's complement.
    PalmWriter& Long(std::int32_t v)
    {
        // The cast to unsigned keeps the bit pattern for the shifts: -1 becomes 0xFFFFFFFF and
        // goes out as four bytes FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            Byte(static_cast<std::uint8_t>((u >> shift) & 0xFF));
        return *this;
    }
    PalmWriter& Raw(std::string_view bytes)
    {
        bytes_.append(bytes);
        return *this;
    }
    // Length byte, or 255 and a Short for 255 characters and more.
    PalmWriter& CString(std::string_view text)
    {
        // The limit is exclusive because 255 is itself the marker: 254 characters take one length
        // byte, 255 take FF FF 00. The Short holds at most 65535, so a text must not be longer.
        if (text.size() < 255)
            Byte(static_cast<std::uint8_t>(text.size()));
        else
            Byte(255).Short(static_cast<std::uint16_t>(text.size()));
        return Raw(text);
    }
    // The tag "DB10" is the bytes 0 1 'B' 'D': the letters come last, in reverse.
    PalmWriter& VersionTag(std::string_view tag)
    {
        // Needs at least four characters, the last two of them digits: "MP10" gives 0, 1, 'P',
        // 'M'.
        return Byte(static_cast<std::uint8_t>(tag[3] - '0'))
            .Byte(static_cast<std::uint8_t>(tag[2] - '0'))
            .Byte(static_cast<std::uint8_t>(tag[1]))
            .Byte(static_cast<std::uint8_t>(tag[0]));
    }
    // The length is passed because the literal holds zero bytes; without it the view would end
    // after the first byte.
    PalmWriter& TypeWord() { return Raw(std::string_view("\x01\x00\x00\x80", 4)); }
    PalmWriter& LongField(std::int32_t v) { return TypeWord().Long(v); }
    PalmWriter& BoolField(bool v) { return TypeWord().Long(v ? 1 : 0); }
    // A string field has a second word between the type word and the length, so its length byte
    // stands 8 bytes into the field and an empty text takes 9 bytes.
    PalmWriter& StringField(std::string_view text)
    {
        return TypeWord().Raw(std::string_view("\xEF\xBE\xAD\xDE", 4)).CString(text);
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

struct Category {
    std::int32_t index = 0;
    std::int32_t id = 0;
    std::int32_t dirty = 0;
    std::string longName;
    std::string shortName;
};

struct Header {
    std::string tag = "MP10";
    std::string fileName = "MemoDB";
    std::string tableText;
    std::int32_t nextFree = 0;
    std::vector<Category> categories;
    // Set it to claim a count that differs from the entries written, as a damaged file would.
    std::optional<std::int32_t> categoryCount; // default: categories.size()
    std::int32_t resourceId = 0;
    std::int32_t fieldsPerRow = 0;
    // These three positions, 0, 1 and 2, match the record writers below, which all begin with id,
    // status and position.
    std::int32_t recordIdPos = 0;
    std::int32_t statusPos = 1;
    std::int32_t placementPos = 2;
    std::uint16_t fieldCount = 6;
    std::optional<std::uint16_t> schemaWords; // default: fieldCount words written
    // Counts fields, not records: three memos of six fields give 18.
    std::int32_t numEntries = 0;
};

inline void WriteHeader(PalmWriter& w, const Header& h)
{
    w.VersionTag(h.tag).CString(h.fileName).CString(h.tableText).Long(h.nextFree);
    w.Long(h.categoryCount.value_or(static_cast<std::int32_t>(h.categories.size())));
    for (const Category& c : h.categories)
        w.Long(c.index).Long(c.id).Long(c.dirty).CString(c.longName).CString(c.shortName);
    w.Long(h.resourceId).Long(h.fieldsPerRow).Long(h.recordIdPos).Long(h.statusPos);
    w.Long(h.placementPos).Short(h.fieldCount);
    // The words run from 1 to 6 and start over, so a ten-field header gets 1 2 3 4 5 6 1 2 3 4.
    // With schemaWords set, their number can differ from the field count written just before.
    for (std::uint16_t i = 0; i < h.schemaWords.value_or(h.fieldCount); ++i)
        w.Short(static_cast<std::uint16_t>(1 + i % 6));
    w.Long(h.numEntries);
}

struct Memo {
    std::int32_t id = 1;
    std::int32_t status = 0;
    std::int32_t position = 0;
    std::string text;
    bool isPrivate = false;
    std::int32_t category = 0;
};

// Six fields, the count MemoFile passes on. With an empty text a memo takes 49 bytes: five fields
// of 8 and one of 9.
inline void WriteMemo(PalmWriter& w, const Memo& m)
{
    w.LongField(m.id).LongField(m.status).LongField(m.position).StringField(m.text);
    w.BoolField(m.isPrivate).LongField(m.category);
}

struct Todo {
    std::int32_t id = 1;
    std::int32_t status = 0;
    std::int32_t position = 0;
    std::string description;
    std::int32_t dueDate = 1956520799;
    bool completed = false;
    std::int32_t priority = 1;
    bool isPrivate = false;
    std::int32_t category = 0;
    std::string note;
};

inline void WriteTodo(PalmWriter& w, const Todo& t)
{
    w.LongField(t.id).LongField(t.status).LongField(t.position).StringField(t.description);
    w.LongField(t.dueDate).BoolField(t.completed).LongField(t.priority).BoolField(t.isPrivate);
    w.LongField(t.category).StringField(t.note);
}

struct Phone {
    std::int32_t label = 0;
    std::string number;
};

struct Address {
    std::int32_t id = 1;
    std::int32_t status = 0;
    std::int32_t position = 0;
    std::string lastName, firstName, title, company;
    Phone phones[5] = {{0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}};
    std::string address, city, state, zip, country, note;
    bool isPrivate = false;
    std::int32_t category = 0;
    std::string custom[4];
    std::int32_t displayPhone = 1;
};

inline void WriteAddress(PalmWriter& w, const Address& a)
{
    w.LongField(a.id).LongField(a.status).LongField(a.position);
    w.StringField(a.lastName).StringField(a.firstName).StringField(a.title).StringField(a.company);
    // Each phone is two fields, so the five make ten of the thirty in a record: 7 before them, 10
    // here, 13 after.
    for (const Phone& p : a.phones)
        w.LongField(p.label).StringField(p.number);
    w.StringField(a.address).StringField(a.city).StringField(a.state).StringField(a.zip);
    w.StringField(a.country).StringField(a.note).BoolField(a.isPrivate).LongField(a.category);
    for (const std::string& c : a.custom)
        w.StringField(c);
    w.LongField(a.displayPhone);
}

struct Repeat {
    std::vector<std::int32_t> exceptions;
    std::uint16_t flag = 0; // 0 none, 0xFFFF with a class entry, anything else without
    std::uint16_t classVersion = 1;
    std::string className = "CDayName";
    std::int32_t brand = 0, interval = 0, endDate = 0, firstDayOfWeek = 0;
    std::int32_t dayIndex = 0, weekIndex = 0, dayNumber = 0, month = 0;
    std::uint8_t dayMask = 0;
};

// The whole repeat counts as one field, the fifteenth of an appointment, though its length varies.
// Without exceptions and with flag 0 it is 8 bytes: the type word, a count of 0 and the flag.
inline void WriteRepeat(PalmWriter& w, const Repeat& r)
{
    w.TypeWord().Short(static_cast<std::uint16_t>(r.exceptions.size()));
    for (std::int32_t date : r.exceptions)
        w.Long(date);
    w.Short(r.flag);
    // The name follows a Short with its length, not the length byte of a CString, so it goes out
    // through Raw. Both nonzero forms of the flag then share the Longs below.
    if (r.flag == 0xFFFF)
        w.Short(r.classVersion)
            .Short(static_cast<std::uint16_t>(r.className.size()))
            .Raw(r.className);
    if (r.flag == 0)
        return;
    w.Long(r.brand).Long(r.interval).Long(r.endDate).Long(r.firstDayOfWeek);
    switch (r.brand) {
    case 1:
        w.Long(r.dayIndex);
        break;
    case 2:
        w.Long(r.dayIndex).Byte(r.dayMask);
        break;
    case 3:
        w.Long(r.dayIndex).Long(r.weekIndex);
        break;
    case 4:
        w.Long(r.dayNumber);
        break;
    case 5:
        w.Long(r.dayNumber).Long(r.month);
        break;
    default:
        break;
    }
}

struct Appointment {
    std::int32_t id = 1;
    std::int32_t status = 0;
    std::int32_t position = 0;
    std::int32_t start = 1000000000;
    std::int32_t end = 1000003600;
    std::string description;
    std::int32_t duration = 60;
    std::string note;
    bool untimed = false;
    bool isPrivate = false;
    std::int32_t category = 0;
    bool alarm = false;
    std::int32_t alarmAdvance = 0;
    std::int32_t alarmUnit = 0;
    Repeat repeat;
};

inline void WriteAppointment(PalmWriter& w, const Appointment& a)
{
    w.LongField(a.id).LongField(a.status).LongField(a.position).LongField(a.start);
    w.LongField(a.end).StringField(a.description).LongField(a.duration).StringField(a.note);
    w.BoolField(a.untimed).BoolField(a.isPrivate).LongField(a.category).BoolField(a.alarm);
    w.LongField(a.alarmAdvance).LongField(a.alarmUnit);
    WriteRepeat(w, a.repeat);
}

// A whole file: its bytes, and where each record begins (the end of the header first) and
// where the last ends.
struct File {
    std::string bytes;
    // One entry more than there are records: record i, counted from 0, fills the bytes from
    // boundaries[i] up to boundaries[i + 1].
    std::vector<std::size_t> boundaries;
};

// The header with the record count set through NumEntries for fieldCount fields a record.
template <class Record, class WriteRecord>
File MakeFile(Header header, std::uint16_t fieldCount, const std::vector<Record>& records,
              WriteRecord write)
{
    // Both values replace what the header held, since the entry count divided by the field count
    // has to give the number of records.
    header.fieldCount = fieldCount;
    header.numEntries = static_cast<std::int32_t>(records.size()) * fieldCount;
    PalmWriter w;
    WriteHeader(w, header);
    File file;
    file.boundaries.push_back(w.Size());
    for (const Record& r : records) {
        write(w, r);
        file.boundaries.push_back(w.Size());
    }
    file.bytes = w.Bytes();
    return file;
}

inline Header HeaderOf(const char* tag, std::vector<Category> categories = {})
{
    Header h;
    h.tag = tag;
    h.categories = std::move(categories);
    return h;
}

inline File MemoFile(const std::vector<Memo>& memos, std::vector<Category> categories = {})
{
    return MakeFile(HeaderOf("MP10", std::move(categories)), 6, memos, WriteMemo);
}
inline File TodoFile(const std::vector<Todo>& todos, std::vector<Category> categories = {})
{
    return MakeFile(HeaderOf("TD10", std::move(categories)), 10, todos, WriteTodo);
}
inline File AddressFile(const std::vector<Address>& addresses,
                        std::vector<Category> categories = {},
                        std::string tableText = "Custom 1\nCustom 2\nCustom 3\nCustom 4")
{
    Header h = HeaderOf("AB10", std::move(categories));
    h.tableText = std::move(tableText);
    return MakeFile(std::move(h), 30, addresses, WriteAddress);
}
inline File DatebookFile(const std::vector<Appointment>& appointments,
                         std::vector<Category> categories = {})
{
    return MakeFile(HeaderOf("DB10", std::move(categories)), 15, appointments, WriteAppointment);
}

// Numbers the names from 1 and the ids from 101, so that a test can tell the two apart: Business
// and Travel get index 1 and 2, id 101 and 102. A record with category 2 then means Travel, and 0
// stays free for a record without a category.
inline std::vector<Category>
Categories(const std::vector<std::pair<std::string, std::string>>& names)
{
    std::vector<Category> categories;
    std::int32_t n = 0;
    for (const auto& [longName, shortName] : names) {
        ++n;
        categories.push_back({n, 100 + n, 0, longName, shortName});
    }
    return categories;
}

} // namespace kvtest::palm
