/*
 * Runs the passphrase prompt against a scripted shell and checks its result codes, its messages
 * and what it leaves in the session. Replies are queued in shell.entries for the dialog and in
 * shell.answers for the retry question, while the shell records dialogs, messages, log lines and
 * shutdowns. ShowPassphraseDialog covers one showing and leaves accepted text in the session;
 * AskPassphrase adds the hashing, the retries and the end of the program. Both work on the shared
 * Session(), so the fixture resets it around each test.
 */
#include "storage/PassphraseEntry.h"

#include "KeyedDatabaseFixture.h"

using namespace kv;
using namespace kvtest;

namespace {

class PassphraseEntry : public testing::Test {
protected:
    PassphraseEntry()
    {
        ResetStorageSession();
        Session().DbPath = QStringLiteral("/home/ann/Kelvane/mydata.kvn");
        // Attempts count from 1, so from this start the third failed entry is the last one.
        Session().OpenAttempts = 1;
    }
    ~PassphraseEntry() override { ResetStorageSession(); }
    ScriptedShell shell;
};

// One pause as the shell logs it: status text and busy pointer go on, the timer runs, then both
// are undone. The bare "status:" is the text being cleared.
const QStringList kPause = {QStringLiteral("status:Stand By"), QStringLiteral("pointer:busy"),
                            QStringLiteral("timerPW"), QStringLiteral("status:"),
                            QStringLiteral("pointer:default")};

} // namespace

TEST_F(PassphraseEntry, DialogIsSetUpForANewOrAnExistingDatabase)
{
    shell.entries = {QStringLiteral("12345678"), QStringLiteral("12345678")};
    ASSERT_EQ(ShowPassphraseDialog(true), 0);
    ASSERT_EQ(ShowPassphraseDialog(false), 0);
    ASSERT_EQ(shell.dialogs.size(), 2u);
    for (const PassphraseDialogRequest& r : shell.dialogs) {
        EXPECT_TRUE(r.WindowTitle.isEmpty());
        // Both texts come from DbPath: the file name is upper-cased for the title, while the
        // folder keeps its case and loses the final slash.
        EXPECT_EQ(r.Title, QStringLiteral("Database: MYDATA.KVN"));
        EXPECT_EQ(r.Path, QStringLiteral("Folder: /home/ann/Kelvane"));
        EXPECT_TRUE(r.TitleVisible && r.PathVisible && r.MinimumLength);
    }
    const PassphraseDialogRequest& created = shell.dialogs[0];
    EXPECT_EQ(created.Prompt, QStringLiteral("New Passphrase (minimum 8 characters):"));
    EXPECT_TRUE(created.Confirm && created.CheckQuality && created.WindowBackground);
    const PassphraseDialogRequest& existing = shell.dialogs[1];
    EXPECT_EQ(existing.Prompt, QStringLiteral("Enter Passphrase"));
    EXPECT_FALSE(existing.Confirm || existing.CheckQuality || existing.WindowBackground);
}

TEST_F(PassphraseEntry, ResultCodesOfOneShowing)
{
    // 7 characters are one short of the minimum of 8, nullopt is a cancelled dialog, and 8
    // characters just pass.
    shell.entries = {QStringLiteral("1234567"), std::nullopt, QStringLiteral("12345678")};
    EXPECT_EQ(ShowPassphraseDialog(false), PassphraseTooShortCode);
    EXPECT_TRUE(Session().PassphraseText.isEmpty());
    EXPECT_EQ(ShowPassphraseDialog(false), PassphraseCancelledCode);
    EXPECT_EQ(ShowPassphraseDialog(false), 0);
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("12345678"));
    // A single showing reports a short entry only by its code; the message about it comes from
    // AskPassphrase.
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(PassphraseEntry, AcceptedEntryLeavesBothHashesAndNoText)
{
    shell.entries = {QStringLiteral("12345678")};
    ASSERT_EQ(AskPassphrase(false), 0);
    EXPECT_EQ(Session().PassphraseHash256.size(), 32u);
    EXPECT_EQ(Session().PassphraseHash160.size(), 20u);
    EXPECT_EQ(Session().PassphraseHash256.Bytes(), HashString256(QStringLiteral("12345678")));
    EXPECT_TRUE(Session().PassphraseText.isEmpty());
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(shell.log.isEmpty());
}

TEST_F(PassphraseEntry, ShortEntryAsksRetryPausesAndAsksAgain)
{
    shell.entries = {QStringLiteral("1234567"), QStringLiteral("12345678")};
    shell.answers = {MessageAnswer::Retry};
    ASSERT_EQ(AskPassphrase(false), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, QStringLiteral("Passphrase too short (minimum 8 char)!"));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::RetryCancel);
    EXPECT_EQ(shell.log, kPause);
    // One failed entry moves the count from 1 to 2; the accepted one does not move it further.
    EXPECT_EQ(Session().OpenAttempts, 2);
    EXPECT_EQ(shell.dialogs.size(), 2u);
}

TEST_F(PassphraseEntry, CancelAtTheQuestionEndsTheProgramOnlyWithNoDatabaseOpen)
{
    // No answer is queued for the retry question, and the codes expected below are those of a
    // Cancel.
    shell.entries = {QStringLiteral("short")};
    EXPECT_EQ(AskPassphrase(false), ProgramEndingCode);
    EXPECT_EQ(shell.shutdowns, 1);

    // Only the session starts afresh; the shell keeps its counts, so shutdowns staying at 1 means
    // that this second run ended nothing.
    ResetStorageSession();
    Session().DatabaseOpen = true;
    Session().OpenAttempts = 1;
    shell.entries = {QStringLiteral("short")};
    EXPECT_EQ(AskPassphrase(false), PassphraseTooShortCode);
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_TRUE(Session().PassphraseHash256.empty());
}

TEST_F(PassphraseEntry, CancelledDialogReturnsAtOnceUnlessItIsTheThirdAttempt)
{
    shell.entries = {std::nullopt};
    EXPECT_EQ(AskPassphrase(false), PassphraseCancelledCode);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(shell.log.isEmpty());
    EXPECT_EQ(shell.shutdowns, 0);

    // On the third attempt a cancel ends the program without a question, but with a database open,
    // as in the last part, it only returns its code.
    Session().OpenAttempts = 3;
    shell.entries = {std::nullopt};
    EXPECT_EQ(AskPassphrase(false), ProgramEndingCode);
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_TRUE(shell.messages.empty());

    ResetStorageSession();
    Session().DatabaseOpen = true;
    Session().OpenAttempts = 3;
    shell.entries = {std::nullopt};
    EXPECT_EQ(AskPassphrase(false), PassphraseCancelledCode);
    EXPECT_EQ(shell.shutdowns, 1);
}

TEST_F(PassphraseEntry, ShortEntriesUseUpTheThreeAttempts)
{
    // The fourth entry and the third answer are spares: one dialog or question too many would show
    // in the counts of 3 and 2 below.
    shell.entries = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                     QStringLiteral("never asked")};
    shell.answers = {MessageAnswer::Retry, MessageAnswer::Retry, MessageAnswer::Retry};
    EXPECT_EQ(AskPassphrase(false), ProgramEndingCode);
    EXPECT_EQ(shell.dialogs.size(), 3u);
    EXPECT_EQ(shell.messages.size(), 2u) << "the third failure shows nothing more";
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_TRUE(Session().PassphraseHash256.empty());
}

TEST_F(PassphraseEntry, ProgramEndedInsideTheDialogStopsTheAsking)
{
    // Cancel at the confirmation's mismatch ends the program from inside the dialog.
    shell.duringDialog = [] { ShutdownProgram(); };
    shell.entries = {std::nullopt};
    // At 3 attempts a cancelled dialog would by itself end the program, so a shutdown count of 1
    // proves that the one made inside the dialog is noticed first.
    Session().OpenAttempts = 3;
    EXPECT_EQ(AskPassphrase(true), ProgramEndingCode);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.shutdowns, 1) << "ended once, not again for the third attempt";
}

TEST_F(PassphraseEntry, StandByDisablesTheFocusedFormAroundThePause)
{
    // The same five steps as in kPause, with the form made busy before them and ready again after
    // them.
    ShowStandBy();
    const QStringList expected = {QStringLiteral("form:busy"),    QStringLiteral("status:Stand By"),
                                  QStringLiteral("pointer:busy"), QStringLiteral("timerPW"),
                                  QStringLiteral("status:"),      QStringLiteral("pointer:default"),
                                  QStringLiteral("form:ready")};
    EXPECT_EQ(shell.log, expected);
}
