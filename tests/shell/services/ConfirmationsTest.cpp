// The questions asked before data is lost: what they are about named on a line of its own, a
// long subject by its beginning, and the answer that keeps the data the default.
#include "shell/services/Confirmations.h"

#include "storage/ScriptedShell.h"
#include "texts/MessageTable.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Confirmations, NameWhatTheyAreAboutAndALongSubjectByItsBeginning)
{
    kvtest::ScriptedShell shell;
    shell.answers = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Ok};
    EXPECT_TRUE(ConfirmDiscard(QStringLiteral("Call back")));
    const QString subject = QStringLiteral("Paragraph 0001 of a long subject. ").repeated(120);
    EXPECT_FALSE(ConfirmDiscard(subject));
    EXPECT_TRUE(ConfirmLoss(QStringLiteral("Confirm deletion of memo:"), subject.left(120)));
    ASSERT_EQ(shell.messages.size(), 3u);
    EXPECT_EQ(shell.messages[0].text, QStringLiteral("Discard changes?\r\n\r\n   Call back"));
    EXPECT_EQ(shell.messages[1].text,
              QStringLiteral("Discard changes?\r\n\r\n   ") + subject.left(119) + QChar(0x2026));
    EXPECT_EQ(shell.messages[2].text,
              QStringLiteral("Confirm deletion of memo:\r\n\r\n   ") + subject.left(120))
        << "120 characters are named whole";
    ASSERT_EQ(shell.defaultButtons.size(), 3u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    EXPECT_EQ(shell.defaultButtons[2].second, MessageAnswer::Cancel);
}
