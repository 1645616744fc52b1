/*
 * Checks the row of tt with fSec=1 and fSub=3, where the day of the last opening and the program
 * version are kept as an encrypted payload in fEtx. The tests create a file, read or replace that
 * row directly through the two helpers, then call LoadDatabaseInfo or SaveDatabaseInfo and look at
 * both Session().DatabaseInfo and the file. The payload is tied to the row's fPK, so a test needs
 * the key to decode it or to build one that can be read.
 */
#include "KeyedDatabaseFixture.h"
#include "platform/DateTime.h"
#include "storage/PayloadCodec.h"
#include "storage/ProgramVersion.h"

using namespace kv;
using namespace kvtest;

namespace {

using DatabaseInfo = KeyedDatabaseTest;

struct InfoRow {
    std::int64_t pk = 0;
    ByteString etx, t1;
    std::int64_t ae = 0;
};

// When there is no such row the result is all zeros; a pk of 0 therefore means "not found".
InfoRow ReadInfoRow(const QString& path)
{
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=1 And fSub=3"),
                                    dbOpenSnapshot);
    if (rs.Eof())
        return {};
    return {rs.Value("fPK").AsInteger(), rs.Value("fEtx").AsBytes(), rs.Value("fT1").AsBytes(),
            rs.Value("AE").AsInteger()};
}

// Replaces fEtx alone and leaves fPK and AE as they were, so a payload encoded for the row's key
// still fits.
void SetInfoPayload(const QString& path, const ByteString& etx)
{
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=? WHERE fSec=1 And fSub=3"), {etx});
}

} // namespace

TEST_F(DatabaseInfo, NewFileStoresTheDayWithoutTimeAndThisVersion)
{
    const QString path = NewFile();
    const InfoRow row = ReadInfoRow(path);
    ASSERT_NE(row.pk, 0);
    EXPECT_EQ(row.ae, 1);
    const ByteString payload =
        FieldCodec(static_cast<std::int32_t>(row.pk), FieldMode::DecryptBound, row.etx);
    // Field 4 holds the day as an OLE date without a fraction, which is midnight; fields 17, 18
    // and 19 hold major, minor and revision.
    EXPECT_EQ(FindField(payload, 4).Value.toString().toDouble(), ToOleDate(MakeDateTime(Today())));
    EXPECT_EQ(FindField(payload, 17).Value.toString(), QStringLiteral("2"));
    EXPECT_EQ(FindField(payload, 18).Value.toString(), QStringLiteral("5"));
    EXPECT_EQ(FindField(payload, 19).Value.toString(), QStringLiteral("17"));

    // Emptied first, so that the values checked below must come from the load and not from
    // creating the file.
    Session().DatabaseInfo = DatabaseInfoValues();
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.LastOpened, MakeDateTime(Today()));
    EXPECT_EQ(Session().DatabaseInfo.VersionMajor, kProgramVersionMajor);
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, kProgramVersionMinor);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, kProgramVersionRevision);
}

TEST_F(DatabaseInfo, EveryWriteDrawsNewFiller)
{
    const QString path = NewFile();
    const InfoRow first = ReadInfoRow(path);
    ASSERT_EQ(SaveDatabaseInfo(), 0);
    const InfoRow second = ReadInfoRow(path);
    // The same key shows that the row was updated in place, not deleted and added again.
    EXPECT_EQ(second.pk, first.pk);
    EXPECT_EQ(second.ae, 3);
    EXPECT_NE(second.etx, first.etx);
    EXPECT_NE(second.t1, first.t1);
}

TEST_F(DatabaseInfo, MissingRowIsMadeWithThisVersion)
{
    const QString path = NewFile();
    ExecuteOn(path, QStringLiteral("DELETE * FROM tt WHERE fSec=1 And fSub=3"));
    Session().DatabaseInfo = DatabaseInfoValues();
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionMajor, kProgramVersionMajor);
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, kProgramVersionMinor);
    EXPECT_EQ(ReadInfoRow(path).ae, 1);
}

TEST_F(DatabaseInfo, RowWithoutVersionFieldsReadsAsTwoOneZero)
{
    const QString path = NewFile();
    const InfoRow row = ReadInfoRow(path);
    // Only the date is packed. The payload decodes well but lacks fields 17 to 19, and that case
    // must give 2.1.0, not the version of this program.
    const ByteString payload =
        PackField(MakeDateTime(QDate(2003, 4, 5)), TypeTag::Date, 4).valueOr({});
    SetInfoPayload(path,
                   FieldCodec(static_cast<std::int32_t>(row.pk), FieldMode::EncryptBound, payload));
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.LastOpened, MakeDateTime(QDate(2003, 4, 5)));
    EXPECT_EQ(Session().DatabaseInfo.VersionMajor, 2);
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, 1);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, 0);
}

TEST_F(DatabaseInfo, OlderUnboundRowIsRewrittenOnceInTheBoundForm)
{
    const QString path = NewFile();
    const InfoRow row = ReadInfoRow(path);
    ByteString payload = PackField(MakeDateTime(QDate(2004, 1, 2)), TypeTag::Date, 4).valueOr({});
    payload += PackField(2, TypeTag::Integer, 17).valueOr({});
    payload += PackField(4, TypeTag::Integer, 18).valueOr({});
    // The older form knows no row key, hence the 0.
    SetInfoPayload(path, FieldCodec(0, FieldMode::EncryptUnbound, payload));

    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, 4);
    const InfoRow rewritten = ReadInfoRow(path);
    // Changing the form of the payload must not count as a change of the row, so AE stays, unlike
    // after SaveDatabaseInfo.
    EXPECT_EQ(rewritten.ae, row.ae);
    EXPECT_EQ(FieldCodec(static_cast<std::int32_t>(row.pk), FieldMode::DecryptBound, rewritten.etx),
              payload);
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(ReadInfoRow(path).etx, rewritten.etx) << "read directly the second time";
}

TEST_F(DatabaseInfo, UnreadableRowIsLeftAloneAndCountsAsThisVersion)
{
    const QString path = NewFile();
    SetInfoPayload(path, ByteString(26, '\x5A'));
    // Taken after the bad payload was stored, so equal bytes mean that the load wrote nothing at
    // all.
    const QByteArray before = FileBytes(path);
    Session().DatabaseInfo = DatabaseInfoValues();

    EXPECT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Session().DatabaseInfo.VersionMajor, kProgramVersionMajor);
    EXPECT_EQ(Session().DatabaseInfo.VersionMinor, kProgramVersionMinor);
}

TEST_F(DatabaseInfo, NothingIsWrittenWithoutKeyMaterial)
{
    const QString path = NewFile();
    // Wiped only after the file exists, so the save fails for want of the key alone.
    WipeMasterKeyMaterial();
    const QByteArray before = FileBytes(path);
    EXPECT_EQ(SaveDatabaseInfo(), -34);
    EXPECT_EQ(FileBytes(path), before);
}
