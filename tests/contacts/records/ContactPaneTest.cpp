// The contact pane: its blocks in order, the name line, the address lines, the personal block
// and the category line, and which words are set in bold or underlined.
#include "contacts/records/ContactPane.h"

#include "ContactFixture.h"

using namespace kv;

namespace {

// Needs no database: the pane is built from values, input and labels alone, which a test changes
// before it calls Build().
class ContactPaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process, so it is saved here and put back in
        // TearDown. It is set before the labels are loaded.
        previous_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        labels = LoadContactPaneLabels();
        input.ListText = QStringLiteral("Smith, Ann");
        input.Categories = {{-1, QStringLiteral("<  All  >")},
                            {3, QStringLiteral("Family")},
                            {7, QStringLiteral("Work")},
                            {0, QStringLiteral("< Unfiled >")}};
    }
    void TearDown() override { QLocale::setDefault(previous_); }

    // Passes the fixture's own values, not a copy, and building may change them: a birthday that
    // stands for "no date" is cleared. Lines() builds anew on each call, so it has the same
    // effect.
    ContactPane Build() { return BuildContactPane(values, input, labels); }
    QStringList Lines() { return Build().Text.split(QLatin1Char('\n')); }

    // The spans covering the text at position of the first occurrence of word (from from).
    std::vector<ContactPaneSpan> SpansAt(const ContactPane& pane, const QString& word,
                                         qsizetype from = 0)
    {
        // Only spans with exactly the word's start and length count; a longer span around it does
        // not. They keep the order in which the pane lists them, so the last one is the one
        // applied last. If the word is missing, the position is -1 and the result is empty.
        const qsizetype at = pane.Text.indexOf(word, from);
        std::vector<ContactPaneSpan> found;
        for (const ContactPaneSpan& span : pane.Spans)
            if (span.Start == at && span.Length == word.size())
                found.push_back(span);
        return found;
    }

    ContactValues values;
    ContactPaneInput input;
    ContactPaneLabels labels;
    QLocale previous_;
};

const QString kSeparator(38, QLatin1Char('_'));

TEST_F(ContactPaneTest, TheWorkedExampleInItsOrder)
{
    // The job title stands alone above the first separator, while the telephone number gets a
    // label and a tab. City, state and postal code join as "Springfield, IL 62701", and an empty
    // line closes each block.
    values[ContactField::JobTitle] = QStringLiteral("Chemist");
    values[ContactField::BusinessTelephoneNumber] = QStringLiteral("555-1");
    values[ContactField::HomeAddressStreet] = QStringLiteral("1 Elm St");
    values[ContactField::HomeAddressCity] = QStringLiteral("Springfield");
    values[ContactField::HomeAddressState] = QStringLiteral("IL");
    values[ContactField::HomeAddressPostalCode] = QStringLiteral("62701");
    values[ContactField::Birthday] = QDateTime(QDate(1970, 5, 12), QTime(0, 0));
    input.CategoryIds = QStringLiteral("3");

    EXPECT_EQ(Lines(), (QStringList{"Chemist", kSeparator, "Work:\t555-1", "",
                                    "Address:", "   Home", "1 Elm St", "Springfield, IL 62701", "",
                                    "Birthday:\t" + ContactDateText(QDate(1970, 5, 12)), "",
                                    kSeparator, "   Category: Family"}));
    EXPECT_EQ(Build().NameLine, QStringLiteral(" Smith, Ann"));
}

TEST_F(ContactPaneTest, NameLineAndAddressLines)
{
    // Title and suffix go around the list text with one blank between them, after the blank that
    // starts the line.
    values[ContactField::Title] = QStringLiteral("Dr.");
    values[ContactField::Suffix] = QStringLiteral("Jr.");
    EXPECT_EQ(Build().NameLine, QStringLiteral(" Dr. Smith, Ann Jr."));

    // The comma follows the city whenever a state or a postal code comes after it. Without a city
    // the whole line goes, even if the other two are filled.
    const struct {
        const char* city;
        const char* state;
        const char* postal;
        QStringList lines; // of the home address, after its kind line
    } cases[] = {
        {"Oslo", "", "0150", {"1 Elm St", "Oslo, 0150", "Norway"}},
        {"Oslo", "OS", "", {"1 Elm St", "Oslo, OS", "Norway"}},
        {"Oslo", "", "", {"1 Elm St", "Oslo", "Norway"}},
        {"", "OS", "0150", {"1 Elm St", "Norway"}},
    };
    for (const auto& c : cases) {
        // Set anew in each round because the values outlive it; an empty text must count as no
        // value.
        values[ContactField::HomeAddressStreet] = QStringLiteral("1 Elm St");
        values[ContactField::HomeAddressCity] = QString::fromLatin1(c.city);
        values[ContactField::HomeAddressState] = QString::fromLatin1(c.state);
        values[ContactField::HomeAddressPostalCode] = QString::fromLatin1(c.postal);
        values[ContactField::HomeAddressCountry] = QStringLiteral("Norway");
        const QStringList lines = Lines();
        // Skips "Address:" and the kind line. They come first here because no job title or
        // telephone number is set.
        EXPECT_EQ(lines.mid(2, c.lines.size()), c.lines) << c.city << c.state << c.postal;
    }
}

TEST_F(ContactPaneTest, PersonalBlockAndCategoryLine)
{
    // This date means that no date was entered, so the block must start with the spouse instead of
    // a birthday line.
    values[ContactField::Birthday] = QDateTime(OutlookNoDate, QTime(0, 0));
    values[ContactField::Spouse] = QStringLiteral("Bo");
    values[ContactField::User1] = QStringLiteral("one");
    values[ContactField::User9] = QStringLiteral("nine");
    // The labels are counted from 0, so index 8 belongs to User9. User1 has no label and falls
    // back to "Custom 1".
    input.UserFieldLabels[8] = QStringLiteral("Ninth");
    QStringList lines = Lines();
    // A field the user never named is called what the editor calls it.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Spouse:\tBo", "Custom 1:\tone", "Ninth:\tnine"}));
    // Holds only after the Lines() call above, since it is building the pane that clears the
    // value.
    EXPECT_FALSE(values[ContactField::Birthday].isValid());

    // The ids are separated by blanks. A leading 0 means unfiled and hides the 3 after it; an
    // unknown id such as 99 gives an empty name but keeps its comma, hence ", Work".
    const struct {
        const char* ids;
        const char* line;
    } categories[] = {
        {"", "   Category: < Unfiled >"},
        {"0 3", "   Category: < Unfiled >"},
        {"3 7", "   Category: Family, Work"},
        {"99 7", "   Category: , Work"},
    };
    for (const auto& c : categories) {
        input.CategoryIds = QString::fromLatin1(c.ids);
        EXPECT_EQ(Lines().last(), QString::fromLatin1(c.line)) << c.ids;
    }

    // With nothing filled in, only the empty line, one separator and the category line remain. The
    // label set for User9 above adds no line, because the field itself is empty.
    ContactValues empty;
    values = empty;
    input.CategoryIds.clear();
    EXPECT_EQ(Lines(), (QStringList{"", kSeparator, "   Category: < Unfiled >"}));
}

TEST_F(ContactPaneTest, BoldLabelsColonsAndUnderlinedAddressKinds)
{
    values[ContactField::BusinessTelephoneNumber] = QStringLiteral("555-1");
    values[ContactField::PagerNumber] = QStringLiteral("555-2");
    values[ContactField::WebPage] = QStringLiteral("http://example.org");
    values[ContactField::OtherAddressCity] = QStringLiteral("Bergen");
    values[ContactField::Notes] = QStringLiteral("Birthday: see Home page");
    // Built once, so that the positions searched for below and the spans belong to the same text.
    const ContactPane pane = Build();

    // True if at least one span lying exactly on the word is bold, even when a later span covers
    // the same place.
    const auto bold = [&](const QString& word, qsizetype from = 0) {
        const auto spans = SpansAt(pane, word, from);
        return std::any_of(spans.begin(), spans.end(),
                           [](const ContactPaneSpan& s) { return s.Bold; });
    };
    EXPECT_TRUE(bold(QStringLiteral("Work")));
    EXPECT_TRUE(bold(QStringLiteral("Website")));
    EXPECT_FALSE(bold(QStringLiteral("Pager")));
    // Five is the length of "Pager", which puts the search on the colon behind it. That colon is
    // bold although the word is not.
    const qsizetype pagerColon = pane.Text.indexOf(QStringLiteral("Pager:")) + 5;
    EXPECT_TRUE(bold(QStringLiteral(":"), pagerColon));
    // The colon of "http:" inside the value, found as the character before the two slashes. It is
    // set in bold like the colon after a label.
    EXPECT_TRUE(bold(QStringLiteral(":"), pane.Text.indexOf(QStringLiteral("//")) - 1));
    // The contact has no birthday, so this match is in the note: the styling goes by the words in
    // the finished text, whichever field they come from.
    EXPECT_TRUE(bold(QStringLiteral("Birthday:")));
    EXPECT_TRUE(bold(QStringLiteral("Address:")));

    // No home address: the first "Home" after the address heading is the note's.
    const qsizetype address = pane.Text.indexOf(QStringLiteral("Address"));
    const auto home = SpansAt(pane, QStringLiteral("Home"), address);
    // Must stop the test here, as back() on an empty vector is undefined.
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(home.back().Underline); // the last span applied wins
    EXPECT_FALSE(home.back().Bold);
    // Confirms that the span found lies in the note, behind its label, and is not an address kind
    // line.
    EXPECT_GT(home.back().Start, pane.Text.indexOf(QStringLiteral("Note:")));
    // Here the word is a real kind line, as the contact has a city in its other address.
    const auto other = SpansAt(pane, QStringLiteral("Other"), address);
    ASSERT_FALSE(other.empty());
    EXPECT_TRUE(other.back().Underline);
}

} // namespace
