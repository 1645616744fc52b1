#pragma once
// Database files as earlier versions of the program wrote them, built from the layouts those
// versions used: the table without the columns later versions added, the user payload without
// its record id and the PIN options unbound in fT2 (before 2.4), the information record of a
// chosen version, unbound before 2.4. Rows of the older kinds are added with AddOldRow and
// Unbound values. The key material of the file stays loaded in the session, so that a test can
// write the old rows before it opens the file as the program would.
#include "KeyedDatabaseFixture.h"
#include "platform/DateTime.h"
#include "storage/PayloadCodec.h"
#include "storage/SealedString.h"
#include "storage/UserFieldNames.h"

#include <QStringList>
#include <map>

namespace kvtest {

struct OldLayout {
    QString kvnVersion = QStringLiteral("002.003.0004");
    int major = 2, minor = 3, revision = 4;
    bool infoHasVersion = true;
    // Before 2.4: the user payload without the record id, the PIN options unbound in fT2 and
    // the information record unbound.
    bool unbound = true;
    QStringList omittedColumns = {QStringLiteral("fR1"), QStringLiteral("fT4"),
                                  QStringLiteral("fD1"), QStringLiteral("fD2"),
                                  QStringLiteral("fT5")};
};

// A value in the unbound form of the earlier layout.
inline kv::ByteString Unbound(std::string_view plain)
{
    return kv::FieldCodec(0, kv::FieldMode::EncryptUnbound, plain);
}

// Adds a row with the given columns through a connection of its own; returns its fPK.
inline std::int32_t AddOldRow(const QString& path, const std::map<QString, kv::DbValue>& values)
{
    kv::Database db = kv::DBEngine::OpenDatabase(path);
    kv::Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    rs.AddNew();
    const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
    for (const auto& [column, value] : values)
        rs.SetValue(column, value);
    rs.Update();
    return id;
}

// Builds the file at path in the older layout, keyed with the passphrase (a keyed file of the
// current layout is made at scratch first and its key records are taken over). Returns the
// user row's record id; the session holds the key material and CurrentUser.Id afterwards.
inline std::int32_t BuildOldFile(const QString& path, const QString& scratch,
                                 const QString& passphrase, const OldLayout& layout)
{
    using namespace kv;
    EXPECT_EQ(CreateKeyedDatabase(scratch, passphrase), 0);
    StorageSession& s = Session();

    Database db = DBEngine::CreateDatabase(path);
    db.CreateProperty(QStringLiteral("KvnVersion"), dbText, DbValue::FromText(layout.kvnVersion));
    TableDef table = db.CreateTableDef(QStringLiteral("tt"));
    for (const TableFieldEntry& entry : GetTableFieldList()) {
        if (layout.omittedColumns.contains(entry.name))
            continue;
        FieldDef field = table.CreateField(entry.name, entry.type);
        field.Attributes = entry.attributes.value_or(0);
        field.DefaultValue = entry.defaultValue.value_or(QString());
        field.AllowZeroLength = entry.type == dbText;
        table.AppendField(field);
    }
    IndexDef primary = table.CreateIndex(QStringLiteral("PrimaryKey"));
    primary.Primary = primary.Unique = true;
    primary.Fields = {QStringLiteral("fPK")};
    table.AppendIndex(primary);
    for (const char* column : {"fSec", "fSub", "fR1", "fR2", "fR3", "fR4", "fR5"}) {
        if (layout.omittedColumns.contains(QLatin1String(column)))
            continue;
        IndexDef index = table.CreateIndex(QLatin1String(column));
        index.Fields = {QLatin1String(column)};
        table.AppendIndex(index);
    }
    db.AppendTableDef(table);

    Database source = DBEngine::OpenDatabase(scratch);
    Recordset from = source.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot);
    Recordset to = db.OpenRecordset(QStringLiteral("tt"));
    std::int32_t userId = 0;
    for (; !from.Eof(); from.MoveNext()) {
        const auto sec = from.Value("fSec").AsInteger();
        const auto sub = from.Value("fSub").AsInteger();
        if (sec == 1 && sub == 3)
            continue;
        to.AddNew();
        const auto id = static_cast<std::int32_t>(to.Value("fPK").AsInteger());
        for (const char* column :
             {"fSec", "fSub", "fEtx", "fT1", "fT2", "fT3", "fR2", "fR3", "fR4", "AE"})
            to.SetValue(QLatin1String(column), from.Value(QLatin1String(column)));
        if (sec == 2) {
            userId = id;
            const std::string_view hash = s.PassphraseHash256.View();
            ByteString payload = DecryptStringAes(from.Value("fEtx").AsBytes(), hash);
            payload.erase(0, 4);
            if (layout.unbound) {
                const ByteString options = TextToBytes(FindField(payload, 7).Value.toString());
                payload = ReplaceField(payload, QVariant(), 7).value();
                to.SetValue("fEtx", EncryptStringAes(payload, hash));
                to.SetValue("fT2", Unbound(options));
            } else {
                to.SetValue("fEtx", EncryptStringAes(RecordIdBytes(id) + payload, hash));
            }
        }
        to.Update();
    }
    from.Close();
    source.Close();

    ByteString info = PackField(MakeDateTime(QDate(2004, 5, 6)), TypeTag::Date, 4).value();
    if (layout.infoHasVersion) {
        info += PackField(layout.major, TypeTag::Integer, 17).value();
        info += PackField(layout.minor, TypeTag::Integer, 18).value();
        info += PackField(layout.revision, TypeTag::Integer, 19).value();
    }
    to.AddNew();
    const auto infoId = static_cast<std::int32_t>(to.Value("fPK").AsInteger());
    to.SetValue("fSec", 1);
    to.SetValue("fSub", 3);
    to.SetValue("fEtx", layout.unbound
                            ? Unbound(info)
                            : FieldCodec(infoId, FieldMode::EncryptBound, std::string_view(info)));
    to.Update();
    to.Close();
    db.Close();
    s.CurrentUser.Id = userId;
    s.DbPath = path;
    return userId;
}

} // namespace kvtest
