/*
 * Checks that ParseFieldLayout turns a text of space-separated triples (field number, name, type)
 * into parallel lists, where one index reaches a field's name, type and value. Values come out as
 * invalid QVariants, one for each field, and a refused text leaves the three lists empty.
 */
#include "storage/FieldLayout.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(FieldLayout, SplitsTriplesByFieldNumber)
{
    for (const QString& layout : {QStringLiteral("0 Owner 2 1 Private 1 2 Description 10"),
                                  QStringLiteral("0 Owner 2 1 Private 1 2 Description 10 "),
                                  QStringLiteral("  0 Owner 2 1 Private 1 2 Description 10  ")}) {
        std::vector<QString> names;
        std::vector<std::uint8_t> types;
        // The leftover entry shows that the parse clears old values: three fields must give three
        // invalid variants, not "old" with others after it.
        std::vector<QVariant> values{QStringLiteral("old")};
        ASSERT_TRUE(ParseFieldLayout(layout, names, types, values)) << layout.toStdString();
        EXPECT_EQ(names, (std::vector<QString>{"Owner", "Private", "Description"}));
        EXPECT_EQ(types, (std::vector<std::uint8_t>{2, 1, 10}));
        ASSERT_EQ(values.size(), 3u);
        for (const QVariant& v : values)
            EXPECT_FALSE(v.isValid());
    }
}

TEST(FieldLayout, TransactionLayout)
{
    std::vector<QString> names;
    std::vector<std::uint8_t> types;
    std::vector<QVariant> values;
    ASSERT_TRUE(ParseFieldLayout("0 Owner 2 1 Private 1 2 Description 10 3 BizPartner 10 "
                                 "4 DatePaid 25 5 Amount 5 6 DCWB 3 7 PayMode 3 8 Note 12 ",
                                 names, types, values));
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[4], "DatePaid");
    EXPECT_EQ(types, (std::vector<std::uint8_t>{2, 1, 10, 10, 25, 5, 3, 3, 12}));
    EXPECT_EQ(values.size(), 9u);
}

TEST(FieldLayout, MalformedLayoutsAreRefused)
{
    // The type has to fit in a byte, so 256 and -1 fail. Spaces at the ends are accepted, but a
    // doubled one between two parts is not, and neither is a triple cut short.
    for (const char* layout :
         {"", "   ", "0 Owner", "0 Owner 2 1 Private", "0 Owner x", "0 Owner 256", "0 Owner -1",
          "0  Owner 2", "0 Owner 2  1 Private 1"}) {
        std::vector<QString> names{"stale"};
        std::vector<std::uint8_t> types{1};
        std::vector<QVariant> values{1};
        EXPECT_FALSE(ParseFieldLayout(QString::fromLatin1(layout), names, types, values)) << layout;
        EXPECT_TRUE(names.empty() && types.empty() && values.empty()) << layout;
    }
}
