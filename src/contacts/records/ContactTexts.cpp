/*
 * Turns a contact's stored values into the texts it is listed, reached and filed by, keeping no
 * state between calls. For the communication text, ContactInfoText takes the order from
 * ParseComSort and the slot from ComDisplaySlot, then has FormatContactInfo cut the value and add
 * its label. MakeEmailList filters the e-mail fields through the caller's rule before
 * JoinEmailList packs them under the length limit. The category functions all read ids through
 * CategoryIdList, and FirstCategoryOf normalizes them first. An unreadable slot order or display
 * slot falls back to a default, while unreadable category ids are dropped.
 */
#include "contacts/records/ContactTexts.h"

#include "storage/Categories.h"
#include "storage/RandomValues.h"
#include "storage/ValueConvert.h"
#include "texts/MessageTable.h"

#include <algorithm>

namespace kv {
namespace {

// fT5 is a Text column of 255 bytes; ids are written in ASCII digits.
constexpr int kCategoryColumnLength = 255;

QString FieldText(const ContactValues& values, int field)
{
    return ValueText(values[static_cast<std::size_t>(field)]);
}

// Reads a signed decimal number; text that is no number and values too large for int both give
// nothing. A sign is accepted, so "-3" gives -3 and range checks are left to the callers.
std::optional<int> WholeNumber(QStringView text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

QString ListColumnText(const QString& text)
{
    qsizetype end = 0;
    // The bounds are tested before the character, so text[end] is never read past the end.
    // "Lunch", a line break and "Bob" give "Lunch"; a text that starts with a tab gives the empty
    // text.
    while (end < text.size() && end < MaxListTextLength && text[end].unicode() >= 32 &&
           text[end].unicode() != 127)
        ++end;
    return end == text.size() ? text : text.left(end);
}

ComOrder DefaultComOrder()
{
    return {0, 2, 5, 7, 10, 13, 16, 18, 19, 20};
}

ComOrder ParseComSort(const QVariant& comSort)
{
    const QString text = ValueText(comSort);
    // Empty parts are kept, so a doubled blank adds an entry and the whole text falls back to the
    // default order instead of shifting the later slots.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (text.isEmpty() || parts.size() != ComSlotCount)
        return DefaultComOrder();
    ComOrder order{};
    for (int i = 0; i < ComSlotCount; ++i) {
        const auto offset = WholeNumber(parts[i]);
        if (!offset || *offset < 0 || *offset >= ComFieldCount)
            return DefaultComOrder();
        order[static_cast<std::size_t>(i)] = *offset;
    }
    return order;
}

QString JoinComSort(const ComOrder& order)
{
    QStringList parts;
    for (const int offset : order)
        parts << QString::number(offset);
    return parts.join(QLatin1Char(' '));
}

QString ComSortFromValues(const ContactValues& values)
{
    std::vector<int> offsets;
    // Stopping at nine leaves at least one slot for a default entry. The ten defaults are
    // distinct, so the loop below can always fill the order up to ten: offsets 1 and 5 alone give
    // "1 5 0 2 7 10 13 16 18 19".
    for (int k = 0; k < ComFieldCount && offsets.size() < 9; ++k) {
        if (!IsEmptyValue(values[static_cast<std::size_t>(ContactField::ComStart + k)]))
            offsets.push_back(k);
    }
    if (offsets.empty())
        return QLatin1String(DefaultComSortText);
    for (const int entry : DefaultComOrder()) {
        if (offsets.size() == ComSlotCount)
            break;
        if (std::find(offsets.begin(), offsets.end(), entry) == offsets.end())
            offsets.push_back(entry);
    }
    QStringList parts;
    for (const int offset : offsets)
        parts << QString::number(offset);
    return parts.join(QLatin1Char(' '));
}

QString ComLabelText(int offset)
{
    if (offset < 0 || offset >= ComFieldCount)
        return QString();
    return GetMessageText(FirstComLabelMessage + offset);
}

int ComDisplaySlot(const ContactValues& values)
{
    const auto slot = ValueToNumber(values[static_cast<std::size_t>(ContactField::ComDisplay)]);
    // The range is checked before the cast, and the last test turns away fractions: 2.5 gives slot
    // 0, not slot 2.
    if (!slot || *slot < 0 || *slot >= ComSlotCount || *slot != static_cast<int>(*slot))
        return 0;
    return static_cast<int>(*slot);
}

QString FormatContactInfo(const QString& value, int offset, const QString& separator)
{
    const QString label = ComLabelText(offset);
    const QString suffix = separator + label + QLatin1Char(']');
    // The suffix is measured first so that the cut falls on the value and never on the label. With
    // the default separator and the label "Work" the suffix takes 8 characters, which leaves 224
    // for the value.
    const QString shown = ListColumnText(value).left(MaxListTextLength - suffix.size());
    if (shown.isEmpty())
        return QString();
    return shown + suffix;
}

QString ContactInfoText(const ContactValues& values)
{
    // ParseComSort gives a full array even for a broken ComSort, and the slot is 0 to 9, so the
    // lookup stays in range. An empty ComSort with display slot 2 picks offset 5.
    const int offset = ParseComSort(
        values[ContactField::ComSort])[static_cast<std::size_t>(ComDisplaySlot(values))];
    return FormatContactInfo(FieldText(values, ContactField::ComStart + offset), offset);
}

QString JoinEmailList(const QStringList& addresses, int& count)
{
    count = 0;
    QString list;
    for (const QString& address : addresses) {
        // The two ones stand for the leading count character and the ";" before this address, so a
        // first address fits with up to 230 characters. An address that is too long is skipped
        // rather than ending the loop, since a shorter one after it may still fit.
        if (address.isEmpty() || 1 + list.size() + 1 + address.size() > MaxListTextLength)
            continue;
        list += QLatin1Char(';') + address;
        ++count;
    }
    if (count == 0)
        return QChar(0) + BytesToText(RandomSaltString());
    return QChar(count) + list;
}

QString MakeEmailList(const ContactValues& values, int& count, EmailAddressRule rule)
{
    QStringList addresses;
    for (int i = 0; i < EmailFieldCount; ++i) {
        const QString text = FieldText(values, ContactField::EmailStart + i);
        // Without a rule no field is taken, and the result is the form for zero addresses. A field
        // in which the rule finds nothing adds an empty text, which JoinEmailList skips.
        if (!text.isEmpty() && rule)
            addresses << rule(text);
    }
    return JoinEmailList(addresses, count);
}

std::vector<FileAsChoice> FileAsChoices(const QString& first, const QString& last,
                                        const QString& company, const QString& homeCity)
{
    std::vector<FileAsChoice> forms;
    if (first.isEmpty() && last.isEmpty() && company.isEmpty())
        return forms;
    // Empty together with the first name, so the forms below carry no stray blank. Last name "Lee"
    // and company "Acme" give "Acme, Lee" and "Lee, Acme"; with first name "Ann" they become
    // "Acme, Ann Lee" and "Lee Ann, Acme".
    const QString blank = first.isEmpty() ? QString() : QStringLiteral(" ");
    const QString comma = QStringLiteral(", ");
    if (!first.isEmpty() || !last.isEmpty()) {
        if (!first.isEmpty() && !last.isEmpty())
            forms.push_back({10, last + comma + first});
        else
            forms.push_back({10, last.isEmpty() ? first : last});
    }
    if (!first.isEmpty() && !last.isEmpty())
        forms.push_back({11, first + QLatin1Char(' ') + last});
    if (!company.isEmpty())
        forms.push_back({12, company});
    if (!company.isEmpty() && !last.isEmpty()) {
        forms.push_back({13, company + comma + first + blank + last});
        forms.push_back({14, last + blank + first + comma + company});
    }
    if (!homeCity.isEmpty() && !last.isEmpty())
        forms.push_back({15, last + blank + first + comma + homeCity});
    return forms;
}

int AdjustFileAsForm(int preferred, const QString& last, const QString& company)
{
    if (company.isEmpty())
        return 10;
    // Form 12 is the company alone, which FileAsChoices offers whenever there is a company, while
    // forms 11 and 13 to 15 all need a last name.
    if (last.isEmpty())
        return 12;
    return preferred;
}

QString ImportedFileAs(const ContactValues& values, int fallbackNumber)
{
    const QString last = FieldText(values, ContactField::LastName);
    const QString first = FieldText(values, ContactField::FirstName);
    const QString company = FieldText(values, ContactField::CompanyName);
    if (!last.isEmpty())
        return first.isEmpty() ? last : last + QStringLiteral(", ") + first;
    // The company goes before a lone first name: "Ann" at "Acme" without a last name is filed as
    // "Acme".
    if (!company.isEmpty())
        return company;
    if (!first.isEmpty())
        return first;
    return QStringLiteral("Z ") + QString::number(fallbackNumber);
}

std::vector<int> CategoryIdList(const QString& ids)
{
    std::vector<int> list;
    // Repeated blanks and words that are no whole number are passed over, so "3 x  7" gives 3 and
    // 7. Neither range nor duplicates are checked here.
    for (const QStringView part : QStringView(ids).split(u' ', Qt::SkipEmptyParts)) {
        if (const auto id = WholeNumber(part))
            list.push_back(*id);
    }
    return list;
}

QString NormalizeCategoryIds(const QString& ids)
{
    QString text;
    std::vector<int> kept;
    bool unfiled = false;
    // Ids are written back from their numbers, which also removes leading zeros: "007 0 7 12000 5"
    // becomes "7 5". The 0 is only remembered, and counts when no real id was kept.
    for (const int id : CategoryIdList(ids)) {
        if (id == CategoryUnfiledId)
            unfiled = true;
        if (id < FirstCategoryId || id > LastCategoryId ||
            std::find(kept.begin(), kept.end(), id) != kept.end())
            continue;
        const QString digits = QString::number(id);
        const qsizetype length = text.isEmpty() ? digits.size() : text.size() + 1 + digits.size();
        // Ends the list at the first id that does not fit, so what is kept is an unbroken start of
        // the valid ids. Of four-digit ids 51 fit, taking 254 characters; one more would need 259.
        if (length > kCategoryColumnLength)
            break;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += digits;
        kept.push_back(id);
    }
    if (text.isEmpty() && unfiled)
        return QStringLiteral("0");
    return text;
}

int FirstCategoryOf(const QString& ids)
{
    // Normalizing first passes over ids outside the range, so "12000 7" gives 7, while "0" and a
    // text without ids both give 0.
    const std::vector<int> list = CategoryIdList(NormalizeCategoryIds(ids));
    return list.empty() ? 0 : list.front();
}

} // namespace kv
