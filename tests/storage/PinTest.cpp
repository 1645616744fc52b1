/*
 * Checks how a PIN is derived from a passphrase hash, stored in the session's user options, packed
 * and unpacked with them, and compared with what the user enters. The tests act on the one shared
 * Session() and answer dialogs through the fixture's ScriptedShell: entries holds the answers to
 * give, while dialogs and messages record what was shown. A test therefore sets the hash, options
 * and entries it needs before it calls the code.
 */
#include "storage/Pin.h"

#include "KeyedDatabaseFixture.h"
#include "storage/PayloadCodec.h"

using namespace kv;
using namespace kvtest;

namespace {

// Resets the shared session on both sides of a test, so no PIN or hash leaks into the next. The
// constructor body runs after shell is built and the destructor body before it goes, so shell
// exists during both resets.
class Pin : public testing::Test {
protected:
    Pin() { ResetStorageSession(); }
    ~Pin() override { ResetStorageSession(); }
    ScriptedShell shell;
};

} // namespace

TEST_F(Pin, DerivedFromThePassphraseHashAlone)
{
    const ByteString hash = HashString160(QStringLiteral("Correct horse 9"));
    const QString pin = DerivePin(hash);
    EXPECT_EQ(DerivePin(hash), pin);
    EXPECT_FALSE(pin.isEmpty());
    EXPECT_LE(pin.size(), 9);
    bool ok = false;
    // The bound is 127 + 16129 + 2048383 + 260144641 = 262209280, which has nine digits and so
    // agrees with the length check above.
    EXPECT_LE(pin.toLongLong(&ok), 127LL + 127 * 127 + 127 * 127 * 127 + 127LL * 127 * 127 * 127);
    EXPECT_TRUE(ok);
    // CheckPin compares texts, so a leading zero would matter to the user; a lone 0 is allowed.
    EXPECT_FALSE(pin.startsWith(QLatin1Char('0')) && pin.size() > 1);
    EXPECT_NE(DerivePin(HashString160(QStringLiteral("Correct horse 8"))), pin);
}

// Fixed results catch a changed derivation, which tests that call DerivePin on both sides would
// let through.
TEST_F(Pin, KnownPins)
{
    // Worked out independently from the derivation's definition.
    EXPECT_EQ(DerivePin(HashString160(QStringLiteral("Correct horse 9"))),
              QStringLiteral("54752413"));
    EXPECT_EQ(DerivePin(HashString160(QStringLiteral("Same one 1"))), QStringLiteral("23154447"));
    EXPECT_EQ(DerivePin(HashString160(QStringLiteral("12345678"))), QStringLiteral("3012678"));
}

TEST_F(Pin, OptionsRoundTripThroughTheirPackedForm)
{
    UserOptionsValues& options = Session().UserOptions;
    options = {7, QStringLiteral("04711"), 0b101, true};
    const ByteString packed = PackUserOptions();
    // Clears the options, so the values checked below can only come from the packed bytes. The
    // leading zero of 04711 shows that the PIN travels as text and not as a number.
    options = UserOptionsValues();
    ASSERT_EQ(UnpackUserOptions(packed), 0);
    EXPECT_EQ(options.PinState, 7);
    EXPECT_EQ(options.Pin, QStringLiteral("04711"));
    EXPECT_EQ(options.PinApp, 0b101);
    EXPECT_TRUE(options.PINeveryaccess);
    EXPECT_TRUE(shell.dialogs.empty());
}

TEST_F(Pin, IncompleteOptionsGetANewDerivedPin)
{
    // Gives the session its hash; without one, making a new PIN would open the passphrase dialog.
    SetPassphrase(QStringLiteral("Correct horse 9"));
    const QString derived = DerivePin(Session().PassphraseHash160.View());
    UserOptionsValues& options = Session().UserOptions;

    // An empty PIN is left out when packed; options from an empty text; a field of another kind
    // (a text where the guarded sections belong); unreadable bytes.
    options = {0, QString(), 3, true};
    const ByteString withoutPin = PackUserOptions();
    // Readable and complete with fields 0 to 3, but field 2 is a text, so the kind of a field has
    // to be checked and not just its presence.
    ByteString wrongKind = PackField(0, TypeTag::Byte, 0).valueOr({});
    wrongKind += PackField(QStringLiteral("12"), TypeTag::Text, 1).valueOr({});
    wrongKind += PackField(QStringLiteral("x"), TypeTag::Text, 2).valueOr({});
    wrongKind += PackField(false, TypeTag::Boolean, 3).valueOr({});
    for (const ByteString& packed :
         {withoutPin, ByteString(), wrongKind, ByteString("\x01\x0A\x05")}) {
        // Values unlike the defaults, so a field left untouched would show.
        options = {9, QStringLiteral("1"), 3, true};
        ASSERT_EQ(UnpackUserOptions(packed), 0);
        EXPECT_EQ(options.Pin, derived);
        EXPECT_EQ(options.PinState, 0);
        // withoutPin was packed with 3 and true, yet 0 and false come back: one missing field
        // discards the whole set instead of merging the rest.
        EXPECT_EQ(options.PinApp, 0);
        EXPECT_FALSE(options.PINeveryaccess);
    }
    EXPECT_TRUE(shell.dialogs.empty()) << "the hash is held: no dialog";
}

TEST_F(Pin, WithoutTheHashThePassphraseIsAskedFirst)
{
    Session().UserOptions = {0, QStringLiteral("55"), 2, true};
    // An empty optional plays a cancelled dialog. SetNewPin then returns -98 and leaves the old
    // options as they were.
    shell.entries = {std::nullopt};
    EXPECT_EQ(SetNewPin(), -98);
    EXPECT_EQ(Session().UserOptions.Pin, QStringLiteral("55"));
    EXPECT_EQ(Session().UserOptions.PinApp, 2);

    shell.entries = {QStringLiteral("Correct horse 9")};
    EXPECT_EQ(SetNewPin(), 0);
    EXPECT_EQ(Session().UserOptions.Pin,
              DerivePin(HashString160(QStringLiteral("Correct horse 9"))));
    // The passphrase typed for the hash must not stay behind in the session.
    EXPECT_TRUE(Session().PassphraseText.isEmpty());
    // One dialog for each SetNewPin call, as the list is not cleared in between.
    ASSERT_EQ(shell.dialogs.size(), 2u);
    EXPECT_EQ(shell.dialogs[1].Prompt, QStringLiteral("Enter Passphrase"));
}

TEST_F(Pin, CheckPinComparesTexts)
{
    Session().UserOptions.Pin = QStringLiteral("4711");
    struct Case {
        std::optional<QString> entry;
        int result;
        bool message;
    };
    const Case cases[] = {
        {QStringLiteral("4711"), PinAccepted, false},
        {QStringLiteral("04711"), PinWrong, true},
        {QStringLiteral("4712"), PinWrong, true},
        {std::nullopt, PinCancelled, false},
    };
    for (const Case& c : cases) {
        // The recorded messages add up over the cases, so they are cleared to see this case alone.
        // A wrong PIN gives one message; a cancelled entry gives none.
        shell.messages.clear();
        shell.entries = {c.entry};
        EXPECT_EQ(CheckPin(), c.result);
        EXPECT_EQ(shell.messageTexts(),
                  c.message ? QStringList{QStringLiteral("PIN not correct!")} : QStringList());
        EXPECT_TRUE(Session().PassphraseText.isEmpty());
    }
    const PassphraseDialogRequest& r = shell.dialogs.back();
    EXPECT_EQ(r.Prompt, QStringLiteral("Enter PIN:"));
    EXPECT_FALSE(r.Confirm || r.CheckQuality || r.MinimumLength || r.TitleVisible);
    EXPECT_TRUE(r.WindowTitle.isEmpty());
}

TEST_F(Pin, NewFileStartsWithThePinOfItsPassphrase)
{
    TempFolder folder;
    ASSERT_EQ(
        CreateKeyedDatabase(folder.file(QStringLiteral("a.kvn")), QStringLiteral("Same one 1")), 0);
    // A copy, because creating the second file sets the options in the session again.
    const QString first = Session().UserOptions.Pin;
    ASSERT_EQ(
        CreateKeyedDatabase(folder.file(QStringLiteral("b.kvn")), QStringLiteral("Same one 1")), 0);
    EXPECT_EQ(Session().UserOptions.Pin, first);
    EXPECT_EQ(first, DerivePin(HashString160(QStringLiteral("Same one 1"))));
    // folder is destroyed at the end of this body, earlier than the fixture's own reset, so the
    // session is reset here while the files still exist.
    ResetStorageSession();
}
