#include "exchange/AddressExport.h"

#include "contacts/records/ContactRecord.h"
#include "contacts/records/ContactStore.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "platform/LargeBuffer.h"
#include "records/PoolSort.h"
#include "records/TypedDates.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileDevice>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <string>
#include <string_view>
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
    QString text = QLocale().toString(time, LongTimeFormatWithoutZone(QLocale()));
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

// The line of one contact appended to line, its texts stored as texts taken from bytes when
// given: those bytes are already the code page's, so they are copied with the line breakers
// blanked rather than widened to characters and narrowed back. With filled given, only the
// values it names are looked at, the others being empty: a contact fills a few of its fields,
// and asking every empty value of the rest for its type and text cost more than the line.
void AppendExportLine(std::string& line, const ContactValues& values, const ContactTextBytes* bytes,
                      const ContactFieldSet* filled = nullptr)
{
    const auto append = [&line](const QString& text) {
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            const bool breaks = unit == u'\t' || unit == u'\r' || unit == u'\n';
            line.push_back(static_cast<char>(CharToByte(breaks ? u' ' : unit)));
        }
    };
    for (int field = kFirstExportedField; field < ContactField::Count; ++field) {
        const auto index = static_cast<std::size_t>(field);
        if (bytes && (*bytes)[index]) {
            const std::size_t at = line.size();
            line.append(*(*bytes)[index]);
            for (auto c = line.begin() + static_cast<std::ptrdiff_t>(at); c != line.end(); ++c)
                if (*c == '\t' || *c == '\r' || *c == '\n')
                    *c = ' ';
        } else if (!filled || (*filled)[index]) {
            const QVariant& value = values[index];
            if (value.typeId() == QMetaType::QString)
                append(*static_cast<const QString*>(value.constData()));
            else
                append(ValueText(value));
        }
        line.push_back('\t');
    }
    line.append(kLineEnd.constData(), static_cast<std::size_t>(kLineEnd.size()));
}

// The export's lines, each copied by the decrypt worker that made it to the end of a large block
// of that worker's, rather than each kept in an allocation of its own: at a million contacts
// those were a million allocations made on the workers and freed again on the thread that
// joins the lines, and their rounding up was a third more memory to fault in and wipe.
class ExportLineBlocks {
public:
    ExportLineBlocks() : serial_(NextSerial()) {}
    ~ExportLineBlocks()
    {
        for (const std::unique_ptr<Block>& block : blocks_)
            OPENSSL_cleanse(block->Data.get(), block->Used);
    }
    ExportLineBlocks(const ExportLineBlocks&) = delete;
    ExportLineBlocks& operator=(const ExportLineBlocks&) = delete;

    // Keeps a copy of the line until the blocks go; may be called on several threads at once.
    std::string_view Keep(std::string_view line)
    {
        thread_local Cursor cursor;
        if (line.size() > kBlockBytes / 4)
            return Copy(*Add(line.size()), line); // the current block is kept for the next
        if (cursor.Serial != serial_ || kBlockBytes - cursor.To->Used < line.size())
            cursor = {serial_, Add(kBlockBytes)};
        return Copy(*cursor.To, line);
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
    struct Block {
        std::unique_ptr<char[]> Data;
        std::size_t Used = 0; // written by one worker; read once the read has ended
    };
    // A thread's block, for the blocks of one export only: another export may be given the
    // same address.
    struct Cursor {
        std::uint64_t Serial = 0;
        Block* To = nullptr;
    };
    static std::uint64_t NextSerial()
    {
        static std::atomic<std::uint64_t> serial{0};
        return ++serial;
    }
    Block* Add(std::size_t size)
    {
        auto block = std::make_unique<Block>();
        // Left unwritten: pages of a block that no line reaches are never touched.
        block->Data = std::make_unique_for_overwrite<char[]>(size);
        std::lock_guard guard(lock_);
        blocks_.push_back(std::move(block));
        return blocks_.back().get();
    }
    static std::string_view Copy(Block& block, std::string_view line)
    {
        char* at = block.Data.get() + block.Used;
        std::memcpy(at, line.data(), line.size());
        block.Used += line.size();
        return {at, line.size()};
    }

    const std::uint64_t serial_;
    std::mutex lock_;
    std::vector<std::unique_ptr<Block>> blocks_;
};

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
    std::string line;
    AppendExportLine(line, values, nullptr);
    QByteArray bytes(line.data(), static_cast<qsizetype>(line.size()));
    WipeString(line);
    return bytes;
}

QByteArray AddressExportText(Database& db, bool showPrivate)
{
    // Every contact's line is made on the record cache's decrypt workers, straight from its
    // decrypted payload, and only the finished lines come back to be put in order: the cache
    // keeps no more of a contact than its list row.
    struct Line {
        std::int32_t Key;
        std::string_view Text; // empty: the contact is left out
    };
    std::vector<Line> lines;
    ExportLineBlocks blocks;
    const std::string_view unreadable(kLineEnd.constData(),
                                      static_cast<std::size_t>(kLineEnd.size()));
    ContactCache().ReadThrough<std::string_view>(
        db, AllContactsScope(),
        [showPrivate, &blocks](std::int32_t, const ClearValues&, std::string_view payload,
                               const RowTexts&) -> std::optional<std::string_view> {
            // Only the slots of values the payload holds as other than texts are filled, and
            // emptied again before the next contact: most contacts are texts alone, and an
            // array of every field made, moved and wiped per contact cost more than its line.
            thread_local ContactValues values;
            thread_local std::string line;
            ContactTextBytes bytes;
            ContactFieldSet filled;
            const auto empty = [](QVariant& slot) {
                if (slot.typeId() == QMetaType::QString)
                    ZeroInPlace(*static_cast<QString*>(slot.data()));
                slot = QVariant();
            };
            // The thread's slots and line buffer outlive the export: they are emptied however
            // the contact ends, a line that fails part-way included, since the next contact
            // empties only the slots it fills itself.
            const auto emptyAll = [&] {
                for (std::size_t number = 0; number < filled.size(); ++number)
                    if (filled[number])
                        empty(values[number]);
                OPENSSL_cleanse(line.data(), line.size());
                line.clear();
            };
            try {
                const bool readable = VisitContactFields(
                    payload, ContactFieldSet().set(),
                    [&](std::size_t number, QVariant& value) {
                        if (filled[number])
                            empty(values[number]);
                        values[number] = std::move(value);
                        bytes[number].reset();
                        filled.set(number);
                    },
                    [&](std::size_t number, std::string_view stored) {
                        // Only a slot filled for this contact holds anything.
                        if (filled[number]) {
                            empty(values[number]);
                            filled.reset(number);
                        }
                        bytes[number] = stored;
                    });
                std::optional<std::string_view> kept;
                if (readable) {
                    const QVariant& flag = values[ContactField::Private];
                    const bool isPrivate = flag.typeId() == QMetaType::Bool && flag.toBool();
                    kept.emplace();
                    if (!isPrivate || showPrivate) {
                        AppendExportLine(line, values, &bytes, &filled);
                        *kept = blocks.Keep(line);
                    }
                }
                emptyAll();
                return kept;
            } catch (...) {
                emptyAll();
                throw;
            }
        },
        nullptr,
        [&](std::int32_t key, std::optional<std::string_view>& line) {
            // A row that does not decrypt or decode keeps its place as an empty line.
            lines.push_back({key, line ? *line : unreadable});
        },
        false);
    // The batches come back about in the order they were read, and the engine walks the rows in
    // the order of their keys: a sort of every line on the pool, which the caller waited for at
    // the end, found little to do.
    SortShuffledRuns(lines, [](const Line& a, const Line& b) { return a.Key < b.Key; });
    QByteArray text = AddressExportHeader();
    qsizetype size = text.size();
    for (const Line& line : lines)
        size += static_cast<qsizetype>(line.Text.size());
    text.reserve(size);
    AdviseLargePages(text.data() + text.size(), static_cast<std::size_t>(size - text.size()));
    for (const Line& line : lines)
        text.append(line.Text.data(), static_cast<qsizetype>(line.Text.size()));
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
    if (written) {
        // The save dialog may have been left at a folder the user no longer has in mind.
        ui.ShowMessage(QStringLiteral("The address book was exported to:\n") +
                       QDir::toNativeSeparators(path));
        return AddressExportOutcome::Written;
    }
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
