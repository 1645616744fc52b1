/*
 * Checks which web addresses, mail addresses, documents and phone numbers are turned into a URL
 * and opened, and which are refused with or without a message. Each test declares its
 * ShellTestHooks before the first call, then reads back the URLs, messages and prompts recorded
 * there. These lists grow from call to call, so a test either compares the whole run at once or
 * clears a list between steps.
 */
#include "shell/services/DesktopActions.h"

#include "shell/services/MakerInfo.h"
#include "shell/services/ShellTestHooks.h"
#include "texts/MessageTable.h"

#include <gtest/gtest.h>

using namespace kv;
using kvtest::ShellTestHooks;

namespace {

// Keeps the order of opening and every entry, so comparing the result with a full list also fails
// on a URL that should not have been opened.
QStringList Opened(const ShellTestHooks& hooks)
{
    QStringList urls;
    for (const QUrl& url : hooks.urls)
        urls << url.toString(QUrl::FullyEncoded);
    return urls;
}

TEST(DesktopActionsTest, WebAddressesOpenOverHttpOnlyWhenChecked)
{
    ShellTestHooks hooks;
    EXPECT_TRUE(OpenWebAddress(QStringLiteral("www.example.com")));
    EXPECT_TRUE(OpenWebAddress(QStringLiteral(" WWW.Example.com/a/b ")));
    EXPECT_TRUE(OpenWebAddress(QStringLiteral("www.my_site.example/x_y")));
    // A scheme, a bare trailing slash, a query, a quote or a port is enough for refusal, even
    // behind a valid www host.
    for (const char* hostile :
         {"javascript:alert(1)", "file:///etc/passwd", "http://evil.example", "www.example.com/",
          "www.example.com/a?b=c", "www.x.com\" & calc", "", "www.example.com:8080"})
        EXPECT_FALSE(OpenWebAddress(QString::fromUtf8(hostile))) << hostile;
    EXPECT_EQ(Opened(hooks), (QStringList{"http://www.example.com", "http://www.example.com/a/b",
                                          "http://www.my_site.example/x_y"}));
    EXPECT_TRUE(hooks.messages.isEmpty());
}

TEST(DesktopActionsTest, MailGoesOnlyToACheckedAddress)
{
    ShellTestHooks hooks;
    EXPECT_TRUE(SendMailTo(QStringLiteral(" john.doe@example.com ")));
    EXPECT_EQ(Opened(hooks), QStringList{"mailto:john.doe@example.com"});
    hooks.urls.clear();
    for (const char* bad :
         {"a@b", "a@b.de?cc=x@y.de", "javascript:alert(1)@x.de", "", "a b@c.de"}) {
        // Cleared in each round, so the comparison below demands exactly one message per refused
        // address.
        hooks.messages.clear();
        EXPECT_FALSE(SendMailTo(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(hooks.messages, QStringList{GetMessageText(164)}) << bad;
    }
    EXPECT_TRUE(hooks.urls.empty());
}

TEST(DesktopActionsTest, WebDocumentsAreOnlyHttpPages)
{
    ShellTestHooks hooks;
    EXPECT_TRUE(OpenWebDocument(MakerWebPage()));
    EXPECT_TRUE(OpenWebDocument(QStringLiteral("http://www.velmora.example/")));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "www.velmora.example",
                            "ftp://velmora.example/x", "/usr/bin/xterm", "", "https://"})
        EXPECT_FALSE(OpenWebDocument(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(Opened(hooks),
              (QStringList{"https://www.velmora.example/kelvane", "http://www.velmora.example/"}));
}

TEST(DesktopActionsTest, PromptAndDialConfirmsAndDialsDigitsOnly)
{
    ShellTestHooks hooks;
    const QString phone = GetMessageText(357);
    const QString noPlus = GetMessageText(358);

    hooks.inputAnswer = QStringLiteral("+49 (30) 1234-5");
    PromptAndDial(QStringLiteral("+49 30 1234"), QStringLiteral("John"));
    ASSERT_EQ(hooks.inputs.size(), 1u);
    // The second text joins the prompt only when the proposed number has a plus; 030 1234 below
    // gets the first text and a blank.
    EXPECT_EQ(hooks.inputs[0].prompt, phone + QLatin1Char(' ') + noPlus);
    EXPECT_EQ(hooks.inputs[0].title, GetMessageText(359));
    EXPECT_EQ(hooks.inputs[0].defaultText, QStringLiteral("+49 30 1234"));

    hooks.inputAnswer = QStringLiteral("12;rm -rf /");
    PromptAndDial(QStringLiteral("030 1234"), QString());
    ASSERT_EQ(hooks.inputs.size(), 2u);
    EXPECT_EQ(hooks.inputs[1].prompt, phone + QLatin1Char(' '));
    // The typed answer is dialled, not the proposed number: +49 (30) 1234-5 loses its plus and
    // punctuation, and 12;rm -rf / shrinks to 12.
    EXPECT_EQ(Opened(hooks), (QStringList{"tel:493012345", "tel:12"}));

    hooks.urls.clear();
    hooks.inputAnswer = std::nullopt; // Cancel
    PromptAndDial(QStringLiteral("030"), QString());
    hooks.inputAnswer = QString(); // an empty answer
    PromptAndDial(QStringLiteral("030"), QString());
    PromptAndDial(QString(), QString()); // nothing to confirm: no prompt at all
    // Two prompts from above plus the cancelled and the empty one; the call without a number adds
    // none.
    EXPECT_EQ(hooks.inputs.size(), 4u);
    EXPECT_TRUE(hooks.urls.empty());
    EXPECT_TRUE(hooks.messages.isEmpty());

    // Unlike an empty answer, which ends quietly, text that leaves no digits is reported.
    hooks.inputAnswer = QStringLiteral("no digits");
    PromptAndDial(QStringLiteral("030"), QString());
    EXPECT_EQ(hooks.messages, QStringList{GetMessageText(165)});
    EXPECT_TRUE(hooks.urls.empty());
}

TEST(DesktopActionsTest, DialNumberTakesDigitsAndALeadingPlusOnly)
{
    ShellTestHooks hooks;
    EXPECT_FALSE(DialNumber(QStringLiteral("   "), QString()));
    EXPECT_EQ(hooks.messages, QStringList{GetMessageText(165)});
    hooks.messages.clear();
    // Nothing is stripped from the middle as PromptAndDial does: 12 34 is refused, not dialled as
    // 1234, and without a message, unlike the blank number above.
    for (const char* bad : {"12;rm", "12 34", "+", "1+2", "tel:12", "12\n34"})
        EXPECT_FALSE(DialNumber(QString::fromUtf8(bad), QString())) << bad;
    EXPECT_TRUE(hooks.messages.isEmpty());
    EXPECT_TRUE(DialNumber(QStringLiteral("+4930  "), QStringLiteral("Jane")));
    EXPECT_EQ(Opened(hooks), QStringList{"tel:+4930"});
}

} // namespace

TEST(DesktopActionsTest, ARequestTheSystemCannotServeIsReported)
{
    ShellTestHooks hooks;
    // Set after hooks is constructed, so that this failing opener is the one in force during the
    // call.
    UiHooks().OpenUrl = [](const QUrl&) { return false; };
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("www.example.com")));
    EXPECT_EQ(hooks.messages,
              QStringList{QStringLiteral("The system could not open http://www.example.com.")});
    // A refused word is not the system's failure: no such message.
    hooks.messages.clear();
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(hooks.messages.isEmpty());
}
