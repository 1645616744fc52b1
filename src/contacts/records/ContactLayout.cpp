#include "contacts/records/ContactLayout.h"

#include "storage/Encodings.h"
#include "storage/FieldLayout.h"
#include "storage/ValueConvert.h"

#include <QLocale>

namespace kv {
namespace {

const ContactLayout& Layout()
{
    static const ContactLayout layout = [] {
        ContactLayout l;
        DefineContactFields(l);
        return l;
    }();
    return layout;
}

} // namespace

bool DefineContactFields(ContactLayout& layout)
{
    return ParseFieldLayout(QLatin1String(ContactLayoutText), layout.FieldNames, layout.Types,
                            layout.Values);
}

const QString& ContactFieldName(int field)
{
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
    const auto back = MinutesToDate(minutes.value());
    return back && back.value().date() == date.date();
}

QString ContactDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString ContactDateText(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QLocale().toString(date, ContactDateFormat());
}

} // namespace kv
