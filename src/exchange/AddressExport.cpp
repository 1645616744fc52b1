#include "exchange/AddressExport.h"

#include "contacts/records/ContactRecord.h"
#include "contacts/records/ContactStore.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "records/PoolSort.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QFileDevice>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <exception>
#include <vector>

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

// The line of one contact, its texts stored as texts taken from bytes when given: those bytes
// are already the code page's, so they are copied with the line breakers blanked rather than
// widened to characters and narrowed back.
QByteArray ExportLine(const ContactValues& values, const ContactTextBytes* bytes)
{
    QByteArray line;
    line.reserve(256);
    const auto append = [&line](const QString& text) {
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            const bool breaks = unit == u'\t' || unit == u'\r' || unit == u'\n';
            line.append(static_cast<char>(CharToByte(breaks ? u' ' : unit)));
        }
    };
    for (int field = kFirstExportedField; field < ContactField::Count; ++field) {
        const auto index = static_cast<std::size_t>(field);
        if (bytes && (*bytes)[index]) {
            const qsizetype at = line.size();
            line.append((*bytes)[index]->data(), static_cast<qsizetype>((*bytes)[index]->size()));
            for (char* c = line.data() + at; c != line.data() + line.size(); ++c)
                if (*c == '\t' || *c == '\r' || *c == '\n')
                    *c = ' ';
        } else {
            const QVariant& value = values[index];
            if (value.typeId() == QMetaType::QString)
                append(*static_cast<const QString*>(value.constData()));
            else
                append(ValueText(value));
        }
        line.append('\t');
    }
    line.append(kLineEnd);
    return line;
}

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
    return ExportLine(values, nullptr);
}

QByteArray AddressExportText(Database& db, bool showPrivate)
{
    // Every contact's line is made on the record cache's decrypt workers, straight from its
    // decrypted payload, and only the finished lines come back to be put in order: the cache
    // keeps no more of a contact than its list row.
    struct Line {
        std::int32_t Key;
        QByteArray Text; // empty: the contact is left out
    };
    std::vector<Line> lines;
    ContactCache().ReadThrough<QByteArray>(
        db, AllContactsScope(),
        [showPrivate](std::int32_t, const ClearValues&, std::string_view payload,
                      const RowTexts&) -> std::optional<QByteArray> {
            // Only the slots of values the payload holds as other than texts are filled, and
            // emptied again before the next contact: most contacts are texts alone, and an
            // array of every field made, moved and wiped per contact cost more than its line.
            thread_local ContactValues values;
            ContactTextBytes bytes;
            ContactFieldSet filled;
            const auto empty = [](QVariant& slot) {
                if (slot.typeId() == QMetaType::QString)
                    ZeroInPlace(*static_cast<QString*>(slot.data()));
                slot = QVariant();
            };
            const bool readable = VisitContactFields(
                payload, ContactFieldSet().set(),
                [&](std::size_t number, QVariant& value) {
                    empty(values[number]);
                    values[number] = std::move(value);
                    bytes[number].reset();
                    filled.set(number);
                },
                [&](std::size_t number, std::string_view stored) {
                    empty(values[number]);
                    bytes[number] = stored;
                });
            std::optional<QByteArray> line;
            if (readable) {
                const QVariant& flag = values[ContactField::Private];
                const bool isPrivate = flag.typeId() == QMetaType::Bool && flag.toBool();
                line.emplace();
                if (!isPrivate || showPrivate)
                    *line = ExportLine(values, &bytes);
            }
            for (std::size_t number = 0; number < filled.size(); ++number)
                if (filled[number])
                    empty(values[number]);
            return line;
        },
        [](QByteArray& line) { line.fill('\0'); },
        [&](std::int32_t key, std::optional<QByteArray>& line) {
            // A row that does not decrypt or decode keeps its place as an empty line.
            lines.push_back({key, line ? std::move(*line) : kLineEnd});
        },
        false);
    SortOnDecryptPool(lines, [](const Line& a, const Line& b) { return a.Key < b.Key; });
    QByteArray text = AddressExportHeader();
    qsizetype size = text.size();
    for (const Line& line : lines)
        size += line.Text.size();
    text.reserve(size);
    for (Line& line : lines) {
        text += line.Text;
        line.Text.fill('\0');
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
