#include "records/RecordSearch.h"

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
