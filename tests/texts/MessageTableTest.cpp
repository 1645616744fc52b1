/*
 * Checks GetMessageText, which turns a message number into its text and gives an empty string for
 * a number without one. The tests go from coarse to fine: which numbers have a text, a digest over
 * the whole range, then single texts, repeated texts and runs of consecutive numbers. The runs
 * matter because a text in them is found by adding an offset to a base number, so its position
 * carries meaning. The tests are independent of each other; kNumbered serves the first one alone.
 */
#include "texts/MessageTable.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <set>

using namespace kv;

namespace {

// The numbers that have an entry; 257 is among them with an empty text.
const std::set<int> kNumbered = {
    7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,
    26,  27,  28,  29,  30,  31,  32,  33,  34,  40,  42,  44,  46,  49,  51,  52,  53,  56,  58,
    59,  66,  68,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  87,  88,  89,  94,  96,
    97,  99,  100, 101, 102, 103, 104, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,
    123, 124, 125, 126, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 143,
    144, 145, 147, 149, 150, 151, 152, 153, 154, 155, 156, 158, 159, 160, 161, 162, 163, 164, 165,
    166, 169, 170, 190, 204, 206, 213, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231,
    232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250,
    256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 269, 270, 271, 272, 273, 274, 275,
    276, 277, 278, 279, 281, 282, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 297,
    298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316,
    317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 335,
    336, 340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357,
    358, 359, 360, 361, 362, 363, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377,
    378, 379, 380, 381, 382, 383, 384, 385, 386, 387, 388};

} // namespace

// Goes through 1 to 400, past the last entry at 388, so that a text appearing in a gap is noticed
// as well as one that went missing.
TEST(MessageTable, TextsExactlyWhereTheTableHasThem)
{
    // A set drops duplicates, so a number listed twice by mistake in place of another shows as a
    // smaller size. The test stops here then, since the checks below rely on the list.
    ASSERT_EQ(kNumbered.size(), 277u);
    int nonEmpty = 0;
    for (int id = 1; id <= 400; ++id) {
        const QString text = GetMessageText(id);
        // 257 is in the list but has an empty text, so it is tested along with the gaps.
        if (id == 257 || !kNumbered.count(id))
            EXPECT_TRUE(text.isEmpty()) << id;
        else
            EXPECT_FALSE(text.isEmpty()) << id;
        nonEmpty += text.isEmpty() ? 0 : 1;
    }
    // 277 listed numbers less the empty 257.
    EXPECT_EQ(nonEmpty, 276);
}

// Adds what the loop from 1 to 400 cannot reach: zero, negative numbers and both ends of the
// 16-bit range. The rest are gaps, such as 214 to 219 between 213 and 220, and 389 just after the
// last entry.
TEST(MessageTable, NumbersOutsideTheTableGiveEmptyText)
{
    for (int id : {0,   -1,  -32768, 1,   2,   3,   4,   5,   6,   74,  148, 157,  168,
                   214, 215, 216,    217, 218, 219, 280, 283, 337, 338, 389, 32767})
        EXPECT_TRUE(GetMessageText(id).isEmpty()) << id;
}

// Every number from 1 to 400 joined with its text, as "number TAB text LF", and hashed: a digest
// taken from the reference texts by separate means, so that a single changed character shows.
TEST(MessageTable, WholeTableMatchesReferenceDigest)
{
    // Numbers without a text still add their line, for example "1", TAB, LF for number 1. A text
    // moved to another number therefore changes the digest even if the texts keep their sequence.
    QByteArray all;
    for (int id = 1; id <= 400; ++id)
        all += QByteArray::number(id) + '\t' + GetMessageText(id).toUtf8() + '\n';
    // The digest tells that something differs but not where; the tests on single texts help to
    // find the place. A deliberate change to a text in this range needs a new digest.
    EXPECT_EQ(QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex(),
              "c53ec6413d84489ba8db8d0c5b7dcafe1d9905decd1f9b0722c5f93f540832b5");
}

// Covers texts whose details are easily lost: the leading space in 111, the CR LF breaks in 158,
// 160 and 386, the quotes and backslashes in 160, and the lone hyphen in 349.
TEST(MessageTable, SampleTextsCharacterForCharacter)
{
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {7, "Confirm deletion of the appointment"},
        {83, "Fatal Error #"},
        {94, "The database has been modified by a more recent software version of Kelvane. Access "
             "denied. Please, download the update from https://www.velmora.example/kelvane."},
        {111, " items found"},
        {158, "Weak passphrase:\r\nPassphrase should be mixed case, with at least one digit or "
              "punctuation character. Accept anyway?"},
        {160, "Kelvane creates an empty database to store all encrypted data. The file gets the "
              "extension \".kvn\".\r\n\r\n-  By clicking YES, you accept the default path:\r\n"
              "       \"My Documents\\Kelvane\\mydata.kvn\"\r\n\r\n-  By clicking NO, you will be "
              "asked to specify a custom path and filename."},
        {206, "Error #"},
        {220, "The file is a Palm file version 2: the file has to be converted before it can be "
              "imported. Check Help: \"Import Palm Desktop Files\"."},
        {287, "fourth"},
        {349, "-"},
        {358, "(no leading \"+\")"},
        {386, "End Date will be recalculated from given data:\r\n  1. interval between "
              "occurrences\r\n  2. number of occurrences"},
        {387, "contacts in"},
        {388, "contact in"},
    };
    // fromLatin1 turns each byte into one character, which is exact here because the expected
    // texts are plain ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(GetMessageText(c.id), QString::fromLatin1(c.text)) << c.id;
}

// Numbers with equal texts are separate entries, and each must answer by itself. Some also belong
// to a run: 226 is "Home" here and also offset 2 from 224 in the next test.
TEST(MessageTable, EqualTextsUnderSeparateNumbers)
{
    const struct {
        const char* text;
        // A list per group allows different lengths, two numbers for "Home" and three for
        // "Address".
        std::initializer_list<int> ids;
    } groups[] = {{"Address", {53, 314, 383}}, {"Home", {56, 226}},
                  {"Work", {58, 224}},         {"Other", {59, 228}},
                  {"Note", {68, 293, 347}},    {"Category", {262, 294, 348}}};
    for (const auto& g : groups)
        for (int id : g.ids)
            EXPECT_EQ(GetMessageText(id), QLatin1String(g.text)) << id;
}

// Reads four runs as base plus offset. Inserting, removing or swapping an entry inside a run would
// give later offsets the wrong text, even though the texts themselves were intact.
TEST(MessageTable, BlocksReadByOffsetKeepTheirOrder)
{
    const char* kinds[] = {"Work",
                           "Work 2",
                           "Home",
                           "Home 2",
                           "Other",
                           "Mobile",
                           "Mobile 2",
                           "Fax (work)",
                           "Fax (home)",
                           "Fax (other)",
                           "E-Mail",
                           "E-Mail 2",
                           "E-Mail 3",
                           "Website",
                           "Business Homepage",
                           "Personal Homepage",
                           "Chat",
                           "Chat 2",
                           "Pager",
                           "Main",
                           "Company main",
                           "reserveCom0",
                           "reserveCom1",
                           "reserveCom2"};
    // Offsets count from 0, so the run covers 224 to 247; k = 10 reads 234, "E-Mail".
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(GetMessageText(224 + k), QLatin1String(kinds[k])) << k;
    // The number just before the run holds a text of its own, which an offset of -1 would return
    // instead of an empty string.
    EXPECT_EQ(GetMessageText(224 - 1), "?????");

    const char* ordinals[] = {"first", "second", "third", "fourth", "last"};
    // Offsets count from 1 here, hence n - 1 for the array: n = 4 reads 287, "fourth". The base
    // 283 itself has no text.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(GetMessageText(283 + n), QLatin1String(ordinals[n - 1])) << n;

    const char* taskColumns[] = {"Task", "Due Date", "Prty",     "Priv",
                                 "Note", "Category", "Exec Date"};
    // Also counted from 1, covering 289 to 295. The base 288 is the "last" of the run above, so an
    // offset of 0 would return that word and not an empty text.
    for (int c = 1; c <= 7; ++c)
        EXPECT_EQ(GetMessageText(288 + c), QLatin1String(taskColumns[c - 1])) << c;

    const char* modes[] = {"N.S.",    "Cash",     "Bank Transfer", "CC Visa", "CC Mastercard",
                           "CC Amex", "CC Other", "Check",         "Prepaid", "Bankomat"};
    // Counted from 0, so mode 0 reads 371, "N.S.", and mode 9 reads 380, "Bankomat".
    for (int mode = 0; mode <= 9; ++mode)
        EXPECT_EQ(GetMessageText(371 + mode), QLatin1String(modes[mode])) << mode;
}

// Two more runs of consecutive numbers, both counted from 0, where the place of a text in the list
// decides its number.
TEST(MessageTable, BlocksReadFromFixedLists)
{
    const char* sections[] = {"Contacts",     "Calendar", "Diary",    "Memos",   "Tasks",
                              "Confidential", "Budget 1", "Budget 2", "Budget 3"};
    // Covers 112 to 120. The number before it, 111, is the unrelated " items found", so a base
    // that is off by one would show at once.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(GetMessageText(112 + i), QLatin1String(sections[i])) << i;

    const char* budgetColumns[] = {"Date",    "Item",        "Credit", "Debit",    "Payment",
                                   "Private", "Biz-Partner", "Note",   "Category", "-"};
    // Covers 340 to 349. The last three overlap with other tests: "Note" at 347 and "Category" at
    // 348 are among the repeated texts, and "-" at 349 is among the samples.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(GetMessageText(340 + i), QLatin1String(budgetColumns[i])) << i;
}
