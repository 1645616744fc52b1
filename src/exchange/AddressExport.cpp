#include "exchange/AddressExport.h"

#include "contacts/records/ContactRecord.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QFileDevice>
#include <QLocale>
#include <QSaveFile>
#include <exception>

namespace kv {
namespace {

constexpr int kSaveAsMessage = 384;
constexpr int kFirstExportedField = ContactField::Private; // the owner is not exported

// A value's text with the characters that would break the line or column structure blanked.
QString OneLine(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

QString TimeText(const QTime& time)
{
    // The locale's long time form without a time zone: contact dates carry none.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    QString text = QLocale().toString(time, format.trimmed());
    // Locales that set the day period apart with a narrow or fixed blank: the code page has
    // neither.
    text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return QString();
        QString text = ContactDateText(date.date());
        if (date.time() != QTime(0, 0))
            text += QLatin1Char(' ') + TimeText(date.time());
        return text;
    }
    default:
        return OneLine(value.toString());
    }
}

QByteArray ToBytes(const QString& text)
{
    const ByteString bytes = TextToBytes(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

const QByteArray kLineEnd("\r\n");

} // namespace

QByteArray AddressExportHeader()
{
    QString line;
    for (int field = kFirstExportedField; field < ContactField::Count; ++field)
        line += ContactFieldName(field) + QLatin1Char('\t');
    return ToBytes(line) + kLineEnd;
}

QByteArray AddressExportLine(const ContactValues& values)
{
    QString line;
    for (int field = kFirstExportedField; field < ContactField::Count; ++field)
        line += ValueText(values[static_cast<std::size_t>(field)]) + QLatin1Char('\t');
    return ToBytes(line) + kLineEnd;
}

QByteArray AddressExportText(Database& db, bool showPrivate)
{
    QByteArray text = AddressExportHeader();
    Recordset rs = db.OpenRecordset(
        QStringLiteral(
            "SELECT fPK, fEtx, fG1, fT5, fT1 FROM tt WHERE fSec=? ORDER BY fPK WITH OWNERACCESS "
            "OPTION;"),
        dbOpenSnapshot, {DbValue(ContactSectionCode)});
    for (; !rs.Eof(); rs.MoveNext()) {
        Contact contact;
        if (!ReadContact(rs, contact)) {
            text += kLineEnd;
            continue;
        }
        const QVariant& flag = contact.Values[ContactField::Private];
        const bool isPrivate = flag.typeId() == QMetaType::Bool && flag.toBool();
        if (!isPrivate || showPrivate)
            text += AddressExportLine(contact.Values);
        for (QVariant& value : contact.Values)
            value = QVariant();
    }
    return text;
}

AddressExportOutcome WriteAddressExport(const QString& path, ImportUi& ui)
{
    ui.SetBusy(true);
    bool written = false;
    QString failure;
    try {
        QByteArray text = AddressExportText(Session().CurrentDatabase, Session().ShowPrivate);
        QSaveFile file(path);
        written = file.open(QIODevice::WriteOnly) &&
                  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                  file.write(text) == text.size() && file.commit();
        if (!written)
            failure = file.errorString();
        text.fill('\0');
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    ui.SetBusy(false);
    if (written)
        return AddressExportOutcome::Written;
    ui.ShowMessage(QStringLiteral("The file could not be written:\n") + path +
                   QStringLiteral("\n") + failure);
    return AddressExportOutcome::Failed;
}

AddressExportOutcome ExportAddressTabDelimited(ImportUi& ui)
{
    FileDialogRequest request;
    request.Save = true;
    request.Title = GetMessageText(kSaveAsMessage);
    request.Filter = QStringLiteral("Tab-delimited Address file (kvnAddress_Tab.txt)|"
                                    "kvnAddress_Tab.txt");
    request.FilterIndex = 1;
    request.FileName = QString::fromLatin1(AddressExportFileName);
    request.ConfirmOverwrite = true;
    const std::optional<QString> path = Shell().ShowFileDialog(request);
    if (!path || path->isEmpty())
        return AddressExportOutcome::Cancelled;
    return WriteAddressExport(*path, ui);
}

} // namespace kv
