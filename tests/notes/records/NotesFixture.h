#pragma once
// A keyed database file opened as the sections see it (CurrentDatabase, the logged-in user,
// private records shown), with helpers that read rows back column by column.
#include "notes/records/NoteRows.h"
#include "platform/DateTime.h"
#include "storage/FieldCodec.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "support/StoredRows.h"

#include <QLocale>
#include <sqlite3.h>
#include <string>

namespace kvtest {

// Texts with characters of every part of Windows-1252: the 0x80-0x9F block, Latin-1 letters,
// symbols, a CR LF line break and a tab.
inline QString Text1252()
{
    return QStringLiteral("Caf\u00E9 \u20AC 12,50 \u2013 \u0160\u017D\u0161\u017E\u0178 "
                          "\u00BF\u00A1 \u00C0\u00FF\u00C6\u00D8 \u2026\u2020\u2030 "
                          "\u201Cquoted\u201D\r\nline two\tend");
}

// A text of exactly that many characters, built from Text1252.
inline QString Text1252OfLength(int length)
{
    QString text;
    while (text.size() < length)
        text += Text1252();
    text.truncate(length);
    return text;
}

class NotesTest : public KeyedDatabaseTest {
protected:
    NotesTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        path = NewFile();
        OpenCurrentDatabase();
        kv::Session().ShowPrivate = true;
        me = kv::Session().CurrentUser.Number;
        myId = kv::Session().CurrentUser.Id;
    }
    ~NotesTest() override { QLocale::setDefault(QLocale::c()); }

    kv::Database& Db() { return kv::Session().CurrentDatabase; }

    kv::DbValue Column(std::int32_t key, const char* column)
    {
        return StoredColumn(Db(), key, column);
    }

    kv::ByteString Payload(std::int32_t key) { return StoredPayload(Db(), key); }

    // The field numbers a row's payload holds, in order.
    std::vector<int> PayloadFields(std::int32_t key)
    {
        std::vector<int> numbers;
        const kv::ByteString payload = Payload(key);
        for (int n = 0; n < 20; ++n) {
            if (kv::FindField(payload, static_cast<std::uint8_t>(n)).Position != 0)
                numbers.push_back(n);
        }
        return numbers;
    }

    // The decrypted list text of a row: owner byte, private byte, text.
    kv::ByteString ListText(std::int32_t key)
    {
        return kv::FieldCodec(key, kv::FieldMode::DecryptBound, Column(key, "fT1").AsBytes());
    }

    std::int64_t Count(const QString& where, const kv::DbParams& params = {})
    {
        return CountStoredRows(Db(), where, params);
    }

    // A row of another section, written directly; its key.
    std::int32_t OtherSectionRow(int section)
    {
        kv::Recordset rs = Db().OpenRecordset(QStringLiteral("tt"), kv::dbOpenDynaset);
        rs.AddNew();
        rs.SetValue(QStringLiteral("fSec"), kv::DbValue(section));
        rs.SetValue(QStringLiteral("fT2"), kv::DbValue(kv::ByteString("untouched")));
        const auto written = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
        rs.Update();
        return written;
    }

    // Runs SQL on a connection of its own (triggers that inject failures).
    void RawSql(const std::string& sql)
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close_v2(raw);
    }

    QDateTime now = kv::MakeDateTime(QDate(2024, 5, 15), QTime(14, 30, 45));
    QString path;
    std::uint8_t me = 0;
    std::int32_t myId = 0;
};

} // namespace kvtest
