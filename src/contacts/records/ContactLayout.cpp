/*
 * Turns a contact's payload into values typed by field number, and keeps the field table and the
 * date rules those values depend on. VisitContactFields splits the payload, settles each value
 * through StoredValue or, where the stored type differs, through a slot text and TypedValue, and
 * hands it to a callback; DecodeContactPayload is the same visit with a callback that fills an
 * array. Names and types come from one table, parsed from the layout text on first use and shared
 * by the lookups. The date functions go through the payload's minute count, so that a typed date
 * is accepted only if it can be stored.
 */
#include "contacts/records/ContactLayout.h"

#include "platform/DateTime.h"
#include "records/TypedDates.h"
#include "storage/Encodings.h"
#include "storage/FieldLayout.h"
#include "storage/PayloadCodec.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <QLocale>
#include <cmath>

namespace kv {
namespace {

// The table is built on the first call and kept for the program's life, so references into it,
// such as those ContactFieldName returns, stay valid. C++ runs the initialiser of a local static
// once even when threads arrive together.
const ContactLayout& Layout()
{
    static const ContactLayout layout = [] {
        ContactLayout l;
        DefineContactFields(l);
        return l;
    }();
    return layout;
}

// A slot text of UnpackRecord as the value its field's type takes; nothing for a text the
// type cannot hold.
QVariant TypedValue(const QString& text, std::uint8_t type)
{
    if (text.isEmpty())
        return QVariant();
    switch (type) {
    case TypeTag::Boolean: {
        const auto flag = ValueToBoolean(text);
        return flag ? QVariant(*flag) : QVariant();
    }
    case TypeTag::Byte: {
        const auto number = ParseGeneralNumber(text);
        // Only whole numbers of one byte pass: "7" gives 7, while "2.5", "-1" and "256" leave the
        // field empty instead of being rounded or cut.
        if (!number || *number < 0 || *number > 255 || *number != std::floor(*number))
            return QVariant();
        return QVariant(static_cast<int>(*number));
    }
    case TypeTag::MinuteDate: {
        const auto date = ParseGeneralDate(text);
        return date ? QVariant(*date) : QVariant();
    }
    default:
        return QVariant(text);
    }
}

bool IsTextTag(std::uint8_t tag)
{
    return tag == TypeTag::Text || tag == TypeTag::Memo;
}

// The value of a field stored under its own type, straight from its bytes: what the slot text
// would give, without the text. Nothing when the stored type is another (the slot text then
// decides); false when the bytes hold no value of the form.
bool StoredValue(std::uint8_t type, const PayloadFieldView& field, std::optional<QVariant>& value)
{
    // Text and memo stand in for each other here: a memo field stored as a text, or the reverse,
    // is still read directly from its bytes.
    if (IsTextTag(type) && IsTextTag(field.Tag)) {
        QString text = BytesToText(field.Value);
        value = text.isEmpty() ? QVariant() : QVariant(std::move(text));
        return true;
    }
    // Returning true with the value unset sends VisitContactFields on to the slot text; returning
    // false would reject the whole payload.
    if (field.Tag != type)
        return true;
    switch (type) {
    case TypeTag::Boolean:
        value = QVariant(static_cast<unsigned char>(field.Value[0]) != 0);
        return true;
    case TypeTag::Byte:
        value = QVariant(static_cast<int>(static_cast<unsigned char>(field.Value[0])));
        return true;
    case TypeTag::MinuteDate: {
        const auto minutes = StringToLong(field.Value);
        // A minute count that cannot be read, or one that gives no date, makes the payload
        // unreadable; the field is not just left empty.
        if (!minutes)
            return false;
        auto date = MinutesToDate(minutes.value());
        if (!date)
            return false;
        value = QVariant(std::move(date).value());
        return true;
    }
    default:
        return true;
    }
}

} // namespace

void ZeroContactValues(ContactValues& values)
{
    for (QVariant& value : values) {
        if (value.typeId() == QMetaType::QString)
            ZeroInPlace(*static_cast<QString*>(value.data()));
    }
}

void WipeContactValues(ContactValues& values)
{
    // The overwrite has to come first: fill lets go of the strings, and their buffers can no
    // longer be reached afterwards.
    ZeroContactValues(values);
    values.fill(QVariant());
}

ContactValues DetachedContactValues(const ContactValues& values)
{
    ContactValues copy;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            // Building the string from pointer and length copies the characters. A plain QString
            // copy would share the buffer, and wiping one side would then concern both.
            copy[i] = QVariant(QString(text.constData(), text.size()));
        } else {
            copy[i] = value;
        }
    }
    return copy;
}

bool VisitContactFields(std::string_view payload, const ContactFieldSet& wanted,
                        const std::function<void(std::size_t number, QVariant& value)>& value,
                        const std::function<void(std::size_t number, std::string_view bytes)>& text)
{
    // The list is kept per thread to reuse its memory between calls. A callback must therefore not
    // start another visit on the same thread, since that would refill the list this loop is
    // walking.
    thread_local std::vector<PayloadFieldView> fields;
    if (SplitPayload(payload, fields) <= 0)
        return false;
    for (const PayloadFieldView& field : fields) {
        // Checked before the number is used as an index into the wanted set; a number of 74 or
        // more rejects the payload.
        if (field.Number >= ContactField::Count)
            return false;
        const std::size_t number = field.Number;
        const std::uint8_t type = ContactFieldType(field.Number);
        // A text stored as a text always reads: one nobody asked for, or one handed over as
        // its bytes, is never widened into a string.
        if (IsTextTag(type) && IsTextTag(field.Tag) && (text || !wanted[number])) {
            if (text)
                text(number, field.Value);
            continue;
        }
        // Three outcomes are kept apart: not readable, read, and readable but still unset. The
        // last goes through the slot text, so past the readable check the optional holds a value,
        // possibly an invalid QVariant for an empty field.
        std::optional<QVariant> read;
        bool readable = StoredValue(type, field, read);
        if (readable && !read) {
            std::optional<QString> slotText = PayloadSlotText(field.Tag, field.Value);
            readable = slotText.has_value();
            if (readable) {
                read = TypedValue(*slotText, type);
                WipeString(*slotText);
            }
        }
        if (!readable)
            return false;
        if (wanted[number])
            value(number, *read);
        // The callback may move the value out, as DecodeContactPayload does; a text still here is
        // overwritten before it is released.
        if (read->typeId() == QMetaType::QString)
            ZeroInPlace(*static_cast<QString*>(read->data()));
    }
    return true;
}

bool DecodeContactPayload(std::string_view payload, ContactValues& values)
{
    ContactValues read;
    const bool readable = VisitContactFields(
        payload, ContactFieldSet().set(), [&read](std::size_t number, QVariant& value) {
            // When a field number occurs twice the later value wins, and the earlier text is
            // overwritten before it is replaced.
            QVariant& slot = read[number];
            if (slot.typeId() == QMetaType::QString)
                ZeroInPlace(*static_cast<QString*>(slot.data()));
            slot = std::move(value);
        });
    // Decoding went into a local array, so a failure halfway through discards only that and the
    // caller's values stay as they were.
    if (!readable) {
        WipeContactValues(read);
        return false;
    }
    WipeContactValues(values);
    values = std::move(read);
    return true;
}

bool DefineContactFields(ContactLayout& layout)
{
    return ParseFieldLayout(QLatin1String(ContactLayoutText), layout.FieldNames, layout.Types,
                            layout.Values);
}

const QString& ContactFieldName(int field)
{
    // The function returns a reference, so the empty name for a number out of range needs an
    // object that outlives the call.
    static const QString none;
    if (field < 0 || field >= ContactField::Count)
        return none;
    return Layout().FieldNames[static_cast<std::size_t>(field)];
}

std::uint8_t ContactFieldType(int field)
{
    if (field < 0 || field >= ContactField::Count)
        return 0;
    return Layout().Types[static_cast<std::size_t>(field)];
}

int ContactFieldIndex(QStringView name)
{
    const std::vector<QString>& names = Layout().FieldNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<QDateTime> ContactDate(const QVariant& value)
{
    if (IsEmptyValue(value))
        return std::nullopt;
    const std::optional<QDateTime> date = ValueToDate(value);
    // Only the day is compared with OutlookNoDate, so that date counts as none at any time of day.
    if (!date || !date->isValid() || date->date() == OutlookNoDate)
        return std::nullopt;
    return date;
}

bool IsStorableContactDate(const QDateTime& date)
{
    if (!date.isValid())
        return false;
    const auto minutes = DateToMinutes(QVariant(date));
    if (!minutes)
        return false;
    // Converting to minutes and back shows whether the date survives storage; the calendar day is
    // what has to match.
    const auto back = MinutesToDate(minutes.value());
    return back && back.value().date() == date.date();
}

QString ContactDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // "yyyy" also contains "yy", so the first test is needed: without it a four-digit year would
    // be doubled to eight letters. "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

std::optional<QDateTime> ContactDateFromText(const QString& text)
{
    const QDate date = DateFromTypedText(text, TwoDigitYears::From1930);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime dateTime = MakeDateTime(date);
    if (!IsStorableContactDate(dateTime))
        return std::nullopt;
    return dateTime;
}

QString ContactDateText(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QLocale().toString(date, ContactDateFormat());
}

} // namespace kv
