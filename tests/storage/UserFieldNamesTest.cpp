/*
 * Checks how the nine user field labels travel between the session and an encrypted row of the
 * current user. The payload is a kind byte and the names joined by separators, and saving puts the
 * user's id in front of it. Loading a well-formed row fills the session's labels; a missing or
 * malformed one is replaced by nine empty names while the labels stay as they were. Tests that
 * save or load call OpenFile first.
 */
#include "storage/UserFieldNames.h"

#include "KeyedDatabaseFixture.h"

using namespace kv;
using namespace kvtest;

namespace {

class UserFieldNames : public KeyedDatabaseTest {
protected:
    QString OpenFile()
    {
        const QString path = NewFile();
        OpenCurrentDatabase();
        return path;
    }
    // Opens the file by its path and decrypts the row with that row's own fPK, so the result is
    // the stored text with its id prefix. No matching row gives an empty string. The lookup uses
    // the session's current user id, which must still be the one that saved.
    ByteString StoredText(const QString& path)
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs =
            db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=9 And fSub=11 And fR1=?"),
                             dbOpenSnapshot, {Session().CurrentUser.Id});
        if (rs.Eof())
            return {};
        return FieldCodec(static_cast<std::int32_t>(rs.Value("fPK").AsInteger()),
                          FieldMode::DecryptBound, rs.Value("fEtx").AsBytes());
    }
    static ByteString Names(const std::vector<const char*>& names)
    {
        ByteString text(1, UserFieldNamesKind);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0)
                text += UserFieldNameSeparator;
            text += names[i];
        }
        return text;
    }
    // One non-empty label is enough to tell untouched labels from nine empty names.
    const std::array<QString, 9> kept = {QStringLiteral("kept")};
};

} // namespace

TEST_F(UserFieldNames, NamesRoundTrip)
{
    OpenFile();
    ASSERT_EQ(
        SaveUserFieldNames(Names({"Spouse", "", "M\xFCller", "d", "e", "f", "g", "h", "Last"})), 0);
    ASSERT_EQ(LoadUserFieldNames(), 0);
    const auto& labels = Session().UserFieldLabels;
    EXPECT_EQ(labels[0], QStringLiteral("Spouse"));
    EXPECT_EQ(labels[1], QString());
    EXPECT_EQ(labels[2], QStringLiteral("Müller"));
    EXPECT_EQ(labels[8], QStringLiteral("Last"));
    EXPECT_EQ(CountRows(Session().DbPath, QStringLiteral("fSec=9")), 1);
}

TEST_F(UserFieldNames, FirstLoadWritesNineEmptyNamesAndKeepsTheLabels)
{
    const QString path = OpenFile();
    Session().UserFieldLabels = kept;
    ASSERT_EQ(LoadUserFieldNames(), 0);
    EXPECT_EQ(Session().UserFieldLabels, kept);
    EXPECT_EQ(StoredText(path), RecordIdBytes(Session().CurrentUser.Id) + DefaultUserFieldNames());
    // One kind byte plus the eight separators between nine empty names.
    EXPECT_EQ(DefaultUserFieldNames().size(), 9u);

    ASSERT_EQ(LoadUserFieldNames(), 0);
    const std::array<QString, 9> empty{};
    EXPECT_EQ(Session().UserFieldLabels, empty) << "nine empty names";
}

TEST_F(UserFieldNames, UnusableRowsAreResetToNineEmptyNames)
{
    const QString path = OpenFile();
    const std::int32_t id = Session().CurrentUser.Id;
    ByteString wrongKind = Names({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    wrongKind[0] = 11;
    const ByteString cases[] = {
        Names({"a", "b", "c", "d", "e", "f", "g", "h"}),
        Names({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
        wrongKind,
    };
    for (const ByteString& text : cases) {
        ASSERT_EQ(SaveUserFieldNames(text), 0);
        Session().UserFieldLabels = kept;
        ASSERT_EQ(LoadUserFieldNames(), 0);
        EXPECT_EQ(Session().UserFieldLabels, kept);
        EXPECT_EQ(StoredText(path), RecordIdBytes(id) + DefaultUserFieldNames());
    }

    // A row whose text begins with another user's id.
    ASSERT_EQ(SaveUserFieldNames(Names({"a", "b", "c", "d", "e", "f", "g", "h", "i"})), 0);
    // The session id and the row's fR1 move together, so the lookup still finds the row and just
    // the id inside its text disagrees. The labels still hold kept from the loop's last pass.
    Session().CurrentUser.Id = id + 1;
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fR1=? WHERE fSec=9"), {id + 1});
    ASSERT_EQ(LoadUserFieldNames(), 0);
    EXPECT_EQ(Session().UserFieldLabels, kept);
}

TEST_F(UserFieldNames, OwnPayloadCheck)
{
    // Ids are stored low byte first, and -2 becomes FE FF FF FF. Without a second argument the
    // four id bytes suffice; with 9, a fifth byte must follow and equal it.
    Session().CurrentUser.Id = 0x01020304;
    const ByteString id = RecordIdBytes(0x01020304);
    EXPECT_EQ(id, ByteString("\x04\x03\x02\x01"));
    EXPECT_FALSE(IsOwnPayload(""));
    EXPECT_TRUE(IsOwnPayload(id));
    EXPECT_FALSE(IsOwnPayload(id, 9));
    EXPECT_TRUE(IsOwnPayload(id + "\x09", 9));
    EXPECT_FALSE(IsOwnPayload(id + "\x0B", 9));
    EXPECT_FALSE(IsOwnPayload(RecordIdBytes(0x01020305) + "\x09 whatever", 9));
    EXPECT_FALSE(IsOwnPayload(id.substr(0, 3)));
    Session().CurrentUser.Id = -2;
    EXPECT_TRUE(IsOwnPayload(ByteString("\xFE\xFF\xFF\xFF")));
}

TEST_F(UserFieldNames, NothingIsWrittenWithoutKeyMaterial)
{
    const QString path = OpenFile();
    WipeMasterKeyMaterial();
    // Read after the wipe, so the comparison covers the save alone.
    const QByteArray before = FileBytes(path);
    EXPECT_EQ(SaveUserFieldNames(DefaultUserFieldNames()), -34);
    EXPECT_EQ(FileBytes(path), before);
}
