#pragma once
// A database file with table tt and loaded key material, and helpers that store transactions
// through the real save path.
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/MonthList.h"
#include "budget/records/TransactionRows.h"
#include "platform/DateTime.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"
#include "support/StoredRows.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kvtest {

inline kv::Currency Amount(const char* text)
{
    return *kv::ParseAmount(QString::fromLatin1(text));
}

class BudgetFixture : public testing::Test {
protected:
    void SetUp() override
    {
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        path_ = dir_.file(QStringLiteral("budget.kvn"));
        ASSERT_EQ(kv::CreateDatabaseFile(path_), 0);
        db_ = kv::DBEngine::OpenDatabase(path_);
        kv::Session().DbPath = path_;
        material_ = kv::RandomByteString(270);
        kv::LoadMasterKeyMaterial(material_);
        kv::WipeBudgetCache();
        kv::BudgetCache().SetDecryptThreads(0);
    }

    void TearDown() override
    {
        kv::WipeBudgetCache();
        db_.Close();
        kv::Session().DbPath.clear();
        kv::WipeMasterKeyMaterial();
        QLocale::setDefault(previousLocale_);
    }

    // Stores a new transaction through SaveTransaction and returns its key.
    std::int32_t Add(std::uint8_t budget, const QDate& date, const char* amount, int dcwb,
                     int category = 0, int payMode = 0, std::uint8_t owner = 1,
                     const QString& description = QString())
    {
        kv::BudgetTransaction t = kv::InitTransaction(owner, category, date);
        t.Amount = Amount(amount);
        t.DCWB = static_cast<std::int16_t>(dcwb);
        t.Private = kv::IsPrivateKind(dcwb);
        t.PayMode = static_cast<std::int16_t>(payMode);
        t.Description = description;
        EXPECT_EQ(kv::SaveTransaction(db_, t, budget), 0);
        return t.Key;
    }

    // One column of the row with that key.
    kv::DbValue Column(std::int32_t key, const char* column)
    {
        return StoredColumn(db_, key, column);
    }

    // The decrypted payload of a row.
    kv::ByteString Payload(std::int32_t key) { return StoredPayload(db_, key); }

    std::int64_t Count(const QString& where, const kv::DbParams& params = {})
    {
        return CountStoredRows(db_, where, params);
    }

    // Runs SQL on a connection of its own (triggers that inject failures).
    void RawSql(const char* sql)
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close_v2(raw);
    }

    // A statement that fails for the row with that key.
    void FailOn(const char* action, std::int32_t key)
    {
        const std::string sql = "CREATE TRIGGER injected_" + std::string(action) + " BEFORE " +
                                action + " ON tt WHEN old.fPK = " + std::to_string(key) +
                                " BEGIN SELECT RAISE(ABORT, 'injected failure'); END";
        RawSql(sql.c_str());
    }

    // December 2007 of budget 1, private rows shown: the month the tests' rows fall in.
    kv::MonthQuery December() const
    {
        kv::MonthQuery q;
        q.Budget = 1;
        q.ShownMonthDate = QDate(2007, 12, 1);
        q.ShowPrivate = true;
        return q;
    }

    TempFolder dir_;
    QString path_;
    kv::Database db_;
    kv::ByteString material_; // the loaded key material, for tests that lock and unlock
    QLocale previousLocale_;
};

} // namespace kvtest
