/*
 * Loads and stores the current user's contact field labels as one encrypted text, and supplies the
 * id prefix and owner check for per-user payloads. Loading splits the text into the session's
 * labels, or saves a default when the text does not fit. Saving puts the record id in front and
 * encrypts the whole for its row. Both work on the session's current user, and saving also needs
 * the master key loaded.
 */
#include "storage/UserFieldNames.h"

#include "storage/Encodings.h"
#include "storage/FieldCodec.h"
#include "storage/Session.h"

#include <QList>

namespace kv {
namespace {

// Counts the id prefix too: nine empty names come to 4 + 1 + 8 = 13 bytes and pass.
constexpr std::size_t kMinimumNamesText = 12;

const QString kNamesRow = QStringLiteral("fSec=9 And fSub=11 And fR1=?");

} // namespace

ByteString RecordIdBytes(std::int32_t id)
{
    ByteString bytes(4, '\0');
    // Unsigned, so that a negative id shifts without sign bits; 258 gives the bytes 2, 1, 0, 0.
    const auto value = static_cast<std::uint32_t>(id);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

bool IsOwnPayload(std::string_view text, std::optional<std::uint8_t> kind)
{
    // The byte at index 4 is read only when a kind is asked for, so only then must it exist.
    if (text.size() < (kind ? 5u : 4u))
        return false;
    const auto id = StringToLong(text.substr(0, 4));
    if (!id || id.value() != Session().CurrentUser.Id)
        return false;
    return !kind || static_cast<unsigned char>(text[4]) == *kind;
}

ByteString DefaultUserFieldNames()
{
    ByteString text(1, UserFieldNamesKind);
    text.append(UserFieldLabelCount - 1, UserFieldNameSeparator);
    return text;
}

int LoadUserFieldNames()
{
    StorageSession& s = Session();
    ByteString plain;
    try {
        Recordset rs = s.CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE fSec=9 And fSub=11 And fR1=? "
                           "WITH OWNERACCESS OPTION;"),
            dbOpenSnapshot, {s.CurrentUser.Id});
        if (!rs.Eof()) {
            const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
            plain = FieldCodec(id, FieldMode::DecryptBound,
                               std::string_view(rs.Value("fEtx").AsBytes()));
        }
    } catch (const DaoError& e) {
        // Leaves before the defaults are saved, so that a failed read does not overwrite the
        // stored names.
        return e.number();
    }

    if (plain.size() >= kMinimumNamesText && IsOwnPayload(plain, UserFieldNamesKind)) {
        const QString names = BytesToText(std::string_view(plain).substr(5));
        const QList<QStringView> parts = QStringView(names).split(QChar(UserFieldNameSeparator));
        // The split keeps empty parts, so eight separators give nine names even when all are
        // blank.
        if (parts.size() == UserFieldLabelCount) {
            for (int i = 0; i < UserFieldLabelCount; ++i)
                s.UserFieldLabels[i] = parts[i].toString();
            return 0;
        }
    }
    return SaveUserFieldNames(DefaultUserFieldNames());
}

int SaveUserFieldNames(std::string_view text)
{
    StorageSession& s = Session();
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;
    try {
        Database db = DBEngine::OpenDatabase(s.DbPath);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
        if (rs.FindFirst(kNamesRow, {s.CurrentUser.Id})) {
            rs.Edit();
            rs.SetValue("AE", rs.Value("AE").AsInteger() | 2);
        } else {
            rs.AddNew();
            rs.SetValue("AE", 1);
            rs.SetValue("fSec", 9);
            rs.SetValue("fSub", 11);
            rs.SetValue("fR1", s.CurrentUser.Id);
        }
        // A new row's key is already readable before Update, and the encryption is bound to it.
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        ByteString plain = RecordIdBytes(s.CurrentUser.Id);
        plain += text;
        rs.SetValue("fEtx", FieldCodec(id, FieldMode::EncryptBound, std::string_view(plain)));
        rs.Update();
        return 0;
    } catch (const DaoError& e) {
        return e.number();
    }
}

int SaveUserFieldLabels(std::array<QString, UserFieldLabelCount> labels)
{
    ByteString names(1, UserFieldNamesKind);
    for (int i = 0; i < UserFieldLabelCount; ++i) {
        QString& label = labels[static_cast<std::size_t>(i)];
        label.remove(QChar(UserFieldNameSeparator));
        if (i > 0)
            names += UserFieldNameSeparator;
        names += TextToBytes(label);
    }
    const int code = SaveUserFieldNames(names);
    // When the save fails the session keeps its old labels, in step with the file.
    if (code == 0)
        Session().UserFieldLabels = std::move(labels);
    return code;
}

} // namespace kv
