#include "storage/OwnedText.h"

#include "KeyedDatabaseFixture.h"
#include "storage/RandomValues.h"

using namespace kv;
using namespace kvtest;

namespace {

class OwnedText : public testing::Test {
protected:
    OwnedText()
    {
        ResetStorageSession();
        LoadMasterKeyMaterial(RandomByteString(270));
        Session().CurrentUser.Number = 3;
    }
    ~OwnedText() override { ResetStorageSession(); }
};

} // namespace

TEST_F(OwnedText, EmptyTextIsTwelveRandomBytesThatReadAsEmpty)
{
    const ByteString a = EncodeOwnedText(10, QString(), 3, false);
    const ByteString b = EncodeOwnedText(10, QVariant(), 3, false);
    EXPECT_EQ(a.size(), 12u);
    EXPECT_EQ(b.size(), 12u);
    EXPECT_NE(a, b);
    EXPECT_EQ(DecodeOwnedText(10, a, true), QString());
    EXPECT_EQ(DecodeOwnedText(10, DbValue(), true), QString());
    EXPECT_EQ(DecodeOwnedText(10, DbValue(ByteString()), true), QString());
}

TEST_F(OwnedText, TextRoundTripsBoundToItsRow)
{
    Session().ShowPrivate = true;
    const ByteString one = EncodeOwnedText(10, QStringLiteral("x"), 3, false);
    EXPECT_EQ(DecodeOwnedText(10, one, false), QStringLiteral("x"));
    const ByteString again = EncodeOwnedText(10, QStringLiteral("x"), 3, false);
    EXPECT_NE(one, again);
    EXPECT_EQ(DecodeOwnedText(11, one, true), QString()) << "another row";
    const QString accented = QStringLiteral("Café – Müller");
    EXPECT_EQ(DecodeOwnedText(10, EncodeOwnedText(10, accented, 3, 0), true), accented);
    EXPECT_EQ(DecodeOwnedText(10, ByteString("not a cipher text at all"), true), QString());
}

TEST_F(OwnedText, PrivateTextsFollowTheSwitch)
{
    const ByteString privateText = EncodeOwnedText(10, QStringLiteral("secret"), 3, true);
    const ByteString defaultFlag = EncodeOwnedText(10, QStringLiteral("secret"), 3);
    const ByteString publicText = EncodeOwnedText(10, QStringLiteral("open"), 3, 0);
    Session().ShowPrivate = false;
    EXPECT_EQ(DecodeOwnedText(10, privateText, true), QString());
    EXPECT_EQ(DecodeOwnedText(10, defaultFlag, true), QString()) << "an omitted flag is set";
    EXPECT_EQ(DecodeOwnedText(10, publicText, true), QStringLiteral("open"));
    Session().ShowPrivate = true;
    EXPECT_EQ(DecodeOwnedText(10, privateText, true), QStringLiteral("secret"));
    EXPECT_EQ(DecodeOwnedText(10, publicText, true), QStringLiteral("open"));
}

TEST_F(OwnedText, OwnersOutsideAByteBecomeZero)
{
    Session().ShowPrivate = true;
    Session().CurrentUser.Number = 0;
    for (const QVariant& owner : {QVariant(300), QVariant(-1), QVariant(QStringLiteral("abc"))}) {
        const ByteString stored = EncodeOwnedText(10, QStringLiteral("t"), owner, false);
        EXPECT_EQ(DecodeOwnedText(10, stored, false), QStringLiteral("t"))
            << owner.toString().toStdString();
    }
}

TEST_F(OwnedText, OtherOwnersOnlyWhenAllowed)
{
    Session().ShowPrivate = true;
    const ByteString stored = EncodeOwnedText(10, QStringLiteral("theirs"), 7, false);
    EXPECT_EQ(DecodeOwnedText(10, stored, true), QStringLiteral("theirs"));
    EXPECT_EQ(DecodeOwnedText(10, stored, false), QString());
}

TEST_F(OwnedText, NoKeyMaterialGivesEmptyForms)
{
    WipeMasterKeyMaterial();
    EXPECT_EQ(EncodeOwnedText(10, QStringLiteral("t"), 3, false), ByteString());
    EXPECT_EQ(EncodeOwnedText(10, QString(), 3, false).size(), 12u);
}

TEST_F(OwnedText, TheLongestTextFitsAListColumn)
{
    // A list column is a Text column of 255 bytes; one character more than the limit does not
    // fit it whatever the key index and IV.
    for (int i = 0; i < 20; ++i) {
        EXPECT_LE(EncodeOwnedText(10, QString(MaxOwnedTextLength, QLatin1Char('x')), 3, 0).size(),
                  255u);
        EXPECT_GT(
            EncodeOwnedText(10, QString(MaxOwnedTextLength + 1, QLatin1Char('x')), 3, 0).size(),
            255u);
    }
}
