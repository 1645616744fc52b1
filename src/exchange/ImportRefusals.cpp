/*
 * Builds the message that closes an import which left records out, and finds the texts that are
 * too long to keep. The length checks pair each text with its caption and return the captions of
 * those beyond MaxTextLength; TooLongReason makes a phrase of them. ImportRefusals turns place,
 * name and reason into finished lines as records are refused, and EndText joins those lines with
 * the counts. Record names are cut to a fixed length on the way in, and the copies made here are
 * wiped.
 */
#include "exchange/ImportRefusals.h"

#include "calendar/records/AppointmentRecord.h"
#include "contacts/records/ContactPane.h"
#include "exchange/ImportCommon.h"
#include "notes/records/MemoRecord.h"
#include "storage/PayloadCodec.h"
#include "storage/Wipe.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <initializer_list>

namespace kv {
namespace {

constexpr int kNoteMessage = 68;
constexpr int kGovernmentIdMessage = 75;
constexpr int kSpouseMessage = 76;
constexpr int kChildrenMessage = 77;

QString Quoted(const QString& text)
{
    return QChar(0x201C) + text + QChar(0x201D);
}

// A name on one line, by its beginning when it is long: a record's name may be the very text
// that is too long.
QString ShownName(const QString& name)
{
    // Each control character, such as a tab or line feed, is replaced one for one, so a name
    // cannot break its line in the message.
    QString shown = name;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    // With a limit of 40, a name of 41 characters or more keeps 39 and gets the ellipsis as its
    // fortieth.
    if (shown.size() > NamedRefusalLength) {
        qsizetype length = NamedRefusalLength - 1;
        // Cutting behind a high surrogate would leave half a character, so that half goes too.
        if (shown.at(length - 1).isHighSurrogate())
            --length;
        const QString beginning = shown.left(length) + QChar(0x2026);
        // The loop above has detached this copy from the caller's string, so only the copy is
        // wiped.
        WipeString(shown);
        shown = beginning;
    }
    return shown.trimmed();
}

// "A", "A and B", "A, B and C"; after NamedRefusalFields names the rest is counted.
QString NamesJoined(const QStringList& names)
{
    // Five names give three quoted ones and "2 more" as a fourth entry, which the last line then
    // joins with "and".
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < NamedRefusalFields; ++i)
        shown << Quoted(names[i]);
    if (names.size() > NamedRefusalFields)
        shown << QStringLiteral("%1 more").arg(names.size() - NamedRefusalFields);
    if (shown.size() == 1)
        return shown.front();
    // The list must hold at least one name: takeLast needs an entry to take.
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// A field name as the mail program's contact items spell it, in words: "BusinessAddressCity"
// reads "Business address city", "CustomerID" "Customer ID".
QString WordsOf(const QString& name)
{
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool startsWord =
            c.isUpper() && !word.isEmpty() &&
            (!word.back().isUpper() || (i + 1 < name.size() && name[i + 1].isLower()));
        if (startsWord) {
            words << word;
            word.clear();
        }
        word += c;
    }
    if (!word.isEmpty())
        words << word;
    // Later words go to small letters unless they are capitals throughout and longer than one
    // letter, so "ID" survives.
    for (qsizetype k = 0; k < words.size(); ++k) {
        QString& w = words[k];
        if (k == 0)
            w[0] = w[0].toUpper();
        else if (w.size() == 1 || w != w.toUpper())
            w = w.toLower();
    }
    return words.join(QLatin1Char(' '));
}

// The communication and user fields are runs of consecutive numbers, so the offset within the run
// picks the message or label. Of the rest, four have a message and the others are spelled out from
// the field's name.
QString ContactFieldCaption(int field, const std::array<QString, UserFieldCount>& labels)
{
    namespace F = ContactField;
    if (field >= F::ComStart && field < F::ComStart + ComFieldCount)
        return GetMessageText(FirstComLabelMessage + field - F::ComStart);
    if (field >= F::FirstUserField && field <= F::LastUserField)
        return UserFieldCaption(labels[static_cast<std::size_t>(field - F::FirstUserField)],
                                field - F::FirstUserField);
    switch (field) {
    case F::Notes:
        return GetMessageText(kNoteMessage);
    case F::GovernmentIDNumber:
        return GetMessageText(kGovernmentIdMessage);
    case F::Spouse:
        return GetMessageText(kSpouseMessage);
    case F::Children:
        return GetMessageText(kChildrenMessage);
    default:
        return WordsOf(ContactFieldName(field));
    }
}

// The caption an editor shows beside a field, without the colon some of them end in.
QString EditorCaption(std::string_view form, std::string_view control, int index = kNoIndex)
{
    QString caption = FormCaption(form, control, index).value_or(QString()).trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

// Text refers to the caller's string, so an entry must not outlive the record it was made from.
struct CaptionedText {
    QString Caption;
    const QString& Text;
};

// The captions come back in the order given. A text of exactly MaxTextLength still passes.
QStringList TooLongTexts(std::initializer_list<CaptionedText> texts)
{
    QStringList found;
    for (const CaptionedText& t : texts)
        if (t.Text.size() > MaxTextLength)
            found << t.Caption;
    return found;
}

} // namespace

ImportRefusals::~ImportRefusals()
{
    // The lines hold the beginnings of records' names.
    for (QString& line : lines_)
        WipeString(line);
}

// The count rises for each refusal, but a line is kept only for the first NamedRefusals; EndText
// needs both numbers.
void ImportRefusals::Add(const QString& place, const Refusal& refusal)
{
    ++count_;
    if (lines_.size() >= NamedRefusals)
        return;
    QString name = ShownName(refusal.Name);
    QString line = place;
    if (!name.isEmpty())
        line += QStringLiteral(", ") + Quoted(name);
    line += QStringLiteral(": ") + refusal.Reason + QLatin1Char('.');
    // The line has its own copy of the name by now, which the destructor wipes.
    WipeString(name);
    lines_.push_back(std::move(line));
}

QString ImportRefusals::EndText(const QString& done, std::int64_t stored) const
{
    if (count_ == 0)
        return done;
    QString text = QString::number(stored) + QLatin1Char(' ') +
                   GetMessageText(RecordsImportedMessage) + QStringLiteral("\n\n") +
                   QString::number(count_) +
                   (count_ == 1 ? QStringLiteral(" record") : QStringLiteral(" records")) +
                   QStringLiteral(" not imported:");
    for (const QString& line : lines_)
        text += QLatin1Char('\n') + line;
    // With 12 records left out, ten lines are shown and the message closes with "and 2 more."
    const std::int64_t unnamed = count_ - static_cast<std::int64_t>(lines_.size());
    if (unnamed > 0)
        text += QStringLiteral("\n\u2026 and %1 more.").arg(unnamed);
    return text;
}

// Needs at least one field. The phrase has no full stop, as Add puts one behind it.
QString TooLongReason(const QStringList& fields)
{
    return (fields.size() == 1 ? QStringLiteral("the field ") : QStringLiteral("the fields ")) +
           NamesJoined(fields) +
           (fields.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
           QStringLiteral(" longer than %1 characters").arg(MaxTextLength);
}

QStringList TooLongAppointmentTexts(const AppointmentRecord& record)
{
    return TooLongTexts({{EditorCaption("frmEditCalendar", "lblSubject"), record.Subject},
                         {EditorCaption("frmEditCalendar", "lblLocation"), record.Location},
                         {EditorCaption("frmEditCalendar", "lblNotes"), record.Notes}});
}

QStringList TooLongMemoTexts(const MemoRecord& memo)
{
    return TooLongTexts({{EditorCaption("frmEditNotepad", "lblTxt", 0), memo.Subject},
                         {EditorCaption("frmEditNotepad", "lblNotes"), memo.Memo}});
}

QStringList TooLongTaskTexts(const QString& description, const QString& note)
{
    return TooLongTexts({{EditorCaption("frmEditTodo", "lblTxt", 0), description},
                         {EditorCaption("frmEditTodo", "lblNotes"), note}});
}

// Only values held as text are measured; dates, numbers, flags and empty fields are passed over.
QStringList TooLongContactFields(const ContactValues& values,
                                 const std::array<QString, UserFieldCount>& labels)
{
    QStringList found;
    for (int field = 0; field < ContactField::Count; ++field) {
        const QVariant& value = values[static_cast<std::size_t>(field)];
        if (value.typeId() == QMetaType::QString && value.toString().size() > MaxTextLength)
            found << ContactFieldCaption(field, labels);
    }
    return found;
}

} // namespace kv
