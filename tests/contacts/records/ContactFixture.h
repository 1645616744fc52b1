#pragma once
// A database file with table tt and loaded key material, a logged-in user number, and helpers
// that read the columns of a row back.
#include "contacts/records/ContactRecord.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/OwnedText.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"
#include "support/StoredRows.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <ostream>

namespace kvtest {

// A simple stand-in for the shell's address rule: the trimmed text when it holds an "@".
inline QString AtSignRule(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.contains(QLatin1Char('@')) ? trimmed.toLower() : QString();
}

class ContactFixture : public testing::Test {
protected:
    void SetUp() override
    {
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        path_ = dir_.file(QStringLiteral("contacts.kvn"));
        ASSERT_EQ(kv::CreateDatabaseFile(path_), 0);
        db_ = kv::DBEngine::OpenDatabase(path_);
        kv::LoadMasterKeyMaterial(kv::RandomByteString(270));
        kv::Session().CurrentUser.Number = 1;
        kv::Session().ShowPrivate = true;
    }

    void TearDown() override
    {
        db_.Close();
        kv::WipeMasterKeyMaterial();
        kv::Session().CurrentUser = kv::CurrentUserValues();
        kv::Session().ShowPrivate = false;
        QLocale::setDefault(previousLocale_);
    }

    // A contact of user 1 with the given names, not private.
    static kv::Contact NewContact(const QString& fileAs = QStringLiteral("Smith, Ann"))
    {
        kv::Contact c;
        c.Values[kv::ContactField::Owner] = 1;
        c.Values[kv::ContactField::Private] = false;
        c.FileAs = fileAs;
        return c;
    }

    std::int32_t Save(kv::Contact& contact, kv::ContactSaveResult* result = nullptr)
    {
        EXPECT_EQ(kv::SaveContact(db_, contact, &AtSignRule, result), 0);
        return contact.Key;
    }

    kv::DbValue Column(std::int32_t key, const char* column)
    {
        return StoredColumn(db_, key, column);
    }

    // An owned list column in clear, private contacts included.
    QString Owned(std::int32_t key, const char* column)
    {
        return kv::DecodeOwnedText(key, Column(key, column), true);
    }

    kv::ByteString Payload(std::int32_t key) { return StoredPayload(db_, key); }

    std::int64_t Count(const QString& where, const kv::DbParams& params = {})
    {
        return CountStoredRows(db_, where, params);
    }

    // A bare row of another section.
    std::int32_t AddRow(int section, int sub = 0)
    {
        kv::Recordset rs = db_.OpenRecordset(QStringLiteral("tt"), kv::dbOpenDynaset);
        rs.AddNew();
        rs.SetValue(QStringLiteral("fSec"), kv::DbValue(section));
        rs.SetValue(QStringLiteral("fSub"), kv::DbValue(sub));
        const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
        rs.Update();
        return key;
    }

    TempFolder dir_;
    QString path_;
    kv::Database db_;
    QLocale previousLocale_;
};

} // namespace kvtest
