#include "contacts/records/ContactPane.h"

#include "storage/ValueConvert.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

constexpr int kFirstComLabelMessage = 224;
// The communication labels searched in the text for bold: Work (224) to Chat 2 (241).
constexpr int kBoldComLabels = 18;

QString ValueText(const QVariant& value)
{
    if (IsEmptyValue(value))
        return QString();
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return ContactDateText(value.toDate());
    return value.toString();
}

QString FieldText(const ContactValues& values, int field)
{
    return ValueText(values[static_cast<std::size_t>(field)]);
}

void AddLine(QString& block, const QString& text)
{
    if (!text.isEmpty())
        block += text + QLatin1Char('\n');
}

constexpr int kCustomFieldMessage = 370;

void AddLabelled(QString& block, const QString& label, const QString& value)
{
    if (!value.isEmpty())
        block += label + QStringLiteral(":\t") + value + QLatin1Char('\n');
}

// The lines of one address (street, city line, country), empty when it has none.
QString AddressLines(const ContactValues& values, int street)
{
    const QString city = FieldText(values, street + 1);
    const QString state = FieldText(values, street + 2);
    const QString postal = FieldText(values, street + 3);
    QString second = state;
    if (!state.isEmpty() && !postal.isEmpty())
        second = state + QLatin1Char(' ') + postal;
    else if (!postal.isEmpty())
        second = postal;
    QString lines;
    AddLine(lines, FieldText(values, street));
    if (!city.isEmpty())
        AddLine(lines, second.isEmpty() ? city : city + QStringLiteral(", ") + second);
    AddLine(lines, FieldText(values, street + 4));
    return lines;
}

void Bold(std::vector<ContactPaneSpan>& spans, int start, int length)
{
    spans.push_back({start, length, true, false});
}

void BoldEvery(std::vector<ContactPaneSpan>& spans, const QString& text, const QString& word)
{
    if (word.isEmpty())
        return;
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
    for (int k = 0; k < ComFieldCount; ++k)
        labels.Com[static_cast<std::size_t>(k)] = GetMessageText(kFirstComLabelMessage + k);
    return labels;
}

QString UserFieldCaption(const QString& name, int index)
{
    // A line with a bare ":" would not tell which field it shows.
    return name.isEmpty()
               ? GetMessageText(kCustomFieldMessage) + QLatin1Char(' ') + QString::number(index + 1)
               : name;
}

ContactPane BuildContactPane(ContactValues& values, const ContactPaneInput& input,
                             const ContactPaneLabels& labels)
{
    ContactPane pane;
    const QString title = FieldText(values, ContactField::Title);
    const QString suffix = FieldText(values, ContactField::Suffix);
    pane.NameLine = QLatin1Char(' ') + (title.isEmpty() ? QString() : title + QLatin1Char(' ')) +
                    input.ListText + (suffix.isEmpty() ? QString() : QLatin1Char(' ') + suffix);

    const QString separator(ContactPaneSeparatorLength, QLatin1Char('_'));
    QString& text = pane.Text;

    QString company;
    for (const int field :
         {ContactField::JobTitle, ContactField::CompanyName, ContactField::Department})
        AddLine(company, FieldText(values, field));
    if (!company.isEmpty())
        text += company + separator + QLatin1Char('\n');

    QString com;
    for (int k = 0; k < ComFieldCount; ++k)
        AddLabelled(com, labels.Com[static_cast<std::size_t>(k)],
                    FieldText(values, ContactField::ComStart + k));
    if (!com.isEmpty())
        text += com + QLatin1Char('\n');

    QString addresses;
    for (const auto& [street, kind] : {std::pair{ContactField::HomeAddressStreet, labels.Home},
                                       std::pair{ContactField::BusinessAddressStreet, labels.Work},
                                       std::pair{ContactField::OtherAddressStreet, labels.Other}}) {
        const QString lines = AddressLines(values, street);
        if (!lines.isEmpty())
            addresses +=
                QStringLiteral("   ") + kind + QLatin1Char('\n') + lines + QLatin1Char('\n');
    }
    if (!addresses.isEmpty())
        text += labels.Address + QStringLiteral(":\n") + addresses;

    for (const int field : {ContactField::Birthday, ContactField::Anniversary}) {
        if (!ContactDate(values[static_cast<std::size_t>(field)]))
            values[static_cast<std::size_t>(field)] = QVariant();
    }
    QString personal;
    AddLabelled(personal, labels.GovernmentId, FieldText(values, ContactField::GovernmentIDNumber));
    AddLabelled(personal, labels.Birthday, FieldText(values, ContactField::Birthday));
    AddLabelled(personal, labels.Anniversary, FieldText(values, ContactField::Anniversary));
    AddLabelled(personal, labels.Spouse, FieldText(values, ContactField::Spouse));
    AddLabelled(personal, labels.Children, FieldText(values, ContactField::Children));
    for (int i = 0; i < UserFieldCount; ++i)
        AddLabelled(personal,
                    UserFieldCaption(input.UserFieldLabels[static_cast<std::size_t>(i)], i),
                    FieldText(values, ContactField::User1 + i));
    if (!personal.isEmpty())
        text += personal + QLatin1Char('\n');

    const QString notes = FieldText(values, ContactField::Notes);
    if (!notes.isEmpty())
        text += labels.Note + QStringLiteral(":\n") + notes;

    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += separator + QLatin1Char('\n') + QStringLiteral("   ") + GetMessageText(262) +
            QStringLiteral(": ");
    const QStringList ids = input.CategoryIds.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (ids.isEmpty() || ids.first() == QLatin1String("0")) {
        if (!input.Categories.empty())
            text += input.Categories.back().second;
    } else {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            for (const auto& [data, name] : input.Categories) {
                if (QString::number(data) == ids[i]) {
                    text += (i == 0 ? QString() : QStringLiteral(", ")) + name;
                    break;
                }
            }
        }
    }

    // Communication labels, each searched from just after the previous one found.
    qsizetype from = 0;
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
    BoldEvery(pane.Spans, text, QStringLiteral(":"));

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
