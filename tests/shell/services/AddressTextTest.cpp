/*
 * Checks which texts count as e-mail, web, digit and phone text, and what the helpers return or
 * leave in the caller's string. The validators' tests hand a table of texts and expected verdicts
 * to CheckTable, which calls the function once per row. The other tests compare results directly,
 * because there the returned text, the mode or the changed argument is the point. The tests share
 * no state and need no order.
 */
#include "shell/services/AddressText.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct TextCase {
    const char* text;
    bool expected;
};

// Test is deduced from the function passed in, so a validator that takes its QString by non-const
// reference fits as it is.
template <typename Test>
void CheckTable(const char* what, Test test, std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases) {
        // A named string, new for each row: the e-mail and phone checks trim their argument in
        // place, so they need a variable, and one row's trimming must not reach the next. Decoding
        // as UTF-8 turns "\xC3\xA4" into one letter, not two.
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(test(text), c.expected) << what << "(\"" << c.text << "\")";
    }
}

TEST(AddressTextTest, CharacterClassesFollowTheMode)
{
    struct Case {
        QChar c;
        int mode;
        bool expected;
    };
    // The sign of the mode decides, not its size: below zero only digits pass ('0' with -5), zero
    // takes letters and digits, above zero only letters ('z' with 7). U+00E9 is refused in both
    // letter modes, so accented letters do not count.
    const Case cases[] = {
        {u'5', -1, true},    {u'5', 0, true},     {u'5', 1, false}, {u'a', -1, false},
        {u'a', 0, true},     {u'Z', 1, true},     {u'-', 0, false}, {u' ', 0, false},
        {u'\xE9', 0, false}, {u'\xE9', 1, false}, {u'0', -5, true}, {u'z', 7, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAlphaNumChar(c.c, c.mode), c.expected)
            << "char " << static_cast<int>(c.c.unicode()) << " mode " << c.mode;
}

TEST(AddressTextTest, EmailAddresses)
{
    CheckTable("IsValidEmailText", IsValidEmailText,
               {
                   {"john.doe@example.com", true},
                   {"  john@example.com  ", true},
                   {"a@b@c.de", true}, // two separate "@" still pass
                   {"a_b-c@d.de", true},
                   {"a@@b.de", false},
                   {"a.@b.de", false},
                   {"a@.b.de", false},
                   {"a..b@c.de", false},
                   {"a@b.de.", false},
                   {"a+b@c.de", false},
                   {"a@b", false},
                   {"ab.c@d", false},
                   {"", false},
                   {"   ", false},
                   {"x", false},
                   {"mailto:a@b.de", false},
                   {"a@b.de?subject=x", false},
                   {"javascript:alert(1)@x.de", false},
                   {"file:///etc/passwd", false},
                   {"\xC3\xA4@b.de", false},
                   {"a b@c.de", false},
               });
}

TEST(AddressTextTest, WebAddresses)
{
    CheckTable("IsValidWebText", IsValidWebText,
               {
                   {"www.example.com", true},
                   {"WWW.Example.COM/path/page", true},
                   {" www.example.com ", true},
                   {"www.my_site.example.org", true},
                   {"www.example.com/", false},
                   {"http://www.example.com", false},
                   {"https://www.example.com", false},
                   {"www.example", false},
                   {"www..example.com", false},
                   {"www.ex-.com", false},
                   {"www.ex.-com", false},
                   {"www.ex--ample.com", false},
                   {"www.example.com/a?b", false},
                   {"www.example.com:8080", false},
                   {"javascript:alert(1)", false},
                   {"file:///etc/passwd", false},
                   {"example.com", false},
                   {"", false},
               });
}

TEST(AddressTextTest, DigitsAndBlanks)
{
    // Despite the name, letters fail here: "12a" is refused. At least one digit is needed, so
    // blanks alone fail too.
    CheckTable("IsAlphaNumText", IsAlphaNumText,
               {
                   {"12 34 56", true},
                   {"123", true},
                   {"  1 ", true},
                   {"12a", false},
                   {"", false},
                   {"   ", false},
                   {"+12 34", false},
                   {"12;rm", false},
               });
}

TEST(AddressTextTest, PhoneNumbers)
{
    // A blank may stand next to a bracket, as in "(030) 123-456", but two hyphens in a row fail. A
    // "+" is taken in front and refused in "1+2".
    CheckTable("IsValidPhoneText", IsValidPhoneText,
               {
                   {"+12 34", true},
                   {"(030) 123-456", true},
                   {"030/123 45", true},
                   {"+49 (0)30 1234", true},
                   {"12) 34", true}, // a ")" without any "(" passes
                   {"+", true},      // one character: judged by the first rule only
                   {"7", true},
                   {"12;rm", false},
                   {"12--34", false},
                   {"12)3(4", false},
                   {"(12 34", false},
                   {"a123", false},
                   {"123a", false},
                   {"12.34", false},
                   {"tel:123", false},
                   {"1+2", false},
                   {"", false},
               });
}

TEST(AddressTextTest, TheTestsTrimTheCallersText)
{
    QString mail = QStringLiteral("  a@b.de  ");
    EXPECT_TRUE(IsValidEmailText(mail));
    EXPECT_EQ(mail, QStringLiteral("a@b.de"));
    // The leading blank goes although the verdict is false, so the caller's text is changed by a
    // refusal as well.
    QString phone = QStringLiteral(" +1 2\t");
    EXPECT_FALSE(IsValidPhoneText(phone)); // only blanks are trimmed; the tab stays and fails
    EXPECT_EQ(phone, QStringLiteral("+1 2\t"));
}

TEST(AddressTextTest, DigitsOnlyAndRemoveBlanks)
{
    // Digits are kept wherever they stand, also in brackets: 49, 0, 30 and 12 join to 4903012.
    EXPECT_EQ(DigitsOnly(QStringLiteral("+49 (0)30-12")), QStringLiteral("4903012"));
    EXPECT_EQ(DigitsOnly(QStringLiteral("12;rm -rf")), QStringLiteral("12"));
    // Qt compares a null and an empty QString as equal, so either result passes.
    EXPECT_EQ(DigitsOnly(QString()), QString());
    EXPECT_EQ(RemoveBlanks(QStringLiteral(" 12 34  5 ")), QStringLiteral("12345"));
    EXPECT_EQ(RemoveBlanks(QStringLiteral("a\tb")), QStringLiteral("a\tb"));
}

TEST(AddressTextTest, EmailPatternFindsTheAddressInsideText)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Mail: John.Doe@Example.COM, thanks", "john.doe@example.com"},
        {"  A@B.DE  ", "a@b.de"},
        {"john@example.com.", "john@example.com"},
        {"john_doe-x@mail.example.org", "john_doe-x@mail.example.org"},
        {"see <info@shop.example.info> now", "info@shop.example.info"},
        {"x a@b.c y", ""},         // last label of one letter
        {"a@b.abcde", ""},         // last label of five letters
        {"1john@example.com", ""}, // first character a digit
        {"john@1example.com", ""}, // no letter after the "@"
        {"john..doe@example.com", ""},
        {"john.@example.com", ""},
        {"john@example.co1", ""},
        {"no at here", ""},
        {"@example.com", ""},
        {"john@", ""},
        {"", ""},
        {"john@examplecom", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckEmailPattern(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

} // namespace
