#include "records/RecordSearch.h"

#include "platform/StoredText.h"
#include "records/SearchTexts.h"
#include "storage/PayloadCodec.h"
#include "support/SystemLocales.h"

#include <QHash>
#include <QLocale>
#include <QSet>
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

// A record keeps "?" for each character its stored form has no place for: a query with such a
// character finds nothing (as "?" it found every question mark), and its characters are named.
TEST(RecordSearch, AQueryWithACharacterTheFileCannotStoreFindsNothing)
{
    SearchCandidate candidate;
    candidate.Texts = {QStringLiteral("Dvo?ák, Antonín"), QStringLiteral("?ód? Café SA"),
                       QStringLiteral("Really??"), QStringLiteral("Why? Because.")};
    const struct {
        const char* text;
        bool caseSensitive;
        bool expected;
        QStringList unfindable;
    } cases[] = {
        {"Dvořák", false, false, {QStringLiteral("ř")}},
        {"DVOŘÁK", false, false, {QStringLiteral("Ř")}},
        {"Dvořák", true, false, {QStringLiteral("ř")}},
        {"Łódź", false, false, {QStringLiteral("Ł"), QStringLiteral("ź")}},
        {"\xF0\x9F\x98\x80", false, false, {QStringLiteral("\U0001F600")}}, // an emoji
        {"\xF0\x9F\x98\x80", true, false, {QStringLiteral("\U0001F600")}},
        {"ř ", false, false, {QStringLiteral("ř")}},
        {"řŘř", false, false, {QStringLiteral("ř"), QStringLiteral("Ř")}},
        {"Σ", false, false, {QStringLiteral("Σ")}}, // no case of sigma on the page
        {"ς", false, false, {QStringLiteral("ς")}},
        {"Dvorak", false, false, {}},
        {"Café SA", false, true, {}},
        {"??", false, true, {}}, // a question mark typed is one
        {"ly?", true, true, {}},
    };
    for (const auto& c : cases) {
        SearchQuery query;
        query.Text = QString::fromUtf8(c.text);
        query.CaseSensitive = c.caseSensitive;
        EXPECT_EQ(SearchMatches(query, candidate), c.expected) << c.text;
        EXPECT_EQ(UnfindableCharacters(query), c.unfindable) << c.text;
        const SecretPiece stored = SearchTextsOf(candidate.Texts);
        EXPECT_EQ(SearchMatcher(query).FindsIn(stored.View()), c.expected) << c.text;
    }
}

// Without regard to case, as a reader of German, Greek or any other language of the page
// compares: the sharp s is "ss" in either direction, the micro sign and the Greek mu are one
// letter, a capital sharp s or a ligature typed folds as its letters do; letters with other
// accents stay other letters. Held in every locale of the system: the folding is the text's,
// not the locale's.
TEST(RecordSearch, WithoutRegardToCaseLettersFoldAsAReaderComparesThem)
{
    const struct {
        const char* query;
        const char* text;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"STRASSE", "Hauptstraße", false, true},
        {"HAUPTSTRASSE", "Hauptstraße", false, true},
        {"bahnhofstrasse", "Hauptstraße", false, false},
        {"bahnhofstrasse", "Bahnhofstraße 5", false, true},
        {"straße", "STRASSENBAHN", false, true},
        {"STRA\xE1\xBA\x9E"
         "E",
         "Straße", false, true}, // the capital sharp s
        {"strasse", "STRAßE", false, true},
        {"Maße", "MASSE", false, true},
        {"masse", "Maße", false, true},
        {"maß", "Masse", false, true},
        {"ss", "ß", false, true},
        {"ß", "ss", false, true},
        {"sss", "sß", false, true},
        {"sss", "ßs", false, true},
        {"ssss", "ßß", false, true},
        {"s", "ß", false, false}, // a letter of its own, never half of one
        {"as", "aß", false, false},
        {"sa", "ßa", false, false},
        {"ß", "s", false, false},
        {"STRASSE", "Hauptstraße", true, false}, // exact: the letters as typed
        {"Straße", "STRASSE", true, false},
        {"μ-maß", "µ-Maß", false, true},  // the Greek mu, the micro sign
        {"Μ-MASS", "µ-Maß", false, true}, // the Greek capital mu
        {"µ", "μ", false, true},          // the page has no Greek mu: as stored, a "?"
        {"μ", "µ", true, false},
        {"\xEF\xAC\x81le", "FILE", false, true}, // a ligature as its letters
        {"\xE2\x84\xAA", "k", false, true},      // the Kelvin sign
        {"\xE2\x84\xAB"
         "NGSTRÖM",
         "ångström", false, true}, // the Angstrom sign
        {"strasse", "strase", false, false},
        {"Müller", "Muller", false, false}, // other accents, other letters
        {"muller", "MÜLLER", false, false},
        {"résumé", "RESUME", false, false},
        {"RÉSUMÉ", "résumé", false, true},
        {"ŒUVRE", "œuvre", false, true},
        {"ÿ", "Ÿ", false, true},
        {"\xE1\xBA\x9E", "ß", true, false},
    };
    QStringList locales = kvtest::SystemLocaleNames();
    locales << QStringLiteral("de_DE.utf8") << QStringLiteral("tr_TR.utf8");
    for (const QString& name : locales) {
        QLocale::setDefault(QLocale(name));
        for (const auto& c : cases) {
            SearchQuery query;
            query.Text = QString::fromUtf8(c.query);
            query.CaseSensitive = c.caseSensitive;
            const SearchMatcher matcher(query);
            const QString text = QString::fromUtf8(c.text);
            const bool storable = UnstorableCharacters(text).isEmpty();
            // As the file holds the text (the search's own form) and as a string.
            const SecretPiece stored = SearchTextsOf({StoredText(text)});
            EXPECT_EQ(matcher.FindsIn(stored.View()), c.expected && storable)
                << c.query << " in " << c.text << " " << name.toStdString();
            EXPECT_EQ(matcher.Finds(text), c.expected)
                << c.query << " in " << c.text << " " << name.toStdString();
        }
    }
    QLocale::setDefault(QLocale::c());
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
        {"Dvořák", "DVO?ÁK", false, false},
        {"Dvořák", "Dvo?á", false, false},
        {"ß", "ss", false, true},
        {"ss", "ß", false, true},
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
// first two, eight at a time, and takes a text with a character that folds to two one character
// at a time; what it finds must be what a plain comparison of every piece of the text finds, by
// the toolkit's folding with the sharp s as "ss", for characters with more than two cases (the
// Kelvin sign, the long s, the capital sharp s), pairs of surrogates and halves of them, at
// every place in a text, the eight-wide part and the tail.
TEST(RecordSearch, WithoutRegardToCaseFindsWhatEachPieceOfTheTextFoldsTo)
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

    // Each text's pieces of whole characters, folded, with the texts that hold them.
    const auto fold = [](const QString& text) {
        return text.toCaseFolded().replace(QChar(0xDF), QStringLiteral("ss"));
    };
    QHash<QString, QSet<qsizetype>> holders;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        const QString& text = texts[t];
        const auto boundary = [&text](qsizetype at) {
            return at == 0 || at == text.size() || !text[at].isLowSurrogate() ||
                   !text[at - 1].isHighSurrogate();
        };
        for (qsizetype from = 0; from < text.size(); ++from)
            for (qsizetype to = from + 1; to <= text.size(); ++to)
                if (boundary(from) && boundary(to))
                    holders[fold(text.mid(from, to - from))].insert(t);
    }
    std::size_t found = 0;
    for (const QString& text : queries) {
        SearchQuery query;
        query.Text = text;
        const SearchMatcher matcher(query);
        const QSet<qsizetype> holding = holders.value(fold(text));
        for (qsizetype t = 0; t < texts.size(); ++t) {
            const bool expected = holding.contains(t);
            found += expected ? 1 : 0;
            ASSERT_EQ(matcher.Finds(texts[t]), expected)
                << "query " << text.toStdString() << " text " << texts[t].toStdString();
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
    EXPECT_GT(found, 20u); // the queries with a character the page lacks find nothing

    // Written out: what folds and what does not.
    const struct {
        const char* query;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"kÄsE", false, true},          {"kÄsE", true, false},
        {"œuvres", false, true},        {"ÿ AND Ÿ", false, true},
        {"maß und mass", false, true},  {"MASS UND MASS", false, true}, // "ß" folds to "ss"
        {"MASS UND MASS", true, false}, {"dvořák", false, false},
        {"Dvořák", true, false},                                // a character the page lacks
        {"bc", false, false},           {"abcd", false, false}, // never across two texts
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

// A stored sharp s folds to "ss" where the query has it: found on the bytes as on the strings,
// before, inside and after the sixteen-place blocks, on either side of the pair looked for first,
// and for queries of nothing but "s".
TEST(RecordSearch, StoredSharpSIsMatchedAtEveryPlace)
{
    const QString filler = QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    const QStringList variants = {
        QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("strase"),
        QStringLiteral("ßtraße"), QStringLiteral("sßs"),     QStringLiteral("Maßstab"),
        QStringLiteral("ß"),      QStringLiteral("SS"),      QStringLiteral("MASSSTAB")};
    const QStringList queries = {QStringLiteral("straße"), QStringLiteral("STRASSE"),
                                 QStringLiteral("ss"),     QStringLiteral("ssss"),
                                 QStringLiteral("ßs"),     QStringLiteral("massstab"),
                                 QStringLiteral("aßst"),   QStringLiteral("xß")};
    std::size_t found = 0;
    for (const QString& q : queries) {
        SearchQuery query;
        query.Text = q;
        const SearchMatcher matcher(query);
        for (const QString& variant : variants) {
            for (qsizetype at = 0; at <= filler.size(); ++at) {
                const QString text = QString(filler).insert(at, variant).left(at + 2 + at % 23);
                const SecretPiece piece = SearchTextsOf({text});
                const bool expected = matcher.Finds(text);
                found += expected ? 1 : 0;
                EXPECT_EQ(matcher.FindsIn(piece.View()), expected)
                    << q.toStdString() << " in " << text.toStdString();
            }
        }
    }
    EXPECT_GT(found, 300u);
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
