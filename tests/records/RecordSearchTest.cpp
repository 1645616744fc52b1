#include "records/RecordSearch.h"

#include "platform/StoredText.h"
#include "records/SearchTexts.h"
#include "storage/PayloadCodec.h"

#include <QStringList>
#include <QStringMatcher>
#include <gtest/gtest.h>

using namespace kv;

TEST(RecordSearch, MatchesByCaseAndPrivacy)
{
    struct Case {
        const char* text;
        bool caseSensitive;
        bool showPrivate;
        bool privateRecord;
        bool expected;
    };
    const Case cases[] = {
        {"ab", true, false, false, true},    // "ab" in the second text
        {"AB", true, false, false, true},    // "AB" in the first
        {"aB", true, false, false, false},   // neither, with exact case
        {"aB", false, false, false, true},   // without regard to case
        {"über", false, false, false, true}, // "ÜBER" folds to it
        {"ab", false, false, true, false},   // private while private records are hidden
        {"ab", false, true, true, true},     // private while shown
        {"zz", false, true, false, false},   {"", false, true, false, false},
    };
    for (const Case& c : cases) {
        SearchCandidate candidate;
        candidate.Private = c.privateRecord;
        candidate.Texts = {QStringLiteral("x AB ÜBER"), QStringLiteral("cab")};
        SearchQuery query;
        query.Text = QString::fromUtf8(c.text);
        query.CaseSensitive = c.caseSensitive;
        query.ShowPrivate = c.showPrivate;
        EXPECT_EQ(SearchMatches(query, candidate), c.expected) << c.text;
    }
}

// A record keeps "?" for each character its stored form has no place for; the query is matched
// the way it would have been stored.
TEST(RecordSearch, MatchesTheQueryAsItWouldBeStored)
{
    SearchCandidate candidate;
    candidate.Texts = {QStringLiteral("Dvo?ák, Antonín"), QStringLiteral("?ód? Café SA")};
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"Dvořák", true},  {"DVOŘÁK", true},    {"Łódź", true},
        {"Dvorak", false}, {"Dvořáček", false}, {"Café SA", true},
    };
    for (const auto& c : cases) {
        SearchQuery query;
        query.Text = QString::fromUtf8(c.text);
        EXPECT_EQ(SearchMatches(query, candidate), c.expected) << c.text;
    }
}

// A text as long as the query may be the query itself, in any case; a shorter one never holds
// it.
TEST(RecordSearch, FindsTextsAsLongAsTheQuery)
{
    const struct {
        const char* query;
        const char* text;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"Item 17", "Item 17", true, true},
        {"item 17", "ITEM 17", false, true},
        {"Item 17", "Item 1", false, false},
        {"Item 17", "", false, false},
        {"ä", "Ä", false, true},
        {"ä", "Ä", true, false},
        {"Dvořák", "DVO?ÁK", false, true},
        {"Dvořák", "Dvo?á", false, false},
        {"Item 17", "Item 170", true, true},
    };
    for (const auto& c : cases) {
        SearchQuery query;
        query.Text = QString::fromUtf8(c.query);
        query.CaseSensitive = c.caseSensitive;
        const SearchMatcher matcher(query);
        EXPECT_EQ(matcher.Finds(QString::fromUtf8(c.text)), c.expected)
            << c.query << " in " << c.text;
    }
}

// Without regard to case the search looks first for the characters that fold to the query's
// first two, eight at a time; what it finds must be what the toolkit's folding matcher finds, for
// characters with more than two cases (the Kelvin sign, the long s, the capital sharp s), pairs
// of surrogates and halves of them, at every place in a text, the eight-wide part and the tail.
TEST(RecordSearch, WithoutRegardToCaseFindsWhatTheToolkitsMatcherFinds)
{
    const QString queryCharacters = QStringLiteral("aAkKsSß?éÉ");
    // The text's characters: the query's, the further cases of some of them, a pair of
    // surrogates in either case, a lone half and a filler.
    const QString kelvin(QChar(0x212A)), longS(QChar(0x017F)), capitalSharpS(QChar(0x1E9E));
    const QString upperDeseret = QString::fromUcs4(U"\U00010400");
    const QString lowerDeseret = QString::fromUcs4(U"\U00010428");
    const QString loneHalf(QChar(0xD801));
    QStringList pieces;
    for (const QChar c : queryCharacters)
        pieces << QString(c);
    pieces << kelvin << longS << capitalSharpS << upperDeseret << lowerDeseret << loneHalf
           << QStringLiteral("x");

    QStringList queries;
    for (const QChar a : queryCharacters)
        for (const QChar b : queryCharacters)
            queries << QString(a) + b;
    queries << QStringLiteral("kSß") << QStringLiteral("Sk?") << QStringLiteral("ssK")
            << QStringLiteral("éÉa");

    // Every text of up to three pieces.
    QStringList texts;
    for (const QString& a : pieces) {
        texts << a;
        for (const QString& b : pieces) {
            texts << a + b;
            for (const QString& c : pieces)
                texts << a + b + c;
        }
    }
    // And the query's further cases at every place of a longer text, so that a hit falls inside
    // the eight-wide blocks, across two of them and in the tail.
    const QString filler = QStringLiteral("xxxxxxxxxxxxxxxxxxxxxx");
    const QStringList variants = {QStringLiteral("KS"),
                                  kelvin + longS,
                                  QStringLiteral("ks"),
                                  QStringLiteral("ß?"),
                                  capitalSharpS + QStringLiteral("?"),
                                  lowerDeseret + QStringLiteral("k")};
    for (const QString& variant : variants)
        for (qsizetype at = 0; at <= filler.size(); ++at)
            texts << QString(filler).insert(at, variant);

    std::size_t found = 0;
    for (const QString& text : queries) {
        SearchQuery query;
        query.Text = text;
        const SearchMatcher matcher(query);
        const QStringMatcher toolkit(text, Qt::CaseInsensitive);
        for (const QString& t : texts) {
            const bool expected = toolkit.indexIn(t) >= 0;
            found += expected ? 1 : 0;
            ASSERT_EQ(matcher.Finds(t), expected)
                << "query " << text.toStdString() << " text " << t.toStdString();
        }
    }
    // Both sides were met often: the comparison is not one of misses alone.
    EXPECT_GT(found, 10000u);
}

// A record's texts as the file stores them are matched as their strings would be: exactly, or
// without regard to case in every language the stored form has letters of, a query with
// characters the stored form lacks as it would be stored, at every place of a long text, and
// never across two texts.
TEST(RecordSearch, StoredTextsAreMatchedAsTheirStringsWouldBe)
{
    const QStringList texts = {
        QStringLiteral("Milch, Brot, KÄSE und Würstchen"),
        QStringLiteral("Œuvres complètes de Molière"),
        QStringLiteral("Dvořák, Łódź, Αθήνα"), // no stored form: "?" for each
        QStringLiteral("blåbær på ÆRØ; ÿ and Ÿ; µ; Maß und MASS"),
        QStringLiteral("Škoda žluťoučký kůň; señor SEÑOR; İ and ı"),
        QStringLiteral("€12,50 „quoted“ — dash…"),
        QStringLiteral("ab"),
        QStringLiteral("cd"),
    };
    const QStringList queries = {
        QStringLiteral("käse"),    QStringLiteral("KÄSE"),   QStringLiteral("würstchen"),
        QStringLiteral("ŒUVRES"),  QStringLiteral("œuvres"), QStringLiteral("MOLIÈRE"),
        QStringLiteral("dvořák"),  QStringLiteral("DVO?ÁK"), QStringLiteral("łÓdŹ"),
        QStringLiteral("αθήνα"),   QStringLiteral("BLÅBÆR"), QStringLiteral("ærø"),
        QStringLiteral("Ÿ AND ÿ"), QStringLiteral("µ;"),     QStringLiteral("MAß"),
        QStringLiteral("mass"),    QStringLiteral("škoda"),  QStringLiteral("ŽLUŤOUČKÝ"),
        QStringLiteral("Señor"),   QStringLiteral("i and"),  QStringLiteral("€12"),
        QStringLiteral("“ —"),     QStringLiteral("bc"),     QStringLiteral("abcd"),
        QStringLiteral("b"),       QStringLiteral("C"),      QStringLiteral("?"),
    };
    // Each text as its record holds it: its stored form.
    std::vector<QString> stored;
    for (const QString& text : texts)
        stored.push_back(StoredText(text));
    const SecretPiece searchTexts = SearchTextsOf(stored);
    EXPECT_EQ(SearchTextStrings(searchTexts.View()), stored);
    std::size_t found = 0;
    for (const QString& q : queries) {
        for (const bool exact : {false, true}) {
            SearchQuery query;
            query.Text = q;
            query.CaseSensitive = exact;
            const SearchMatcher matcher(query);
            const bool expected = matcher.MatchesAny(stored);
            found += expected ? 1 : 0;
            EXPECT_EQ(matcher.FindsIn(searchTexts.View()), expected)
                << q.toStdString() << (exact ? " exactly" : "");
        }
    }
    EXPECT_GT(found, 30u);

    // Written out: what folds and what does not.
    const struct {
        const char* query;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"kÄsE", false, true},
        {"kÄsE", true, false},
        {"œuvres", false, true},
        {"ÿ AND Ÿ", false, true},
        {"maß und mass", false, true},
        {"MASS UND MASS", false, false}, // "ß" folds to itself, not to "ss"
        {"dvořák", false, true},
        {"Dvořák", true, true}, // stored as "Dvo?ák" on both sides
        {"bc", false, false},
        {"abcd", false, false}, // never across two texts
        {"Señor SEÑOR", false, true},
    };
    for (const auto& c : cases) {
        SearchQuery query;
        query.Text = QString::fromUtf8(c.query);
        query.CaseSensitive = c.caseSensitive;
        EXPECT_EQ(SearchMatcher(query).FindsIn(searchTexts.View()), c.expected) << c.query;
    }
}

// Sixteen places at a time and the rest one by one: a hit at every place of a longer text, in
// every case the page has of it, is found, and what is not there is not.
TEST(RecordSearch, StoredTextsAreMatchedAtEveryPlace)
{
    const QString filler = QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    const QStringList variants = {QStringLiteral("ÄÖ"), QStringLiteral("äö"), QStringLiteral("Äö"),
                                  QStringLiteral("ÿŸ"), QStringLiteral("ŒÆ"), QStringLiteral("äx")};
    for (const bool exact : {false, true}) {
        SearchQuery query;
        query.Text = QStringLiteral("äÖ");
        query.CaseSensitive = exact;
        const SearchMatcher matcher(query);
        SearchQuery other;
        other.Text = QStringLiteral("ÿÿ");
        other.CaseSensitive = exact;
        const SearchMatcher otherMatcher(other);
        for (const QString& variant : variants) {
            for (qsizetype at = 0; at <= filler.size(); ++at) {
                const QString text = QString(filler).insert(at, variant).left(at + 2 + at % 17);
                const SecretPiece piece = SearchTextsOf({text});
                EXPECT_EQ(matcher.FindsIn(piece.View()), matcher.Finds(text))
                    << text.toStdString() << (exact ? " exactly" : "");
                EXPECT_EQ(otherMatcher.FindsIn(piece.View()), otherMatcher.Finds(text))
                    << text.toStdString() << (exact ? " exactly" : "");
            }
        }
    }
}

// A payload's search texts: of the fields asked for, the last of each number, as the readers
// keep it: the stored bytes of a text, the slot text of a value stored under another tag; empty
// texts and other fields left out; nothing of a payload that does not read.
TEST(RecordSearch, APayloadsSearchTextsAreTheTextsItsReadersKeep)
{
    const auto field = [](const QVariant& value, std::uint8_t tag, std::uint8_t number) {
        return PackField(value, tag, number).value();
    };
    SearchFieldSet texts;
    texts.set(3).set(4).set(5).set(7);
    const ByteString payload =
        field(QVariant(1), TypeTag::Byte, 0) +
        field(QStringLiteral("not asked for"), TypeTag::Text, 1) +
        field(QStringLiteral("first of four"), TypeTag::Text, 3) +
        field(QStringLiteral("Grüße"), TypeTag::Text, 4) +
        field(QStringLiteral("a long text\r\nof two lines"), TypeTag::Memo, 5) +
        field(QVariant(12345), TypeTag::Long, 7) +
        field(QStringLiteral("last of four"), TypeTag::Text, 3);
    EXPECT_EQ(SearchTextStrings(PayloadSearchTexts(payload, texts).View()),
              (std::vector<QString>{QStringLiteral("last of four"), QStringLiteral("Grüße"),
                                    QStringLiteral("a long text\r\nof two lines"),
                                    QStringLiteral("12345")}));
    SearchFieldSet none;
    EXPECT_TRUE(PayloadSearchTexts(payload, none).Empty());
    // Cut short, the payload does not read.
    EXPECT_TRUE(
        PayloadSearchTexts(std::string_view(payload).substr(0, payload.size() - 3), texts).Empty());
    EXPECT_TRUE(PayloadSearchTexts(ByteString(), texts).Empty());
}
