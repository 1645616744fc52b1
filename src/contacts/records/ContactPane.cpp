/*
 * Builds the text view of a contact and the spans that format it. BuildContactPane writes the name
 * line, then appends the blocks to one string reserved in advance, reading each field through a
 * PaneField that wipes its text when it goes out of scope. A block's separator or blank line
 * depends on whether the text grew since the block began. The spans are found afterwards by
 * searching the finished text for the labels, so they are offsets that hold only while that text
 * stays unchanged.
 */
#include "contacts/records/ContactPane.h"

#include "storage/ValueConvert.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

// The communication labels searched in the text for bold: Work (224) to Chat 2 (241).
constexpr int kBoldComLabels = 18;

// An empty value gives an empty text, on which the line helpers rely to leave a field out. Dates
// are caught before toString, which would give them in ISO form instead of the locale's.
QString ShownValueText(const QVariant& value)
{
    if (IsEmptyValue(value))
        return QString();
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return ContactDateText(value.toDate());
    return value.toString();
}

QString ShownFieldText(const ContactValues& values, int field)
{
    return ShownValueText(values[static_cast<std::size_t>(field)]);
}

// A field's text while the pane is built. One made for the pane (a date's) has no other holder
// and is overwritten when let go; a value's own text is shared with the record, whose wipe it is.
class PaneField {
public:
    PaneField(const ContactValues& values, int field) : text_(ShownFieldText(values, field)) {}
    ~PaneField() { WipeString(text_); }
    // A copy would share the buffer, and the text would then have two holders when the first of
    // them is destroyed.
    PaneField(const PaneField&) = delete;
    PaneField& operator=(const PaneField&) = delete;
    const QString& operator*() const { return text_; }
    const QString* operator->() const { return &text_; }

private:
    QString text_;
};

// Every piece is appended straight to the pane's text, which has room for all of them from the
// start: a text grown piece by piece, or built in pieces first, would leave copies of the
// contact's fields in the memory it gives back on the way.
void AddLine(QString& text, const QString& line)
{
    // An empty line adds nothing, not even the break, so the caller can tell an empty block by the
    // unchanged length of the text.
    if (!line.isEmpty())
        text.append(line).append(QLatin1Char('\n'));
}

constexpr int kCustomFieldMessage = 370;

void AddLabelled(QString& text, const QString& label, const QString& value)
{
    // With the label "Gov. ID" and the value "123" this appends "Gov. ID:", a tab, "123" and a
    // line break; without a value the label is left out too.
    if (!value.isEmpty())
        text.append(label).append(QStringLiteral(":\t")).append(value).append(QLatin1Char('\n'));
}

// The lines of one address (street, city line, country); none when it has none of them.
bool AddAddressLines(QString& text, const ContactValues& values, int street, const QString& kind)
{
    // Relies on the five fields of an address being numbered in a row: for Home, street 16, city
    // 17, state 18, postal code 19 and country 20. Renumbering them would mix up the lines.
    const PaneField first(values, street);
    const PaneField city(values, street + 1);
    const PaneField state(values, street + 2);
    const PaneField postal(values, street + 3);
    const PaneField country(values, street + 4);
    // State and postal code are not asked about because they appear only as part of the city line.
    if (first->isEmpty() && city->isEmpty() && country->isEmpty())
        return false;
    text.append(QStringLiteral("   ")).append(kind).append(QLatin1Char('\n'));
    AddLine(text, *first);
    // City "Bonn", state "NRW" and code "53111" give "Bonn, NRW 53111"; without the state it is
    // "Bonn, 53111", and the city alone has no comma.
    if (!city->isEmpty()) {
        text.append(*city);
        if (!state->isEmpty() || !postal->isEmpty())
            text.append(QStringLiteral(", "));
        text.append(*state);
        if (!state->isEmpty() && !postal->isEmpty())
            text.append(QLatin1Char(' '));
        text.append(*postal).append(QLatin1Char('\n'));
    }
    AddLine(text, *country);
    text.append(QLatin1Char('\n'));
    return true;
}

// More than the pane's text can take: every field's text, every label, and the line breaks,
// tabs and separators around them.
qsizetype PaneRoom(const ContactValues& values, const ContactPaneInput& input,
                   const ContactPaneLabels& labels)
{
    constexpr qsizetype kAround = 48;
    qsizetype room = 4 * ContactPaneSeparatorLength + 2 * kAround;
    for (const QVariant& value : values) {
        // The allowance is added for each field, whatever its type. It also makes room for the
        // dates, whose text is not measured here: "03.03.1980" takes 10 of the 48 characters.
        room += kAround;
        if (value.typeId() == QMetaType::QString)
            room += value.toString().size();
    }
    for (const QString& label : labels.Com)
        room += label.size() + kAround;
    for (const QString* label : {&labels.GovernmentId, &labels.Birthday, &labels.Anniversary,
                                 &labels.Spouse, &labels.Children, &labels.Address, &labels.Home,
                                 &labels.Work, &labels.Other, &labels.Note})
        room += label->size() + kAround;
    for (const QString& label : input.UserFieldLabels)
        room += label.size() + kAround;
    room += GetMessageText(262).size() + GetMessageText(kCustomFieldMessage).size() + kAround;
    for (const auto& category : input.Categories)
        room += category.second.size() + kAround;
    return room;
}

void Bold(std::vector<ContactPaneSpan>& spans, int start, int length)
{
    spans.push_back({start, length, true, false});
}

void BoldEvery(std::vector<ContactPaneSpan>& spans, const QString& text, const QString& word)
{
    // An empty word matches at each position, and would fill the list with spans of length zero.
    if (word.isEmpty())
        return;
    // Matching ignores case, and the search goes on one character after the start of each hit
    // until nothing more is found.
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive))
        Bold(spans, static_cast<int>(at), static_cast<int>(word.size()));
}

} // namespace

ContactPaneLabels LoadContactPaneLabels()
{
    ContactPaneLabels labels;
    labels.GovernmentId = GetMessageText(75);
    labels.Birthday = GetMessageText(78);
    labels.Anniversary = GetMessageText(385);
    labels.Spouse = GetMessageText(76);
    labels.Children = GetMessageText(77);
    labels.Address = GetMessageText(53);
    labels.Home = GetMessageText(56);
    labels.Work = GetMessageText(58);
    labels.Other = GetMessageText(59);
    labels.Note = GetMessageText(68);
    // Labels and fields run in step: Com[5] is message 229 and belongs to field 51, which is
    // ComStart + 5. The last one, Com[20], is message 244 for field 66.
    for (int k = 0; k < ComFieldCount; ++k)
        labels.Com[static_cast<std::size_t>(k)] = GetMessageText(FirstComLabelMessage + k);
    return labels;
}

QString UserFieldCaption(const QString& name, int index)
{
    // A line with a bare ":" would not tell which field it shows.
    return name.isEmpty()
               ? GetMessageText(kCustomFieldMessage) + QLatin1Char(' ') + QString::number(index + 1)
               : name;
}

// The values are not const because unusable dates are emptied in them on the way. The order of the
// steps matters: reserve, append all blocks, and only then search for spans.
ContactPane BuildContactPane(ContactValues& values, const ContactPaneInput& input,
                             const ContactPaneLabels& labels)
{
    ContactPane pane;
    {
        const PaneField title(values, ContactField::Title);
        const PaneField suffix(values, ContactField::Suffix);
        QString& name = pane.NameLine;
        // The 3 covers the blanks: the leading one, one after the title and one before the suffix.
        // Title "Dr.", list text "Doe, Jane" and suffix "Jr." give " Dr. Doe, Jane Jr.".
        name.reserve(title->size() + input.ListText.size() + suffix->size() + 3);
        name.append(QLatin1Char(' '));
        if (!title->isEmpty())
            name.append(*title).append(QLatin1Char(' '));
        name.append(input.ListText);
        if (!suffix->isEmpty())
            name.append(QLatin1Char(' ')).append(*suffix);
    }

    const QString separator(ContactPaneSeparatorLength, QLatin1Char('_'));
    QString& text = pane.Text;
    // Must come before the first append; reserving later would let the text move to a larger
    // buffer and leave the old one behind with contact data in it.
    text.reserve(PaneRoom(values, input, labels));

    qsizetype blockStart = text.size();
    // Each temporary PaneField lives until the end of the call it is passed to, so the reference
    // stays valid while the line is appended and the text is wiped right after.
    for (const int field :
         {ContactField::JobTitle, ContactField::CompanyName, ContactField::Department})
        AddLine(text, *PaneField(values, field));
    if (text.size() > blockStart)
        text.append(separator).append(QLatin1Char('\n'));

    blockStart = text.size();
    for (int k = 0; k < ComFieldCount; ++k)
        AddLabelled(text, labels.Com[static_cast<std::size_t>(k)],
                    *PaneField(values, ContactField::ComStart + k));
    if (text.size() > blockStart)
        text.append(QLatin1Char('\n'));

    // Gives the display order, home before work before other, which differs from the payload only
    // in name: each entry starts at its own street field.
    const std::pair<int, const QString*> addresses[] = {
        {ContactField::HomeAddressStreet, &labels.Home},
        {ContactField::BusinessAddressStreet, &labels.Work},
        {ContactField::OtherAddressStreet, &labels.Other}};
    // The heading goes first; taken back when no address has a line.
    blockStart = text.size();
    text.append(labels.Address).append(QStringLiteral(":\n"));
    bool anyAddress = false;
    // The call stands left of the || on purpose: the other way round, the first address found
    // would keep the remaining ones from being written.
    for (const auto& [street, kind] : addresses)
        anyAddress = AddAddressLines(text, values, street, *kind) || anyAddress;
    if (!anyAddress)
        text.truncate(blockStart);

    // Has to happen before the dates are shown below, since ShownFieldText does not know the "no
    // date" value and would print it as a year 4501 date.
    for (const int field : {ContactField::Birthday, ContactField::Anniversary}) {
        if (!ContactDate(values[static_cast<std::size_t>(field)]))
            values[static_cast<std::size_t>(field)] = QVariant();
    }
    blockStart = text.size();
    AddLabelled(text, labels.GovernmentId, *PaneField(values, ContactField::GovernmentIDNumber));
    AddLabelled(text, labels.Birthday, *PaneField(values, ContactField::Birthday));
    AddLabelled(text, labels.Anniversary, *PaneField(values, ContactField::Anniversary));
    AddLabelled(text, labels.Spouse, *PaneField(values, ContactField::Spouse));
    AddLabelled(text, labels.Children, *PaneField(values, ContactField::Children));
    // User field i is payload field 37 + i. UserFieldCaption supplies a numbered caption where the
    // label is empty, so a filled field always has something before its colon.
    for (int i = 0; i < UserFieldCount; ++i)
        AddLabelled(text, UserFieldCaption(input.UserFieldLabels[static_cast<std::size_t>(i)], i),
                    *PaneField(values, ContactField::User1 + i));
    if (text.size() > blockStart)
        text.append(QLatin1Char('\n'));

    {
        const PaneField notes(values, ContactField::Notes);
        if (!notes->isEmpty())
            text.append(labels.Note).append(QStringLiteral(":\n")).append(*notes);
    }

    // The note is appended without a break of its own, so one is added unless the text already
    // ends with one; the separator then starts on a new line. For a contact with no lines at all
    // the text is empty here and gets the break as well.
    if (!text.endsWith(QLatin1Char('\n')))
        text.append(QLatin1Char('\n'));
    text.append(separator)
        .append(QLatin1Char('\n'))
        .append(QStringLiteral("   "))
        .append(GetMessageText(262))
        .append(QStringLiteral(": "));
    const QStringList ids = input.CategoryIds.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With no category, or with "0" as the first, the last entry of the filter list is shown, if
    // there is one.
    if (ids.isEmpty() || ids.first() == QLatin1String("0")) {
        if (!input.Categories.empty())
            text.append(input.Categories.back().second);
    } else {
        // Names follow the order of the contact's ids, not that of the filter: ids "3 1" show the
        // name of entry 3, then that of entry 1.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            for (const auto& [data, name] : input.Categories) {
                if (QString::number(data) == ids[i]) {
                    if (i > 0)
                        text.append(QStringLiteral(", "));
                    text.append(name);
                    break;
                }
            }
        }
    }

    // Communication labels, each searched from just after the previous one found.
    qsizetype from = 0;
    // The labels were appended in this order, so searching onward passes over earlier uses of the
    // same word. A label that is not found sends the next search back to the start of the text.
    for (int k = 0; k < kBoldComLabels; ++k) {
        const QString& label = labels.Com[static_cast<std::size_t>(k)];
        const qsizetype at = label.isEmpty() ? -1 : text.indexOf(label, from, Qt::CaseInsensitive);
        if (at >= 0) {
            Bold(pane.Spans, static_cast<int>(at), static_cast<int>(label.size()));
            from = at + 1;
        } else {
            from = 0;
        }
    }
    for (const QString* label : {&labels.GovernmentId, &labels.Birthday, &labels.Anniversary,
                                 &labels.Spouse, &labels.Children, &labels.Address, &labels.Home,
                                 &labels.Work, &labels.Other, &labels.Note})
        BoldEvery(pane.Spans, text, *label + QLatin1Char(':'));
    // Picks up the colons not covered so far, such as those after the communication labels, whose
    // spans end before the colon.
    BoldEvery(pane.Spans, text, QStringLiteral(":"));

    // The search for the address kinds starts at the address heading, because the communication
    // labels above it can contain the same words, such as "Work".
    const qsizetype address =
        labels.Address.isEmpty() ? -1 : text.indexOf(labels.Address, 0, Qt::CaseInsensitive);
    if (address >= 0) {
        for (const QString* kind : {&labels.Home, &labels.Work, &labels.Other}) {
            const qsizetype at =
                kind->isEmpty() ? -1 : text.indexOf(*kind, address, Qt::CaseInsensitive);
            if (at >= 0)
                pane.Spans.push_back(
                    {static_cast<int>(at), static_cast<int>(kind->size()), false, true});
        }
    }
    return pane;
}

} // namespace kv
