#pragma once
// The search across sections, below the windows: what a section hands the search for each of
// its records, and the match. Each section builds its candidates from its own decoded records
// (its record store), so the search holds no decoder of its own.
#include "platform/ByteString.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

// One record as the search sees it.
struct SearchCandidate {
    std::int32_t Key = 0; // fPK
    bool Private = false; // found only while private records are shown
    // The "Section" column and the hit's section key; empty: the section's caption and its code.
    QString SectionText;
    QString SectionKey;
    QString Item; // the list's "Item" column
    QString Spec; // the list's "Spec" column
    QDate Date;   // the record's day, where the go-to shows one (Spec shows it as text)
    // The record's texts the search text is looked for in, every field at once.
    std::vector<QString> Texts;
};

struct SearchQuery {
    QString Text;
    bool CaseSensitive = false;
    bool ShowPrivate = false;
};

// The characters of the query no stored text can hold, each once, in the order they first
// occur: exactly, those the stored form lacks (platform/StoredText.h); without regard to case,
// those none of whose cases it has (the Greek mu is found as the micro sign, the capital sharp s
// as "ss", a Czech "ř" not at all). A query that holds one finds nothing: as "?", the form it
// would be stored in, it found every question mark.
QStringList UnfindableCharacters(const SearchQuery& query);

// Whether a candidate is a hit: the text occurs in one of its texts (exact characters, or
// without regard to case by the full case folding, where "ß" and "ss" are the same letters),
// and a private record only while private records are shown. The query's folded form is worked
// out once, for all the candidates it is matched against; a matcher may be used from several
// threads at once.
class SearchMatcher {
public:
    explicit SearchMatcher(const SearchQuery& query);
    // The query's characters, folded, are overwritten before their memory is given back.
    ~SearchMatcher();
    SearchMatcher(const SearchMatcher&) = default;
    SearchMatcher& operator=(const SearchMatcher&) = default;
    bool Matches(const SearchCandidate& candidate) const;
    // Whether the text occurs in one of texts, whatever the record's privacy.
    bool MatchesAny(const std::vector<QString>& texts) const;
    // Whether the text occurs in text. A text too short to fold to the query cannot hold it:
    // most of a section's short texts are passed over without the matcher's call.
    bool Finds(const QString& text) const
    {
        if (empty_ || text.size() < shortest_)
            return false;
        if (!manyFolds_.empty() && HoldsManyFolding(text))
            return FindsFoldingToMany(text);
        return firstFolds_.empty() ? wanted_.indexIn(text) >= 0 : FindsFolded(text);
    }
    // Whether the text occurs in one of a record's search texts (records/SearchTexts.h),
    // exactly as Finds would find it in them as strings: their bytes are compared with the
    // query's stored form, case folded on the bytes.
    bool FindsIn(std::string_view searchTexts) const;
    // Whether a record of that privacy may be a hit.
    bool Shows(bool isPrivate) const { return !isPrivate || showPrivate_; }

private:
    bool empty_ = true;
    bool showPrivate_ = false;
    // Without regard to case: whether the text holds the query at one of the places where its
    // first two characters fold to the query's.
    bool FindsFolded(const QString& text) const;
    // Whether the text holds one of manyFolds_.
    bool HoldsManyFolding(const QString& text) const;
    // Character by character by the full folding, each of the text's characters whole.
    bool FindsFoldingToMany(const QString& text) const;
    // Whether the stored bytes of one text hold the query's.
    bool FindsBytes(std::string_view text) const;
    // The same where the query's folded form holds "ss", which a stored "ß" folds to.
    bool FindsBytesWithSharpS(std::string_view text) const;

    QStringMatcher wanted_; // the query, or without regard to case its folded form
    qsizetype length_ = 0;  // of the query's pattern
    // The fewest characters a text folds to the query from (a character folds to at most three).
    qsizetype shortest_ = 0;
    // Without regard to case, the characters that fold to more than one whose folding the
    // query's folded form holds: a text with one of them is matched by the full folding.
    std::vector<char16_t> manyFolds_;
    // Without regard to case, for a query of at least two characters, none of them half of a
    // surrogate pair: every character that folds to the query's first, and to its second (at
    // most four each). Looking for those first passes over most of a long text many times
    // faster than the matcher folding every character it meets; empty: the matcher is used.
    std::vector<char16_t> firstFolds_;
    std::vector<char16_t> secondFolds_;
    std::vector<char16_t> foldedPattern_; // the query folded, one character at a time

    // The query's stored form as bytes, each put through byteClass_: the byte itself, or,
    // without regard to case, the lowest byte whose character folds as its character does.
    ByteString bytePattern_;
    const unsigned char* byteClass_ = nullptr;
    bool sharpS_ = false; // without regard to case, bytePattern_ holds "ss"
    // The bytes whose class is the query's first byte's, and its second's: looked for first,
    // sixteen places at a time.
    std::vector<unsigned char> firstBytes_;
    std::vector<unsigned char> secondBytes_;
    // With sharpS_: the first pair of the pattern's bytes of which neither is "s" (at
    // sharpAnchor_, none when it is the pattern's size), and the bytes of their classes.
    std::size_t sharpAnchor_ = 0;
    std::vector<unsigned char> anchorFirstBytes_;
    std::vector<unsigned char> anchorSecondBytes_;
};

bool SearchMatches(const SearchQuery& query, const SearchCandidate& candidate);

// Takes one candidate of a section's records; false stops the search. A visitor made with the
// query it keeps hits of takes the hits alone: the section may pass over every candidate the
// query does not match before handing it over (SearchStore matches them while their rows are
// decrypted).
class SearchVisitor {
public:
    template <class Visit,
              std::enable_if_t<!std::is_same_v<std::decay_t<Visit>, SearchVisitor>, int> = 0>
    SearchVisitor(Visit&& visit) : visit_(std::forward<Visit>(visit))
    {
    }
    template <class Visit>
    SearchVisitor(const SearchQuery& query, Visit&& visit)
        : visit_(std::forward<Visit>(visit)), matcher_(std::in_place, query)
    {
    }

    bool operator()(SearchCandidate& candidate) const { return visit_(candidate); }
    // The query whose hits alone the visitor keeps; none: it looks at every candidate.
    const SearchMatcher* Matcher() const { return matcher_ ? &*matcher_ : nullptr; }

    // The pace of a long pass, for a caller that shows hits as they come and takes the user's
    // clicks meanwhile (optional). A section whose pass reads its rows asks due, on the
    // searching thread, after every batch of rows read; when it says so, the section hands
    // every hit found so far to the visitor, then calls pause with its rows searched so far:
    // false ends the pass there. pause runs while the section's rows are held: it must not
    // reach a record store. At the end of each section's pass searched gets its rows searched.
    void SetPace(std::function<bool()> due, std::function<bool(std::size_t rows)> pause,
                 std::function<void(std::size_t rows)> searched)
    {
        due_ = std::move(due);
        pause_ = std::move(pause);
        searched_ = std::move(searched);
    }
    bool Paced() const { return static_cast<bool>(due_); }
    bool PauseDue() const { return due_ && due_(); }
    bool Pause(std::size_t rows) const { return !pause_ || pause_(rows); }
    void Searched(std::size_t rows) const
    {
        if (searched_)
            searched_(rows);
    }

private:
    std::function<bool(SearchCandidate& candidate)> visit_;
    std::optional<SearchMatcher> matcher_;
    std::function<bool()> due_;
    std::function<bool(std::size_t rows)> pause_;
    std::function<void(std::size_t rows)> searched_;
};

// Overwrites the candidate's texts before it is dropped: they are decrypted record contents.
void WipeCandidate(SearchCandidate& candidate);

} // namespace kv
